// Puts a camera-mode machine in the mode a test starts from, by the moves
// the program makes to get there.
#pragma once

#include "app/camera_mode.h"

namespace testing_support {

inline void UseCameraMode(CameraModeMachine& modes, CameraMode mode)
{
    if (modes.current() == mode) {
        return;
    }
    switch (mode) {
    case CameraMode::Usb:
        modes.usbChosen();
        return;
    case CameraMode::None:
        modes.usbOpenFailed();
        modes.addressChanged();
        return;
    case CameraMode::Wifi:
        UseCameraMode(modes, CameraMode::None);
        modes.settleWifiPresence([] { return true; }, [] { return true; });
        return;
    }
}

} // namespace testing_support
