#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/common.h"
#include "capture/usb_camera.h"
#include "media/recording.h"
#include "platform/capture/emulated/emulated_cameras.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/platform/capture/fake_video_host.h"
#include "tests/support/camera_modes.h"
#include "tests/support/context_reads.h"
#include "tests/support/recording_target.h"
#include "tests/support/temp_dir.h"
#include "wifi/wifi_camera.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

using media_test::LeU32;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

using testing_support::UseCameraMode;

namespace {

// The two camera kinds and the router over them, as the main window makes
// them.
struct Cameras {
    explicit Cameras(AppContext& context, std::unique_ptr<UsbCapture> capture = nullptr)
        : usb(context, std::move(capture))
        , wifi(context)
        , router(context, usb, wifi)
    {
    }
    UsbCamera usb;
    WifiCamera wifi;
    CameraController router;
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// A 32-bit BGRX sample whose quality-100 JPEG is well over 4096 bytes.
std::vector<uint8_t> NoisySample(int width, int height, uint32_t seed = 1)
{
    std::vector<uint8_t> sample(static_cast<size_t>(width) * height * 4);
    for (uint8_t& byte : sample) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return sample;
}

// Frames, index and sizes of a finished file agree.
void ExpectFinishedAvi(const std::string& path, uint32_t width, uint32_t height, uint32_t usPerFrame)
{
    SCOPED_TRACE(path);
    const std::string file = ReadFileBytes(path);
    media_test::CheckFinishedAvi(file);
    EXPECT_EQ(LeU32(file, 32), usPerFrame);
    EXPECT_EQ(LeU32(file, 64), width);
    EXPECT_EQ(LeU32(file, 68), height);
}

class CameraRouterTest : public ::testing::Test {
protected:
    CameraRouterTest()
    {
        context.SetSaveFolder(AnsiToWide(dir.file("pictures/")));
        cameras = std::make_unique<Cameras>(context);
        cameras->wifi.playShutter = [this] { ++sounds; };
        cameras->usb.grabberCallback.playShutter = [this] { ++sounds; };
        SampleGrabberCallback& grabber = cameras->usb.grabberCallback;
        grabber.frameWidth = 64;
        grabber.frameHeight = 48;
        grabber.bitDepth = 32;
        cameras->usb.capture().currentWidth = 64;
        cameras->usb.capture().currentHeight = 48;
        // The rate the device tells: the header's.
        cameras->usb.capture().currentFrameRate = 25.0;
    }

    RecordingResult Start(const std::string& name)
    {
        sys::MutexLock guard(cameras->router.recordingLock());
        return cameras->router.startRecording(AnsiToWide(dir.file(name)));
    }
    RecordingResult Stop()
    {
        sys::MutexLock guard(cameras->router.recordingLock());
        return cameras->router.stopRecording(u"");
    }

    FrameAppend AppendLatest(const std::string& frame)
    {
        context.latestFrame.publish(std::string(frame));
        sys::MutexLock guard(cameras->router.recordingLock());
        return cameras->router.appendLatestFrame();
    }

    TempDir dir;
    AppContext context;
    std::unique_ptr<Cameras> cameras;
    std::atomic<int> sounds {0};
};

TEST_F(CameraRouterTest, WithoutACameraNothingHappens)
{
    cameras->router.takeSnapshot();
    EXPECT_EQ(cameras->usb.grabberCallback.snapshotPending.load(), 0);
    EXPECT_FALSE(cameras->wifi.stream.snapshotPending);
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(Start("none.avi"), RecordingResult::NoCamera);
    EXPECT_EQ(Stop(), RecordingResult::NoCamera);
    EXPECT_FALSE(context.recording);
    EXPECT_TRUE(ReadFileBytes(dir.file("none.avi")).empty());
    EXPECT_FALSE(cameras->router.open(640, 480));
}

TEST_F(CameraRouterTest, UsbSnapshotIsTheNextSampleAsABitmap)
{
    UseCameraMode(cameras->router.modes, CameraMode::Usb);
    SampleGrabberCallback& grabber = cameras->usb.grabberCallback;
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    EXPECT_FALSE(grabber.wantsSample()); // the graph makes no sample for it
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_FALSE);

