#include "ui/window_recording.h"

#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/common.h"
#include "media/recording.h"
#include "wifi/wifi_camera.h"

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

bool WindowRecording::Start(bool byCamera)
{
    const CameraMode mode = camera_.mode.load();
    if (!HasCamera(mode)) {
        return false;
    }
    recordPath_ = NewRecordingPath(context_.VideoFolder());
    bool opened = false;
    {
        sys::MutexLock guard(camera_.recordingLock());
        camera_.startRecording(recordPath_);
        opened = context_.recording.load();
    }
    if (!opened) {
        // A clock running over a file that does not exist would promise a
        // video the user never gets. The writer told the diagnostics why.
        const std::string path = WideToAnsi(recordPath_);
        ShowErrorBox(manager_.GetPaintWindow(),
            context_.language != 0 ? u"The video file cannot be created:\n%s" : u"无法创建录像文件：\n%s",
            path.c_str());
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

void WindowRecording::Stop(bool byCamera)
{
    if (COptionUI* option = RecordOption()) {
        if (byCamera) {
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
    const bool wasRecording = context_.recording.load();
    const int64_t recorded = elapsedMs_.load();
    bool whole = true;
    {
        sys::MutexLock guard(camera_.recordingLock());
        camera_.stopRecording(recordPath_, &whole);
    }
    elapsedMs_.exchange(0);
    if (CControlUI* settings = Find(u"opt_cfg")) {
        settings->SetEnabled(true);
    }
    if (CControlUI* lensSwitch = Find(u"opt_switch")) {
        lensSwitch->SetVisible(camera_.mode.load() == CameraMode::Wifi && wifi_.stream.isDualCamera());
    }
    if (wasRecording && onEnded) {
        onEnded(recordPath_, recorded, whole);
    }
}

void WindowRecording::Tick()
{
    const int64_t elapsed = AdvanceRecordClock(elapsedMs_, kClockPeriodMs);
    if (camera_.mode.load() == CameraMode::Wifi) {
        sys::MutexLock guard(camera_.recordingLock());
        camera_.appendLatestFrame();
    }
    if (auto* clock = dynamic_cast<CLabelUI*>(Find(u"lab_Recodetime"))) {
        clock->SetText(FormatRecordClock(elapsed));
        clock->SetTextColor(kClockColour);
    }
}
