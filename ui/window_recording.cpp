#include "ui/window_recording.h"

#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/common.h"
#include "app/messages.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "wifi/wifi_camera.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace DuiLib;

namespace {

constexpr DWORD kClockColour = 0xFFFF0000;

} // namespace

WindowRecording::WindowRecording(AppContext& context, CameraController& camera, const WifiCamera& wifi,
    CPaintManagerUI& manager, std::atomic<int64_t>& elapsedMs, std::u16string& recordPath)
    : context_(context)
    , camera_(camera)
    , wifi_(wifi)
    , manager_(manager)
    , elapsedMs_(elapsedMs)
    , recordPath_(recordPath)
    , clock_({[this] {
                  sys::MutexLock guard(camera_.recordingLock());
                  return camera_.appendLatestFrame();
              },
                 [this](RecordingClock::Outcome outcome) {
                     sys::PostMessage(notifyWindow.load(),
                         outcome == RecordingClock::Outcome::SizeChanged ? WM_RECORDING_NEXT_FILE : WM_RECORDING_FAILED,
                         0, 0);
                 }},
          kWifiRecordingFps)
{
}

double WindowRecording::SteadyNow()
{
    return SteadySeconds();
}

COptionUI* WindowRecording::RecordOption() const
{
    return dynamic_cast<COptionUI*>(Find(u"opt_video"));
}

void WindowRecording::OnRecordClick(COptionUI& option)
{
    if (option.IsSelected()) {
        Stop(false);
    } else if (!Start(false)) {
        option.Selected(true);
    }
}

void WindowRecording::OnCameraRecordStart()
{
    if (CControlUI* settings = Find(u"opt_cfg")) {
        settings->SetEnabled(false);
    }
    if (elapsedMs_.load() != 0) {
        Stop(true);
    } else if (!Start(true)) {
        // Nothing records: the settings stay reachable.
        if (CControlUI* settings = Find(u"opt_cfg")) {
            settings->SetEnabled(true);
        }
    }
}

void WindowRecording::OnCameraRecordStop()
{
    if (CControlUI* settings = Find(u"opt_cfg")) {
        settings->SetEnabled(true);
    }
    Stop(true);
}

void WindowRecording::OnRecordingFailed()
{
    // Only a recording whose file refused a frame: the message may come
    // after the user stopped that one and started another.
    bool failed = false;
    {
        sys::MutexLock guard(context_.frameLock);
        failed = context_.recordingFile && context_.recordingFile->error != 0;
    }
    if (failed) {
        Stop(true);
    }
}

bool WindowRecording::OpenFile()
{
    const std::u16string folder = context_.VideoFolder();
    std::string reason;
    if (!PrepareSaveFolder(folder, &reason)) {
        if (onNotStarted) {
            onNotStarted(folder, reason);
        }
        return false;
    }
    recordPath_ = NewRecordingPath(folder);
    bool opened = false;
    int error = 0;
    {
        sys::MutexLock guard(camera_.recordingLock());
        errno = 0;
        opened = camera_.startRecording(recordPath_) == RecordingResult::Done;
        error = errno;
    }
    if (!opened && onNotStarted) {
        // A clock running over a file that does not exist would promise a
        // video the user never gets. The writer told the diagnostics too.
        onNotStarted(folder, std::strerror(error != 0 ? error : EIO));
    }
    return opened;
}

bool WindowRecording::Start(bool byCamera)
{
    const CameraMode mode = camera_.mode();
    if (!HasCamera(mode) || !OpenFile()) {
        return false;
    }
    if (byCamera) {
        // Selected too, so that a click on the option stops this recording
        // rather than starting another.
        if (COptionUI* option = RecordOption()) {
            option->SetNormalImage(u"opt_video_clicked.png");
            option->Selected(true);
        }
    }
    recordingShown_ = true;
    BeginFile();
    if (CControlUI* clock = Find(u"lab_Recodetime")) {
        manager_.SetTimer(clock, kClockTimerId, kClockPeriodMs);
    }
    Tick();
    if (CControlUI* settings = Find(u"opt_cfg")) {
        settings->SetEnabled(false);
    }
    if (CControlUI* lensSwitch = Find(u"opt_switch")) {
        lensSwitch->SetVisible(false);
    }
    return true;
}

