// Turns a device's frames into the sample grabber's samples: uncompressed
// RGB, rows bottom-up as DirectShow's RGB types are, each row padded to a
// multiple of 4 bytes. 32 bits: B, G, R and 255; 24 bits: B, G, R; 16 bits:
// 5-6-5 words. Packed and planar YUV go through libyuv, MJPG through
// libjpeg-turbo; no pixel loop of our own.
//
// The picture on the screen is made apart, straight from the frame, by
// convertForScreen: the grabber's samples are made only for what asks for
// them (a recording, a snapshot).
//
// One converter belongs to one thread (the capture thread); it keeps its
// decoder and scratch memory from frame to frame.
#pragma once

#include "platform/capture/stream_caps.h"
#include "platform/capture/video_host.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace capture {

// Bits per pixel that frames of the FourCC carry, as a capture format states
// it: 16 for packed 4:2:2 (YUYV, YVYU, UYVY) and 5-6-5 RGB, 12 for 4:2:0
// (NV12, NV21, YU12, YV12), 8 for grey, 24 for packed RGB and for MJPG (the
// depth of the picture it decodes to). 0 for a FourCC that cannot be
// converted.
int32_t BitDepthOf(uint32_t fourcc);
bool CanConvert(uint32_t fourcc);

// Bytes per sample row at the depth (16, 24 or 32), padded to 4.
size_t SampleRowBytes(int32_t width, int32_t depth);

enum class ConvertResult {
    Converted,
    Corrupt, // a compressed frame that does not decode whole (or to another size)
    Short, // fewer bytes than the format needs
};

class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // False when the input cannot be converted or the depth is not 16, 24
    // or 32.
    bool configure(const StreamFormat& input, int32_t outputDepth);
    size_t sampleBytes() const { return rowBytes_ * static_cast<size_t>(input_.height); }

    // frame: size bytes from the device. sample: sampleBytes() bytes.
    ConvertResult convert(const uint8_t* frame, size_t size, uint8_t* sample);

    // The picture for a view of viewWidth × viewHeight (0 × 0: not known),
    // into picture's pixels, width, height and stride (its memory reused):
    // 32-bit pixels, B, G, R and 255, rows bottom-up, whatever the depth of
    // the samples. A JPEG frame is decoded as for a sample, but at a half, a
    // quarter or an eighth of its size where the view still gets at least
    // its own size. Frames are refused as convert refuses them.
    ConvertResult convertForScreen(
        const uint8_t* frame, size_t size, int32_t viewWidth, int32_t viewHeight, VideoFrame& picture);

private:
    struct Decoder;
    ConvertResult toArgb(const uint8_t* frame, size_t size, uint8_t* argb, int32_t stride);
    // 32-bit pixels (bgrx) or 24; reduction: 1, 2, 4 or 8.
    ConvertResult decodeJpeg(
        const uint8_t* frame, size_t size, uint8_t* out, int32_t stride, bool bgrx, int32_t reduction = 1);
    size_t neededBytes() const;

    StreamFormat input_;
    int32_t depth_ = 32;
    size_t rowBytes_ = 0;
    std::unique_ptr<Decoder> decoder_;
    std::vector<uint8_t> scratch_; // 32-bit rows before 24/16-bit output
    std::vector<uint8_t> swapped_; // YVYU re-ordered as YUYV
};

} // namespace capture
