#include "ui/startup.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "ui/custom_controls.h"
#include "ui/win_init_load.h"
#include "ui/win_main_dlg.h"
#include "wifi/camera_presence.h"
#include "wifi/probe.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

using namespace DuiLib;

namespace {

// Visible, caption, system menu, sizing border and minimise box; the window
// base drops the caption, so the layout draws the whole window.
constexpr DWORD kTopLevelStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

} // namespace

int StartupWorker(WinInitLoad& splash, WinMainDlg& mainWindow, const std::function<bool()>& probe)
{
    SettleWifiPresence(mainWindow.camera.mode, probe);
    sys::SendMessage(splash.GetHWND(), WM_InitLoad_OK, 0, 0);
    return 1;
}

Startup::Startup(AppContext& context, StartupOptions options)
    : context_(context)
    , options_(std::move(options))
{
    if (!options_.probe) {
        options_.probe = [camera = options_.endpoints] { return probeCamera(camera.address, camera.httpPort); };
    }
}

Startup::~Startup()
{
    JoinWorker();
}

void Startup::JoinWorker()
{
    if (!worker_.joinable()) {
        return;
    }
    // A worker still waiting for the splash's answer is released at once;
    // one still probing ends after its probes.
    if (context_.splashWindow != nullptr) {
        context_.splashWindow->BeginClose();
    }
    worker_.join();
}

void Startup::Begin()
{
    context_.splashWindow = new WinInitLoad(context_);
    context_.mainWindow = new WinMainDlg(context_, options_.endpoints, options_.probe);
    WinInitLoad* splash = context_.splashWindow;
    WinMainDlg* main = context_.mainWindow;

    CPaintManagerUI::SetInstance();
    splash->Create(nullptr, u"WinInitLoad", kTopLevelStyle, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    splash->CenterWindow();

    worker_ = std::thread([splash, main, probe = options_.probe] { StartupWorker(*splash, *main, probe); });

    auto* spinner = dynamic_cast<CLoadingUI*>(splash->GetPaintManager()->FindControl(u"loading_init"));
    if (spinner != nullptr && !spinner->IsStarted()) {
        spinner->Start();
    }
    splash->ShowWindow(true, true);

    main->Create(nullptr, u"ZUVA", kTopLevelStyle, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    main->CenterWindow();
    main->ShowWindow(false, false);
}

void Startup::Close()
{
    if (closing_) {
        return;
    }
    bool dismissed = false;
    // Bounded: a widget that refuses to close must not hold the close up.
    for (int i = 0; i < 8; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        dismissed = true;
    }
    // Their loops return once this handler has; a timer fires only from a
    // later pass of the loop. After a second the close goes on regardless.
    constexpr int kMostTries = 20;
    if (dismissed && ++closeTries_ < kMostTries) {
        if (!closeAgain_) {
            closeAgain_ = std::make_unique<QTimer>();
            closeAgain_->setSingleShot(true);
            QObject::connect(closeAgain_.get(), &QTimer::timeout, [this] { Close(); });
        }
        closeAgain_->start(50);
        return;
    }
    closing_ = true;
    // A start-up worker still waiting for the splash is released; the
    // splash goes with the main window.
    if (WinInitLoad* splash = context_.splashWindow) {
        splash->BeginClose();
        splash->ShowWindow(false, false);
    }
    if (WinMainDlg* main = context_.mainWindow) {
        main->CloseProgram();
    } else {
        DuiLib::PostQuitMessage(0);
    }
}

int Startup::RunLoop()
{
    const int code = CPaintManagerUI::MessageLoop();
    JoinWorker();
    return code;
}
