#include "capture/camera_controller.h"

#include "app/app_context.h"
#include "app/common.h"
#include "media/media_names.h"
#include "media/recording.h"

CameraController::CameraController(
    AppContext& context, wifi::CameraEndpoints endpoints, std::unique_ptr<UsbCapture> usbCapture)
    : stream(context, std::move(endpoints))
    , grabberCallback(context)
    , playShutter(PlayShutterSound)
    , context_(context)
    , usb_(usbCapture ? std::move(usbCapture) : std::make_unique<UsbCapture>())
{
}

CameraController::~CameraController()
{
    // The worker may be appending; once it has ended, nothing but this
    // thread touches the writers.
    stream.stop();
    sys::MutexLock guard(context_.frameLock);
    endRecording();
}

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

void CameraController::takeSnapshot()
{
    switch (mode.load()) {
    case kUsbCamera:
        grabberCallback.snapshotPending.store(1);
        break;
    case kWifiCamera: {
        const std::u16string path = PrepareMediaPath(context_.PictureFolder(), WifiSnapshotName(CurrentLocalTime()));
        {
            std::lock_guard<std::mutex> guard(snapshotLock_);
            // The receiver reads the path once it sees the flag, so the path
            // goes first and is never replaced while a snapshot is pending.
            if (!stream.snapshotPending.load(std::memory_order_acquire)) {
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
    const int current = mode.load();
    if (current != kUsbCamera && current != kWifiCamera) {
        return -1;
    }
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
    const int current = mode.load();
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
