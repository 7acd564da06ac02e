// libFuzzer target for the conversions the capture graph makes of a USB
// camera's MJPG frames: the grabber's sample at each depth and the picture
// for the screen, reduced where the view allows. Any bytes are converted
// whole at the stream's size or refused; nothing is written outside the
// sample, and the process never ends. One converter per
// stream takes every input, as the graph's takes every frame.
#include "platform/capture/frame_convert.h"

#include <linux/videodev2.h>

#include <cstdlib>
#include <iterator>
#include <vector>

using namespace capture;

namespace {

struct Stream {
    int32_t width, height, depth;
    int32_t viewWidth, viewHeight; // of the screen picture
};

// The sizes of the seeds, and the depths and views the graph asks for.
constexpr Stream kStreams[] = {
    {16, 12, 32, 0, 0},
    {16, 12, 24, 8, 6},
    {16, 12, 16, 2, 1},
    {17, 9, 24, 4, 2},
    {17, 9, 32, 0, 0},
    {8, 8, 16, 1, 1},
};

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FrameConverter converters[std::size(kStreams)];
    static bool configured = false;
    if (!configured) {
        for (size_t i = 0; i < std::size(kStreams); ++i) {
            const Stream& s = kStreams[i];
            Check(converters[i].configure({V4L2_PIX_FMT_MJPEG, s.width, s.height, 0, 0}, s.depth));
        }
        configured = true;
    }
    for (size_t i = 0; i < std::size(kStreams); ++i) {
        const Stream& s = kStreams[i];
        FrameConverter& converter = converters[i];
        // The library writes the rows with code the sanitizer does not see:
        // guard bytes on both sides of the sample show a row put outside it.
        constexpr size_t kGuard = 4096; // longer than a row
        const size_t bytes = converter.sampleBytes();
        Check(bytes == SampleRowBytes(s.width, s.depth) * static_cast<size_t>(s.height));
        std::vector<uint8_t> sample(kGuard + bytes + kGuard, 0xA5);
        const ConvertResult result = converter.convert(data, size, sample.data() + kGuard);
        for (size_t at = 0; at < kGuard; ++at) {
            Check(sample[at] == 0xA5 && sample[kGuard + bytes + at] == 0xA5);
        }
        if (result == ConvertResult::Converted && s.depth == 32) {
            for (size_t at = kGuard + 3; at < kGuard + bytes; at += 4) {
                Check(sample[at] == 255);
            }
        }
        VideoFrame picture;
        if (converter.convertForScreen(data, size, s.viewWidth, s.viewHeight, picture) != ConvertResult::Converted) {
            continue;
        }
        bool reduced = false;
        for (const int32_t r : {1, 2, 4, 8}) {
            reduced = reduced || (picture.width == (s.width + r - 1) / r && picture.height == (s.height + r - 1) / r);
        }
        Check(reduced && picture.stride == picture.width * 4
            && picture.pixels.size() == static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height));
        for (size_t at = 3; at < picture.pixels.size(); at += 4) {
            Check(picture.pixels[at] == 255);
        }
    }
    return 0;
}
