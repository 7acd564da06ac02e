// The main window's part of a recording: starting and stopping it from the
// record option and from the camera's record button, the option's images,
// the clock on lab_Recodetime (timer 18888, every 100 ms) and its tick, and
// the options a recording disables or hides.
//
// The file itself belongs to the camera controller; every call that opens,
// appends to or closes it is made here with frameLock held.
//
// User-interface thread only. elapsedMs and recordPath are the main
// window's fields; elapsedMs is 0 whenever no recording runs and is changed
// only atomically.
#pragma once

#include "app/camera_kind.h"
#include "platform/dui/dui.h"
#include "platform/system/message_target.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class AppContext;
class CameraController;
class WifiCamera;

class WindowRecording {
public:
    static constexpr UINT kClockTimerId = 18888;
    static constexpr UINT kClockPeriodMs = 100;

    // wifi: whether the WiFi camera has two lenses (the lens switch comes
    // back after a recording).
    WindowRecording(AppContext& context, CameraController& camera, const WifiCamera& wifi,
        DuiLib::CPaintManagerUI& manager, std::atomic<int64_t>& elapsedMs, std::u16string& recordPath);

    // The record option was clicked; option is still in its state before the
    // click, which the toolkit flips after this returns. Selected: the
    // recording stops. Unselected: one starts; when none could start the
    // option is selected here, so that the flip leaves it unselected.
    void OnRecordClick(DuiLib::COptionUI& option);
    // The camera's record button (WM_CAMERA_RECORD_START): a start, or a stop
    // while a recording runs.
    void OnCameraRecordStart();
    // The camera's stop button (WM_CAMERA_RECORD_STOP).
    void OnCameraRecordStop();
    // One clock tick: 100 ms more, in WiFi mode the newest frame appended,
    // the time shown in red. A frame of a new size finishes the file and
    // goes on in a new one; a frame the file refuses ends the recording.
    void Tick();
    // The camera that made the recording is gone or gives way to another:
    // the recording ends as a stop from the camera does (the file finished,
    // onEnded told when one was open, the interface back to idle).
    void EndWithCamera() { Stop(true); }
    // WM_RECORDING_FAILED: the USB recording's file refused a frame (the
    // disk is full): the recording ends at once with what it holds.
    void OnRecordingFailed();

    // A recording this class finished: its file and what became of it.
    std::function<void(const std::u16string& path, const RecordingEnd& end)> onEnded;
    // A recording could not start: the folder it would have gone to, and
    // why in the system's words.
    std::function<void(const std::u16string& folder, const std::string& reason)> onNotStarted;

private:
    // False when nothing records: no camera, or the file did not open (the
    // user is told).
    bool Start(bool byCamera);
    // Opens a new file at recordPath_; false (onNotStarted told) when it
    // cannot be made.
    bool OpenFile();
    // clearOption: the option is cleared here (no click flips it).
    void Stop(bool clearOption);
    // The pictures changed size: the file is finished (onEnded) and the
    // recording goes on in a new one, which takes the newest picture now.
    // False when no new file could be opened: the recording has stopped.
    bool StartNextFile();
    DuiLib::CControlUI* Find(const char16_t* name) const { return manager_.FindControl(name); }
    DuiLib::COptionUI* RecordOption() const;

    AppContext& context_;
    CameraController& camera_;
    const WifiCamera& wifi_;
    DuiLib::CPaintManagerUI& manager_;
    std::atomic<int64_t>& elapsedMs_;
    std::u16string& recordPath_;
};
