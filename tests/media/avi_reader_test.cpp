// Reading a video's length and first picture back from the files our writer
// makes (plain, past the first RIFF, cut short in either) and refusing what
// is no AVI file; and listing the newest pictures and videos of a folder.
#include "media/avi_reader.h"
#include "media/avi_writer.h"
#include "media/avi_writer_internal.h"
#include "media/media_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Frames of different sizes, odd ones among them (padded chunks), each
// starting as a JPEG does.
std::string Frame(int index)
{
    std::string frame(301 + static_cast<size_t>(index) * 37, static_cast<char>('a' + index % 26));
    frame[0] = '\xFF';
    frame[1] = '\xD8';
    return frame;
}

// Writes frames frames at rate into path; riffLimit, when not 0, makes the
// file go on in extension RIFFs every few frames. cutShort, when given,
// receives the file's bytes as they stood before its close.
void WriteVideo(const std::string& path, int frames, double rate, uint64_t riffLimit = 0,
    std::string* cutShort = nullptr)
{
    AviWriter* writer = aviOpen(path.c_str());
    ASSERT_NE(writer, nullptr);
    if (riffLimit != 0) {
        writer->firstRiffLimit = riffLimit;
        writer->extensionRiffLimit = riffLimit;
    }
    aviSetVideo(writer, 640, 480, rate, "MJPG");
    for (int i = 0; i < frames; ++i) {
        const std::string frame = Frame(i);
        ASSERT_EQ(aviWriteFrame(writer, frame.data(), frame.size()), 0);
    }
    if (cutShort != nullptr) {
        *cutShort = ReadFileBytes(path);
    }
    ASSERT_EQ(aviClose(writer), 0);
}

AviSource Memory(const std::string& bytes)
{
    AviSource source;
    source.size = bytes.size();
    source.read = [&bytes](uint64_t offset, void* data, size_t n) {
        if (offset > bytes.size() || bytes.size() - offset < n) {
            return false;
        }
        std::memcpy(data, bytes.data() + offset, n);
        return true;
    };
    return source;
}

