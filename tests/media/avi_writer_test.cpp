#include "media/avi_writer.h"
#include "media/avi_writer_internal.h"
#include "media/jpeg_encoder.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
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

// A disk that holds g_diskBytes of the file: a write past that end puts down
// what fits, then fails as a full disk does. Writing over what is there
// always succeeds.
uint64_t g_diskBytes = 0;
ssize_t SmallDisk(int fd, const struct iovec* pieces, int count, off_t offset)
{
    const uint64_t end = static_cast<uint64_t>(offset) + Total(pieces, count);
    if (end <= g_diskBytes) {
        return ::pwritev(fd, pieces, count, offset);
    }
    if (static_cast<uint64_t>(offset) >= g_diskBytes) {
        errno = ENOSPC;
        return -1;
    }
    std::string part;
    for (int i = 0; i < count; ++i) {
        part.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
    }
    return ::pwrite(fd, part.data(), g_diskBytes - static_cast<uint64_t>(offset), offset);
}

// Every write fails with g_errno.
int g_errno = 0;
ssize_t FailsWith(int, const struct iovec*, int, off_t)
{
    errno = g_errno;
    return -1;
}

// Keeps what is written in memory, at any offset, without a disk behind it:
// files far past 4 GiB cost nothing.
std::map<uint64_t, char> g_sparse;
ssize_t Sparse(int, const struct iovec* pieces, int count, off_t offset)
{
    auto at = static_cast<uint64_t>(offset);
    for (int i = 0; i < count; ++i) {
        for (size_t k = 0; k < pieces[i].iov_len; ++k) {
            g_sparse[at++] = static_cast<const char*>(pieces[i].iov_base)[k];
        }
    }
    return static_cast<ssize_t>(at - static_cast<uint64_t>(offset));
}
std::string SparseText(uint64_t offset, size_t n)
{
    std::string text;
    for (uint64_t at = offset; at < offset + n; ++at) {
        const auto found = g_sparse.find(at);
        text += found != g_sparse.end() ? found->second : '\0';
    }
    return text;
}
uint64_t SparseLe(uint64_t offset, int bytes)
{
    const std::string text = SparseText(offset, static_cast<size_t>(bytes));
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(text[static_cast<size_t>(i)]);
    }
    return value;
}

