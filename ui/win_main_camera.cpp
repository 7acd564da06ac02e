// The main window's part in the camera a user has in the field: choosing the
// camera at any time, the WiFi camera's address, a camera that would not
// open, and a picture that stopped coming.
#include "ui/win_main_dlg.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "platform/system/dialogs.h"
#include "ui/win_select_dev.h"

#include <QInputDialog>

using namespace DuiLib;

void WinMainDlg::AttachFieldParts()
{
    QWidget* widget = GetWidget();
    if (widget == nullptr) {
        return;
    }
    if (HostedWindow* picture = wndMedia != nullptr ? wndMedia->Hosted() : nullptr) {
        FrozenPictureMark::Hooks hooks;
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
        hooks.english = [this] { return context_.language.load() != 0; };
        frozenMark_ = new FrozenPictureMark(picture, std::move(hooks));
    }
    CameraChoiceOffers::Hooks offers;
    offers.choiceOffered = [this] { return CameraChoiceOffered(); };
    offers.chooseCamera = [this] { ChooseCamera(); };
    offers.setCameraAddress = [this] { AskCameraAddress(); };
    offers.english = [this] { return context_.language.load() != 0; };
    choiceOffers_ = new CameraChoiceOffers(m_PaintManager, widget, std::move(offers));
    liveView_.choiceOffered = [this] { return CameraChoiceOffered(); };
    liveView_.chooseCamera = [this] { ChooseCamera(); };
    liveView_.setCameraAddress = [this] { AskCameraAddress(); };
}

std::unique_ptr<EventChannel> WinMainDlg::MakeEventChannel()
{
    const wifi::CameraEndpoints endpoints = wifiCamera.stream.endpoints();
    EventChannelConfig events;
    events.mainWindow = GetHWND();
    events.address = endpoints.address;
    events.port = endpoints.eventPort;
    // A picture the camera's button asks for while none comes would be
    // written whenever one came, under the name of the moment it was asked.
    events.takeSnapshot = [this] {
        if (PictureStands()) {
            sys::PostMessage(GetHWND(), WM_NO_PICTURE, 0, 0);
        } else {
            camera.takeSnapshot();
        }
    };
    events.context = &context_;
    return std::make_unique<EventChannel>(std::move(events));
}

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

void WinMainDlg::ShowNoPicture(NoPicture reason)
{
    noPicture_ = reason;
    ShowPlaceholder(NoPictureText(reason, context_.language.load() != 0));
}

void WinMainDlg::ShowOpenFailure()
{
    UsbCapture& usb = usbCamera.capture();
    const HRESULT result = usb.lastOpenResult;
    liveView_.OnPictureLeft();
    ShowVideoHost(false);
    noVideo = true;
    // The device is let go: a camera busy in another program stays that
    // program's, and the next choice opens it afresh.
    usb.teardown();
    usb.createGraphObjects();
    usb.formats.clear();
    if (auto* combo = Find<CComboUI>(u"combo_format")) {
        combo->RemoveAll();
    }
    camera.modes.usbOpenFailed();
    ShowNoPicture(result == E_ACCESSDENIED ? NoPicture::NoAccess
            : result == E_DEVICE_IN_USE    ? NoPicture::Busy
                                           : NoPicture::OpenFailed);
}

void WinMainDlg::RefreshUsbDevices()
{
    UsbCapture& usb = usbCamera.capture();
    usb.enumerateDevices();
    if (usb.openDevicePath.empty()) {
        return;
    }
    for (const auto& [position, device] : usb.devices) {
        if (device.devicePath == usb.openDevicePath) {
            usbCamera.chosenDevice = position;
        }
    }
}

bool WinMainDlg::CameraChoiceOffered()
{
    // The list of the last look (at start, arrival and loss, and each
    // choice): the offer costs no look of its own.
    UsbCapture& usb = usbCamera.capture();
    const bool usbShown = camera.mode() == CameraMode::Usb && !noVideo;
    for (const auto& [position, device] : usb.devices) {
        if (!usbShown || device.devicePath != usb.openDevicePath) {
            return true;
        }
    }
    return false;
}

void WinMainDlg::ChooseCamera()
{
    if (closing_ || CWindowWnd::FindWindow(u"WinSelectDev", u"WinSelectDev") != nullptr) {
        return;
    }
    RefreshUsbDevices();
    UsbCapture& usb = usbCamera.capture();
    const bool english = context_.language.load() != 0;
    if (usb.devices.empty()) {
        liveView_.TellFailure(english ? u"No USB camera is connected" : u"没有连接 USB 摄像头");
        return;
    }
    const int32_t before = usbCamera.chosenDevice;
    const int32_t chosen = RunSelectionWindow();
    if (chosen < 0 || closing_) {
        usbCamera.chosenDevice = before;
        return;
    }
    if (camera.mode() == CameraMode::Usb && ChosenUsbCameraStreams()) {
        return; // the camera shown
    }
    // A recording holds the frames of one camera: it ends, and says so,
    // before another camera is shown.
    if (recordElapsedMs.load() != 0 || context_.recording.load()) {
        recording_.EndWithCamera();
    }
    if (camera.modes.usbChosen() == CameraMode::Wifi) {
        LeaveWifiCamera();
    }
    OpenChosenUsbCamera();
    if (tabMain != nullptr) {
        tabMain->SelectItem(0);
    }
    if (auto* home = Find<COptionUI>(u"opt_home")) {
        home->Selected(true);
    }
}

void WinMainDlg::AskCameraAddress()
{
    if (closing_) {
        return;
    }
    const bool english = context_.language.load() != 0;
    bool ok = false;
    const QString text = QInputDialog::getText(GetWidget(),
        english ? QStringLiteral("WiFi camera address") : QStringLiteral("WiFi 摄像头地址"),
        english ? QStringLiteral("The WiFi camera's IPv4 address (join the camera's WiFi network first):")
                : QStringLiteral("WiFi 摄像头的 IPv4 地址（请先连接摄像头的 WiFi 网络）："),
        QLineEdit::Normal, QString::fromStdString(wifiCamera.stream.endpoints().address), &ok);
    if (ok && !closing_) {
        SetCameraAddress(text.trimmed().toStdString());
    }
}

bool WinMainDlg::SetCameraAddress(const std::string& address)
{
    const bool english = context_.language.load() != 0;
    if (!wifi::IsIPv4Address(address)) {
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
    wifi::CameraEndpoints endpoints = wifiCamera.stream.endpoints();
    if (endpoints.address == address || closing_) {
        return true;
    }
    // The watcher and the button channel talk to the old address; both
    // end first, while this thread answers what they may still send.
    StopWhileAnswering([this] {
        if (watcherThread) {
            watcherThread->stop();
        }
        if (eventThread) {
            eventThread->stop();
        }
    });
    const bool wifiShown = camera.modes.addressChanged();
    if (wifiShown) {
        OnWifiCameraLost();
    }
    endpoints.address = address;
    wifiCamera.stream.setEndpoints(endpoints);
    eventThread = MakeEventChannel();
    watcherThread = std::make_unique<CameraWatcher>(workerContext_, probe_);
    watcherThread->start();
    // The WiFi camera gone from the screen, a USB camera may take its place.
    if (wifiShown) {
        DetectUsbCamera();
    }
    return true;
}
