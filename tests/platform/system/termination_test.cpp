// The termination signals: noted from any thread and handed on through the
// pipe, the first one kept; one that the process was started with ignored
// stays ignored; and the end with a signal's status.
#include "platform/system/termination.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

bool Readable(int fd)
{
    pollfd watched {fd, POLLIN, 0};
    return ::poll(&watched, 1, 2000) == 1;
}

} // namespace

TEST(TerminationSignals, TheFirstSignalFromAnyThreadIsHandedOn)
{
    // Whatever this process was started with: SIGHUP ignored, the others
    // not.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    struct sigaction before[3] {};
    ::sigaction(SIGHUP, &ignore, &before[0]);
    ::sigaction(SIGTERM, &byDefault, &before[1]);
    ::sigaction(SIGINT, &byDefault, &before[2]);
    {
        sys::TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        EXPECT_EQ(termination.take(), 0);
        // Ignored when we started (nohup): the hang-up changes nothing.
        ::kill(::getpid(), SIGHUP);
        pollfd quiet {termination.readFd(), POLLIN, 0};
        EXPECT_EQ(::poll(&quiet, 1, 200), 0);

        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        ASSERT_TRUE(Readable(termination.readFd()));
        ::raise(SIGINT); // a logout's second signal does not replace the first
        EXPECT_EQ(termination.take(), SIGTERM);
        EXPECT_EQ(termination.received(), SIGTERM);
        // Only one object catches them.
        sys::TerminationSignals second;
        EXPECT_FALSE(second.installed());
    }
    // Gone with the object: the previous actions are back.
    struct sigaction now { };
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ::sigaction(SIGHUP, &before[0], nullptr);
    ::sigaction(SIGTERM, &before[1], nullptr);
    ::sigaction(SIGINT, &before[2], nullptr);
}

TEST(TerminationSignals, EndWithSignalEndsAsTheSignalWould)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(sig, SIG_DFL); // not ignored, whatever ctest was started with
            sys::TerminationSignals termination;
            ::raise(sig);
            sys::EndWithSignal(termination.take());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
    }
}
