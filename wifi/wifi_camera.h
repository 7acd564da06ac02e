// The WiFi camera as one camera kind: its MJPEG stream receiver, the
// snapshot hand-over to it, and the resolution change the camera session
// starts. The router (app/camera_controller.h) reaches it through
// CameraKind; the camera session, the main window and the WiFi workers also
// use the receiver directly (its formats, endpoints, frame size).
//
// Threads: takeSnapshot may come from the user-interface thread or the
// camera's event channel; everything else from the user-interface thread.
#pragma once

#include "app/app_context.h"
#include "app/camera_kind.h"
#include "wifi/http_mjpeg_data.h"

#include <functional>
#include <string>

class WifiCamera : public CameraKind {
public:
    explicit WifiCamera(AppContext& context, wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints());
    // Stops the stream worker.
    ~WifiCamera() override;
    WifiCamera(const WifiCamera&) = delete;
    WifiCamera& operator=(const WifiCamera&) = delete;

    // CameraKind. open starts a new stream worker (true); applyFormat
    // starts startResolutionChange; the format in use is told by the
    // watcher and the workers (formatInUse: false).
    bool open(int32_t width, int32_t height) override;
    void applyFormat(const std::u16string& name) override;
    bool formatInUse(std::u16string& name) const override;
    void resizeVideo(int32_t, int32_t) override { }
    // The next frame is written as pictureFolder/YYYY-MM-DD-hh-mm-ss-mmm.jpg,
    // and the shutter sounds at once; a request while one is pending is
    // absorbed into it.
    void takeSnapshot() override;
    // A recording of the frames the recording clock appends, at the size of
    // its first frame.
    bool startRecording(const std::u16string& path) override REQUIRES(context_.frameLock);
    RecordingEnd endRecording() override REQUIRES(context_.frameLock);
    // latestFrame once more; Nothing before the first frame. A frame of
    // another size than the file's is not appended (SizeChanged): every
    // frame of a file has the size its header states.
    FrameAppend appendLatestFrame() override REQUIRES(context_.frameLock);

    CHttpMjpegData stream;
    // Started by applyFormat; set by the owner, who knows the windows the
    // worker reports to.
    std::function<void()> startResolutionChange;
    // The shutter sound of snapshots; replaceable so that tests can count
    // it.
    std::function<void()> playShutter;

private:
    AppContext& context_;
    // Two requesters (a button and the camera's own) must not both write the
    // receiver's snapshot path.
    sys::Mutex snapshotLock_;
};
