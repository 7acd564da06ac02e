// The USB camera's image controls as the window sees them: set on the open
// camera, the value it took remembered for that camera in the user's
// settings, given back when the camera is opened again, and forgotten by a
// reset; on emulated cameras.
#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/camera_controls.h"
#include "capture/control_memory.h"
#include "capture/usb_camera.h"
#include "platform/capture/emulated/emulated_cameras.h"
#include "tests/support/bounded_child.h"
#include "tests/support/camera_modes.h"
#include "tests/support/temp_dir.h"
#include "wifi/wifi_camera.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using capture::CameraControl;
using testing_support::TempDir;

using testing_support::UseCameraMode;

namespace {

const char* const kControls = R"([
    {"control": "brightness", "min": -64, "max": 64, "default": 0},
    {"control": "white_balance_automatic", "default": 1},
    {"control": "white_balance_temperature", "min": 2800, "max": 6500, "step": 10, "default": 4600,
     "inactive_when": {"control": "white_balance_automatic", "is": [1]}},
    {"control": "gain", "min": 0, "max": 100, "default": 0, "fails": true},
    {"control": "focus_absolute", "min": 0, "max": 255, "default": 0,
     "inactive_when": {"control": "focus_automatic_continuous", "is": [1]}},
    {"control": "focus_automatic_continuous", "default": 0}])";

std::shared_ptr<capture::CaptureBackend> Emulated(const std::string& serial)
{
    const std::string json = R"({"cameras": [{"name": "USB Camera", "serial": ")" + serial
        + R"(", "formats": [{"fourcc": "YUYV", "width": 64, "height": 48, "fps": [30]}], "controls": )" + kControls
        + "}]}";
    std::vector<capture::EmulatedCamera> cameras;
    std::string error;
    EXPECT_TRUE(capture::ParseEmulatedCameras(json, cameras, error)) << error;
    return capture::MakeEmulatedBackend(std::move(cameras));
}

const CameraControl& Control(const std::vector<CameraControl>& controls, uint32_t id)
{
    for (const CameraControl& control : controls) {
        if (control.id == id) {
            return control;
        }
    }
    ADD_FAILURE() << "no control " << id;
    static const CameraControl none;
    return none;
}

// The program's camera kinds and router over a fresh emulated camera, as
// after a start of the program; the user's settings in the test's folder.
struct Program {
    Program(const std::string& serial, const std::string& configHome)
        : variable(configHome)
        , usb(context, std::make_unique<UsbCapture>(Emulated(serial)))
        , wifi(context)
        , router(context, usb, wifi)
    {
    }
    ~Program() { usb.capture().teardown(); }
    bool Open()
    {
        usb.capture().enumerateDevices();
        UseCameraMode(router.modes, CameraMode::Usb);
        return router.open(64, 48);
    }
    std::vector<CameraControl> List()
    {
        std::vector<CameraControl> controls;
        EXPECT_EQ(router.imageControls()->list(controls), 0);
        return controls;
    }

    struct ConfigHome {
        explicit ConfigHome(const std::string& path)
        {
            const char* old = std::getenv("XDG_CONFIG_HOME");
            before = old != nullptr ? old : "";
            ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        }
        ~ConfigHome() { ::setenv("XDG_CONFIG_HOME", before.c_str(), 1); }
        std::string before;
    } variable;
    AppContext context;
    UsbCamera usb;
    WifiCamera wifi;
    CameraController router;
};

TEST(ControlMemory, KeepsEachCamerasValuesApartAndSurvivesABrokenFile)
{
    TempDir dir;
    const ControlMemory memory(dir.file("zuva/camera-controls.json"));
    EXPECT_TRUE(memory.recall("/dev/v4l/by-id/a").empty());
    EXPECT_TRUE(memory.remember("/dev/v4l/by-id/a", V4L2_CID_BRIGHTNESS, 12));
    EXPECT_TRUE(memory.remember("/dev/v4l/by-id/a", V4L2_CID_EXPOSURE_ABSOLUTE, -3));
    EXPECT_TRUE(memory.remember("/dev/v4l/by-path/b", V4L2_CID_BRIGHTNESS, 5));
    EXPECT_TRUE(memory.remember("/dev/v4l/by-id/a", V4L2_CID_BRIGHTNESS, 14));

    // Read anew, as after a restart.
    const ControlMemory again(memory.path());
    EXPECT_EQ(again.recall("/dev/v4l/by-id/a"),
        (std::map<uint32_t, int64_t> {{V4L2_CID_BRIGHTNESS, 14}, {V4L2_CID_EXPOSURE_ABSOLUTE, -3}}));
    EXPECT_TRUE(again.forget("/dev/v4l/by-id/a"));
    EXPECT_TRUE(again.recall("/dev/v4l/by-id/a").empty());
    EXPECT_EQ(again.recall("/dev/v4l/by-path/b"), (std::map<uint32_t, int64_t> {{V4L2_CID_BRIGHTNESS, 5}}));

    // A file that is not ours gives nothing, and is replaced by the next
    // value kept; entries that are not ours are passed over.
    testing_support::WriteFileBytes(memory.path(), "{not json");
    EXPECT_TRUE(memory.recall("/dev/v4l/by-path/b").empty());
    testing_support::WriteFileBytes(memory.path(),
        R"({"cameras": {"c": {"0x00980900": 7, "brightness": 1, "0x00980901": "x", "0x0": 3}, "d": 5}})");
    EXPECT_EQ(memory.recall("c"), (std::map<uint32_t, int64_t> {{V4L2_CID_BRIGHTNESS, 7}}));
    EXPECT_TRUE(memory.remember("c", V4L2_CID_GAIN, 2));
    EXPECT_EQ(memory.recall("c").size(), 2u);

    // Without a user folder nothing is kept.
    EXPECT_FALSE(ControlMemory("").remember("c", V4L2_CID_GAIN, 2));
}

