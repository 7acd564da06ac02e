/*
 * Links the main window's live camera picture to everything around it: keys, full screen, the
 * image controls panel, the one-line notice, and the captures helper with its gallery, sheet,
 * editor and timed pictures. The constructor wires the captures' hooks back into this class and
 * the camera. Attach runs once the window exists and creates the press watcher, the notice, the
 * flash, the full-screen view and the picture's menu; it stops early when the widget or the hosted
 * picture is missing. Later events from the window and the camera (keys, sizing, saved snapshots,
 * ended recordings) arrive through the public methods, and most of them end in ShowNotice.
 */
#include "ui/window_live_view.h"

#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/camera_controls.h"
#include "app/common.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "platform/system/dialogs.h"
#include "ui/custom_controls.h"
#include "ui/picture_feedback.h"
#include "ui/picture_menu.h"
#include "ui/window_keys.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace DuiLib;

namespace {

std::u16string FileName(const std::u16string& path)
{
    // Both helpers split at the last forward slash only: "a/b/c.jpg" gives "c.jpg" and "a/b/". A
    // path without a slash is all file name and has an empty folder, so a notice built from it
    // opens nothing when clicked.
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string Folder(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Sees the left presses on the window before its controls do: a press on a
// greyed button reaches no control, and the user is to learn why.
class PressWatch : public QObject {
public:
    PressWatch(QWidget* widget, std::function<void(QPoint)> pressed)
        : QObject(widget)
        , pressed_(std::move(pressed))
    {
        // Parented to the widget it watches, and installed as that widget's event filter.
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_(mouse->position().toPoint());
            }
        }
        // Always false, so the press still goes on to the controls; the watcher only looks.
        return false;
    }

private:
    std::function<void(QPoint)> pressed_;
};

} // namespace

WindowLiveView::WindowLiveView(
    AppContext& context, CameraController& camera, CPaintManagerUI& manager, ViewOptionsStore store)
    : context_(context)
    , camera_(camera)
    , manager_(manager)
    , store_(std::move(store))
    , captures_(WindowCaptures::Hooks {
          .english = [this] { return English(); },
          .pictureShown = [this] { return PictureShown(); },
          .homeShown =
              [this] {
                  const auto* tabs = dynamic_cast<const CTabLayoutUI*>(manager_.FindControl(u"tab_main"));
                  // Without the tab layout the home page counts as shown; otherwise only the first
                  // tab is home.
                  return tabs == nullptr || tabs->GetCurSel() == 0;
              },
          .saveFolder = [this] { return context_.PictureFolder(); },
          .takePicture = [this] { TakePictureNow(); },
          .pressRecord =
              [this] {
                  // Recording is started and stopped only by activating the record button, so
                  // these requests obey the same enabled state as a click, and a missing button
                  // does nothing.
                  if (CControlUI* record = manager_.FindControl(u"opt_video")) {
                      record->Activate();
                  }
              },
          .recordingPath = [this] { return recordingPath ? recordingPath() : std::u16string(); },
          .pictureArea = [this] { return PictureArea(); },
          .notice = [this](const std::u16string& text, const std::u16string& path,
                        bool failure) { ShowNotice(text, path, failure); },
          .seriesChanged =
              [this] {
                  if (seriesChanged) {
                      seriesChanged();
                  }
              },
          .cameraName =
              [this] {
                  // A WiFi camera has one fixed name. A USB camera's name comes from its image
                  // controls. No camera, or a USB camera without controls, gives an empty name.
                  if (camera_.mode() == CameraMode::Wifi) {
                      return std::string("WiFi camera");
                  }
                  const CameraControls* controls = camera_.mode() == CameraMode::Usb ? camera_.imageControls() : nullptr;
                  return controls != nullptr ? controls->cameraName() : std::string();
              },
      })
{
}

WindowLiveView::~WindowLiveView()
{
    delete pressWatch_;
}

