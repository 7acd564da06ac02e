// The image controls of the camera in use (brightness, contrast, exposure,
// white balance, focus, ...), as whoever shows them sees them: the kind of
// camera behind them is not named. A camera kind that has such controls
// offers them (CameraKind::imageControls); the WiFi camera has none.
//
// User-interface thread only. Every call reaches the camera open now; with
// none open, the calls fail with ENODEV.
#pragma once

#include "platform/capture/controls.h"

#include <cstdint>
#include <string>
#include <vector>

class CameraControls {
public:
    virtual ~CameraControls() = default;

    // The name the camera's values are remembered by, as the device list
    // names it; empty when no camera is open.
    virtual std::string cameraName() const = 0;
    // Every control with its value and state now. 0, or the errno.
    virtual int list(std::vector<capture::CameraControl>& controls) = 0;
    // Sets control to value and, with keep, remembers for this camera the
    // value it took (a slider still being dragged passes through values
    // that are not kept). Then every control as it is now into controls:
    // the value the camera really took, and the state of the others, which
    // an automatic mode changes. 0, or the errno of the refusal (nothing is
    // remembered then); the controls are listed either way.
    virtual int set(const capture::CameraControl& control, int64_t value, bool keep,
        std::vector<capture::CameraControl>& controls)
        = 0;
    // Every control that can be set goes back to the camera's default, and
    // the values remembered for this camera are forgotten; refused: the
    // controls that would not go back. Then every control into controls.
    // 0, or the errno of the listing.
    virtual int reset(std::vector<capture::CameraControl>& controls, std::vector<uint32_t>& refused) = 0;
    // Where the last set or reset kept a damaged file of remembered values
    // aside before writing a new one, once (the user is told, since the
    // other cameras' values are in it); empty when it did not.
    virtual std::string takeKeptAside() { return {}; }
};
