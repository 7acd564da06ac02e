// Fatal signals and minidumps: the process's top-level unhandled-exception
// filter, the minidump writer, and the local time that a signal handler may
// read.
//
// Threads: the filter runs on the thread that took the signal, on that
// thread's alternate signal stack, while the other threads still run. Every
// thread started through pthread_create (ours, Qt's, libcurl's) gets such a
// stack before its first instruction; the thread that installs the filter
// gets one at install. The filter may use only async-signal-safe calls: no
// allocation, no locks, no stdio. Whatever needs them is prepared before.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <ucontext.h>

namespace sys {

// What a fatal signal hands the filter: the signal, its details and the
// registers of the thread it stopped.
struct ExceptionPointers {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const ucontext_t* context = nullptr;
    pid_t threadId = 0;
};

// The filter's answer. The process ends after the filter, whatever it
// answers: a fatal signal is never resumed.
constexpr int EXCEPTION_EXECUTE_HANDLER = 1;

using TopLevelExceptionFilter = int (*)(const ExceptionPointers* pointers);

// Installs filter for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, for every
// thread. After the filter the process ends at once with the signal's
// status, without a core file; a signal that another thread takes meanwhile
// waits, so there is one report. Call once, before any other thread starts.
// False when the handlers cannot be set.
bool SetUnhandledExceptionFilter(TopLevelExceptionFilter filter);

// Writes a minidump of this process into fd, which must be open for writing
// at offset 0: the system, the exception (when given), every thread with its
// registers and stack, the loaded modules with their build ids, the writable
// data of the executable, and the process's maps, status, command line and
// auxiliary vector. The other threads are stopped while their registers and
// stacks are read: a helper process, sharing this one's memory, attaches to
// them with ptrace. Where that is refused, the dump holds the calling thread
// only. Async-signal-safe. True when the dump was written whole.
bool MiniDumpWriteDump(int fd, const ExceptionPointers* exception);

// Local wall-clock time, broken down.
struct LocalTime {
    int year = 0; // e.g. 2021
    int month = 0; // 1..12
    int day = 0; // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads the time zone's offsets for the coming year (with its daylight-saving
// changes) so that SignalSafeLocalTime needs no file and no lock. Called by
// SetUnhandledExceptionFilter; again if the zone may have changed.
void PrepareLocalTime();

// The local time now, or at time (seconds since the epoch), from what
// PrepareLocalTime read. Async-signal-safe.
LocalTime SignalSafeLocalTime();
LocalTime SignalSafeLocalTime(int64_t time);

} // namespace sys