void WindowLiveView::Attach(CWindowWnd& window, CWndUI* video)
{
    window_ = &window;
    video_ = video;
    // Loaded before anything reads options_, as the picture's menu does through its hook.
    options_ = store_.Load();
    ApplyLanguage();
    // The placeholder is a button that does nothing: Tab passes it by.
    if (CControlUI* placeholder = manager_.FindControl(u"btn_playbk")) {
        placeholder->SetTabStop(false);
    }
    QWidget* widget = window.GetWidget();
    // Without a widget nothing more is attached: no press watching, size limits, captures, notice
    // or menu.
    if (widget == nullptr) {
        return;
    }
    pressWatch_ = new PressWatch(widget, [this](QPoint at) {
        // Only a press on a disabled control is reported; TellRefused says why when it has a
        // reason, and otherwise stays silent.
        if (CControlUI* pressed = manager_.FindControl(at); pressed != nullptr && !pressed->IsEnabled()) {
            TellRefused(pressed->GetName());
        }
    });
    ApplySizeLimits();
    // The largest size is the screen's: moved to another screen, the window
    // may grow to that one.
    if (QWindow* handle = widget->windowHandle(); handle != nullptr) {
        // Tied to the widget, so the connection ends with it. Full screen clears the sizing border
        // when it starts, so the limits are reapplied here only outside full screen, and
        // OnPictureLeft applies them again when it ends.
        QObject::connect(handle, &QWindow::screenChanged, widget, [this] {
            if (!fullScreen_.Active()) {
                ApplySizeLimits();
            }
        });
    }
    // The captures get the window even when no picture is hosted; the flash, full-screen view and
    // menu below need the hosted picture.
    captures_.Attach(widget, window.GetHWND(), fullScreen_);
    notice_ = new NoticeOverlay(widget);
    // A click opens the folder of the file the notice told of; a notice without a path ignores the
    // click.
    notice_->onClicked = [this] {
        if (!noticeFolder_.empty()) {
            OpenFolder(noticeFolder_);
        }
    };
    HostedWindow* picture = video != nullptr ? video->Hosted() : nullptr;
    if (picture == nullptr) {
        return;
    }
    flash_ = new PictureFlash(picture);
    // Each size full screen gives the picture is passed on to the camera's video.
    fullScreen_.Attach(widget, picture, [this](QSize size) { camera_.resizeVideo(size.width(), size.height()); });
    fullScreen_.KeepAbove(notice_);
    PictureMenu::Hooks hooks;
    hooks.options = [this] { return options_; };
    hooks.setOptions = [this](const ViewOptions& options) { SetOptions(options); };
    hooks.fullScreen = [this] { return fullScreen_.Active(); };
    hooks.toggleFullScreen = [this] { ToggleFullScreen(); };
    hooks.imageControlsOffered = [this] { return ImageControlsOffered(); };
    hooks.imageControlsOpen = [this] { return controls_ != nullptr && controls_->IsOpen(); };
    hooks.toggleImageControls = [this] { ToggleImageControls(); };
    hooks.openFolder = [this] {
        if (CControlUI* folder = manager_.FindControl(u"opt_directory")) {
            folder->Activate();
        }
    };
    hooks.english = [this] { return English(); };
    hooks.choiceOffered = [this] { return choiceOffered && choiceOffered(); };
    hooks.chooseCamera = [this] {
        if (chooseCamera) {
            chooseCamera();
        }
    };
    hooks.setCameraAddress = [this] {
        if (setCameraAddress) {
            setCameraAddress();
        }
    };
    // The captures' entries come after the menu's own.
    hooks.addEntries = [this](QMenu& menu) { captures_.AddMenuEntries(menu); };
    menu_ = new PictureMenu(picture, std::move(hooks));
}

void WindowLiveView::ApplySizeLimits()
{
    // Between the layout's own size and the screen; where the screen's work
    // area is smaller than the layout the window keeps the layout's size, as
    // it always did, and opens maximised to the work area.
    QWidget* widget = window_->GetWidget();
    const QScreen* screen = widget->screen();
    // Without a screen, or with a work area smaller than kLeastWindow in either direction, no
    // limits and no sizing border are set at all.
    if (screen == nullptr) {
        return;
    }
    const QSize most = screen->geometry().size();
    const QSize work = screen->availableGeometry().size();
    if (work.width() < kLeastWindow.width() || work.height() < kLeastWindow.height()) {
        return;
    }
    widget->setMinimumSize(kLeastWindow);
    // The largest size is the whole screen, not just its work area.
    widget->setMaximumSize(most);
    manager_.SetSizeBox(QMargins(kSizingBorder, kSizingBorder, kSizingBorder, kSizingBorder));
}

