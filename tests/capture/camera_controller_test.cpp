/*
 * Tests a CameraController without a real camera, by calling its grabber callback's BufferCB with
 * samples or passing bytes to its MJPEG receiver, then checking the pictures folder, the AVI files
 * and the shared AppContext. The fixture fixes the grabber at 64×48 32-bit and counts shutter
 * sounds from both the controller's and the grabber's hooks. Start and Stop hold the controller's
 * recording lock around startRecording and stopRecording, so a capture thread calling BufferCB
 * meets each start or stop as one step. Finished AVIs are judged by fields at fixed offsets in the
 * main AVI header.
 */
#include "app/app_context.h"
#include "app/common.h"
#include "capture/camera_controller.h"
#include "media/recording.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/support/context_reads.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using media_test::LeU32;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// Names come in readdir order, unsorted; any name starting with '.' is skipped, which drops "."
// and ".." as well as hidden files. A folder that cannot be opened gives an empty list.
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
    // Computed in size_t so a large width times height cannot overflow int; 64×48 gives 12288
    // bytes.
    std::vector<uint8_t> sample(static_cast<size_t>(width) * height * 4);
    for (uint8_t& byte : sample) {
        // A linear congruential step per byte, keeping its top 8 bits, whose period is longer than
        // that of the low bits. The same seed always gives the same bytes.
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
    // Offset 32 is the microseconds per frame, 64 and 68 the width and height; offset 48, read by
    // the tests, is the frame count.
    EXPECT_EQ(LeU32(file, 32), usPerFrame);
    EXPECT_EQ(LeU32(file, 64), width);
    EXPECT_EQ(LeU32(file, 68), height);
}

class CameraControllerTest : public ::testing::Test {
protected:
    CameraControllerTest()
    {
        context.SetSaveFolder(AnsiToWide(dir.file("pictures/")));
        controller = std::make_unique<CameraController>(context);
        // Both hooks add to the same atomic counter, since BufferCB may run on another thread.
        controller->playShutter = [this] { ++sounds; };
        controller->grabberCallback.playShutter = [this] { ++sounds; };
        SampleGrabberCallback& grabber = controller->grabberCallback;
        grabber.frameWidth = 64;
        grabber.frameHeight = 48;
        grabber.bitDepth = 32;
        // Keeps the USB size equal to the grabber's, so a USB recording's header says 64×48.
        controller->usb().currentWidth = 64;
        controller->usb().currentHeight = 48;
    }

    int Start(const std::string& name)
    {
        sys::MutexLock guard(controller->recordingLock());
        return controller->startRecording(AnsiToWide(dir.file(name)));
    }
    int Stop()
    {
        sys::MutexLock guard(controller->recordingLock());
        return controller->stopRecording(u"");
    }

    TempDir dir;
    AppContext context;
    std::unique_ptr<CameraController> controller;
    // Atomic because the race test's capture thread can play the grabber's sound.
    std::atomic<int> sounds {0};
};

TEST_F(CameraControllerTest, WithoutACameraNothingHappens)
{
    controller->takeSnapshot();
    EXPECT_EQ(controller->grabberCallback.snapshotPending.load(), 0);
    EXPECT_FALSE(controller->stream.snapshotPending);
    EXPECT_EQ(sounds, 0);
    // With no camera mode chosen, starting and stopping both return -1 and create no file.
    EXPECT_EQ(Start("none.avi"), -1);
    EXPECT_EQ(Stop(), -1);
    EXPECT_FALSE(context.recording);
    EXPECT_TRUE(ReadFileBytes(dir.file("none.avi")).empty());
    EXPECT_FALSE(controller->open(640, 480));
}

TEST_F(CameraControllerTest, UsbSnapshotIsTheNextSampleAsABitmap)
{
    controller->mode = CameraController::kUsbCamera;
    SampleGrabberCallback& grabber = controller->grabberCallback;
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    // With no snapshot pending and no recording, a sample is passed over and S_FALSE returned.
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_FALSE);

    controller->takeSnapshot();
    // The pending count stays at 1, so a single file comes of both requests.
    controller->takeSnapshot(); // absorbed into the pending one
    EXPECT_EQ(sounds, 0); // the USB sound comes with the file
    // A null buffer fails with E_POINTER and leaves the request pending for the next sample.
    EXPECT_EQ(grabber.BufferCB(0.0, nullptr, 0), E_POINTER);
    EXPECT_EQ(grabber.snapshotPending.load(), 1); // the next sample is tried
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_OK);
    EXPECT_EQ(grabber.snapshotPending.load(), 0);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_FALSE);

    // The folder was made; the name follows the bitmap pattern.
    const std::vector<std::string> files = FilesIn(dir.file("pictures"));
    ASSERT_EQ(files.size(), 1u);
    // Only the name's length is compared with the pattern, so the time in it does not matter.
    EXPECT_EQ(files[0].size(), std::string("2024-05-06-07-0809012.bmp").size()) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".bmp");
    const std::string file = ReadFileBytes(dir.file("pictures/" + files[0]));
    // 54 bytes are the BMP file header (14) and info header (40); the sample follows unchanged.
    ASSERT_EQ(file.size(), 54 + sample.size());
    EXPECT_EQ(std::memcmp(file.data() + 54, sample.data(), sample.size()), 0);
}

