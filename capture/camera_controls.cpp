/*
 * Reads, sets and resets the image controls of the open USB camera through its capture graph, and
 * keeps the values the user sets in a ControlMemory under the open device's path. Each call
 * refills the caller's list and returns an errno-style code, ENODEV when there is no graph. set
 * remembers a value only when asked and only when the camera took it. reset puts controls back to
 * their defaults and drops the camera's entry, and restore writes the entry back after an open.
 */
#include "capture/camera_controls.h"

#include "app/common.h"
#include "capture/usb_capture.h"
#include "platform/system/debug.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using capture::CameraControl;
using capture::ControlKind;

namespace {

// Booleans and menus: automatic modes and other choices, which decide
// whether an integer applies.
bool IsChoice(const CameraControl& control)
{
    return control.kind != ControlKind::Integer;
}

const CameraControl* Find(const std::vector<CameraControl>& controls, uint32_t id)
{
    for (const CameraControl& control : controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

} // namespace

UsbCameraControls::UsbCameraControls(UsbCapture& capture, ControlMemory memory)
    : capture_(capture)
    , memory_(std::move(memory))
{
}

std::string UsbCameraControls::cameraName() const
{
    const capture::CaptureGraph* graph = capture_.graph();
    // Empty while no device is in the graph; set, reset and restore then remember, forget and
    // restore nothing.
    return graph != nullptr && graph->hasSource() ? WideToAnsi(capture_.openDevicePath) : std::string();
}

int UsbCameraControls::list(std::vector<CameraControl>& controls)
{
    capture::CaptureGraph* graph = capture_.graph();
    if (graph == nullptr) {
        controls.clear();
        return ENODEV;
    }
    return graph->listControls(controls);
}

int UsbCameraControls::set(
    const CameraControl& control, int64_t value, bool keep, std::vector<CameraControl>& controls)
{
    capture::CaptureGraph* graph = capture_.graph();
    if (graph == nullptr) {
        controls.clear();
        return ENODEV;
    }
    const int error = graph->writeControl(control, value);
    // Listed even after a refusal, so the caller shows what the camera holds now.
    const int listed = graph->listControls(controls);
    if (error != 0) {
        sys::DebugPrintf("camera controls: %s refused %s = %lld: %s", cameraName().c_str(), control.name.c_str(),
            static_cast<long long>(value), std::strerror(error));
        return error;
    }
    const std::string camera = cameraName();
    // The value kept is the one read back, not the one asked for: if the camera is set to 7 and
    // then lists 8, 8 is kept.
    if (const CameraControl* now = Find(controls, control.id); keep && now != nullptr && !camera.empty()) {
        memory_.remember(camera, control.id, now->value);
    }
    return listed;
}

int UsbCameraControls::reset(std::vector<CameraControl>& controls, std::vector<uint32_t>& refused)
{
    refused.clear();
    capture::CaptureGraph* graph = capture_.graph();
    // Manual values first, while the modes that make them apply are still
    // as they were; then the modes; then the manual values that a mode put
    // back to manual has made apply again. A value that does not apply now
    // is left as it is: cameras may refuse it.
    for (const bool choices : {false, true, false}) {
        // Listed afresh each pass, because modes changed in the pass before change which controls
        // are inactive.
        std::vector<CameraControl> now;
        if (const int error = list(now); error != 0) {
            controls.clear();
            return error;
        }
        for (const CameraControl& control : now) {
            // Skipped: controls of the other pass, read-only or inactive ones, ones already at
            // their default, and ones that refused in an earlier pass, so each refusal is written
            // and logged once.
            if (IsChoice(control) != choices || control.readOnly || control.inactive
                || control.value == control.defaultValue
                || std::find(refused.begin(), refused.end(), control.id) != refused.end()) {
                continue;
            }
            if (const int error = graph->writeControl(control, control.defaultValue); error != 0) {
                sys::DebugPrintf("camera controls: %s keeps %s: %s", cameraName().c_str(), control.name.c_str(),
                    std::strerror(error));
                refused.push_back(control.id);
            }
        }
    }
    // Dropped even when some controls refused, so the next open does not set the old values again.
    if (const std::string camera = cameraName(); !camera.empty()) {
        memory_.forget(camera);
    }
    return list(controls);
}

void UsbCameraControls::restore()
{
    const std::string camera = cameraName();
    if (camera.empty()) {
        return;
    }
    // Empty also for a missing or unreadable file, so restore then writes nothing.
    const std::map<uint32_t, int64_t> kept = memory_.recall(camera);
    if (kept.empty()) {
        return;
    }
    capture::CaptureGraph* graph = capture_.graph();
    // The modes first: what they are decides which manual values apply,
    // and so which are listed as inactive the second time.
    for (const bool choices : {true, false}) {
        std::vector<CameraControl> now;
        // A failed listing ends the restore; values already written stay.
        if (list(now) != 0) {
            return;
        }
        for (const CameraControl& control : now) {
            const auto value = kept.find(control.id);
            if (IsChoice(control) != choices || control.readOnly || control.inactive || value == kept.end()
                || value->second == control.value) {
                continue;
            }
            // A refusal is logged and the other values still go; the kept value stays for the next
            // open.
            if (const int error = graph->writeControl(control, value->second); error != 0) {
                sys::DebugPrintf("camera controls: %s keeps %s, not the %lld kept for it: %s", camera.c_str(),
                    control.name.c_str(), static_cast<long long>(value->second), std::strerror(error));
            }
        }
    }
}
