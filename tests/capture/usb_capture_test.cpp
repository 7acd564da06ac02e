// The USB camera's devices and formats as the camera controller sees them,
// on emulated cameras.
#include "capture/usb_capture.h"
#include "platform/capture/emulated/emulated_cameras.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/videodev2.h>

#include <vector>

using namespace capture;

namespace {

std::shared_ptr<CaptureBackend> Emulated(const std::string& json)
{
    std::vector<EmulatedCamera> cameras;
    std::string error;
    EXPECT_TRUE(ParseEmulatedCameras(json, cameras, error)) << error;
    return MakeEmulatedBackend(std::move(cameras));
}

std::string Camera(const std::string& formats, const std::string& serial = "")
{
    return R"({"name": "USB Camera", "serial": ")" + serial + R"(", "formats": [)" + formats + "]}";
}

// As the settings page shows them.
std::vector<std::u16string> Names(const UsbCapture& usb)
{
    std::vector<std::u16string> names;
    for (const auto* entry : InCameraOrder(usb.formats)) {
        names.push_back(entry->first);
    }
    return names;
}

// The frame interval the device runs at now.
v4l2_fract DeviceInterval(CaptureBackend& backend, const std::string& node)
{
    DeviceIo& io = backend.io();
    const int fd = io.open(node.c_str(), O_RDWR);
    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(Xioctl(io, fd, VIDIOC_G_PARM, &parm), 0);
    io.close(fd);
    return parm.parm.capture.timeperframe;
}

// The device list of another backend, in the reverse order after its first
// listing: the system renumbered the cameras between enumeration and opening.
class ReorderingBackend : public CaptureBackend {
public:
    explicit ReorderingBackend(std::shared_ptr<CaptureBackend> inner)
        : inner_(std::move(inner))
    {
    }
    const char* name() const override { return "reordering"; }
    DeviceIo& io() override { return inner_->io(); }
    HRESULT listNodes(std::vector<DeviceNode>& nodes) override
    {
        const HRESULT result = inner_->listNodes(nodes);
        if (listings_++ > 0) {
            std::reverse(nodes.begin(), nodes.end());
        }
        return result;
    }

private:
    std::shared_ptr<CaptureBackend> inner_;
    int listings_ = 0;
};

TEST(UsbDevices, NoCameraGivesNotFoundAndAnEmptyList)
{
    UsbCapture usb(Emulated(R"({"cameras": []})"));
    usb.devices[0] = {u"stale", u"/dev/video9"};
    usb.deviceCount = 1;
    EXPECT_EQ(usb.enumerateDevices(), VFW_E_NOT_FOUND);
    EXPECT_TRUE(usb.devices.empty());
    EXPECT_EQ(usb.deviceCount, 0);
    EXPECT_EQ(usb.openDefault(0, 935, 620), VFW_E_NOT_FOUND);
}

TEST(UsbDevices, IndexOneOpensTheSecondOfTwoIdenticalCamerasByPathWhenTheOrderChanges)
{
    // Told apart only by their ports (and, for the test, by their sizes).
    auto backend = std::make_shared<ReorderingBackend>(
        Emulated(R"({"cameras": [)" + Camera(R"({"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]})") + ","
            + Camera(R"({"fourcc": "YUYV", "width": 640, "height": 480, "fps": [30]})") + "]}"));
    UsbCapture usb(backend);
    EXPECT_EQ(usb.enumerateDevices(), S_FALSE);
    ASSERT_EQ(usb.devices.size(), 2u);
    EXPECT_EQ(usb.deviceCount, 2);
    EXPECT_EQ(usb.devices[0].friendlyName, usb.devices[1].friendlyName);
    EXPECT_NE(usb.devices[0].devicePath, usb.devices[1].devicePath);
    ASSERT_EQ(usb.openDefault(1, 935, 620), S_OK);
    EXPECT_EQ(usb.currentWidth, 640);
    EXPECT_EQ(usb.currentFormatName, u"YUY2-640*480-30FPS");
}

