#include "app/camera_session.h"

#include "app/app_context.h"
#include "app/messages.h"

CameraSession::CameraSession(
    AppContext& context, CameraSessionView& view, wifi::CameraEndpoints endpoints, CameraWatcher::Probe probe)
    : context_(context)
    , view_(view)
    , probe_(std::move(probe))
    , usb_(context)
    , wifi_(context, std::move(endpoints))
    , router_(context, usb_, wifi_)
{
}

CameraSession::~CameraSession()
{
    // The window closes the session; an owner that did not is stopped here
    // all the same, without a window to answer meanwhile.
    if (!stopped_) {
        router_.modes.close();
        if (watcher_) {
            watcher_->stop();
        }
        if (events_) {
            events_->stop();
        }
        wifi_.stream.stop();
        workers_.joinAll();
    }
}

void CameraSession::attach(HWND window, capture::VideoHost* usbVideo, bool hasVideoHost)
{
    window_ = window;
    hasVideoHost_ = hasVideoHost;
    wifi_.stream.notifyWindow.store(window);
    usb_.setWindows(window, usbVideo);
}

// ------------------------------------------------------------ start and close

void CameraSession::start()
{
    // Window init's USB start (StartUsbAtLaunch): the USB cameras are looked
    // for and the chosen one opened, unless the WiFi camera answered during
    // start-up; then they are only listed, to be chosen.
    UsbCapture& capture = usb_.capture();
    capture.enumerateDevices();
    if (router_.modes.usbAtLaunch(capture.deviceCount) && chooseUsbDevice() >= 0) {
        openChosenUsbCamera();
    }

    events_ = makeEventChannel();
    workerContext_.mainWindow = window_;
    workerContext_.context = &context_;
    workerContext_.receiver = &wifi_.stream;
    workerContext_.host = this;
    workerContext_.identity = &identity_;
    wifi_.startResolutionChange = [this] {
        if (!closed()) {
            workers_.launch([worker = workerContext_] { applyResolutionWorker(worker); });
        }
    };
    watcher_ = std::make_unique<CameraWatcher>(workerContext_, probe_);
    watcher_->start();
}

void CameraSession::close()
{
    if (stopped_) {
        return;
    }
    router_.modes.close();
    {
        sys::MutexLock guard(router_.recordingLock());
        router_.endRecording();
    }
    // The watcher goes first: it alone announces the WiFi camera.
    view_.whileAnswering([this] {
        if (watcher_) {
            watcher_->stop();
        }
        if (events_) {
            events_->stop();
        }
        wifi_.stream.notifyWindow.store(nullptr);
        usb_.grabberCallback.notifyWindow.store(nullptr);
        wifi_.stream.stop();
        workers_.joinAll();
    });
    stopped_ = true;
    usb_.capture().teardown();
}

// ------------------------------------------------------------ the USB camera

void CameraSession::detectUsbCamera()
{
    UsbCapture& capture = usb_.capture();
    // With the WiFi camera in use, a USB camera plugged in is listed, to be
    // chosen, and changes nothing else.
    capture.enumerateDevices();
    if (!router_.modes.usbListed(capture.deviceCount)) {
        return;
    }
    if (chooseUsbDevice() < 0 || closed()) {
        return;
    }
    // Another camera came: the one streaming, when it is still the chosen
    // one, goes on as it is (in the format the user chose, its recording
    // with it).
    if (chosenUsbCameraStreams()) {
        return;
    }
    // A recording holds the frames of one camera at one size: it ends with
    // the camera that made it.
    view_.endRecordingWithCamera();
    openChosenUsbCamera();
    view_.showHomePage();
}

int32_t CameraSession::chooseUsbDevice()
{
    UsbCapture& capture = usb_.capture();
    const auto count = capture.devices.size();
    if (count == 0) {
        router_.modes.usbNotChosen(false);
        return -1;
    }
    if (count == 1) {
        usb_.chosenDevice = 0;
        return 0;
    }
    // One selection window at a time: an open one shows the new list and
    // delivers the choice itself.
    if (view_.selectionOpen()) {
        view_.refreshSelection();
        return -1;
    }
    const int32_t chosen = view_.runSelection();
    if (chosen >= 0 && !closed()) {
        return chosen;
    }
    // No choice: no camera, unless one streams already, which goes on.
    router_.modes.usbNotChosen(capture.graph() != nullptr && capture.graph()->running());
    return -1;
}

