// Test pictures and the samples the capture path would deliver for them.
#pragma once

#include "media/jpeg_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media_test {

// A picture as R, G, B bytes, rows top-down. Colours are built from 5-6-5
// values widened to 8 bits, so every depth carries them exactly.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Picture MakePicture(int width, int height, int seed = 0);

// The picture as a sample of bitDepth bits (32, 24 or 16), rows padded to 4
// bytes, stored bottom-up or top-down; format receives the sample's format.
std::vector<uint8_t> MakeSample(const Picture& picture, int bitDepth, bool bottomUp, SampleFormat& format);

// The picture as a binary PPM file's bytes.
std::string ToPpm(const Picture& picture);

} // namespace media_test
