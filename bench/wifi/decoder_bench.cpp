// decodeJpegToBgr per frame against libjpeg-turbo's own tjbench decoding the
// same file to BGR, both in frames per second of wall time.
#include "platform/system/paths.h"
#include "tools/camera/test_pattern.h"
#include "wifi/jpeg_decoder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

struct Picture {
    std::string jpeg;
    std::string path;
};

const Picture& picture(int width, int height)
{
    static std::map<std::pair<int, int>, Picture> pictures;
    Picture& p = pictures[{width, height}];
    if (p.jpeg.empty()) {
        p.jpeg = camera::encodeTestPattern(width, height, 42);
        p.path = sys::TempFolder() + "zuva-bench-" + std::to_string(::getpid()) + "-" + std::to_string(width) + "x"
            + std::to_string(height) + ".jpg";
        std::ofstream(p.path, std::ios::binary) << p.jpeg;
    }
    return p;
}

// Both report their time per frame by hand, so that the two figures are
// named alike and pair up.
void decodeOurs(benchmark::State& state)
{
    const Picture& p = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        size_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        auto pixels = decodeJpegToBgr(p.jpeg.data(), p.jpeg.size(), size, width, height);
        benchmark::DoNotOptimize(pixels.get());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.SetItemsProcessed(state.iterations());
}

// tjbench times its own decoding loop, once per size; its frame rate becomes
// this benchmark's time per frame.
double tjbenchSecondsPerFrame(const Picture& p)
{
    static std::map<std::string, double> measured;
    const auto known = measured.find(p.path);
    if (known != measured.end()) {
        return known->second;
    }
    const std::string command
        = "cd " + sys::TempFolder() + " && tjbench " + p.path + " -benchtime 2 -warmup 0.3 -nowrite 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    std::smatch match;
    double seconds = 0;
    if (std::regex_search(output, match, std::regex(R"(Decompress\s+--> Frame rate:\s+([0-9.]+) fps)"))) {
        seconds = 1.0 / std::stod(match[1]);
    }
    measured[p.path] = seconds;
    return seconds;
}

void decodeRef(benchmark::State& state)
{
    const Picture& p = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double seconds = tjbenchSecondsPerFrame(p);
    if (seconds == 0) {
        state.SkipWithError("tjbench did not run");
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1280, 720})->Args({1920, 1080});
}

BENCHMARK(decodeOurs)->Name("decode/ours")->Apply(sizes)->UseManualTime();
BENCHMARK(decodeRef)->Name("decode/ref")->Apply(sizes)->UseManualTime();

} // namespace
