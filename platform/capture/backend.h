// Where video devices come from: a directory of device nodes and the device
// I/O that opens them. One backend per kind (the kernel's V4L2 devices, the
// emulated cameras), picked from a small ordered table; everything above
// this (enumeration, formats, streaming, conversion, rendering, device loss)
// runs unchanged on either.
#pragma once

#include "platform/capture/device_io.h"
#include "platform/capture/result_codes.h"

#include <memory>
#include <string>
#include <vector>

namespace capture {

// One video4linux node as the device directory reports it.
struct DeviceNode {
    std::string node; // "/dev/videoN"
    std::string product; // the product name the device reports; empty when it reports none
    std::string serial; // the device's serial number; empty when it has none
    std::vector<std::string> links; // its persistent links ("/dev/v4l/by-id/...", "/dev/v4l/by-path/...")
    // What udev found the node can do, as ":capture:" for a camera's video
    // node (its metadata node has no "capture"); empty when udev did not
    // say. Known without opening the node, which this user may not do.
    std::string capabilities {};
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual const char* name() const = 0;
    // The video nodes present now, in the system's order. E_FAIL when the
    // directory cannot be read (the device enumerator cannot be made).
    virtual HRESULT listNodes(std::vector<DeviceNode>& nodes) = 0;
    virtual DeviceIo& io() = 0;
};

// The environment variable that names the emulated cameras' file.
constexpr const char* kEmulatedCamerasVariable = "ZUVA_EMULATED_CAMERAS";

// The first backend of the table that is wanted in this environment: the
// emulated cameras when ZUVA_EMULATED_CAMERAS is set (real devices are then
// not listed), else the kernel's V4L2 devices. Read anew at every call, so
// each capture object sees the environment of its making.
std::shared_ptr<CaptureBackend> MakeCaptureBackend();

// The kernel's devices: nodes from udev, calls to the kernel.
std::shared_ptr<CaptureBackend> MakeV4l2Backend();

} // namespace capture