bool CameraSession::openChosenUsbCamera()
{
    int32_t width = 0;
    int32_t height = 0;
    view_.showUsbPicture(width, height);
    UsbCapture& capture = usb_.capture();
    capture.formats.clear();
    if (!router_.open(width, height)) {
        const HRESULT result = capture.lastOpenResult;
        // The device is let go: a camera busy in another program stays that
        // program's, and the next choice opens it afresh.
        capture.teardown();
        capture.createGraphObjects();
        capture.formats.clear();
        router_.modes.usbOpenFailed();
        view_.showOpenFailure(result == E_ACCESSDENIED ? NoPicture::NoAccess
                : result == E_DEVICE_IN_USE            ? NoPicture::Busy
                                                       : NoPicture::OpenFailed);
        return false;
    }
    sys::SendMessage(window_, WM_FILL_FORMATS, reinterpret_cast<WPARAM>(&capture.formats), 0);
    return true;
}

bool CameraSession::chosenUsbCameraStreams()
{
    UsbCapture& capture = usb_.capture();
    const auto chosen = capture.devices.find(usb_.chosenDevice);
    return chosen != capture.devices.end() && capture.graph() != nullptr && capture.graph()->running()
        && !capture.openDevicePath.empty() && capture.openDevicePath == chosen->second.devicePath;
}

void CameraSession::onGraphEvent()
{
    UsbCapture& capture = usb_.capture();
    long code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
    while (capture.hasMediaEvents() && capture.getEvent(code, param1, param2) == S_OK) {
        capture.freeEventParams(code, param1, param2);
        if (code == EC_DEVICE_LOST && param2 == 0) {
            sys::PostMessage(capture.notifyWindow, WM_USB_CAMERA_LOST, 0, 0);
        }
    }
}

void CameraSession::onUsbCameraLost()
{
    if (closed()) {
        return;
    }
    // A USB camera unplugged while the WiFi camera is in use, recording or
    // not: the WiFi camera goes on, and only the list of USB cameras
    // changes.
    const bool lost = router_.modes.usbLost();
    if (lost) {
        // The file finished and told, the user interface back to no camera,
        // the device let go (ResetAfterUsbLoss).
        view_.showUsbLost();
        UsbCapture& capture = usb_.capture();
        capture.teardown();
        capture.createGraphObjects();
        // Its last picture is no picture of the camera found next.
        context_.latestFrame.clear();
    }
    // Another USB camera still plugged in is opened at once; the user is
    // told, as the picture is no longer of the camera they held.
    detectUsbCamera();
    if (lost && !closed() && router_.mode() == CameraMode::Usb && chosenUsbCameraStreams()) {
        const auto shown = usb_.capture().devices.find(usb_.chosenDevice);
        view_.tellUsbCameraReplaced(shown->second.friendlyName);
    }
}

void CameraSession::refreshUsbDevices()
{
    UsbCapture& capture = usb_.capture();
    capture.enumerateDevices();
    if (capture.openDevicePath.empty()) {
        return;
    }
    for (const auto& [position, device] : capture.devices) {
        if (device.devicePath == capture.openDevicePath) {
            usb_.chosenDevice = position;
        }
    }
}

bool CameraSession::usbChoiceOffered(bool pictureShown)
{
    // The list of the last look (at start, arrival and loss, and each
    // choice): the offer costs no look of its own.
    const UsbCapture& capture = usb_.capture();
    const bool usbShown = router_.mode() == CameraMode::Usb && pictureShown;
    for (const auto& [position, device] : capture.devices) {
        if (!usbShown || device.devicePath != capture.openDevicePath) {
            return true;
        }
    }
    return false;
}

