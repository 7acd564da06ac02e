// Snapshot bitmaps of the USB path: the sample exactly as the capture path
// delivered it, behind a 14-byte file header and a 40-byte info header.
#pragma once

#include "media/jpeg_encoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The headers for a sample of pixelBytes bytes; empty for a depth that a
// bitmap cannot show without its palette (8 bits). 16-bit samples are 5-6-5,
// which readers take for 5-5-5 unless the file carries the three masks, so
// those files have them after the info header.
std::vector<uint8_t> BuildBitmapHeaders(const SampleFormat& format, size_t pixelBytes);

// Writes the headers and the sample as path (replacing a file of that name),
// whole or not at all (WriteWholeFile). False when the depth is refused or
// the file cannot be written.
bool WriteBitmapFile(const std::string& path, const SampleFormat& format, const uint8_t* data, size_t length);
