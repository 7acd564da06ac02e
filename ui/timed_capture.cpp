/*
 * Runs timed pictures and timed recordings, and stores their settings. CaptureSettingTable ties
 * each file key to a CaptureSettings field and its allowed values; CaptureSettingsStore reads and
 * writes that file, keeping only allowed values. TimedCapture runs at most one series at a time
 * (countdown, burst or interval) on one repeating timer, tracked by series_, taken_ and
 * secondsLeft_, and reports every change through the changed hook. A second single-shot timer ends
 * a recording that StartTimedRecording began. CaptureOverlay draws the state it is given, a circle
 * with the seconds or a corner badge, and lets clicks through.
 */
#include "ui/timed_capture.h"

#include "ui/user_settings.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kCountdownStepMs = 1000;
constexpr int kBigSide = 180; // the countdown's box
constexpr int kBadgeHeight = 34;
constexpr int kMargin = 16;

} // namespace

const std::vector<CaptureSetting>& CaptureSettingTable()
{
    // Built once. Each choice list is the whole set of accepted values for its field.
    static const std::vector<CaptureSetting> table = {
        {"capture/countdownS", &CaptureSettings::countdownS, {0, 3, 5, 10}},
        {"capture/burstCount", &CaptureSettings::burstCount, {3, 4, 5, 10}},
        {"capture/burstIntervalMs", &CaptureSettings::burstIntervalMs, {500, 1000, 2000}},
        {"capture/intervalS", &CaptureSettings::intervalS, {5, 10, 30, 60}},
        {"capture/recordingS", &CaptureSettings::recordingS, {10, 30, 60, 300}},
    };
    return table;
}

// -------------------------------------------------------- CaptureSettingsStore

CaptureSettingsStore::CaptureSettingsStore(std::string path)
    : path_(std::move(path))
{
}

std::string CaptureSettingsStore::DefaultPath()
{
    return UserSettingsPath("capture.conf");
}

CaptureSettings CaptureSettingsStore::Load() const
{
    CaptureSettings settings;
    // An empty path means defaults only, with no file read.
    if (path_.empty()) {
        return settings;
    }
    const std::map<QString, QString> file = ReadUserSettings(path_, "capture settings");
    for (const CaptureSetting& setting : CaptureSettingTable()) {
        bool number = false;
        const auto found = file.find(QLatin1String(setting.key));
        // A missing key leaves number false, so the default stays. A value outside the choices,
        // such as countdownS=4, is also dropped.
        const int value = found != file.end() ? found->second.toInt(&number) : 0;
        if (number && std::find(setting.choices.begin(), setting.choices.end(), value) != setting.choices.end()) {
            settings.*setting.field = value;
        }
    }
    return settings;
}

bool CaptureSettingsStore::Save(const CaptureSettings& settings) const
{
    std::vector<std::pair<QString, QVariant>> values;
    for (const CaptureSetting& setting : CaptureSettingTable()) {
        // Every field is written, changed or not.
        values.emplace_back(QLatin1String(setting.key), settings.*setting.field);
    }
    return WriteUserSettings(path_, values, "capture settings");
}

// ---------------------------------------------------------------- TimedCapture

TimedCapture::TimedCapture(Hooks hooks, CaptureSettingsStore store)
    : hooks_(std::move(hooks))
    , store_(std::move(store))
    , settings_(store_.Load())
{
    // Precise timing keeps the one-second countdown steps and burst gaps from drifting by coarse
    // timer slack.
    timer_.setTimerType(Qt::PreciseTimer);
    // This one repeating timer serves countdown, burst and interval alike; each start replaces its
    // period.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    recordingTimer_.setSingleShot(true);
    recordingTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&recordingTimer_, &QTimer::timeout, this, [this] { RecordingTimeUp(); });
}

void TimedCapture::SetSettings(const CaptureSettings& settings)
{
    // A running interval keeps the period it started with. A burst reads its count and gap again
    // at each picture. The save's result is not checked.
    settings_ = settings;
    store_.Save(settings);
}

bool TimedCapture::DelayPicture()
{
    // A picture asked for while a countdown or a series runs is one the
    // user wants now, beside the series: taken at once, not delayed again.
    if (series_ != Series::None || settings_.countdownS <= 0) {
        // True means the countdown took the request and will take the picture at zero through
        // takePicture. False means nothing was delayed.
        return false;
    }
    StartCountdown(false);
    return true;
}

void TimedCapture::StartBurst()
{
    if (series_ != Series::None || !hooks_.canCapture()) {
        return;
    }
    if (settings_.countdownS > 0) {
        // The burst waits for the countdown; burstFollows_ makes Tick switch to Burst at zero.
        StartCountdown(true);
        return;
    }
    series_ = Series::Burst;
    taken_ = 0;
    // The first picture is taken at once; TakeOne schedules the next.
    TakeOne();
}

void TimedCapture::StartInterval()
{
    if (series_ != Series::None || !hooks_.canCapture()) {
        return;
    }
    series_ = Series::Interval;
    taken_ = 0;
    // The timer starts before the first picture. With intervalS 10, pictures come at 0 s, 10 s, 20
    // s and so on.
    timer_.start(settings_.intervalS * 1000);
    TakeOne();
}

