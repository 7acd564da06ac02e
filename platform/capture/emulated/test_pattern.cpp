/*
 * Draws the emulated camera's picture and encodes it in the pixel format being streamed.
 * configure() must come first: it builds a still colour-bar image in a four-byte-per-pixel buffer
 * (libyuv's ARGB order) and fixes the line and image sizes. make() then draws each frame into a
 * working copy by rotating that image and adding the frame number and a moving block. It applies
 * the brightness/contrast lookup set by setTone() and converts with libyuv, or compresses with
 * libjpeg for MJPG. release() returns all buffer memory.
 */
#include "platform/capture/emulated/test_pattern.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>
#include <libyuv.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace capture {

namespace {

constexpr int kDigits = 6;
constexpr int kMjpgQuality = 85;

// Digits 0-9 on a 3 × 5 grid, one bit per cell, top row first.
constexpr uint16_t kFont[10] = {
    0b111'101'101'101'111,
    0b010'110'010'010'111,
    0b111'001'111'100'111,
    0b111'001'111'001'111,
    0b101'101'111'001'001,
    0b111'100'111'001'111,
    0b111'100'111'101'111,
    0b111'001'010'010'010,
    0b111'101'111'101'111,
    0b111'101'111'001'111,
};

// The part of the rectangle that lies on the picture; nothing of one that
// lies beside it.
void Fill(std::vector<uint8_t>& argb, int32_t width, int32_t height, int x0, int y0, int w, int h, uint32_t colour)
{
    // Clipped to the picture in both directions, so a glyph or block partly past an edge is cut
    // rather than written out of bounds.
    const int left = std::max(0, x0);
    const int right = std::min(width, x0 + w);
    if (left >= right) {
        return;
    }
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(argb.data() + static_cast<size_t>(y) * width * 4);
        std::fill(row + left, row + right, colour);
    }
}

} // namespace

bool PatternMaker::CanMake(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
    case V4L2_PIX_FMT_GREY:
    case V4L2_PIX_FMT_MJPEG:
        return true;
    default:
        return false;
    }
}

// Packed 4:2:2 formats use four bytes per pixel pair; for example, width 641 gives 321 pairs and a
// 1284-byte line. Planar 4:2:0 at 640×480 gives 640×480 luma plus 2×320×240 chroma, 460800 bytes
// in all. MJPG reports no line length and a size bound (w·h·2 + 64 KiB) rather than an exact size.
void PatternMaker::Layout(uint32_t fourcc, int32_t width, int32_t height, uint32_t& bytesPerLine, uint32_t& sizeImage)
{
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    const uint32_t pairs = (w + 1) / 2;
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_UYVY:
        bytesPerLine = pairs * 4;
        sizeImage = bytesPerLine * h;
        break;
    case V4L2_PIX_FMT_GREY:
        bytesPerLine = w;
        sizeImage = w * h;
        break;
    case V4L2_PIX_FMT_MJPEG:
        bytesPerLine = 0;
        sizeImage = w * h * 2 + 65536;
        break;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
        bytesPerLine = pairs * 2;
        sizeImage = bytesPerLine * (h + (h + 1) / 2);
        break;
    default: // YU12, YV12: two chroma planes of half rows
        bytesPerLine = pairs * 2;
        sizeImage = bytesPerLine * h + 2 * pairs * ((h + 1) / 2);
        break;
    }
}

// Swapping with an empty vector frees the capacity, which clear() would keep. Resetting the format
// means the next configure() rebuilds everything, even for the same format.
void PatternMaker::release()
{
    fourcc_ = 0;
    width_ = 0;
    height_ = 0;
    for (std::vector<uint8_t>* memory : {&base_, &picture_, &packed_}) {
        std::vector<uint8_t>().swap(*memory);
    }
}