struct ReferenceCase {
    const char* file;
    int width;
    int height;
    double fps;
    std::vector<size_t> frames;
    bool closed;
    size_t oldFileBytes; // an existing file of 0xAA bytes, written over
    uint64_t firstRiffLimit = avi::kMaxRiffBytes;
    uint64_t extensionRiffLimit = avi::kMaxRiffBytes;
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
    writer->firstRiffLimit = c.firstRiffLimit;
    writer->extensionRiffLimit = c.extensionRiffLimit;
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

const std::vector<size_t> kOpenDmlFrames {1001, 2, 700, 5, 300, 1200, 64, 999, 3, 1500};

INSTANTIATE_TEST_SUITE_P(Layout, AviReferenceTest,
    ::testing::Values(ReferenceCase {"no_frames.avi", 320, 240, 16.0, {}, true, 0},
        ReferenceCase {"one_frame_1001.avi", 320, 240, 16.0, {1001}, true, 0},
        ReferenceCase {"vga_10fps.avi", 640, 480, 10.0, {1000, 3}, true, 0},
        ReferenceCase {"cut_short.avi", 320, 240, 16.0, {1001, 2}, false, 0},
        ReferenceCase {"reopened_longer.avi", 320, 240, 16.0, {1001}, true, 6000},
        // Past the first RIFF: four RIFFs, closed and cut short.
        ReferenceCase {"opendml.avi", 320, 240, 10.0, kOpenDmlFrames, true, 0, 4096, 2048},
        ReferenceCase {"opendml_cut_short.avi", 320, 240, 10.0, kOpenDmlFrames, false, 0, 4096, 2048}));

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
            EXPECT_EQ(aviLastRefusal(writer), AviRefusal::diskFull);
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

// Three independent readers of what we write: ffprobe, GStreamer's avidemux
// and MediaInfo. Writers here use RIFF limits of kilobytes, so that files of
// a few dozen small JPEG frames go through many RIFFs.
class AviReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"ffprobe", "gst-launch-1.0", "mediainfo"}) {
            ASSERT_TRUE(media_test::HaveTool(tool)) << tool << " is missing: run scripts/install-deps.sh";
        }
    }

    AviWriter* Open(const std::string& path, uint64_t firstRiffLimit, uint64_t extensionRiffLimit, double fps = 10.0)
    {
        AviWriter* writer = aviOpen(path.c_str());
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr) {
            writer->firstRiffLimit = firstRiffLimit;
            writer->extensionRiffLimit = extensionRiffLimit;
            aviSetVideo(writer, 64, 48, fps, "MJPG");
        }
        return writer;
    }

    // Where the chunk of the frame just appended starts.
    static uint64_t LastChunk(const AviWriter* writer)
    {
        return writer->riffStart + writer->index[writer->indexCount - 1].offset;
    }

    // Every reader reads exactly frames frames at 10 a second. ffmpeg may
    // complain of a frame cut short, as long as it plays every whole one.
    static void ExpectPlays(const std::string& path, size_t frames, const std::string& what, bool frameCut = false)
    {
        char lastPts[64];
        std::snprintf(lastPts, sizeof lastPts, "0:%02zu:%02zu.%09zu", (frames - 1) / 600, (frames - 1) / 10 % 60,
            (frames - 1) % 10 * 100000000);
        std::string probe = media_test::ProbeVideo(path);
        if (frameCut && probe.rfind("[mjpeg @ ", 0) == 0) {
            probe.erase(0, probe.find('\n') + 1);
        }
        EXPECT_EQ(probe,
            "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=10/1\nnb_read_frames=" + std::to_string(frames) + "\n")
            << what;
        EXPECT_EQ(media_test::DecodeWithGstreamer(path),
            "frames=" + std::to_string(frames) + "\nlast_pts=" + std::string(lastPts) + "\n")
            << what;
    }

    // A finished file: its structure, its frames in order, and what the
    // headers tell the readers about its length.
    static void ExpectFinished(const std::string& path, const std::vector<std::string>& frames, const std::string& what)
    {
        const std::string file = ReadFileBytes(path);
        const std::vector<media_test::AviChunkRef> index = media_test::CheckFinishedAvi(file);
        ASSERT_EQ(index.size(), frames.size()) << what;
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(file.substr(index[i].offset + 8, index[i].length), frames[i]) << what << ", frame " << i;
        }
        ExpectPlays(path, frames.size(), what);
        char duration[64];
        std::snprintf(duration, sizeof duration, "%.6f", static_cast<double>(frames.size()) / 10.0);
        EXPECT_EQ(media_test::ProbeLength(path),
            "duration=" + std::string(duration) + "\nnb_frames=" + std::to_string(frames.size())
                + "\nduration=" + std::string(duration) + "\n")
            << what;
        EXPECT_EQ(media_test::MediaInfoFrames(path), std::to_string(frames.size()) + "\n") << what;
    }

    TempDir dir;
};