// Whatever stands where the file should be: nothing blocks, nothing of it is
// used, and the first write keeps it aside (with the other cameras' values
// it may hold) before a new file takes its place, once, and says where.
TEST(ControlMemory, ADamagedFileIsKeptAsideBeforeTheFirstWrite)
{
    struct Case {
        const char* what;
        std::function<bool(const std::string& path)> make;
        bool regular;
    };
    const std::vector<Case> cases = {
        {"cut JSON",
            [](const std::string& path) {
                return testing_support::WriteFileBytes(
                    path, R"({"cameras": {"/dev/v4l/by-id/other": {"0x00980900": 9)");
            },
            true},
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, false},
        {"too large",
            [](const std::string& path) {
                return testing_support::WriteFileBytes(path, std::string(ControlMemory::kMaxFileBytes + 1, ' '));
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ControlMemory memory(dir.file("camera-controls.json"));
        ASSERT_TRUE(c.make(memory.path()));
        const std::string before = c.regular ? testing_support::ReadFileBytes(memory.path()) : std::string();
        // In a child: a read that blocks must not hold up the tests.
        ASSERT_EQ(testing_support::RunInChildWithin(3000, [&] { return memory.recall("c").empty() ? 0 : 1; }), 0);
        EXPECT_EQ(memory.takeKeptAside(), "");

        EXPECT_TRUE(memory.remember("c", V4L2_CID_GAIN, 2));
        EXPECT_EQ(memory.takeKeptAside(), memory.path() + ".bad");
        EXPECT_EQ(memory.takeKeptAside(), "");
        EXPECT_EQ(std::filesystem::is_regular_file(memory.path() + ".bad"), c.regular);
        if (c.regular) {
            EXPECT_EQ(testing_support::ReadFileBytes(memory.path() + ".bad"), before);
        }
        EXPECT_EQ(memory.recall("c"), (std::map<uint32_t, int64_t> {{V4L2_CID_GAIN, 2}}));
        // The new file is ours: the next write keeps nothing aside.
        EXPECT_TRUE(memory.remember("c", V4L2_CID_GAIN, 3));
        EXPECT_EQ(memory.takeKeptAside(), "");
    }
}

TEST(UsbCameraControls, TheValueTakenComesBackAtTheNextOpeningOfThatCameraOnly)
{
    TempDir dir;
    const std::string home = dir.file("config");
    {
        Program program("A1", home);
        ASSERT_TRUE(program.Open());
        EXPECT_EQ(program.router.imageControls()->cameraName(), "/dev/v4l/by-id/usb-ZUVA_USB_Camera_A1-video-index0");
        std::vector<CameraControl> controls = program.List();
        ASSERT_EQ(controls.size(), 6u);

        // The automatic white balance off: its temperature applies, and the
        // value the camera takes (to its step) is the one kept.
        std::vector<CameraControl> now;
        EXPECT_EQ(program.router.imageControls()->set(Control(controls, V4L2_CID_AUTO_WHITE_BALANCE), 0, true, now), 0);
        EXPECT_FALSE(Control(now, V4L2_CID_WHITE_BALANCE_TEMPERATURE).inactive);
        EXPECT_EQ(
            program.router.imageControls()->set(Control(now, V4L2_CID_WHITE_BALANCE_TEMPERATURE), 5004, true, now), 0);
        EXPECT_EQ(Control(now, V4L2_CID_WHITE_BALANCE_TEMPERATURE).value, 5000);
        EXPECT_EQ(program.router.imageControls()->set(Control(now, V4L2_CID_BRIGHTNESS), 20, true, now), 0);
        // A value passed through while a slider is dragged applies, but is
        // not the one kept.
        EXPECT_EQ(program.router.imageControls()->set(Control(now, V4L2_CID_BRIGHTNESS), 40, false, now), 0);
        EXPECT_EQ(Control(now, V4L2_CID_BRIGHTNESS).value, 40);
        // A refusal is kept nowhere; the controls come back all the same.
        EXPECT_EQ(program.router.imageControls()->set(Control(now, V4L2_CID_GAIN), 50, true, now), EIO);
        EXPECT_EQ(Control(now, V4L2_CID_GAIN).value, 0);
    }
    EXPECT_EQ(
        ControlMemory(home + "/zuva/camera-controls.json").recall("/dev/v4l/by-id/usb-ZUVA_USB_Camera_A1-video-index0"),
        (std::map<uint32_t, int64_t> {
            {V4L2_CID_BRIGHTNESS, 20}, {V4L2_CID_AUTO_WHITE_BALANCE, 0}, {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000}}));
    {
        // A restart: the camera starts at its defaults and is given its
        // values again; the temperature applies because the mode came first.
        Program program("A1", home);
        ASSERT_TRUE(program.Open());
        const std::vector<CameraControl> controls = program.List();
        EXPECT_EQ(Control(controls, V4L2_CID_BRIGHTNESS).value, 20);
        EXPECT_EQ(Control(controls, V4L2_CID_AUTO_WHITE_BALANCE).value, 0);
        EXPECT_EQ(Control(controls, V4L2_CID_WHITE_BALANCE_TEMPERATURE).value, 5000);

        // A reset: the defaults, and nothing kept any more.
        std::vector<CameraControl> now;
        std::vector<uint32_t> refused;
        EXPECT_EQ(program.router.imageControls()->reset(now, refused), 0);
        EXPECT_TRUE(refused.empty());
        EXPECT_EQ(Control(now, V4L2_CID_BRIGHTNESS).value, 0);
        EXPECT_EQ(Control(now, V4L2_CID_AUTO_WHITE_BALANCE).value, 1);
        EXPECT_EQ(Control(now, V4L2_CID_WHITE_BALANCE_TEMPERATURE).value, 4600);
        EXPECT_TRUE(Control(now, V4L2_CID_WHITE_BALANCE_TEMPERATURE).inactive);
    }
    {
        Program program("A1", home);
        ASSERT_TRUE(program.Open());
        EXPECT_EQ(Control(program.List(), V4L2_CID_BRIGHTNESS).value, 0);
        std::vector<CameraControl> now;
        program.router.imageControls()->set(Control(program.List(), V4L2_CID_BRIGHTNESS), -30, true, now);
    }
    {
        // Another camera of the same model keeps its own values.
        Program program("B2", home);
        ASSERT_TRUE(program.Open());
        EXPECT_EQ(Control(program.List(), V4L2_CID_BRIGHTNESS).value, 0);
    }
}

TEST(UsbCameraControls, AResetAlsoReachesAManualValueThatItsModeHid)
{
    // The focus set by hand, then the automatic focus turned on: the manual
    // value does not apply, and the camera may refuse it. The reset turns the
    // automatic focus back off (the camera's default), and so the focus
    // applies again and goes back to its default too.
    TempDir dir;
    Program program("C3", dir.file("config"));
    ASSERT_TRUE(program.Open());
    CameraControls& controls = *program.router.imageControls();
    std::vector<CameraControl> now = program.List();
    EXPECT_EQ(controls.set(Control(now, V4L2_CID_FOCUS_ABSOLUTE), 120, true, now), 0);
    EXPECT_EQ(controls.set(Control(now, V4L2_CID_FOCUS_AUTO), 1, true, now), 0);
    EXPECT_TRUE(Control(now, V4L2_CID_FOCUS_ABSOLUTE).inactive);

    std::vector<uint32_t> refused;
    EXPECT_EQ(controls.reset(now, refused), 0);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(Control(now, V4L2_CID_FOCUS_AUTO).value, 0);
    EXPECT_FALSE(Control(now, V4L2_CID_FOCUS_ABSOLUTE).inactive);
    EXPECT_EQ(Control(now, V4L2_CID_FOCUS_ABSOLUTE).value, 0);
}

TEST(UsbCameraControls, OnlyTheUsbCameraInUseOffersThem)
{
    TempDir dir;
    Program program("A1", dir.file("config"));
    EXPECT_EQ(program.router.imageControls(), nullptr); // no camera
    UseCameraMode(program.router.modes, CameraMode::Wifi);
    EXPECT_EQ(program.router.imageControls(), nullptr);
    // The USB camera before it is opened: none to list.
    UseCameraMode(program.router.modes, CameraMode::Usb);
    ASSERT_NE(program.router.imageControls(), nullptr);
    EXPECT_TRUE(program.router.imageControls()->cameraName().empty());
    std::vector<CameraControl> controls;
    EXPECT_EQ(program.router.imageControls()->list(controls), ENODEV);
    ASSERT_TRUE(program.Open());
    program.usb.capture().teardown();
    EXPECT_TRUE(program.router.imageControls()->cameraName().empty());
}

} // namespace
