// Reads WiFi frames, which travel through the system as JPEG bytes. Each call
// makes and destroys its own decompressor, so calls may run on several
// threads at once. A fatal library error fails the call; it never ends the
// process. Library warnings (a damaged or cut-off frame) go to the
// diagnostics, at most one line per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

struct JpegSize {
    int32_t width = 0;
    int32_t height = 0;
};

// A header may claim up to 65500 x 65500 pixels, 12 GB of output; a damaged
// frame must not make us try. decodeJpegToBgr refuses pictures larger than
// this (cameras send a few megapixels).
inline constexpr uint64_t kMaxJpegPixels = uint64_t {8192} * 8192;

// The picture's size from its header; nothing when the header cannot be read.
std::optional<JpegSize> readJpegSize(const void* data, size_t length);

// Decodes a whole frame to width * height pixels of blue, green, red bytes,
// rows from the top down, each row width * 3 bytes with nothing in between.
// width and height are set as soon as the header has been read, even when the
// call then fails; size is set only when pixels are returned. A cut-off frame
// still yields a full-size picture (the library fills in what is missing).
std::unique_ptr<uint8_t[]> decodeJpegToBgr(
    const void* data, size_t length, size_t& size, int32_t& width, int32_t& height);

// A frame decoded for the screen: width × height pixels of 4 bytes each,
// blue, green, red, 255 (QImage's RGB32 layout on little-endian machines),
// rows of stride bytes from the top down. The pixels belong to the decoder and
// stay valid until its next call.
struct ScreenPicture {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    // The picture is the frame reduced by this (1, 2, 4 or 8) in both
    // directions, its size rounded up.
    int32_t reduction = 1;
    // The frame's own size, from its header.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
};

// The part of a frame the caller shows, and how large: the frame without
// crop pixels at its left and top, stretched over view. An empty view asks
// for the full size.
struct DecodeNeed {
    int32_t crop = 0;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
};

// The largest reduction (1, 2, 4 or 8) that still leaves the shown part of a
// frameWidth × frameHeight frame at least as large as the view, so that the
// picture is never enlarged more than it must be (platform/system/
// decode_scale.h says why no other eighths).
int32_t ChooseReduction(int32_t frameWidth, int32_t frameHeight, const DecodeNeed& need);

// Decodes frame after frame straight into the screen's pixel layout, with one
// decompressor and one pixel buffer for all of them, and lets the library's
// DCT scaling decode a frame at a half, a quarter or an eighth of its size
// when the view needs no more. One thread at a time.
class JpegFrameDecoder {
public:
    JpegFrameDecoder();
    ~JpegFrameDecoder();
    JpegFrameDecoder(const JpegFrameDecoder&) = delete;
    JpegFrameDecoder& operator=(const JpegFrameDecoder&) = delete;

    // False for bytes that are not a JPEG the library can decode, or a frame
    // larger than kMaxJpegPixels; a damaged or cut-off frame still decodes
    // (the library fills in what is missing).
    bool decode(const void* data, size_t length, const DecodeNeed& need, ScreenPicture& picture);

    struct State; // the library's, kept out of this header

private:
    std::unique_ptr<State> state_;
};
