/*
 * Shows the loading splash until WM_InitLoad_OK arrives, then swaps it for the main window.
 * HandleMessage reacts to that message and still passes every message on to the base.
 * CreateControl supplies the spinner control for the skin's "Loading" tag. OnInitLoadOk hides the
 * splash, brings up the main window held in the shared context, and logs how many milliseconds
 * this took.
 */
#include "ui/win_init_load.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "platform/system/debug.h"
#include "ui/custom_controls.h"
#include "ui/win_main_dlg.h"

#include <chrono>

LRESULT WinInitLoad::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_InitLoad_OK) {
        OnInitLoadOk();
    }
    return WinDuiBase::HandleMessage(uMsg, wParam, lParam);
}

DuiLib::CControlUI* WinInitLoad::CreateControl(DuiLib::LPCTSTR pstrClass)
{
    if (std::u16string_view(pstrClass) == u"Loading") {
        return new CLoadingUI;
    }
    return nullptr;
}

void WinInitLoad::OnInitLoadOk()
{
    const auto started = std::chrono::steady_clock::now();
    ShowWindow(false, false);
    WinMainDlg* main = context_.mainWindow;
    // The main window may be absent or not yet created; then only the splash is hidden.
    if (main != nullptr && main->IsWindow()) {
        main->ShowWindow(true, true);
        // Maximises the main window when the screen's work area cannot hold it.
        main->FitToScreen();
        if (main->IsIconic()) {
            sys::SendMessage(main->GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        main->SetForegroundWindow();
        main->BringToTop();
    }
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    sys::DebugPrintf("WM_InitLoad_OK:%ld", static_cast<long>(elapsed));
}
