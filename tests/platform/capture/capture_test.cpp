#include "platform/capture/capture_graph.h"
#include "platform/capture/devices.h"
#include "platform/capture/emulated/emulated_cameras.h"
#include "platform/capture/emulated/test_pattern.h"
#include "platform/capture/frame_convert.h"
#include "platform/system/device_notify.h"
#include "tests/platform/capture/fake_video_host.h"
#include "tests/support/recording_target.h"
#include "tests/support/resident_memory.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace capture;
using namespace std::chrono_literals;
using testing_support::ResidentMb;

namespace {

constexpr UINT kGraphMessage = 0x8000 + 100;

std::shared_ptr<CaptureBackend> Emulated(const std::string& json)
{
    std::vector<EmulatedCamera> cameras;
    std::string error;
    EXPECT_TRUE(ParseEmulatedCameras(json, cameras, error)) << error;
    return MakeEmulatedBackend(std::move(cameras));
}

std::string OneCamera(const std::string& fourcc, int width, int height, const std::string& extra = "")
{
    return R"({"cameras": [{"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": ")" + fourcc
        + R"(", "width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) + R"(, "fps": [30]}])"
        + extra + "}]}";
}

// Keeps the samples the grabber hands over.
class Collector : public SampleGrabberCB {
public:
    HRESULT BufferCB(double, const uint8_t* buffer, long length) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        last_.assign(buffer, buffer + length);
        ++count_;
        arrived_.notify_all();
        return S_OK;
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return arrived_.wait_for(lock, 10s, [&] { return count_ >= n; });
    }
    int count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    std::vector<uint8_t> last()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return last_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<uint8_t> last_;
    int count_ = 0;
};

// Red, green and blue of the picture's pixel (x, y) in a bottom-up sample.
std::array<int, 3> PixelAt(const std::vector<uint8_t>& sample, int width, int height, int depth, int x, int y)
{
    const size_t row = SampleRowBytes(width, depth);
    const uint8_t* p = sample.data() + row * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x) * (depth / 8);
    if (depth == 16) {
        const unsigned word = p[0] | (p[1] << 8);
        return {static_cast<int>((word >> 11) << 3), static_cast<int>(((word >> 5) & 0x3F) << 2),
            static_cast<int>((word & 0x1F) << 3)};
    }
    return {p[2], p[1], p[0]};
}

// Graph over the first emulated capture device.
std::unique_ptr<CaptureGraph> OpenGraph(const std::shared_ptr<CaptureBackend>& backend, int depth = 32)
{
    std::vector<VideoInputDevice> devices;
    EXPECT_EQ(EnumerateVideoInputs(*backend, devices), S_OK);
    auto graph = std::make_unique<CaptureGraph>(backend);
    if (devices.empty()) {
        return graph;
    }
    EXPECT_EQ(graph->addSource(devices[0].node), S_OK);
    EXPECT_EQ(graph->setGrabberDepth(depth), S_OK);
    EXPECT_EQ(graph->render(), S_OK);
    return graph;
}

TEST(Devices, NoCameraIsNotFound)
{
    auto backend = Emulated(R"({"cameras": []})");
    std::vector<VideoInputDevice> devices(1);
    EXPECT_EQ(EnumerateVideoInputs(*backend, devices), VFW_E_NOT_FOUND);
    EXPECT_TRUE(devices.empty());
}

