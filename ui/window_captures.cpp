/*
 * Gathers the capture extras around the live picture. These are timed captures (countdown, burst,
 * interval and timed recording) run by a TimedCapture whose hooks call this object's hooks, an
 * overlay showing their progress, a gallery strip of saved files, an annotation editor and a
 * shortcuts sheet. Attach must come first: it builds the TimedCapture and the overlay and gives
 * the window every later widget is parented to and kept above full-screen view. The gallery,
 * editor and sheet are made on first use and then reused. Place, ApplyLanguage and OnPictureLeft
 * keep them in step with the window's size, language and page, and OnSaved feeds each saved file
 * to the gallery and the editor.
 */
#include "ui/window_captures.h"

#include "app/common.h"
#include "inspect/annotations.h"
#include "media/avi_reader.h"
#include "media/media_folder.h"
#include "media/media_names.h"
#include "ui/full_screen.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace {

// How long a picture asked for by Ctrl+E may take to be saved and still be
// opened in the editor.
constexpr qint64 kAnnotateWaitMs = 10000;

QString Text(bool english, const char16_t* chinese, const char16_t* inEnglish)
{
    return QString::fromUtf16(english ? inEnglish : chinese);
}

// "0.5 s", "10 s", "1 min" / "0.5 秒", "10 秒", "1 分钟".
QString Duration(int ms, bool english)
{
    // Whole minutes are tested first, so 60000 gives "1 min", not "60 s". Whole seconds print
    // without a decimal (10000 gives "10 s") and others print with one (1500 gives "1.5 s"). Zero
    // counts as whole minutes and gives "0 min".
    if (ms % 60000 == 0) {
        return QStringLiteral("%1 %2").arg(ms / 60000).arg(english ? QStringLiteral("min") : QStringLiteral("分钟"));
    }
    const QString seconds = ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
    return QStringLiteral("%1 %2").arg(seconds, english ? QStringLiteral("s") : QStringLiteral("秒"));
}

} // namespace

WindowCaptures::WindowCaptures(Hooks hooks)
    : hooks_(std::move(hooks))
{
}

WindowCaptures::~WindowCaptures() = default;

// Without a window there are timed captures but no overlay, and the gallery, sheet and editor
// never open. The TimedCapture hooks capture this, which outlives timed_ as its owner.
void WindowCaptures::Attach(QWidget* window, HWND owner, FullScreenView& full)
{
    window_ = window;
    owner_ = owner;
    full_ = &full;
    TimedCapture::Hooks timed;
    timed.canCapture = [this] { return hooks_.pictureShown(); };
    timed.takePicture = [this] { hooks_.takePicture(); };
    timed.pressRecord = [this] { hooks_.pressRecord(); };
    timed.recordingPath = [this] { return hooks_.recordingPath(); };
    // Each change in a series redraws the overlay first, then tells the window when it asked to be
    // told.
    timed.changed = [this] {
        UpdateOverlay();
        if (hooks_.seriesChanged) {
            hooks_.seriesChanged();
        }
    };
    timed_ = std::make_unique<TimedCapture>(std::move(timed));
    if (window != nullptr) {
        overlay_ = new CaptureOverlay(window);
        full.KeepAbove(overlay_);
    }
}

// The states shown (gallery checked, annotate enabled only with a picture) are read as the menu is
// built, and the connections end with the menu.
void WindowCaptures::AddMenuEntries(QMenu& menu)
{
    const bool english = English();
    menu.addSeparator();
    QAction* gallery = menu.addAction(MenuEntryText(Text(english, u"图库", u"Gallery"), KeyAction::Gallery, english));
    gallery->setCheckable(true);
    gallery->setChecked(gallery_ != nullptr && gallery_->IsOpen());
    QObject::connect(gallery, &QAction::triggered, &menu, [this] { ToggleGallery(); });
    AddCaptureMenu(menu);
    QAction* annotate = menu.addAction(
        MenuEntryText(Text(english, u"冻结并标注", u"Freeze and annotate"), KeyAction::Annotate, english));
    annotate->setEnabled(hooks_.pictureShown());
    QObject::connect(annotate, &QAction::triggered, &menu, [this] { FreezeAndAnnotate(); });
    QAction* sheet = menu.addAction(
        MenuEntryText(Text(english, u"快捷键", u"Keyboard shortcuts"), KeyAction::Shortcuts, english));
    QObject::connect(sheet, &QAction::triggered, &menu, [this] { ToggleSheet(); });
}

