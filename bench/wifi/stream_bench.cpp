// Receive + cut + decode of the stand-in camera's unthrottled 1280x720
// stream, against ffmpeg reading and decoding the same stream. The figure
// compared is frames per CPU second (items_per_second); frames per second and
// CPU milliseconds per frame are shown beside it.
#include "app/app_context.h"
#include "tests/tools/camera_process.h"
#include "wifi/http_mjpeg_data.h"
#include "wifi/jpeg_decoder.h"
#include "wifi/messages.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(4);

double cpuSeconds(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void report(benchmark::State& state, double frames, double cpu, double wall)
{
    state.SetIterationTime(wall);
    state.counters["items_per_second"] = frames / cpu; // frames per CPU second
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
}

// Stands in for the main window: decodes every announced frame, on the
// receiver's thread, while the receiver holds frameLock.
class DecodingWindow : public sys::MessageTarget {
public:
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_WIFI_FRAME) {
            size_t size = 0;
            int32_t width = 0;
            int32_t height = 0;
            auto pixels = decodeJpegToBgr(
                reinterpret_cast<const void*>(wParam), static_cast<size_t>(lParam), size, width, height);
            if (pixels) {
                ++frames;
            }
        }
        return true;
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    std::atomic<uint64_t> frames {0};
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
        rusage before {};
        rusage after {};
        ::getrusage(RUSAGE_SELF, &before);
        const auto begin = Clock::now();
        receiver.restart();
        std::this_thread::sleep_for(kRun);
        receiver.stop();
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        ::getrusage(RUSAGE_SELF, &after);
        report(state, static_cast<double>(window.frames.load()), cpuSeconds(after) - cpuSeconds(before), wall);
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
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-i", url, "-f", "null", "-"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const auto begin = Clock::now();
        const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(err[1]);
        if (spawned != 0) {
            ::close(err[0]);
            state.SkipWithError("ffmpeg is not installed");
            return;
        }
        std::string output;
        std::thread reader([&] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) {
                output.append(buffer, static_cast<size_t>(n));
            }
        });
        std::this_thread::sleep_for(kRun);
        ::kill(pid, SIGINT); // ffmpeg ends cleanly and prints its count
        int status = 0;
        rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        reader.join();
        ::close(err[0]);
        double frames = 0;
        const std::regex counter(R"(frame=\s*([0-9]+))");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), counter); it != std::sregex_iterator();
             ++it) {
            frames = std::stod((*it)[1]);
        }
        if (frames == 0) {
            state.SkipWithError("ffmpeg decoded nothing");
            return;
        }
        report(state, frames, cpuSeconds(usage), wall);
    }
}

BENCHMARK(streamOurs)->Name("stream720p/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(streamRef)->Name("stream720p/ref")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