TEST_F(CameraControllerTest, WifiSnapshotHandsThePathToTheReceiverOnce)
{
    controller->mode = CameraController::kWifiCamera;
    controller->takeSnapshot();
    ASSERT_TRUE(controller->stream.snapshotPending);
    const std::string first = controller->stream.snapshotPath;
    EXPECT_EQ(first.rfind(dir.file("pictures/"), 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".jpg");
    EXPECT_EQ(first.size(), dir.file("pictures/").size() + std::string("2024-05-06-07-08-09-012.jpg").size());

    // Lets time move on, so a second path taken now would differ from the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    controller->takeSnapshot(); // absorbed: the first path stands, the sound still plays
    EXPECT_EQ(controller->stream.snapshotPath, first);
    // Unlike USB, the Wi-Fi sound plays at each request, so two requests give two sounds.
    EXPECT_EQ(sounds, 2);

    // The receiver writes the next whole frame there.
    const std::string stream = "--boundary\r\n\xFF\xD8 frame bytes \xFF\xD9--boundary\r\n\xFF\xD8";
    // A write callback taking a size, a count and the receiver as user data; the bytes are passed
    // as count with size 1.
    CHttpMjpegData::onStreamData(const_cast<char*>(stream.data()), 1, stream.size(), &controller->stream);
    EXPECT_FALSE(controller->stream.snapshotPending);
    EXPECT_EQ(ReadFileBytes(first), "\xFF\xD8 frame bytes \xFF\xD9");
}

TEST_F(CameraControllerTest, UsbRecordingEncodesEachSampleAndAlsoTakesASnapshot)
{
    controller->mode = CameraController::kUsbCamera;
    ASSERT_EQ(Start("usb.avi"), 0);
    ASSERT_TRUE(context.recording);
    SampleGrabberCallback& grabber = controller->grabberCallback;
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_FALSE);
    const std::string bottomUpFrame = testing_support::LatestFrame(context);
    // A real JPEG of the noisy sample, not an empty or stub frame.
    ASSERT_GT(bottomUpFrame.size(), 4096u);

    // The same picture delivered top-down gives the same JPEG.
    std::vector<uint8_t> topDown(sample.size());
    for (int row = 0; row < 48; ++row) {
        // Row r of topDown is row 47 − r of the bottom-up sample.
        std::memcpy(&topDown[row * 64 * 4], &sample[(47 - row) * 64 * 4], 64 * 4);
    }
    // A negative height marks rows as top-down; the equal JPEG shows they are flipped back before
    // encoding.
    grabber.frameHeight = -48;
    controller->takeSnapshot();
    EXPECT_EQ(grabber.BufferCB(0.0, topDown.data(), static_cast<long>(topDown.size())), S_OK);
    EXPECT_EQ(testing_support::LatestFrame(context), bottomUpFrame);
    EXPECT_EQ(FilesIn(dir.file("pictures")).size(), 1u);

    ASSERT_EQ(Stop(), 0);
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    ExpectFinishedAvi(dir.file("usb.avi"), 64, 48, 62500);
    // Two frames: the first sample and the one that also gave the snapshot. 62500 µs per frame is
    // 16 frames a second, as ffprobe reports.
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("usb.avi")), 48), 2u);
    if (media_test::HaveTool("ffprobe")) {
        EXPECT_EQ(media_test::ProbeVideo(dir.file("usb.avi")),
            "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=16/1\nnb_read_frames=2\n");
    }
}