void WindowLiveView::SetOptions(const ViewOptions& options)
{
    // Every change is written to the store at once.
    options_ = options;
    store_.Save(options);
}

bool WindowLiveView::English() const
{
    // Any nonzero language value means English.
    return context_.language.load() != 0;
}

bool WindowLiveView::PictureShown() const
{
    // The picture counts as shown only while its host control is visible and some camera mode is
    // in use.
    return video_ != nullptr && video_->IsVisible() && camera_.mode() != CameraMode::None;
}

bool WindowLiveView::OnKeyDown(const QKeyEvent& key)
{
    const std::optional<KeyAction> action = ActionOfKey(key.keyCombination());
    // Keys outside the table are left to the window by returning false; a bound key is always
    // reported as handled, even when it does nothing.
    if (!action) {
        return false;
    }
    // A held key would start and stop a recording over and over.
    if (key.isAutoRepeat()) {
        return true;
    }
    switch (*action) {
    case KeyAction::FullScreen:
        ToggleFullScreen();
        break;
    case KeyAction::Annotate:
        // Annotate leaves full screen first and then makes the same captures call as Gallery and
        // Shortcuts.
        if (fullScreen_.Active()) {
            OnPictureLeft(); // the editor takes the picture's place in the window
        }
        [[fallthrough]];
    case KeyAction::Gallery:
    case KeyAction::Shortcuts:
        captures_.OnKey(*action);
        break;
    case KeyAction::ImageControls:
        ToggleImageControls();
        break;
    case KeyAction::LeaveFullScreen:
        // Escape is tried in order: the captures (sheet, countdown, series), then the image panel,
        // then full screen, and last the focus ring. Only the first that applies acts.
        if (captures_.OnEscape()) {
            break;
        }
        // The panel is closed by Escape also before anything in it has the
        // focus, as right after Ctrl+I opened it.
        if (controls_ != nullptr && controls_->IsOpen()) {
            controls_->Close();
            break;
        }
        if (fullScreen_.Active()) {
            OnPictureLeft();
        } else {
            manager_.HideFocusRing();
        }
        break;
    default:
        // The key presses its button, which acts only where a click would;
        // where it would not, the user is told why.
        if (CControlUI* button = manager_.FindControl(ButtonOfAction(*action));
            button != nullptr && !button->Activate()) {
            TellRefused(button->GetName());
        }
        break;
    }
    return true;
}

void WindowLiveView::TakePicture()
{
    // When DelayPicture returns true, the countdown takes the picture later through the
    // takePicture hook, which calls TakePictureNow.
    if (!captures_.DelayPicture()) {
        TakePictureNow();
    }
}

void WindowLiveView::TakePictureNow()
{
    // A takePictureNow set by the owner replaces the camera's own snapshot.
    if (takePictureNow) {
        takePictureNow();
    } else {
        camera_.takeSnapshot();
    }
}

void WindowLiveView::ToggleFullScreen()
{
    if (fullScreen_.Active()) {
        OnPictureLeft();
        return;
    }
    // Full screen starts only with a camera picture on the screen; toggling it off always leaves.
    if (!PictureShown()) {
        return;
    }
    // The screen's edges are no sizing border, and the covered controls
    // take no keys: Tab would walk a ring nobody sees onto buttons nobody
    // sees, and Space would press them.
    manager_.SetSizeBox(QMargins());
    manager_.SetKeyboardNavigation(false);
    fullScreen_.Enter();
    PlaceNotice();
}

bool WindowLiveView::ImageControlsOffered() const
{
    const CameraControls* controls = camera_.imageControls();
    // Offered only for a shown picture whose camera controls report a nonempty name.
    return PictureShown() && controls != nullptr && !controls->cameraName().empty();
}

