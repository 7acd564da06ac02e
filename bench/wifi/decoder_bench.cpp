// decodeJpegToBgr per frame against libjpeg-turbo's own tjbench decoding the
// same file to BGR. Both are counted in processor time (frames per CPU
// second), which other work on the machine does not distort as it does wall
// time.
#include "bench/support/child_process.h"
#include "platform/system/paths.h"
#include "tools/camera/test_pattern.h"
#include "wifi/jpeg_decoder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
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

double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Both report their processor time per frame by hand, so that the two
// figures are alike and named alike.
void decodeOurs(benchmark::State& state)
{
    const Picture& p = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const double begin = threadCpuSeconds();
        size_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        auto pixels = decodeJpegToBgr(p.jpeg.data(), p.jpeg.size(), size, width, height);
        benchmark::DoNotOptimize(pixels.get());
        state.SetIterationTime(threadCpuSeconds() - begin);
    }
    state.SetItemsProcessed(state.iterations());
}

// tjbench decodes the file over and over for at least two seconds of its own
// timing and prints the rate; rate x 2 s (+ the one warm-up decode) is how
// many frames its processor time paid for. Measured once per size.
double tjbenchCpuSecondsPerFrame(const Picture& p)
{
    static std::map<std::string, double> measured;
    const auto known = measured.find(p.path);
    if (known != measured.end()) {
        return known->second;
    }
    const bench::ChildRun run = bench::runChild({"tjbench", p.path, "-benchtime", "2", "-warmup", "0", "-nowrite"});
    std::smatch match;
    double seconds = 0;
    if (std::regex_search(run.output, match, std::regex(R"(Decompress\s+--> Frame rate:\s+([0-9.]+) fps)"))) {
        seconds = run.cpuSeconds / (std::stod(match[1]) * 2.0 + 1.0);
    }
    measured[p.path] = seconds;
    return seconds;
}

void decodeRef(benchmark::State& state)
{
    const Picture& p = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double seconds = tjbenchCpuSecondsPerFrame(p);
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
