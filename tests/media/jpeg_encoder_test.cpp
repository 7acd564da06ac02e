/*
 * Checks the JPEG encoder against cjpeg and against itself. One picture must give the same bytes
 * whether it is encoded from a 32-, 24- or 16-bit sample, with rows top-down or bottom-up. Samples
 * the encoder cannot read must be refused with an empty output. Encode records a failed call
 * without stopping the test, so the byte comparison still runs on whatever came back.
 */
#include "media/jpeg_encoder.h"
#include "tests/media/external_tools.h"
#include "tests/media/test_pictures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using media_test::MakePicture;
using media_test::MakeSample;

namespace {

std::string Encode(const SampleFormat& format, const std::vector<uint8_t>& sample)
{
    std::string jpeg;
    EXPECT_TRUE(EncodeSampleJpeg(format, sample.data(), sample.size(), jpeg));
    return jpeg;
}

TEST(JpegEncoderTest, MatchesCjpegAtQuality100)
{
    if (!media_test::HaveTool("cjpeg")) {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    testing_support::TempDir dir;
    // Odd sizes too: partial blocks at the right and bottom edges.
    for (auto [width, height] : {std::pair {64, 48}, std::pair {37, 19}}) {
        const media_test::Picture picture = MakePicture(width, height);
        ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("p.ppm"), media_test::ToPpm(picture)));
        const std::string reference
            = media_test::RunCommand("cjpeg -quality 100 " + media_test::Quote(dir.file("p.ppm")));
        ASSERT_FALSE(reference.empty());
        SampleFormat format;
        const std::vector<uint8_t> sample = MakeSample(picture, 32, true, format);
        // Byte-for-byte equality with cjpeg's output for the same pixels, encoded here from a
        // 32-bit bottom-up sample.
        EXPECT_EQ(Encode(format, sample), reference) << width << "x" << height;
    }
}

TEST(JpegEncoderTest, EveryDepthAndRowOrderGivesTheSameFile)
{
    // Width 33: 24 and 16-bit rows carry padding.
    const media_test::Picture picture = MakePicture(33, 20, 5);
    SampleFormat format;
    const std::string expected = Encode(format, MakeSample(picture, 32, true, format));
    ASSERT_GT(expected.size(), 2u);
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(static_cast<uint8_t>(expected[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(expected[1]), 0xD8);
    for (int depth : {32, 24, 16}) {
        for (bool bottomUp : {true, false}) {
            const std::vector<uint8_t> sample = MakeSample(picture, depth, bottomUp, format);
            EXPECT_EQ(Encode(format, sample), expected) << depth << " bits, bottom-up " << bottomUp;
        }
    }
}

TEST(JpegEncoderTest, RefusesSamplesItCannotRead)
{
    const media_test::Picture picture = MakePicture(16, 8);
    SampleFormat format;
    std::vector<uint8_t> sample = MakeSample(picture, 32, true, format);
    // Preset to a non-empty value so that each refusal is seen to empty the output.
    std::string jpeg = "old";
    struct Case {
        const char* what;
        SampleFormat format;
        size_t length;
    };
    // A width of 70000 is past 65,535, the largest dimension a JPEG header can hold.
    const Case cases[] = {
        {"palette indexes", {16, 8, 8}, sample.size()},
        {"sample shorter than its rows", {16, 8, 32}, sample.size() - 1},
        {"no rows", {16, 0, 32}, sample.size()},
        {"no columns", {0, 8, 32}, sample.size()},
        {"wider than a JPEG can be", {70000, 1, 32}, sample.size()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(EncodeSampleJpeg(c.format, sample.data(), c.length, jpeg)) << c.what;
        EXPECT_TRUE(jpeg.empty()) << c.what;
    }
    // A null sample is refused even with a valid format and length.
    EXPECT_FALSE(EncodeSampleJpeg(format, nullptr, sample.size(), jpeg));
}

} // namespace
