#include "ui/pages.h"

DUI_BEGIN_MESSAGE_MAP(PageTellUs, DuiLib::CNotifyPump)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

void PageTellUs::OnClick(DuiLib::TNotifyUI& msg)
{
    if (msg.pSender->GetName() != u"about_url_btn") {
        return;
    }
    // The address is the layout's; OpenUrl still opens only web and mail
    // addresses.
    const std::u16string url = msg.pSender->GetUserData();
    if (!url.empty() && open) {
        open(url);
    }
}
