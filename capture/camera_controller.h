// Routes every camera request by the kind of camera in use: the USB capture
// graph, or the WiFi camera's stream receiver.
//
// Owned by the main window for the life of the process. mode is written by
// the main window; takeSnapshot may come from the user-interface thread or
// the camera's event channel; recording start and stop come from the
// user-interface thread with AppContext::frameLock held by the caller.
#pragma once

#include "app/app_context.h"
#include "app/camera_mode.h"
#include "capture/sample_grabber_callback.h"
#include "capture/usb_capture.h"
#include "wifi/http_mjpeg_data.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CameraController {
public:
    static constexpr CameraMode kNoCamera = CameraMode::None;
    static constexpr CameraMode kUsbCamera = CameraMode::Usb;
    static constexpr CameraMode kWifiCamera = CameraMode::Wifi;

    // usbCapture: the USB camera (over the process's capture backend unless
    // given).
    explicit CameraController(AppContext& context, wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints(),
        std::unique_ptr<UsbCapture> usbCapture = nullptr);
    // Stops the stream and the USB graph, then ends a running recording
    // (each writer closed once). Takes frameLock itself.
    ~CameraController();

    // The main window's part: the window that receives graph events and
    // hears of snapshots that could not be written, and the video host the
    // USB picture is drawn into. Before the first open.
    void setWindows(HWND notifyWindow, capture::VideoHost* videoHost);
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;

    // USB: opens the chosen device (true on S_OK). WiFi: a new stream worker
    // (true). No camera: false.
    bool open(int32_t width, int32_t height);

    // Stores name as the current format name. USB: reopens the chosen device
    // in that format, its picture as large as the video host's client area.
    // WiFi: startResolutionChange (the worker that asks the camera for it).
    void applyChosenFormat(const std::u16string& name);
    // USB with a video window: the picture at (0, 0) with that size. Other
    // modes: nothing.
    void resizeVideo(int32_t width, int32_t height);

    // USB: the next sample is written as a bitmap. WiFi: the next frame is
    // written as pictureFolder/YYYY-MM-DD-hh-mm-ss-mmm.jpg, and the shutter
    // sounds at once; a request while one is pending is absorbed into it. No
    // camera: nothing, not even the sound.
    void takeSnapshot();

    // AppContext::frameLock, which the callers of the recording calls below
    // hold; named through the controller so that the analysis sees it is the
    // lock they require.
    sys::Mutex& recordingLock() RETURN_CAPABILITY(context_.frameLock) { return context_.frameLock; }

    // The caller holds frameLock. path is the .avi file. Any open recording is
    // finished first. -1 without a camera, else 0, also when the file cannot
    // be opened (recording then stays false).
    int startRecording(const std::u16string& path) REQUIRES(context_.frameLock);
    // The caller holds frameLock. -1 without a camera, else 0.
    int stopRecording(const std::u16string& path) REQUIRES(context_.frameLock);
    // The caller holds frameLock. Finishes whatever recording is open, of
    // either kind, whatever the mode is now (a camera that was lost).
    void endRecording() REQUIRES(context_.frameLock);
    // The caller holds frameLock. WiFi: appends latestFrame to the running
    // recording once more (the recording clock's frame, whether or not a new
    // one came since). 0 when a frame was appended, else -1: no WiFi
    // recording, no frame yet, or the writer refused it.
    int appendLatestFrame() REQUIRES(context_.frameLock);

    std::atomic<CameraMode> mode {kNoCamera};
    int32_t chosenDevice = 0;
    std::u16string currentFormatName;

    UsbCapture& usb() { return *usb_; }
    CHttpMjpegData stream;
    SampleGrabberCallback grabberCallback;
    // Started by applyChosenFormat in WiFi mode; set by the owner, who knows
    // the windows the worker reports to.
    std::function<void()> startResolutionChange;
    // The shutter sound of WiFi snapshots; replaceable so that tests can
    // count it.
    std::function<void()> playShutter;

private:
    AppContext& context_;
    std::unique_ptr<UsbCapture> usb_;
    capture::VideoHost* videoHost_ = nullptr;
    // Two requesters (a button and the camera's own) must not both write the
    // receiver's snapshot path.
    std::mutex snapshotLock_;
};
