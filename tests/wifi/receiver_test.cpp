#include "app/app_context.h"
#include "app/messages.h"
#include "media/recording.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/platform/net/loopback_listener.h"
#include "tests/support/context_reads.h"
#include "tests/support/recording_target.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/camera_process.h"
#include "tools/camera/test_pattern.h"
#include "wifi/http_mjpeg_data.h"
#include "wifi/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using testing_support::CameraProcess;
using testing_support::RecordingTarget;

namespace {

// A window that takes each announced frame at once, on the receiver's own
// thread, so that it sees every frame.
class FrameCollector {
public:
    explicit FrameCollector(RecordingTarget& target)
    {
        target.setHandler([this](const testing_support::RecordedMessage& m) -> LRESULT {
            if (m.msg == WM_WIFI_FRAME && receiver != nullptr) {
                LatestFrame::Frame frame;
                receiver->takeNewestFrame(frame);
                std::lock_guard<std::mutex> guard(lock_);
                frames_.push_back(frame ? *frame : std::string());
            }
            return 0;
        });
    }
    CHttpMjpegData* receiver = nullptr;
    std::vector<std::string> frames() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> frames_;
};

void deliver(CHttpMjpegData& receiver, std::string bytes)
{
    CHttpMjpegData::onStreamData(bytes.data(), 1, bytes.size(), &receiver);
}

// A stream part as the camera sends it.
std::string part(const std::string& jpeg)
{
    return "--b\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n";
}

TEST(ReceiverHandOn, NewestFrameWinsWithOneMessageAtATime)
{
    AppContext context;
    RecordingTarget window;
    CHttpMjpegData receiver(context, {"127.0.0.1", 1, 1});
    receiver.notifyWindow = &window;
    const std::string a = camera::encodeTestPattern(64, 48, 1);
    const std::string b = camera::encodeTestPattern(32, 16, 2);
    const std::string c = camera::encodeTestPattern(32, 16, 3);
    const size_t took = CHttpMjpegData::onStreamData(const_cast<char*>(""), 1, 0, &receiver);
    EXPECT_EQ(took, 0u);
    // Three frames before the window gets to the first message: one message,
    // and the window takes the newest.
    deliver(receiver, part(a) + part(b) + part(c) + "--b\r\n");
    auto messages = window.messages(WM_WIFI_FRAME);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].sent); // posted: the worker never waits for the window
    EXPECT_EQ(messages[0].wParam, 0u); // no address of a buffer that changes
    EXPECT_EQ(testing_support::LatestFrame(context), c);
    EXPECT_EQ(receiver.frameWidth, 32);
    EXPECT_EQ(receiver.frameHeight, 16);
    EXPECT_TRUE(receiver.partialFrame.empty());
    LatestFrame::Frame taken;
    EXPECT_TRUE(receiver.takeNewestFrame(taken));
    EXPECT_EQ(*taken, c);

    // Once taken, the next frame is announced again. A frame whose header
    // cannot be read keeps the size, and is still stored and announced.
    const std::string broken = std::string("\xFF\xD8", 2) + "not a header" + std::string("\xFF\xD9", 2);
    deliver(receiver, part(broken) + "--b\r\n");
    EXPECT_EQ(testing_support::LatestFrame(context), broken);
    EXPECT_EQ(receiver.frameWidth, 32);
    EXPECT_EQ(window.count(WM_WIFI_FRAME), 2u);

    // Without a window nothing waits: the first frame after one is set is
    // announced.
    receiver.takeNewestFrame(taken);
    receiver.notifyWindow = nullptr;
    deliver(receiver, part(a) + "--b\r\n");
    receiver.notifyWindow = &window;
    deliver(receiver, part(b) + "--b\r\n");
    EXPECT_EQ(window.count(WM_WIFI_FRAME), 3u);
}

TEST(ReceiverHandOn, PendingSnapshotGetsExactlyOneFramesBytes)
{
    AppContext context;
    testing_support::TempDir dir;
    CHttpMjpegData receiver(context, {"127.0.0.1", 1, 1});
    const std::string a = camera::encodeTestPattern(64, 48, 1);
    const std::string b = camera::encodeTestPattern(64, 48, 2);
    receiver.snapshotPath = dir.file("shot.jpg");
    receiver.snapshotPending = true;
    deliver(receiver, part(a) + part(b) + "--b\r\n");
    EXPECT_FALSE(receiver.snapshotPending);
    EXPECT_EQ(testing_support::ReadFileBytes(dir.file("shot.jpg")), a);

    // A file that cannot be made loses the snapshot, and the flag is cleared.
    receiver.snapshotPath = dir.file("no/such/folder/shot.jpg");
    receiver.snapshotPending = true;
    deliver(receiver, part(a) + "--b\r\n");
    EXPECT_FALSE(receiver.snapshotPending);
}

