#include "platform/system/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace sys {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler reads these without a lock; they are set before it is
// installed and cleared after it is removed.
std::atomic<int> g_writeFd {-1};
std::atomic<int> g_first {0};
std::atomic<bool> g_taken {false}; // one object at a time
struct sigaction g_previous[3];

void OnTermination(int sig)
{
    const int saved = errno;
    int none = 0;
    g_first.compare_exchange_strong(none, sig);
    // The pipe is non-blocking: when it is full, a byte is waiting anyway.
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t ignored = ::write(g_writeFd.load(), &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    if (g_taken.exchange(true)) {
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_taken.store(false);
        return;
    }
    readFd_ = fds[0];
    g_writeFd.store(fds[1]);
    g_first.store(0);
    struct sigaction action { };
    action.sa_handler = OnTermination;
    // Other threads' calls go on (restarted) rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    bool ok = true;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ok = ::sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 && ok;
        // Ignored by whoever started us (nohup, a shell's background job):
        // it stays ignored.
        if (g_previous[i].sa_handler != SIG_IGN) {
            ok = ::sigaction(kSignals[i], &action, nullptr) == 0 && ok;
        }
    }
    installed_ = ok;
}

TerminationSignals::~TerminationSignals()
{
    if (readFd_ < 0) {
        return;
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    ::close(g_writeFd.exchange(-1));
    ::close(readFd_);
    g_taken.store(false);
}

int TerminationSignals::take()
{
    unsigned char drain[64];
    while (readFd_ >= 0 && ::read(readFd_, drain, sizeof drain) > 0) { }
    return received();
}

int TerminationSignals::received() const
{
    return g_first.load();
}

void EndWithSignal(int sig)
{
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    ::sigaction(sig, &byDefault, nullptr);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    // Only for a signal whose default action does not end the process.
    ::_exit(128 + sig);
}

} // namespace sys