TEST_F(AviReadersTest, ReadEveryFrameOfFilesOfOneAndOfManyRiffs)
{
    struct Case {
        const char* what;
        int frames;
        uint64_t firstRiffLimit;
        uint64_t extensionRiffLimit;
        size_t riffs;
    };
    const std::string path = dir.file("long.avi");
    for (const Case& c : {Case {"one RIFF", 12, avi::kMaxRiffBytes, avi::kMaxRiffBytes, 1},
             Case {"one extension", 14, 16384, 16384, 2}, Case {"many extensions", 60, 16384, 6144, 0}}) {
        AviWriter* writer = Open(path, c.firstRiffLimit, c.extensionRiffLimit);
        ASSERT_NE(writer, nullptr);
        std::vector<std::string> frames;
        for (int i = 0; i < c.frames; ++i) {
            frames.push_back(JpegFrame(i));
            ASSERT_EQ(aviWriteFrame(writer, frames.back().data(), frames.back().size()), 0) << c.what;
        }
        const size_t riffs = writer->superIndexCount + 1;
        ASSERT_EQ(aviClose(writer), 0);
        if (c.riffs > 0) {
            EXPECT_EQ(riffs, c.riffs) << c.what;
        } else {
            EXPECT_GT(riffs, 10u) << c.what;
        }
        ExpectFinished(path, frames, c.what);
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

// Slots that repeat the frame before them (chunks without data) keep the
// time in every reader, in one RIFF and across many: the headers count
// every slot, the frames play at their slots' times, and the repeats cost
// bytes, not frames.
TEST_F(AviReadersTest, RepeatedSlotsKeepTheLengthInEveryReader)
{
    struct Case {
        const char* what;
        uint64_t firstRiffLimit;
        uint64_t extensionRiffLimit;
        bool openDml;
    };
    constexpr int kFrames = 8;
    constexpr int kRepeats = 90; // after every frame but the last
    constexpr size_t kSlots = kFrames + (kFrames - 1) * kRepeats;
    const std::string path = dir.file("repeats.avi");
    for (const Case& c : {Case {"one RIFF", avi::kMaxRiffBytes, avi::kMaxRiffBytes, false},
             Case {"many extensions", 4096, 3072, true}}) {
        AviWriter* writer = Open(path, c.firstRiffLimit, c.extensionRiffLimit);
        ASSERT_NE(writer, nullptr);
        std::vector<std::string> frames;
        for (int i = 0; i < kFrames; ++i) {
            frames.push_back(JpegFrame(i));
            ASSERT_EQ(aviWriteFrame(writer, frames.back().data(), frames.back().size()), 0) << c.what;
            if (i + 1 < kFrames) {
                ASSERT_EQ(aviRepeatFrames(writer, kRepeats), 0) << c.what;
            }
        }
        EXPECT_EQ(writer->superIndexCount > 0, c.openDml) << c.what;
        ASSERT_EQ(aviClose(writer), 0);
        const std::string file = ReadFileBytes(path);
        const std::vector<media_test::AviChunkRef> index = media_test::CheckFinishedAvi(file);
        ASSERT_EQ(index.size(), kSlots) << c.what;
        for (size_t slot = 0; slot < kSlots; ++slot) {
            const bool frame = slot % (kRepeats + 1) == 0;
            ASSERT_EQ(index[slot].length, frame ? frames[slot / (kRepeats + 1)].size() : 0u) << c.what << " " << slot;
        }
        EXPECT_EQ(media_test::ProbeVideo(path),
            "codec_name=mjpeg\nwidth=64\nheight=48\nr_frame_rate=10/1\nnb_read_frames=" + std::to_string(kFrames)
                + "\n")
            << c.what;
        EXPECT_EQ(media_test::ProbeLength(path), "duration=63.800000\nnb_frames=638\nduration=63.800000\n") << c.what;
        EXPECT_EQ(media_test::DecodeWithGstreamer(path),
            "frames=" + std::to_string(kFrames) + "\nlast_pts=0:01:03.700000000\n")
            << c.what;
        EXPECT_EQ(media_test::MediaInfoFrames(path), std::to_string(kSlots) + "\n") << c.what;
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

// A recording cut short at any byte (the program killed, the power gone)
// plays every frame whose bytes are all in the file, in every reader: the
// header stays provisional until close, so no reader trusts an index that
// does not reach the end.
TEST_F(AviReadersTest, AFileCutShortAnywherePlaysEveryWholeFrame)
{
    const std::string path = dir.file("live.avi");
    AviWriter* writer = Open(path, 16384, 6144);
    ASSERT_NE(writer, nullptr);
    std::vector<uint64_t> chunkEnds; // of each frame's data
    std::vector<uint64_t> riffStarts;
    uint64_t firstTail = 0; // where the first RIFF's indexes begin
    for (int i = 0; i < 30; ++i) {
        const std::string frame = JpegFrame(i);
        const uint64_t before = writer->position;
        ASSERT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
        if (riffStarts.empty() || writer->riffStart != riffStarts.back()) {
            if (writer->riffStart != 0 && firstTail == 0) {
                firstTail = before;
            }
            riffStarts.push_back(writer->riffStart);
        }
        chunkEnds.push_back(LastChunk(writer) + 8 + frame.size());
    }
    ASSERT_GE(riffStarts.size(), 4u);
    const std::string whole = ReadFileBytes(path);
    aviClose(writer);

    const uint64_t secondRiff = riffStarts[1];
    const uint64_t thirdRiff = riffStarts[2];
    const uint64_t lastChunkStart = chunkEnds.back() - 8 - JpegFrame(29).size();
    for (const auto& [what, cut] : std::vector<std::pair<std::string, uint64_t>> {
             {"as the writer left it", whole.size()},
             {"in the middle of the last frame", lastChunkStart + 100},
             {"in the last frame's chunk header", lastChunkStart + 5},
             {"in the first RIFF's indexes", firstTail + 20},
             {"in an extension's headers", thirdRiff + 13},
             {"after an extension's headers", secondRiff + 24},
         }) {
        size_t frames = 0;
        while (frames < chunkEnds.size() && chunkEnds[frames] <= cut) {
            ++frames;
        }
        const std::string cutPath = dir.file("cut.avi");
        ASSERT_TRUE(WriteFileBytes(cutPath, whole.substr(0, cut)));
        ExpectPlays(cutPath, frames, what, true);
        EXPECT_EQ(LeU32(whole, 2040), avi::kProvisionalSize) << what;
    }
}

// A disk that fills: the frames it took stay, the refusals say why, and the
// file is finished so that every reader plays every frame left in it. The
// index of the last RIFF needs room too: where the disk has none, the last
// frames give up theirs.
TEST_F(AviReadersTest, AFullDiskEndsThePlayableFileAtItsLastFrames)
{
    const std::string path = dir.file("full.avi");
    // The whole recording first, to know where its parts lie.
    std::vector<std::string> frames;
    std::vector<uint64_t> chunkStarts;
    std::vector<uint64_t> riffOf; // the start of each frame's RIFF
    uint64_t firstTail = 0; // where the first RIFF's indexes go
    {
        AviWriter* writer = Open(path, 16384, 6144);
        ASSERT_NE(writer, nullptr);
        for (int i = 0; i < 30; ++i) {
            frames.push_back(JpegFrame(i));
            const uint64_t before = writer->position;
            ASSERT_EQ(aviWriteFrame(writer, frames.back().data(), frames.back().size()), 0);
            if (firstTail == 0 && writer->riffStart != 0) {
                firstTail = before;
            }
            chunkStarts.push_back(LastChunk(writer));
            riffOf.push_back(writer->riffStart);
        }
        aviClose(writer);
    }
    ASSERT_GT(riffOf.back(), riffOf[riffOf.size() / 2]);
    // A frame in the middle of an extension, and the first of one after it.
    size_t inside = riffOf.size() / 2;
    while (riffOf[inside] == 0 || riffOf[inside - 1] != riffOf[inside]) {
        ++inside;
    }
    size_t nextRiff = inside;
    while (riffOf[nextRiff] == riffOf[inside]) {
        ++nextRiff;
    }
    const uint64_t firstExtension = *std::find_if(riffOf.begin(), riffOf.end(), [](uint64_t r) { return r != 0; });

    struct Case {
        std::string what;
        uint64_t diskBytes;
        int closeResult;
        bool indexed;
        int framesGivenUp; // to make room for the last index: -1 some, 0 none
    };
    for (const Case& c : {
             Case {"full in the middle of a frame", chunkStarts[inside] + 700, 0, true, 0},
             Case {"full right after a frame", chunkStarts[inside], -1, true, -1},
             Case {"full in an extension's headers", riffOf[nextRiff] + 10, 0, true, 0},
             Case {"full right after an extension's headers", riffOf[nextRiff] + 24, 0, true, 0},
             Case {"full after the first RIFF's indexes", firstExtension + 4, 0, true, 0},
             // As in a file that never needed an extension: no room for its
             // index, so it has none, and the readers walk its frames.
             Case {"full in the first RIFF's indexes", firstTail + 40, -1, false, 0},
         }) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        AviWriter* writer = Open(path, 16384, 6144);
        ASSERT_NE(writer, nullptr);
        writer->writeAt = SmallDisk;
        g_diskBytes = c.diskBytes;
        testing::internal::CaptureStderr();
        size_t taken = 0;
        for (const std::string& frame : frames) {
            if (aviWriteFrame(writer, frame.data(), frame.size()) == 0) {
                ++taken;
            } else {
                EXPECT_EQ(aviLastRefusal(writer), AviRefusal::diskFull) << c.what;
            }
        }
        EXPECT_LT(taken, frames.size()) << c.what;
        EXPECT_EQ(aviRefusedFrames(writer), frames.size() - taken) << c.what;
        EXPECT_EQ(aviClose(writer), c.closeResult) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("refused: No space left on device"), std::string::npos) << said;

        const std::string file = ReadFileBytes(path);
        EXPECT_LE(file.size(), c.diskBytes) << c.what;
        if (!c.indexed) {
            EXPECT_EQ(LeU32(file, 44), 0x100u) << c.what;
            ExpectPlays(path, taken, c.what);
            continue;
        }
        const size_t kept = media_test::CheckFinishedAvi(file).size();
        if (c.framesGivenUp != 0) {
            EXPECT_LT(kept, taken) << c.what;
            EXPECT_GT(kept + 4, taken) << c.what;
            EXPECT_NE(said.find("no room for the last index"), std::string::npos) << said;
        } else {
            EXPECT_EQ(kept, taken) << c.what;
        }
        ExpectFinished(
            path, std::vector<std::string>(frames.begin(), frames.begin() + static_cast<long>(kept)), c.what);
    }
}

// The super index has room for 89 RIFFs; past those the file takes no more
// frames, says why, and is finished with every frame it took.
TEST_F(AviReadersTest, AFileWhoseSuperIndexIsFullRefusesFramesAndPlays)
{
    const std::string path = dir.file("cap.avi");
    AviWriter* writer = Open(path, 6144, 4096);
    ASSERT_NE(writer, nullptr);
    std::vector<std::string> frames;
    int result = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 400 && result == 0; ++i) {
        frames.push_back(JpegFrame(i));
        result = aviWriteFrame(writer, frames.back().data(), frames.back().size());
    }
    EXPECT_EQ(result, -1);
    frames.pop_back();
    EXPECT_EQ(aviLastRefusal(writer), AviRefusal::sizeLimit);
    EXPECT_EQ(writer->superIndexCount + 1, avi::kSuperIndexEntries);
    ASSERT_EQ(aviClose(writer), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("avi: frame " + std::to_string(frames.size() + 1)
                  + " refused: the file would pass the AVI size limit"),
        std::string::npos);
    EXPECT_EQ(LeU32(ReadFileBytes(path), 224), avi::kSuperIndexEntries);
    ExpectFinished(path, frames, "a full super index");
}

TEST(AviWriterTest, AFrameThatDoesNotFitStartsAnExtensionRiff)
{
    TempDir dir;
    AviWriter* writer = aviOpen(dir.file("limit.avi").c_str());
    ASSERT_NE(writer, nullptr);
    writer->writeAt = Discard;
    std::string frame(100, 'x');
    // Room for exactly this frame and its entries in both indexes.
    writer->position = avi::kMaxRiffBytes - 108 - (32 + 8) - (8 + 16);
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    EXPECT_EQ(writer->riffStart, 0u);
    // The next one goes to an extension RIFF that starts where the first,
    // with its indexes, reaches its limit exactly.
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    EXPECT_EQ(writer->riffStart, avi::kMaxRiffBytes);
    EXPECT_EQ(writer->firstRiffEnd, avi::kMaxRiffBytes);
    EXPECT_EQ(writer->firstRiffFrames, 1);
    EXPECT_EQ(writer->position, avi::kMaxRiffBytes + 24 + 108);
    EXPECT_EQ(writer->index[0].offset, 24u);
    EXPECT_EQ(writer->videoFrames, 2);
    // Lengths no RIFF can hold, or that wrap 32 bits, are refused before
    // anything is written.
    g_discardCalls = 0;
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), size_t {1} << 32), -1);
    EXPECT_EQ(aviWriteFrame(writer, frame.data(), size_t {0x80000000}), -1);
    EXPECT_EQ(aviLastRefusal(writer), AviRefusal::sizeLimit);
    EXPECT_EQ(g_discardCalls, 0u);
    EXPECT_EQ(writer->videoFrames, 2);
    aviClose(writer);
}

