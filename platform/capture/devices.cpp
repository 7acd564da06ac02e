/*
 * Finds the video input devices of a backend and gives each a stable path. EnumerateVideoInputs
 * lists the backend's nodes, opens each through the backend's DeviceIo and asks it for its
 * capabilities with VIDIOC_QUERYCAP. It closes the node again and keeps it only when that node
 * itself captures video by streaming. StableDevicePath chooses the path from the node's udev
 * links.
 */
#include "platform/capture/devices.h"

#include "platform/system/debug.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

namespace capture {

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    // When text is shorter than prefix, compare uses all of text and returns non-zero, so no read
    // goes past its end.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Links are searched in the order the node lists them; the first that matches wins, and an empty
// string means none does.
std::string FirstLink(const DeviceNode& node, const char* prefix)
{
    for (const std::string& link : node.links) {
        if (StartsWith(link, prefix)) {
            return link;
        }
    }
    return {};
}

} // namespace

std::string StableDevicePath(const DeviceNode& node)
{
    // A by-id link is used only when there is a serial number, since identical cameras without one
    // share the same by-id link.
    if (!node.serial.empty()) {
        std::string byId = FirstLink(node, "/dev/v4l/by-id/");
        if (!byId.empty()) {
            return byId;
        }
    }
    std::string byPath = FirstLink(node, "/dev/v4l/by-path/");
    return byPath.empty() ? node.node : byPath;
}

HRESULT EnumerateVideoInputs(CaptureBackend& backend, std::vector<VideoInputDevice>& devices)
{
    devices.clear();
    std::vector<DeviceNode> nodes;
    const HRESULT listed = backend.listNodes(nodes);
    if (FAILED(listed)) {
        sys::DebugPrintf("capture: the %s device directory cannot be read", backend.name());
        return listed;
    }
    DeviceIo& io = backend.io();
    for (const DeviceNode& node : nodes) {
        // The node is opened only to query its capabilities and is closed again right after.
        const int fd = io.open(node.node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            // errno is saved before DebugPrintf, which may change it.
            const int error = errno;
            sys::DebugPrintf("capture: cannot open %s: %s", node.node.c_str(), std::strerror(error));
            // A node refused for permission is still listed when udev marks it ":capture:", named
            // by its product or else its node path, so that opening it later can report why it
            // fails; a refused node without that mark, such as a metadata node, is left out.
            if ((error == EACCES || error == EPERM) && node.capabilities.find(":capture:") != std::string::npos) {
                devices.push_back(
                    {node.product.empty() ? node.node : node.product, StableDevicePath(node), node.node, node.serial});
            }
            continue;
        }
        v4l2_capability caps {};
        const int error = Xioctl(io, fd, VIDIOC_QUERYCAP, &caps);
        // The node is closed before the result is checked, so the descriptor is released on both
        // paths.
        io.close(fd);
        if (error != 0) {
            continue; // not a V4L2 device after all
        }
        // With V4L2_CAP_DEVICE_CAPS, device_caps describes this node alone, while capabilities
        // covers the whole device; without that distinction a camera's metadata node would also
        // pass as a capture node.
        const uint32_t deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if ((deviceCaps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (deviceCaps & V4L2_CAP_STREAMING) == 0) {
            continue;
        }
        VideoInputDevice device;
        const auto* card = reinterpret_cast<const char*>(caps.card);
        // caps.card need not end in NUL, so strnlen bounds it to its size.
        device.friendlyName = node.product.empty() ? std::string(card, strnlen(card, sizeof caps.card)) : node.product;
        device.devicePath = StableDevicePath(node);
        device.node = node.node;
        device.serial = node.serial;
        devices.push_back(std::move(device));
    }
    // VFW_E_NOT_FOUND is returned both when the backend has no nodes and when none of them
    // qualifies.
    return devices.empty() ? VFW_E_NOT_FOUND : S_OK;
}

} // namespace capture