TEST(ReceiverHandOn, ASnapshotThatDoesNotFitOnTheDiskLeavesNoFileAndTellsTheWindow)
{
    testing_support::TempDir outside;
    const int result = testing_support::RunOnSmallFileSystem(
        1 << 20,
        [](const std::string& folder) {
            AppContext context;
            RecordingTarget window;
            CHttpMjpegData receiver(context, {"127.0.0.1", 1, 1});
            receiver.notifyWindow = &window;
            const std::string picture = camera::encodeTestPattern(320, 240, 1);
            if (!testing_support::FillFileSystem(folder, picture.size() / 2)) {
                return 1;
            }
            receiver.snapshotPath = folder + "shot.jpg";
            receiver.snapshotPending = true;
            deliver(receiver, part(picture) + "--b\r\n");
            if (receiver.snapshotPending || window.count(WM_SNAPSHOT_FAILED) != 1) {
                return 2;
            }
            // Neither a cut picture nor an empty file.
            size_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                files += entry.path().filename() != "filler";
            }
            return files == 0 ? 0 : 3;
        },
        outside.file("errors"));
    if (result == testing_support::kSmallFileSystemUnavailable) {
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    }
    EXPECT_EQ(result, 0);
    const std::string said = testing_support::ReadFileBytes(outside.file("errors"));
    EXPECT_NE(said.find("shot.jpg could not be written: No space left on device"), std::string::npos) << said;
}

// The recording's clock is its one writer: a frame the receiver pieced
// together across deliveries, like one cut whole, only becomes the newest
// picture, and the file gets it from the clock.
TEST(ReceiverHandOn, NeverWritesTheRecording)
{
    AppContext context;
    testing_support::TempDir dir;
    CHttpMjpegData receiver(context, {"127.0.0.1", 1, 1});
    {
        sys::MutexLock guard(context.frameLock);
        ASSERT_TRUE(OpenRecording(context, dir.file("r.avi"), {64, 48, kWifiRecordingFps}));
    }
    const std::string whole = camera::encodeTestPattern(64, 48, 1);
    const std::string pieced = camera::encodeTestPattern(64, 48, 2);
    // A stray end marker before the start of the second picture lets a pass
    // reach it, which sends its beginning to partialFrame; the next delivery
    // completes it.
    const std::string strayEnd("\xFF\xD9", 2);
    deliver(receiver, part(whole) + "junk" + strayEnd + "--b\r\n" + pieced.substr(0, 100));
    deliver(receiver, pieced.substr(100) + "\r\n--b\r\n" + std::string("\xFF\xD8", 2));
    {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context);
    }
    const std::string file = testing_support::ReadFileBytes(dir.file("r.avi"));
    EXPECT_EQ(file.find(pieced), std::string::npos);
    EXPECT_EQ(file.find(whole), std::string::npos);
    EXPECT_EQ(testing_support::LatestFrame(context), pieced);
}

// The bytes of the camera's picture n at the size the frame claims, with its
// thumbnail when the camera embeds them.
std::string cameraPicture(const std::string& frame, bool thumbnail = false)
{
    const auto number = camera::patternFrameNumber(frame);
    const auto size = readJpegSize(frame.data(), frame.size());
    if (!number || !size) {
        return {};
    }
    const std::string jpeg = camera::encodeTestPattern(size->width, size->height, *number);
    return thumbnail ? camera::addThumbnail(jpeg, camera::thumbnailOf(size->width, size->height, *number)) : jpeg;
}

// A receiver streaming from a camera of its own.
struct Streaming {
    bool start(const std::vector<std::string>& options)
    {
        if (!camera.start(options)) {
            return false;
        }
        receiver = std::make_unique<CHttpMjpegData>(context, camera.endpoints());
        receiver->notifyWindow = &window;
        collector.receiver = receiver.get();
        receiver->restart();
        return true;
    }
    bool waitForFrames(size_t n) { return window.waitFor(WM_WIFI_FRAME, n, 20s); }

    CameraProcess camera;
    AppContext context;
    RecordingTarget window;
    FrameCollector collector {window};
    std::unique_ptr<CHttpMjpegData> receiver; // goes first
};