// Offsets past 4 GiB (a file of three RIFFs of nearly 4 GiB each, kept in
// memory without its frame data): the super index and the standard indexes
// name them whole, the third RIFF's base as well.
TEST(AviWriterTest, OffsetsPastFourGigabytesAreKeptWhole)
{
    TempDir dir;
    AviWriter* writer = aviOpen(dir.file("big.avi").c_str());
    ASSERT_NE(writer, nullptr);
    g_sparse.clear();
    writer->writeAt = Sparse;
    aviSetVideo(writer, 64, 48, 10.0, "MJPG");
    const std::string large(400, 'L');
    const std::string small(100, 's');
    std::vector<uint64_t> riffStarts;
    for (int riff = 0; riff < 3; ++riff) {
        // Two frames at the start of each RIFF and one near its end; the
        // next large one no longer fits.
        ASSERT_EQ(aviWriteFrame(writer, large.data(), large.size()), 0);
        ASSERT_EQ(aviWriteFrame(writer, small.data(), small.size()), 0);
        riffStarts.push_back(writer->riffStart);
        writer->position = writer->riffStart + avi::kMaxRiffBytes - 300;
        ASSERT_EQ(aviWriteFrame(writer, small.data(), small.size()), 0);
    }
    ASSERT_EQ(aviClose(writer), 0);
    ASSERT_GT(riffStarts[2], uint64_t {1} << 32);

    ASSERT_EQ(SparseText(212, 4), "indx");
    ASSERT_EQ(SparseLe(224, 4), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const uint64_t at = SparseLe(244 + 16 * i, 8);
        EXPECT_EQ(at, riffStarts[i] + avi::kMaxRiffBytes - 300 + 108) << "RIFF " << i;
        EXPECT_EQ(SparseText(at, 4), "ix00") << "RIFF " << i;
        EXPECT_EQ(SparseLe(at + 12, 4), 3u) << "RIFF " << i;
        EXPECT_EQ(SparseLe(at + 20, 8), riffStarts[i]) << "RIFF " << i;
        // The frame near the end of the RIFF, named by its data.
        EXPECT_EQ(SparseText(riffStarts[i] + SparseLe(at + 48, 4) - 8, 8), std::string("00db\x64\0\0\0", 8))
            << "RIFF " << i;
        if (i > 0) {
            EXPECT_EQ(SparseText(riffStarts[i], 4) + SparseText(riffStarts[i] + 8, 4), "RIFFAVIX");
            const uint64_t end = i < 2 ? riffStarts[i + 1] : at + 8 + 24 + 3 * 8;
            EXPECT_EQ(riffStarts[i] + 8 + SparseLe(riffStarts[i] + 4, 4), end) << "RIFF " << i;
        }
    }
    EXPECT_EQ(SparseLe(48, 4), 3u); // frames in the first RIFF
    EXPECT_EQ(SparseLe(140, 4), 9u); // stream length
    EXPECT_EQ(SparseLe(1688, 4), 9u); // total frames
    g_sparse.clear();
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

TEST(AviWriterTest, RefusalsTellWhy)
{
    TempDir dir;
    const char byte = 0;
    EXPECT_EQ(aviLastRefusal(nullptr), AviRefusal::none);
    for (const auto& [error, why] : std::vector<std::pair<int, AviRefusal>> {{ENOSPC, AviRefusal::diskFull},
             {EDQUOT, AviRefusal::diskFull}, {EFBIG, AviRefusal::diskFull}, {EIO, AviRefusal::writeError}}) {
        AviWriter* writer = aviOpen(dir.file("why.avi").c_str());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(aviLastRefusal(writer), AviRefusal::none);
        g_errno = error;
        writer->writeAt = FailsWith;
        testing::internal::CaptureStderr();
        EXPECT_EQ(aviWriteFrame(writer, &byte, 1), -1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(aviLastRefusal(writer), why) << std::strerror(error);
        writer->mode = 1; // reading: every write refused
        EXPECT_EQ(aviWriteFrame(writer, &byte, 1), -1);
        EXPECT_EQ(aviLastRefusal(writer), AviRefusal::notWritable);
        EXPECT_EQ(aviRefusedFrames(writer), 2u);
        aviClose(writer);
    }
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
