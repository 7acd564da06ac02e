// The image controls of an emulated camera: listed, read and set through the
// same V4L2 calls as a real camera's (VIDIOC_QUERY_EXT_CTRL, VIDIOC_QUERYMENU,
// VIDIOC_G_EXT_CTRLS, VIDIOC_S_EXT_CTRLS), from the camera's "controls" list:
//
//   "controls": [
//     {"control": "brightness", "min": -64, "max": 64, "step": 1, "default": 0},
//     {"control": "contrast", "min": 0, "max": 64, "default": 32},
//     {"control": "white_balance_automatic", "default": 1},
//     {"control": "white_balance_temperature", "min": 2800, "max": 6500, "step": 10, "default": 4600,
//      "inactive_when": {"control": "white_balance_automatic", "is": [1]}},
//     {"control": "power_line_frequency", "menu": ["Disabled", "50 Hz", "60 Hz"], "default": 1},
//     {"control": "gain", "min": 0, "max": 100, "default": 0, "fails": true}]
//
// "control" names a standard control as v4l2-ctl does (brightness,
// contrast, saturation, hue, gamma, gain, sharpness, backlight_compensation,
// white_balance_automatic, white_balance_temperature, power_line_frequency,
// auto_exposure, exposure_time_absolute, exposure_dynamic_framerate,
// focus_absolute, focus_automatic_continuous, zoom_absolute); the name fixes
// the control's V4L2 id, type and name.
// Integers take "min", "max", "step" (1 unless given) and "default"; a
// boolean takes "default"; a menu takes "menu", its entries by index, null
// for an index the camera does not offer, and "default". "inactive_when"
// makes the control inactive while another control of the camera has one of
// the values listed (a manual value while its automatic mode is on).
// "read_only": true refuses every change (EACCES); "fails": true makes every
// change fail as a broken device's does (EIO). A value set is kept to the
// range and step, as drivers do.
//
// The camera's picture follows two of them: brightness adds (value -
// default) to every channel, contrast scales the distance from mid-grey by
// value / default.
#pragma once

#include <json/value.h>
#include <linux/videodev2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct EmulatedControl {
    std::string key; // its name in the file
    uint32_t id = 0;
    uint32_t type = 0; // V4L2_CTRL_TYPE_INTEGER, _BOOLEAN or _MENU
    std::string name;
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t step = 1;
    int64_t defaultValue = 0;
    std::vector<std::string> menu; // by index from 0; empty: not offered
    bool readOnly = false;
    bool fails = false;
    uint32_t inactiveWhen = 0; // the id of the control that makes this one inactive, or 0
    std::vector<int64_t> inactiveValues;
};

// The "controls" list of one camera; a missing list gives none. False with
// a reason in error when it is not such a list.
bool ParseEmulatedControls(const Json::Value& list, std::vector<EmulatedControl>& controls, std::string& error);

// The controls' values of one camera, shared by every open file of it. Not
// locked: the device's lock is held around every call.
class EmulatedControlValues {
public:
    EmulatedControlValues() = default;
    explicit EmulatedControlValues(std::vector<EmulatedControl> controls);

    // The calls this answers.
    static bool Answers(unsigned long request);
    // One of those calls: 0, or the errno of its failure.
    int answer(unsigned long request, void* arg);

    // What the picture does now: offset is added to every channel after the
    // distance from mid-grey is scaled by gain.
    void tone(int& offset, double& gain) const;

private:
    const EmulatedControl* find(uint32_t id) const;
    int64_t valueOf(const EmulatedControl& control) const;
    bool inactive(const EmulatedControl& control) const;
    int query(v4l2_query_ext_ctrl& query) const;
    int queryMenu(v4l2_querymenu& entry) const;
    int get(v4l2_ext_controls& list) const;
    int set(v4l2_ext_controls& list);

    std::vector<EmulatedControl> controls_; // by rising id
    std::vector<int64_t> values_; // beside controls_
};

} // namespace capture