void WindowCaptures::AddCaptureMenu(QMenu& menu)
{
    // Before Attach there is no timed_, so no Capture submenu is added.
    if (!timed_) {
        return;
    }
    const bool english = English();
    const bool live = hooks_.pictureShown();
    const CaptureSettings& now = timed_->Settings();
    const TimedCapture::Series running = timed_->Running();
    QMenu* capture = menu.addMenu(Text(english, u"定时拍摄", u"Capture"));

    // A submenu of the values of one setting, the chosen one checked.
    const auto setting = [&](const QString& title, int CaptureSettings::*field, const std::function<QString(int)>& name) {
        // The setting the member pointer names gets one checked action per value, taken from the
        // table entries for that field, and the actions are grouped so only one stays checked.
        QMenu* values = capture->addMenu(title);
        auto* group = new QActionGroup(values);
        for (const CaptureSetting& entry : CaptureSettingTable()) {
            if (entry.field != field) {
                continue;
            }
            for (const int value : entry.choices) {
                QAction* action = values->addAction(name(value));
                action->setCheckable(true);
                action->setChecked(now.*field == value);
                group->addAction(action);
                // field and value are captured by copy because the action fires after this
                // function has returned. A click copies the current settings, changes only that
                // field and hands them all back, so other fields changed meanwhile are kept.
                QObject::connect(action, &QAction::triggered, values, [this, field, value] {
                    CaptureSettings settings = timed_->Settings();
                    settings.*field = value;
                    timed_->SetSettings(settings);
                });
            }
        }
    };
    const auto seconds = [english](int value) { return Duration(value * 1000, english); };

    // A countdown of 0 is named Off instead of Duration's "0 min".
    setting(Text(english, u"拍照倒计时", u"Countdown before a picture"), &CaptureSettings::countdownS,
        [english](int value) { return value == 0 ? Text(english, u"关", u"Off") : Duration(value * 1000, english); });
    capture->addSeparator();

    // A countdown that leads into a burst counts as bursting, so the entry offers to stop it.
    const bool bursting = running == TimedCapture::Series::Burst
        || (running == TimedCapture::Series::Countdown && timed_->BurstFollows());
    QAction* burst = capture->addAction(bursting
            ? Text(english, u"停止连拍", u"Stop the burst")
            : Text(english, u"连拍：%1 张，间隔 %2", u"Burst: %1 pictures, %2 apart")
                  .arg(now.burstCount)
                  .arg(Duration(now.burstIntervalMs, english)));
    // The entry is enabled to stop a burst, or to start one only with a live picture and no series
    // running.
    burst->setEnabled(bursting || (live && running == TimedCapture::Series::None));
    // bursting is the state when the menu was built, and the click acts on that state.
    QObject::connect(burst, &QAction::triggered, capture, [this, bursting] {
        if (bursting) {
            timed_->Cancel();
        } else {
            timed_->StartBurst();
        }
    });
    setting(Text(english, u"连拍张数", u"Pictures in a burst"), &CaptureSettings::burstCount,
        [](int value) { return QString::number(value); });
    setting(Text(english, u"连拍间隔", u"Time between pictures"), &CaptureSettings::burstIntervalMs,
        [english](int value) { return Duration(value, english); });
    capture->addSeparator();

    const bool interval = running == TimedCapture::Series::Interval;
    QAction* every = capture->addAction(
        Text(english, u"每 %1拍一张，直到停止", u"A picture every %1 until stopped").arg(Duration(now.intervalS * 1000, english)));
    every->setCheckable(true);
    every->setChecked(interval);
    // Like the burst entry, it stops a running interval or starts one only with a picture and no
    // series running.
    every->setEnabled(interval || (live && running == TimedCapture::Series::None));
    QObject::connect(every, &QAction::triggered, capture, [this, interval] {
        if (interval) {
            timed_->Cancel();
        } else {
            timed_->StartInterval();
        }
    });
    setting(Text(english, u"定时拍照间隔", u"Interval"), &CaptureSettings::intervalS, seconds);
    capture->addSeparator();

    QAction* record = capture->addAction(
        Text(english, u"录像 %1后自动停止", u"Record for %1").arg(Duration(now.recordingS * 1000, english)));
    // A timed recording is offered only with a picture and no recording under way, shown by an
    // empty recording path.
    record->setEnabled(live && hooks_.recordingPath().empty());
    QObject::connect(record, &QAction::triggered, capture, [this] { timed_->StartTimedRecording(); });
    setting(Text(english, u"录像时长", u"Recording length"), &CaptureSettings::recordingS, seconds);
}

// The result tells the caller whether the key action was one of these three.
bool WindowCaptures::OnKey(KeyAction action)
{
    switch (action) {
    case KeyAction::Gallery:
        ToggleGallery();
        return true;
    case KeyAction::Shortcuts:
        ToggleSheet();
        return true;
    case KeyAction::Annotate:
        FreezeAndAnnotate();
        return true;
    default:
        return false;
    }
}