struct StreamCase {
    const char* name;
    std::vector<std::string> options;
    bool thumbnail = false; // the camera embeds thumbnails
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceiverStream : public testing::TestWithParam<StreamCase> { };

TEST_P(ReceiverStream, StoresTheCamerasPicturesByteForByte)
{
    Streaming s;
    std::vector<std::string> options = {"--resolution", "320x240", "--fps", "100"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_TRUE(s.start(options));
    ASSERT_TRUE(s.waitForFrames(8));
    s.receiver->stop();

    // Whole pictures only, byte for byte: a picture cut off is dropped,
    // never joined to the next.
    const auto frames = s.collector.frames();
    for (const std::string& frame : frames) {
        EXPECT_EQ(frame, cameraPicture(frame, GetParam().thumbnail));
    }
    EXPECT_EQ(testing_support::LatestFrame(s.context), frames.back());
    EXPECT_EQ(s.receiver->frameWidth, 320);
    EXPECT_EQ(s.receiver->frameHeight, 240);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReceiverStream,
    testing::Values(StreamCase {"plain", {}}, StreamCase {"garbage_between_pictures", {"--garbage", "3000"}},
        StreamCase {"split_writes", {"--split", "1,7,4096,333,2", "--split-pause-us", "50"}},
        StreamCase {"garbage_and_split_writes", {"--garbage", "17", "--split", "5000,3"}},
        StreamCase {"cut_pictures", {"--cut-every", "3"}}, StreamCase {"thumbnails", {"--thumbnail"}, true},
        StreamCase {"cut_pictures_with_thumbnails_trickled",
            {"--thumbnail", "--cut-every", "2", "--trickle-bps", "400000", "--split", "700,5,3000"}, true}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(ReceiverStreamFaults, CutOffPicturesAreCountedInTheDiagnostics)
{
    Streaming s;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.start({"--resolution", "160x120", "--fps", "100", "--cut-every", "3"}));
    ASSERT_TRUE(s.waitForFrames(6));
    s.receiver->stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("stream: a picture cut off before its end was dropped"), std::string::npos) << said;
    EXPECT_GE(s.receiver->cutterState.cutOffFrames, 2u);
}

TEST(ReceiverStreamFaults, SnapshotsOfALiveStreamAreWholePictures)
{
    Streaming s;
    testing_support::TempDir dir;
    ASSERT_TRUE(
        s.start({"--resolution", "320x240", "--fps", "100", "--garbage", "50", "--cut-every", "3", "--thumbnail"}));
    ASSERT_TRUE(s.waitForFrames(2));
    for (int i = 0; i < 10; ++i) {
        const std::string path = dir.file("live" + std::to_string(i) + ".jpg");
        s.receiver->snapshotPath = path;
        s.receiver->snapshotPending.store(true, std::memory_order_release);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (s.receiver->snapshotPending && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        const std::string file = testing_support::ReadFileBytes(path);
        EXPECT_FALSE(file.empty());
        EXPECT_EQ(file, cameraPicture(file, true)) << path;
    }
    s.receiver->stop();
}

TEST(ReceiverLifecycle, StopDuringAStallReturnsPromptly)
{
    Streaming s;
    ASSERT_TRUE(s.start({"--resolution", "160x120", "--fps", "50", "--stall-after", "3"}));
    ASSERT_TRUE(s.waitForFrames(2));
    std::this_thread::sleep_for(300ms); // the camera is stalled by now
    const auto begin = std::chrono::steady_clock::now();
    s.receiver->stop();
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, 2s);
    // No lock is left held.
    if (s.context.frameLock.try_lock()) {
        s.context.frameLock.unlock();
    } else {
        ADD_FAILURE() << "frameLock was left held";
    }
}

TEST(ReceiverLifecycle, RestartStreamsAgain)
{
    Streaming s;
    ASSERT_TRUE(s.start({"--resolution", "160x120", "--fps", "100"}));
    ASSERT_TRUE(s.waitForFrames(3));
    s.receiver->restart();
    ASSERT_TRUE(s.camera.waitForLine("request GET /?action=stream", 2, 10s));
    const size_t before = s.window.count(WM_WIFI_FRAME);
    ASSERT_TRUE(s.waitForFrames(before + 3));
    s.receiver->stop();
    s.receiver->stop(); // a second stop is harmless
    const size_t after = s.window.count(WM_WIFI_FRAME);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s.window.count(WM_WIFI_FRAME), after); // stopped means stopped
}

// The stream that ends, breaks off or stalls while the camera is there comes
// back by itself, and a recording running across the gap goes on with the
// new frames and stays a whole file.
struct GapCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const GapCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceiverReconnect : public testing::TestWithParam<GapCase> { };

TEST_P(ReceiverReconnect, StreamComesBackAndTheRecordingGoesOn)
{
    testing_support::TempDir dir;
    CameraProcess camera;
    std::vector<std::string> options = {"--resolution", "160x120", "--fps", "20"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_TRUE(camera.start(options));
    AppContext context;
    RecordingTarget window;
    CHttpMjpegData receiver(context, camera.endpoints());
    receiver.notifyWindow = &window;
    // Each frame with the transfer that brought it, taken on the receiver's
    // thread while that transfer runs.
    std::mutex lock;
    std::vector<std::pair<uint64_t, uint64_t>> frames; // transfer, picture number
    window.setHandler([&](const testing_support::RecordedMessage& m) -> LRESULT {
        if (m.msg == WM_WIFI_FRAME) {
            LatestFrame::Frame frame;
            receiver.takeNewestFrame(frame);
            std::lock_guard<std::mutex> guard(lock);
            frames.emplace_back(
                receiver.transfersOpened.load(), frame ? camera::patternFrameNumber(*frame).value_or(0) : 0);
        }
        return 0;
    });
    {
        sys::MutexLock guard(context.frameLock);
        ASSERT_TRUE(OpenRecording(context, dir.file("gap.avi"), {160, 120, kWifiRecordingFps}));
    }
    // The main window's recording clock: latestFrame every 100 ms.
    std::atomic<bool> ticking {true};
    std::thread clock([&] {
        while (ticking) {
            if (const LatestFrame::Frame frame = context.latestFrame.newest()) {
                sys::MutexLock guard(context.frameLock);
                AppendRecordingFrame(context, frame->data(), frame->size());
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    receiver.restart();
    const auto framesOfLaterTransfers = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.first >= 2; });
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (framesOfLaterTransfers() < 10 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    ticking = false;
    clock.join();
    receiver.stop();
    {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context);
    }
    ASSERT_GE(framesOfLaterTransfers(), 10) << "the stream did not come back";
    EXPECT_GE(camera.linesStartingWith("request GET /?action=stream").size(), 2u);

    uint64_t lastBeforeGap = 0;
    for (const auto& [transfer, number] : frames) {
        if (transfer == 1) {
            lastBeforeGap = std::max(lastBeforeGap, number);
        }
    }
    const std::string file = testing_support::ReadFileBytes(dir.file("gap.avi"));
    bool before = false;
    bool after = false;
    for (const media_test::AviChunkRef& chunk : media_test::CheckFinishedAvi(file)) {
        const auto number = camera::patternFrameNumber(file.substr(chunk.offset + 8, chunk.length));
        ASSERT_TRUE(number.has_value());
        (*number <= lastBeforeGap ? before : after) = true;
    }
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    if (media_test::HaveTool("ffprobe")) {
        const std::string probe = media_test::ProbeVideo(dir.file("gap.avi"));
        EXPECT_NE(probe.find("codec_name=mjpeg\nwidth=160\nheight=120\n"), std::string::npos) << probe;
        EXPECT_EQ(probe.find("rror"), std::string::npos) << probe;
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, ReceiverReconnect,
    testing::Values(GapCase {"ends_after_n_frames", {"--end-after", "5"}},
        GapCase {"broken_off_mid_picture", {"--end-after-ms", "700", "--split", "100", "--split-pause-us", "200"}},
        GapCase {"stall_that_never_ends", {"--stall-after", "5", "--fault-connections", "1"}}),
    [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(ReceiverLifecycle, SlowTrickleIsNoStall)
{
    // A camera whose every byte comes late but comes: never taken for dead.
    Streaming s;
    ASSERT_TRUE(s.start({"--resolution", "64x48", "--fps", "100", "--trickle-bps", "4000"}));
    ASSERT_TRUE(s.waitForFrames(1));
    std::this_thread::sleep_for(4s);
    s.receiver->stop();
    EXPECT_EQ(s.receiver->transfersOpened.load(), 1u);
    EXPECT_GE(s.window.count(WM_WIFI_FRAME), 3u);
}

TEST(ReceiverLifecycle, TrickleThatBringsNoWholePictureIsOpenedAgain)
{
    // The first connection trickles a byte a second: bytes keep coming, a
    // picture never does. The next one is a good one.
    Streaming s;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.start({"--resolution", "160x120", "--fps", "20", "--trickle-bps", "1", "--fault-connections", "1"}));
    ASSERT_TRUE(s.waitForFrames(3));
    // About 5 s without a picture, noticed within a second, then the pause.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 12s);
    s.receiver->stop();
    EXPECT_EQ(s.receiver->transfersOpened.load(), 2u);
}

TEST(ReceiverLifecycle, StopDuringTheWaitToReconnectReturnsPromptly)
{
    // Nothing listens: every attempt fails at once and is followed by a wait.
    AppContext context;
    testing_support::LoopbackListener closed;
    closed.closeListener();
    CHttpMjpegData receiver(context, {"127.0.0.1", closed.port(), 1});
    receiver.reconnect.firstDelay = 30s;
    receiver.restart();
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (receiver.transfersOpened.load() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms); // the attempt failed; the wait runs
    const auto begin = std::chrono::steady_clock::now();
    receiver.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(receiver.transfersOpened.load(), 1u);
}

TEST(ReceiverLifecycle, StopWithoutACameraAndWithoutAStartIsHarmless)
{
    AppContext context;
    CHttpMjpegData idle(context, {"127.0.0.1", 1, 1});
    idle.stop();
    CHttpMjpegData refused(context, {"127.0.0.1", 1, 1});
    refused.restart();
    refused.stop();
}

} // namespace
