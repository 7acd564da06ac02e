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
    // the time shown in red.
    void Tick();
    // The camera that made the recording is gone or gives way to another:
    // the recording ends as a stop from the camera does (the file finished,
    // onEnded told when one was open, the interface back to idle).
    void EndWithCamera() { Stop(true); }

    // A recording this class stopped has ended: its file, how long it ran,
    // and whether the file kept everything.
    std::function<void(const std::u16string& path, int64_t elapsedMs, bool whole)> onEnded;

private:
    // False when nothing records: no camera, or the file did not open (the
    // user is told).
    bool Start(bool byCamera);
    void Stop(bool byCamera);
    DuiLib::CControlUI* Find(const char16_t* name) const { return manager_.FindControl(name); }
    DuiLib::COptionUI* RecordOption() const;

    AppContext& context_;
    CameraController& camera_;
    const WifiCamera& wifi_;
    DuiLib::CPaintManagerUI& manager_;
    std::atomic<int64_t>& elapsedMs_;
    std::u16string& recordPath_;
};
