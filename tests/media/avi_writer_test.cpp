#include "media/avi_writer.h"
#include "media/avi_writer_internal.h"
#include "media/jpeg_encoder.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

using media_test::LeU32;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The frame bytes of tests/media/data/make_avi_refs.py.
std::string FrameBytes(int index, size_t length)
{
    std::string frame(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        frame[i] = static_cast<char>((i * 7 + static_cast<size_t>(index) * 13 + 3) % 251);
    }
    return frame;
}

// A small real JPEG, different per index, so that a reader decodes frames.
std::string JpegFrame(int index)
{
    const SampleFormat format {64, 48, 32};
    std::vector<uint8_t> pixels(64 * 48 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i * 3 + static_cast<size_t>(index) * 40);
    }
    std::string jpeg;
    EXPECT_TRUE(EncodeSampleJpeg(format, pixels.data(), pixels.size(), jpeg));
    return jpeg;
}

// Write seams. Tests run one at a time in this process, so plain statics do.
size_t Total(const struct iovec* pieces, int count)
{
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        n += pieces[i].iov_len;
    }
    return n;
}

bool g_failNext = false;
ssize_t DiskFullPartWay(int fd, const struct iovec* pieces, int count, off_t offset)
{
    if (g_failNext) {
        // Some bytes reach the disk, then it is full.
        g_failNext = false;
        std::string part;
        for (int i = 0; i < count; ++i) {
            part.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
        }
        part.resize(part.size() / 2 + 1);
        ssize_t done = ::pwrite(fd, part.data(), part.size(), offset);
        errno = ENOSPC;
        return done > 0 ? -1 : done;
    }
    return ::pwritev(fd, pieces, count, offset);
}

size_t g_discardCalls = 0;
ssize_t Discard(int, const struct iovec* pieces, int count, off_t)
{
    ++g_discardCalls;
    return static_cast<ssize_t>(Total(pieces, count));
}

ssize_t IndexFails(int fd, const struct iovec* pieces, int count, off_t offset)
{
    if (pieces[0].iov_len >= 4 && std::memcmp(pieces[0].iov_base, "idx1", 4) == 0) {
        errno = EIO;
        return -1;
    }
    return ::pwritev(fd, pieces, count, offset);
}

// Writes one byte at a time: every piece boundary and every short write.
ssize_t OneByteAtATime(int fd, const struct iovec* pieces, int count, off_t offset)
{
    for (int i = 0; i < count; ++i) {
        if (pieces[i].iov_len > 0) {
            return ::pwrite(fd, pieces[i].iov_base, 1, offset);
        }
    }
    return 0;
}

struct ReferenceCase {
    const char* file;
    int width;
    int height;
    double fps;
    std::vector<size_t> frames;
    bool closed;
    size_t oldFileBytes; // an existing file of 0xAA bytes, written over
};

class AviReferenceTest : public ::testing::TestWithParam<ReferenceCase> { };

TEST_P(AviReferenceTest, WritesTheReferenceBytes)
{
    const ReferenceCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("out.avi");
    if (c.oldFileBytes > 0) {
        ASSERT_TRUE(WriteFileBytes(path, std::string(c.oldFileBytes, '\xaa')));
    }
    AviWriter* writer = aviOpen(path.c_str());
    ASSERT_NE(writer, nullptr);
    // Short writes must come out the same as whole ones.
    writer->writeAt = OneByteAtATime;
    aviSetVideo(writer, c.width, c.height, c.fps, "MJPG");
    for (size_t i = 0; i < c.frames.size(); ++i) {
        std::string frame = FrameBytes(static_cast<int>(i), c.frames[i]);
        ASSERT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    }
    std::string written;
    if (c.closed) {
        EXPECT_EQ(aviClose(writer), 0);
        written = ReadFileBytes(path);
    } else {
        written = ReadFileBytes(path); // what a crash would leave
        aviClose(writer);
    }
    const std::string expected = ReadFileBytes(testing_support::SourceDir() + "/tests/media/data/" + c.file);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(written[i], expected[i]) << "first difference at offset " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layout, AviReferenceTest,
    ::testing::Values(ReferenceCase {"no_frames.avi", 320, 240, 16.0, {}, true, 0},
        ReferenceCase {"one_frame_1001.avi", 320, 240, 16.0, {1001}, true, 0},
        ReferenceCase {"vga_10fps.avi", 640, 480, 10.0, {1000, 3}, true, 0},
        ReferenceCase {"cut_short.avi", 320, 240, 16.0, {1001, 2}, false, 0},
        ReferenceCase {"reopened_longer.avi", 320, 240, 16.0, {1001}, true, 6000}));

class AviFfprobeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!media_test::HaveTool("ffprobe")) {
            GTEST_SKIP() << "ffprobe is not installed";
        }
    }
    TempDir dir;
};

TEST_F(AviFfprobeTest, ReadsClosedFilesAtBothRates)
{
    struct Case {
        double fps;
        int frames;
        const char* rate;
    };
    for (const Case& c : {Case {16.0, 5, "16/1"}, Case {10.0, 3, "10/1"}}) {
        const std::string path = dir.file("rate.avi");
        AviWriter* writer = aviOpen(path.c_str());
        ASSERT_NE(writer, nullptr);
        aviSetVideo(writer, 64, 48, c.fps, "MJPG");
        for (int i = 0; i < c.frames; ++i) {
            std::string frame = JpegFrame(i);
            ASSERT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
        }
        ASSERT_EQ(aviClose(writer), 0);
        EXPECT_EQ(media_test::ProbeVideo(path),
            "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=" + std::string(c.rate)
                + "\nnb_read_frames=" + std::to_string(c.frames) + "\n");
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

TEST_F(AviFfprobeTest, ReadsAFileCutShortAfterSomeFrames)
{
    const std::string path = dir.file("live.avi");
    AviWriter* writer = aviOpen(path.c_str());
    ASSERT_NE(writer, nullptr);
    aviSetVideo(writer, 64, 48, 16.0, "MJPG");
    for (int i = 0; i < 4; ++i) {
        std::string frame = JpegFrame(i);
        ASSERT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    }
    // The writer keeps nothing back: the file as it stands is what a crash
    // would leave.
    const std::string crashed = dir.file("crashed.avi");
    ASSERT_TRUE(WriteFileBytes(crashed, ReadFileBytes(path)));
    aviClose(writer);
    EXPECT_EQ(media_test::ProbeVideo(crashed),
        "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=16/1\nnb_read_frames=4\n");
}

TEST_F(AviFfprobeTest, FailedAppendsLeaveAConsistentFile)
{
    const std::string path = dir.file("full.avi");
    AviWriter* writer = aviOpen(path.c_str());
    ASSERT_NE(writer, nullptr);
    writer->writeAt = DiskFullPartWay;
    aviSetVideo(writer, 64, 48, 16.0, "MJPG");
    std::vector<std::string> kept;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6; ++i) {
        std::string frame = JpegFrame(i);
        g_failNext = i == 1 || i == 4;
        const uint64_t before = writer->position;
        if (g_failNext) {
            EXPECT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), -1);
            EXPECT_EQ(writer->position, before);
        } else {
            EXPECT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
            kept.push_back(frame);
        }
    }
    ASSERT_EQ(aviClose(writer), 0);
    // The first refusal with its cause, the rest counted at close.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "avi: frame 2 refused: No space left on device\navi: 2 frames refused in all, 4 written\n");

    const std::string file = ReadFileBytes(path);
    EXPECT_EQ(LeU32(file, 48), 4u); // total frames
    const std::vector<media_test::AviChunkRef> index = media_test::CheckFinishedAvi(file);
    ASSERT_EQ(index.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(file.substr(index[i].offset + 8, index[i].length), kept[i]) << "frame " << i;
    }
    EXPECT_EQ(
        media_test::ProbeVideo(path), "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=16/1\nnb_read_frames=4\n");
}

