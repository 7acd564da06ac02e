#include "app/app_context.h"
#include "app/common.h"
#include "media/avi_writer.h"
#include "media/avi_writer_internal.h"
#include "media/frame_pacer.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "media/snapshot_reports.h"
#include "tests/media/file_checks.h"
#include "tests/support/context_reads.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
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

TEST(MediaNamesTest, FolderIsMadeWithItsParentsAndPathCutAt259)
{
    TempDir dir;
    const std::u16string folder = AnsiToWide(dir.file("picture/"));
    EXPECT_EQ(PrepareMediaPath(folder, u"a.bmp"), folder + u"a.bmp");
    struct stat info { };
    EXPECT_EQ(::stat(dir.file("picture").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Every missing level, as for $XDG_DATA_HOME/picture/ on an account
    // that has no data folder yet.
    EXPECT_EQ(PrepareMediaPath(AnsiToWide(dir.file("x/y")), u"a.bmp"), AnsiToWide(dir.file("x/y/a.bmp")));
    EXPECT_EQ(::stat(dir.file("x/y").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    const std::u16string longFolder = folder + std::u16string(300, u'f');
    const std::u16string cut = PrepareMediaPath(longFolder, u"name.avi");
    EXPECT_EQ(cut, longFolder.substr(0, 259));
    EXPECT_EQ(
        PrepareMediaPath(folder + std::u16string(250 - folder.size(), u'g') + u"/", u"0123456789.avi").size(), 259u);
}

// A folder that cannot take files says why, in the system's words.
TEST(MediaNamesTest, ASaveFolderThatCannotBeUsedSaysWhy)
{
    TempDir dir;
    ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("file"), "x"));
    struct Case {
        std::string folder;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("file/sub/"), "Not a directory"},
        {dir.file("file"), "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(PrepareSaveFolder(AnsiToWide(c.folder), &reason)) << c.folder;
        EXPECT_EQ(reason, c.reason) << c.folder;
    }
    if (::geteuid() != 0) {
        ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0500), 0);
        std::string reason;
        EXPECT_FALSE(PrepareSaveFolder(AnsiToWide(dir.file("locked/sub/")), &reason));
        EXPECT_EQ(reason, "Permission denied");
        EXPECT_FALSE(SaveFolderUsable(AnsiToWide(dir.file("locked/")), &reason));
    }
    std::string reason;
    EXPECT_TRUE(PrepareSaveFolder(AnsiToWide(dir.file("a/b/c/")), &reason)) << reason;
    EXPECT_TRUE(SaveFolderUsable(AnsiToWide(dir.file("a/b/c")), &reason)) << reason;
}

TEST(RecordClockTest, CountsHoursPastADay)
{
    struct Case {
        int64_t ms;
        const char16_t* text;
    };
    for (const Case& c : {Case {0, u"00:00:00"}, Case {999, u"00:00:00"}, Case {3'723'000, u"01:02:03"},
             Case {86'399'999, u"23:59:59"}, Case {86'400'000, u"24:00:00"}, Case {90'000'000, u"25:00:00"},
             Case {int64_t {10} * 86'400'000 + 5000, u"240:00:05"}, Case {-5000, u"00:00:00"}}) {
        EXPECT_EQ(FormatRecordClock(c.ms), c.text) << c.ms;
    }
}

