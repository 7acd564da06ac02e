/*
 * Routes the window's camera requests to either the USB capture or the WiFi stream, chosen by mode
 * at each call, and does nothing, or returns -1, in any other mode. The constructor wires USB
 * frames to grabberCallback, and setWindows later gives both paths the window to notify and the
 * video host. Recording is opened and closed through the shared context, and the destructor stops
 * both workers before closing it under the context's frame lock.
 */
#include "capture/camera_controller.h"

#include "app/app_context.h"
#include "app/common.h"
#include "media/media_names.h"
#include "media/recording.h"

// With no usbCapture given, a default UsbCapture is made; the shutter sound defaults to
// PlayShutterSound.
CameraController::CameraController(
    AppContext& context, wifi::CameraEndpoints endpoints, std::unique_ptr<UsbCapture> usbCapture)
    : stream(context, std::move(endpoints))
    , grabberCallback(context)
    , playShutter(PlayShutterSound)
    , context_(context)
    , usb_(usbCapture ? std::move(usbCapture) : std::make_unique<UsbCapture>())
{
    usb_->callback = &grabberCallback;
}

CameraController::~CameraController()
{
    // The workers may be appending; once they have ended, nothing but this
    // thread touches the writers.
    stream.stop();
    usb_->teardown();
    // Closing happens under frameLock, the lock the context's frame data is kept under.
    sys::MutexLock guard(context_.frameLock);
    endRecording();
}

void CameraController::setWindows(HWND notifyWindow, capture::VideoHost* videoHost)
{
    usb_->notifyWindow = notifyWindow;
    usb_->videoHost = videoHost;
    grabberCallback.notifyWindow = notifyWindow;
    // Kept so that applyChosenFormat can ask the video area's size; null until this is called.
    videoHost_ = videoHost;
}

// WiFi reports success as soon as the stream restarts, without waiting for a frame; USB succeeds
// only when openDefault returns S_OK, and the format name is copied either way.
bool CameraController::open(int32_t width, int32_t height)
{
    switch (mode.load()) {
    case kUsbCamera: {
        const bool opened = usb_->openDefault(chosenDevice, width, height) == S_OK;
        currentFormatName = usb_->currentFormatName;
        return opened;
    }
    case kWifiCamera:
        stream.restart();
        return true;
    default:
        return false;
    }
}

void CameraController::applyChosenFormat(const std::u16string& name)
{
    // Set first so WiFi keeps the requested name; USB then replaces it with the name the capture
    // reports.
    currentFormatName = name;
    switch (mode.load()) {
    case kUsbCamera: {
        int32_t width = 0;
        int32_t height = 0;
        // Without a video host, width and height stay 0 for openWithFormat.
        if (videoHost_ != nullptr) {
            videoHost_->clientSize(width, height);
        }
        usb_->openWithFormat(chosenDevice, name, width, height);
        currentFormatName = usb_->currentFormatName;
        break;
    }
    case kWifiCamera:
        // A WiFi resolution change happens only through the startResolutionChange callback; with
        // none set, nothing happens.
        if (startResolutionChange) {
            startResolutionChange();
        }
        break;
    default:
        break;
    }
}

void CameraController::resizeVideo(int32_t width, int32_t height)
{
    if (mode.load() == kUsbCamera) {
        usb_->resizeVideo(width, height);
    }
}

void CameraController::takeSnapshot()
{
    switch (mode.load()) {
    case kUsbCamera:
        // USB only raises a flag; grabberCallback saves the frame it next sees.
        grabberCallback.snapshotPending.store(1);
        break;
    case kWifiCamera: {
        const std::u16string path = PrepareMediaPath(context_.PictureFolder(), WifiSnapshotName(CurrentLocalTime()));
        {
            std::lock_guard<std::mutex> guard(snapshotLock_);
            // The receiver reads the path once it sees the flag, so the path
            // goes first and is never replaced while a snapshot is pending.
            if (!stream.snapshotPending.load(std::memory_order_acquire)) {
                // A request made while one is pending keeps the first path, yet the sound below
                // still plays.
                stream.snapshotPath = WideToAnsi(path);
                stream.snapshotPending.store(true, std::memory_order_release);
            }
        }
        // The sound answers the request, before the frame is saved.
        if (playShutter) {
            playShutter();
        }
        break;
    }
    default:
        break;
    }
}

int CameraController::startRecording(const std::u16string& path)
{
    const CameraMode current = mode.load();
    if (current != kUsbCamera && current != kWifiCamera) {
        return -1;
    }
    // USB records at the capture's current size; WiFi records at the stream's frame size and also
    // stores the path on the stream.
    if (current == kUsbCamera) {
        OpenRecording(context_, WideToAnsi(path), usb_->currentWidth, usb_->currentHeight, kUsbRecordingFps);
        return 0;
    }
    stream.aviPath = WideToAnsi(path);
    OpenRecording(context_, stream.aviPath, stream.frameWidth, stream.frameHeight, kWifiRecordingFps);
    return 0;
}

int CameraController::stopRecording(const std::u16string&)
{
    const CameraMode current = mode.load();
    if (current != kUsbCamera && current != kWifiCamera) {
        return -1;
    }
    endRecording();
    return 0;
}

void CameraController::endRecording()
{
    CloseRecording(context_);
}

int CameraController::appendLatestFrame()
{
    // An empty frame (none received yet) would become an empty chunk that
    // players count as a frame of nothing.
    if (mode.load() != kWifiCamera || context_.latestFrame.empty()) {
        return -1;
    }
    return AppendRecordingFrame(context_, context_.latestFrame.data(), context_.latestFrame.size()) ? 0 : -1;
}