void CameraSession::chooseCamera()
{
    if (closed() || view_.selectionOpen()) {
        return;
    }
    refreshUsbDevices();
    if (usb_.capture().devices.empty()) {
        view_.tellNoUsbCamera();
        return;
    }
    const int32_t before = usb_.chosenDevice;
    const int32_t chosen = view_.runSelection();
    if (chosen < 0 || closed()) {
        usb_.chosenDevice = before;
        return;
    }
    if (router_.mode() == CameraMode::Usb && chosenUsbCameraStreams()) {
        return; // the camera shown
    }
    // A recording holds the frames of one camera: it ends, and says so,
    // before another camera is shown.
    view_.endRecordingWithCamera();
    if (router_.modes.usbChosen() == CameraMode::Wifi) {
        leaveWifiCamera();
    }
    openChosenUsbCamera();
    view_.showHomePage();
}

// ----------------------------------------------------------- the WiFi camera

void CameraSession::onWifiCameraFound()
{
    // Unless the user chose a USB camera since the watcher looked.
    if (!router_.modes.wifiFoundHolds()) {
        return;
    }
    if (events_) {
        events_->start();
    }
    view_.showWifiPicture();
    router_.open(0, 0);
    if (router_.mode() == CameraMode::Wifi && wifi_.stream.isDualCamera()) {
        view_.showLensSwitch();
    }
}

void CameraSession::onWifiCameraLost()
{
    // A USB camera the user chose in its place is not lost with it: the
    // WiFi camera was left when it was chosen.
    if (!router_.modes.wifiLossHolds()) {
        return;
    }
    // A recording the loss ends is told of like one the user stopped.
    view_.showWifiLost();
    leaveWifiCamera();
}

void CameraSession::leaveWifiCamera()
{
    wifi_.stream.stop();
    // Its last picture is no picture of the camera found next.
    context_.latestFrame.clear();
    // Its connection is made again only while the camera is there.
    if (events_) {
        events_->end();
    }
    view_.showWifiLeft();
}

std::unique_ptr<EventChannel> CameraSession::makeEventChannel()
{
    const wifi::CameraEndpoints endpoints = wifi_.stream.endpoints();
    EventChannelConfig events;
    events.mainWindow = window_;
    events.address = endpoints.address;
    events.port = endpoints.eventPort;
    // A picture the camera's button asks for while none comes would be
    // written whenever one came, under the name of the moment it was asked.
    events.takeSnapshot = [this] {
        if (view_.pictureStands()) {
            sys::PostMessage(window_, WM_NO_PICTURE, 0, 0);
        } else {
            router_.takeSnapshot();
        }
    };
    events.context = &context_;
    return std::make_unique<EventChannel>(std::move(events));
}

void CameraSession::changeAddress(const std::string& address)
{
    wifi::CameraEndpoints endpoints = wifi_.stream.endpoints();
    if (endpoints.address == address || closed()) {
        return;
    }
    // The watcher and the button channel talk to the old address; both
    // end first, while the window answers what they may still send.
    view_.whileAnswering([this] {
        if (watcher_) {
            watcher_->stop();
        }
        if (events_) {
            events_->stop();
        }
    });
    const bool wifiShown = router_.modes.addressChanged();
    if (wifiShown) {
        // The user left the camera: its recording ends as a stop does, not
        // as a lost camera's.
        view_.endRecordingWithCamera();
        view_.showWifiLost();
        leaveWifiCamera();
    }
    endpoints.address = address;
    wifi_.stream.setEndpoints(endpoints);
    events_ = makeEventChannel();
    watcher_ = std::make_unique<CameraWatcher>(workerContext_, probe_);
    watcher_->start();
    // The WiFi camera gone from the screen, a USB camera may take its place.
    if (wifiShown) {
        detectUsbCamera();
    }
}

void CameraSession::setWifi(const std::u16string& name, const std::u16string& password)
{
    if (closed()) {
        return;
    }
    workers_.launch([this, name, password] {
        wifiSetWorker(window_, context_, wifiSetLock_, wifi_.stream.endpoints(), name, password);
    });
}

void CameraSession::switchLens()
{
    if (router_.mode() == CameraMode::Wifi && !closed()) {
        workers_.launch([worker = workerContext_] { nextResolutionWorker(worker); });
    }
}
