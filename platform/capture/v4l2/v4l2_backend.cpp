// The kernel's video devices, listed by udev (subsystem video4linux).
#include "platform/capture/backend.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace capture {

namespace {

// "video12" sorts after "video2".
bool NodeBefore(const DeviceNode& a, const DeviceNode& b)
{
    if (a.node.size() != b.node.size()) {
        return a.node.size() < b.node.size();
    }
    return a.node < b.node;
}

class V4l2Backend : public CaptureBackend {
public:
    const char* name() const override { return "v4l2"; }
    DeviceIo& io() override { return io_; }

    HRESULT listNodes(std::vector<DeviceNode>& nodes) override
    {
        nodes.clear();
        udev* context = udev_new();
        if (context == nullptr) {
            return E_FAIL;
        }
        udev_enumerate* enumerate = udev_enumerate_new(context);
        if (enumerate == nullptr) {
            udev_unref(context);
            return E_FAIL;
        }
        udev_enumerate_add_match_subsystem(enumerate, "video4linux");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (device == nullptr) {
                continue;
            }
            const char* sysname = udev_device_get_sysname(device);
            const char* devnode = udev_device_get_devnode(device);
            // Radio, VBI and sub-device nodes share the subsystem.
            if (devnode != nullptr && sysname != nullptr && std::strncmp(sysname, "video", 5) == 0) {
                nodes.push_back(describe(device, devnode));
            }
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        udev_unref(context);
        std::sort(nodes.begin(), nodes.end(), NodeBefore);
        return S_OK;
    }

private:
    static DeviceNode describe(udev_device* device, const char* devnode)
    {
        DeviceNode node;
        node.node = devnode;
        if (const char* serial = udev_device_get_property_value(device, "ID_SERIAL_SHORT")) {
            node.serial = serial;
        }
        if (const char* capabilities = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES")) {
            node.capabilities = capabilities;
        }
        // The USB device's own product string, as the camera names itself.
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        if (usb != nullptr) {
            if (const char* product = udev_device_get_sysattr_value(usb, "product")) {
                node.product = product;
            }
        }
        udev_list_entry* link;
        udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device))
        {
            node.links.emplace_back(udev_list_entry_get_name(link));
        }
        return node;
    }

    KernelDeviceIo io_;
};

} // namespace

std::shared_ptr<CaptureBackend> MakeV4l2Backend()
{
    return std::make_shared<V4l2Backend>();
}

} // namespace capture