void WindowLiveView::ToggleImageControls()
{
    if (controls_ != nullptr && controls_->IsOpen()) {
        controls_->Close();
        return;
    }
    CameraControls* controls = camera_.imageControls();
    if (!ImageControlsOffered() || window_ == nullptr || window_->GetWidget() == nullptr) {
        return;
    }
    // The panel is made on first open and kept afterwards; it is placed above the full-screen
    // picture once, when it is made.
    if (controls_ == nullptr) {
        controls_ = new ControlsPanel(window_->GetWidget(), video_->GetHostedWindow());
        fullScreen_.KeepAbove(controls_);
    }
    controls_->Open(*controls, English());
}

void WindowLiveView::OnPictureLeft()
{
    // The captures are told every time, in full screen or not; the rest undoes only what
    // ToggleFullScreen set.
    captures_.OnPictureLeft();
    if (!fullScreen_.Active()) {
        return;
    }
    fullScreen_.Leave();
    manager_.SetKeyboardNavigation(true);
    ApplySizeLimits();
    PlaceNotice();
}

void WindowLiveView::OnWindowSized(bool maximized)
{
    // In full screen the picture follows the window itself, and the layout's video area is not
    // applied.
    if (fullScreen_.Active()) {
        fullScreen_.FollowWindow();
        PlaceNotice();
        return;
    }
    QWidget* widget = window_ != nullptr ? window_->GetWidget() : nullptr;
    QWidget* picture = video_ != nullptr ? video_->GetHostedWindow() : nullptr;
    captures_.Place();
    // Maximised or minimised, the window is left to the layouts; only a normal window sized by
    // hand sets the area here.
    if (maximized || widget == nullptr || picture == nullptr || widget->isMinimized()) {
        return;
    }
    // A window resized by its edges: the video area follows, as the layouts
    // do. At the layout's own size this is its 935 × 620.
    const QRect area = VideoAreaOf(widget->size());
    // The picture is moved and the camera resized only when the area really changed.
    if (picture->geometry() != area) {
        picture->setGeometry(area);
        camera_.resizeVideo(area.width(), area.height());
        PlaceNotice();
    }
}

void WindowLiveView::OnSnapshotMessage()
{
    if (!takeSnapshotReports) {
        return;
    }
    // A batch of reports collected since the last message; nothing is shown when it is empty.
    const std::vector<SnapshotReports::Report> reports = takeSnapshotReports();
    if (reports.empty()) {
        return;
    }
    // The notice tells of one: the newest failure when any came, so that a
    // picture written after it does not hide it; else the newest picture.
    const auto failed = std::find_if(
        reports.rbegin(), reports.rend(), [](const SnapshotReports::Report& report) { return !report.written; });
    const bool anyWritten = std::any_of(
        reports.begin(), reports.end(), [](const SnapshotReports::Report& report) { return report.written; });
    // One flash for the whole batch, when at least one picture was written and the picture is on
    // the screen.
    if (anyWritten && flash_ != nullptr && PictureShown()) {
        flash_->Start();
    }
    // Every written picture goes to the captures in order, even when a failure is the one shown.
    for (const SnapshotReports::Report& report : reports) {
        if (report.written) {
            captures_.OnSaved(report.path);
        }
    }
    if (failed != reports.rend()) {
        // The folder that cannot take files is the likely cause: said when
        // it is.
        std::u16string why;
        // reason is filled only when the folder check fails, and then the notice adds it in
        // brackets.
        if (std::string reason; !SaveFolderUsable(Folder(failed->path), &reason)) {
            why = (English() ? u" (the folder: " : u"（文件夹：") + AnsiToWide(reason) + (English() ? u")" : u"）");
        }
        ShowNotice((English() ? u"The picture could not be saved: " : u"图片无法保存：") + FileName(failed->path) + why,
            failed->path, true);
    } else {
        const SnapshotReports::Report& newest = reports.back();
        // Annotate is offered for the newest picture only while no editor is open; the lambda
        // keeps its own copy of the path.
        if (notice_ != nullptr && !captures_.EditorOpen()) {
            notice_->OfferNext(English() ? QStringLiteral("Annotate") : QStringLiteral("标注"),
                [this, path = newest.path] { captures_.Annotate(path); });
        }
        ShowNotice((English() ? u"Picture saved: " : u"图片已保存：") + FileName(newest.path), newest.path, false);
    }
}

