// The encoder of the USB recording: one uncompressed RGB sample from the
// capture path becomes one upright baseline JPEG at quality 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How the capture path lays out a sample: rows of width pixels, each row
// padded to a multiple of 4 bytes. A positive height means the rows are
// stored bottom-up, a negative one top-down.
struct SampleFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 32; // 32: B, G, R, unused; 24: B, G, R; 16: 5-6-5
};

// Bytes per stored row of the format, or 0 when the depth cannot be encoded
// (8 bits are palette indexes without the palette) or the width is not
// positive.
size_t SampleRowBytes(const SampleFormat& format);

// Encodes the sample into jpeg (replacing its contents; its capacity is
// reused). False, with jpeg emptied, when the format cannot be encoded or the
// sample is shorter than the format says.
bool EncodeSampleJpeg(const SampleFormat& format, const uint8_t* data, size_t length, std::string& jpeg);
