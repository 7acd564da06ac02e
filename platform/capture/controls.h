// A camera's image controls as V4L2 reports them: brightness, contrast,
// saturation, hue, gamma, gain, sharpness, backlight compensation, white
// balance, exposure, power-line frequency, focus, zoom and whatever else of
// the user and camera classes the driver lists as an integer, a boolean or a
// menu. Listed with VIDIOC_QUERY_EXT_CTRL (menus with VIDIOC_QUERYMENU),
// read and set one at a time with VIDIOC_G_EXT_CTRLS and VIDIOC_S_EXT_CTRLS,
// every call through the device-I/O seam, so that the emulated cameras
// answer them as the kernel does.
//
// The calls may come while the capture thread streams from the same file:
// the driver serialises them.
#pragma once

#include "platform/capture/device_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

enum class ControlKind {
    Integer, // a range with a step
    Boolean,
    Menu, // the value is the index of one of the entries
};

struct ControlMenuEntry {
    int64_t index = 0;
    std::string name; // an integer menu's entries are named by their numbers
};

struct CameraControl {
    uint32_t id = 0; // V4L2_CID_...
    ControlKind kind = ControlKind::Integer;
    bool wide = false; // a 64-bit integer (read and set as value64)
    std::string name; // as the driver names it
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t step = 1;
    int64_t defaultValue = 0;
    // Not applicable now (a manual value while its automatic mode is on);
    // it can be set, but the camera does not use it.
    bool inactive = false;
    // Cannot be set: read-only, or held by something else for now.
    bool readOnly = false;
    // Changing this one may change other controls' state (an automatic
    // mode); their flags are to be read again.
    bool updatesOthers = false;
    std::vector<ControlMenuEntry> menu; // in index order; indexes the driver does not name are left out
    int64_t value = 0; // as last read
};

// At most this many controls, and menu entries per control, are taken from
// a device, whatever it reports.
constexpr size_t kMaxControls = 256;
constexpr int64_t kMaxMenuEntries = 256;

// Every control of the user and camera classes that is an integer, a
// boolean or a menu, enabled and readable, in the driver's order, with its
// value now. A control whose value cannot be read is left out (told on the
// diagnostics channel). 0, also for a device without controls; else the
// errno of the listing, with the controls listed before it.
int ListControls(DeviceIo& io, int fd, std::vector<CameraControl>& controls);

// The control's value now, into control.value. 0 or the errno.
int ReadControl(DeviceIo& io, int fd, CameraControl& control);

// Sets the control; the driver may adjust the value (to its range and
// step). 0 or the errno of the refusal.
int WriteControl(DeviceIo& io, int fd, const CameraControl& control, int64_t value);

} // namespace capture
