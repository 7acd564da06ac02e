/*
 * Runs body in a forked child and polls for its end every 10 ms until limitMs has passed, then
 * kills it. The child's status decides the result, so only the exit code crosses back to the
 * caller.
 */
#include "tests/support/bounded_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int RunInChildWithin(int limitMs, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::usleep(10000);
    }
    // A last check after the loop keeps a child that ended during the final sleep from being
    // counted as blocked. For example, limitMs 25 polls at 0, 10 and 20 ms and checks once more
    // near 30 ms; kChildBlocked (-2) can never equal an exit status, which is always 0 to 255.
    if (::waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return kChildBlocked;
}

} // namespace testing_support
