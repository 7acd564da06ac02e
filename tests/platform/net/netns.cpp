/*
 * Forks so that unshare(CLONE_NEWNET) changes only the child, whose exit code carries body's
 * result back through waitpid while the parent stays in its own namespace.
 */
#include "tests/platform/net/netns.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int RunInNetworkNamespace(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return kNamespaceUnavailable;
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0)
            _exit(kNamespaceUnavailable);
        // _exit skips the atexit handlers and stdio flushing the child inherited from the parent.
        _exit(body());
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error gives -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Shell(const std::string& command)
{
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}
bool SetPingGroupRange(const char* range)
{
    std::ofstream out("/proc/sys/net/ipv4/ping_group_range");
    out << range;
    out.flush();
    return static_cast<bool>(out);
}

} // namespace testing_support