void WindowLiveView::OnRecordingEnded(const std::u16string& path, const RecordingEnd& end, RecordingEndCause cause)
{
    // The timed captures learn of the end first, whatever the outcome.
    if (captures_.Timed() != nullptr) {
        captures_.Timed()->RecordingEnded(path);
    }
    const bool english = English();
    // The camera that made it went away: said first. Kept short, as the
    // notice is one line and the file's name must fit.
    std::u16string gone;
    switch (cause) {
    case RecordingEndCause::CameraUnplugged:
        gone = english ? u"Camera unplugged: " : u"摄像头已拔出，";
        break;
    case RecordingEndCause::CameraLost:
        gone = english ? u"Camera lost: " : u"与摄像头的连接已断开，";
        break;
    case RecordingEndCause::Stopped:
        break;
    }
    std::u16string failed;
    // Disk full and quota exceeded share one short message; any other nonzero error is named by
    // strerror. A write failure takes the place of the lost camera in why.
    if (end.error == ENOSPC || end.error == EDQUOT) {
        failed = english ? u"The disk is full: " : u"磁盘已满，";
    } else if (end.error != 0) {
        const std::u16string reason = AnsiToWide(std::strerror(end.error));
        failed = english ? u"The video cannot be written (" + reason + u"): " : u"录像无法写入（" + reason + u"），";
    }
    const std::u16string why = failed.empty() ? gone : failed;
    const std::u16string name = FileName(path);
    const std::u16string length = FormatRecordClock(end.lengthMs);
    // The cases run from an empty recording, through a write failure, a lost camera with the whole
    // file kept, and a whole file, to a partial file. Unplugged with error 0 and a whole file, for
    // example, gives "Camera unplugged: recording saved as name (length)", shown for the problem
    // time.
    if (end.empty) {
        // Its file was removed: nothing to show in the gallery or open.
        ShowNotice(
            why + (english ? (why.empty() ? u"No picture was recorded" : u"no picture was recorded") : u"没有录到画面"),
            path, true, NoticeOverlay::kProblemShownMs);
    } else if (!failed.empty()) {
        // Told at once, with what the file holds: nothing written is lost.
        ShowNotice(failed
                + (english ? u"the recording stopped. " + name + u" keeps " + length
                           : u"录像已停止。" + name + u" 保存了 " + length),
            path, true);
    } else if (!gone.empty() && end.whole) {
        ShowNotice(gone
                + (english ? u"recording saved as " + name + u" (" + length + u")"
                           : u"录像已保存：" + name + u"（" + length + u"）"),
            path, true, NoticeOverlay::kProblemShownMs);
    } else if (end.whole) {
        ShowNotice(
            english ? u"Video saved: " + name + u" (" + length + u")" : u"录像已保存：" + name + u"（" + length + u"）",
            path, false);
    } else {
        ShowNotice((english ? u"The video could not be saved completely: " : u"录像未能完整保存：") + name, path, true);
    }
    // Only a recording that left a file goes to the captures.
    if (!end.empty) {
        captures_.OnSaved(path);
    }
    // The text of an unplugged notice is kept so that a camera replacement right after can extend
    // it instead of hiding it behind a second notice.
    unpluggedNotice_.clear();
    if (cause == RecordingEndCause::CameraUnplugged && notice_ != nullptr) {
        unpluggedNotice_ = notice_->Text().toStdU16String();
    }
}

void WindowLiveView::TellUsbCameraReplaced(const std::u16string& name)
{
    const bool english = English();
    const std::u16string shown = name.empty() ? (english ? u"another USB camera" : u"另一个 USB 摄像头") : name;
    std::u16string text = english ? u"Now showing " + shown : u"现在显示：" + shown;
    // One notice for both, while the recording's is still up to be read.
    const bool recordingTold = !unpluggedNotice_.empty() && notice_ != nullptr && notice_->isVisible()
        && notice_->Text().toStdU16String() == unpluggedNotice_;
    if (recordingTold) {
        text = unpluggedNotice_ + (english ? u". " : u"。") + text;
    } else {
        text = (english ? u"Camera unplugged. " : u"摄像头已拔出。") + text;
    }
    // The recording's folder is kept only when the notices are joined, so a click still opens it;
    // otherwise the notice opens nothing.
    const std::u16string folder = recordingTold ? noticeFolder_ : u"";
    unpluggedNotice_.clear();
    ShowNotice(text, folder, true, NoticeOverlay::kProblemShownMs);
}

