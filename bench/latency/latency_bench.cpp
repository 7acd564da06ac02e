// How long a frame takes from the camera to the screen: the viewer against
// ffplay (-fflags nobuffer -flags low_delay -framedrop) and against mpv
// (--profile=low-latency --untimed), one after the other under the same
// Xvfb, at 1280 x 720 and 1920 x 1080, and the viewer once more while it
// records.
//
// The stand-in camera sends solid pictures whose colour changes from each to
// the next on a fixed cycle, 30 a second, and logs when the last byte of each
// was written (CLOCK_MONOTONIC). A small X client reads one pixel of the video
// area about every millisecond and logs when it changes. A picture's latency
// is from its write to the first change of the pixel to its colour; pictures
// never shown count as dropped. Figures: median (the compared time), p95 and
// largest latency, drift (median of the last third of the run less that of
// the first third: a player that falls behind shows it) and the share of
// pictures shown.
#include "app/app_context.h"
#include "app/common.h"
#include "bench/support/live_viewer.h"
#include "media/recording.h"
#include "tests/platform/dui/dui_fixture.h"
#include "tests/support/argv.h"
#include "tests/tools/camera_process.h"
#include "tools/camera/test_pattern.h"
#include "ui/custom_controls.h"
#include "ui/win_main_dlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;
constexpr auto kRun = 8s;

