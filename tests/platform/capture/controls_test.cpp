// Image controls: read and set through the device-I/O seam, first against a
// fake driver that lists every kind of control, then against the emulated
// cameras, whose controls the other tests and `make run` use.
#include "platform/capture/capture_graph.h"
#include "platform/capture/controls.h"
#include "platform/capture/devices.h"
#include "platform/capture/emulated/emulated_cameras.h"
#include "platform/capture/emulated/test_pattern.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

using namespace capture;

namespace {

// A driver that answers the control calls from a table, and nothing else.
struct FakeControl {
    // One row of the fake's table. The id and type are V4L2 constants, and the fields from minimum
    // to flags are copied as they stand into each query answer.
    uint32_t id;
    uint32_t type;
    const char* name;
    int64_t minimum = 0;
    int64_t maximum = 0;
    uint64_t step = 1;
    int64_t defaultValue = 0;
    uint32_t flags = 0;
    // Held at 64 bits. A get of any type but INTEGER64 hands back only the low 32 bits, and a set
    // overwrites it with no check of range or step.
    int64_t value = 0;
    std::map<uint32_t, std::string> menu = {}; // names, or numbers for an integer menu
    // When nonzero, a get (readError) or a set (writeError) fails with this errno before the value
    // is read or stored.
    int readError = 0;
    int writeError = 0;
};

// Only ioctl does any work. open always returns descriptor 3, mmap always fails and poll reports
// nothing ready, so the tests pass fd 3 straight to the control functions.
class FakeDriver : public DeviceIo {
public:
    explicit FakeDriver(std::vector<FakeControl> table)
        : controls(std::move(table))
    {
        // Sorted because the NEXT_CTRL walk in query() takes the first entry with a larger id.
        // Without the sort, a table given out of order would skip controls.
        std::sort(
            controls.begin(), controls.end(), [](const FakeControl& a, const FakeControl& b) { return a.id < b.id; });
    }

    int open(const char*, int) override { return 3; }
    int close(int) override { return 0; }
    void* mmap(size_t, int, int, int, off_t) override { return MAP_FAILED; }
    int munmap(void*, size_t) override { return 0; }
    int poll(int, short, short& revents, int) override
    {
        revents = 0;
        return 0;
    }

    int ioctl(int, unsigned long request, void* arg) override
    {
        // Every request is counted, unknown ones too, so a test can check how often one was made,
        // such as the cap on menu queries.
        ++calls[request];
        switch (request) {
        case VIDIOC_QUERY_EXT_CTRL:
            return query(*static_cast<v4l2_query_ext_ctrl*>(arg));
        case VIDIOC_QUERYMENU:
            return queryMenu(*static_cast<v4l2_querymenu*>(arg));
        case VIDIOC_G_EXT_CTRLS:
        case VIDIOC_S_EXT_CTRLS:
            return value(request == VIDIOC_S_EXT_CTRLS, *static_cast<v4l2_ext_controls*>(arg));
        default:
            // Any other request gets ENOTTY, the errno for an ioctl the device does not support.
            return fail(ENOTTY);
        }
    }

    std::vector<FakeControl> controls; // by rising id
    // Keyed by ioctl request code, with one count per call.
    std::map<unsigned long, int> calls;
    bool stuck = false; // the listing answers the first control for ever
    int listError = 0; // the listing fails past the first control
    uint32_t lastClass = 0; // the class of the last get or set

private:
    // Follows the ioctl convention: the return is -1 and the reason is left in errno for the
    // caller to read.
    static int fail(int error)
    {
        errno = error;
        return -1;
    }

    // Linear search by exact id. An id not in the table gives null, which the callers turn into
    // EINVAL.
    FakeControl* find(uint32_t id)
    {
        for (FakeControl& control : controls) {
            if (control.id == id) {
                return &control;
            }
        }
        return nullptr;
    }

