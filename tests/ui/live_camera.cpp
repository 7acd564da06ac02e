#include "live_camera.h"

#include "app/common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ui_test {

void LiveCamera::Start(std::vector<std::string> options)
{
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
    ASSERT_TRUE(camera.start(options));
    context = MakeContext();
    context->SetSaveFolder(AnsiToWide(folder));
    window = MakeMainWindow(
        *context, [] { return true; }, camera.endpoints());
    pm = window->GetPaintManager();
    // Live: the black frames after the start have gone by.
    ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
    // The camera process must print at least one connected event within 10 s.
    ASSERT_TRUE(camera.waitForLine("event-connected", 1, std::chrono::seconds(10)).has_value());
}

void LiveCamera::StartSilent(int stallMs)
{
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
    ASSERT_TRUE(camera.start({"--fps", "10", "--resolutions", "320x240", "--stall-after", "0", "--stall-ms",
        std::to_string(stallMs), "--fault-connections", "1"}));
    context = MakeContext();
    context->SetSaveFolder(AnsiToWide(folder));
    window = MakeMainWindow(
        *context, [] { return true; }, camera.endpoints());
    pm = window->GetPaintManager();
    // With the stall starting at once, no frame is awaited, only the WiFi mode.
    ASSERT_TRUE(WaitUntil([&] { return window->camera.mode() == CameraMode::Wifi; }, 10000));
}

void LiveCamera::TearDown()
{
    window.reset();
    std::remove(ConfigFile().c_str());
}

bool LiveCamera::RecordedFor(int64_t ms)
{
    // False if the clock has not reached ms within 20 s.
    return WaitUntil([&] { return window->recordElapsedMs.load() >= ms; }, 20000);
}

} // namespace ui_test
