#include "app/app_context.h"
#include "app/common.h"
#include "media/avi_writer.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "tests/media/file_checks.h"
#include "tests/support/context_reads.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using media_test::LeU32;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

TEST(MediaNamesTest, PatternsPerKindOfFile)
{
    const LocalTime t {2024, 5, 6, 7, 8, 9, 12};
    EXPECT_EQ(UsbSnapshotName(t), u"2024-05-06-07-0809012.bmp");
    EXPECT_EQ(WifiSnapshotName(t), u"2024-05-06-07-08-09-012.jpg");
    EXPECT_EQ(RecordingName(t), u"2024-05-06 07-08_09_012.avi");
    TempDir dir;
    const std::u16string path = NewRecordingPath(AnsiToWide(dir.file("videos/")));
    EXPECT_EQ(path.size(), dir.file("videos/").size() + RecordingName(t).size());
    EXPECT_EQ(path.substr(path.size() - 4), u".avi");
    const LocalTime now = CurrentLocalTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(MediaNamesTest, FolderIsMadeOneLevelDeepAndPathCutAt259)
{
    TempDir dir;
    const std::u16string folder = AnsiToWide(dir.file("picture/"));
    EXPECT_EQ(PrepareMediaPath(folder, u"a.bmp"), folder + u"a.bmp");
    struct stat info { };
    EXPECT_EQ(::stat(dir.file("picture").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only one level is made.
    EXPECT_EQ(PrepareMediaPath(AnsiToWide(dir.file("x/y")), u"a.bmp"), AnsiToWide(dir.file("x/y/a.bmp")));
    EXPECT_NE(::stat(dir.file("x").c_str(), &info), 0);

    const std::u16string longFolder = folder + std::u16string(300, u'f');
    const std::u16string cut = PrepareMediaPath(longFolder, u"name.avi");
    EXPECT_EQ(cut, longFolder.substr(0, 259));
    EXPECT_EQ(
        PrepareMediaPath(folder + std::u16string(250 - folder.size(), u'g') + u"/", u"0123456789.avi").size(), 259u);
}

TEST(RecordClockTest, ShowsHoursModulo24)
{
    struct Case {
        int64_t ms;
        const char16_t* text;
    };
    for (const Case& c : {Case {0, u"00:00:00"}, Case {999, u"00:00:00"}, Case {3'723'000, u"01:02:03"},
             Case {86'399'999, u"23:59:59"}, Case {86'400'000, u"00:00:00"}, Case {90'061'000, u"01:01:01"},
             Case {int64_t {10} * 86'400'000 + 5000, u"00:00:05"}}) {
        EXPECT_EQ(FormatRecordClock(c.ms), c.text) << c.ms;
    }
}

TEST(RecordClockTest, TicksFromManyThreadsAreAllCounted)
{
    std::atomic<int64_t> elapsed {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                AdvanceRecordClock(elapsed);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(elapsed.load(), 400'000);
    EXPECT_EQ(AdvanceRecordClock(elapsed, 5), 400'005);
}

class UsbRecordingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context);
    }
    void Open(const std::string& path, int width = 320, int height = 240)
    {
        sys::MutexLock guard(context.frameLock);
        OpenRecording(context, path, width, height, kUsbRecordingFps);
    }
    void Close()
    {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context);
    }
    TempDir dir;
    AppContext context;
};

TEST_F(UsbRecordingTest, FramesOf4096BytesOrLessAreDropped)
{
    Open(dir.file("small.avi"));
    ASSERT_TRUE(context.recording);
    std::string frame(4096, 'a');
    EXPECT_FALSE(RecordUsbFrame(context, frame));
    EXPECT_TRUE(testing_support::LatestFrame(context).empty());
    frame.assign(4097, 'b');
    EXPECT_TRUE(RecordUsbFrame(context, frame));
    EXPECT_EQ(testing_support::LatestFrame(context), std::string(4097, 'b'));
    Close();
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    const std::string file = ReadFileBytes(dir.file("small.avi"));
    EXPECT_EQ(LeU32(file, 48), 1u); // frames
    EXPECT_EQ(LeU32(file, 32), 62500u); // 16 frames per second
    EXPECT_EQ(LeU32(file, 64), 320u);
    EXPECT_EQ(LeU32(file, 68), 240u);
}

TEST_F(UsbRecordingTest, StartingAgainFinishesTheOpenFileFirst)
{
    Open(dir.file("first.avi"));
    std::string frame(5000, 'c');
    ASSERT_TRUE(RecordUsbFrame(context, frame));
    Open(dir.file("second.avi"), 640, 480);
    EXPECT_TRUE(context.recording);
    const std::string first = ReadFileBytes(dir.file("first.avi"));
    EXPECT_EQ(LeU32(first, 48), 1u);
    EXPECT_EQ(LeU32(first, 44), 0x110u);
    EXPECT_EQ(first.compare(first.size() - 24, 4, "idx1"), 0);

    // A file that cannot be opened leaves no recording behind.
    Open(dir.file("missing/third.avi"));
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    frame.assign(5000, 'd');
    EXPECT_FALSE(RecordUsbFrame(context, frame));
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("second.avi")), 48), 0u);
}

// Starts and stops on one thread while another appends as fast as it can:
// no frame may go into a closed writer, and every file keeps an index that
// names each of its frames.
TEST_F(UsbRecordingTest, StopRacingAnAppendKeepsEveryFileWhole)
{
    std::atomic<bool> done {false};
    std::thread capture([&] {
        std::string frame;
        while (!done) {
            frame.assign(4200, 'e');
            if (context.recording) {
                RecordUsbFrame(context, frame);
            }
        }
    });
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) {
        Open(dir.file("race" + std::to_string(i) + ".avi"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Close();
    }
    done = true;
    capture.join();

    size_t frames = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string file = ReadFileBytes(dir.file("race" + std::to_string(i) + ".avi"));
        SCOPED_TRACE(i);
        frames += media_test::CheckFinishedAvi(file).size();
    }
    EXPECT_GT(frames, 0u); // the appends did race the stops
}

} // namespace
