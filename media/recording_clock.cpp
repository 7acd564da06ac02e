#include "media/recording_clock.h"

#include "media/recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Slot n of a file is its picture from n / fps on, appended when that time
// comes. The slots begun by seconds after the start (the one beginning right
// then included, a hair of rounding allowed).
int64_t SlotsBegun(double seconds, double fps)
{
    return seconds >= 0 ? static_cast<int64_t>(std::floor(seconds * fps + 1e-6)) + 1 : 0;
}

// The slots begun before a stop at seconds after the start: a stop within a
// slot keeps it, so that a file stopped at once still holds a picture.
int64_t SlotsBefore(double seconds, double fps)
{
    return seconds > 0 ? static_cast<int64_t>(std::ceil(seconds * fps - 1e-6)) : 0;
}

std::chrono::steady_clock::time_point SteadyTimePoint(double seconds)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace

RecordingClock::RecordingClock(Hooks hooks, double fps)
    : hooks_(std::move(hooks))
    , fps_(fps)
{
}

RecordingClock::~RecordingClock()
{
    Stop(std::nullopt);
}

void RecordingClock::Start(double start)
{
    Stop(std::nullopt);
    {
        sys::MutexLock held(lock_);
        stopping_ = false;
        stopAt_.reset();
    }
    appended_.store(0);
    endedBy_.store(Outcome::None);
    worker_ = std::thread([this, start] { Run(start); });
}

void RecordingClock::Stop(std::optional<double> stopTime)
{
    if (!worker_.joinable()) {
        return;
    }
    {
        sys::MutexLock held(lock_);
        stopping_ = true;
        stopAt_ = stopTime;
        wake_.notifyAll();
    }
    worker_.join();
    endedBy_.store(Outcome::None);
}

RecordingClock::Outcome RecordingClock::Fill(int64_t due)
{
    while (appended_.load() < due) {
        switch (hooks_.append()) {
        case FrameAppend::Appended:
            ++appended_;
            break;
        case FrameAppend::Nothing:
            // No picture yet: the slots wait for the first one.
            return Outcome::None;
        case FrameAppend::SizeChanged:
            return Outcome::SizeChanged;
        case FrameAppend::Failed:
            return Outcome::Failed;
        }
    }
    return Outcome::None;
}

void RecordingClock::Run(double start)
{
    for (;;) {
        int64_t due = 0;
        bool last = false;
        {
            sys::MutexLock held(lock_);
            // A stop fills up to its own time, not to when the worker got
            // round to it; a stop without one ends after the append in hand.
            last = stopping_;
            if (stopping_ && !stopAt_) {
                return;
            }
            const double now = SteadySeconds();
            due = SlotsBegun(now - start, fps_);
            if (stopping_) {
                due = std::min(due, SlotsBefore(*stopAt_ - start, fps_));
            }
        }
        const Outcome outcome = Fill(due);
        if (outcome != Outcome::None) {
            endedBy_.store(outcome);
            if (hooks_.ended) {
                hooks_.ended(outcome);
            }
            return;
        }
        if (last) {
            return;
        }
        sys::MutexLock held(lock_);
        // The next slot's time, or the stop. A slot that waits for the first
        // picture is tried again at the next one.
        const auto next = SteadyTimePoint(start + static_cast<double>(std::max(appended_.load(), due)) / fps_);
        while (!stopping_ && std::chrono::steady_clock::now() < next) {
            wake_.waitUntil(held, next);
        }
    }
}
