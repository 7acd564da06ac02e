// The frame cutter over a recorded 1280x720 stream, delivered in the 16 KB
// pieces libcurl hands over, against one memchr pass for 0xFF over the same
// bytes: the least any marker search must do.
#include "tools/camera/test_pattern.h"
#include "wifi/frame_cutter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// Built once on first call and shared by both benchmarks, so each scans the same bytes: 30
// test-pattern frames, each sent as a boundary line, a JPEG content type, its Content-Length, a
// blank line, the JPEG itself and a closing CRLF.
const std::string& recordedStream()
{
    static const std::string stream = [] {
        std::string s;
        for (uint64_t n = 0; n < 30; ++n) {
            const std::string jpeg = camera::encodeTestPattern(1280, 720, n);
            s += "--zuvaframe\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size())
                + "\r\n\r\n" + jpeg + "\r\n";
        }
        return s;
    }();
    return stream;
}

// Bytes handed to the cutter per call; the last piece is whatever remains, through the std::min
// below.
constexpr size_t kDelivery = 16 * 1024;

void cutterOurs(benchmark::State& state)
{
    const std::string& stream = recordedStream();
    size_t frames = 0;
    for (auto _ : state) {
        // A fresh cutter state and fresh buffers each iteration, so every pass starts at the
        // stream's first byte; frames keeps counting across iterations through the callback's
        // count pointer.
        wifi::FrameCutterState cutter;
        std::string receiveBuffer;
        std::string partialFrame;
        for (size_t at = 0; at < stream.size(); at += kDelivery) {
            wifi::cutFrames(
                cutter, receiveBuffer, partialFrame, stream.data() + at, std::min(kDelivery, stream.size() - at),
                [](void* count, const std::string&, bool) { ++*static_cast<size_t*>(count); }, &frames);
        }
    }
    benchmark::DoNotOptimize(frames);
    // Throughput is the stream's size times the iterations, the same measure the reference
    // reports.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void cutterRef(benchmark::State& state)
{
    const std::string& stream = recordedStream();
    size_t hits = 0;
    for (auto _ : state) {
        const char* p = stream.data();
        const char* end = p + stream.size();
        // Each found 0xFF is counted, and p steps one past it so the next search starts after that
        // byte; the search ends when memchr finds none before end.
        while ((p = static_cast<const char*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)))) != nullptr) {
            ++hits;
            ++p;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(cutterOurs)->Name("cutter720p/ours");
BENCHMARK(cutterRef)->Name("cutter720p/ref");

} // namespace
