// The stand-in camera's pictures: moving colour bars, a moving block and the
// frame number drawn large, encoded as a baseline JPEG. The number is also
// written into a comment segment ("zuva-frame N"), so that a receiver of the
// stream can tell which picture it holds and make the same bytes again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace camera {

// The JPEG bytes of picture `frame` at width x height. The same arguments give
// the same bytes.
std::string encodeTestPattern(int width, int height, uint64_t frame, int quality = 80);

// Encodes width x height pixels (RGB triples, or grey bytes when components
// is 1) as a baseline JPEG, with an optional comment segment. fullChroma
// keeps the colour at full resolution (no 2x2 subsampling).
std::string encodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality,
    const std::string& comment = {}, bool fullChroma = false);

// jpeg with an Exif segment that carries thumbnail (a JPEG with its own start
// and end markers) as its embedded preview, put after the comment segment
// (else after the start marker). jpeg unchanged when the thumbnail does not
// fit in one segment.
std::string addThumbnail(const std::string& jpeg, const std::string& thumbnail);

// jpeg padded to at least bytes (at most 3 more) with comment segments of
// filler without 0xFF bytes, put after the frame number's comment: a large
// file that costs no more to make or decode than the picture it holds.
std::string padPicture(const std::string& jpeg, size_t bytes);

// The thumbnail the camera embeds in picture `frame` of width x height: the
// same picture at an eighth of the size (at least 16 x 16).
std::string thumbnailOf(int width, int height, uint64_t frame, int quality = 80);

// The frame number from the comment segment, if the bytes carry one.
std::optional<uint64_t> patternFrameNumber(const std::string& jpeg);

// The pictures of a latency measurement: one solid colour each, from a cycle
// of kSolidColours far apart from each other and from black, so that a
// screen pixel tells which picture is shown.
constexpr int kSolidColours = 6;
// 0xRRGGBB of picture frame.
uint32_t solidColour(uint64_t frame);
// Index into the cycle of the colour nearest to rgb, or -1 when none is
// near (black, a half-drawn mix).
int nearestSolidColour(uint32_t rgb);
std::string encodeSolidPicture(int width, int height, uint32_t rgb, int quality = 80);

} // namespace camera
