// What became of the snapshots written on the capture and stream threads,
// for the window that tells the user: each writer keeps its reports here,
// under a lock, and posts a message; the window takes them on its own
// thread. The queue is bounded: a window that does not take them keeps only
// the newest.
#pragma once

#include "platform/system/thread_annotations.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class SnapshotReports {
public:
    static constexpr size_t kKept = 8;

    struct Report {
        std::u16string path;
        bool written = false;
    };

    // Any thread.
    void add(std::u16string path, bool written) EXCLUDES(lock_);
    // The reports so far, oldest first; the queue is empty afterwards.
    std::vector<Report> take() EXCLUDES(lock_);

private:
    sys::Mutex lock_;
    std::deque<Report> reports_ GUARDED_BY(lock_);
};