// A camera's frames as the pacer sees them: capture times in intervals of
// the header's rate from the start, and what becomes of each.
TEST(FramePacerTest, HoldsTheFileToItsRate)
{
    struct Case {
        const char* what;
        std::vector<double> at; // capture times, in intervals from the start
        std::vector<int> fill; // slots filled before each frame; -1: dropped
        double stop; // in intervals
        int64_t missing; // slots the stop fills
    };
    const Case cases[] = {
        {"at the rate, any phase", {0.3, 1.3, 2.3, 3.3}, {0, 0, 0, 0}, 4.0, 0},
        {"jitter of up to a frame", {0.9, 1.1, 2.95, 3.0, 4.9}, {0, 0, 0, 0, 0}, 5.0, 0},
        {"late: a frame lost on the way", {0.2, 1.2, 3.2, 4.2}, {0, 0, 1, 0}, 5.0, 0},
        {"early: twice the rate", {0.1, 0.6, 1.1, 1.6, 2.1, 2.6, 3.1}, {0, 0, 0, -1, 0, -1, 0}, 4.0, 0},
        {"the first frame late", {2.4, 3.4}, {2, 0}, 4.0, 0},
        {"waiting in the queue since before the start", {-3.0, -0.5, 0.5}, {-1, 0, 0}, 2.0, 0},
        {"stopped after the last frame", {0.5, 1.5}, {0, 0}, 5.2, 3},
        {"nothing after the start", {}, {}, 3.0, 3},
    };
    constexpr double kFps = 30.0;
    constexpr double kStart = 1000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramePacer pacer(kFps, kStart);
        for (size_t i = 0; i < c.at.size(); ++i) {
            const FramePacer::Placement placement = pacer.place(kStart + c.at[i] / kFps);
            EXPECT_EQ(placement.keep ? static_cast<int>(placement.fill) : -1, c.fill[i]) << "frame " << i;
        }
        EXPECT_EQ(pacer.missingAt(kStart + c.stop / kFps), c.missing);
    }
}

class UsbRecordingTest : public ::testing::Test {
protected:
    static constexpr double kFps = 25.0;

    void TearDown() override { Close(); }
    void Open(const std::string& path, int width = 320, int height = 240)
    {
        sys::MutexLock guard(context.frameLock);
        start_ = SteadySeconds();
        OpenPacedRecording(context, path, {width, height, kFps}, start_);
    }
    RecordingEnd Close(std::optional<double> stop = std::nullopt)
    {
        sys::MutexLock guard(context.frameLock);
        return CloseRecording(context, stop);
    }
    // Frame n of the camera, captured n intervals after the start.
    UsbFrameResult Record(char fill, double interval, size_t bytes = 5000)
    {
        std::string frame(bytes, fill);
        return RecordUsbFrame(context, frame, start_ + interval / kFps);
    }
    // The frames of a finished file, by their first byte; '=' for a slot
    // that repeats the frame before it.
    std::string Frames(const std::string& path)
    {
        const std::string file = ReadFileBytes(path);
        std::string firsts;
        for (const media_test::AviChunkRef& chunk : media_test::CheckFinishedAvi(file)) {
            firsts.push_back(chunk.length == 0 ? '=' : file[chunk.offset + 8]);
        }
        return firsts;
    }
    TempDir dir;
    AppContext context;
    double start_ = 0;
};

// A dark picture encodes to a few kilobytes, and is a picture all the same.
TEST_F(UsbRecordingTest, EveryFrameIsKeptHoweverSmall)
{
    Open(dir.file("small.avi"));
    ASSERT_TRUE(context.recording);
    EXPECT_EQ(Record('a', 0.5, 0), UsbFrameResult::NotKept);
    EXPECT_TRUE(testing_support::LatestFrame(context).empty());
    EXPECT_EQ(Record('b', 0.5, 2600), UsbFrameResult::Kept);
    EXPECT_EQ(testing_support::LatestFrame(context), std::string(2600, 'b'));
    EXPECT_EQ(Record('c', 1.5, 1), UsbFrameResult::Kept);
    Close();
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    const std::string file = ReadFileBytes(dir.file("small.avi"));
    EXPECT_EQ(LeU32(file, 48), 2u); // frames
    EXPECT_EQ(LeU32(file, 32), 40000u); // the camera's 25 frames per second
    EXPECT_EQ(LeU32(file, 64), 320u);
    EXPECT_EQ(LeU32(file, 68), 240u);
}