    int query(v4l2_query_ext_ctrl& query)
    {
        // The flag is stripped to get the id to start after. A listing begins at id 0 with the
        // flag set, so its first step returns the lowest id.
        const uint32_t id = query.id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
        const FakeControl* found = nullptr;
        if (query.id & V4L2_CTRL_FLAG_NEXT_CTRL) {
            for (const FakeControl& control : controls) {
                // With stuck set, the first entry matches whatever id is asked for, so the walk
                // never moves past it and never reaches EINVAL.
                if (control.id > id || (stuck && !controls.empty())) {
                    found = &control;
                    break;
                }
            }
            // Checked after the search, so the first step (id 0) still succeeds and each later
            // step fails. With two controls exactly one is listed before the error.
            if (listError != 0 && id != 0) {
                return fail(listError);
            }
        } else {
            found = find(id);
        }
        // Past the last entry, or an unknown id in a direct query, this gives EINVAL, which is how
        // a V4L2 driver ends a NEXT_CTRL walk.
        if (found == nullptr) {
            return fail(EINVAL);
        }
        // Zeroed first so the reserved fields and the name's last byte are zero. strncpy copies at
        // most size-1 bytes, so the name always ends in a terminator.
        query = {};
        query.id = found->id;
        query.type = found->type;
        std::strncpy(query.name, found->name, sizeof query.name - 1);
        query.minimum = found->minimum;
        query.maximum = found->maximum;
        query.step = found->step;
        query.default_value = found->defaultValue;
        query.flags = found->flags;
        return 0;
    }

    // Only indexes present in the menu map answer. Others give EINVAL, so a menu can have gaps:
    // Power Line Frequency answers 0, 2 and 3 but not 1.
    int queryMenu(v4l2_querymenu& entry)
    {
        const FakeControl* control = find(entry.id);
        if (control == nullptr || control->menu.count(entry.index) == 0) {
            return fail(EINVAL);
        }
        const auto name = control->menu.find(entry.index);
        if (control->type == V4L2_CTRL_TYPE_INTEGER_MENU) {
            // Integer menus keep their numbers as text in the map, and stoll turns "60" into 60
            // for the value field.
            entry.value = std::stoll(name->second);
        } else {
            std::strncpy(reinterpret_cast<char*>(entry.name), name->second.c_str(), sizeof entry.name - 1);
        }
        return 0;
    }

