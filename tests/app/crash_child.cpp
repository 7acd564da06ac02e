// A program that installs the crash dump writer as the real one does and
// then crashes in the way its first argument names.
#include "app/crash_dump.h"

#include <QThread>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_seven = 7;
volatile bool g_deeper = true; // always; the compiler may not know it

__attribute__((noinline)) void WriteThroughNull()
{
    *g_null = 42;
}

// Deep enough to run off any thread's stack; the array keeps every frame
// large and the call from being turned into a loop.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return g_deeper ? Recurse(depth + 1) + frame[0] : 0;
}

__attribute__((noinline)) int DivideByZero()
{
    return g_seven / g_zero; // not 1 / x, which compilers turn into a comparison
}

__attribute__((noinline)) void TouchPastEndOfFile()
{
    char path[] = "/tmp/zuva-bus-XXXXXX";
    int fd = ::mkstemp(path);
    ::unlink(path);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    page[0] = 1; // the file is empty: no page behind the mapping
}

void OnWorker(void (*crash)())
{
    std::thread worker(crash);
    worker.join();
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashDump();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "worker-null-write") {
        OnWorker(WriteThroughNull);
    } else if (mode == "worker-stack-overflow") {
        OnWorker([] { Recurse(0); });
    } else if (mode == "qt-thread-stack-overflow") {
        QThread* thread = QThread::create([] { Recurse(0); });
        thread->start();
        thread->wait();
    } else if (mode == "malloc-hammer") {
        // Threads that hold the allocator's locks most of the time: a
        // handler that allocated would wait for them forever.
        std::atomic<bool> started {false};
        std::vector<std::thread> hammers;
        for (int i = 0; i < 3; ++i) {
            hammers.emplace_back([&started] {
                for (;;) {
                    void* blocks[64];
                    for (auto& block : blocks) {
                        block = std::malloc(1 + static_cast<size_t>(std::rand() % 4096));
                    }
                    for (auto* block : blocks) {
                        std::free(block);
                    }
                    started = true;
                }
            });
        }
        while (!started) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        OnWorker(WriteThroughNull);
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "divide") {
        std::printf("%d\n", DivideByZero());
    } else if (mode == "illegal") {
        __builtin_trap();
    } else if (mode == "bus") {
        TouchPastEndOfFile();
    }
    std::fprintf(stderr, "crash_child: no crash for mode '%s'\n", mode.c_str());
    return 0;
}
