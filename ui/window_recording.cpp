#include "ui/window_recording.h"

#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/common.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "wifi/wifi_camera.h"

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
{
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
    elapsedMs_.exchange(0);
    if (CControlUI* clock = Find(u"lab_Recodetime")) {
        manager_.SetTimer(clock, kClockTimerId, kClockPeriodMs);
    }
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
}

bool WindowRecording::StartNextFile()
{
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
    FrameAppend appended = FrameAppend::Nothing;
    {
        sys::MutexLock guard(camera_.recordingLock());
        appended = camera_.appendLatestFrame();
    }
    if (appended == FrameAppend::Failed) {
        Stop(true);
        return false;
    }
    // The clock counts the new file.
    elapsedMs_.exchange(0);
    return true;
}

void WindowRecording::Tick()
{
    if (camera_.mode() == CameraMode::Wifi) {
        FrameAppend appended = FrameAppend::Nothing;
        {
            sys::MutexLock guard(camera_.recordingLock());
            appended = camera_.appendLatestFrame();
        }
        if (appended == FrameAppend::Failed) {
            Stop(true);
            return;
        }
        if (appended == FrameAppend::SizeChanged && !StartNextFile()) {
            return;
        }
    }
    const int64_t elapsed = AdvanceRecordClock(elapsedMs_, kClockPeriodMs);
    if (auto* clock = dynamic_cast<CLabelUI*>(Find(u"lab_Recodetime"))) {
        clock->SetText(FormatRecordClock(elapsed));
        clock->SetTextColor(kClockColour);
    }
}