bool PatternMaker::configure(uint32_t fourcc, int32_t width, int32_t height)
{
    if (!CanMake(fourcc) || width <= 0 || height <= 0) {
        return false;
    }
    // The same format and size keep the buffers and the built image as they are.
    if (fourcc == fourcc_ && width == width_ && height == height_) {
        return true;
    }
    fourcc_ = fourcc;
    width_ = width;
    height_ = height;
    // 75% colour bars: white, yellow, cyan, green, magenta, red, blue, black
    // (as 0xRRGGBB words).
    static const uint32_t kBars[8] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF, 0x101010};
    base_.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base_.data() + static_cast<size_t>(y) * width * 4);
        // Up to 63 is subtracted from each channel by the bottom row and floored at 0. The bar
        // index x*8/width splits the width into eight equal bars.
        const int shade = 64 * y / height; // darker toward the bottom
        for (int x = 0; x < width; ++x) {
            const uint32_t bar = kBars[x * 8 / width];
            const int r = std::max(0, static_cast<int>((bar >> 16) & 0xFF) - shade);
            const int g = std::max(0, static_cast<int>((bar >> 8) & 0xFF) - shade);
            const int b = std::max(0, static_cast<int>(bar & 0xFF) - shade);
            row[x] = 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8)
                | static_cast<uint32_t>(b);
        }
    }
    picture_.resize(base_.size());
    Layout(fourcc, width, height, bytesPerLine_, sizeImage_);
    if (fourcc == V4L2_PIX_FMT_YVYU) {
        // Only YVYU needs a scratch buffer, because it is made as YUYV first and then reordered.
        packed_.resize(sizeImage_);
    }
    return true;
}

void PatternMaker::draw(uint64_t frame)
{
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    // Scrolls 4 pixels per frame and wraps at the width; for example, width 640 and frame 170 give
    // 680 % 640 = 40 pixels, a 160-byte shift. The two copies rotate each row left by that amount.
    const size_t shift = static_cast<size_t>((frame * 4) % static_cast<uint64_t>(width_)) * 4;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* in = base_.data() + rowBytes * y;
        uint8_t* out = picture_.data() + rowBytes * y;
        std::memcpy(out, in + shift, rowBytes - shift);
        std::memcpy(out + rowBytes - shift, in, shift);
    }
    // The frame number, large enough to read at any size.
    const int unit = std::max(1, height_ / 40);
    Fill(picture_, width_, height_, 0, 0, unit * (4 * kDigits + 1), unit * 7, 0xFFFFFFFF);
    uint64_t number = frame;
    // It fills from the rightmost place using the lowest decimal digit, so numbers above 999999
    // show only their last six digits, and smaller ones have leading zeros.
    for (int digit = kDigits - 1; digit >= 0; --digit) {
        const uint16_t glyph = kFont[number % 10];
        number /= 10;
        for (int cell = 0; cell < 15; ++cell) {
            // Bit 14 is the top-left cell, so cells are read left to right along each row, top row
            // first.
            if (glyph & (1u << (14 - cell))) {
                Fill(picture_, width_, height_, unit * (1 + 4 * digit + cell % 3), unit * (1 + cell / 3), unit, unit,
                    0xFF000000);
            }
        }
    }
    // A grey square, one eighth of the height, that steps 8 pixels per frame along the bottom and
    // wraps within the width it can travel.
    const int block = std::max(2, height_ / 8);
    const int travel = std::max(1, width_ - block);
    const int x = static_cast<int>((frame * 8) % static_cast<uint64_t>(travel));
    Fill(picture_, width_, height_, x, height_ - block - block / 2, block, block, 0xFF808080);
}

// Rebuilds the 256-entry lookup only when the tone changes. With offset 10 and gain 1.5, level 200
// becomes 72×1.5+138 = 246, and level 20 becomes -24, which clamps to 0. toned_ lets make() skip
// the pass when the mapping is the identity.
void PatternMaker::setTone(int offset, double gain)
{
    if (offset == toneOffset_ && gain == toneGain_) {
        return;
    }
    toneOffset_ = offset;
    toneGain_ = gain;
    toned_ = offset != 0 || gain != 1.0;
    for (int level = 0; level < 256; ++level) {
        const double toned = (level - 128) * gain + 128 + offset;
        tone_[static_cast<size_t>(level)] = static_cast<uint8_t>(std::clamp(std::lround(toned), 0L, 255L));
    }
}