void TimedCapture::StartCountdown(bool burst)
{
    series_ = Series::Countdown;
    burstFollows_ = burst;
    // With countdownS 3, the display shows 3, the ticks at 1 s and 2 s show 2 and 1, and the tick
    // at 3 s reaches 0 and takes the picture.
    secondsLeft_ = settings_.countdownS;
    taken_ = 0;
    timer_.start(kCountdownStepMs);
    Changed();
}

void TimedCapture::Tick()
{
    // No picture any more (the camera went, another page): nothing is
    // taken in the dark.
    if (!hooks_.canCapture()) {
        Finish();
        return;
    }
    switch (series_) {
    case Series::Countdown:
        // The number shown is decremented before the test, so the last visible number is 1.
        if (--secondsLeft_ > 0) {
            Changed();
            return;
        }
        if (burstFollows_) {
            series_ = Series::Burst;
            burstFollows_ = false;
            // The burst's first picture falls on zero; TakeOne then replaces the one-second period
            // with the burst gap.
            TakeOne();
        } else {
            hooks_.takePicture();
            Finish();
        }
        return;
    case Series::Burst:
    case Series::Interval:
        TakeOne();
        return;
    // A stray tick with nothing running just stops the timer.
    case Series::None:
        timer_.stop();
        return;
    }
}

void TimedCapture::TakeOne()
{
    hooks_.takePicture();
    ++taken_;
    if (series_ == Series::Burst) {
        // With burstCount 3, the third picture finishes at once, with no wait for another gap.
        // Finish reports the change, so Changed is not called twice.
        if (taken_ >= settings_.burstCount) {
            Finish();
            return;
        }
        timer_.start(settings_.burstIntervalMs);
    }
    Changed();
}

bool TimedCapture::Cancel()
{
    if (series_ == Series::None) {
        return false;
    }
    // True only when something was running and has now stopped.
    Finish();
    return true;
}

void TimedCapture::Finish()
{
    timer_.stop();
    series_ = Series::None;
    burstFollows_ = false;
    secondsLeft_ = 0;
    Changed();
}

void TimedCapture::StartTimedRecording()
{
    // Refused while any recording runs or no picture can be taken.
    if (!hooks_.recordingPath().empty() || !hooks_.canCapture()) {
        return;
    }
    hooks_.pressRecord();
    // The path is read after the press. An empty path means no recording began, so no time limit
    // is set; recordingS 30 gives 30000 ms.
    timedPath_ = hooks_.recordingPath();
    if (!timedPath_.empty()) {
        recordingTimer_.start(settings_.recordingS * 1000);
    }
}

void TimedCapture::RecordingEnded(const std::u16string& path)
{
    // Only the end of the timed recording stops its timer; other recordings are ignored.
    if (!timedPath_.empty() && path == timedPath_) {
        recordingTimer_.stop();
        timedPath_.clear();
    }
}

void TimedCapture::RecordingTimeUp()
{
    // Only the recording this started: one the user stopped, or another
    // started since, is left alone.
    if (!timedPath_.empty() && hooks_.recordingPath() == timedPath_) {
        hooks_.pressRecord();
    }
    // Cleared in every case, so a later RecordingEnded cannot match a stale path.
    timedPath_.clear();
}

void TimedCapture::Changed()
{
    // changed is the only hook checked before it is called.
    if (hooks_.changed) {
        hooks_.changed();
    }
}

// -------------------------------------------------------------- CaptureOverlay

CaptureOverlay::CaptureOverlay(QWidget* parent)
    : QWidget(parent)
{
    // Clicks pass through to the picture underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A translucent background lets the picture show around the round countdown.
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void CaptureOverlay::Update(const TimedCapture& capture, bool english, QRect area)
{
    switch (capture.Running()) {
    case TimedCapture::Series::None:
        text_.clear();
        hide();
        return;
    case TimedCapture::Series::Countdown:
        text_ = QString::number(capture.SecondsLeft());
        big_ = true;
        // The countdown is a 180-pixel square centred in the area.
        setGeometry(area.center().x() - kBigSide / 2, area.center().y() - kBigSide / 2, kBigSide, kBigSide);
        break;
    case TimedCapture::Series::Burst:
        text_ = (english ? QStringLiteral("Burst %1/%2") : QStringLiteral("连拍 %1/%2"))
                    .arg(capture.Taken())
                    .arg(capture.BurstTotal());
        big_ = false;
        break;
    case TimedCapture::Series::Interval:
        text_ = (english ? QStringLiteral("Interval: %1 taken") : QStringLiteral("定时拍照：已拍 %1 张"))
                    .arg(capture.Taken());
        big_ = false;
        break;
    }
    if (!big_) {
        QFont badge = font();
        badge.setPixelSize(16);
        badge.setBold(true);
        setFont(badge);
        // The badge is measured in its own font: a 100-pixel text gives a badge 132 wide and 34
        // high, inset 16 from the area's top-left corner.
        const int width = QFontMetrics(badge).horizontalAdvance(text_) + 2 * kMargin;
        setGeometry(area.left() + kMargin, area.top() + kMargin, width, kBadgeHeight);
    }
    show();
    raise();
    // update forces a repaint even when the geometry did not change but the text did.
    update();
}

void CaptureOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    if (big_) {
        painter.drawEllipse(rect());
        QFont digits = font();
        // Digits are 108 pixels high, three fifths of the circle.
        digits.setPixelSize(kBigSide * 3 / 5);
        digits.setBold(true);
        painter.setFont(digits);
    } else {
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}
