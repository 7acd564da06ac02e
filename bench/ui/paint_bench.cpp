// The main window painting the stand-in camera's 1280 x 720 and 1920 x 1080
// streams at 30 frames per second (offscreen), against
// `ffmpeg -i URL -f null -` on the same stream. Figures: frames painted per second (fps), processor
// milliseconds per painted frame, peak resident memory, and frames per
// processor second (items_per_second, the compared figure).
#include "bench/support/live_viewer.h"
#include "bench/support/thread_times.h"
#include "bench/support/child_process.h"
#include "tests/tools/camera_process.h"
#include "ui/custom_controls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(6);
std::vector<std::string> cameraOptions(const benchmark::State& state)
{
    return {"--resolution", std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)), "--fps", "30"};
}

void report(benchmark::State& state, double frames, double cpu, double wall, double peakKb)
{
    state.SetIterationTime(wall);
    state.counters["items_per_second"] = frames / cpu;
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
    state.counters["peak_rss_mb"] = peakKb / 1024.0;
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ui_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void paintOurs(benchmark::State& state)
{
    testing_support::CameraProcess camera;
    if (!camera.start(cameraOptions(state))) {
        state.SkipWithError("the camera did not start");
        return;
    }
    App();
    for (auto _ : state) {
        bench::LiveViewer viewer(camera.endpoints());
        if (!viewer.WaitForFrames()) {
            state.SkipWithError("no frames reached the window");
            return;
        }
        HostedWindow* video = viewer.Window().wndMedia->Hosted();
        const uint64_t paintsBefore = video->PaintCount();
        rusage before {};
        rusage after {};
        ::getrusage(RUSAGE_SELF, &before);
        const auto timesBefore = bench::ThreadTimes();
        const auto begin = Clock::now();
        QTimer::singleShot(
            std::chrono::duration_cast<std::chrono::milliseconds>(kRun), [] { DuiLib::PostQuitMessage(0); });
        viewer.RunLoop();
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        ::getrusage(RUSAGE_SELF, &after);
        std::map<std::string, double> spent = bench::Since(timesBefore, bench::ThreadTimes());
        const double painted = static_cast<double>(video->PaintCount() - paintsBefore);
        report(state, painted, bench::cpuSeconds(after) - bench::cpuSeconds(before), wall,
            static_cast<double>(after.ru_maxrss));
        // The steps: the user-interface thread (decode, stretch, paint) and
        // the others (mostly the stream's: receive, cut).
        state.counters["ui_thread_ms"] = spent["main"] * 1000.0 / painted;
        state.counters["other_threads_ms"] = spent["other"] * 1000.0 / painted;
    }
}

void paintRef(benchmark::State& state)
{
    testing_support::CameraProcess camera;
    if (!camera.start(cameraOptions(state))) {
        state.SkipWithError("the camera did not start");
        return;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(camera.httpPort()) + "/?action=stream";
    for (auto _ : state) {
        const bench::FfmpegRun ffmpeg
            = bench::runFfmpegOnStream(url, std::chrono::duration_cast<std::chrono::milliseconds>(kRun));
        const bench::ChildRun& run = ffmpeg.child;
        if (!run.started) {
            state.SkipWithError("ffmpeg is not installed");
            return;
        }
        // The largest child reaped so far: ffmpeg runs first, before any
        // camera of this program has ended.
        rusage children {};
        ::getrusage(RUSAGE_CHILDREN, &children);
        const double frames = ffmpeg.frames;
        if (frames == 0) {
            state.SkipWithError("ffmpeg decoded nothing");
            return;
        }
        report(state, frames, run.cpuSeconds, run.wallSeconds, static_cast<double>(children.ru_maxrss));
    }
}

// The reference first: its peak memory is read from the reaped children.
BENCHMARK(paintRef)
    ->Name("paint30fps/ref")
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(paintOurs)
    ->Name("paint30fps/ours")
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