TEST(AviReader, LengthAndFirstFrameOfOurFilesPlainPastTheFirstRiffAndCutShort)
{
    TempDir dir;
    struct Case {
        const char* name;
        int frames;
        double rate;
        uint64_t riffLimit;
    };
    const Case cases[] = {
        {"plain, 16 frames a second", 40, 16.0, 0},
        {"plain, 10 frames a second", 25, 10.0, 0},
        {"OpenDML: a RIFF every few frames", 60, 30.0, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case" + std::to_string(&c - cases) + ".avi");
        std::string cutShort;
        WriteVideo(path, c.frames, c.rate, c.riffLimit, &cutShort);
        AviSummary summary;
        std::string first;
        ASSERT_TRUE(ReadAviFile(path, summary, &first));
        EXPECT_EQ(summary.frames, static_cast<uint64_t>(c.frames));
        EXPECT_FALSE(summary.counted);
        EXPECT_EQ(summary.lengthMs, static_cast<int64_t>(c.frames * 1000 / c.rate + 0.5));
        EXPECT_EQ(summary.width, 640);
        EXPECT_EQ(summary.height, 480);
        EXPECT_STREQ(summary.compressor, "MJPG");
        EXPECT_EQ(first, Frame(0));

        // Before its close the headers count nothing: the frames are
        // counted, through every RIFF written so far.
        ASSERT_TRUE(ReadAviSummary(Memory(cutShort), summary, &first));
        EXPECT_TRUE(summary.counted);
        EXPECT_EQ(summary.frames, static_cast<uint64_t>(c.frames));
        EXPECT_EQ(summary.lengthMs, static_cast<int64_t>(c.frames * 1000 / c.rate + 0.5));
        EXPECT_EQ(first, Frame(0));

        // Cut inside its last frame: that frame is not counted.
        const std::string cutInFrame = cutShort.substr(0, cutShort.size() - 10);
        ASSERT_TRUE(ReadAviSummary(Memory(cutInFrame), summary, nullptr));
        EXPECT_EQ(summary.frames, static_cast<uint64_t>(c.frames - 1));
    }
}

TEST(AviReader, WhatIsNoVideoOfOursIsRefusedOrReadWithinItsBounds)
{
    TempDir dir;
    std::string good;
    WriteVideo(dir.file("good.avi"), 3, 16.0, 0, nullptr);
    good = ReadFileBytes(dir.file("good.avi"));
    ASSERT_GT(good.size(), 2048u);
    const auto with = [&](size_t offset, const std::string& bytes) {
        std::string changed = good;
        changed.replace(offset, bytes.size(), bytes);
        return changed;
    };
    const auto u32 = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"a RIFF of another kind", with(8, "WAVE"), false},
        {"no header list", with(12, "JUNK"), false},
        {"a header list larger than the file", with(16, u32(0x7FFFFFF0)), false},
        {"no video stream", with(0x6C, "auds"), false},
        {"the first 2048 bytes alone", good.substr(0, 2048), true},
        {"a frame chunk that claims 4 GiB", with(2048 + 4, u32(0xFFFFFFF0)), true},
        {"a riff size past the file", with(4, u32(0xFFFFFFFF)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviSummary summary;
        std::string first = "left over";
        EXPECT_EQ(ReadAviSummary(Memory(c.bytes), summary, &first), c.read);
        if (!c.read) {
            EXPECT_TRUE(first.empty());
        }
        EXPECT_LE(first.size(), c.bytes.size());
    }
    // A file that is not there, and a folder.
    AviSummary summary;
    EXPECT_FALSE(ReadAviFile(dir.file("none.avi"), summary));
    EXPECT_FALSE(ReadAviFile(dir.path(), summary));
}

void Touch(const std::string& path, int64_t seconds)
{
    ASSERT_TRUE(WriteFileBytes(path, "x"));
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(MediaFolder, TheNewestPicturesAndVideosFirstAndNothingElse)
{
    TempDir dir;
    Touch(dir.file("old.bmp"), 1000);
    Touch(dir.file("newest.AVI"), 5000);
    Touch(dir.file("b.jpg"), 3000);
    Touch(dir.file("a.jpeg"), 3000); // the same time: the later name first
    Touch(dir.file("c.png"), 2000);
    Touch(dir.file("notes.txt"), 9000);
    Touch(dir.file(".hidden.jpg"), 9000);
    Touch(dir.file("avi"), 9000);
    ASSERT_EQ(::mkdir(dir.file("folder.jpg").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.file("b.jpg").c_str(), dir.file("link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling.jpg").c_str()), 0);

    size_t total = 0;
    const std::vector<MediaFile> files = ListNewestMedia(dir.path(), 4, &total);
    EXPECT_EQ(total, 6u); // the link to b.jpg is a picture too
    std::vector<std::string> names;
    for (const MediaFile& file : files) {
        names.push_back(file.path.substr(dir.path().size()));
    }
    EXPECT_EQ(names, (std::vector<std::string> {"newest.AVI", "link.jpg", "b.jpg", "a.jpeg"}));
    EXPECT_EQ(files[0].kind, MediaKind::Video);
    EXPECT_EQ(files[1].kind, MediaKind::Picture);
    EXPECT_EQ(files[0].modifiedNs, 5000 * 1000000000LL);
    EXPECT_EQ(files[0].bytes, 1u);
    // Without the trailing "/", and a folder that is not there.
    EXPECT_EQ(ListNewestMedia(dir.path().substr(0, dir.path().size() - 1), 1).at(0).path, dir.file("newest.AVI"));
    EXPECT_TRUE(ListNewestMedia(dir.file("none/"), 10, &total).empty());
    EXPECT_EQ(total, 0u);
}

} // namespace
