// Full screen: the live picture alone over the whole screen, for USB and
// WiFi alike. The window goes full screen and its video window is raised
// over everything in it, header and button column included; while a
// recording runs, its clock stays visible as a small overlay in a corner.
// Leaving puts the window, its size and state, the video window and the
// picture's size back exactly as they were.
//
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class FullScreenView {
public:
    // window: the top-level window; video: its video window (a child);
    // resizeVideo: tells the camera the size its picture is drawn at.
    void Attach(QWidget* window, QWidget* video, std::function<void(QSize)> resizeVideo);
    // Widgets that stay above the picture in full screen (the notice).
    void KeepAbove(QWidget* overlay);

    bool Active() const { return active_; }
    void Enter();
    void Leave();

    // The window's size changed: in full screen the picture covers it.
    void FollowWindow();

    // The recording's indicator (ui/window_recording.h: "REC" and the time,
    // on lines of their own), shown in a corner while in full screen; empty
    // text hides it.
    void ShowClock(const QString& text);
    const QLabel* Clock() const { return clock_; }

private:
    void PlaceClock();

    QPointer<QWidget> window_;
    QPointer<QWidget> video_;
    QPointer<QLabel> clock_;
    std::vector<QPointer<QWidget>> overlays_;
    std::function<void(QSize)> resizeVideo_;
    bool active_ = false;
    // What Leave puts back.
    Qt::WindowStates state_;
    QRect geometry_;
    QRect videoGeometry_;
    QSize least_;
    QSize most_;
};