// An open sheet takes Escape first; otherwise a running timed series is cancelled, and the result
// tells whether anything was closed or cancelled.
bool WindowCaptures::OnEscape()
{
    if (sheet_ != nullptr && sheet_->IsOpen()) {
        sheet_->Close();
        return true;
    }
    return timed_ && timed_->Cancel();
}

bool WindowCaptures::DelayPicture()
{
    // TimedCapture is not asked unless timed_ exists and a picture is shown, and the result is
    // false then.
    return timed_ && hooks_.pictureShown() && timed_->DelayPicture();
}

void WindowCaptures::OnSaved(const std::u16string& path)
{
    if (gallery_ != nullptr) {
        gallery_->Add(path);
    }
    // The request is used up by the first picture saved after it, in time or not, while a video
    // saved meanwhile leaves it waiting. For example, with the request made at 0 ms, a picture
    // saved at 12000 ms clears it but opens no editor.
    if (annotateAsked_.isValid() && MediaKindOf(WideToAnsi(path)) == MediaKind::Picture) {
        const bool inTime = annotateAsked_.elapsed() < kAnnotateWaitMs;
        annotateAsked_.invalidate();
        if (inTime) {
            Annotate(path);
        }
    }
}

void WindowCaptures::FreezeAndAnnotate()
{
    // An editor already open refuses another request.
    if (EditorOpen()) {
        return;
    }
    // The snapshot button's own way, with its refusals told by it.
    if (hooks_.pictureShown()) {
        // The timer starts only with a picture shown, so a refused picture leaves no request for
        // OnSaved.
        annotateAsked_.start();
    }
    hooks_.takePicture();
}

// The frame of video at a time the user chooses, saved as a picture named
// as the WiFi camera's snapshots are (the frames are JPEG pictures) in the
// video's folder; empty when there is none or the user gave up.
std::u16string WindowCaptures::SaveVideoFrame(const std::u16string& video)
{
    const bool english = English();
    const std::string file = WideToAnsi(video);
    AviSummary summary;
    if (!ReadAviFile(file, summary) || summary.frames == 0) {
        hooks_.notice((english ? u"No frame of this video can be read: " : u"无法读取此录像的画面：") + video, video, true);
        return {};
    }
    // A length of 0 or less limits the dialog to 0 and picks the first frame.
    const double lengthS = summary.lengthMs > 0 ? summary.lengthMs / 1000.0 : 0;
    bool chosen = false;
    const double at = QInputDialog::getDouble(window_, Text(english, u"标注一帧", u"Annotate a frame"),
        Text(english, u"时间（秒，0 到 %1）：", u"Time (seconds, 0 to %1):").arg(lengthS, 0, 'f', 1), 0, 0, lengthS, 1, &chosen);
    if (!chosen) {
        return {};
    }
    // The time maps proportionally to a frame, clamped to the last one. In a 10 s video of 300
    // frames, 2.5 s gives frame 75, and 10 s gives 300, clamped to 299.
    const uint64_t index = lengthS > 0
        ? std::min<uint64_t>(summary.frames - 1, static_cast<uint64_t>(at / lengthS * static_cast<double>(summary.frames)))
        : 0;
    std::string frame;
    if (!ReadAviFileAt(file, summary, &frame, index) || frame.empty()) {
        hooks_.notice((english ? u"No frame of this video can be read: " : u"无法读取此录像的画面：") + video, video, true);
        return {};
    }
    // Only '/' separates folders here; a path without one gives an empty folder to
    // PrepareMediaPath.
    const size_t slash = video.rfind(u'/');
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : video.substr(0, slash + 1);
    const std::u16string picture = PrepareMediaPath(folder, WifiSnapshotName(CurrentLocalTime()));
    // On any nonzero error the picture's path is told and the frame is not added to the gallery.
    if (const int error = inspect::WriteWholeFileAt(WideToAnsi(picture), frame); error != 0) {
        hooks_.notice((english ? u"The frame could not be saved: " : u"画面无法保存：") + picture, picture, true);
        return {};
    }
    if (gallery_ != nullptr) {
        gallery_->Add(picture);
    }
    return picture;
}