    cameras->router.takeSnapshot();
    cameras->router.takeSnapshot(); // absorbed into the pending one
    EXPECT_TRUE(grabber.wantsSample());
    EXPECT_EQ(sounds, 0); // the USB sound comes with the file
    EXPECT_EQ(grabber.BufferCB(0.0, nullptr, 0), E_POINTER);
    EXPECT_EQ(grabber.snapshotPending.load(), 1); // the next sample is tried
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_OK);
    EXPECT_EQ(grabber.snapshotPending.load(), 0);
    EXPECT_FALSE(grabber.wantsSample());
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_FALSE);

    // The folder was made; the name follows the bitmap pattern.
    const std::vector<std::string> files = FilesIn(dir.file("pictures"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size(), std::string("2024-05-06-07-0809012.bmp").size()) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".bmp");
    const std::string file = ReadFileBytes(dir.file("pictures/" + files[0]));
    ASSERT_EQ(file.size(), 54 + sample.size());
    EXPECT_EQ(std::memcmp(file.data() + 54, sample.data(), sample.size()), 0);
}

TEST_F(CameraRouterTest, WifiSnapshotHandsThePathToTheReceiverOnce)
{
    UseCameraMode(cameras->router.modes, CameraMode::Wifi);
    cameras->router.takeSnapshot();
    ASSERT_TRUE(cameras->wifi.stream.snapshotPending);
    const std::string first = cameras->wifi.stream.snapshotPath;
    EXPECT_EQ(first.rfind(dir.file("pictures/"), 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".jpg");
    EXPECT_EQ(first.size(), dir.file("pictures/").size() + std::string("2024-05-06-07-08-09-012.jpg").size());

    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cameras->router.takeSnapshot(); // absorbed: the first path stands, the sound still plays
    EXPECT_EQ(cameras->wifi.stream.snapshotPath, first);
    EXPECT_EQ(sounds, 2);

    // The receiver writes the next whole frame there.
    const std::string stream = "--boundary\r\n\xFF\xD8 frame bytes \xFF\xD9--boundary\r\n\xFF\xD8";
    CHttpMjpegData::onStreamData(const_cast<char*>(stream.data()), 1, stream.size(), &cameras->wifi.stream);
    EXPECT_FALSE(cameras->wifi.stream.snapshotPending);
    EXPECT_EQ(ReadFileBytes(first), "\xFF\xD8 frame bytes \xFF\xD9");
}

TEST_F(CameraRouterTest, UsbRecordingEncodesEachSampleAndAlsoTakesASnapshot)
{
    UseCameraMode(cameras->router.modes, CameraMode::Usb);
    ASSERT_EQ(Start("usb.avi"), RecordingResult::Done);
    ASSERT_TRUE(context.recording);
    SampleGrabberCallback& grabber = cameras->usb.grabberCallback;
    EXPECT_TRUE(grabber.wantsSample());
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    const double captured = SteadySeconds();
    EXPECT_EQ(grabber.BufferCB(captured, sample.data(), static_cast<long>(sample.size())), S_FALSE);
    const std::string bottomUpFrame = testing_support::LatestFrame(context);
    ASSERT_GT(bottomUpFrame.size(), 4096u);

    // The same picture delivered top-down gives the same JPEG.
    std::vector<uint8_t> topDown(sample.size());
    for (int row = 0; row < 48; ++row) {
        std::memcpy(&topDown[row * 64 * 4], &sample[(47 - row) * 64 * 4], 64 * 4);
    }
    grabber.frameHeight = -48;
    cameras->router.takeSnapshot();
    EXPECT_EQ(grabber.BufferCB(captured + 1 / 25.0, topDown.data(), static_cast<long>(topDown.size())), S_OK);
    EXPECT_EQ(testing_support::LatestFrame(context), bottomUpFrame);
    EXPECT_EQ(FilesIn(dir.file("pictures")).size(), 1u);

    ASSERT_EQ(Stop(), RecordingResult::Done);
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    ExpectFinishedAvi(dir.file("usb.avi"), 64, 48, 40000);
    // Both, and the newest repeated up to the stop when this ran slowly.
    const uint32_t frames = LeU32(ReadFileBytes(dir.file("usb.avi")), 48);
    EXPECT_GE(frames, 2u);
    if (media_test::HaveTool("ffprobe")) {
        EXPECT_EQ(media_test::ProbeVideo(dir.file("usb.avi")),
            "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=25/1\nnb_read_frames=" + std::to_string(frames)
                + "\n");
    }
}

TEST_F(CameraRouterTest, WifiRecordingIsTheContextsOneWriter)
{
    UseCameraMode(cameras->router.modes, CameraMode::Wifi);
    cameras->wifi.stream.frameWidth = 320;
    cameras->wifi.stream.frameHeight = 240;
    ASSERT_EQ(Start("wifi1.avi"), RecordingResult::Done);
    EXPECT_TRUE(context.recording);
    EXPECT_NE(testing_support::RecordingFile(context), nullptr);
    EXPECT_EQ(cameras->wifi.stream.aviPath, dir.file("wifi1.avi"));
    // The recording clock's tick: nothing before the first frame, then the
    // newest frame.
    EXPECT_EQ(AppendLatest(""), FrameAppend::Nothing);
    EXPECT_EQ(AppendLatest(std::string(5000, 'f')), FrameAppend::Appended);
    // Starting again finishes the first file.
    ASSERT_EQ(Start("wifi2.avi"), RecordingResult::Done);
    ExpectFinishedAvi(dir.file("wifi1.avi"), 320, 240, 100000);
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("wifi1.avi")), 48), 1u);

    EXPECT_EQ(AppendLatest(std::string(5000, 'g')), FrameAppend::Appended);
    ASSERT_EQ(Stop(), RecordingResult::Done);
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    ExpectFinishedAvi(dir.file("wifi2.avi"), 320, 240, 100000);
    EXPECT_EQ(Stop(), RecordingResult::Done); // nothing open: nothing to close

    // A file that cannot be opened leaves no recording.
    ASSERT_EQ(Start("missing/wifi3.avi"), RecordingResult::Failed);
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
}

