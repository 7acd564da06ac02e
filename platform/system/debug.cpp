/*
 * Writes diagnostics to standard error. DebugPrintf formats into a 1024-byte buffer and passes the
 * result to DebugOutput, which turns each message into exactly one newline-terminated line.
 * ReportThrottle counts events under its lock and admits the first one, then at most one per
 * period.
 */
#include "platform/system/debug.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace sys {

void DebugOutput(std::string_view text)
{
    // Strips every trailing line feed, so "a\n\n" and "a" both come out as "a\n".
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::string line(text);
    line.push_back('\n');
    // One write per line, so that lines of several threads do not interleave.
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) {
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void DebugPrintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    DebugOutput(buffer);
}

bool ReportThrottle::admit(uint64_t& total)
{
    const auto now = std::chrono::steady_clock::now();
    MutexLock guard(lock_);
    total = ++events_;
    // Only the first event, or one at least period_ after the last admitted one, is admitted; the
    // events in between only raise total.
    if (reported_ && now - reportedAt_ < period_) {
        return false;
    }
    reported_ = true;
    reportedAt_ = now;
    return true;
}

} // namespace sys
