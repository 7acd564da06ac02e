// Snapshots and recordings on a file system that fills up: a snapshot is
// whole or not there at all, a recording keeps every frame written before
// the disk filled and is finished playable; both say so on the diagnostics
// channel.
#include "media/avi_writer.h"
#include "media/bitmap_file.h"
#include "media/file_io.h"
#include "tests/media/external_tools.h"
#include "tests/media/test_pictures.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"
#include "tools/camera/test_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::FillFileSystem;
using testing_support::kSmallFileSystemUnavailable;
using testing_support::ReadFileBytes;
using testing_support::RunOnSmallFileSystem;
using testing_support::TempDir;

namespace {

// 2 << 20 is 2,097,152 bytes, the size asked for the small file system that each test runs in.
constexpr size_t kSmallDisk = 2 << 20;

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    // Sorted so that the comparisons with fixed lists do not depend on the order in which the
    // directory yields its entries.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FullDisk, ASnapshotIsWholeOrNotThereAndTheFailureIsTold)
{
    TempDir outside;
    // The callback reports by return code, with a distinct code for each step that can go wrong
    // and 0 only for success. What the writers say on the diagnostics channel is read back
    // afterwards from the errors file outside.
    const int result = RunOnSmallFileSystem(
        kSmallDisk,
        [](const std::string& folder) {
            // Each bitmap takes 54 + 320 * 240 * 4 = 307,254 bytes, the size checked at the end;
            // two would need 614,508.
            const SampleFormat format {320, 240, 32};
            const std::vector<uint8_t> sample(320 * 240 * 4, 0x5A);
            // Room for one: it is written whole.
            if (!FillFileSystem(folder, 400 << 10)
                || !WriteBitmapFile(folder + "a.bmp", format, sample.data(), sample.size())) {
                return 1;
            }
            // No room: no file at all, not a cut one, nor an empty one.
            for (const char* name : {"b.bmp", "c.bmp"}) {
                if (WriteBitmapFile(folder + name, format, sample.data(), sample.size())) {
                    return 2;
                }
            }
            // Only the filler and the first snapshot may be there; a leftover b.bmp or c.bmp, even
            // an empty one, gives 3.
            if (Names(folder) != std::vector<std::string> {"a.bmp", "filler"}) {
                return 3;
            }
            // A snapshot that cannot be written leaves one of the same name
            // as it was.
            if (WriteBitmapFile(folder + "a.bmp", format, sample.data(), sample.size() / 2)
                || std::filesystem::file_size(folder + "a.bmp") != 54 + sample.size()) {
                return 4;
            }
            return 0;
        },
        outside.file("errors"));
    if (result == kSmallFileSystemUnavailable) {
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    }
    EXPECT_EQ(result, 0);
    const std::string said = ReadFileBytes(outside.file("errors"));
    EXPECT_NE(said.find("snapshot: /tmp/zuva-small-fs-"), std::string::npos) << said;
    EXPECT_NE(said.find("b.bmp could not be written: No space left on device"), std::string::npos) << said;
}

TEST(FullDisk, ARecordingKeepsEveryFrameWrittenAndIsFinishedPlayable)
{
    if (!media_test::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    TempDir outside;
    const std::string kept = outside.file("kept.avi");
    // Codes 250 and 251 lie above 200, so they cannot be taken for a count of written frames.
    const int written = RunOnSmallFileSystem(
        kSmallDisk,
        [&](const std::string& folder) {
            AviWriter* writer = aviOpen((folder + "r.avi").c_str());
            if (writer == nullptr) {
                return 250;
            }
            aviSetVideo(writer, 320, 240, 10.0, "MJPG");
            int frames = 0;
            int refused = 0;
            // Writing goes on after a refusal, so every later frame is tried too; each call's
            // result counts it as written or refused.
            for (int i = 0; i < 200; ++i) {
                const std::string jpeg = camera::encodeTestPattern(320, 240, static_cast<uint64_t>(i));
                (aviWriteFrame(writer, jpeg.data(), jpeg.size()) == 0 ? frames : refused) += 1;
            }
            aviClose(writer);
            // Copied outside so that ffprobe can read it after the callback has returned.
            std::filesystem::copy_file(folder + "r.avi", kept);
            // The disk filled part way: some frames in, the rest refused.
            return refused > 0 && frames < 200 ? frames : 251;
        },
        outside.file("errors"));
    if (written == kSmallFileSystemUnavailable) {
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    }
    // More than 10 shows the disk filled only after recording was under way; fewer than 200 shows
    // that it did fill.
    ASSERT_GT(written, 10);
    ASSERT_LT(written, 200);
    // nb_read_frames counts the frames ffprobe decoded, so it must equal the frames accepted: none
    // lost, and no refused one present.
    EXPECT_EQ(media_test::ProbeVideo(kept),
        "codec_name=mjpeg\nwidth=320\nheight=240\nr_frame_rate=10/1\nnb_read_frames=" + std::to_string(written) + "\n");
    const std::string said = ReadFileBytes(outside.file("errors"));
    // Frames are counted from 1, so with 57 written the first refusal reads "frame 58 refused".
    EXPECT_NE(
        said.find("avi: frame " + std::to_string(written + 1) + " refused: No space left on device"), std::string::npos)
        << said;
    EXPECT_NE(said.find("frames refused in all, " + std::to_string(written) + " written"), std::string::npos) << said;
}

TEST(FullDisk, ARecordingThatCannotStartLeavesNoFile)
{
    TempDir outside;
    const int result = RunOnSmallFileSystem(
        kSmallDisk,
        [](const std::string& folder) {
            // With the disk filled to 0, aviOpen must return null and leave no r.avi, only the
            // filler.
            if (!FillFileSystem(folder, 0)) {
                return 1;
            }
            if (aviOpen((folder + "r.avi").c_str()) != nullptr) {
                return 2;
            }
            return Names(folder) == std::vector<std::string> {"filler"} ? 0 : 3;
        },
        outside.file("errors"));
    if (result == kSmallFileSystemUnavailable) {
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    }
    EXPECT_EQ(result, 0);
    EXPECT_NE(ReadFileBytes(outside.file("errors")).find("avi: /tmp/zuva-small-fs-"), std::string::npos);
    EXPECT_NE(ReadFileBytes(outside.file("errors")).find("r.avi could not be written: No space left on device"),
        std::string::npos);
}

} // namespace
