// Pictures and recordings taken by the clock, from the picture's menu: a
// countdown before a picture, a burst of pictures, a picture every few
// seconds until stopped, and a recording of a set length that stops by
// itself. Every picture goes the way a click on the snapshot button goes
// (the same file names, notices, sounds and failure reports), and a timed
// recording is started and stopped as the record button would.
//
// The chosen lengths and counts are the user's, kept in capture.conf beside
// view.conf. With the countdown off (the default) the snapshot button takes
// its picture at once, as it always did.
//
// User-interface thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

struct CaptureSettings {
    int countdownS = 0; // before a picture taken in the window; 0: none
    int burstCount = 4;
    int burstIntervalMs = 1000;
    int intervalS = 10;
    int recordingS = 30;
    bool operator==(const CaptureSettings&) const = default;
};

// One setting: its key in capture.conf and the values it may take, in the
// menu's order.
struct CaptureSetting {
    const char* key;
    int CaptureSettings::*field;
    std::vector<int> choices;
};
const std::vector<CaptureSetting>& CaptureSettingTable();

class CaptureSettingsStore {
public:
    // path: the settings file; empty keeps nothing.
    explicit CaptureSettingsStore(std::string path = DefaultPath());
    // $XDG_CONFIG_HOME/zuva/capture.conf, or empty.
    static std::string DefaultPath();
    // The defaults for what is missing or not one of its choices.
    CaptureSettings Load() const;
    bool Save(const CaptureSettings& settings) const;

private:
    std::string path_;
};

class TimedCapture : public QObject {
public:
    enum class Series {
        None,
        Countdown, // then a picture, or a burst
        Burst,
        Interval,
    };

    struct Hooks {
        std::function<bool()> canCapture; // a camera's picture is shown
        std::function<void()> takePicture; // the snapshot button's way
        std::function<void()> pressRecord; // the record button, as a click
        std::function<std::u16string()> recordingPath; // the file being recorded; empty when none
        std::function<void()> changed; // what is shown on the picture changed
    };

    explicit TimedCapture(Hooks hooks, CaptureSettingsStore store = CaptureSettingsStore());

    const CaptureSettings& Settings() const { return settings_; }
    // Takes and keeps new settings.
    void SetSettings(const CaptureSettings& settings);

    // A picture asked for in the window. With a countdown set it starts
    // (true: the caller takes nothing now); false: take it at once, as
    // also while a countdown or a series runs.
    bool DelayPicture();
    // burstCount pictures, burstIntervalMs apart, after the countdown.
    void StartBurst();
    // A picture now and every intervalS seconds until Cancel.
    void StartInterval();
    // A recording that stops by itself after recordingS seconds; nothing
    // while one runs already.
    void StartTimedRecording();
    // The recording at path ended, whoever ended it: its timer is
    // forgotten, so that a next recording under the same name (started
    // within the same second) is not stopped by it.
    void RecordingEnded(const std::u16string& path);
    // Ends a countdown, a burst or an interval capture; false when none ran.
    bool Cancel();

    Series Running() const { return series_; }
    int SecondsLeft() const { return secondsLeft_; }
    // Pictures taken by the running burst or interval, and the burst's size.
    int Taken() const { return taken_; }
    int BurstTotal() const { return settings_.burstCount; }
    bool BurstFollows() const { return burstFollows_; }
    bool TimedRecording() const { return !timedPath_.empty(); }
    // Milliseconds to the interval series' next picture; -1 when none runs.
    int NextPictureMs() const { return series_ == Series::Interval ? timer_.remainingTime() : -1; }
    // Milliseconds left of the recording this started; -1 when none runs.
    int RecordingLeftMs() const { return timedPath_.empty() ? -1 : recordingTimer_.remainingTime(); }

private:
    void StartCountdown(bool burst);
    void Tick();
    void TakeOne();
    void Finish();
    void Changed();
    void RecordingTimeUp();

    Hooks hooks_;
    CaptureSettingsStore store_;
    CaptureSettings settings_;
    QTimer timer_;
    QTimer recordingTimer_;
    Series series_ = Series::None;
    bool burstFollows_ = false;
    int secondsLeft_ = 0;
    int taken_ = 0;
    std::u16string timedPath_; // the recording that stops by itself
};

// What a running countdown or series shows over the picture: the seconds
// left, large and centred; a burst's or an interval's count in a corner.
// Clicks go through it.
class CaptureOverlay : public QWidget {
public:
    explicit CaptureOverlay(QWidget* parent);
    // Shows capture's state over area (the parent's coordinates), or hides.
    void Update(const TimedCapture& capture, bool english, QRect area);
    const QString& Text() const { return text_; }
    bool IsCountdown() const { return big_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool big_ = false;
};
