/*
 * Checks WriteBitmapFile against exact header bytes, against an outside reader, and against inputs
 * it must refuse. Each test writes into its own TempDir and reads the whole file back with
 * ReadFileBytes. It then checks little-endian fields at fixed offsets through LeI32 and LeU16. The
 * second test needs ImageMagick, reached through the external_tools helpers, and skips without it.
 */
#include "media/bitmap_file.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/media/test_pictures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

TEST(BitmapFileTest, VgaSampleAt32BitsHasTheExactHeaders)
{
    TempDir dir;
    const std::string path = dir.file("vga.bmp");
    // Four bytes a pixel gives 1,228,800 bytes. The modulus 253 is not a multiple of four, so each
    // channel sees changing values and a shifted or reordered copy fails the memcmp below.
    std::vector<uint8_t> sample(640 * 480 * 4);
    for (size_t i = 0; i < sample.size(); ++i) {
        sample[i] = static_cast<uint8_t>(i % 253);
    }
    // A longer file of the same name is replaced, not written into.
    ASSERT_TRUE(testing_support::WriteFileBytes(path, std::string(2'000'000, 'z')));
    ASSERT_TRUE(WriteBitmapFile(path, SampleFormat {640, 480, 32}, sample.data(), sample.size()));

    const std::string file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 54u + 1'228'800u);
    // Pairs of byte offset and value: the 14-byte file header (size, reserved, data offset 54),
    // then the 40-byte info header with no compression, and zero for image size, resolution and
    // palette counts.
    const int32_t expected[][2] = {{2, 54 + 1'228'800}, {6, 0}, {10, 54}, {14, 40}, {18, 640}, {22, 480}, {30, 0},
        {34, 0}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    EXPECT_EQ(file.substr(0, 2), "BM");
    for (const auto& [offset, value] : expected) {
        EXPECT_EQ(media_test::LeI32(file, static_cast<size_t>(offset)), value) << "offset " << offset;
    }
    EXPECT_EQ(media_test::LeU16(file, 26), 1);
    EXPECT_EQ(media_test::LeU16(file, 28), 32);
    EXPECT_EQ(std::memcmp(file.data() + 54, sample.data(), sample.size()), 0);
}

// ImageMagick must see the picture itself, upright, whatever the depth and
// row order of the sample it came from.
TEST(BitmapFileTest, AnIndependentReaderSeesThePicture)
{
    if (!media_test::HaveTool("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    TempDir dir;
    // A width of 33 makes 24-bit rows 99 bytes and 16-bit rows 66, neither a multiple of four.
    const media_test::Picture picture = media_test::MakePicture(33, 10, 2);
    const std::string expected(picture.rgb.begin(), picture.rgb.end());
    for (int depth : {32, 24, 16}) {
        for (bool bottomUp : {true, false}) {
            SampleFormat format;
            const std::vector<uint8_t> sample = media_test::MakeSample(picture, depth, bottomUp, format);
            const std::string path = dir.file("p" + std::to_string(depth) + (bottomUp ? "b" : "t") + ".bmp");
            ASSERT_TRUE(WriteBitmapFile(path, format, sample.data(), sample.size()));
            const std::string file = ReadFileBytes(path);
            // The height is kept as delivered, the rows too.
            EXPECT_EQ(media_test::LeI32(file, 22), format.height);
            EXPECT_EQ(file.substr(file.size() - sample.size()),
                std::string(reinterpret_cast<const char*>(sample.data()), sample.size()));
            // identify prints only width and height; convert then writes raw 8-bit RGB to stdout
            // for comparison with the picture's own bytes.
            const std::string size = media_test::RunCommand("identify -format '%w %h' " + media_test::Quote(path));
            EXPECT_EQ(size, "33 10") << path;
            const std::string rgb
                = media_test::RunCommand("convert " + media_test::Quote(path) + " -depth 8 rgb:- 2>/dev/null");
            EXPECT_TRUE(rgb == expected) << path;
        }
    }
}

TEST(BitmapFileTest, RefusesWhatItCannotWrite)
{
    TempDir dir;
    const uint8_t pixels[16] = {};
    // Palette indexes mean nothing without the palette.
    EXPECT_FALSE(WriteBitmapFile(dir.file("p8.bmp"), SampleFormat {4, 4, 8}, pixels, sizeof pixels));
    // A refused write must leave nothing readable at the path.
    EXPECT_TRUE(ReadFileBytes(dir.file("p8.bmp")).empty());
    // A missing parent folder makes the write fail.
    EXPECT_FALSE(WriteBitmapFile(dir.file("no/folder.bmp"), SampleFormat {2, 2, 32}, pixels, sizeof pixels));
}

} // namespace
