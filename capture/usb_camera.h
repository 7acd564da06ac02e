// The USB camera as one camera kind: the capture object with its device and
// format lists and its graph, the frame callback, and the device the user
// chose. The router (app/camera_controller.h) reaches it through
// CameraKind; the camera session (app/camera_session.h) also uses the
// capture object directly to find devices, drain graph events and tear down
// a lost camera.
//
// User-interface thread, except what the capture thread does through the
// frame callback (capture/sample_grabber_callback.h).
#pragma once

#include "app/app_context.h"
#include "app/camera_kind.h"
#include "capture/camera_controls.h"
#include "capture/sample_grabber_callback.h"
#include "capture/usb_capture.h"

#include <cstdint>
#include <memory>
#include <string>

class UsbCamera : public CameraKind {
public:
    // capture: over the process's capture backend unless given.
    explicit UsbCamera(AppContext& context, std::unique_ptr<UsbCapture> capture = nullptr);
    // Stops streaming and releases the graph.
    ~UsbCamera() override;
    UsbCamera(const UsbCamera&) = delete;
    UsbCamera& operator=(const UsbCamera&) = delete;

    // The window that receives graph events and hears of snapshots that
    // could not be written, and the video host the picture is drawn into.
    // Before the first open.
    void setWindows(HWND notifyWindow, capture::VideoHost* videoHost);

    UsbCapture& capture() { return *capture_; }

    // CameraKind. open and applyFormat open the chosen device (by its
    // stored path), open giving it the image-control values remembered for
    // it; formatInUse is the capture's current format.
    bool open(int32_t width, int32_t height) override;
    void applyFormat(const std::u16string& name) override;
    bool formatInUse(std::u16string& name) const override;
    void resizeVideo(int32_t width, int32_t height) override;
    // The next sample is written as a bitmap.
    void takeSnapshot() override;
    CameraControls* imageControls() override { return &imageControls_; }
    // The frames the callback encodes go to path, at the size the device
    // streams and the rate it was set to, held to that rate from now by the
    // frames' capture times.
    bool startRecording(const std::u16string& path) override REQUIRES(context_.frameLock);
    RecordingEnd endRecording() override REQUIRES(context_.frameLock);
    // The callback appends every frame itself.
    FrameAppend appendLatestFrame() override { return FrameAppend::Nothing; }

    SampleGrabberCallback grabberCallback;
    // The position in the device list of the device to open; written by the
    // camera session and the camera selection window.
    int32_t chosenDevice = 0;

private:
    AppContext& context_;
    std::unique_ptr<UsbCapture> capture_;
    UsbCameraControls imageControls_ {*capture_};
    capture::VideoHost* videoHost_ = nullptr;
};