void WindowCaptures::Annotate(const std::u16string& path)
{
    // The editor lies over the picture's place, so it opens only with a window and the home page
    // shown.
    if (window_ == nullptr || !hooks_.homeShown()) {
        return;
    }
    // A video first becomes a saved frame, which a second call annotates as a picture; an empty
    // result (the user gave up, or the video could not be read) ends here.
    if (MediaKindOf(WideToAnsi(path)) == MediaKind::Video) {
        const std::u16string frame = SaveVideoFrame(path);
        if (!frame.empty()) {
            Annotate(frame);
        }
        return;
    }
    if (editor_ == nullptr) {
        AnnotationEditor::Hooks hooks;
        hooks.english = [this] { return English(); };
        hooks.notice = hooks_.notice;
        hooks.cameraName = hooks_.cameraName;
        editor_ = new AnnotationEditor(window_, std::move(hooks));
        full_->KeepAbove(editor_);
    }
    // An open editor must agree to close before another file replaces what it holds.
    if (editor_->IsOpen() && !editor_->Close()) {
        return; // the user stays with the picture being annotated
    }
    // The gallery and the editor share the picture's area, so the gallery is closed.
    if (gallery_ != nullptr && gallery_->IsOpen()) {
        gallery_->Close();
    }
    editor_->Place(hooks_.pictureArea());
    editor_->Open(path);
}

void WindowCaptures::OnHomeShown()
{
    // Back on the home page, an open editor is fitted to the picture area as it is now, shown and
    // raised.
    if (EditorOpen()) {
        editor_->Place(hooks_.pictureArea());
        editor_->show();
        editor_->raise();
    }
}

void WindowCaptures::ToggleGallery()
{
    if (window_ == nullptr) {
        return;
    }
    // An open gallery closes from any page, but opening it needs the home page.
    if (gallery_ != nullptr && gallery_->IsOpen()) {
        gallery_->Close();
        return;
    }
    if (!hooks_.homeShown()) {
        return; // it lies over the picture's place
    }
    if (gallery_ == nullptr) {
        GalleryStrip::Hooks hooks;
        hooks.owner = owner_;
        hooks.notice = hooks_.notice;
        hooks.recordingPath = hooks_.recordingPath;
        hooks.annotate = [this](const std::u16string& path) { Annotate(path); };
        gallery_ = new GalleryStrip(window_, std::move(hooks));
        full_->KeepAbove(gallery_);
    }
    gallery_->Place(hooks_.pictureArea());
    gallery_->Open(hooks_.saveFolder(), English());
}

void WindowCaptures::ToggleSheet()
{
    if (window_ == nullptr) {
        return;
    }
    if (sheet_ != nullptr && sheet_->IsOpen()) {
        sheet_->Close();
        return;
    }
    if (sheet_ == nullptr) {
        sheet_ = new ShortcutsSheet(window_);
        full_->KeepAbove(sheet_);
    }
    // The sheet spans the whole window, not only the picture area, so it opens on any page.
    sheet_->Open(English(), window_->rect());
}

void WindowCaptures::Place()
{
    // After a layout change each open part is refitted; the gallery and then the sheet are raised,
    // which leaves the sheet on top.
    if (EditorOpen()) {
        editor_->Place(hooks_.pictureArea());
    }
    if (gallery_ != nullptr && gallery_->IsOpen()) {
        gallery_->Place(hooks_.pictureArea());
        gallery_->raise();
    }
    if (sheet_ != nullptr && sheet_->IsOpen() && window_ != nullptr) {
        sheet_->Place(window_->rect());
        sheet_->raise();
    }
    UpdateOverlay();
}

void WindowCaptures::OnPictureLeft()
{
    // Told before the page changes: the gallery, which lies where the
    // picture was, goes once another page is shown.
    QTimer::singleShot(0, gallery_, [this] {
        if (gallery_ != nullptr && !hooks_.homeShown()) {
            gallery_->Close();
        }
    });
    // The editor lies where the picture was too; what it holds waits for
    // the home page to be shown again.
    QTimer::singleShot(0, editor_, [this] {
        if (editor_ != nullptr && !hooks_.homeShown()) {
            editor_->hide();
        }
    });
}

void WindowCaptures::ApplyLanguage()
{
    if (gallery_ != nullptr) {
        gallery_->ApplyLanguage(English());
    }
    // An open sheet is reopened to redraw its texts, while the gallery and editor relabel in place
    // whether open or not.
    if (sheet_ != nullptr && sheet_->IsOpen() && window_ != nullptr) {
        sheet_->Open(English(), window_->rect());
    }
    if (editor_ != nullptr) {
        editor_->ApplyLanguage();
    }
    UpdateOverlay();
}

int WindowCaptures::CoveredBottom() const
{
    // The pixels at the bottom of the picture that an open gallery hides; 0 when it is closed or
    // was never made.
    return gallery_ != nullptr && gallery_->IsOpen() ? GalleryStrip::kHeight : 0;
}

void WindowCaptures::UpdateOverlay()
{
    // Before Attach, or without a window, there is no overlay, so nothing is drawn.
    if (overlay_ != nullptr && timed_) {
        overlay_->Update(*timed_, English(), hooks_.pictureArea());
    }
}
