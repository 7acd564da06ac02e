/*
 * Joins a UsbCapture, its sample callback and the image controls into one camera kind. The
 * constructor points the capture at the callback, and setWindows gives the same window to both.
 * open restores the remembered control values once the device is open. Recording goes through the
 * shared recording calls, timed in steady seconds.
 */
#include "capture/usb_camera.h"

#include "app/common.h"
#include "media/recording.h"

UsbCamera::UsbCamera(AppContext& context, std::unique_ptr<UsbCapture> capture)
    : grabberCallback(context)
    , context_(context)
    , capture_(capture ? std::move(capture) : std::make_unique<UsbCapture>())
{
    // Each open then sets the frame size and depth on this callback and hands it to the graph.
    capture_->callback = &grabberCallback;
}

UsbCamera::~UsbCamera()
{
    capture_->teardown();
}

void UsbCamera::setWindows(HWND notifyWindow, capture::VideoHost* videoHost)
{
    capture_->notifyWindow = notifyWindow;
    capture_->videoHost = videoHost;
    grabberCallback.notifyWindow = notifyWindow;
    videoHost_ = videoHost;
}

bool UsbCamera::open(int32_t width, int32_t height)
{
    const bool opened = capture_->openDefault(chosenDevice, width, height) == S_OK;
    if (opened) {
        // Only after a successful open: before it the device has no name to recall values by.
        imageControls_.restore();
    }
    return opened;
}

void UsbCamera::applyFormat(const std::u16string& name)
{
    // As large as the video host's client area.
    int32_t width = 0;
    int32_t height = 0;
    if (videoHost_ != nullptr) {
        videoHost_->clientSize(width, height);
    }
    capture_->openWithFormat(chosenDevice, name, width, height);
}

bool UsbCamera::formatInUse(std::u16string& name) const
{
    name = capture_->currentFormatName;
    return true;
}

void UsbCamera::resizeVideo(int32_t width, int32_t height)
{
    capture_->resizeVideo(width, height);
}

void UsbCamera::takeSnapshot()
{
    grabberCallback.snapshotPending.store(1);
}

bool UsbCamera::startRecording(const std::u16string& path)
{
    const UsbCapture& capture = *capture_;
    const RecordingFormat format {capture.currentWidth, capture.currentHeight,
        capture.currentFrameRate > 0 ? capture.currentFrameRate : kUsbFallbackFps};
    return OpenPacedRecording(context_, WideToAnsi(path), format, SteadySeconds());
}

RecordingEnd UsbCamera::endRecording()
{
    // A recording of this kind lasts until now.
    return CloseRecording(context_, SteadySeconds());
}
