/*
 * Turns a camera's "controls" list from JSON into EmulatedControl records and then answers the
 * four V4L2 control calls against them. Parsing checks each entry against the fixed table of known
 * controls, which sets its id, type and name, and then checks the range fields that type needs.
 * EmulatedControlValues keeps the records sorted by id, with a values_ vector at the same
 * positions. Every lookup goes through find(), and every read goes through valueOf(), which turns
 * a record's address back into its index. Only set() changes a value, and tone() turns the current
 * brightness and contrast into the picture's offset and gain.
 */
#include "platform/capture/emulated/emulated_controls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace capture {

namespace {

// One row of the table: the key used in the file, and the V4L2 id, type and name that key gives
// the control.
struct KnownControl {
    const char* key;
    uint32_t id;
    uint32_t type;
    const char* name; // as uvcvideo names it
};

const KnownControl kKnown[] = {
    {"brightness", V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness"},
    {"contrast", V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast"},
    {"saturation", V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation"},
    {"hue", V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue"},
    {"gamma", V4L2_CID_GAMMA, V4L2_CTRL_TYPE_INTEGER, "Gamma"},
    {"gain", V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain"},
    {"sharpness", V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness"},
    {"backlight_compensation", V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CTRL_TYPE_INTEGER, "Backlight Compensation"},
    {"white_balance_automatic", V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic"},
    {"white_balance_temperature", V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER,
        "White Balance Temperature"},
    {"power_line_frequency", V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency"},
    {"auto_exposure", V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure"},
    {"exposure_time_absolute", V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute"},
    {"exposure_dynamic_framerate", V4L2_CID_EXPOSURE_AUTO_PRIORITY, V4L2_CTRL_TYPE_BOOLEAN,
        "Exposure, Dynamic Framerate"},
    {"focus_absolute", V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus, Absolute"},
    {"focus_automatic_continuous", V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Focus, Automatic Continuous"},
    {"zoom_absolute", V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Zoom, Absolute"},
};

// More values than this in one call are refused, as the kernel refuses
// more than it allows.
constexpr uint32_t kMaxValuesPerCall = 64;

// A linear search by file key; unknown keys give null, which the callers report as a parse error.
const KnownControl* Known(const std::string& key)
{
    for (const KnownControl& known : kKnown) {
        if (key == known.key) {
            return &known;
        }
    }
    return nullptr;
}

// The keys joined with ", ", used only in the error text for an unknown or missing "control".
std::string KnownNames()
{
    std::string names;
    for (const KnownControl& known : kKnown) {
        names += (names.empty() ? "" : ", ") + std::string(known.key);
    }
    return names;
}

// Takes the value only when JsonCpp says it fits an int64. Strings, booleans and null are refused,
// so "5" in quotes is an error.
bool Whole(const Json::Value& value, int64_t& out)
{
    if (!value.isInt64()) {
        return false;
    }
    out = value.asInt64();
    return true;
}

// Sets minimum, maximum and default for the control's type. Booleans are fixed to 0..1 and take
// true/false or 0/1. A menu's range is 0..entries-1. Integers need explicit min, max and default,
// and keep step 1 unless "step" is present.
bool ParseRange(const Json::Value& entry, EmulatedControl& control, std::string& error)
{
    switch (control.type) {
    case V4L2_CTRL_TYPE_BOOLEAN:
        control.minimum = 0;
        control.maximum = 1;
        if (entry["default"].isBool()) {
            control.defaultValue = entry["default"].asBool() ? 1 : 0;
        } else if (!Whole(entry["default"], control.defaultValue) || control.defaultValue < 0
            || control.defaultValue > 1) {
            error = "needs a \"default\" of 0 or 1";
            return false;
        }
        return true;
    case V4L2_CTRL_TYPE_MENU: {
        const Json::Value& menu = entry["menu"];
        if (!menu.isArray() || menu.empty()) {
            error = "needs a \"menu\" of entries";
            return false;
        }
        for (const Json::Value& name : menu) {
            if (!name.isString() && !name.isNull()) {
                error = "names its menu entries by text, or null for one it does not offer";
                return false;
            }
            // A null entry is stored as an empty string; queryMenu and set treat an empty name as
            // an index the camera does not offer.
            control.menu.push_back(name.isString() ? name.asString() : "");
        }
        control.maximum = static_cast<int64_t>(control.menu.size()) - 1;
        // The default must be an offered entry. For example, with ["Disabled", null, "60 Hz"], a
        // default of 1 is refused.
        if (!Whole(entry["default"], control.defaultValue) || control.defaultValue < 0
            || control.defaultValue > control.maximum || control.menu[control.defaultValue].empty()) {
            error = "needs a \"default\" that is one of its menu entries";
            return false;
        }
        return true;
    }
    default:
        if (!Whole(entry["min"], control.minimum) || !Whole(entry["max"], control.maximum)
            || !Whole(entry["default"], control.defaultValue) || control.minimum > control.maximum
            || control.defaultValue < control.minimum || control.defaultValue > control.maximum) {
            error = "needs \"min\", \"max\" and a \"default\" between them";
            return false;
        }
        if (entry.isMember("step") && (!Whole(entry["step"], control.step) || control.step <= 0)) {
            error = "needs a \"step\" above 0";
            return false;
        }
        return true;
    }
}

// Optional. It records the other control's id and the values that make this one inactive. Whether
// that other control is actually listed is checked later by the caller, once the whole list is
// parsed.
bool ParseInactiveWhen(const Json::Value& entry, EmulatedControl& control, std::string& error)
{
    if (!entry.isMember("inactive_when")) {
        return true;
    }
    const Json::Value& when = entry["inactive_when"];
    const KnownControl* other
        = when.isObject() && when["control"].isString() ? Known(when["control"].asString()) : nullptr;
    // A control cannot depend on itself, and "is" must be a list (an empty list is accepted).
    if (other == nullptr || other->id == control.id || !when["is"].isArray()) {
        error = "\"inactive_when\" needs another \"control\" and the values it \"is\" in";
        return false;
    }
    control.inactiveWhen = other->id;
    for (const Json::Value& value : when["is"]) {
        int64_t number = 0;
        if (!Whole(value, number)) {
            error = "\"inactive_when\" lists whole numbers";
            return false;
        }
        control.inactiveValues.push_back(number);
    }
    return true;
}

// An absent key leaves out at its default of false; a present one must be a JSON boolean.
bool Flag(const Json::Value& entry, const char* key, bool& out, std::string& error)
{
    if (!entry.isMember(key)) {
        return true;
    }
    if (!entry[key].isBool()) {
        error = std::string("\"") + key + "\" is true or false";
        return false;
    }
    out = entry[key].asBool();
    return true;
}

// Zero-fills the fixed-size field and copies at most size-1 bytes, so the name stays
// NUL-terminated and a longer one is cut.
void CopyName(uint8_t* field, size_t size, const std::string& name)
{
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), std::min(size - 1, name.size()));
}

} // namespace

bool ParseEmulatedControls(const Json::Value& list, std::vector<EmulatedControl>& controls, std::string& error)
{
    // Cleared first, so after a failure the caller gets no controls rather than a partial list.
    controls.clear();
    if (list.isNull()) {
        return true;
    }
    if (!list.isArray()) {
        error = "\"controls\" must be a list";
        return false;
    }
    std::vector<EmulatedControl> parsed;
    for (const Json::Value& entry : list) {
        const KnownControl* known
            = entry.isObject() && entry["control"].isString() ? Known(entry["control"].asString()) : nullptr;
        if (known == nullptr) {
            error = "every control needs a \"control\" of " + KnownNames();
            return false;
        }
        EmulatedControl control;
        control.key = known->key;
        control.id = known->id;
        control.type = known->type;
        control.name = known->name;
        // Duplicates are found by V4L2 id among the entries already accepted, so the second
        // occurrence is the one reported.
        const bool twice = std::any_of(
            parsed.begin(), parsed.end(), [&](const EmulatedControl& other) { return other.id == control.id; });
        if (twice || !ParseRange(entry, control, error) || !ParseInactiveWhen(entry, control, error)
            || !Flag(entry, "read_only", control.readOnly, error) || !Flag(entry, "fails", control.fails, error)) {
            // Every failure is given the control's key as a prefix; for a duplicate the helper's
            // error text is replaced.
            error = control.key + ": " + (twice ? std::string("is listed twice") : error);
            return false;
        }
        parsed.push_back(std::move(control));
    }
    // A second pass, because an "inactive_when" target may appear later in the list than the
    // control that names it.
    for (const EmulatedControl& control : parsed) {
        const bool listed = control.inactiveWhen == 0
            || std::any_of(parsed.begin(), parsed.end(),
                [&](const EmulatedControl& other) { return other.id == control.inactiveWhen; });
        if (!listed) {
            error = control.key + ": \"inactive_when\" names a control the camera does not list";
            return false;
        }
    }
    controls = std::move(parsed);
    return true;
}

// The sort by id is what lets query() walk controls in rising order with V4L2_CTRL_FLAG_NEXT_CTRL.
// Every value starts at its default.
EmulatedControlValues::EmulatedControlValues(std::vector<EmulatedControl> controls)
    : controls_(std::move(controls))
{
    std::sort(controls_.begin(), controls_.end(),
        [](const EmulatedControl& a, const EmulatedControl& b) { return a.id < b.id; });
    for (const EmulatedControl& control : controls_) {
        values_.push_back(control.defaultValue);
    }
}

// The caller checks this before sending a request to answer().
bool EmulatedControlValues::Answers(unsigned long request)
{
    return request == VIDIOC_QUERY_EXT_CTRL || request == VIDIOC_QUERYMENU || request == VIDIOC_G_EXT_CTRLS
        || request == VIDIOC_S_EXT_CTRLS;
}

// Returns a positive errno rather than -1, with ENOTTY for any request it does not handle.
int EmulatedControlValues::answer(unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERY_EXT_CTRL:
        return query(*static_cast<v4l2_query_ext_ctrl*>(arg));
    case VIDIOC_QUERYMENU:
        return queryMenu(*static_cast<v4l2_querymenu*>(arg));
    case VIDIOC_G_EXT_CTRLS:
        return get(*static_cast<v4l2_ext_controls*>(arg));
    case VIDIOC_S_EXT_CTRLS:
        return set(*static_cast<v4l2_ext_controls*>(arg));
    default:
        return ENOTTY;
    }
}

const EmulatedControl* EmulatedControlValues::find(uint32_t id) const
{
    for (const EmulatedControl& control : controls_) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

int64_t EmulatedControlValues::valueOf(const EmulatedControl& control) const
{
    // Valid only for a reference into controls_ (such as one from find()), because the pointer
    // difference is the index into values_.
    return values_[static_cast<size_t>(&control - controls_.data())];
}

// A control with no dependency, or whose master is not in this camera, is always active.
bool EmulatedControlValues::inactive(const EmulatedControl& control) const
{
    const EmulatedControl* master = control.inactiveWhen != 0 ? find(control.inactiveWhen) : nullptr;
    if (master == nullptr) {
        return false;
    }
    const int64_t value = valueOf(*master);
    return std::find(control.inactiveValues.begin(), control.inactiveValues.end(), value)
        != control.inactiveValues.end();
}

// With NEXT_CTRL set, the id bits are a cursor and the first control with a larger id is returned.
// Starting from 0 gives the lowest id, and the caller walks on until EINVAL. Otherwise the id must
// match exactly.
int EmulatedControlValues::query(v4l2_query_ext_ctrl& query) const
{
    const uint32_t id = query.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const EmulatedControl* found = nullptr;
    if ((query.id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0) {
        const auto next = std::find_if(
            controls_.begin(), controls_.end(), [&](const EmulatedControl& control) { return control.id > id; });
        found = next != controls_.end() ? &*next : nullptr;
    } else {
        found = find(id);
    }
    if (found == nullptr) {
        return EINVAL;
    }
    // The whole struct is zeroed before it is filled, so reserved fields and unset flags come back
    // as 0.
    std::memset(&query, 0, sizeof query);
    query.id = found->id;
    query.type = found->type;
    CopyName(reinterpret_cast<uint8_t*>(query.name), sizeof query.name, found->name);
    query.minimum = found->minimum;
    query.maximum = found->maximum;
    query.step = static_cast<uint64_t>(found->step);
    query.default_value = found->defaultValue;
    query.elem_size = sizeof(int32_t);
    query.elems = 1;
    if (found->readOnly) {
        query.flags |= V4L2_CTRL_FLAG_READ_ONLY;
    }
    if (inactive(*found)) {
        query.flags |= V4L2_CTRL_FLAG_INACTIVE;
    }
    if (found->type == V4L2_CTRL_TYPE_INTEGER) {
        query.flags |= V4L2_CTRL_FLAG_SLIDER;
    }
    // UPDATE marks a control whose change can flip another control's INACTIVE flag, which tells
    // the caller to query again after setting it.
    if (std::any_of(controls_.begin(), controls_.end(),
            [&](const EmulatedControl& other) { return other.inactiveWhen == found->id; })) {
        query.flags |= V4L2_CTRL_FLAG_UPDATE;
    }
    return 0;
}

// Unknown ids, non-menu controls, out-of-range indexes and unoffered (empty) entries all give
// EINVAL, which is how callers skip gaps while enumerating.
int EmulatedControlValues::queryMenu(v4l2_querymenu& entry) const
{
    const EmulatedControl* control = find(entry.id);
    if (control == nullptr || control->type != V4L2_CTRL_TYPE_MENU || entry.index >= control->menu.size()
        || control->menu[entry.index].empty()) {
        return EINVAL;
    }
    CopyName(entry.name, sizeof entry.name, control->menu[entry.index]);
    entry.reserved = 0;
    return 0;
}

// CUR_VAL and DEF_VAL accept any control. Any other `which` is taken as a control class, and each
// id must belong to it. On the first bad id, error_idx names its position and nothing after it is
// read.
int EmulatedControlValues::get(v4l2_ext_controls& list) const
{
    if (list.count > kMaxValuesPerCall || (list.count > 0 && list.controls == nullptr)) {
        return list.count > kMaxValuesPerCall ? EINVAL : EFAULT;
    }
    const bool defaults = list.which == V4L2_CTRL_WHICH_DEF_VAL;
    for (uint32_t i = 0; i < list.count; ++i) {
        v4l2_ext_control& value = list.controls[i];
        const EmulatedControl* control = find(value.id);
        const bool inClass = list.which == V4L2_CTRL_WHICH_CUR_VAL || defaults
            || (control != nullptr && V4L2_CTRL_ID2CLASS(control->id) == list.which);
        if (control == nullptr || !inClass) {
            list.error_idx = i;
            return EINVAL;
        }
        value.value = static_cast<int32_t>(defaults ? control->defaultValue : valueOf(*control));
    }
    return 0;
}

// Writing to DEF_VAL is refused. A null array with a nonzero count gives EFAULT, and every other
// refusal here gives EINVAL.
int EmulatedControlValues::set(v4l2_ext_controls& list)
{
    if (list.count > kMaxValuesPerCall || (list.count > 0 && list.controls == nullptr)
        || list.which == V4L2_CTRL_WHICH_DEF_VAL) {
        return list.controls == nullptr && list.count > 0 ? EFAULT : EINVAL;
    }
    // Every value is checked before any is taken, as the kernel does.
    std::vector<int64_t> taken;
    for (uint32_t i = 0; i < list.count; ++i) {
        const EmulatedControl* control = find(list.controls[i].id);
        // Set before each check so that, on a refusal, it names the entry that failed.
        list.error_idx = i;
        if (control == nullptr
            || (list.which != V4L2_CTRL_WHICH_CUR_VAL && V4L2_CTRL_ID2CLASS(control->id) != list.which)) {
            return EINVAL;
        }
        if (control->readOnly) {
            return EACCES;
        }
        if (control->fails) {
            return EIO;
        }
        int64_t value = list.controls[i].value;
        switch (control->type) {
        case V4L2_CTRL_TYPE_BOOLEAN:
            // Any nonzero value counts as on and is stored as 1.
            value = value != 0 ? 1 : 0;
            break;
        case V4L2_CTRL_TYPE_MENU:
            if (value < control->minimum || value > control->maximum
                || control->menu[static_cast<size_t>(value)].empty()) {
                return EINVAL;
            }
            break;
        default:
            // Kept to the range, then to the nearest step from the least.
            value = std::clamp(value, control->minimum, control->maximum);
            // Rounds to the nearest step from the minimum. With min 2800, step 10 and value 4607:
            // (1807+5)/10*10 = 1810, which gives 4610. With min 0, max 10, step 4 and value 10:
            // (10+2)/4*4 = 12, which is above the maximum and so drops back to 8.
            value = control->minimum + (value - control->minimum + control->step / 2) / control->step * control->step;
            if (value > control->maximum) {
                value -= control->step;
            }
            break;
        }
        taken.push_back(value);
    }
    // Only reached when every entry passed. Each id is found again, and the stored value is also
    // written back so the caller sees what was actually applied.
    for (uint32_t i = 0; i < list.count; ++i) {
        const EmulatedControl* control = find(list.controls[i].id);
        values_[static_cast<size_t>(control - controls_.data())] = taken[i];
        list.controls[i].value = static_cast<int32_t>(taken[i]);
    }
    return 0;
}

// With no brightness or contrast control, the picture is unchanged (offset 0, gain 1). The offset
// is brightness minus its default, limited to ±255.
void EmulatedControlValues::tone(int& offset, double& gain) const
{
    offset = 0;
    gain = 1.0;
    if (const EmulatedControl* brightness = find(V4L2_CID_BRIGHTNESS)) {
        offset = static_cast<int>(std::clamp<int64_t>(valueOf(*brightness) - brightness->defaultValue, -255, 255));
    }
    if (const EmulatedControl* contrast = find(V4L2_CID_CONTRAST)) {
        const int64_t value = valueOf(*contrast);
        // With a positive default, gain is value/default; for example, default 32 and value 48
        // give 1.5. With a default of 0 or below, gain is 1 plus the difference over the range;
        // for example, -64..64 with default 0 and value 32 gives 1 + 32/128 = 1.25.
        gain = contrast->defaultValue > 0 ? static_cast<double>(value) / static_cast<double>(contrast->defaultValue)
                                          : 1.0
                + static_cast<double>(value - contrast->defaultValue)
                    / static_cast<double>(std::max<int64_t>(1, contrast->maximum - contrast->minimum));
        gain = std::clamp(gain, 0.0, 8.0);
    }
}

} // namespace capture
