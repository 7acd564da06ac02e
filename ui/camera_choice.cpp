/*
 * Builds the texts shown when there is no picture, and keeps two flat link buttons and one layout
 * button in step with a DuiLib layout that changes by itself. The constructor makes the links,
 * lets the placeholder break long text into lines, and starts a timer that calls Follow every
 * kFollowMs. Follow asks the hooks each time for the language and whether a choice is offered,
 * updates the button through FollowButton, then centres the links under the placeholder or hides
 * them. A missing hook makes a click do nothing and makes its answer count as false. buttonShown_
 * holds the button's visibility, so SetVisible is called only when it changes.
 */
#include "ui/camera_choice.h"

#include "ui/language_texts.h"

using namespace DuiLib;

namespace {

// Counted in the width only while the choose link is shown.
constexpr int kLinkGap = 24; // between the two links
constexpr int kBelowText = 64; // from the placeholder's middle to the links' top

} // namespace

std::u16string NoPictureText(NoPicture reason, bool english, const std::string& address)
{
    switch (reason) {
    case NoPicture::NoCamera:
        // NoCamera reuses the connect-camera text, with 1 for English and 0 for Chinese.
        return ConnectCameraText(english ? 1 : 0, address);
    case NoPicture::NoAccess:
        return english ? u"A camera was found, but you may not open it.\n"
                         u"To get access, run: sudo usermod -aG video $USER\n"
                         u"then log out and log in again."
                       : u"找到了摄像头，但没有打开它的权限。\n"
                         u"获取权限：运行 sudo usermod -aG video $USER\n"
                         u"然后注销并重新登录。";
    case NoPicture::Busy:
        return english ? u"The camera is in use by another program.\n"
                         u"Close that program, then choose the camera again."
                       : u"摄像头正被其他程序使用。\n请关闭该程序，然后重新选择摄像头。";
    case NoPicture::OpenFailed:
        return english ? u"The camera could not be opened.\nUnplug it and plug it in again, or choose another camera."
                       : u"无法打开摄像头。\n请重新插拔摄像头，或选择其他摄像头。";
    }
    // Reached only by a value outside the four cases, which gives an empty placeholder text.
    return {};
}

QString CameraChoiceOffers::ChooseText(bool english)
{
    return english ? QStringLiteral("Choose camera…") : QStringLiteral("选择摄像头…");
}

QString CameraChoiceOffers::AddressText(bool english)
{
    return english ? QStringLiteral("WiFi camera address…") : QStringLiteral("WiFi 摄像头地址…");
}

CameraChoiceOffers::CameraChoiceOffers(CPaintManagerUI& manager, QWidget* window, Hooks hooks)
    : QObject(window)
    , manager_(manager)
    , hooks_(std::move(hooks))
{
    // The hook is checked at click time, so a hook set empty leaves the link doing nothing.
    choose_ = MakeLink(window, [this] {
        if (hooks_.chooseCamera) {
            hooks_.chooseCamera();
        }
    });
    address_ = MakeLink(window, [this] {
        if (hooks_.setCameraAddress) {
            hooks_.setCameraAddress();
        }
    });
    // Long reasons take more than one line.
    if (CControlUI* placeholder = manager_.FindControl(u"btn_playbk")) {
        placeholder->SetAttribute(u"wordbreak", u"true");
    }
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Follow(); });
    timer_.start(kFollowMs);
    // Places the links at once instead of waiting for the first tick.
    Follow();
}

QPushButton* CameraChoiceOffers::MakeLink(QWidget* window, std::function<void()> act)
{
    // The window is the parent and deletes the link; choose_ and address_ are QPointer, so Follow
    // sees null after that.
    auto* link = new QPushButton(window);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::NoFocus);
    link->setStyleSheet(QStringLiteral("QPushButton { color: #8ec5ff; text-decoration: underline; border: none; "
                                       "background: transparent; font-size: 15px; padding: 4px; }"
                                       "QPushButton:hover { color: #ffffff; }"));
    link->hide();
    QObject::connect(link, &QPushButton::clicked, link, std::move(act));
    return link;
}

void CameraChoiceOffers::Follow()
{
    // Both links are gone once the window has deleted them, so there is nothing to place.
    if (choose_ == nullptr || address_ == nullptr) {
        return;
    }
    const bool english = hooks_.english && hooks_.english();
    const bool offered = hooks_.choiceOffered && hooks_.choiceOffered();
    // Runs before the placeholder check, so the button follows the offer even while the
    // placeholder is hidden.
    FollowButton(offered);
    CControlUI* placeholder = manager_.FindControl(u"btn_playbk");
    const QRect area = placeholder != nullptr ? placeholder->GetPos() : QRect();
    const bool shown
        = placeholder != nullptr && placeholder->IsVisible() && !area.isEmpty() && choose_->parentWidget()->isVisible();
    if (!shown) {
        choose_->hide();
        address_->hide();
        return;
    }
    choose_->setText(ChooseText(english));
    address_->setText(AddressText(english));
    // Resized after the new text so that the widths used for centring match the current language.
    choose_->adjustSize();
    address_->adjustSize();
    const int top = area.center().y() + kBelowText;
    const int width = (offered ? choose_->width() + kLinkGap : 0) + address_->width();
    // For example, placeholder centre (400, 300), choose 120 wide, address 150 wide and offered:
    // width = 120 + 24 + 150 = 294, left = 253, top = 364, and address goes at 397.
    int left = area.center().x() - width / 2;
    if (offered) {
        choose_->move(left, top);
        choose_->show();
        choose_->raise();
        left += choose_->width() + kLinkGap;
    } else {
        choose_->hide();
    }
    address_->move(left, top);
    address_->show();
    address_->raise();
}

void CameraChoiceOffers::FollowButton(bool offered)
{
    CControlUI* button = manager_.FindControl(u"opt_Scaleadd");
    CControlUI* lensSwitch = manager_.FindControl(u"opt_switch");
    if (button == nullptr) {
        return;
    }
    // A lens switch missing from the layout counts as hidden.
    const bool lensShown = lensSwitch != nullptr && lensSwitch->IsVisible();
    const bool wanted = offered && !lensShown;
    if (wanted) {
        button->SetToolTip(ChooseText(hooks_.english && hooks_.english()).toStdU16String());
        // The lens switch's place in the button column, wherever the
        // column is (it moves with the window's size).
        CControlUI* row = lensSwitch != nullptr ? lensSwitch->GetParent() : nullptr;
        CControlUI* home = button->GetParent();
        // With no laid-out row (an empty rect before the first layout), the button keeps its last
        // position.
        if (row != nullptr && home != nullptr && !row->GetPos().isEmpty()) {
            // Moves the row's rect into the coordinates of the button's parent: a row at (900,
            // 200) in a parent at (880, 0) gives slot (20, 200), place (33, 226, 42, 34) and pos
            // "33,226,75,260".
            const QRect slot = row->GetPos().translated(-home->GetPos().topLeft());
            const QRect place(slot.left() + 13, slot.top() + 26, 42, 34);
            // Written only when it differs, so ticks that change nothing do not set the attribute
            // again.
            if (place != button->GetFloatPos()) {
                button->SetAttribute(u"pos",
                    QStringLiteral("%1,%2,%3,%4")
                        .arg(place.left())
                        .arg(place.top())
                        .arg(place.left() + place.width())
                        .arg(place.top() + place.height())
                        .toStdU16String());
            }
        }
    }
    if (buttonShown_ != wanted) {
        buttonShown_ = wanted;
        button->SetVisible(wanted);
    }
}
