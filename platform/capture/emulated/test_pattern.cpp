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

void Fill(std::vector<uint8_t>& argb, int32_t width, int32_t height, int x0, int y0, int w, int h, uint32_t colour)
{
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(argb.data() + static_cast<size_t>(y) * width * 4);
        std::fill(row + std::max(0, x0), row + std::min(width, x0 + w), colour);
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

bool PatternMaker::configure(uint32_t fourcc, int32_t width, int32_t height)
{
    if (!CanMake(fourcc) || width <= 0 || height <= 0) {
        return false;
    }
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
    if (fourcc == V4L2_PIX_FMT_YVYU) {
        packed_.resize(static_cast<size_t>(width) * height * 2);
    }
    return true;
}

void PatternMaker::draw(uint64_t frame)
{
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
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
    for (int digit = kDigits - 1; digit >= 0; --digit) {
        const uint16_t glyph = kFont[number % 10];
        number /= 10;
        for (int cell = 0; cell < 15; ++cell) {
            if (glyph & (1u << (14 - cell))) {
                Fill(picture_, width_, height_, unit * (1 + 4 * digit + cell % 3), unit * (1 + cell / 3), unit, unit,
                    0xFF000000);
            }
        }
    }
    const int block = std::max(2, height_ / 8);
    const int travel = std::max(1, width_ - block);
    const int x = static_cast<int>((frame * 8) % static_cast<uint64_t>(travel));
    Fill(picture_, width_, height_, x, height_ - block - block / 2, block, block, 0xFF808080);
}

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
    const size_t luma = static_cast<size_t>(w) * h;
    const int half = (w + 1) / 2;
    const size_t chroma = static_cast<size_t>(half) * ((h + 1) / 2);
    size_t bytes = 0;
    switch (fourcc_) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_UYVY:
        bytes = luma * 2;
        break;
    case V4L2_PIX_FMT_GREY:
        bytes = luma;
        break;
    case V4L2_PIX_FMT_MJPEG:
        break;
    default:
        bytes = luma + 2 * chroma;
        break;
    }
    if (bytes > capacity) {
        return 0;
    }
    switch (fourcc_) {
    case V4L2_PIX_FMT_YUYV:
        libyuv::ARGBToYUY2(argb, stride, out, w * 2, w, h);
        return bytes;
    case V4L2_PIX_FMT_YVYU: {
        static const uint8_t kSwapChroma[16] = {0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13};
        libyuv::ARGBToYUY2(argb, stride, packed_.data(), w * 2, w, h);
        libyuv::ARGBShuffle(packed_.data(), w * 2, out, w * 2, kSwapChroma, w / 2, h);
        return bytes;
    }
    case V4L2_PIX_FMT_UYVY:
        libyuv::ARGBToUYVY(argb, stride, out, w * 2, w, h);
        return bytes;
    case V4L2_PIX_FMT_NV12:
        libyuv::ARGBToNV12(argb, stride, out, w, out + luma, w, w, h);
        return bytes;
    case V4L2_PIX_FMT_NV21:
        libyuv::ARGBToNV21(argb, stride, out, w, out + luma, w, w, h);
        return bytes;
    case V4L2_PIX_FMT_YUV420:
        libyuv::ARGBToI420(argb, stride, out, w, out + luma, half, out + luma + chroma, half, w, h);
        return bytes;
    case V4L2_PIX_FMT_YVU420:
        libyuv::ARGBToI420(argb, stride, out, w, out + luma + chroma, half, out + luma, half, w, h);
        return bytes;
    case V4L2_PIX_FMT_GREY:
        libyuv::ARGBToJ400(argb, stride, out, w, w, h);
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
    if (size <= capacity) {
        std::memcpy(out, jpeg, size);
        bytes = size;
    }
    std::free(jpeg);
    return bytes;
}

} // namespace capture