void PatternMaker::applyTone()
{
    // Blue, green and red; the fourth byte stays opaque.
    for (size_t i = 0; i + 3 < picture_.size(); i += 4) {
        // In memory each pixel is blue, green, red, alpha, so the first three bytes are toned.
        picture_[i] = tone_[picture_[i]];
        picture_[i + 1] = tone_[picture_[i + 1]];
        picture_[i + 2] = tone_[picture_[i + 2]];
    }
}

size_t PatternMaker::make(uint64_t frame, uint8_t* out, size_t capacity)
{
    draw(frame);
    if (toned_) {
        applyTone();
    }
    const int w = width_;
    const int h = height_;
    const uint8_t* argb = picture_.data();
    const int stride = w * 4;
    const int line = static_cast<int>(bytesPerLine_);
    const size_t luma = static_cast<size_t>(line) * h;
    const int half = line / 2;
    const size_t chroma = static_cast<size_t>(half) * ((h + 1) / 2);
    // MJPG's size is only known after compression, so its capacity check comes later. Raw formats
    // that do not fit return 0 without writing anything.
    const size_t bytes = fourcc_ == V4L2_PIX_FMT_MJPEG ? 0 : sizeImage_;
    if (bytes > capacity) {
        return 0;
    }
    switch (fourcc_) {
    case V4L2_PIX_FMT_YUYV:
        libyuv::ARGBToYUY2(argb, stride, out, line, w, h);
        return bytes;
    case V4L2_PIX_FMT_YVYU: {
        // Four bytes, a pair of pixels, at a time.
        static const uint8_t kSwapChroma[16] = {0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13};
        libyuv::ARGBToYUY2(argb, stride, packed_.data(), line, w, h);
        // Each four-byte group of two YUYV pixels is shuffled as one ARGB pixel, hence a width of
        // line/4.
        libyuv::ARGBShuffle(packed_.data(), line, out, line, kSwapChroma, line / 4, h);
        return bytes;
    }
    case V4L2_PIX_FMT_UYVY:
        libyuv::ARGBToUYVY(argb, stride, out, line, w, h);
        return bytes;
    case V4L2_PIX_FMT_NV12:
        libyuv::ARGBToNV12(argb, stride, out, line, out + luma, line, w, h);
        return bytes;
    case V4L2_PIX_FMT_NV21:
        libyuv::ARGBToNV21(argb, stride, out, line, out + luma, line, w, h);
        return bytes;
    case V4L2_PIX_FMT_YUV420:
        libyuv::ARGBToI420(argb, stride, out, line, out + luma, half, out + luma + chroma, half, w, h);
        return bytes;
    case V4L2_PIX_FMT_YVU420:
        // The same I420 converter with the two chroma plane pointers swapped gives the V-before-U
        // layout.
        libyuv::ARGBToI420(argb, stride, out, line, out + luma + chroma, half, out + luma, half, w, h);
        return bytes;
    case V4L2_PIX_FMT_GREY:
        libyuv::ARGBToJ400(argb, stride, out, line, w, h);
        return bytes;
    default:
        break;
    }
    // MJPG: a baseline JPEG with the library's default 2×2 colour
    // subsampling, as cameras send.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &jpeg, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 4;
    // BGRX matches the byte order of libyuv's ARGB buffer, and the fourth byte is ignored.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kMjpgQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(argb + static_cast<size_t>(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    size_t made = 0;
    // The compressed frame is dropped (0 returned) when it does not fit. jpeg_mem_dest allocated
    // the buffer with malloc, so it is released with free in either case.
    if (size <= capacity) {
        std::memcpy(out, jpeg, size);
        made = size;
    }
    std::free(jpeg);
    return made;
}

} // namespace capture
