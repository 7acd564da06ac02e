// The video input devices: the nodes of a backend that capture video by
// streaming, each under a path that stays the same across re-plugging and
// renumbering and differs between two identical cameras.
#pragma once

#include "platform/capture/backend.h"

#include <string>
#include <vector>

namespace capture {

struct VideoInputDevice {
    std::string friendlyName; // the product name the device reports, else its card name
    std::string devicePath; // see StableDevicePath
    std::string node;
    std::string serial {}; // the device's serial number; empty when it has none
};

// The by-id link when the device has a serial number (without one, two
// identical cameras would share it), else the by-path link, else the node.
std::string StableDevicePath(const DeviceNode& node);

// Nodes whose device capabilities include video capture and streaming (a
// UVC camera's metadata node is left out), in the backend's order. S_OK with
// at least one device, VFW_E_NOT_FOUND with none, E_FAIL when the backend
// cannot list its nodes. A node that cannot be opened is reported on the
// diagnostics channel and left out, except a camera this user may not open
// (udev says it captures): it is listed, named by udev, so that opening it
// can tell the user why it fails.
HRESULT EnumerateVideoInputs(CaptureBackend& backend, std::vector<VideoInputDevice>& devices);

} // namespace capture
