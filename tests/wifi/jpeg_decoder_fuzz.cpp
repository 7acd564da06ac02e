// libFuzzer target for the decoder the window paints the WiFi camera's live
// picture with, and the header reader the receiver uses: any bytes, whole or
// damaged frames alike, give a picture of the size the header tells (reduced
// as the view asks), opaque, or none; the process never ends. One decoder
// takes every input, as the window's takes every frame.
#include "wifi/jpeg_decoder.h"

#include <cstdlib>
#include <iterator>

namespace {

// The views a frame is decoded for: none, the window's video area, a small
// one (the library's reductions) and the zoom's crop.
constexpr DecodeNeed kNeeds[] = {{0, 0, 0}, {0, 935, 620}, {0, 4, 3}, {6, 2, 2}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JpegFrameDecoder decoder;
    // The view follows from the length, so that the seeds stay plain JPEG files.
    const DecodeNeed& need = kNeeds[size % std::size(kNeeds)];
    ScreenPicture picture;
    const bool decoded = decoder.decode(data, size, need, picture);
    const auto header = readJpegSize(data, size);
    if (!decoded) {
        return 0;
    }
    const int32_t r = picture.reduction;
    if (!header || header->width != picture.frameWidth || header->height != picture.frameHeight
        || static_cast<uint64_t>(picture.frameWidth) * static_cast<uint64_t>(picture.frameHeight) > kMaxJpegPixels
        || (r != 1 && r != 2 && r != 4 && r != 8) || picture.width != (picture.frameWidth + r - 1) / r
        || picture.height != (picture.frameHeight + r - 1) / r
        || picture.stride != static_cast<size_t>(picture.width) * 4) {
        std::abort();
    }
    // Every pixel is read: the sanitizer sees a picture shorter than it claims.
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels + static_cast<size_t>(y) * picture.stride;
        for (int32_t x = 0; x < picture.width; ++x) {
            if (row[x * 4 + 3] != 255) {
                std::abort();
            }
        }
    }
    return 0;
}
