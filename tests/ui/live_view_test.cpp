// The live WiFi picture under a flood: the real program's windows against the
// stand-in camera sending small frames as fast as 300 a second.
#include "ui_fixture.h"

#include "tests/support/context_reads.h"
#include "tests/support/resident_memory.h"
#include "tests/tools/camera_process.h"
#include "tools/camera/test_pattern.h"
#include "ui/startup.h"
#include "ui/win_init_load.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace ui_test;
using namespace std::chrono_literals;
using testing_support::ResidentMb;

namespace {

uint64_t FrameNumber(const std::string& frame)
{
    return camera::patternFrameNumber(frame).value_or(0);
}

} // namespace

// Memory stays flat, no frame messages pile up, and what is painted is one
// of the newest frames.
TEST(LiveView, CameraFasterThanThePainterCostsNeitherMemoryNorABacklog)
{
    testing_support::CameraProcess camera;
    ASSERT_TRUE(camera.start({"--resolution", "320x240", "--fps", "300"}));
    auto context = MakeContext();
    dui_test::App();
    StartupOptions options;
    options.endpoints = camera.endpoints();
    options.probe = [] { return true; };
    Startup startup(*context, options);
    startup.Begin();
    WinMainDlg& window = *context->mainWindow;
    ASSERT_TRUE(WaitUntil([&] { return window.frameCount.load() >= 5 && window.wndMedia != nullptr; }, 20000));

    // After the first second, memory is sampled every second for 20 s while
    // the loop runs.
    Pump(1000);
    const double settled = ResidentMb();
    double highest = settled;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { highest = std::max(highest, ResidentMb()); });
    sampler.start(1000);
    const uint64_t received = window.wifiCamera.stream.framesReceived.load();
    QTimer::singleShot(20s, [] { DuiLib::PostQuitMessage(0); });
    startup.RunLoop();
    sampler.stop();
    const uint64_t flood = window.wifiCamera.stream.framesReceived.load() - received;
    EXPECT_GT(flood, 20u * 100u) << "the camera did not flood";
    EXPECT_LT(highest - settled, 8.0) << "from " << settled << " MB";

    // Once the stream stops, at most the one waiting message is left.
    window.wifiCamera.stream.stop();
    const std::string newest = testing_support::LatestFrame(*context);
    const uint64_t paints = window.wndMedia->Hosted()->PaintCount();
    Pump(500);
    EXPECT_LE(window.wndMedia->Hosted()->PaintCount(), paints + 2);
    // The last painted frame is the newest one.
    EXPECT_EQ(FrameNumber(window.wifiView.TakenFrame()), FrameNumber(newest));

    delete context->mainWindow;
    delete context->splashWindow;
}
