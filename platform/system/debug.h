// Diagnostics: what the system writes to the debugger output goes to
// standard error, one line per message.
#pragma once

#include "platform/system/thread_annotations.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace sys {

// Writes text as one line (a trailing line feed in text is not doubled).
void DebugOutput(std::string_view text);

// printf-style; the result is cut at 1023 bytes.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keeps a report of something that may happen many times a second (damaged
// frames, cut pictures, decoder warnings) to one line for the first event,
// then at most one line a period. Any thread may call it.
class ReportThrottle {
public:
    explicit ReportThrottle(std::chrono::milliseconds period = std::chrono::seconds(1))
        : period_(period)
    {
    }
    // Counts one event; true when it is to be reported now. total receives
    // the number of events counted so far, this one included.
    bool admit(uint64_t& total) EXCLUDES(lock_);

private:
    const std::chrono::milliseconds period_;
    Mutex lock_;
    uint64_t events_ GUARDED_BY(lock_) = 0;
    bool reported_ GUARDED_BY(lock_) = false;
    std::chrono::steady_clock::time_point reportedAt_ GUARDED_BY(lock_);
};

} // namespace sys