    int value(bool set, v4l2_ext_controls& list)
    {
        // Only single-control requests are served, so the control functions must send one control
        // per call.
        if (list.count != 1) {
            return fail(EINVAL);
        }
        // Recorded before any check, so even a failing call shows which class it used, e.g.
        // V4L2_CTRL_CLASS_USER for brightness.
        lastClass = list.which;
        v4l2_ext_control& one = list.controls[0];
        FakeControl* control = find(one.id);
        if (control == nullptr) {
            return fail(EINVAL);
        }
        // INTEGER64 controls travel in value64 and all others in the 32-bit value field, in both
        // directions.
        const bool wide = control->type == V4L2_CTRL_TYPE_INTEGER64;
        if (set) {
            if (control->writeError != 0) {
                return fail(control->writeError);
            }
            control->value = wide ? one.value64 : one.value;
            return 0;
        }
        if (control->readError != 0) {
            return fail(control->readError);
        }
        if (wide) {
            one.value64 = control->value;
        } else {
            // Narrowed to 32 bits. A non-wide control whose stored value does not fit would read
            // back wrapped.
            one.value = static_cast<int32_t>(control->value);
        }
        return 0;
    }
};

// Returns the listed control with the id, or null. The tests dereference the result directly, so
// they rely on the id being listed.
const CameraControl* Listed(const std::vector<CameraControl>& controls, uint32_t id)
{
    for (const CameraControl& control : controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

// The table covers each control type and flag the lister has to handle, plus one control of
// another class, in no particular id order.
TEST(Controls, EveryKindIsListedAsItCanBeShownAndTheRestLeftOut)
{
    // Ids above the standard user controls, for types that have no standard id here.
    constexpr uint32_t kUser = V4L2_CID_USER_BASE;
    FakeDriver driver({
        {V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, V4L2_CTRL_FLAG_READ_ONLY},
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 2, 0, V4L2_CTRL_FLAG_SLIDER, 10},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 95, 1, 32, V4L2_CTRL_FLAG_DISABLED, 32},
        {V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", 0, 100, 1, 64, 0, 0, {}, EIO},
        {V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -40, 40, 1, 0, V4L2_CTRL_FLAG_READ_ONLY, 5},
        {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1,
            V4L2_CTRL_FLAG_UPDATE, 1},
        {V4L2_CID_DO_WHITE_BALANCE, V4L2_CTRL_TYPE_BUTTON, "Do White Balance"},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 0, 0, V4L2_CTRL_FLAG_GRABBED, 7},
        {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 3, 1, 1, 0, 2,
            {{0, "Disabled"}, {2, "60 Hz"}, {3, "Auto"}}},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 10, 4600,
            V4L2_CTRL_FLAG_INACTIVE, 4600},
        {kUser + 0x1001, V4L2_CTRL_TYPE_INTEGER_MENU, "Link Frequency", 0, 1, 1, 0, 0, 1, {{0, "50"}, {1, "60"}}},
        {kUser + 0x1002, V4L2_CTRL_TYPE_INTEGER64, "Pixel Clock", 0, 5000000000, 1, 0, 0, 4000000000},
        {kUser + 0x1003, V4L2_CTRL_TYPE_STRING, "Name"},
        {kUser + 0x1004, V4L2_CTRL_TYPE_MENU, "Nothing Named", 0, 2, 1, 0},
        {kUser + 0x1005, V4L2_CTRL_TYPE_INTEGER, "Written Only", 0, 9, 1, 0, V4L2_CTRL_FLAG_WRITE_ONLY},
        {V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, 3, V4L2_CTRL_FLAG_UPDATE, 3,
            {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}}},
        {V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Zoom, Absolute", 100, 400, 1, 100, 0, 150},
        {V4L2_CID_MPEG_VIDEO_BITRATE, V4L2_CTRL_TYPE_INTEGER, "Video Bitrate", 0, 100000, 1, 0, 0, 5},
    });
    std::vector<CameraControl> controls;
    // The 3 is the descriptor the fake's open returns. The fake ignores it.
    ASSERT_EQ(ListControls(driver, 3, controls), 0);

    std::vector<uint32_t> ids;
    for (const CameraControl& control : controls) {
        ids.push_back(control.id);
    }
    // Left out: the class header, a disabled one, one that cannot be read, a
    // button, a string, a menu without a named entry, a write-only one and
    // another class's.
    EXPECT_EQ(ids,
        (std::vector<uint32_t> {V4L2_CID_BRIGHTNESS, V4L2_CID_HUE, V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_GAIN,
            V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_WHITE_BALANCE_TEMPERATURE, kUser + 0x1001, kUser + 0x1002,
            V4L2_CID_EXPOSURE_AUTO, V4L2_CID_ZOOM_ABSOLUTE}));

    // Every query field is carried across. The value 10 can only come from a separate get, because
    // the query answer carries no current value.
    const CameraControl& brightness = *Listed(controls, V4L2_CID_BRIGHTNESS);
    EXPECT_EQ(brightness.kind, ControlKind::Integer);
    EXPECT_EQ(brightness.name, "Brightness");
    EXPECT_EQ(brightness.minimum, -64);
    EXPECT_EQ(brightness.maximum, 64);
    EXPECT_EQ(brightness.step, 2);
    EXPECT_EQ(brightness.defaultValue, 0);
    EXPECT_EQ(brightness.value, 10);
    EXPECT_FALSE(brightness.readOnly || brightness.inactive);

