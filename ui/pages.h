// Notification receivers of the main window's pages, registered under their
// virtual-window names. A page without a handler for a notification leaves
// it to the main window's table: the home page's clicks and its clock's
// timer, and everything of the help page, are the main window's.
#pragma once

#include "platform/dui/dui.h"

#include <functional>
#include <string>

class PageBase : public DuiLib::CNotifyPump {
public:
    void SetPaintMagager(DuiLib::CPaintManagerUI* manager) { paintManager = manager; }

protected:
    DuiLib::CPaintManagerUI* paintManager = nullptr;
};

class PageHome : public PageBase { };
class PageHelp : public PageBase { };

// The contact page: its web-site button opens the address in its user data.
class PageTellUs : public PageBase {
public:
    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg);

    // Opens the address, and tells the user where no program does; set by
    // the window.
    std::function<void(const std::u16string& url)> open;
};
