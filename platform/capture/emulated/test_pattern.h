// The emulated cameras' pictures: colour bars that move sideways by 4 pixels
// a frame over a shade that darkens toward the bottom, the frame number in
// black digits on a white box at the top left, and a grey block that
// travels along the bottom. Made as 32-bit pixels, then written in the
// camera's format (libyuv for YUV, libjpeg-turbo for MJPG). At any size:
// what does not fit on a small picture is left out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

class PatternMaker {
public:
    // False for a FourCC the emulated cameras cannot make.
    bool configure(uint32_t fourcc, int32_t width, int32_t height);
    static bool CanMake(uint32_t fourcc);
    // The bytes of a row (of the first plane; the chroma rows of NV12 and
    // NV21 are as long, those of YU12 and YV12 half as long) and of a whole
    // frame, as the frames are made: a row holds whole pairs of pixels
    // where the chroma is shared by two, so that an odd width takes the
    // next even one's row. MJPG: no rows, and room for any picture made.
    static void Layout(uint32_t fourcc, int32_t width, int32_t height, uint32_t& bytesPerLine, uint32_t& sizeImage);
    // Gives the memory back (a camera that went); configure makes it anew.
    void release();

    // What the camera's brightness and contrast do to the frames made from
    // now on: each channel's distance from mid-grey scaled by gain, then
    // offset added. (0, 1) leaves the picture as drawn, at no cost.
    void setTone(int offset, double gain);

    // Frame number into out (capacity bytes); the bytes used, 0 when they
    // do not fit.
    size_t make(uint64_t frame, uint8_t* out, size_t capacity);

    // The picture of the last made frame: top-down rows of width × 4 bytes
    // (B, G, R, 255).
    const std::vector<uint8_t>& picture() const { return picture_; }

private:
    void draw(uint64_t frame);
    void applyTone();

    uint32_t fourcc_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint8_t> base_; // the bars and shade, without motion
    std::vector<uint8_t> picture_;
    uint32_t bytesPerLine_ = 0;
    uint32_t sizeImage_ = 0;
    std::vector<uint8_t> packed_; // YVYU made as YUYV first
    int toneOffset_ = 0;
    double toneGain_ = 1.0;
    bool toned_ = false; // tone_ is not the identity
    std::array<uint8_t, 256> tone_ {};
};

} // namespace capture
