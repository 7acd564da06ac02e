#include "tools/camera/test_pattern.h"
#include "wifi/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Encodes pixels (RGB triples, or one grey byte each) at quality 95 with
// full colour resolution: the tests look at the colour of single rows.
std::string encode(int width, int height, bool grey, const std::vector<uint8_t>& pixels)
{
    return camera::encodeJpeg(pixels.data(), width, height, grey ? 1 : 3, 95, {}, true);
}

// Every row a colour of its own: row r is (r*20, 255 - r*20, 128), so that a
// row at a wrong place or in the wrong channel order shows.
std::vector<uint8_t> rowColours(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<uint8_t>(y * 20));
            rgb.push_back(static_cast<uint8_t>(255 - y * 20));
            rgb.push_back(128);
        }
    }
    return rgb;
}

void expectNear(int got, int want, const std::string& what)
{
    EXPECT_NEAR(got, want, 10) << what;
}

struct Decoded {
    std::unique_ptr<uint8_t[]> pixels;
    size_t size = 0;
    int32_t width = -1;
    int32_t height = -1;
};

Decoded decode(const std::string& jpeg)
{
    Decoded d;
    d.pixels = decodeJpegToBgr(jpeg.data(), jpeg.size(), d.size, d.width, d.height);
    return d;
}

TEST(JpegDecoder, RowsArePackedTopDownInBlueGreenRedOrder)
{
    for (const auto& [width, height] : std::vector<std::pair<int, int>> {{1, 1}, {638, 4}, {17, 9}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Decoded d = decode(encode(width, height, false, rowColours(width, height)));
        ASSERT_NE(d.pixels, nullptr);
        EXPECT_EQ(d.width, width);
        EXPECT_EQ(d.height, height);
        ASSERT_EQ(d.size, static_cast<size_t>(width) * height * 3);
        const size_t stride = static_cast<size_t>(width) * 3; // 1914 for width 638: no padding
        for (int y = 0; y < height; ++y) {
            for (int x : {0, width - 1}) {
                const uint8_t* p = d.pixels.get() + y * stride + x * 3;
                const std::string at = "row " + std::to_string(y) + " column " + std::to_string(x);
                expectNear(p[0], 128, at + " blue");
                expectNear(p[1], 255 - y * 20, at + " green");
                expectNear(p[2], y * 20, at + " red");
            }
        }
    }
}

TEST(JpegDecoder, GreyPicturesComeOutAsEqualTriples)
{
    std::vector<uint8_t> grey;
    for (int i = 0; i < 16 * 8; ++i) {
        grey.push_back(static_cast<uint8_t>(i * 2));
    }
    const Decoded d = decode(encode(16, 8, true, grey));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.size, 16u * 8u * 3u);
    for (size_t i = 0; i < d.size; i += 3) {
        EXPECT_EQ(d.pixels[i], d.pixels[i + 1]);
        EXPECT_EQ(d.pixels[i], d.pixels[i + 2]);
    }
}

TEST(JpegDecoder, ReadsTheSizeFromTheHeaderAlone)
{
    const std::string jpeg = camera::encodeTestPattern(1280, 720, 1);
    const auto size = readJpegSize(jpeg.data(), 700); // the header is in the first few hundred bytes
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 1280);
    EXPECT_EQ(size->height, 720);
}

} // namespace

namespace {

// The screen decoder's pixel (x, y) as (blue, green, red, fourth byte).
std::array<int, 4> screenPixel(const ScreenPicture& p, int x, int y)
{
    const uint8_t* at = p.pixels + static_cast<size_t>(y) * p.stride + static_cast<size_t>(x) * 4;
    return {at[0], at[1], at[2], at[3]};
}

} // namespace

// Frame after frame through one decoder: the same pixels as the BGR decoder
// in the window's 4-byte layout, opaque, for odd sizes, grey pictures and
// after a frame the library refused.
TEST(JpegFrameDecoder, ScreenLayoutMatchesTheBgrDecoderFrameAfterFrame)
{
    JpegFrameDecoder decoder;
    const std::string refused = "not a jpeg at all";
    std::vector<std::string> frames;
    for (const auto& [width, height] : std::vector<std::pair<int, int>> {{1, 1}, {638, 4}, {17, 9}}) {
        frames.push_back(encode(width, height, false, rowColours(width, height)));
        frames.push_back(refused);
    }
    frames.push_back(encode(5, 3, true, std::vector<uint8_t>(15, 77)));
    for (const std::string& frame : frames) {
        ScreenPicture picture;
        const bool ok = decoder.decode(frame.data(), frame.size(), {}, picture);
        if (frame == refused) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        const Decoded bgr = decode(frame);
        ASSERT_EQ(picture.width, bgr.width);
        ASSERT_EQ(picture.height, bgr.height);
        EXPECT_EQ(picture.reduction, 1);
        EXPECT_EQ(picture.stride, static_cast<size_t>(picture.width) * 4);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* want = bgr.pixels.get() + (static_cast<size_t>(y) * bgr.width + x) * 3;
                EXPECT_EQ(screenPixel(picture, x, y), (std::array<int, 4> {want[0], want[1], want[2], 255}))
                    << x << "," << y;
            }
        }
    }
}

// The library's DCT scaling is used only where the view needs no more than
// half, a quarter or an eighth of the part of the frame it shows.
TEST(JpegFrameDecoder, ReducesOnlyWhereTheViewIsThatMuchSmaller)
{
    struct Case {
        int frameWidth, frameHeight;
        DecodeNeed need;
        int reduction;
    };
    const Case cases[] = {
        {1280, 720, {0, 935, 620}, 1}, // the window's video area
        {1920, 1080, {0, 935, 620}, 1}, // 540 rows at a half: too few
        {1920, 1280, {0, 935, 620}, 2}, {1920, 1280, {192, 935, 620}, 1}, // the zoom's crop leaves too little
        {640, 480, {0, 160, 120}, 4}, {4000, 3000, {0, 100, 100}, 8}, // never more than an eighth
        {640, 480, {0, 0, 0}, 1}, // no view: full size
    };
    JpegFrameDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight) + " for "
            + std::to_string(c.need.viewWidth) + "x" + std::to_string(c.need.viewHeight));
        EXPECT_EQ(ChooseReduction(c.frameWidth, c.frameHeight, c.need), c.reduction);
    }
    // The reduced picture is the frame's size divided, rounded up, with the
    // colours where they were.
    const std::string frame = encode(33, 17, false, rowColours(33, 17));
    ScreenPicture picture;
    ASSERT_TRUE(decoder.decode(frame.data(), frame.size(), {0, 8, 4}, picture));
    EXPECT_EQ(picture.reduction, 4);
    EXPECT_EQ(picture.width, 9);
    EXPECT_EQ(picture.height, 5);
    EXPECT_EQ(picture.frameWidth, 33);
    EXPECT_EQ(picture.frameHeight, 17);
    // Reduced row 2 stands for frame rows 8 to 11: red about 190.
    EXPECT_NEAR(screenPixel(picture, 4, 2)[2], 190, 12);
}
