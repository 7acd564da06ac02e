#include "media/recording.h"
#include "media/recording_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

void SleepUntil(double steadySeconds)
{
    const double left = steadySeconds - SteadySeconds();
    if (left > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
}

// A worker that is held up (no CPU, a slow disk) serves the slots it missed
// when it runs again: the file holds one picture for every tenth of a second
// up to the stop, however late each came. Before the camera's first picture
// the slots wait, and that picture fills them.
TEST(RecordingClockTest, FillsEverySlotOfRealTimeUpToTheStop)
{
    struct Case {
        const char* what;
        int stallOnCall; // this append blocks for stallMs
        int stallMs;
        int nothingFirst; // appends that find no picture yet
    };
    for (const Case& c : {Case {"steady", 0, 0, 0}, Case {"held up 700 ms", 3, 700, 0},
             Case {"held up past the stop", 12, 900, 0}, Case {"no picture for 300 ms", 0, 0, 3}}) {
        SCOPED_TRACE(c.what);
        std::atomic<int> calls {0};
        RecordingClock clock({[&] {
                                  const int call = ++calls;
                                  if (call == c.stallOnCall) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(c.stallMs));
                                  }
                                  return call <= c.nothingFirst ? FrameAppend::Nothing : FrameAppend::Appended;
                              },
                                 nullptr},
            kWifiRecordingFps);
        const double start = SteadySeconds();
        clock.Start(start);
        SleepUntil(start + 1.45);
        clock.Stop(start + 1.45);
        EXPECT_EQ(clock.Appended(), 15);
    }
}

// A picture of another size, or one the file refuses, ends the worker by
// itself: the hook is told once, nothing more is appended, and its owner's
// stop joins it and clears the outcome for the next file.
TEST(RecordingClockTest, EndsByItselfOnASizeChangeOrARefusal)
{
    for (const FrameAppend refusal : {FrameAppend::SizeChanged, FrameAppend::Failed}) {
        std::atomic<int> calls {0};
        std::vector<RecordingClock::Outcome> told;
        std::atomic<bool> ended {false};
        RecordingClock clock({[&] { return ++calls == 4 ? refusal : FrameAppend::Appended; },
                                 [&](RecordingClock::Outcome outcome) {
                                     told.push_back(outcome);
                                     ended = true;
                                 }},
            kWifiRecordingFps);
        const double start = SteadySeconds();
        clock.Start(start);
        while (!ended) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(300ms);
        const RecordingClock::Outcome expected = refusal == FrameAppend::SizeChanged
            ? RecordingClock::Outcome::SizeChanged
            : RecordingClock::Outcome::Failed;
        EXPECT_EQ(clock.EndedBy(), expected);
        EXPECT_EQ(told, std::vector<RecordingClock::Outcome> {expected});
        EXPECT_EQ(calls.load(), 4);
        EXPECT_EQ(clock.Appended(), 3);
        clock.Stop(SteadySeconds());
        EXPECT_EQ(clock.EndedBy(), RecordingClock::Outcome::None);
        EXPECT_EQ(calls.load(), 4);

        // The next file starts counting afresh.
        calls = 10;
        const double next = SteadySeconds();
        clock.Start(next);
        SleepUntil(next + 0.45);
        clock.Stop(next + 0.45);
        EXPECT_EQ(clock.Appended(), 5);

        // Stopped at once, it still holds a picture.
        clock.Start(SteadySeconds());
        clock.Stop(SteadySeconds());
        EXPECT_EQ(clock.Appended(), 1);
    }
}

} // namespace