void WindowLiveView::TellFailure(const std::u16string& text)
{
    ShowNotice(text, u"", true);
}

void WindowLiveView::OnRecordingNotStarted(const std::u16string& folder, const std::string& reason)
{
    const std::u16string why = AnsiToWide(reason);
    ShowNotice(
        English() ? u"Cannot record in " + folder + u": " + why : u"无法在此录像：" + folder + u"（" + why + u"）",
        folder.empty() || folder.back() == u'/' ? folder : folder + u"/", true);
}

void WindowLiveView::ShowNotice(const std::u16string& text, const std::u16string& path, bool failure, int shownMs)
{
    if (notice_ == nullptr) {
        return;
    }
    // Each notice replaces the folder of the one before; an empty path clears it, so a click opens
    // nothing.
    noticeFolder_ = Folder(path);
    notice_->Show(QString::fromStdU16String(text), failure, NoticeArea(), shownMs);
}

void WindowLiveView::OpenFolder(const std::u16string& folder)
{
    const auto tell = [this, folder] {
        // Where the files are, so that the user can go there by other means.
        if (!QFileInfo(QString::fromStdU16String(folder)).isDir()) {
            TellProblem(u"保存文件夹不存在：" + folder, u"The save folder does not exist: " + folder);
        } else {
            TellProblem(u"没有可以打开文件夹的程序。图片和录像在：" + folder,
                u"No program here opens folders. Pictures and videos are in: " + folder);
        }
    };
    // tell runs when sys::OpenFolder returns false, and is also passed to it wrapped by
    // lifetime_.Guard.
    if (!sys::OpenFolder(window_ != nullptr ? window_->GetHWND() : nullptr, folder, lifetime_.Guard(tell))) {
        tell();
    }
}

void WindowLiveView::OpenAddress(const std::u16string& url)
{
    const auto tell = [this, url] {
        TellProblem(u"没有可以打开此地址的程序：" + url, u"No program here opens this address: " + url);
    };
    if (!sys::OpenUrl(window_ != nullptr ? window_->GetHWND() : nullptr, url, lifetime_.Guard(tell))) {
        tell();
    }
}

void WindowLiveView::TellRefused(const std::u16string& button)
{
    // The settings page changes what a recording is being written with
    // (its folder, the resolution): it waits until the recording ends.
    if (button == u"opt_cfg" && recordingPath && !recordingPath().empty()) {
        TellProblem(u"录像时不能打开设置：请先停止录像（空格键）",
            u"The settings cannot be opened while recording: stop the recording first (Space)");
    }
}

void WindowLiveView::TellProblem(const std::u16string& chinese, const std::u16string& english)
{
    // The notice stays for the user to read; a click only dismisses it.
    ShowNotice(English() ? english : chinese, u"", true, NoticeOverlay::kProblemShownMs);
}

QRect WindowLiveView::PictureArea() const
{
    const QWidget* picture = video_ != nullptr ? video_->GetHostedWindow() : nullptr;
    // Without a hosted picture the area is worked out from the window's size, which takes the
    // window widget as present.
    return picture != nullptr ? picture->geometry() : VideoAreaOf(window_->GetWidget()->size());
}

QRect WindowLiveView::NoticeArea() const
{
    // The notice is kept above whatever strip of the picture's bottom the gallery covers.
    return PictureArea().adjusted(0, 0, 0, -captures_.CoveredBottom());
}

void WindowLiveView::PlaceNotice()
{
    // The captures' overlays are placed every time; the notice only while it is visible.
    captures_.Place();
    if (notice_ != nullptr && notice_->isVisible()) {
        notice_->Place(NoticeArea());
    }
}

void WindowLiveView::OnClock(const std::u16string& text)
{
    fullScreen_.ShowClock(QString::fromStdU16String(text));
}

void WindowLiveView::ApplyLanguage()
{
    // Tooltips, captures and an existing panel switch now; a panel made later gets the language
    // when it is opened.
    ApplyButtonHints(manager_, English());
    captures_.ApplyLanguage();
    if (controls_ != nullptr) {
        controls_->ApplyLanguage(English());
    }
}
