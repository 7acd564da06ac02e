// Notification receivers of the main window's four pages, registered under
// their virtual-window names. A page without a handler for a notification
// leaves it to the main window's table.
#pragma once

#include "platform/dui/dui.h"

class PageBase : public DuiLib::CNotifyPump {
public:
    void SetPaintMagager(DuiLib::CPaintManagerUI* manager) { paintManager = manager; }

protected:
    DuiLib::CPaintManagerUI* paintManager = nullptr;
};

class PageHome : public PageBase { };
class PageSetting : public PageBase { };
class PageHelp : public PageBase { };
class PageTellUs : public PageBase { };
