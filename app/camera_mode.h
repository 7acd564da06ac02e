// Which camera the program shows: none, a USB camera or the WiFi camera.
// One type for the start-up worker, the camera watcher, the router between
// the camera kinds and the main window; the numbers are the ones the system
// has always used for it.
#pragma once

#include <cstdint>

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