// Device order YUY2 640×480, MJPG 1280×720, MJPG 640×480: listed in that
// order, the first capability marked and current.
TEST(UsbFormats, ListedInTheDevicesOrderWithTheFirstCapabilityCurrent)
{
    UsbCapture usb(Emulated(R"({"cameras": [)" + Camera(R"({"fourcc": "YUYV", "width": 640, "height": 480, "fps": [30]},
                    {"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30]},
                    {"fourcc": "MJPG", "width": 640, "height": 480, "fps": [30]})")
        + "]}"));
    usb.enumerateDevices();
    ASSERT_EQ(usb.openDefault(0, 935, 620), S_OK);
    EXPECT_TRUE(usb.graphBuilt);
    EXPECT_EQ(Names(usb),
        (std::vector<std::u16string> {u"YUY2-640*480-30FPS", u"MJPG-1280*720-30FPS", u"MJPG-640*480-30FPS"}));
    EXPECT_EQ(usb.formats[u"YUY2-640*480-30FPS"].isDefault, 1);
    EXPECT_EQ(usb.formats[u"MJPG-1280*720-30FPS"].isDefault, 0);
    EXPECT_EQ(usb.formats[u"MJPG-640*480-30FPS"].isDefault, 0);
    EXPECT_EQ(usb.currentFormatName, u"YUY2-640*480-30FPS");
    EXPECT_EQ(usb.currentWidth, 640);
    EXPECT_EQ(usb.currentHeight, 480);
    const FormatRecord& mjpg = usb.formats[u"MJPG-1280*720-30FPS"];
    EXPECT_EQ(mjpg.subtypeName, u"MJPG");
    EXPECT_EQ(mjpg.bitDepth, 24);
    EXPECT_EQ(mjpg.frameRate, 30);
    EXPECT_EQ(mjpg.maxFrameRate, 30);
    EXPECT_EQ(usb.formats[u"YUY2-640*480-30FPS"].bitDepth, 16);
}

TEST(UsbFormats, ADuplicateNameKeepsTheFirstAndUnknownSubtypesAreNamedByTheirFourcc)
{
    // 30 and 30.5 frames a second both come out as 30.
    UsbCapture usb(
        Emulated(R"({"cameras": [)" + Camera(R"({"fourcc": "YVYU", "width": 320, "height": 240, "fps": [30, 30.5]},
                    {"fourcc": "NV12", "width": 320, "height": 240, "fps": [15]})")
            + "]}"));
    usb.enumerateDevices();
    ASSERT_EQ(usb.openDefault(0, 935, 620), S_OK);
    EXPECT_EQ(Names(usb), (std::vector<std::u16string> {u"YVYU-320*240-30FPS", u"UNKNOWN_0x3231564e-320*240-15FPS"}));
    EXPECT_EQ(usb.formats[u"YVYU-320*240-30FPS"].isDefault, 1); // the first's values
    EXPECT_EQ(usb.formats[u"UNKNOWN_0x3231564e-320*240-15FPS"].bitDepth, 12);
}

// A size offered at two rates: each entry sets its own rate on the device,
// whichever the device lists first, and the device streams at it.
TEST(UsbFormats, EachRateOfASizeCanBeChosen)
{
    auto backend = Emulated(R"({"cameras": [)" + Camera(R"({"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]},
                    {"fourcc": "MJPG", "width": 640, "height": 480, "fps": [15, 30]})")
        + "]}");
    UsbCapture usb(backend);
    usb.enumerateDevices();
    ASSERT_EQ(usb.openDefault(0, 935, 620), S_OK);
    EXPECT_EQ(usb.currentFrameRate, 30.0);
    for (const auto& [name, fps] : {std::pair(u"MJPG-640*480-30FPS", 30u), std::pair(u"MJPG-640*480-15FPS", 15u)}) {
        SCOPED_TRACE(fps);
        ASSERT_EQ(usb.openWithFormat(0, name, 935, 620), S_OK);
        EXPECT_EQ(usb.currentFormatName, name);
        EXPECT_EQ(usb.currentWidth, 640);
        EXPECT_EQ(usb.currentHeight, 480);
        const v4l2_fract interval = DeviceInterval(*backend, "/dev/video0");
        EXPECT_EQ(interval.numerator * fps, interval.denominator);
        EXPECT_DOUBLE_EQ(usb.currentFrameRate, fps);
    }
    // The list stays as first made.
    EXPECT_EQ(usb.formats[u"YUY2-320*240-30FPS"].isDefault, 1);
    EXPECT_EQ(usb.formats[u"MJPG-640*480-30FPS"].isDefault, 0);

    // A name not in the list applies nothing; the camera still opens.
    ASSERT_EQ(usb.openWithFormat(0, u"MJPG-1920*1080-30FPS", 935, 620), S_OK);
    EXPECT_EQ(usb.currentFormatName, u"MJPG-640*480-15FPS");
}

TEST(UsbFormats, NamesFollowTheSubtypeTable)
{
    const std::pair<uint32_t, std::u16string> cases[] = {
        {V4L2_PIX_FMT_YUYV, u"YUY2"},
        {V4L2_PIX_FMT_MJPEG, u"MJPG"},
        {V4L2_PIX_FMT_YVYU, u"YVYU"},
        {V4L2_PIX_FMT_NV12, u"UNKNOWN_0x3231564e"},
        {V4L2_PIX_FMT_UYVY, u"UNKNOWN_0x59565955"},
    };
    for (const auto& [fourcc, name] : cases) {
        EXPECT_EQ(SubtypeName(fourcc), name);
    }
    StreamCapability unknownRate;
    unknownRate.fourcc = V4L2_PIX_FMT_MJPEG;
    unknownRate.width = 1280;
    unknownRate.height = 720;
    EXPECT_EQ(FormatName(MakeFormatRecord(unknownRate)), u"MJPG-1280*720-0FPS");
}

} // namespace
