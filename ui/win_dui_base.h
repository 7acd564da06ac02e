// The base of every top-level window of the program: layouts come from the
// skin archive embedded as "ZIPRES" 129, close requests are consumed (a
// window closes through its own buttons or RunModal), and the header area
// drags the window.
#pragma once

#include "platform/dui/dui.h"

class WinDuiBase : public DuiLib::WindowImplBase {
public:
    static constexpr int kSkinResourceId = 129;

    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // Shows the window and runs a local message loop until a close request
    // reaches it; returns that request's first parameter (or, when the quit
    // message ends the loop, its exit code, the quit message posted again).
    UINT RunModal();

protected:
    DuiLib::CDuiString GetSkinFolder() override { return u"./"; }
    DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_ZIPRESOURCE; }
    int GetResourceID() const override { return kSkinResourceId; }
};