    EXPECT_TRUE(Listed(controls, V4L2_CID_HUE)->readOnly);
    EXPECT_TRUE(Listed(controls, V4L2_CID_GAIN)->readOnly); // grabbed: not to be changed now
    EXPECT_EQ(Listed(controls, V4L2_CID_GAIN)->step, 1); // a step of 0 is one
    EXPECT_TRUE(Listed(controls, V4L2_CID_WHITE_BALANCE_TEMPERATURE)->inactive);
    const CameraControl& automatic = *Listed(controls, V4L2_CID_AUTO_WHITE_BALANCE);
    EXPECT_EQ(automatic.kind, ControlKind::Boolean);
    // The UPDATE flag surfaces as updatesOthers.
    EXPECT_TRUE(automatic.updatesOthers);

    // Menus: the indexes the driver names, by name; an integer menu's by
    // number.
    const CameraControl& power = *Listed(controls, V4L2_CID_POWER_LINE_FREQUENCY);
    EXPECT_EQ(power.kind, ControlKind::Menu);
    // Three named indexes out of the range 0..3, so the entries skip index 1 and menu[1] is index
    // 2.
    ASSERT_EQ(power.menu.size(), 3u);
    EXPECT_EQ(power.menu[1].index, 2);
    EXPECT_EQ(power.menu[1].name, "60 Hz");
    EXPECT_EQ(power.value, 2);
    const CameraControl& link = *Listed(controls, kUser + 0x1001);
    ASSERT_EQ(link.menu.size(), 2u);
    // The integer entry's number 60 comes back as its name text.
    EXPECT_EQ(link.menu[1].name, "60");
    const CameraControl& clock = *Listed(controls, kUser + 0x1002);
    // INTEGER64 marks the control wide, and values over 32 bits (5000000000, 4000000000) survive
    // the listing whole.
    EXPECT_TRUE(clock.wide);
    EXPECT_EQ(clock.maximum, 5000000000);
    EXPECT_EQ(clock.value, 4000000000);
}

TEST(Controls, ValuesAreSetOneAtATimeInTheirClassAndRefusalsComeBack)
{
    FakeDriver driver({
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0, 0, 0},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 0, 0, 0, {}, 0, EIO},
        {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250, 0, 250},
        {V4L2_CID_USER_BASE + 0x1002, V4L2_CTRL_TYPE_INTEGER64, "Pixel Clock", 0, 5000000000, 1, 0},
    });
    std::vector<CameraControl> controls;
    ASSERT_EQ(ListControls(driver, 3, controls), 0);
    ASSERT_EQ(controls.size(), 4u);

    CameraControl brightness = *Listed(controls, V4L2_CID_BRIGHTNESS);
    // -20 lies in -64..64. The set goes in the user class, which follows from brightness's id.
    EXPECT_EQ(WriteControl(driver, 3, brightness, -20), 0);
    EXPECT_EQ(driver.lastClass, static_cast<uint32_t>(V4L2_CTRL_CLASS_USER));
    EXPECT_EQ(ReadControl(driver, 3, brightness), 0);
    EXPECT_EQ(brightness.value, -20);
    // Gain's writeError comes back as the errno itself, EIO, not as -1.
    EXPECT_EQ(WriteControl(driver, 3, *Listed(controls, V4L2_CID_GAIN), 9), EIO);
    EXPECT_EQ(WriteControl(driver, 3, *Listed(controls, V4L2_CID_EXPOSURE_ABSOLUTE), 500), 0);
    // Exposure time lies in the camera class, so this set carries that class instead.
    EXPECT_EQ(driver.lastClass, static_cast<uint32_t>(V4L2_CTRL_CLASS_CAMERA));
    CameraControl clock = *Listed(controls, V4L2_CID_USER_BASE + 0x1002);
    // 4500000000 does not fit 32 bits. It goes through value64 and reads back unchanged.
    EXPECT_EQ(WriteControl(driver, 3, clock, 4500000000), 0);
    EXPECT_EQ(ReadControl(driver, 3, clock), 0);
    EXPECT_EQ(clock.value, 4500000000);
}

