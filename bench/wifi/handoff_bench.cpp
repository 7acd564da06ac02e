// A WiFi frame's way from the cutter to the live view: the cutter assembles
// the frame's bytes (one copy, on both sides), the receiver publishes it,
// the view takes it. Ours hands the buffer over (app/latest_frame.h); the
// reference is the copying hand-off it replaced: the bytes copied into the
// shared frame under a lock, and copied out again under the lock.
#include "app/latest_frame.h"
#include "platform/system/thread_annotations.h"
#include "tools/camera/test_pattern.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string& picture(int64_t width)
{
    static const std::string p720 = camera::encodeTestPattern(1280, 720, 3);
    static const std::string p1080 = camera::encodeTestPattern(1920, 1080, 3);
    return width == 1920 ? p1080 : p720;
}

void handoffOurs(benchmark::State& state)
{
    const std::string& jpeg = picture(state.range(0));
    LatestFrame latest;
    LatestFrame::Frame view;
    std::string cut;
    for (auto _ : state) {
        cut.assign(jpeg);
        latest.publish(cut);
        latest.take(view);
        benchmark::DoNotOptimize(view->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(jpeg.size()));
}

struct CopyingHandoff {
    sys::Mutex lock;
    std::string latest GUARDED_BY(lock);
};

void handoffRef(benchmark::State& state)
{
    const std::string& jpeg = picture(state.range(0));
    CopyingHandoff shared;
    std::string view;
    std::string cut;
    for (auto _ : state) {
        cut.assign(jpeg);
        {
            sys::MutexLock guard(shared.lock);
            shared.latest.assign(cut);
        }
        {
            sys::MutexLock guard(shared.lock);
            view.assign(shared.latest);
        }
        benchmark::DoNotOptimize(view.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(jpeg.size()));
}

} // namespace

BENCHMARK(handoffOurs)->Name("frame_handoff/ours")->Arg(1280)->Arg(1920);
BENCHMARK(handoffRef)->Name("frame_handoff/ref")->Arg(1280)->Arg(1920);
