#include "ui/window_captures.h"

#include "ui/full_screen.h"

#include <QActionGroup>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace {

QString Text(bool english, const char16_t* chinese, const char16_t* inEnglish)
{
    return QString::fromUtf16(english ? inEnglish : chinese);
}

// "0.5 s", "10 s", "1 min" / "0.5 秒", "10 秒", "1 分钟".
QString Duration(int ms, bool english)
{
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

void WindowCaptures::AddMenuEntries(QMenu& menu)
{
    const bool english = English();
    menu.addSeparator();
    QAction* gallery = menu.addAction(MenuEntryText(Text(english, u"图库", u"Gallery"), KeyAction::Gallery, english));
    gallery->setCheckable(true);
    gallery->setChecked(gallery_ != nullptr && gallery_->IsOpen());
    QObject::connect(gallery, &QAction::triggered, &menu, [this] { ToggleGallery(); });
    AddCaptureMenu(menu);
    QAction* sheet = menu.addAction(
        MenuEntryText(Text(english, u"快捷键", u"Keyboard shortcuts"), KeyAction::Shortcuts, english));
    QObject::connect(sheet, &QAction::triggered, &menu, [this] { ToggleSheet(); });
}

void WindowCaptures::AddCaptureMenu(QMenu& menu)
{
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
                QObject::connect(action, &QAction::triggered, values, [this, field, value] {
                    CaptureSettings settings = timed_->Settings();
                    settings.*field = value;
                    timed_->SetSettings(settings);
                });
            }
        }
    };
    const auto seconds = [english](int value) { return Duration(value * 1000, english); };

    setting(Text(english, u"拍照倒计时", u"Countdown before a picture"), &CaptureSettings::countdownS,
        [english](int value) { return value == 0 ? Text(english, u"关", u"Off") : Duration(value * 1000, english); });
    capture->addSeparator();

    const bool bursting = running == TimedCapture::Series::Burst
        || (running == TimedCapture::Series::Countdown && timed_->BurstFollows());
    QAction* burst = capture->addAction(bursting
            ? Text(english, u"停止连拍", u"Stop the burst")
            : Text(english, u"连拍：%1 张，间隔 %2", u"Burst: %1 pictures, %2 apart")
                  .arg(now.burstCount)
                  .arg(Duration(now.burstIntervalMs, english)));
    burst->setEnabled(bursting || (live && running == TimedCapture::Series::None));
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
    record->setEnabled(live && hooks_.recordingPath().empty());
    QObject::connect(record, &QAction::triggered, capture, [this] { timed_->StartTimedRecording(); });
    setting(Text(english, u"录像时长", u"Recording length"), &CaptureSettings::recordingS, seconds);
}

bool WindowCaptures::OnKey(KeyAction action)
{
    switch (action) {
    case KeyAction::Gallery:
        ToggleGallery();
        return true;
    case KeyAction::Shortcuts:
        ToggleSheet();
        return true;
    default:
        return false;
    }
}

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
    return timed_ && hooks_.pictureShown() && timed_->DelayPicture();
}

void WindowCaptures::OnSaved(const std::u16string& path)
{
    if (gallery_ != nullptr) {
        gallery_->Add(path);
    }
}

void WindowCaptures::ToggleGallery()
{
    if (window_ == nullptr) {
        return;
    }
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
    sheet_->Open(English(), window_->rect());
}

void WindowCaptures::Place()
{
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
}

void WindowCaptures::ApplyLanguage()
{
    if (gallery_ != nullptr) {
        gallery_->ApplyLanguage(English());
    }
    if (sheet_ != nullptr && sheet_->IsOpen() && window_ != nullptr) {
        sheet_->Open(English(), window_->rect());
    }
    UpdateOverlay();
}

int WindowCaptures::CoveredBottom() const
{
    return gallery_ != nullptr && gallery_->IsOpen() ? GalleryStrip::kHeight : 0;
}

void WindowCaptures::UpdateOverlay()
{
    if (overlay_ != nullptr && timed_) {
        overlay_->Update(*timed_, English(), hooks_.pictureArea());
    }
}
