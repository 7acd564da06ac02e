// Routes every camera request by the kind of camera in use: the USB camera
// or the WiFi camera, each behind CameraKind. It knows the camera mode and
// the display name of the current format, and nothing of either kind.
//
// Owned by the camera session with both kinds, for the life of the process.
// The mode is moved only through modes, its one writer (app/camera_mode.h);
// the current format name is read and written by the user-interface thread
// and the WiFi workers, under its own lock. takeSnapshot may come from the
// user-interface thread or the camera's event channel; recording start and
// stop come from the user-interface thread with AppContext::frameLock held
// by the caller.
#pragma once

#include "app/app_context.h"
#include "app/camera_kind.h"
#include "app/camera_mode.h"

#include <cstdint>
#include <string>

// What a recording's start or stop came to.
enum class RecordingResult {
    Done,
    NoCamera, // nothing records without a camera
    Failed, // the file could not be opened
};

class CameraController {
public:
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
    // finished first. Done when the file is open and records, Failed when it
    // could not be opened (recording stays false; errno says why), NoCamera
    // without a camera.
    RecordingResult startRecording(const std::u16string& path) REQUIRES(context_.frameLock);
    // The caller holds frameLock. Finishes the open recording, if any, even
    // without a camera; NoCamera without a camera, else Done. ended, when
    // given, learns what became of it (endRecording).
    RecordingResult stopRecording(const std::u16string& path, RecordingEnd* ended = nullptr)
        REQUIRES(context_.frameLock);
    // The caller holds frameLock. Finishes whatever recording is open, of
    // either kind, whatever the mode is now (a camera that was lost).
    RecordingEnd endRecording() REQUIRES(context_.frameLock);
    // The caller holds frameLock. WiFi: appends latestFrame to the running
    // recording once more (the recording clock's frame, whether or not a new
    // one came since). Nothing without a WiFi recording or a frame.
    FrameAppend appendLatestFrame() REQUIRES(context_.frameLock);

    // The display name of the camera's current format.
    std::u16string currentFormatName() const EXCLUDES(nameLock_);
    void setCurrentFormatName(const std::u16string& name) EXCLUDES(nameLock_);

    // The camera in use; moved only by modes.
    CameraMode mode() const { return modes.current(); }
    CameraModeMachine modes;

private:
    // The kind of the mode, or nullptr without a camera.
    CameraKind* kindInUse() const;
    // The kind's own name of its format in use, where it has one.
    void takeFormatName(const CameraKind& kind);

    AppContext& context_;
    CameraKind& usb_;
    CameraKind& wifi_;
    mutable sys::Mutex nameLock_;
    std::u16string formatName_ GUARDED_BY(nameLock_);
};
