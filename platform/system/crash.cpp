#include "platform/system/crash.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace sys {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Big enough for the filter and the writer, which keep their buffers in
// static storage; pages are committed only when a signal touches them.
constexpr size_t kAltStackSize = 128 * 1024;

// The handler and the thread hook read these without a lock: they are set
// once, before any other thread exists.
std::atomic<TopLevelExceptionFilter> g_filter {nullptr};
std::atomic<bool> g_installed {false};
pthread_key_t g_altStackKey;

// The thread that is reporting; others that take a fatal signal meanwhile
// wait for it to end the process.
std::atomic<pid_t> g_reportingThread {0};

pid_t CurrentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// ---------------------------------------------------------------- alt stacks

// A stack with a guard page below it, so that a handler that overflows it
// faults instead of writing over a neighbour.
void* GiveThreadAltStack()
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* base
        = ::mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    ::mprotect(base, page, PROT_NONE);
    stack_t stack {};
    stack.ss_sp = static_cast<char*>(base) + page;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(base, kAltStackSize + page);
        return nullptr;
    }
    return base;
}

void ReleaseThreadAltStack(void* base)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(base) + page) {
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    ::munmap(base, kAltStackSize + page);
}

struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

// Unused where a sanitizer runtime owns pthread_create (below).
[[maybe_unused]] void* StartWithAltStack(void* raw)
{
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    std::free(raw);
    if (void* stack = GiveThreadAltStack()) {
        // The key's destructor gives the stack back when the thread ends,
        // also through pthread_exit.
        ::pthread_setspecific(g_altStackKey, stack);
    }
    return start.routine(start.arg);
}

// ------------------------------------------------------------------ handler

// Ends the process with sig's status, without a core file and without
// running anything of the program's.
[[noreturn]] void EndProcess(int sig)
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(sig, &byDefault, nullptr);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), CurrentThreadId(), sig);
    ::_exit(128 + sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context)
{
    // A fault inside the handler is blocked and ends the process; still, no
    // core file at any point from here on.
    struct rlimit noCore { };
    ::setrlimit(RLIMIT_CORE, &noCore);

    const pid_t self = CurrentThreadId();
    pid_t expected = 0;
    if (!g_reportingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            EndProcess(sig); // a fault while reporting
        }
        for (;;) {
            struct timespec second {
                1, 0
            };
            ::nanosleep(&second, nullptr);
        }
    }
    if (TopLevelExceptionFilter filter = g_filter.load()) {
        ExceptionPointers pointers;
        pointers.signal = sig;
        pointers.info = info;
        pointers.context = static_cast<const ucontext_t*>(context);
        pointers.threadId = self;
        filter(&pointers);
    }
    EndProcess(sig);
}

// --------------------------------------------------------------- local time

// The zone's offset from UTC from each start time on, in order; the first
// entry holds for every earlier time.
struct OffsetFrom {
    int64_t start;
    int64_t offset;
};
constexpr int kMaxOffsets = 16;
OffsetFrom g_offsets[kMaxOffsets];
std::atomic<int> g_offsetCount {0};

int64_t OffsetAt(time_t t)
{
    struct tm local { };
    return ::localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468; // shift the epoch to 0000-03-01
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153; // March is 0
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

bool SetUnhandledExceptionFilter(TopLevelExceptionFilter filter)
{
    if (g_installed.exchange(true)) {
        return false;
    }
    PrepareLocalTime();
    ::pthread_key_create(&g_altStackKey, ReleaseThreadAltStack);
    GiveThreadAltStack(); // this thread's stack lives as long as the process
    g_filter.store(filter);

    struct sigaction action { };
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) {
        ::sigaddset(&action.sa_mask, sig);
    }
    bool ok = true;
    for (int sig : kFatalSignals) {
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}

void PrepareLocalTime()
{
    ::tzset();
    const time_t now = ::time(nullptr);
    int count = 0;
    g_offsets[count++] = {INT64_MIN, OffsetAt(now)};
    // Daylight-saving changes of the coming year: step a day at a time and
    // find each change to the second.
    constexpr time_t kDay = 24 * 60 * 60;
    for (time_t day = now; day < now + 400 * kDay && count < kMaxOffsets; day += kDay) {
        if (OffsetAt(day + kDay) == g_offsets[count - 1].offset) {
            continue;
        }
        time_t before = day;
        time_t after = day + kDay;
        while (after - before > 1) {
            const time_t middle = before + (after - before) / 2;
            (OffsetAt(middle) == g_offsets[count - 1].offset ? before : after) = middle;
        }
        g_offsets[count++] = {after, OffsetAt(after)};
    }
    g_offsetCount.store(count);
}

LocalTime SignalSafeLocalTime()
{
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return SignalSafeLocalTime(now.tv_sec);
}

LocalTime SignalSafeLocalTime(int64_t time)
{
    int64_t offset = 0;
    const int count = g_offsetCount.load();
    for (int i = 0; i < count && g_offsets[i].start <= time; ++i) {
        offset = g_offsets[i].offset;
    }
    const int64_t local = time + offset;
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    LocalTime out;
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    return out;
}

} // namespace sys

// Every thread of the process starts here, whoever starts it (std::thread,
// QThread, libcurl's resolver): the program's own definition comes before the
// C library's in the symbol lookup of every library. It gives the new thread
// an alternate signal stack, so that a stack overflow on any thread still
// reaches the filter. Sanitizer runtimes define this function themselves;
// there the threads go without.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZUVA_SANITIZER_OWNS_PTHREAD_CREATE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUVA_SANITIZER_OWNS_PTHREAD_CREATE 1
#endif

#ifndef ZUVA_SANITIZER_OWNS_PTHREAD_CREATE
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (real == nullptr) {
        return EAGAIN;
    }
    if (!sys::g_installed.load()) {
        return real(thread, attr, routine, arg);
    }
    auto* start = static_cast<sys::ThreadStart*>(std::malloc(sizeof(sys::ThreadStart)));
    if (start == nullptr) {
        return EAGAIN;
    }
    *start = {routine, arg};
    const int result = real(thread, attr, sys::StartWithAltStack, start);
    if (result != 0) {
        std::free(start);
    }
    return result;
}
#endif