// A child process with its output thrown away; ended with SIGTERM.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        std::vector<char*> argv = testing_support::ArgvOf(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    bool started() const { return pid_ > 0; }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    void wait()
    {
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// The X server every run shares; its display number is chosen by Xvfb.
std::string g_display;
pid_t g_xvfb = -1;

bool startXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    pid_t pid = -1;
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv = testing_support::ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    char number[16] = {};
    const ssize_t n = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (n <= 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    g_display = ":" + std::string(number, static_cast<size_t>(n - (number[n - 1] == '\n' ? 1 : 0)));
    ::setenv("DISPLAY", g_display.c_str(), 1);
    g_xvfb = pid;
    return true;
}

struct Write {
    long long ns;
    int colour;
};

std::vector<Write> readWrites(const std::string& path)
{
    // The connection that carried the most pictures is the player's.
    std::map<int, std::vector<Write>> byConnection;
    std::ifstream in(path);
    int connection = 0;
    unsigned long long picture = 0;
    std::string rgb;
    long long ns = 0;
    while (in >> connection >> picture >> rgb >> ns) {
        byConnection[connection].push_back({ns, camera::nearestSolidColour(std::stoul(rgb, nullptr, 16))});
    }
    std::vector<Write> best;
    for (auto& [c, writes] : byConnection) {
        if (writes.size() > best.size()) {
            best = std::move(writes);
        }
    }
    return best;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Matches the pixel's changes to the camera's writes and reports.
void analyse(benchmark::State& state, const std::string& writesPath, const std::string& changesPath,
    long long probeBegin, long long probeEnd)
{
    const std::vector<Write> writes = readWrites(writesPath);
    std::vector<bool> shown(writes.size(), false);
    std::vector<std::pair<long long, double>> latencies; // write time, ms
    std::ifstream in(changesPath);
    long long at = 0;
    std::string rgb;
    while (in >> at >> rgb) {
        const int colour = camera::nearestSolidColour(std::stoul(rgb, nullptr, 16));
        if (colour < 0) {
            continue;
        }
        // The newest picture of that colour written before the change.
        for (size_t i = writes.size(); i-- > 0;) {
            if (writes[i].ns <= at && writes[i].colour == colour) {
                if (!shown[i]) {
                    shown[i] = true;
                    latencies.emplace_back(writes[i].ns, static_cast<double>(at - writes[i].ns) / 1e6);
                }
                break;
            }
        }
    }
    size_t sent = 0;
    size_t seen = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        // Pictures written while the probe watched, with time to show them.
        if (writes[i].ns >= probeBegin && writes[i].ns <= probeEnd - 300'000'000LL) {
            ++sent;
            seen += shown[i] ? 1 : 0;
        }
    }
    if (latencies.empty()) {
        state.SkipWithError("no picture reached the screen");
        return;
    }
    std::vector<double> all;
    for (const auto& l : latencies) {
        all.push_back(l.second);
    }
    const size_t third = all.size() / 3;
    const std::vector<double> first(all.begin(), all.begin() + static_cast<ptrdiff_t>(third));
    const std::vector<double> last(all.end() - static_cast<ptrdiff_t>(third), all.end());
    const double median = percentile(all, 0.5);
    state.SetIterationTime(median / 1000.0);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = percentile(all, 0.95);
    state.counters["max_ms"] = *std::max_element(all.begin(), all.end());
    state.counters["drift_ms"] = percentile(last, 0.5) - percentile(first, 0.5);
    state.counters["shown"] = sent > 0 ? static_cast<double>(seen) / static_cast<double>(sent) : 0.0;
}

long long nowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string tempPath(const std::string& name)
{
    return "/tmp/zuva-latency-" + std::to_string(::getpid()) + "-" + name;
}

std::vector<std::string> cameraOptions(const benchmark::State& state, const std::string& log)
{
    return {"--resolution", std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)), "--fps", "30",
        "--latency-log", log};
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "latency_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void viewer(benchmark::State& state, bool recording)
{
    if (g_display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string writes = tempPath("writes");
    const std::string changes = tempPath("changes");
    const std::string video = tempPath("recording.avi");
    testing_support::CameraProcess camera;
    if (!camera.start(cameraOptions(state, writes))) {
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
        AppContext& context = viewer.context;
        WinMainDlg& window = viewer.Window();
        QTimer clock;
        if (recording) {
            {
                sys::MutexLock guard(window.camera.recordingLock());
                window.camera.startRecording(AnsiToWide(video));
            }
            // What the recording clock does every 100 ms.
            QObject::connect(&clock, &QTimer::timeout, [&] {
                const LatestFrame::Frame frame = context.latestFrame.newest();
                sys::MutexLock guard(context.frameLock);
                if (frame) {
                    AppendRecordingFrame(context, frame->data(), frame->size());
                }
            });
            clock.start(100);
        }
        dui_test::Pump(1000);
        HostedWindow* host = window.wndMedia->Hosted();
        const QPoint centre = host->mapToGlobal(QPoint(host->width() / 2, host->height() / 2));
        const long long begin = nowNs();
        Child probe({ZUVA_PIXEL_PROBE, std::to_string(centre.x()), std::to_string(centre.y()),
            std::to_string(std::chrono::milliseconds(kRun).count()), changes});
        QTimer::singleShot(kRun + 500ms, [] { DuiLib::PostQuitMessage(0); });
        viewer.RunLoop();
        probe.wait();
        const long long end = nowNs();
        clock.stop();
        {
            sys::MutexLock guard(window.camera.recordingLock());
            window.camera.endRecording();
        }
        camera.stop();
        analyse(state, writes, changes, begin, end);
    }
    for (const std::string& path : {writes, changes, video}) {
        std::remove(path.c_str());
    }
}

void viewerOurs(benchmark::State& state)
{
    viewer(state, false);
}

void viewerRecordingOurs(benchmark::State& state)
{
    viewer(state, true);
}

// Another player on the same stream, its window at the screen's top left
// (640 x 360), the probe at its centre.
void playerRef(benchmark::State& state, const std::string& player, std::vector<std::string> args)
{
    if (g_display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string writes = tempPath("writes");
    const std::string changes = tempPath("changes");
    for (auto _ : state) {
        testing_support::CameraProcess camera;
        if (!camera.start(cameraOptions(state, writes))) {
            state.SkipWithError("the camera did not start");
            return;
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(camera.httpPort()) + "/?action=stream";
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<std::string> command = args;
        command.insert(command.begin(), player);
        command.push_back(url);
        Child child(command);
        if (!child.started()) {
            state.SkipWithError((player + " is not installed").c_str());
            return;
        }
        std::this_thread::sleep_for(2s); // open the stream, show the first pictures
        const long long begin = nowNs();
        Child probe({ZUVA_PIXEL_PROBE, "320", "180", std::to_string(std::chrono::milliseconds(kRun).count()), changes});
        probe.wait();
        const long long end = nowNs();
        child.stop();
        camera.stop();
        analyse(state, writes, changes, begin, end);
    }
    for (const std::string& path : {writes, changes}) {
        std::remove(path.c_str());
    }
}

// -vf setpts=N/30/TB because the multipart stream carries no time stamps.
void ffplayRef(benchmark::State& state)
{
    playerRef(state, "ffplay",
        {"-hide_banner", "-loglevel", "quiet", "-fflags", "nobuffer", "-flags", "low_delay", "-framedrop", "-vf",
            "setpts=N/30/TB", "-an", "-noborder", "-left", "0", "-top", "0", "-x", "640", "-y", "360"});
}

// mpv's own low-latency profile, each picture shown as soon as it is
// decoded. Xvfb has no GPU: the X11 output (software scaling, shared
// memory), as ffplay's SDL renders in software too. No configuration of
// the user's, no on-screen controls over the probed pixel.
void mpvRef(benchmark::State& state)
{
    playerRef(state, "mpv",
        {"--profile=low-latency", "--untimed", "--no-config", "--really-quiet", "--vo=x11", "--no-audio",
            "--osc=no", "--osd-level=0", "--no-border", "--geometry=640x360+0+0"});
}

BENCHMARK(ffplayRef)->Name("latency/ref")->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Iterations(1);
BENCHMARK(mpvRef)->Name("latency/ref-mpv")->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Iterations(1);
BENCHMARK(viewerOurs)->Name("latency/ours")->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Iterations(1);
// The same references again, beside the viewer that records.
BENCHMARK(ffplayRef)->Name("latency_recording/ref")->Args({1280, 720})->UseManualTime()->Iterations(1);
BENCHMARK(mpvRef)->Name("latency_recording/ref-mpv")->Args({1280, 720})->UseManualTime()->Iterations(1);
BENCHMARK(viewerRecordingOurs)->Name("latency_recording/ours")->Args({1280, 720})->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (!startXvfb()) {
        std::fprintf(stderr, "latency_bench: Xvfb did not start\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
    }
    return 0;
}
