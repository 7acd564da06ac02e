// Damaged frames through the decoder the window paints the WiFi camera's
// live picture with, and through the header reader the receiver and the
// camera's resolution check use.
#include "tests/support/damaged_jpeg.h"
#include "tools/camera/test_pattern.h"
#include "wifi/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::Damage;
using testing_support::DamagedFrame;
using testing_support::DamagedFrames;
using testing_support::JpegFrame;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The picture's pixels, row by row without the stride's padding; every
// byte is read, so that the sanitizer build sees a picture that is shorter
// than it claims.
std::vector<uint8_t> Pixels(const ScreenPicture& picture)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels + static_cast<size_t>(y) * picture.stride;
        pixels.insert(pixels.end(), row, row + static_cast<size_t>(picture.width) * 4);
    }
    return pixels;
}

} // namespace

// Whatever arrives, the decoder gives a picture of the size the header tells
// (reduced as the view asks) or none, and the next whole frame decodes as if
// nothing had come before it. A frame cut short is still shown: the library
// fills in what is missing. Each frame is decoded for the full size and for a
// view an eighth as large.
TEST(DamagedWifiFrame, DecodedToTheHeadersSizeOrRefusedAndTheNextFrameIsWhole)
{
    const JpegFrame whole {camera::encodeTestPattern(kWidth, kHeight, 7), kWidth, kHeight};
    const JpegFrame other {camera::encodeTestPattern(kWidth / 2, kHeight / 2, 7), kWidth / 2, kHeight / 2};
    const std::vector<DamagedFrame> frames = DamagedFrames(whole, other);
    for (const DecodeNeed& need : {DecodeNeed {0, 0, 0}, DecodeNeed {0, kWidth / 8, kHeight / 8}}) {
        ScreenPicture expected;
        JpegFrameDecoder fresh;
        ASSERT_TRUE(fresh.decode(whole.bytes.data(), whole.bytes.size(), need, expected));
        const std::vector<uint8_t> wholePixels = Pixels(expected);
        JpegFrameDecoder decoder; // one for all frames, as the window has
        for (const DamagedFrame& frame : frames) {
            SCOPED_TRACE(std::string(frame.name) + " for a view of " + std::to_string(need.viewWidth));
            const bool decodes
                = frame.damage == Damage::None || frame.damage == Damage::CutShort || frame.damage == Damage::OtherSize;
            ScreenPicture picture;
            ASSERT_EQ(decoder.decode(frame.bytes.data(), frame.bytes.size(), need, picture), decodes);
            const auto header = readJpegSize(frame.bytes.data(), frame.bytes.size());
            ASSERT_EQ(header.has_value(), frame.header.has_value());
            if (header) {
                EXPECT_EQ(std::pair(header->width, header->height), *frame.header);
            }
            if (decodes) {
                ASSERT_TRUE(frame.header.has_value());
                EXPECT_EQ(picture.frameWidth, frame.header->first);
                EXPECT_EQ(picture.frameHeight, frame.header->second);
                EXPECT_EQ(picture.width, (frame.header->first + picture.reduction - 1) / picture.reduction);
                EXPECT_EQ(picture.height, (frame.header->second + picture.reduction - 1) / picture.reduction);
                EXPECT_EQ(picture.stride, static_cast<size_t>(picture.width) * 4);
                const std::vector<uint8_t> pixels = Pixels(picture);
                for (size_t i = 3; i < pixels.size(); i += 4) {
                    ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4 << " is not opaque";
                }
                if (frame.damage == Damage::None) {
                    EXPECT_EQ(pixels, wholePixels);
                }
            } else {
                EXPECT_EQ(picture.pixels, nullptr);
            }
            ScreenPicture next;
            ASSERT_TRUE(decoder.decode(whole.bytes.data(), whole.bytes.size(), need, next));
            EXPECT_EQ(Pixels(next), wholePixels);
        }
    }
    ScreenPicture none;
    JpegFrameDecoder decoder;
    EXPECT_FALSE(decoder.decode(nullptr, 100, {}, none));
    EXPECT_FALSE(readJpegSize(nullptr, 100).has_value());
}