// Each writer is closed exactly once, whichever way the recording ends: a
// new recording of the other kind after the mode changed, a stop after the
// camera went, or the router going away.
TEST_F(CameraRouterTest, EveryWriterIsFinishedOnceAcrossModes)
{
    const std::string frame(5000, 'f');
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    UseCameraMode(cameras->router.modes, CameraMode::Wifi);
    ASSERT_EQ(Start("a.avi"), RecordingResult::Done);
    ASSERT_EQ(AppendLatest(frame), FrameAppend::Appended);
    UseCameraMode(cameras->router.modes, CameraMode::Usb);
    ASSERT_EQ(Start("b.avi"), RecordingResult::Done);
    ExpectFinishedAvi(dir.file("a.avi"), 0, 0, 100000);
    ASSERT_TRUE(context.recording);
    cameras->usb.grabberCallback.BufferCB(SteadySeconds(), sample.data(), static_cast<long>(sample.size()));

    UseCameraMode(cameras->router.modes, CameraMode::Wifi);
    ASSERT_EQ(Start("c.avi"), RecordingResult::Done);
    ExpectFinishedAvi(dir.file("b.avi"), 64, 48, 40000);
    ASSERT_EQ(AppendLatest(frame), FrameAppend::Appended);
    // The camera gone just before the stop (the mode cleared first): the
    // stop still finishes the file.
    UseCameraMode(cameras->router.modes, CameraMode::None);
    EXPECT_EQ(Stop(), RecordingResult::NoCamera);
    EXPECT_FALSE(context.recording);
    ExpectFinishedAvi(dir.file("c.avi"), 0, 0, 100000);

    // A recording that got no frame leaves no file.
    UseCameraMode(cameras->router.modes, CameraMode::Wifi);
    ASSERT_EQ(Start("empty.avi"), RecordingResult::Done);
    EXPECT_EQ(Stop(), RecordingResult::Done);
    EXPECT_NE(::access(dir.file("empty.avi").c_str(), F_OK), 0);

    ASSERT_EQ(Start("d.avi"), RecordingResult::Done);
    ASSERT_EQ(AppendLatest(frame), FrameAppend::Appended);
    cameras.reset();
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    ExpectFinishedAvi(dir.file("d.avi"), 0, 0, 100000);
}