TEST(Controls, ADriverThatRunsAwayEndsTheListing)
{
    // The same control again and again.
    FakeDriver stuck({{V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0, 128}});
    stuck.stuck = true;
    std::vector<CameraControl> controls;
    // The walk ends with success and one control, even though this driver never answers EINVAL.
    EXPECT_EQ(ListControls(stuck, 3, controls), 0);
    EXPECT_EQ(controls.size(), 1u);

    // A menu of a billion entries is asked for its first ones only.
    FakeDriver huge({{V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 1000000000, 1, 0,
        0, 0, {{0, "Disabled"}}}});
    // The vector is reused. The sizes of 1 here and empty below show each listing starts from an
    // empty vector rather than adding to the last one.
    EXPECT_EQ(ListControls(huge, 3, controls), 0);
    EXPECT_EQ(controls.size(), 1u);
    // The maximum of 1000000000 would mean a billion queries. Only kMaxMenuEntries are made, and
    // index 0 is the only one named.
    EXPECT_EQ(huge.calls[VIDIOC_QUERYMENU], kMaxMenuEntries);

    // A listing that fails says why and keeps what came before.
    FakeDriver failing({{V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0, 128},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 1, 128, 0, 128}});
    failing.listError = EIO;
    // The EIO of the second step is returned, and brightness from the first step stays in the
    // vector.
    EXPECT_EQ(ListControls(failing, 3, controls), EIO);
    EXPECT_EQ(controls.size(), 1u);

    // No controls at all.
    FakeDriver none({});
    // An empty table answers EINVAL at once, which counts as an empty listing rather than an
    // error.
    EXPECT_EQ(ListControls(none, 3, controls), 0);
    EXPECT_TRUE(controls.empty());
}

// ------------------------------------------------------- emulated cameras

const std::string kControls = R"([
    {"control": "brightness", "min": -64, "max": 64, "default": 0},
    {"control": "contrast", "min": 0, "max": 64, "default": 32},
    {"control": "white_balance_automatic", "default": true},
    {"control": "white_balance_temperature", "min": 2800, "max": 6500, "step": 10, "default": 4600,
     "inactive_when": {"control": "white_balance_automatic", "is": [1]}},
    {"control": "auto_exposure", "menu": [null, "Manual Mode", null, "Aperture Priority Mode"], "default": 3},
    {"control": "gain", "min": 0, "max": 100, "default": 0, "fails": true},
    {"control": "hue", "min": -10, "max": 10, "default": 0, "read_only": true}])";

// Wraps the controls array in a one-camera configuration with a single 64x48, 30 fps format, then
// parses it. A parse failure fails the test with the parser's message, but a backend is made
// anyway.
std::shared_ptr<CaptureBackend> EmulatedWith(const std::string& controls, const std::string& fourcc = "YUYV")
{
    const std::string json = R"({"cameras": [{"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": ")" + fourcc
        + R"(", "width": 64, "height": 48, "fps": [30]}], "controls": )" + controls + "}]}";
    std::vector<EmulatedCamera> cameras;
    std::string error;
    EXPECT_TRUE(ParseEmulatedCameras(json, cameras, error)) << error;
    return MakeEmulatedBackend(std::move(cameras));
}

// Opens the first enumerated node through the backend's device I/O and closes it on destruction.
// list() reads every control again so a test sees changes such as the inactive flag.
struct OpenCamera {
    explicit OpenCamera(const std::string& controls)
        : backend(EmulatedWith(controls))
    {
        std::vector<VideoInputDevice> devices;
        EXPECT_EQ(EnumerateVideoInputs(*backend, devices), S_OK);
        fd = backend->io().open(devices.at(0).node.c_str(), 0);
    }
    ~OpenCamera() { backend->io().close(fd); }
    std::vector<CameraControl> list()
    {
        std::vector<CameraControl> controls;
        EXPECT_EQ(ListControls(backend->io(), fd, controls), 0);
        return controls;
    }
    std::shared_ptr<CaptureBackend> backend;
    int fd = -1;
};

