// Receive + cut + decode of the stand-in camera's unthrottled 1280x720
// stream, against ffmpeg reading and decoding the same stream. The figure
// compared is frames per CPU second (items_per_second); frames per second and
// CPU milliseconds per frame are shown beside it.
#include "app/app_context.h"
#include "app/messages.h"
#include "bench/support/child_process.h"
#include "tests/tools/camera_process.h"
#include "wifi/http_mjpeg_data.h"
#include "wifi/jpeg_decoder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(4);

void report(benchmark::State& state, double frames, double cpu, double wall)
{
    state.SetIterationTime(wall);
    state.counters["items_per_second"] = frames / cpu; // frames per CPU second
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
}

// Stands in for the main window: takes and decodes every announced frame at
// once, on the receiver's thread, as the window does for the video area.
class DecodingWindow : public sys::MessageTarget {
public:
    bool Post(UINT msg, WPARAM, LPARAM) override
    {
        if (msg == WM_WIFI_FRAME && receiver != nullptr) {
            receiver->takeNewestFrame(frame_);
            ScreenPicture picture;
            if (frame_ && decoder_.decode(frame_->data(), frame_->size(), {0, 935, 620}, picture)) {
                ++frames;
            }
        }
        return true;
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    CHttpMjpegData* receiver = nullptr;
    std::atomic<uint64_t> frames {0};

private:
    LatestFrame::Frame frame_;
    JpegFrameDecoder decoder_;
};

const std::vector<std::string> kCamera = {"--resolution", "1280x720", "--fps", "0"};

void streamOurs(benchmark::State& state)
{
    testing_support::CameraProcess camera;
    if (!camera.start(kCamera)) {
        state.SkipWithError("the camera did not start");
        return;
    }
    for (auto _ : state) {
        AppContext context;
        DecodingWindow window;
        CHttpMjpegData receiver(context, camera.endpoints());
        receiver.notifyWindow = &window;
        window.receiver = &receiver;
        rusage before {};
        rusage after {};
        ::getrusage(RUSAGE_SELF, &before);
        const auto begin = Clock::now();
        receiver.restart();
        std::this_thread::sleep_for(kRun);
        receiver.stop();
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        ::getrusage(RUSAGE_SELF, &after);
        report(state, static_cast<double>(window.frames.load()), bench::cpuSeconds(after) - bench::cpuSeconds(before),
            wall);
    }
}

void streamRef(benchmark::State& state)
{
    testing_support::CameraProcess camera;
    if (!camera.start(kCamera)) {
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
        const double frames = ffmpeg.frames;
        if (frames == 0) {
            state.SkipWithError("ffmpeg decoded nothing");
            return;
        }
        report(state, frames, run.cpuSeconds, run.wallSeconds);
    }
}

BENCHMARK(streamOurs)->Name("stream720p/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(streamRef)->Name("stream720p/ref")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
