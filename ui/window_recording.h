// The main window's part of a recording: starting and stopping it from the
// record option and from the camera's record button, the option's images,
// the indicator on lab_Recodetime (timer 18888) and the options a recording
// disables or hides.
//
// The file itself belongs to the camera controller; every call that opens
// or closes it is made here with frameLock held. A WiFi recording's pictures
// are appended by its clock (media/recording_clock.h), a worker of its own,
// so that the file keeps the wall time however busy this thread or the disk
// is; it is stopped before the file is closed or replaced. Its outcomes come
// back as posted messages: WM_RECORDING_FAILED (OnRecordingFailed) and
// WM_RECORDING_NEXT_FILE (OnNextFile).
//
// The indicator shows, while a recording runs, a red dot that blinks slowly,
// "REC" and the time recorded (real time, from the steady clock), or for a
// recording of a set length the time left; while an interval series runs
// and nothing records, the time to its next picture and how to stop it.
//
// User-interface thread only. elapsedMs and recordPath are the main
// window's fields; elapsedMs is 0 whenever no recording runs and is changed
// only atomically.
#pragma once

#include "app/camera_kind.h"
#include "media/recording_clock.h"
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
    // Only what is shown: the file's pictures keep their own time.
    static constexpr UINT kClockPeriodMs = 250;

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
    // The indicator's tick: the time recorded so far (real time) shown.
    void Tick();
    // An interval series began or ended: the indicator follows it.
    void OnSeriesChanged();
    // WM_RECORDING_NEXT_FILE: the WiFi recording's pictures changed size; the
    // file is finished (onEnded) and the recording goes on in a new one.
    void OnNextFile();
    // The program closes: the WiFi recording's clock fills the file up to now
    // and ends, before the session closes the file.
    void StopClock() { clock_.Stop(SteadyNow()); }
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
    // Milliseconds left of a recording of a set length; below 0 for any
    // other.
    std::function<int64_t()> timeLeftMs;
    // Milliseconds to the running interval series' next picture; below 0
    // when none runs.
    std::function<int64_t()> nextPictureMs;
    // Whether the window speaks English.
    std::function<bool()> english;
    // Where the clock's outcomes are posted: the main window.
    std::atomic<HWND> notifyWindow {nullptr};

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
    // The file just opened begins now: its clock starts (WiFi) and the
    // indicator counts from 0.
    void BeginFile();
    // The indicator's text for now; empty when nothing is to be shown.
    std::u16string IndicatorText();
    static double SteadyNow();
    DuiLib::CControlUI* Find(const char16_t* name) const { return manager_.FindControl(name); }
    DuiLib::COptionUI* RecordOption() const;

    AppContext& context_;
    CameraController& camera_;
    const WifiCamera& wifi_;
    DuiLib::CPaintManagerUI& manager_;
    std::atomic<int64_t>& elapsedMs_;
    std::u16string& recordPath_;
    RecordingClock clock_;
    double fileStart_ = 0; // steady seconds; of the file being recorded
    bool recordingShown_ = false; // a recording runs (its file may have failed to open)
};

// The indicator's text: while recording, "● REC" (the dot a ring while
// dotOn is false) over the time recorded, or over the time left with "left"
// beneath when leftMs is not below 0; else, with nextMs not below 0, the
// interval series' next picture and the key that stops it; else empty.
std::u16string RecordingIndicatorText(
    bool recording, int64_t elapsedMs, int64_t leftMs, int64_t nextMs, bool dotOn, bool english);