// A slot the camera left empty repeats the picture before it, an early
// frame is dropped, and the stop fills the file up to its time with the
// last picture: the file plays as long as the recording ran.
TEST_F(UsbRecordingTest, TheFileLastsAsLongAsTheRecording)
{
    Open(dir.file("paced.avi"));
    EXPECT_EQ(Record('a', 0.5), UsbFrameResult::Kept);
    EXPECT_EQ(Record('b', 1.5), UsbFrameResult::Kept);
    EXPECT_EQ(Record('c', 4.3), UsbFrameResult::Kept); // two slots late
    EXPECT_EQ(Record('d', 4.6), UsbFrameResult::Kept);
    EXPECT_EQ(Record('e', 4.8), UsbFrameResult::NotKept); // more than a frame early
    EXPECT_EQ(Record('f', 5.2), UsbFrameResult::Kept);
    const RecordingEnd end = Close(start_ + 8.0 / kFps);
    EXPECT_TRUE(end.closed);
    EXPECT_TRUE(end.whole);
    EXPECT_EQ(end.error, 0);
    EXPECT_EQ(end.lengthMs, 320); // 8 frames at 25 per second
    EXPECT_EQ(Frames(dir.file("paced.avi")), "ab==cdf=");
}

// A camera that sends nothing for ten seconds, after a first frame that came
// late, and before a stop ten seconds after its last frame: every slot is
// in the file, at the cost of a chunk header and an index entry each.
TEST_F(UsbRecordingTest, ALongSilenceIsFilledWholeAtABoundedCost)
{
    Open(dir.file("silent.avi"));
    EXPECT_EQ(Record('a', 3.2), UsbFrameResult::Kept);
    EXPECT_EQ(Record('b', 254.2), UsbFrameResult::Kept);
    const RecordingEnd end = Close(start_ + 504.0 / kFps);
    EXPECT_TRUE(end.whole);
    EXPECT_EQ(end.lengthMs, 20160);
    // The first frame also stands for the time before it.
    EXPECT_EQ(Frames(dir.file("silent.avi")), "a" + std::string(253, '=') + "b" + std::string(249, '='));
    const size_t frameBytes = 2 * (8 + 5000) + 2048 + 8 + 2 * 16;
    EXPECT_EQ(ReadFileBytes(dir.file("silent.avi")).size(), frameBytes + 502 * (8 + 16));
}

TEST_F(UsbRecordingTest, StartingAgainFinishesTheOpenFileFirst)
{
    Open(dir.file("first.avi"));
    ASSERT_EQ(Record('c', 0.5), UsbFrameResult::Kept);
    Open(dir.file("second.avi"), 640, 480);
    EXPECT_TRUE(context.recording);
    const std::string first = ReadFileBytes(dir.file("first.avi"));
    EXPECT_EQ(LeU32(first, 44), 0x110u);
    EXPECT_EQ(first.compare(first.size() - 8 - 16 * LeU32(first, 48), 4, "idx1"), 0);

    // A file that cannot be opened leaves no recording behind.
    Open(dir.file("missing/third.avi"));
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    EXPECT_EQ(Record('d', 0.5), UsbFrameResult::NotKept);
    EXPECT_EQ(LeU32(ReadFileBytes(dir.file("second.avi")), 48), 0u);
}

// The disk is full for every write from now on.
bool g_diskFull = false;
ssize_t FullDisk(int fd, const struct iovec* pieces, int count, off_t offset)
{
    if (g_diskFull) {
        errno = ENOSPC;
        return -1;
    }
    return ::pwritev(fd, pieces, count, offset);
}

