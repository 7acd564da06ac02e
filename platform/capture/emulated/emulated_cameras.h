// Emulated USB cameras: a backend that answers the device calls from data,
// as libcamera's virtual pipeline handler does, so that enumeration,
// formats, streaming, conversion, rendering, device loss and arrival run
// unchanged without a camera. Enabled only by ZUVA_EMULATED_CAMERAS, which
// names a JSON file:
//
//   {"cameras": [
//     {"name": "USB Camera", "serial": "A1", "formats": [
//        {"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30, 15]},
//        {"fourcc": "YUYV", "width": 640, "height": 480, "fps": [30]}],
//      "arrive_after_s": 0, "unplug_after_s": 0}]}
//
// Each camera shows up as a capture node and a metadata node, as a UVC
// camera does, with /dev/v4l/by-id and by-path links; "serial" may be empty.
// A format has "width" and "height", or a stepwise size range ("min_width",
// "min_height", "max_width", "max_height", "step_width", "step_height"; no
// step: continuous); "fps" is a list of rates, or {"min": a, "max": b} for a
// continuous range. arrive_after_s > 0: the camera is listed only that many
// seconds after the backend was made; unplug_after_s > 0: that many seconds
// after its arrival it is gone (streaming fails as with ENODEV). "fault" makes
// the camera refuse the program as a real one does: "EACCES", its nodes may
// not be opened (a user outside the video group); "EBUSY", it is opened but
// refuses a format and buffers (another program streams from it). With
// "fault_for_s" > 0 the fault lasts that many seconds after the arrival,
// else for good. "stall_after_s" > 0: that many seconds after streaming
// began the camera sends no more frames, for "stall_for_s" seconds (0: for
// good), as a camera that hangs while it stays plugged in. "dark": true
// makes every picture black, as a camera in an unlit pipe sees (its JPEG
// frames are a few kilobytes). Frames are
// a moving test pattern with the frame number drawn large, made in the
// format asked (MJPG encoded with libjpeg-turbo) and paced at the rate set.
// A camera's "controls" list gives it image controls (emulated_controls.h);
// its brightness and contrast change the pattern.
#pragma once

#include "platform/capture/backend.h"
#include "platform/capture/emulated/emulated_controls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct EmulatedFormat {
    uint32_t fourcc = 0;
    bool stepwise = false;
    int32_t width = 0; // a discrete size
    int32_t height = 0;
    int32_t minWidth = 0; // a stepwise range (step 0: continuous)
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    int32_t stepWidth = 0;
    int32_t stepHeight = 0;
    std::vector<double> fps; // discrete rates in the device's order
    double minFps = 0; // a continuous range when fps is empty
    double maxFps = 0;
};

struct EmulatedCamera {
    std::string name;
    std::string serial;
    std::vector<EmulatedFormat> formats;
    std::vector<EmulatedControl> controls;
    double arriveAfterS = 0;
    double unplugAfterS = 0;
    int fault = 0; // EACCES or EBUSY, or 0
    double faultForS = 0; // 0: for good
    double stallAfterS = 0; // 0: never
    double stallForS = 0; // 0: for good
    bool dark = false;
};

// False with a reason in error when the text is not such a file (the
// cameras then stay as they were).
bool ParseEmulatedCameras(const std::string& json, std::vector<EmulatedCamera>& cameras, std::string& error);

// A backend over the cameras; its clock starts now.
std::shared_ptr<CaptureBackend> MakeEmulatedBackend(std::vector<EmulatedCamera> cameras);

// The cameras of the file at path. A file that cannot be read or parsed is
// reported on the diagnostics channel and gives a backend without cameras.
std::shared_ptr<CaptureBackend> MakeEmulatedBackendFromFile(const std::string& path);

} // namespace capture