TEST(Devices, IdenticalCamerasDifferByPortAndMetadataNodesAreLeftOut)
{
    auto backend = Emulated(R"({"cameras": [
        {"name": "USB Camera", "formats": [{"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]}]},
        {"name": "USB Camera", "formats": [{"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]}]}]})");
    std::vector<DeviceNode> nodes;
    ASSERT_EQ(backend->listNodes(nodes), S_OK);
    EXPECT_EQ(nodes.size(), 4u); // a capture and a metadata node each
    std::vector<VideoInputDevice> devices;
    ASSERT_EQ(EnumerateVideoInputs(*backend, devices), S_OK);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].friendlyName, "USB Camera");
    EXPECT_EQ(devices[1].friendlyName, "USB Camera");
    EXPECT_EQ(devices[0].node, "/dev/video0");
    EXPECT_EQ(devices[1].node, "/dev/video2");
    // Without a serial number the by-id links are the same: the port tells
    // them apart.
    EXPECT_EQ(devices[0].devicePath, "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0");
    EXPECT_EQ(devices[1].devicePath, "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:2:1.0-video-index0");
}

TEST(Devices, StablePathIsBySerialThenByPortThenTheNode)
{
    const std::vector<std::string> links
        = {"/dev/v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0", "/dev/v4l/by-id/usb-Cam_A1-video-index0"};
    struct Case {
        std::string serial;
        std::vector<std::string> links;
        std::string path;
    };
    const Case cases[] = {
        {"A1", links, links[1]},
        {"", links, links[0]},
        {"A1", {links[0]}, links[0]},
        {"A1", {}, "/dev/video4"},
    };
    for (const Case& c : cases) {
        const DeviceNode node {"/dev/video4", "Cam", c.serial, c.links};
        EXPECT_EQ(StableDevicePath(node), c.path) << c.serial << " " << c.links.size();
    }
}

TEST(Devices, ACameraIsListedFromItsArrivalAnnouncedLikeAPluggedOneUntilItIsUnplugged)
{
    // A window registered for capture-device notices, as the main window is.
    testing_support::RecordingTarget window;
    const sys::DEV_BROADCAST_DEVICEINTERFACE_W filter {
        sizeof filter, sys::DBT_DEVTYP_DEVICEINTERFACE, 0, sys::KSCATEGORY_CAPTURE, {0}};
    sys::HDEVNOTIFY notice = sys::RegisterDeviceNotification(&window, &filter, sys::DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(notice, nullptr);
    auto backend = Emulated(OneCamera("YUYV", 160, 120, R"(, "arrive_after_s": 0.4, "unplug_after_s": 0.4)"));
    std::vector<VideoInputDevice> devices;
    EXPECT_EQ(EnumerateVideoInputs(*backend, devices), VFW_E_NOT_FOUND);
    // Listed by the time the notice arrives.
    ASSERT_TRUE(window.waitFor(WM_DEVICECHANGE, 1, 10s));
    EXPECT_EQ(window.messages(WM_DEVICECHANGE).front().wParam, sys::DBT_DEVICEARRIVAL);
    EXPECT_EQ(EnumerateVideoInputs(*backend, devices), S_OK);
    ASSERT_EQ(devices.size(), 1u);
    sys::UnregisterDeviceNotification(notice);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    EXPECT_EQ(devices[0].devicePath, "/dev/v4l/by-id/usb-ZUVA_USB_Camera_A1-video-index0");
    while (EnumerateVideoInputs(*backend, devices) == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(devices.empty());
}

TEST(StreamCaps, RangesGiveTheirEndsAndTheFastestRate)
{
    auto backend = Emulated(R"({"cameras": [{"name": "Cam", "formats": [
        {"fourcc": "YUYV", "min_width": 160, "min_height": 120, "max_width": 640, "max_height": 480,
         "step_width": 16, "step_height": 8, "fps": {"min": 5, "max": 30}},
        {"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30, 15]}]}]})");
    auto graph = OpenGraph(backend);
    std::vector<StreamCapability> caps;
    ASSERT_EQ(graph->streamCaps(caps), S_OK);
    struct Expected {
        uint32_t fourcc;
        int width;
        int height;
        int depth;
        int64_t avg;
        int64_t min;
    };
    const Expected expected[] = {
        {V4L2_PIX_FMT_YUYV, 640, 480, 16, 333333, 333333},
        {V4L2_PIX_FMT_YUYV, 160, 120, 16, 333333, 333333},
        {V4L2_PIX_FMT_MJPEG, 1280, 720, 24, 333333, 333333},
        {V4L2_PIX_FMT_MJPEG, 1280, 720, 24, 666666, 333333},
    };
    ASSERT_EQ(caps.size(), std::size(expected));
    for (size_t i = 0; i < caps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(caps[i].fourcc, expected[i].fourcc);
        EXPECT_EQ(caps[i].width, expected[i].width);
        EXPECT_EQ(caps[i].height, expected[i].height);
        EXPECT_EQ(caps[i].bitDepth, expected[i].depth);
        EXPECT_EQ(caps[i].avgTimePerFrame, expected[i].avg);
        EXPECT_EQ(caps[i].minFrameInterval, expected[i].min);
    }
    // A capability is taken only as it is.
    EXPECT_EQ(graph->setFormat(caps[3]), S_OK);
    StreamCapability odd = caps[0];
    odd.width = 500;
    EXPECT_EQ(graph->setFormat(odd), E_FAIL);
}

// The picture for the screen comes from the frame itself: 32-bit whatever the
// samples' depth, bottom-up, the same decode as a sample, and a JPEG frame
// reduced by its decoder where the view still gets its own size.
TEST(Convert, TheScreenPictureComesStraightFromTheFrameReducedWhereTheViewAllows)
{
    struct Case {
        const char* fourcc;
        int depth; // of the samples
        int viewWidth, viewHeight;
        int width, height; // of the picture
    };
    const Case cases[] = {
        {"MJPG", 16, 935, 620, 640, 480}, // larger view: whole
        {"MJPG", 32, 320, 200, 320, 240}, // a half
        {"MJPG", 32, 100, 100, 160, 120}, // a quarter; an eighth would be too small
        {"MJPG", 32, 0, 0, 640, 480}, // no view yet
        {"YUYV", 24, 320, 240, 640, 480}, // only JPEG frames are decoded reduced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourcc) + " for " + std::to_string(c.viewWidth) + "x" + std::to_string(c.viewHeight));
        const uint32_t fourcc = v4l2_fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
        PatternMaker maker;
        ASSERT_TRUE(maker.configure(fourcc, 640, 480));
        std::vector<uint8_t> frame(640 * 480 * 4);
        frame.resize(maker.make(7, frame.data(), frame.size()));
        FrameConverter converter;
        ASSERT_TRUE(converter.configure({fourcc, 640, 480, 0, 0}, c.depth));
        VideoFrame picture;
        ASSERT_EQ(converter.convertForScreen(frame.data(), frame.size(), c.viewWidth, c.viewHeight, picture),
            ConvertResult::Converted);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.stride, c.width * 4);
        ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(c.width) * 4 * c.height);
        for (int channel : PixelAt(picture.pixels, c.width, c.height, 32, 1, 1)) {
            EXPECT_GE(channel, 230);
        }
        for (int channel : PixelAt(picture.pixels, c.width, c.height, 32, 1, c.height - 1)) {
            EXPECT_LT(channel, 200);
        }
        EXPECT_EQ(picture.pixels[3], 255);
        if (c.width == 640) {
            // Whole, it is the 32-bit sample to the byte.
            FrameConverter samples;
            ASSERT_TRUE(samples.configure({fourcc, 640, 480, 0, 0}, 32));
            std::vector<uint8_t> sample(samples.sampleBytes());
            ASSERT_EQ(samples.convert(frame.data(), frame.size(), sample.data()), ConvertResult::Converted);
            EXPECT_EQ(picture.pixels, sample);
        }
        EXPECT_EQ(converter.convertForScreen(frame.data(), frame.size() / 2, c.viewWidth, c.viewHeight, picture),
            fourcc == V4L2_PIX_FMT_MJPEG ? ConvertResult::Corrupt : ConvertResult::Short);
    }
}

// Every format the emulated cameras make reaches the callback as a sample of
// the grabber's depth, rows bottom-up: the picture's top left (the white box
// of the frame number) is the sample's last row.
TEST(Graph, EveryFormatReachesTheCallbackBottomUpAtEachDepth)
{
    struct Case {
        const char* fourcc;
        int depth;
    };
    const Case cases[] = {{"YUYV", 32}, {"YVYU", 32}, {"UYVY", 32}, {"NV12", 32}, {"NV21", 32}, {"YU12", 32},
        {"YV12", 32}, {"GREY", 32}, {"MJPG", 32}, {"MJPG", 24}, {"YUYV", 24}, {"NV12", 16}, {"MJPG", 16}};
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourcc) + " at " + std::to_string(c.depth));
        auto backend = Emulated(OneCamera(c.fourcc, kWidth, kHeight));
        auto graph = OpenGraph(backend, c.depth);
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 0;
        ASSERT_EQ(graph->connectedType(width, height, depth), S_OK);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(depth, c.depth);
        Collector collector;
        graph->setCallback(&collector);
        ASSERT_EQ(graph->run(), S_OK);
        ASSERT_TRUE(collector.waitFor(2));
        graph->stop();
        const std::vector<uint8_t> sample = collector.last();
        ASSERT_EQ(sample.size(), SampleRowBytes(kWidth, c.depth) * kHeight);
        for (int channel : PixelAt(sample, kWidth, kHeight, c.depth, 1, 1)) {
            EXPECT_GE(channel, 230);
        }
        for (int channel : PixelAt(sample, kWidth, kHeight, c.depth, 1, kHeight - 1)) {
            EXPECT_LT(channel, 200);
        }
        if (c.depth == 32) {
            EXPECT_EQ(sample[3], 255);
        }
        EXPECT_EQ(graph->framesDropped(), 0u);
    }
}

TEST(Graph, AnUnpluggedCameraQueuesDeviceLostAndPostsTheNotifyMessage)
{
    auto backend = Emulated(OneCamera("MJPG", 320, 240, R"(, "unplug_after_s": 0.5)"));
    auto graph = OpenGraph(backend);
    testing_support::RecordingTarget window;
    graph->setNotifyWindow(&window, kGraphMessage, 0);
    Collector collector;
    graph->setCallback(&collector);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(window.waitFor(kGraphMessage, 1, 10000ms));
    EXPECT_GT(collector.count(), 0);
    long code = 0;
    intptr_t param1 = -1;
    intptr_t param2 = -1;
    ASSERT_EQ(graph->getEvent(code, param1, param2), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(param2, 0); // removed
    EXPECT_EQ(graph->freeEventParams(code, param1, param2), S_OK);
    EXPECT_EQ(graph->getEvent(code, param1, param2), E_ABORT);
    EXPECT_EQ(graph->stop(), S_OK); // a device that is gone still stops
    EXPECT_EQ(window.count(kGraphMessage), 1u);
}

TEST(Graph, StopDuringStreamingEndsTheCallbacks)
{
    auto backend = Emulated(OneCamera("YUYV", 640, 480));
    auto graph = OpenGraph(backend);
    Collector collector;
    graph->setCallback(&collector);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(collector.waitFor(3));
    EXPECT_EQ(graph->stop(), S_OK);
    EXPECT_FALSE(graph->running());
    const int count = collector.count();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(collector.count(), count);
    // The device is free again: it streams anew.
    ASSERT_EQ(graph->run(), S_OK);
    EXPECT_TRUE(collector.waitFor(count + 2));
    // Stopped before the collector goes out of scope: it was made after the
    // graph, so it is destroyed first.
    EXPECT_EQ(graph->stop(), S_OK);
}

// A callback that wants samples only when told to.
class Choosy : public Collector {
public:
    bool wantsSample() const override { return wants.load(); }
    std::atomic<bool> wants {false};
};

bool Presented(testing_support::FakeVideoHost& host, int n)
{
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> guard(host.lock);
            if (host.presented >= n) {
                return true;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// No sample is made for a callback that does not want one, while every
// frame still reaches the screen, made for it (32-bit, decoded at half size
// for a view of half the frame's); once the callback wants samples, they
// come at the grabber's depth and the picture is made from them.
TEST(Graph, SamplesAreMadeOnlyWhenTheCallbackWantsThemAndTheScreenGetsEveryFrame)
{
    auto backend = Emulated(OneCamera("MJPG", 320, 240));
    testing_support::FakeVideoHost host(16);
    auto graph = OpenGraph(backend, 16);
    Choosy callback;
    graph->setCallback(&callback);
    graph->setOwner(&host);
    graph->setWindowPosition(0, 0, 160, 120);
    graph->setVisible(true);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(Presented(host, 3));
    EXPECT_EQ(callback.count(), 0);
    {
        std::lock_guard<std::mutex> guard(host.lock);
        ASSERT_TRUE(host.shown);
        EXPECT_EQ(host.shown->width, 160);
        EXPECT_EQ(host.shown->height, 120);
        EXPECT_EQ(host.shown->pixels.size(), 160u * 4 * 120);
    }
    callback.wants.store(true);
    ASSERT_TRUE(callback.waitFor(2));
    graph->stop();
    EXPECT_EQ(callback.last().size(), SampleRowBytes(320, 16) * 240);
    std::lock_guard<std::mutex> guard(host.lock);
    EXPECT_EQ(host.shown->width, 320);
    EXPECT_EQ(host.shown->stride, 320 * 4);
    EXPECT_EQ(graph->framesDropped(), 0u);
}

TEST(Graph, TheRendererShowsRgb32FramesAtTheWindowPosition)
{
    auto backend = Emulated(OneCamera("NV12", 320, 240));
    testing_support::FakeVideoHost host(24);
    auto graph = OpenGraph(backend, 24); // samples of 24 bits, the picture of 32
    Collector collector;
    graph->setCallback(&collector);
    graph->setOwner(&host);
    graph->setWindowPosition(0, 0, 100, 50);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(collector.waitFor(2));
    EXPECT_EQ(host.presented, 0); // not visible yet
    graph->setVisible(true);
    ASSERT_TRUE(collector.waitFor(collector.count() + 2));
    graph->setWindowPosition(0, 0, 935, 620);
    ASSERT_TRUE(collector.waitFor(collector.count() + 2));
    graph->stop();
    EXPECT_GE(host.cleared.load(), 1);
    std::lock_guard<std::mutex> guard(host.lock);
    ASSERT_TRUE(host.shown);
    const VideoFrame& frame = *host.shown;
    EXPECT_EQ(frame.w, 935);
    EXPECT_EQ(frame.h, 620);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
    EXPECT_EQ(frame.stride, 320 * 4);
    ASSERT_EQ(frame.pixels.size(), 320u * 4 * 240);
    for (int channel : PixelAt(frame.pixels, 320, 240, 32, 1, 1)) {
        EXPECT_GE(channel, 230);
    }
}

// Cameras of any size stream and paint: sizes narrower than the frame
// number, and odd sizes, whose last pixel has its chroma to itself.
TEST(Graph, SmallAndOddSizesStreamAndPaint)
{
    struct Case {
        const char* fourcc;
        int width;
        int height;
    };
    const Case cases[] = {{"NV12", 3, 3}, {"YU12", 5, 3}, {"UYVY", 7, 5}, {"NV21", 17, 9}, {"YUYV", 16, 16},
        {"YVYU", 9, 7}, {"YV12", 1, 1}, {"GREY", 5, 2}, {"MJPG", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourcc) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        auto backend = Emulated(OneCamera(c.fourcc, c.width, c.height));
        testing_support::FakeVideoHost host;
        auto graph = OpenGraph(backend);
        Collector collector;
        graph->setCallback(&collector);
        graph->setOwner(&host);
        graph->setWindowPosition(0, 0, 100, 50);
        graph->setVisible(true);
        ASSERT_EQ(graph->run(), S_OK);
        ASSERT_TRUE(collector.waitFor(3));
        graph->stop();
        EXPECT_EQ(graph->framesDropped(), 0u);
        const std::vector<uint8_t> sample = collector.last();
        ASSERT_EQ(sample.size(), SampleRowBytes(c.width, 32) * c.height);
        if (std::string(c.fourcc) != "MJPG") {
            // The top left pixel is the white box of the frame number, or
            // on the smallest pictures the grey block or the light bar:
            // light in all three colours (chroma put in the wrong place
            // would tint it).
            for (int channel : PixelAt(sample, c.width, c.height, 32, 0, 0)) {
                EXPECT_GE(channel, 100);
            }
        }
        std::lock_guard<std::mutex> guard(host.lock);
        ASSERT_TRUE(host.shown);
        EXPECT_EQ(host.shown->width, c.width);
        EXPECT_EQ(host.shown->height, c.height);
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUVA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZUVA_ADDRESS_SANITIZER 1
#endif

// Cameras that come and go leave nothing behind: 50 of them, each plugged
// in, streamed, unplugged and released, one after the other.
TEST(EmulatedCameras, ArrivalsAndUnplugsGiveTheMemoryBack)
{
    constexpr int kCameras = 50;
    constexpr double kEvery = 0.3; // seconds between arrivals
    constexpr double kPlugged = 0.25; // seconds each camera stays
    const auto arrival = [](int i) { return 0.1 + kEvery * i; };
    std::string json = R"({"cameras": [)";
    for (int i = 0; i < kCameras; ++i) {
        json += std::string(i > 0 ? "," : "") + R"({"name": "Cam)" + std::to_string(i) + R"(", "serial": ")"
            + std::to_string(i) + R"(", "formats": [{"fourcc": "YUYV", "width": 640, "height": 480, "fps": [30]}],
            "arrive_after_s": )"
            + std::to_string(arrival(i)) + R"(, "unplug_after_s": )" + std::to_string(kPlugged) + "}";
    }
    const auto began = std::chrono::steady_clock::now(); // a little before the cameras' clock
    auto backend = Emulated(json + "]}");
    double settled = 0;
    int cycles = 0;
    for (int i = 0; i < kCameras; ++i) {
        SCOPED_TRACE("camera " + std::to_string(i));
        std::vector<VideoInputDevice> devices;
        // Until the camera is unplugged: one that a loaded machine missed
        // is passed over, so that the next ones are not missed too.
        const auto until = began
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(arrival(i) + kPlugged));
        while (std::chrono::steady_clock::now() < until) {
            if (EnumerateVideoInputs(*backend, devices) == S_OK
                && devices[0].friendlyName == "Cam" + std::to_string(i)) {
                break;
            }
            devices.clear();
            std::this_thread::sleep_for(5ms);
        }
        if (devices.empty()) {
            continue; // a loaded machine came too late for this one
        }
        testing_support::RecordingTarget window;
        Collector collector;
        auto graph = std::make_unique<CaptureGraph>(backend);
        graph->setNotifyWindow(&window, kGraphMessage, 0);
        graph->setCallback(&collector);
        // Each step fails once the camera is gone, as it may be already.
        if (graph->addSource(devices[0].node) == S_OK && graph->setGrabberDepth(32) == S_OK && graph->render() == S_OK
            && graph->run() == S_OK) {
            // Unplugged while it streams.
            ASSERT_TRUE(window.waitFor(kGraphMessage, 1, 10s));
            ++cycles;
        }
        graph->stop();
        graph.reset();
        if (cycles == 5) {
            settled = ResidentMb();
        }
    }
    std::printf("%d of %d cameras streamed and unplugged; resident memory %.1f MB after the 5th, %.1f MB after the "
                "last\n",
        cycles, kCameras, settled, ResidentMb());
    EXPECT_GE(cycles, kCameras / 2) << "the machine was too slow for the cameras' schedule";
#if defined(ZUVA_ADDRESS_SANITIZER)
    // The sanitizer keeps freed memory in quarantine: resident memory tells
    // nothing there.
    (void)settled;
#else
    // Each camera's frames and picture took about 4 MB.
    EXPECT_LT(ResidentMb() - settled, 8.0) << "from " << settled << " MB";
#endif
}

TEST(EmulatedCameras, FilesThatCannotBeUsedAreRefusedWithAReason)
{
    // Nested past the JSON library's stack limit, which makes it throw.
    const std::string deep = R"({"cameras": )" + std::string(1001, '[') + std::string(1001, ']') + "}";
    const char* files[] = {
        deep.c_str(),
        "not json",
        R"({"cameras": {}})",
        R"({"cameras": [{"name": "Cam", "formats": []}]})",
        R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "H264", "width": 64, "height": 48, "fps": [30]}]}]})",
        R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "YUYV", "width": 0, "height": 48, "fps": [30]}]}]})",
        R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "MJPG", "width": 60000, "height": 60000, "fps": [30]}]}]})",
        R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "YUYV", "min_width": 16, "min_height": 16,
            "max_width": 16, "max_height": 100000, "fps": [30]}]}]})",
        R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "YUYV", "width": 64, "height": 48, "fps": []}]}]})",
        R"({"cameras": [{"name": "Cam", "formats": [{"fourcc": "YUYV", "width": 64, "height": 48, "fps": [30]}],
            "unplug_after_s": -1}]})",
    };
    for (const char* file : files) {
        std::vector<EmulatedCamera> cameras;
        std::string error;
        EXPECT_FALSE(ParseEmulatedCameras(file, cameras, error)) << file;
        EXPECT_FALSE(error.empty()) << file;
    }
    // A file that cannot be read gives no camera, and no real one either.
    auto backend = MakeEmulatedBackendFromFile("/nonexistent/cameras.json");
    std::vector<VideoInputDevice> devices;
    EXPECT_EQ(EnumerateVideoInputs(*backend, devices), VFW_E_NOT_FOUND);
}

} // namespace