// The first frame the disk refuses is told (Failed), once; the recording
// takes nothing more, and its end says why and how long the file plays.
TEST_F(UsbRecordingTest, AFrameTheDiskRefusesEndsTheRecording)
{
    Open(dir.file("whole.avi"));
    ASSERT_EQ(Record('e', 0.5), UsbFrameResult::Kept);
    RecordingEnd end = Close(start_ + 1.0 / kFps);
    EXPECT_TRUE(end.whole);
    EXPECT_EQ(end.error, 0);

    Open(dir.file("full.avi"));
    ASSERT_EQ(Record('f', 0.5), UsbFrameResult::Kept);
    ASSERT_EQ(Record('g', 1.5), UsbFrameResult::Kept);
    testing_support::RecordingFile(context)->writer->writeAt = FullDisk;
    g_diskFull = true;
    EXPECT_EQ(Record('h', 2.5), UsbFrameResult::Failed);
    EXPECT_EQ(Record('i', 3.5), UsbFrameResult::NotKept);
    g_diskFull = false;
    EXPECT_EQ(Record('j', 4.5), UsbFrameResult::NotKept);
    end = Close(start_ + 10.0 / kFps);
    EXPECT_FALSE(end.whole);
    EXPECT_EQ(end.error, ENOSPC);
    EXPECT_EQ(end.lengthMs, 80); // nothing filled after the refusal
    EXPECT_EQ(Frames(dir.file("full.avi")), "fg");
    // Nothing open: nothing ended.
    EXPECT_FALSE(Close().closed);
}

// A WiFi recording started before the first picture takes that picture's
// size; a picture of another size is not put into the file.
TEST(ClockRecordingTest, TheHeaderIsTrueOfEveryFrame)
{
    TempDir dir;
    AppContext context;
    sys::MutexLock guard(context.frameLock);
    ASSERT_TRUE(OpenRecording(context, dir.file("wifi.avi"), {0, 0, kWifiRecordingFps}));
    const std::string frame(5000, 'w');
    EXPECT_EQ(AppendSizedRecordingFrame(context, frame.data(), frame.size(), 640, 480), FrameAppend::Appended);
    EXPECT_EQ(AppendSizedRecordingFrame(context, frame.data(), frame.size(), 640, 480), FrameAppend::Appended);
    EXPECT_EQ(AppendSizedRecordingFrame(context, frame.data(), frame.size(), 320, 240), FrameAppend::SizeChanged);
    const RecordingEnd end = CloseRecording(context);
    EXPECT_EQ(end.lengthMs, 200);
    const std::string file = ReadFileBytes(dir.file("wifi.avi"));
    EXPECT_EQ(LeU32(file, 48), 2u);
    EXPECT_EQ(LeU32(file, 64), 640u);
    EXPECT_EQ(LeU32(file, 68), 480u);
    EXPECT_EQ(LeU32(file, 176), 640u);
    EXPECT_EQ(LeU32(file, 180), 480u);
    // A paced recording takes only the frames placed by their capture times.
    ASSERT_TRUE(OpenPacedRecording(context, dir.file("usb.avi"), {640, 480, 30.0}, 0.0));
    EXPECT_EQ(AppendSizedRecordingFrame(context, frame.data(), frame.size(), 640, 480), FrameAppend::Nothing);
}

TEST(SnapshotReportsTest, KeepsTheNewestAndEmptiesWhenTaken)
{
    SnapshotReports reports;
    for (int i = 0; i < 10; ++i) {
        reports.add(u"/p/" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".bmp", i != 9);
    }
    const std::vector<SnapshotReports::Report> taken = reports.take();
    ASSERT_EQ(taken.size(), SnapshotReports::kKept);
    EXPECT_EQ(taken.front().path, u"/p/2.bmp");
    EXPECT_EQ(taken.back().path, u"/p/9.bmp");
    EXPECT_FALSE(taken.back().written);
    EXPECT_TRUE(reports.take().empty());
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
                // Captured now: each frame takes a slot of its own or is
                // early.
                RecordUsbFrame(context, frame, SteadySeconds());
            }
        }
    });
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) {
        {
            sys::MutexLock guard(context.frameLock);
            OpenPacedRecording(
                context, dir.file("race" + std::to_string(i) + ".avi"), {320, 240, 1000.0}, SteadySeconds());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Close(SteadySeconds());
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
