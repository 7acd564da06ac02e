// The mark over a picture that stopped: when the camera in use has given no
// new picture for about two seconds (a WiFi stream that stalls while the
// camera still answers, a USB camera that sends nothing), the last picture
// is dimmed and a plain line says so, until pictures come again. Without it
// the last picture would stand as if it were live.
//
// A widget of its own over the picture, shown only while the picture
// stands: painting the live picture costs nothing more. It looks at the
// camera's picture count a few times a second.
//
// User-interface thread, except Frozen(), which any thread may ask (the
// camera's own snapshot button comes on the event channel's thread).
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>

class FrozenPictureMark : public QWidget {
public:
    // Without a new picture for this long, the picture counts as stopped.
    static constexpr int kStillMs = 2000;
    static constexpr int kCheckMs = 200;
    // The veil over the picture, and the line's colour.
    static constexpr QRgb kVeilColour = 0xA0000000u;
    static constexpr QRgb kTextColour = 0xFFFFFFFFu;

    struct Hooks {
        // A camera's picture is on the screen (not the placeholder).
        std::function<bool()> live;
        // Pictures the camera in use has given so far; any change is a new
        // picture.
        std::function<uint64_t()> pictures;
        std::function<bool()> english;
    };

    // picture: the window the camera's picture is shown in; the mark
    // covers it whole.
    FrozenPictureMark(QWidget* picture, Hooks hooks);

    // The picture stands: the mark shows. Any thread.
    bool Frozen() const { return frozen_.load(); }
    // Looks once (the timer does it every kCheckMs).
    void Check();
    static QString Text(bool english);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetFrozen(bool frozen);

    Hooks hooks_;
    QTimer timer_;
    QElapsedTimer sinceNew_; // since the last new picture, or since the picture was shown
    bool wasLive_ = false;
    uint64_t seen_ = 0;
    std::atomic<bool> frozen_ {false};
};
