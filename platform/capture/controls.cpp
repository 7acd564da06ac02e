/*
 * Lists, reads and sets a V4L2 device's image controls, every request going through DeviceIo by
 * way of Xioctl. ListControls steps through the driver's controls with V4L2_CTRL_FLAG_NEXT_CTRL
 * and filters them by class, flags, type and range. For each control it keeps, it fills a
 * CameraControl from the query (Describe), adds the named menu entries (ReadMenu) and reads the
 * current value (ReadControl). ReadControl and WriteControl each wrap one v4l2_ext_control in a
 * one-element list built by OneControl. Every public call returns 0 or the errno of the failing
 * request.
 */
#include "platform/capture/controls.h"

#include "platform/system/debug.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace capture {

namespace {

// Entries looked at while listing, shown or not: a driver that lists
// thousands of other controls does not keep the listing going.
constexpr size_t kMaxQueried = 4 * kMaxControls;

// Driver text fields need not end in a NUL byte; strnlen stops at the field's size, so a field
// filled to the last byte still gives a bounded string.
std::string Text(const char* field, size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

bool ShownClass(uint32_t id)
{
    // V4L2_CTRL_ID2CLASS keeps only the class bits of the id, so controls of any class other than
    // user and camera are skipped.
    const uint32_t cls = V4L2_CTRL_ID2CLASS(id);
    return cls == V4L2_CTRL_CLASS_USER || cls == V4L2_CTRL_CLASS_CAMERA;
}

// The kind a control is shown as; false for a kind that is not.
bool KindOf(uint32_t type, ControlKind& kind, bool& wide)
{
    // wide is cleared first, so that only a 64-bit integer control sets it.
    wide = false;
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
        kind = ControlKind::Integer;
        return true;
    case V4L2_CTRL_TYPE_INTEGER64:
        kind = ControlKind::Integer;
        wide = true;
        return true;
    case V4L2_CTRL_TYPE_BOOLEAN:
        kind = ControlKind::Boolean;
        return true;
    case V4L2_CTRL_TYPE_MENU:
    // Both menu types are shown as menus; ReadMenu tells them apart by the type to decide how each
    // entry is named.
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        kind = ControlKind::Menu;
        return true;
    default: // buttons, strings, bit masks, class headers, compound controls
        return false;
    }
}

void ReadMenu(DeviceIo& io, int fd, uint32_t type, CameraControl& control)
{
    // At most kMaxMenuEntries indexes are queried from the minimum on. For example, minimum 0 and
    // maximum 1000 give last = min(1000, 0 + 256 - 1) = 255, so indexes 0 to 255 are queried.
    const int64_t last = std::min(control.maximum, control.minimum + kMaxMenuEntries - 1);
    for (int64_t index = control.minimum; index <= last; ++index) {
        v4l2_querymenu entry {};
        entry.id = control.id;
        entry.index = static_cast<uint32_t>(index);
        // An index the driver does not name is not offered.
        if (Xioctl(io, fd, VIDIOC_QUERYMENU, &entry) != 0) {
            continue;
        }
        // An integer menu entry carries a 64-bit value instead of a name, so it is named by that
        // value; a value of 60 becomes "60".
        const std::string name = type == V4L2_CTRL_TYPE_INTEGER_MENU
            ? std::to_string(static_cast<long long>(entry.value))
            : Text(reinterpret_cast<const char*>(entry.name), sizeof entry.name);
        control.menu.push_back({index, name});
    }
}

void Describe(const v4l2_query_ext_ctrl& query, CameraControl& control)
{
    control.id = query.id;
    control.name = Text(query.name, sizeof query.name);
    control.minimum = query.minimum;
    control.maximum = query.maximum;
    // A step of 0 is reported as 1, so that callers can round values to it or divide by it.
    control.step = query.step > 0 ? static_cast<int64_t>(query.step) : 1;
    control.defaultValue = query.default_value;
    control.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
    // A grabbed control cannot be set for now, so it counts as read-only as well.
    control.readOnly = (query.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
    control.updatesOthers = (query.flags & V4L2_CTRL_FLAG_UPDATE) != 0;
}

v4l2_ext_controls OneControl(v4l2_ext_control& control)
{
    v4l2_ext_controls list {};
    // The list addresses the control's class and holds a pointer to the caller's v4l2_ext_control,
    // so the driver reads or writes the value in place; that control must outlive the returned
    // list.
    list.which = V4L2_CTRL_ID2CLASS(control.id);
    list.count = 1;
    list.controls = &control;
    return list;
}

} // namespace

int ListControls(DeviceIo& io, int fd, std::vector<CameraControl>& controls)
{
    controls.clear();
    // last holds the id of the previous control; a query with 0 | NEXT_CTRL asks for the first
    // control.
    uint32_t last = 0;
    // queried counts every entry the driver returns, skipped ones included, while controls.size()
    // counts only the kept ones; either limit ends the listing with 0.
    for (size_t queried = 0; queried < kMaxQueried && controls.size() < kMaxControls; ++queried) {
        v4l2_query_ext_ctrl query {};
        query.id = last | V4L2_CTRL_FLAG_NEXT_CTRL;
        const int error = Xioctl(io, fd, VIDIOC_QUERY_EXT_CTRL, &query);
        // With NEXT_CTRL, EINVAL marks the end of the list; a device without controls gives 0 and
        // an empty vector.
        if (error == EINVAL) {
            return 0; // past the last control
        }
        if (error != 0) {
            // Any other error ends the listing, and the controls found before it stay in the
            // vector.
            return error;
        }
        // Controls come in rising order; a driver that does not move on
        // would list the same one for ever.
        if (query.id <= last) {
            sys::DebugPrintf("capture: the control list does not move on past 0x%08x", last);
            return 0;
        }
        // last moves on even for controls skipped below, so the next query starts after them.
        last = query.id;
        CameraControl control;
        // Disabled, write-only and payload (compound) controls are not shown; neither is a control
        // whose minimum lies above its maximum.
        const uint32_t unshown = V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_WRITE_ONLY | V4L2_CTRL_FLAG_HAS_PAYLOAD;
        if (!ShownClass(query.id) || (query.flags & unshown) != 0 || !KindOf(query.type, control.kind, control.wide)
            || query.minimum > query.maximum) {
            continue;
        }
        Describe(query, control);
        if (control.kind == ControlKind::Menu) {
            ReadMenu(io, fd, query.type, control);
            // A menu in which no index could be named offers nothing to choose from, so the
            // control is dropped.
            if (control.menu.empty()) {
                continue;
            }
        }
        // The value is read last, so a control is kept only when the device answers
        // VIDIOC_G_EXT_CTRLS for it.
        if (const int readError = ReadControl(io, fd, control); readError != 0) {
            sys::DebugPrintf(
                "capture: the control %s cannot be read: %s", control.name.c_str(), std::strerror(readError));
            continue;
        }
        controls.push_back(std::move(control));
    }
    return 0;
}

int ReadControl(DeviceIo& io, int fd, CameraControl& control)
{
    v4l2_ext_control value {};
    value.id = control.id;
    v4l2_ext_controls list = OneControl(value);
    const int error = Xioctl(io, fd, VIDIOC_G_EXT_CTRLS, &list);
    if (error == 0) {
        // A 64-bit control's value is taken from value64, any other from the 32-bit value, which
        // widens into int64_t with its sign.
        control.value = control.wide ? value.value64 : value.value;
    }
    return error;
}

int WriteControl(DeviceIo& io, int fd, const CameraControl& control, int64_t value)
{
    v4l2_ext_control setting {};
    setting.id = control.id;
    if (control.wide) {
        setting.value64 = value;
    } else {
        // A narrow control takes a 32-bit value, so the value is clamped rather than wrapped:
        // 5000000000 is sent as 2147483647 and -5000000000 as -2147483648.
        setting.value = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    v4l2_ext_controls list = OneControl(setting);
    return Xioctl(io, fd, VIDIOC_S_EXT_CTRLS, &list);
}

} // namespace capture