// The capture thread delivers samples as fast as it can while the user
// starts and stops: no frame goes into a closed writer, and every file ends
// with an index that names each of its frames.
TEST_F(CameraRouterTest, StopRacingTheCaptureThreadKeepsEveryFileWhole)
{
    UseCameraMode(cameras->router.modes, CameraMode::Usb);
    std::atomic<bool> done {false};
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    std::thread capture([&] {
        while (!done) {
            cameras->usb.grabberCallback.BufferCB(SteadySeconds(), sample.data(), static_cast<long>(sample.size()));
        }
    });
    constexpr int kFiles = 15;
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_EQ(Start("race" + std::to_string(i) + ".avi"), RecordingResult::Done);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(Stop(), RecordingResult::Done);
    }
    done = true;
    capture.join();
    uint32_t frames = 0;
    for (int i = 0; i < kFiles; ++i) {
        // A recording the samples missed altogether leaves no file.
        const std::string path = dir.file("race" + std::to_string(i) + ".avi");
        if (::access(path.c_str(), F_OK) == 0) {
            ExpectFinishedAvi(path, 64, 48, 40000);
            frames += LeU32(ReadFileBytes(path), 48);
        }
    }
    EXPECT_GT(frames, 0u); // the samples did race the stops
}

// 8-bit samples carry palette indexes without their palette: neither
// recorded nor saved, while the request is still answered.
TEST_F(CameraRouterTest, EightBitSamplesAreNeitherRecordedNorSaved)
{
    UseCameraMode(cameras->router.modes, CameraMode::Usb);
    SampleGrabberCallback& grabber = cameras->usb.grabberCallback;
    grabber.bitDepth = 8;
    ASSERT_EQ(Start("eight.avi"), RecordingResult::Done);
    cameras->router.takeSnapshot();
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), 64 * 48), S_OK);
    EXPECT_EQ(grabber.snapshotPending.load(), 0);
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(FilesIn(dir.file("pictures")).empty());
    EXPECT_TRUE(testing_support::LatestFrame(context).empty());
    ASSERT_EQ(Stop(), RecordingResult::Done);
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("eight.avi")), 48), 0u);
}

// ------------------------------------------------- USB cameras, streaming

constexpr UINT kGraphEvent = 0x8000 + 100;

// The router over one emulated USB camera, opened in mode 1.
class UsbStreamingTest : public ::testing::Test {
protected:
    void Open(const std::string& camera, capture::VideoHost* host = nullptr)
    {
        std::vector<capture::EmulatedCamera> emulated;
        std::string error;
        ASSERT_TRUE(capture::ParseEmulatedCameras(R"({"cameras": [)" + camera + "]}", emulated, error)) << error;
        context.SetSaveFolder(AnsiToWide(dir.file("pictures/")));
        cameras = std::make_unique<Cameras>(
            context, std::make_unique<UsbCapture>(capture::MakeEmulatedBackend(std::move(emulated))));
        cameras->usb.grabberCallback.playShutter = [] {};
        cameras->usb.setWindows(&window, host);
        UseCameraMode(cameras->router.modes, CameraMode::Usb);
        ASSERT_EQ(cameras->usb.capture().enumerateDevices(), S_FALSE);
        ASSERT_TRUE(cameras->router.open(935, 620));
    }

