// The loading splash: a small borderless window with a spinner that stands
// while the start-up worker looks for the WiFi camera. The worker's
// WM_InitLoad_OK hides it for good and brings up the main window.
#pragma once

#include "ui/win_dui_base.h"

class AppContext;

class WinInitLoad : public WinDuiBase {
public:
    explicit WinInitLoad(AppContext& context)
        : context_(context)
    {
    }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"WinInitLoad"; }
    DuiLib::CDuiString GetSkinFile() override { return u"InitLoading.xml"; }

private:
    void OnInitLoadOk();

    AppContext& context_;
};
