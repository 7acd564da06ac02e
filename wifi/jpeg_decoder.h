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
