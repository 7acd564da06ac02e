#include "app/camera_mode.h"

bool CameraModeMachine::move(CameraMode from, CameraMode to)
{
    return !closed() && mode_.compare_exchange_strong(from, to);
}

bool CameraModeMachine::settleWifiPresence(const std::function<bool()>& probe, const std::function<bool()>& isCamera)
{
    // The probes take up to a second each and the question up to two: the
    // mode moves only if nobody changed it meanwhile.
    const CameraMode seen = current();
    if (closed()) {
        return false;
    }
    switch (seen) {
    case CameraMode::None:
        return probe() && isCamera() && move(seen, CameraMode::Wifi);
    case CameraMode::Wifi:
        if (probe() || probe()) {
            return current() == CameraMode::Wifi;
        }
        move(seen, CameraMode::None);
        return false;
    case CameraMode::Usb:
        return false;
    }
    return false;
}

bool CameraModeMachine::usbAtLaunch(size_t deviceCount)
{
    const CameraMode seen = current();
    if (seen == CameraMode::Wifi) {
        return false; // the WiFi camera answered during start-up; the USB cameras may be chosen
    }
    if (deviceCount == 0) {
        move(seen, CameraMode::None);
        return false;
    }
    return move(seen, CameraMode::Usb);
}

bool CameraModeMachine::usbListed(size_t deviceCount)
{
    const CameraMode seen = current();
    switch (seen) {
    case CameraMode::Wifi:
        return false;
    case CameraMode::None:
        // Unless the camera watcher has just taken the WiFi camera.
        return deviceCount != 0 && move(seen, CameraMode::Usb);
    case CameraMode::Usb:
        if (deviceCount == 0) {
            move(seen, CameraMode::None);
            return false;
        }
        return !closed();
    }
    return false;
}

void CameraModeMachine::usbNotChosen(bool streaming)
{
    if (!streaming) {
        move(CameraMode::Usb, CameraMode::None);
    }
}

CameraMode CameraModeMachine::usbChosen()
{
    CameraMode seen = current();
    while (!closed() && !mode_.compare_exchange_weak(seen, CameraMode::Usb)) { }
    return seen;
}

void CameraModeMachine::usbOpenFailed()
{
    move(CameraMode::Usb, CameraMode::None);
}

bool CameraModeMachine::usbLost()
{
    const CameraMode seen = current();
    if (closed() || seen == CameraMode::Wifi) {
        return false;
    }
    move(seen, CameraMode::None);
    return true;
}

bool CameraModeMachine::addressChanged()
{
    return move(CameraMode::Wifi, CameraMode::None);
}