TEST(EmulatedControls, AnswerAsADriverDoes)
{
    OpenCamera camera(kControls);
    std::vector<CameraControl> controls = camera.list();
    // All seven entries of kControls are listed.
    ASSERT_EQ(controls.size(), 7u);
    DeviceIo& io = camera.backend->io();

    // Integers are kept to their range and step; the value taken is read
    // back.
    CameraControl temperature = *Listed(controls, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    // Inactive because white_balance_automatic defaults to true, which is 1, the value its
    // inactive_when lists.
    EXPECT_TRUE(temperature.inactive);
    // 4604 is not on the grid 2800 + 10k. The write succeeds, but the value kept is 4600.
    EXPECT_EQ(WriteControl(io, camera.fd, temperature, 4604), 0);
    EXPECT_EQ(ReadControl(io, camera.fd, temperature), 0);
    EXPECT_EQ(temperature.value, 4600);
    // 9000 is above the maximum and is kept as 6500 rather than refused.
    EXPECT_EQ(WriteControl(io, camera.fd, temperature, 9000), 0);
    EXPECT_EQ(ReadControl(io, camera.fd, temperature), 0);
    EXPECT_EQ(temperature.value, 6500);

    // The automatic mode off: its manual partner applies.
    const CameraControl automatic = *Listed(controls, V4L2_CID_AUTO_WHITE_BALANCE);
    EXPECT_TRUE(automatic.updatesOthers);
    // Automatic set to 0 no longer matches the list [1], so a fresh listing shows the temperature
    // active.
    EXPECT_EQ(WriteControl(io, camera.fd, automatic, 0), 0);
    controls = camera.list();
    EXPECT_FALSE(Listed(controls, V4L2_CID_WHITE_BALANCE_TEMPERATURE)->inactive);

    // A sparse menu offers what it names; another index is refused.
    const CameraControl exposure = *Listed(controls, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_EQ(exposure.menu.size(), 2u);
    // Index 0 is null in the menu array, so the first offered entry is index 1.
    EXPECT_EQ(exposure.menu[0].index, 1);
    // Index 2 is null as well, so a write of it is refused with EINVAL.
    EXPECT_EQ(WriteControl(io, camera.fd, exposure, 2), EINVAL);
    EXPECT_EQ(WriteControl(io, camera.fd, exposure, 1), 0);

    // A failing control and a read-only one keep their values.
    CameraControl gain = *Listed(controls, V4L2_CID_GAIN);
    // With "fails" set, the write returns EIO, yet a read still works and shows the default 0.
    EXPECT_EQ(WriteControl(io, camera.fd, gain, 50), EIO);
    EXPECT_EQ(ReadControl(io, camera.fd, gain), 0);
    EXPECT_EQ(gain.value, 0);
    const CameraControl hue = *Listed(controls, V4L2_CID_HUE);
    EXPECT_TRUE(hue.readOnly);
    // A read_only control refuses writes with EACCES.
    EXPECT_EQ(WriteControl(io, camera.fd, hue, 5), EACCES);

    // Values are the camera's, not the file's: another file of the same
    // camera sees them.
    const int second = camera.backend->io().open("/dev/video0", 0);
    std::vector<CameraControl> again;
    ASSERT_EQ(ListControls(io, second, again), 0);
    EXPECT_EQ(Listed(again, V4L2_CID_WHITE_BALANCE_TEMPERATURE)->value, 6500);
    io.close(second);
}

TEST(EmulatedControls, BrightnessAndContrastChangeThePicture)
{
    PatternMaker maker;
    ASSERT_TRUE(maker.configure(V4L2_PIX_FMT_YUYV, 64, 48));
    // Two bytes a pixel for YUYV.
    std::vector<uint8_t> frame(64 * 48 * 2);
    maker.make(0, frame.data(), frame.size());
    // picture() holds four bytes a pixel with alpha last, which the offsets below index into.
    const std::vector<uint8_t> plain = maker.picture();
    // The first bar (75% white) below the frame number, and the last (near
    // black), at the same row.
    const size_t white = (30 * 64 + 2) * 4;
    const size_t black = (30 * 64 + 62) * 4;

    // setTone takes brightness then contrast. +40 clips at 255 on the bright bar and adds fully on
    // the dark one.
    maker.setTone(40, 1.0);
    maker.make(0, frame.data(), frame.size());
    EXPECT_EQ(maker.picture()[white], std::min(255, plain[white] + 40));
    EXPECT_EQ(maker.picture()[black], plain[black] + 40);
    EXPECT_EQ(maker.picture()[white + 3], 255); // still opaque

    // Twice the contrast spreads them apart around mid-grey.
    maker.setTone(0, 2.0);
    maker.make(0, frame.data(), frame.size());
    // Contrast 2.0 maps v to 2*(v-128)+128. The 75% bar rises and clips at 255, while near black
    // falls below zero and clips to 0.
    EXPECT_EQ(maker.picture()[white], std::min(255, 2 * (plain[white] - 128) + 128));
    EXPECT_EQ(maker.picture()[black], 0);

    // The camera's controls set the tone of its frames.
    OpenCamera camera(kControls);
    std::vector<CameraControl> controls = camera.list();
    // Brightness is set to its maximum 64 before the graph opens the camera. The graph's own
    // listing then reads 64.
    EXPECT_EQ(WriteControl(camera.backend->io(), camera.fd, *Listed(controls, V4L2_CID_BRIGHTNESS), 64), 0);
    std::vector<VideoInputDevice> devices;
    EnumerateVideoInputs(*camera.backend, devices);
    CaptureGraph graph(camera.backend);
    ASSERT_EQ(graph.addSource(devices.at(0).node), S_OK);
    EXPECT_EQ(graph.listControls(controls), 0);
    EXPECT_EQ(Listed(controls, V4L2_CID_BRIGHTNESS)->value, 64);
    // The graph also writes controls through its source. Contrast 0 is within 0..64.
    EXPECT_EQ(graph.writeControl(*Listed(controls, V4L2_CID_CONTRAST), 0), 0);
}

TEST(EmulatedControls, FilesThatCannotBeUsedAreRefusedWithAReason)
{
    // Each list breaks one rule: not an array, an unknown name, min above max, a default out of
    // range, a zero step, a repeated control, a boolean default of 2, an empty menu, a default on
    // a null entry, a number among the names, inactive_when naming an unlisted control, and a
    // "fails" that is not a boolean.
    const char* lists[] = {
        R"({"control": "brightness"})",
        R"([{"control": "loudness", "min": 0, "max": 1, "default": 0}])",
        R"([{"control": "brightness", "min": 5, "max": 1, "default": 3}])",
        R"([{"control": "brightness", "min": 0, "max": 9, "default": 10}])",
        R"([{"control": "brightness", "min": 0, "max": 9, "default": 1, "step": 0}])",
        R"([{"control": "brightness", "min": 0, "max": 9, "default": 1}, {"control": "brightness", "min": 0,
            "max": 9, "default": 1}])",
        R"([{"control": "white_balance_automatic", "default": 2}])",
        R"([{"control": "power_line_frequency", "menu": [], "default": 0}])",
        R"([{"control": "power_line_frequency", "menu": [null, "50 Hz"], "default": 0}])",
        R"([{"control": "power_line_frequency", "menu": [1, "50 Hz"], "default": 1}])",
        R"([{"control": "white_balance_temperature", "min": 0, "max": 9, "default": 1,
            "inactive_when": {"control": "white_balance_automatic", "is": [1]}}])",
        R"([{"control": "gain", "min": 0, "max": 9, "default": 1, "fails": "yes"}])",
    };
    for (const char* list : lists) {
        const std::string json = R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "YUYV", "width": 64,
            "height": 48, "fps": [30]}], "controls": )"
            + std::string(list) + "}]}";
        std::vector<EmulatedCamera> cameras;
        std::string error;
        EXPECT_FALSE(ParseEmulatedCameras(json, cameras, error)) << list;
        // Each error names the camera, as "Cam: " before the reason.
        EXPECT_NE(error.find("Cam: "), std::string::npos) << error;
    }
}

} // namespace
