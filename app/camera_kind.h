// One kind of camera as the router between kinds sees it: the USB camera
// (capture/usb_camera.h) or the WiFi camera (wifi/wifi_camera.h). Each kind
// implements this and nothing above it needs more, so the router
// (app/camera_controller.h) depends on no kind, and neither kind depends on
// the other. The camera session (app/camera_session.h) makes both kinds and
// hands them to its router.
//
// Threads: every call comes from the user-interface thread, except
// takeSnapshot, which the WiFi camera's button channel makes too. The
// recording calls come with AppContext::frameLock held by the caller (the
// router's callers take it through CameraController::recordingLock).
#pragma once

#include <cstdint>
#include <string>

class CameraControls;
// What became of a recording that was finished.
struct RecordingEnd {
    bool closed = false; // a recording was open, and is finished now
    bool whole = true; // its file kept every frame, its index and its header
    int64_t lengthMs = 0; // how long the file plays: its frames at its rate
    int error = 0; // the system's error that ended it early (ENOSPC: the disk is full), else 0
    bool empty = false; // it held no picture, and its file was removed
};

// What the recording clock's append did.
enum class FrameAppend {
    Appended,
    Nothing, // no recording of this kind, or no frame yet
    SizeChanged, // the newest frame's size is not the file's: a new file must take it
    Failed, // the writer refused it: the recording must end (RecordingEnd::error says why)
};

class CameraKind {
public:
    virtual ~CameraKind() = default;

    // Starts the picture, as large as width × height in the video host.
    // True when it runs.
    virtual bool open(int32_t width, int32_t height) = 0;
    // Switches to the format named, which the router has stored as the
    // current one.
    virtual void applyFormat(const std::u16string& name) = 0;
    // True with the display name of the format in use when this kind knows
    // it itself (the USB camera, after an opening); the WiFi camera's is
    // told by its watcher and workers instead.
    virtual bool formatInUse(std::u16string& name) const = 0;
    // The picture at (0, 0) with that size in the video host, where this
    // kind draws it there itself.
    virtual void resizeVideo(int32_t width, int32_t height) = 0;
    // The next picture is written to the picture folder.
    virtual void takeSnapshot() = 0;
    // The camera's image controls, or nullptr for a kind that has none.
    virtual CameraControls* imageControls() { return nullptr; }

    // frameLock held. Opens path (.avi) for a recording of this kind's
    // pictures; an open recording is finished first. False when the file
    // cannot be opened.
    virtual bool startRecording(const std::u16string& path) = 0;
    // frameLock held. Finishes the open recording, whichever kind made it:
    // the writer has one owner and is closed once. Nothing open: closed is
    // false.
    virtual RecordingEnd endRecording() = 0;
    // frameLock held. Appends the newest picture to the open recording once
    // more (the recording clock's frame); Nothing when this kind's
    // recordings are not made that way.
    virtual FrameAppend appendLatestFrame() = 0;
};
