// What the gallery, the timed captures, the shortcuts sheet and the
// annotation editor cost the live picture while they are closed. The main window paints a 1280 x 720 WiFi
// frame per iteration (WM_WIFI_FRAME: decode, stretch, paint). Reference: a
// window in which none of them was ever opened. Ours: the same after each
// was opened and closed (the gallery on a folder of 200 pictures, its
// thumbnails made, a countdown started and cancelled, the sheet shown, a
// picture opened in the annotation editor).
// Figures: frames per processor second of the thread that paints.
//
// With ZUVA_BENCH_FRAMES=N the program paints N frames of each kind in
// PaintFrames and nothing else, for callgrind:
//   ZUVA_BENCH_FRAMES=200 valgrind --tool=callgrind --collect-atstart=no
//     --toggle-collect='*PaintFrames*' build-bench/bench/closed_extras_bench ours
// (one command line).
#include "app/app_context.h"
#include "app/common.h"
#include "app/messages.h"
#include "tests/platform/dui/dui_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/camera/test_pattern.h"
#include "ui/custom_controls.h"
#include "ui/win_main_dlg.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <memory>

namespace {

double ThreadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A window without a camera whose video window is shown, as a WiFi
// camera's would be, and painted by the test's frames.
struct Window {
    Window()
    {
        dui_test::App();
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        context.language = 1;
        context.SetSaveFolder(AnsiToWide(dir.file("pictures/")));
        DuiLib::CPaintManagerUI::SetInstance();
        wifi::CameraEndpoints nowhere;
        nowhere.address = "127.0.0.1";
        nowhere.httpPort = 9;
        nowhere.eventPort = 9;
        window = std::make_unique<WinMainDlg>(context, nowhere, [] { return false; });
        window->Create(nullptr, u"ZUVA", DuiLib::WS_VISIBLE | DuiLib::WS_CAPTION, 0, 0);
        dui_test::Pump();
        sys::SendMessage(window->GetHWND(), WM_UNHIDE_VIDEO, 0, 0);
        window->frameCount = 5;
        context.latestFrame.publish(camera::encodeTestPattern(1280, 720, 7));
    }
    ~Window() { window.reset(); }

    // Opens and closes what the window offers beyond its buttons.
    bool OpenAndCloseEach()
    {
        const std::string frame = camera::encodeTestPattern(320, 240, 3);
        std::filesystem::create_directories(dir.file("pictures"));
        for (int i = 0; i < 200; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "pictures/2020-01-01-00-00-%05d.jpg", i);
            testing_support::WriteFileBytes(dir.file(name), frame);
        }
        WindowCaptures& captures = window->LiveView().Captures();
        captures.ToggleGallery();
        GalleryStrip* gallery = captures.Gallery();
        if (gallery == nullptr
            || !dui_test::WaitUntil([&] { return gallery->Listed() && gallery->HasThumbnail(0); }, 20000)) {
            return false;
        }
        captures.ToggleGallery();
        captures.ToggleSheet();
        dui_test::Pump(50);
        captures.ToggleSheet();
        CaptureSettings settings = captures.Timed()->Settings();
        settings.countdownS = 3;
        captures.Timed()->SetSettings(settings);
        captures.Timed()->DelayPicture();
        dui_test::Pump(50);
        captures.OnEscape();
        dui_test::Pump(50);
        captures.Annotate(AnsiToWide(dir.file("pictures/2020-01-01-00-00-00000.jpg")));
        dui_test::Pump(50);
        if (!captures.EditorOpen() || !captures.Editor()->Close(false)) {
            return false;
        }
        dui_test::Pump(50);
        return !gallery->IsOpen() && !captures.Sheet()->IsOpen() && !captures.Overlay()->isVisible()
            && !captures.EditorOpen();
    }

    testing_support::TempDir dir;
    AppContext context;
    std::unique_ptr<WinMainDlg> window;
};

// One frame as the program handles it: the message, then the paint it
// asks for.
__attribute__((noinline)) void PaintFrames(Window& w, int frames)
{
    for (int i = 0; i < frames; ++i) {
        sys::SendMessage(w.window->GetHWND(), WM_WIFI_FRAME, 0, 0);
        QCoreApplication::processEvents();
    }
}

void Run(benchmark::State& state, bool opened)
{
    Window w;
    if (opened && !w.OpenAndCloseEach()) {
        state.SkipWithError("the gallery, the sheet or the countdown did not open and close");
        return;
    }
    PaintFrames(w, 10); // past the first allocations
    for (auto _ : state) {
        const double begin = ThreadCpuSeconds();
        PaintFrames(w, 1);
        state.SetIterationTime(ThreadCpuSeconds() - begin);
    }
    state.SetItemsProcessed(state.iterations());
}

void closedRef(benchmark::State& state)
{
    Run(state, false);
}

void closedOurs(benchmark::State& state)
{
    Run(state, true);
}

BENCHMARK(closedRef)->Name("closedExtras/ref")->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(closedOurs)->Name("closedExtras/ours")->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const char* frames = std::getenv("ZUVA_BENCH_FRAMES")) {
        // For callgrind: argv[1] "ours" or "ref".
        Window w;
        const bool opened = argc > 1 && std::strcmp(argv[1], "ours") == 0;
        if (opened && !w.OpenAndCloseEach()) {
            return 1;
        }
        PaintFrames(w, 0);
        PaintFrames(w, std::atoi(frames));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