void WindowRecording::Stop(bool clearOption)
{
    if (COptionUI* option = RecordOption()) {
        if (clearOption) {
            option->Selected(false);
        }
        // Also after a click: a recording the camera started showed the
        // recording image as its normal one.
        option->SetNormalImage(u"opt_video_normal.png");
    }
    // The pictures up to now, before the file is closed.
    clock_.Stop(SteadyNow());
    recordingShown_ = false;
    if (CControlUI* clock = Find(u"lab_Recodetime")) {
        manager_.KillTimer(clock, kClockTimerId);
        clock->SetText(u"");
    }
    // A stop from the camera may come while nothing records.
    RecordingEnd end;
    {
        sys::MutexLock guard(camera_.recordingLock());
        camera_.stopRecording(recordPath_, &end);
    }
    elapsedMs_.exchange(0);
    if (CControlUI* settings = Find(u"opt_cfg")) {
        settings->SetEnabled(true);
    }
    if (CControlUI* lensSwitch = Find(u"opt_switch")) {
        lensSwitch->SetVisible(camera_.mode() == CameraMode::Wifi && wifi_.stream.isDualCamera());
    }
    if (end.closed && onEnded) {
        onEnded(recordPath_, end);
    }
    // An interval series that still runs shows again.
    OnSeriesChanged();
}

bool WindowRecording::StartNextFile()
{
    // The clock ended by itself at the first picture of the new size.
    clock_.Stop(std::nullopt);
    RecordingEnd end;
    {
        sys::MutexLock guard(camera_.recordingLock());
        camera_.stopRecording(recordPath_, &end);
    }
    if (end.closed && onEnded) {
        onEnded(recordPath_, end);
    }
    if (!OpenFile()) {
        Stop(true);
        return false;
    }
    BeginFile();
    Tick();
    return true;
}

void WindowRecording::OnNextFile()
{
    // Only the clock that asked for it: the message may come after the user
    // stopped that recording and started another.
    if (recordingShown_ && clock_.EndedBy() == RecordingClock::Outcome::SizeChanged) {
        StartNextFile();
    }
}

void WindowRecording::BeginFile()
{
    fileStart_ = SteadyNow();
    elapsedMs_.exchange(0);
    if (camera_.mode() == CameraMode::Wifi) {
        clock_.Start(fileStart_);
    }
}

void WindowRecording::OnSeriesChanged()
{
    if (recordingShown_) {
        return; // the recording's tick shows it
    }
    CControlUI* clock = Find(u"lab_Recodetime");
    if (clock == nullptr) {
        return;
    }
    if (nextPictureMs && nextPictureMs() >= 0) {
        manager_.SetTimer(clock, kClockTimerId, kClockPeriodMs);
        Tick();
    } else {
        manager_.KillTimer(clock, kClockTimerId);
        clock->SetText(u"");
    }
}

std::u16string WindowRecording::IndicatorText()
{
    const auto elapsed = static_cast<int64_t>((SteadyNow() - fileStart_) * 1000.0);
    const int64_t left = recordingShown_ && timeLeftMs ? timeLeftMs() : -1;
    const int64_t next = nextPictureMs ? nextPictureMs() : -1;
    // Slowly: a second on, a second off.
    const bool dotOn = elapsed / 1000 % 2 == 0;
    return RecordingIndicatorText(recordingShown_, elapsed, left, next, dotOn, english && english());
}

void WindowRecording::Tick()
{
    if (recordingShown_) {
        // Never 0 while a recording runs: the camera's record button tells
        // a start from a stop by it.
        const auto elapsed = static_cast<int64_t>((SteadyNow() - fileStart_) * 1000.0);
        elapsedMs_.exchange(std::max<int64_t>(elapsed, 1));
    }
    if (auto* clock = dynamic_cast<CLabelUI*>(Find(u"lab_Recodetime"))) {
        clock->SetText(IndicatorText());
        clock->SetTextColor(kClockColour);
        if (clock->GetText().empty()) {
            manager_.KillTimer(clock, kClockTimerId);
        }
    }
}

std::u16string RecordingIndicatorText(
    bool recording, int64_t elapsedMs, int64_t leftMs, int64_t nextMs, bool dotOn, bool english)
{
    if (recording) {
        const std::u16string head = std::u16string(dotOn ? u"\u25CF" : u"\u25CB") + u" REC\n";
        if (leftMs >= 0) {
            // Rounded up: "00:00:00" only when it is over.
            return head + FormatRecordClock((leftMs + 999) / 1000 * 1000) + (english ? u"\nleft" : u"\n剩余");
        }
        return head + FormatRecordClock(elapsedMs);
    }
    if (nextMs >= 0) {
        return (english ? u"Next in\n" : u"下一张\n") + FormatRecordClock((nextMs + 999) / 1000 * 1000)
            + (english ? u"\nEsc: stop" : u"\nEsc 停止");
    }
    return {};
}
