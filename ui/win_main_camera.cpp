// The main window's part in the camera a user has in the field: choosing the
// camera at any time, the WiFi camera's address, a camera that would not
// open, and a picture that stopped coming; and what it shows for the camera
// session (CameraSessionView), which decides all of these.
#include "ui/win_main_dlg.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "platform/system/dialogs.h"
#include "ui/win_select_dev.h"

#include <QInputDialog>

using namespace DuiLib;

// Builds the frozen-picture mark and the camera choice offers, wiring their hooks to this window.
// It returns early when no widget hosts the window, so neither part exists then. Shutdown deletes
// both and nulls their pointers.
void WinMainDlg::AttachFieldParts()
{
    QWidget* widget = GetWidget();
    if (widget == nullptr) {
        return;
    }
    // The frozen mark needs the hosted picture window; without a media host none is made.
    if (HostedWindow* picture = wndMedia != nullptr ? wndMedia->Hosted() : nullptr) {
        FrozenPictureMark::Hooks hooks;
        // Live only while the current mode has a camera, the video is not hidden and the media
        // host is visible.
        hooks.live = [this] { return HasCamera(camera.mode()) && !noVideo && wndMedia->IsVisible(); };
        // What reaches the screen from a USB camera; what the stream brings
        // from the WiFi camera (its first pictures are painted black).
        hooks.pictures = [this]() -> uint64_t {
            switch (camera.mode()) {
            case CameraMode::Usb:
                return usbVideo_ ? usbVideo_->framesPainted() : 0;
            case CameraMode::Wifi:
                return wifiCamera.stream.framesReceived.load();
            case CameraMode::None:
                break;
            }
            return 0;
        };
        // A nonzero language means English, as everywhere else in this window.
        hooks.english = [this] { return context_.language.load() != 0; };
        frozenMark_ = new FrozenPictureMark(picture, std::move(hooks));
    }
    CameraChoiceOffers::Hooks offers;
    offers.choiceOffered = [this] { return CameraChoiceOffered(); };
    offers.chooseCamera = [this] { ChooseCamera(); };
    offers.setCameraAddress = [this] { AskCameraAddress(); };
    offers.english = [this] { return context_.language.load() != 0; };
    choiceOffers_ = new CameraChoiceOffers(m_PaintManager, widget, std::move(offers));
    // The live view gets the same three actions as the offers, so both routes share ChooseCamera's
    // and AskCameraAddress's refusal while closing.
    liveView_.choiceOffered = [this] { return CameraChoiceOffered(); };
    liveView_.chooseCamera = [this] { ChooseCamera(); };
    liveView_.setCameraAddress = [this] { AskCameraAddress(); };
}

// Chooses the message by what was refused, a recording or a picture; English when the language is
// nonzero.
void WinMainDlg::TellNoPicture(bool recording)
{
    const bool english = context_.language.load() != 0;
    if (recording) {
        liveView_.TellFailure(
            english ? u"No picture from the camera: the recording was not started" : u"摄像头没有画面，未开始录像");
    } else {
        liveView_.TellFailure(
            english ? u"No picture from the camera: no picture was taken" : u"摄像头没有画面，未拍照");
    }
}

// The reason is remembered so that RetellNoPicture can rewrite the text after a language switch or
// an address change. The text carries the WiFi camera's current address.
void WinMainDlg::ShowNoPicture(NoPicture reason)
{
    noPicture_ = reason;
    ShowPlaceholder(NoPictureText(reason, context_.language.load() != 0, wifiCamera.stream.endpoints().address));
}

// Only the text changes; the placeholder's visibility is left as it is.
void WinMainDlg::RetellNoPicture()
{
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetText(
            NoPictureText(noPicture_, context_.language.load() != 0, wifiCamera.stream.endpoints().address));
    }
}

// The picture first leaves the live view, then the host is hidden and the formats cleared, so
// nothing stale is left beside the reason.
void WinMainDlg::showOpenFailure(NoPicture reason)
{
    liveView_.OnPictureLeft();
    ShowVideoHost(false);
    noVideo = true;
    if (auto* combo = Find<CComboUI>(u"combo_format")) {
        combo->RemoveAll();
    }
    ShowNoPicture(reason);
}