    // Waits until pred holds, at most 10 s.
    static bool Eventually(const std::function<bool()>& pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Frames that reached the recording so far (each becomes latestFrame).
    bool WaitForRecordedFrames(int n)
    {
        int seen = 0;
        std::string last;
        return Eventually([&] {
            const std::string latest = testing_support::LatestFrame(context);
            if (latest != last) {
                last = latest;
                ++seen;
            }
            return seen >= n;
        });
    }

    RecordingResult Record(const std::string& name, bool start)
    {
        sys::MutexLock guard(cameras->router.recordingLock());
        return start ? cameras->router.startRecording(AnsiToWide(dir.file(name))) : cameras->router.stopRecording(u"");
    }

    TempDir dir;
    AppContext context;
    testing_support::RecordingTarget window;
    std::unique_ptr<Cameras> cameras;
};

std::string UsbCamera(const std::string& fourcc, int width, int height, const std::string& extra = "")
{
    return R"({"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": ")" + fourcc + R"(", "width": )"
        + std::to_string(width) + R"(, "height": )" + std::to_string(height) + R"(, "fps": [30]}])" + extra + "}";
}

// nb_read_frames of ffprobe's answer, after the fixed fields.
void ExpectPlayableMjpeg(const std::string& path, int width, int height)
{
    if (!media_test::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    const std::string probe = media_test::ProbeVideo(path);
    const std::string head = "codec_name=mjpeg\nwidth=" + std::to_string(width) + "\nheight=" + std::to_string(height)
        + "\nr_frame_rate=30/1\nnb_read_frames=[1-9][0-9]*\n";
    EXPECT_TRUE(std::regex_match(probe, std::regex(head))) << probe;
}

TEST_F(UsbStreamingTest, ARecordingPlaysAsMjpegAtTheCamerasRateWithTheCurrentFormatsSize)
{
    Open(UsbCamera("YUYV", 320, 240));
    EXPECT_EQ(cameras->router.currentFormatName(), u"YUY2-320*240-30FPS");
    ASSERT_EQ(Record("usb.avi", true), RecordingResult::Done);
    ASSERT_TRUE(WaitForRecordedFrames(5));
    ASSERT_EQ(Record("", false), RecordingResult::Done);
    ExpectFinishedAvi(dir.file("usb.avi"), 320, 240, 33333);
    ExpectPlayableMjpeg(dir.file("usb.avi"), 320, 240);
}

TEST_F(UsbStreamingTest, ASnapshotBitmapReadsPixelExactInImageMagickAndUpright)
{
    Open(UsbCamera("MJPG", 320, 240));
    cameras->router.takeSnapshot();
    std::string file;
    ASSERT_TRUE(Eventually([&] {
        const std::vector<std::string> files = FilesIn(dir.file("pictures"));
        file = files.empty() ? "" : ReadFileBytes(dir.file("pictures/" + files[0]));
        return file.size() == 54 + 320 * 240 * 4;
    }));
    EXPECT_EQ(LeU32(file, 18), 320u);
    EXPECT_EQ(LeU32(file, 22), 240u); // positive: bottom-up
    if (!media_test::HaveTool("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const std::vector<std::string> files = FilesIn(dir.file("pictures"));
    const std::string rgb = media_test::RunCommand(
        "convert " + media_test::Quote(dir.file("pictures/" + files[0])) + " -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t in = 54 + (static_cast<size_t>(239 - y) * 320 + x) * 4;
            const size_t out = (static_cast<size_t>(y) * 320 + x) * 3;
            ASSERT_EQ(rgb[out], file[in + 2]) << x << "," << y;
            ASSERT_EQ(rgb[out + 1], file[in + 1]) << x << "," << y;
            ASSERT_EQ(rgb[out + 2], file[in]) << x << "," << y;
        }
    }
    // Upright: the white box of the frame number at the top left, the
    // darker shade at the bottom.
    EXPECT_GE(static_cast<uint8_t>(rgb[3 * (320 + 1)]), 230);
    EXPECT_LT(static_cast<uint8_t>(rgb[3 * 320 * 239]), 200);
}

TEST_F(UsbStreamingTest, UnpluggingDuringARecordingPostsTheGraphEventAndLeavesAPlayableFile)
{
    Open(UsbCamera("MJPG", 320, 240, R"(, "unplug_after_s": 1.0)"));
    ASSERT_EQ(Record("lost.avi", true), RecordingResult::Done);
    ASSERT_TRUE(window.waitFor(kGraphEvent, 1, std::chrono::milliseconds(10000)));
    long code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = -1;
    UsbCapture& usb = cameras->usb.capture();
    ASSERT_EQ(usb.getEvent(code, param1, param2), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(param2, 0);
    EXPECT_EQ(usb.getEvent(code, param1, param2), E_ABORT);
    ASSERT_EQ(Record("", false), RecordingResult::Done);
    ExpectPlayableMjpeg(dir.file("lost.avi"), 320, 240);
    // The window's part: tear down and look again; the camera is gone.
    usb.teardown();
    EXPECT_FALSE(usb.hasMediaEvents());
    EXPECT_EQ(usb.getEvent(code, param1, param2), E_POINTER);
    EXPECT_TRUE(usb.createGraphObjects());
    EXPECT_EQ(usb.enumerateDevices(), VFW_E_NOT_FOUND);
}

// The rate chosen is the rate the camera streams and the file states.
TEST_F(UsbStreamingTest, AChosenRateIsStreamedAndWritten)
{
    // Shown, so that every frame is converted and counted.
    testing_support::FakeVideoHost host(32);
    Open(R"({"name": "USB Camera", "serial": "A1", "formats": [
        {"fourcc": "MJPG", "width": 320, "height": 240, "fps": [30, 15]}]})",
        &host);
    cameras->router.applyChosenFormat(u"MJPG-320*240-15FPS");
    EXPECT_EQ(cameras->router.currentFormatName(), u"MJPG-320*240-15FPS");
    const capture::CaptureGraph* graph = cameras->usb.capture().graph();
    const uint64_t before = graph->samplesDelivered();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint64_t delivered = graph->samplesDelivered() - before;
    // 30 at 15 a second (a loaded machine loses some), not 60.
    EXPECT_GE(delivered, 10u);
    EXPECT_LE(delivered, 33u);
    ASSERT_EQ(Record("fifteen.avi", true), RecordingResult::Done);
    ASSERT_TRUE(WaitForRecordedFrames(3));
    ASSERT_EQ(Record("", false), RecordingResult::Done);
    ExpectFinishedAvi(dir.file("fifteen.avi"), 320, 240, 66667);
    cameras.reset(); // stops streaming before the host goes
}

// The grabber is asked for the display's depth; the renderer always gets
// 32-bit frames, placed where resizeVideo says.
TEST_F(UsbStreamingTest, SamplesFollowTheDisplayDepthAndResizeMovesThePicture)
{
    for (const int depth : {32, 24, 16}) {
        SCOPED_TRACE(depth);
        testing_support::FakeVideoHost host(depth);
        Open(UsbCamera("YUYV", 320, 240), &host);
        const SampleGrabberCallback& grabber = cameras->usb.grabberCallback;
        EXPECT_EQ(grabber.bitDepth, depth);
        EXPECT_EQ(grabber.frameWidth, 320);
        EXPECT_EQ(grabber.frameHeight, 240);
        ASSERT_TRUE(Eventually([&] { return host.shownSize() == std::pair(935, 620); }));
        cameras->router.resizeVideo(1855, 937);
        ASSERT_TRUE(Eventually([&] { return host.shownSize() == std::pair(1855, 937); }));
        UseCameraMode(cameras->router.modes, CameraMode::Wifi);
        cameras->router.resizeVideo(100, 100); // WiFi mode: nothing
        const int before = [&] {
            std::lock_guard<std::mutex> guard(host.lock);
            return host.presented;
        }();
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard<std::mutex> guard(host.lock);
            return host.presented > before + 2;
        }));
        EXPECT_EQ(host.shownSize(), std::pair(1855, 937));
        cameras.reset(); // stops streaming before the host goes
    }
}

// Opening again tears the first graph down (else the device would still
// be busy) and streams anew; teardown in the middle of streaming returns.
TEST_F(UsbStreamingTest, OpeningTwiceRebuildsTheGraphAndTeardownStopsStreaming)
{
    Open(UsbCamera("NV12", 320, 240));
    ASSERT_EQ(Record("twice.avi", true), RecordingResult::Done);
    ASSERT_TRUE(WaitForRecordedFrames(2));
    ASSERT_TRUE(cameras->router.open(935, 620));
    EXPECT_TRUE(cameras->usb.capture().graphBuilt);
    ASSERT_TRUE(WaitForRecordedFrames(2));
    cameras->usb.capture().teardown();
    EXPECT_FALSE(cameras->usb.capture().graphBuilt);
    const std::string last = testing_support::LatestFrame(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(testing_support::LatestFrame(context), last); // no frame after the teardown
    ASSERT_EQ(Record("", false), RecordingResult::Done);
    ExpectFinishedAvi(dir.file("twice.avi"), 320, 240, 33333);
}

} // namespace
