// The main window live over an emulated USB camera, started as the program
// starts it (offscreen): a 1280 × 720 MJPG stream at 30 frames per second
// decoded on the capture thread, stretched over the video area and painted.
// Figures: processor time per frame of every thread but the emulated
// camera's own (which stands for the camera's hardware), frames per second
// delivered and the share of them painted.
//
// ours: the image controls panel opened and closed again (Ctrl+I twice)
// before the measured stretch; ref: the same window whose panel was never
// opened, in the same run. A closed panel must cost nothing per frame: the
// ratio is the compared figure, 1.00 at best.
//
// ZUVA_BENCH_LIVE_MS sets the measured stretch (4000 ms unless given).
// Under callgrind the stretch alone is counted (bench/window/
// callgrind_per_frame.py), for comparing two builds by instructions, which
// a loaded machine does not disturb.
#include "bench/support/live_viewer.h"
#include "platform/system/paths.h"
#include "ui/custom_controls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZUVA_MEASURED_START() CALLGRIND_ZERO_STATS
#define ZUVA_MEASURED_END() CALLGRIND_DUMP_STATS_AT("measured")
#else
#define ZUVA_MEASURED_START()
#define ZUVA_MEASURED_END()
#endif

namespace {

constexpr int kDefaultLiveMs = 4000;
constexpr int kStartMs = 30000;

const char* const kCamera = R"({"cameras": [{"name": "Bench", "serial": "W1",
  "formats": [{"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30]}],
  "controls": [
    {"control": "brightness", "min": -64, "max": 64, "default": 0},
    {"control": "contrast", "min": 0, "max": 64, "default": 32},
    {"control": "white_balance_automatic", "default": 1},
    {"control": "white_balance_temperature", "min": 2800, "max": 6500, "step": 10, "default": 4600,
     "inactive_when": {"control": "white_balance_automatic", "is": [1]}},
    {"control": "power_line_frequency", "menu": ["Disabled", "50 Hz", "60 Hz"], "default": 1}]}]})";

QApplication& App()
{
    static int argc = 1;
    static char name[] = "window_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The camera's file and a user configuration folder of the benchmark's own,
// so that no value kept by a user changes the camera.
void UseOwnCamera()
{
    static const std::string folder = sys::TempFolder() + "zuva-window-bench-" + std::to_string(::getpid());
    static const bool made = [] {
        ::mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/cameras.json") << kCamera;
        ::setenv("ZUVA_EMULATED_CAMERAS", (folder + "/cameras.json").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        return true;
    }();
    (void)made;
}

int LiveMs()
{
    const char* text = std::getenv("ZUVA_BENCH_LIVE_MS");
    const int ms = text != nullptr ? std::atoi(text) : 0;
    return ms > 0 ? ms : kDefaultLiveMs;
}

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processor seconds of the whole process, and of its threads named name.
double ProcessSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double NamedThreadSeconds(const std::string& name)
{
    double total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (dirent* entry = ::readdir(tasks)) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (entry->d_name[0] != '.' && comm == name) {
            unsigned long long ns = 0;
            std::ifstream(task + "/schedstat") >> ns;
            total += static_cast<double>(ns) / 1e9;
        }
    }
    ::closedir(tasks);
    return total;
}

double OursSeconds()
{
    return ProcessSeconds() - NamedThreadSeconds("zuva-sensor");
}

void PressControlI(QWidget* window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::ControlModifier);
    QApplication::sendEvent(window, &press);
    QApplication::sendEvent(window, &release);
    RunEventLoop(200);
}

void WindowLive(benchmark::State& state, bool panelUsed)
{
    App();
    UseOwnCamera();
    for (auto _ : state) {
        wifi::CameraEndpoints nowhere;
        nowhere.address = "127.0.0.1";
        nowhere.httpPort = 9;
        nowhere.eventPort = 9;
        bench::LiveViewer viewer(nowhere, false);
        const auto painted = [&] {
            WinMainDlg* window = viewer.context.mainWindow;
            return window != nullptr && window->camera.mode() == CameraMode::Usb && window->wndMedia != nullptr
                && window->wndMedia->Hosted() != nullptr && window->wndMedia->Hosted()->PaintCount() > 10;
        };
        if (!dui_test::WaitUntil(painted, kStartMs)) {
            state.SkipWithError("the USB camera's picture did not reach the window");
            return;
        }
        WinMainDlg& window = viewer.Window();
        if (panelUsed) {
            PressControlI(window.GetWidget());
            PressControlI(window.GetWidget());
#if __has_include("ui/controls_panel.h")
            // (A tree without the panel builds this too, for a comparison
            // with the build before it.)
            if (window.LiveView().ImageControls() == nullptr || window.LiveView().ImageControls()->IsOpen()) {
                state.SkipWithError("the image controls panel was not opened and closed");
                return;
            }
#endif
        }
        RunEventLoop(1000);
        capture::CaptureGraph* graph = window.usbCamera.capture().graph();
        HostedWindow* picture = window.wndMedia->Hosted();
        const uint64_t deliveredBefore = graph->samplesDelivered();
        const uint64_t paintedBefore = picture->PaintCount();
        const double cpuBefore = OursSeconds();
        QElapsedTimer clock;
        clock.start();
        ZUVA_MEASURED_START();
        RunEventLoop(LiveMs());
        ZUVA_MEASURED_END();
        const double cpu = OursSeconds() - cpuBefore;
        const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
        const double delivered = static_cast<double>(graph->samplesDelivered() - deliveredBefore);
        const double shown = static_cast<double>(picture->PaintCount() - paintedBefore);
        if (delivered == 0) {
            state.SkipWithError("no frame was delivered");
            return;
        }
        state.SetIterationTime(wall);
        state.counters["items_per_second"] = delivered / cpu;
        state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / delivered;
        state.counters["frames"] = delivered;
        state.counters["fps"] = delivered / wall;
        state.counters["painted_share"] = shown / delivered;
    }
}

BENCHMARK_CAPTURE(WindowLive, ref, false)
    ->Name("usb_window_live_panel_closed/ref")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowLive, ours, true)
    ->Name("usb_window_live_panel_closed/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