TEST(AviWriterTest, SizeLimitIsCheckedIn64Bits)
{
    TempDir dir;
    AviWriter* writer = aviOpen(dir.file("limit.avi").c_str());
    ASSERT_NE(writer, nullptr);
    writer->writeAt = Discard;
    std::string frame(100, 'x');
    // Room for exactly this frame, its index entry and the index header.
    writer->position = avi::kMaxFileBytes - 16 - 100 - 16;
    g_discardCalls = 0;
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    EXPECT_EQ(writer->videoFrames, 1);
    // One byte too many: refused before anything is written.
    writer->position = avi::kMaxFileBytes - 32 - 101 - 16 + 1;
    g_discardCalls = 0;
    frame.push_back('y');
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), -1);
    EXPECT_EQ(g_discardCalls, 0u);
    EXPECT_EQ(writer->indexCount, 1u);
    // A length that wraps 32 bits must not slip past the limit.
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), size_t {1} << 32), -1);
    aviClose(writer);
}

TEST(AviWriterTest, IndexGrowsBy4096Entries)
{
    TempDir dir;
    AviWriter* writer = aviOpen(dir.file("many.avi").c_str());
    ASSERT_NE(writer, nullptr);
    writer->writeAt = Discard;
    const char frame[2] = {1, 2};
    for (int i = 0; i < 4097; ++i) {
        ASSERT_EQ(aviWriteFrame(writer, frame, sizeof frame), 0);
    }
    EXPECT_EQ(writer->indexCapacity, 8192u);
    EXPECT_EQ(writer->index[4096].offset, 2048u + 4096u * 10u);
    EXPECT_EQ(aviClose(writer), 0);
}

TEST(AviWriterTest, IndexThatCannotBeWrittenIsReportedInHeaderAndResult)
{
    TempDir dir;
    const std::string path = dir.file("noindex.avi");
    AviWriter* writer = aviOpen(path.c_str());
    ASSERT_NE(writer, nullptr);
    writer->writeAt = IndexFails;
    aviSetVideo(writer, 320, 240, 16.0, "MJPG");
    const std::string frame = FrameBytes(0, 1001);
    ASSERT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    EXPECT_EQ(aviClose(writer), -1);
    const std::string file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 2048u + 1010u);
    EXPECT_EQ(LeU32(file, 4), file.size() - 8);
    EXPECT_EQ(LeU32(file, 44), 0x100u);
    EXPECT_EQ(LeU32(file, 48), 1u);
    EXPECT_EQ(LeU32(file, 2040), 1014u);
}

TEST(AviWriterTest, RefusesWhatItCannotServe)
{
    TempDir dir;
    EXPECT_EQ(aviOpen(dir.file("missing/folder.avi").c_str()), nullptr);
    EXPECT_EQ(aviOpen(nullptr), nullptr);
    const char byte = 0;
    EXPECT_EQ(aviWriteFrame(nullptr, &byte, 1), -1);
    aviSetVideo(nullptr, 1, 1, 16.0, "MJPG");
    EXPECT_EQ(aviClose(nullptr), 0);

    const std::string path = dir.file("rgb.avi");
    AviWriter* writer = aviOpen(path.c_str());
    ASSERT_NE(writer, nullptr);
    aviSetVideo(writer, 2, 2, 0.0005, "RGB "); // no fourcc; a rate too small to count
    writer->mode = 1; // reading: every write refused
    EXPECT_EQ(aviWriteFrame(writer, &byte, 1), -1);
    EXPECT_EQ(aviClose(writer), 0);
    const std::string file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 2048u);
    EXPECT_EQ(LeU32(file, 32), 0u); // microseconds per frame
    EXPECT_EQ(LeU32(file, 112), 0u); // handler
    EXPECT_EQ(LeU32(file, 132), 0u); // rate
}

} // namespace
