// Which camera the program shows: none, a USB camera or the WiFi camera, and
// every way that changes. The numbers are the ones the system has always used
// for it.
//
// CameraModeMachine is the one writer of the mode: the start-up worker and
// the camera watcher (the WiFi camera's presence), the camera session (a USB
// camera's arrival, choice and loss, a new camera address, the close) each
// report what happened, and the machine alone decides the mode that follows.
// A reader asking "what happens to the mode when ..." finds the answer here;
// what the session and the window then do with the cameras and the screen is
// in app/camera_session.cpp.
//
// Threads: any. The mode is one atomic; every move is a compare-and-swap
// from the mode the move was decided on, so a move made by another thread
// meanwhile (the watcher finding the WiFi camera while the user thread opens
// a USB one) is never overwritten.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

enum class CameraMode : int32_t {
    None = 0,
    Usb = 1,
    Wifi = 2,
};

// A camera is in use (the picture rather than the placeholder).
constexpr bool HasCamera(CameraMode mode)
{
    return mode == CameraMode::Usb || mode == CameraMode::Wifi;
}

// Why the placeholder shows instead of a picture.
enum class NoPicture {
    NoCamera, // nothing to show: "Please connect camera"
    NoAccess, // a USB camera was found, but this user may not open it
    Busy, // a USB camera is in use by another program
    OpenFailed, // a USB camera was found, but would not stream
};

class CameraModeMachine {
public:
    // start: only tests begin elsewhere than with no camera.
    explicit CameraModeMachine(CameraMode start = CameraMode::None)
        : mode_(start)
    {
    }
    CameraModeMachine(const CameraModeMachine&) = delete;
    CameraModeMachine& operator=(const CameraModeMachine&) = delete;

    CameraMode current() const { return mode_.load(); }

    // The WiFi camera's presence rule, which the start-up worker and the
    // camera watcher follow (wifi/camera_presence.h says why):
    // - no camera: one probe; when it is answered, isCamera asks what
    //   answered; only the camera makes the WiFi camera the one in use;
    // - the WiFi camera: lost (no camera) only after two probes in a row go
    //   unanswered;
    // - a USB camera: not probed; the WiFi camera counts as absent.
    // True when the WiFi camera is present and in use. Closed: no probe,
    // false.
    bool settleWifiPresence(const std::function<bool()>& probe, const std::function<bool()>& isCamera);

    // Window init, after the start-up worker: deviceCount USB cameras are
    // listed. True when one of them is to be chosen and opened (a USB
    // camera is then the mode); the WiFi camera found at start-up stays.
    bool usbAtLaunch(size_t deviceCount);
    // The USB devices were listed again after one arrived or was lost. True
    // when one of them is to be chosen and opened: with no camera, the mode
    // becomes USB unless the watcher has just taken the WiFi camera; a USB
    // camera in use with none left listed is no camera. The WiFi camera in
    // use stays: a USB camera plugged in then is only listed, to be chosen.
    bool usbListed(size_t deviceCount);
    // None of the listed USB cameras was taken (none listed, or the user
    // chose none): no camera, unless a USB camera streams already and goes
    // on.
    void usbNotChosen(bool streaming);
    // The user chose a USB camera in the selection window: it is the one in
    // use, whatever was. The mode before, which the caller leaves (a WiFi
    // camera's stream and button channel end).
    CameraMode usbChosen();
    // The USB camera to open would not open: no camera.
    void usbOpenFailed();
    // A USB camera's device went away. True when that was the camera in use
    // (or none was): the mode is no camera, and another one listed may be
    // opened. The WiFi camera in use, with its recording, goes on: only the
    // USB list changes.
    bool usbLost();
    // The WiFi camera's address changed. True when the WiFi camera was in
    // use: it is given up (no camera) and looked for anew at the new one.
    bool addressChanged();

    // The watcher's notices are acted on only while they still hold when
    // they arrive: found, while the WiFi camera is the mode (the user did
    // not choose a USB camera since the watcher looked); lost, unless a USB
    // camera the user chose took its place (the WiFi camera was left then).
    bool wifiFoundHolds() const { return !closed() && current() == CameraMode::Wifi; }
    bool wifiLossHolds() const { return !closed() && current() != CameraMode::Usb; }

    // The program closes: the mode stays as it is and no move is made any
    // more (every transition above then reports nothing to do).
    void close() { closed_.store(true); }
    bool closed() const { return closed_.load(); }

private:
    // to, when the mode is still from and the machine is open.
    bool move(CameraMode from, CameraMode to);

    std::atomic<CameraMode> mode_;
    std::atomic<bool> closed_ {false};
};