TEST_F(CameraControllerTest, WifiRecordingIsTheContextsOneWriter)
{
    controller->mode = CameraController::kWifiCamera;
    controller->stream.frameWidth = 320;
    controller->stream.frameHeight = 240;
    ASSERT_EQ(Start("wifi1.avi"), 0);
    EXPECT_TRUE(context.recording);
    EXPECT_NE(testing_support::RecordingFile(context), nullptr);
    EXPECT_EQ(controller->stream.aviPath, dir.file("wifi1.avi"));
    {
        // What the recording clock does every tick.
        sys::MutexLock guard(context.frameLock);
        // Holds frameLock while the shared frame is filled and appended, giving wifi1.avi one
        // frame.
        context.latestFrame.assign(5000, 'f');
        EXPECT_TRUE(AppendRecordingFrame(context, context.latestFrame.data(), context.latestFrame.size()));
    }
    // Starting again finishes the first file.
    ASSERT_EQ(Start("wifi2.avi"), 0);
    // The size comes from the stream's frame size; 100000 µs per frame is 10 frames a second.
    ExpectFinishedAvi(dir.file("wifi1.avi"), 320, 240, 100000);
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("wifi1.avi")), 48), 1u);

    ASSERT_EQ(Stop(), 0);
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    ExpectFinishedAvi(dir.file("wifi2.avi"), 320, 240, 100000);
    // A second Stop with nothing open still returns 0.
    EXPECT_EQ(Stop(), 0); // nothing open: nothing to close

    // A file that cannot be opened leaves no recording.
    ASSERT_EQ(Start("missing/wifi3.avi"), 0);
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
}

// Each writer is closed exactly once, whichever way the recording ends: a
// new recording of the other kind after the mode changed, or the controller
// going away.
TEST_F(CameraControllerTest, EveryWriterIsFinishedOnceAcrossModes)
{
    controller->mode = CameraController::kWifiCamera;
    ASSERT_EQ(Start("a.avi"), 0);
    controller->mode = CameraController::kUsbCamera;
    ASSERT_EQ(Start("b.avi"), 0);
    // The Wi-Fi stream's frame size was never set here, so the header says 0×0.
    ExpectFinishedAvi(dir.file("a.avi"), 0, 0, 100000);
    ASSERT_TRUE(context.recording);

    controller->mode = CameraController::kWifiCamera;
    ASSERT_EQ(Start("c.avi"), 0);
    ExpectFinishedAvi(dir.file("b.avi"), 64, 48, 62500);
    // Destroying the controller finishes the Wi-Fi recording still open.
    controller.reset();
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    ExpectFinishedAvi(dir.file("c.avi"), 0, 0, 100000);
}

// The capture thread delivers samples as fast as it can while the user
// starts and stops: no frame goes into a closed writer, and every file ends
// with an index that names each of its frames.
TEST_F(CameraControllerTest, StopRacingTheCaptureThreadKeepsEveryFileWhole)
{
    controller->mode = CameraController::kUsbCamera;
    std::atomic<bool> done {false};
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    // Calls BufferCB with no pause until told to stop, racing every Start and Stop of the loop
    // below.
    std::thread capture([&] {
        while (!done) {
            controller->grabberCallback.BufferCB(0.0, sample.data(), static_cast<long>(sample.size()));
        }
    });
    constexpr int kFiles = 15;
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_EQ(Start("race" + std::to_string(i) + ".avi"), 0);
        // Gives the capture thread time to deliver samples into each file.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(Stop(), 0);
    }
    done = true;
    capture.join();
    uint32_t frames = 0;
    for (int i = 0; i < kFiles; ++i) {
        ExpectFinishedAvi(dir.file("race" + std::to_string(i) + ".avi"), 64, 48, 62500);
        frames += LeU32(ReadFileBytes(dir.file("race" + std::to_string(i) + ".avi")), 48);
    }
    EXPECT_GT(frames, 0u); // the samples did race the stops
}

// 8-bit samples carry palette indexes without their palette: neither
// recorded nor saved, while the request is still answered.
TEST_F(CameraControllerTest, EightBitSamplesAreNeitherRecordedNorSaved)
{
    controller->mode = CameraController::kUsbCamera;
    SampleGrabberCallback& grabber = controller->grabberCallback;
    grabber.bitDepth = 8;
    ASSERT_EQ(Start("eight.avi"), 0);
    controller->takeSnapshot();
    const std::vector<uint8_t> sample = NoisySample(64, 48);
    // An 8-bit sample is one byte a pixel, so only 64×48 bytes of the buffer are passed.
    EXPECT_EQ(grabber.BufferCB(0.0, sample.data(), 64 * 48), S_OK);
    EXPECT_EQ(grabber.snapshotPending.load(), 0);
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(FilesIn(dir.file("pictures")).empty());
    // Nothing was encoded, so the shared frame stays empty and the AVI below counts zero frames.
    EXPECT_TRUE(testing_support::LatestFrame(context).empty());
    ASSERT_EQ(Stop(), 0);
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("eight.avi")), 48), 0u);
}

} // namespace
