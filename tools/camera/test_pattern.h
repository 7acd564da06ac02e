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

// The frame number from the comment segment, if the bytes carry one.
std::optional<uint64_t> patternFrameNumber(const std::string& jpeg);

} // namespace camera
