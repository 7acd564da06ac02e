// The main window's live picture beyond its layouts: the keyboard, the
// buttons' tooltips, full screen, the picture's menu with the view choices,
// the camera's image controls, the notice and flash after a snapshot or a
// recording, the video window that follows the window's size when its edges
// are dragged, and the gallery, timed captures and shortcuts sheet
// (ui/window_captures.h).
//
// What the layouts and their buttons do stays theirs: a key presses the
// button it stands for, and the window keeps its own size, layout and
// behaviour until the user asks for more.
//
// User-interface thread only.
#pragma once

#include "app/camera_kind.h"
#include "media/snapshot_reports.h"
#include "platform/dui/dui.h"
#include "ui/controls_panel.h"
#include "ui/full_screen.h"
#include "ui/lifetime.h"
#include "ui/picture_feedback.h"
#include "ui/picture_menu.h"
#include "ui/view_options.h"
#include "ui/window_captures.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AppContext;
class CameraController;
class CWndUI;
class QKeyEvent;

// Why a recording ended, as its notice tells it.
enum class RecordingEndCause {
    Stopped, // by the user, the camera's button, or the program
    CameraUnplugged, // its USB camera was pulled out
    CameraLost, // the WiFi camera stopped answering
};

class WindowLiveView {
public:
    // The least size of the main window when its edges are dragged.
    static constexpr QSize kLeastWindow {1000, 700};
    static constexpr int kSizingBorder = 4;

    WindowLiveView(AppContext& context, CameraController& camera, DuiLib::CPaintManagerUI& manager,
        ViewOptionsStore store = ViewOptionsStore());
    ~WindowLiveView();

    // Window init: window is the main window, video the home page's video
    // host. Loads the view choices and gives the buttons their tooltips.
    void Attach(DuiLib::CWindowWnd& window, CWndUI* video);

    // The choices the live picture is painted with (both camera kinds).
    const ViewOptions& Options() const { return options_; }
    // Takes and keeps new choices.
    void SetOptions(const ViewOptions& options);

    // A key that no focused control took; true when it was one of ours.
    bool OnKeyDown(const QKeyEvent& key);
    // The snapshot button: a picture now, or after the countdown the user
    // set in the picture's menu.
    void TakePicture();
    // The window's size changed (WM_SIZE); maximized: the maximised
    // layout places the video host itself.
    void OnWindowSized(bool maximized);
    // WM_SNAPSHOT_SAVED or WM_SNAPSHOT_FAILED: the newest failure is told,
    // else the newest picture.
    void OnSnapshotMessage();
    // A recording ended; its file is path.
    void OnRecordingEnded(
        const std::u16string& path, const RecordingEnd& end, RecordingEndCause cause = RecordingEndCause::Stopped);
    // The USB camera in use was unplugged and the camera name (empty: it has
    // none) is shown in its place: told, after what became of the
    // recording the unplugging ended while that notice is still up.
    void TellUsbCameraReplaced(const std::u16string& name);
    // A recording could not start in folder, for reason (the system's words).
    void OnRecordingNotStarted(const std::u16string& folder, const std::string& reason);
    // The recording clock's text after a tick, or empty when it stopped.
    void OnClock(const std::u16string& text);
    // A page other than home, or no picture any more: full screen ends.
    void OnPictureLeft();
    // Something asked for could not be done: the notice says so in red.
    void TellFailure(const std::u16string& text);
    // The language changed: the tooltips follow.
    void ApplyLanguage();
    // Tells why something the user asked for did not happen (no camera, no
    // program to open a folder...), in the language of the interface, in
    // red over the picture's area, whatever page is shown.
    void TellProblem(const std::u16string& chinese, const std::u16string& english);
    // Opens folder with the desktop's file manager; where it does not
    // exist, or no program opens it (now, or once the desktop's opener has
    // looked), the notice says so and where the files are.
    void OpenFolder(const std::u16string& folder);
    // The same for a web address (the contact page's).
    void OpenAddress(const std::u16string& url);
    // A greyed button was pressed (a click, or its key): tells why it is
    // greyed where that is known.
    void TellRefused(const std::u16string& button);

    // What became of the snapshots of both camera kinds since it was last
    // asked; set by the window, which owns the kinds.
    std::function<std::vector<SnapshotReports::Report>()> takeSnapshotReports;
    // The file being recorded, empty while nothing records; set by the
    // window.
    std::function<std::u16string()> recordingPath;
    // The camera entries of the picture's menu; set by the window.
    std::function<bool()> choiceOffered;
    std::function<void()> chooseCamera;
    std::function<void()> setCameraAddress;
    // A picture now, the way the snapshot button takes one (also at the end
    // of a countdown, and for each of a series); set by the window.
    std::function<void()> takePictureNow;
    // A countdown or a picture series began, took a picture or ended.
    std::function<void()> seriesChanged;

    bool IsFullScreen() const { return fullScreen_.Active(); }
    void ToggleFullScreen();
    // The image controls of the camera in use, over the picture: opened
    // where the camera has them and the picture is shown, else nothing.
    void ToggleImageControls();
    bool ImageControlsOffered() const;
    // Made the first time it is opened.
    ControlsPanel* ImageControls() const { return controls_; }
    FullScreenView& FullScreen() { return fullScreen_; }
    NoticeOverlay* Notice() const { return notice_; }
    PictureFlash* Flash() const { return flash_; }
    PictureMenu* Menu() const { return menu_; }
    WindowCaptures& Captures() { return captures_; }

private:
    bool English() const;
    // The live picture is on the screen: home page, camera running.
    bool PictureShown() const;
    // takePictureNow, or the camera's snapshot where the window set none.
    void TakePictureNow();
    void ShowNotice(const std::u16string& text, const std::u16string& path, bool failure,
        int shownMs = NoticeOverlay::kShownMs);
    // Where the picture lies; the notice goes over its bottom, above the
    // gallery when that is open.
    QRect PictureArea() const;
    QRect NoticeArea() const;
    void PlaceNotice();
    void ApplySizeLimits();

    AppContext& context_;
    CameraController& camera_;
    DuiLib::CPaintManagerUI& manager_;
    ViewOptionsStore store_;
    ViewOptions options_;
    DuiLib::CWindowWnd* window_ = nullptr;
    CWndUI* video_ = nullptr;
    FullScreenView fullScreen_;
    QPointer<NoticeOverlay> notice_;
    QPointer<PictureFlash> flash_;
    QPointer<PictureMenu> menu_;
    QPointer<ControlsPanel> controls_;
    QPointer<QObject> pressWatch_; // on the window's widget, which owns it
    Lifetime lifetime_; // of what is told later, when an opener fails
    std::u16string noticeFolder_; // the folder a click on the notice opens
    std::u16string unpluggedNotice_; // the notice of a recording the camera's unplugging ended
    WindowCaptures captures_;
};
