#include "wifi/camera_presence.h"

bool SettleWifiPresence(std::atomic<CameraMode>& mode, const std::function<bool()>& probe)
{
    CameraMode seen = mode.load();
    switch (seen) {
    case CameraMode::None:
        return probe() && mode.compare_exchange_strong(seen, CameraMode::Wifi);
    case CameraMode::Wifi:
        if (probe() || probe()) {
            return mode.load() == CameraMode::Wifi;
        }
        mode.compare_exchange_strong(seen, CameraMode::None);
        return false;
    case CameraMode::Usb:
        return false;
    }
    return false;
}
