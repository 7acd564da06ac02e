// Routes every camera request by the kind of camera in use: the USB camera
// or the WiFi camera, each behind CameraKind. It knows the camera mode and
// the display name of the current format, and nothing of either kind.
//
// Owned by the main window with both kinds, for the life of the process.
// mode is written by the main window, the start-up worker and the camera
// watcher (by the presence rule, wifi/camera_presence.h); the current
// format name is read and written by the user-interface thread and the
// WiFi workers, under its own lock. takeSnapshot may come from the
// user-interface thread or the camera's event channel; recording start and
// stop come from the user-interface thread with AppContext::frameLock held
// by the caller.
#pragma once

#include "app/app_context.h"
#include "app/camera_kind.h"
#include "app/camera_mode.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CameraController {
public:
    static constexpr CameraMode kNoCamera = CameraMode::None;
    static constexpr CameraMode kUsbCamera = CameraMode::Usb;
    static constexpr CameraMode kWifiCamera = CameraMode::Wifi;

    // The kinds outlive the router.
    CameraController(AppContext& context, CameraKind& usb, CameraKind& wifi);
    // Ends a running recording; takes frameLock itself.
    ~CameraController();
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;

    // Opens the camera of the mode (USB: the chosen device; WiFi: a new
    // stream worker). No camera: false.
    bool open(int32_t width, int32_t height);
    // Stores name as the current format name, then has the camera of the
    // mode switch to it.
    void applyChosenFormat(const std::u16string& name);
    // The USB picture's rectangle; other modes: nothing.
    void resizeVideo(int32_t width, int32_t height);
    // USB: the next sample is written as a bitmap. WiFi: the next frame as a
    // JPEG, with the shutter sound. No camera: nothing, not even the sound.
    void takeSnapshot();
    // The image controls of the camera in use; nullptr without a camera or
    // for one that has none.
    CameraControls* imageControls() const;

    // AppContext::frameLock, which the callers of the recording calls below
    // hold; named through the controller so that the analysis sees it is the
    // lock they require.
    sys::Mutex& recordingLock() RETURN_CAPABILITY(context_.frameLock) { return context_.frameLock; }

    // The caller holds frameLock. path is the .avi file. Any open recording is
    // finished first. -1 without a camera, else 0, also when the file cannot
    // be opened (recording then stays false).
    int startRecording(const std::u16string& path) REQUIRES(context_.frameLock);
    // The caller holds frameLock. Finishes the open recording, if any, even
    // without a camera; -1 without a camera, else 0. ended, when given,
    // learns what became of it (endRecording).
    int stopRecording(const std::u16string& path, RecordingEnd* ended = nullptr) REQUIRES(context_.frameLock);
    // The caller holds frameLock. Finishes whatever recording is open, of
    // either kind, whatever the mode is now (a camera that was lost).
    RecordingEnd endRecording() REQUIRES(context_.frameLock);
    // The caller holds frameLock. WiFi: appends latestFrame to the running
    // recording once more (the recording clock's frame, whether or not a new
    // one came since). Nothing without a WiFi recording or a frame.
    FrameAppend appendLatestFrame() REQUIRES(context_.frameLock);

    // The display name of the camera's current format.
    std::u16string currentFormatName() const;
    void setCurrentFormatName(const std::u16string& name);

    std::atomic<CameraMode> mode {kNoCamera};

private:
    // The kind of the mode, or nullptr without a camera.
    CameraKind* kindInUse() const;
    // The kind's own name of its format in use, where it has one.
    void takeFormatName(const CameraKind& kind);

    AppContext& context_;
    CameraKind& usb_;
    CameraKind& wifi_;
    mutable std::mutex nameLock_; // guards formatName_
    std::u16string formatName_;
};
