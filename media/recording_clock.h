// The WiFi recording's clock: a worker of its own that gives the open file
// one picture for every slot of real time (a tenth of a second), counted on
// the steady clock from the recording's start. The camera sends pictures at
// its own pace, so the file's length comes from this clock alone.
//
// A slot the worker could not serve in time (the process was short of CPU,
// the disk was slow) is served late, with the picture of that moment, so the
// file never falls behind the wall clock: slot n of a file begun at start
// is appended at start + n / fps with the newest picture of that moment, and
// plays from n / fps on. A stop keeps the slot it falls in, so a file holds
// a picture however soon it was stopped. Slots before the camera's first
// picture wait for it and are filled with it.
//
// It is the one writer of a WiFi recording; the window only opens and
// closes the file, and each of those only while the worker is not running
// (Stop joins it first).
//
// Lifecycle: Start and Stop from one thread (the window's). The worker ends
// by itself when the file refuses a picture (Failed) or a picture of another
// size comes (SizeChanged): it tells the hook once, on its own thread, and
// takes nothing more; the owner then calls Stop (which joins at once) and
// handles it. Stop ends a running worker after it filled the slots up to the
// stop time, which is one append at most unless the worker was behind.
// The destructor stops.
#pragma once

#include "app/camera_kind.h"
#include "platform/system/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

class RecordingClock {
public:
    enum class Outcome {
        None, // running, or stopped by its owner
        Failed, // the file refused a picture
        SizeChanged, // the picture's size is not the file's
    };

    struct Hooks {
        // Appends the camera's newest picture to the open file as the next
        // slot; takes whatever lock the file needs itself. Nothing: no
        // picture yet (or no file), the slot waits.
        std::function<FrameAppend()> append;
        // The worker ended by itself, for this reason; on the worker thread.
        std::function<void(Outcome)> ended;
    };

    RecordingClock(Hooks hooks, double fps);
    ~RecordingClock();
    RecordingClock(const RecordingClock&) = delete;
    RecordingClock& operator=(const RecordingClock&) = delete;

    // Starts the worker for a file begun at start (steady seconds); one that
    // runs is stopped first, without filling.
    void Start(double start) EXCLUDES(lock_);
    // Ends the worker and joins it. With stopTime (steady seconds), the slots
    // up to it are filled first; without, it ends after the append in hand.
    void Stop(std::optional<double> stopTime) EXCLUDES(lock_);

    // Why the last run ended by itself; None while it runs or after Stop.
    Outcome EndedBy() const { return endedBy_.load(); }
    // Slots of the current (or last) file that hold a picture.
    int64_t Appended() const { return appended_.load(); }

private:
    void Run(double start) EXCLUDES(lock_);
    // Appends until due slots are filled; the outcome that ends the run, or
    // None.
    Outcome Fill(int64_t due);

    const Hooks hooks_;
    const double fps_;
    std::thread worker_;
    sys::Mutex lock_;
    sys::CondVar wake_;
    bool stopping_ GUARDED_BY(lock_) = false;
    std::optional<double> stopAt_ GUARDED_BY(lock_);
    std::atomic<int64_t> appended_ {0};
    std::atomic<Outcome> endedBy_ {Outcome::None};
};