void WinMainDlg::showUsbPicture(int32_t& width, int32_t& height)
{
    ShowVideoHost(true);
    if (usbVideo_) {
        usbVideo_->clientSize(width, height);
    }
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetVisible(false);
    }
    noVideo = false;
    // Back to NoCamera, so that a later RetellNoPicture writes the no-camera text.
    noPicture_ = NoPicture::NoCamera;
}

void WinMainDlg::showHomePage()
{
    if (tabMain != nullptr) {
        tabMain->SelectItem(0);
    }
    if (auto* home = Find<COptionUI>(u"opt_home")) {
        home->Selected(true);
    }
    // Invalidated so that both buttons repaint for the home page.
    for (const char16_t* button : {u"opt_video", u"opt_picture"}) {
        if (CControlUI* control = m_PaintManager.FindControl(button)) {
            control->Invalidate();
        }
    }
}

void WinMainDlg::endRecordingWithCamera()
{
    // Ends only when a recording clock runs or the context marks a recording.
    if (recordElapsedMs.load() != 0 || context_.recording.load()) {
        recording_.EndWithCamera();
    }
}

void WinMainDlg::tellUsbCameraReplaced(const std::u16string& name)
{
    liveView_.TellUsbCameraReplaced(name);
}

void WinMainDlg::tellNoUsbCamera()
{
    const bool english = context_.language.load() != 0;
    liveView_.TellFailure(english ? u"No USB camera is connected" : u"没有连接 USB 摄像头");
}

bool WinMainDlg::CameraChoiceOffered()
{
    // Whether the USB choice is offered depends on whether a picture is showing.
    return session.usbChoiceOffered(!noVideo);
}

void WinMainDlg::ChooseCamera()
{
    // Ignored once Shutdown has begun.
    if (!closing_) {
        session.chooseCamera();
    }
}

void WinMainDlg::AskCameraAddress()
{
    if (closing_) {
        return;
    }
    const bool english = context_.language.load() != 0;
    bool ok = false;
    // getText runs its own event loop, so the window can begin closing while the dialog is open;
    // hence closing_ is checked again after it.
    const QString text = QInputDialog::getText(GetWidget(),
        english ? QStringLiteral("WiFi camera address") : QStringLiteral("WiFi 摄像头地址"),
        english ? QStringLiteral("The WiFi camera's IPv4 address (join the camera's WiFi network first):")
                : QStringLiteral("WiFi 摄像头的 IPv4 地址（请先连接摄像头的 WiFi 网络）："),
        QLineEdit::Normal, QString::fromStdString(wifiCamera.stream.endpoints().address), &ok);
    if (ok && !closing_) {
        // Trimmed so that spaces around a pasted address do not fail the IPv4 check.
        SetCameraAddress(text.trimmed().toStdString());
    }
}

// Returns false and changes neither the stored nor the current address when the text is not IPv4.
bool WinMainDlg::SetCameraAddress(const std::string& address)
{
    const bool english = context_.language.load() != 0;
    if (!wifi::IsIPv4Address(address)) {
        // Cut to 64 characters so that a long paste cannot stretch the warning.
        const std::u16string shown = QString::fromStdString(address).left(64).toStdU16String();
        sys::MessageBox(GetHWND(),
            english ? u"\u201C" + shown
                    + u"\u201D is not an IPv4 address. Enter four numbers from 0 to 255 with dots between them, "
                      u"as 192.168.1.1. The address was not changed."
                    : u"\u201C" + shown
                    + u"\u201D不是 IPv4 地址。请输入用点分隔的四个 0 到 255 之间的数字，例如 "
                      u"192.168.1.1。地址未更改。",
            english ? u"WiFi camera address" : u"WiFi 摄像头地址", sys::MB_OK | sys::MB_ICONWARNING);
        return false;
    }
    // Kept for the next runs; should the file not be written (the
    // diagnostics say why), the address still serves this run.
    addressStore_.Save(address);
    // While closing, the address is still saved, but the session is left alone.
    if (!closing_) {
        session.changeAddress(address);
        RetellNoPicture();
    }
    return true;
}
