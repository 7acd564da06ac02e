// libFuzzer target for the frame cutter. The input is both the stream and,
// through its first bytes, where the stream is split into deliveries. Cut
// without a bound, the frames must be those of the whole stream by the
// reference rules; with a small bound, the buffers must stay within it. The
// seeds hold real pictures (with a thumbnail, and cut off), so that the
// fuzzer reaches the reading of segments.
#include "wifi/frame_cutter.h"

#include "tests/wifi/frame_reference.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Cut {
    wifi::FrameCutterState state;
    std::string receiveBuffer;
    std::string partialFrame;
    std::vector<std::string> frames;

    void feed(const std::string& bytes, size_t limit)
    {
        wifi::cutFrames(
            state, receiveBuffer, partialFrame, bytes.data(), bytes.size(),
            [](void* self, const std::string& frame, bool) { static_cast<Cut*>(self)->frames.push_back(frame); }, this,
            limit);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    uint32_t seed = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    const std::string stream(reinterpret_cast<const char*>(data + 4), size - 4);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = 1 + (seed >> 16) % 64;
        pieces.push_back(stream.substr(at, n));
        at += n;
    }

    Cut whole;
    for (const std::string& piece : pieces) {
        whole.feed(piece, wifi::kMaxFrameBytes);
    }
    const std::string tail = std::string("--\xFF\xD8", 4) + "tail" + std::string("\xFF\xD9--\xFF\xD8", 6);
    whole.feed(tail, wifi::kMaxFrameBytes);
    for (size_t before = 0; before != whole.frames.size();) {
        before = whole.frames.size();
        whole.feed("", wifi::kMaxFrameBytes);
    }
    const std::vector<std::string> expected = testing_support::ReferenceFrames(stream + tail);
    if (whole.frames != expected) {
        std::abort();
    }

    Cut bounded;
    constexpr size_t kLimit = 48;
    for (const std::string& piece : pieces) {
        bounded.feed(piece, kLimit);
        if (bounded.receiveBuffer.size() > kLimit
            || (!bounded.state.awaitingStart && bounded.partialFrame.size() + bounded.receiveBuffer.size() > kLimit)) {
            std::abort();
        }
    }
    return 0;
}
