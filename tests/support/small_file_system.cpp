/*
 * Gives a test a tmpfs of a chosen size that belongs to its own mount namespace, inside a forked
 * child. The child redirects its standard error, makes its mounts private, mounts the tmpfs on a
 * fresh folder under /tmp, runs body there and exits with body's result. FillFileSystem then lets
 * body use up that space down to a chosen remainder.
 */
#include "tests/support/small_file_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace testing_support {

int RunOnSmallFileSystem(
    size_t bytes, const std::function<int(const std::string& folder)>& body, const std::string& errorsTo)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return kSmallFileSystemUnavailable;
    }
    if (child == 0) {
        // Standard error is redirected before any setup step, so diagnostics from every later step
        // reach the file.
        if (!errorsTo.empty()) {
            const int fd = ::open(errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
                ::_exit(kSmallFileSystemUnavailable);
            }
            ::close(fd);
        }
        char folder[] = "/tmp/zuva-small-fs-XXXXXX";
        // The new namespace must not pass its mounts back to the host's.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mkdtemp(folder) == nullptr) {
            ::_exit(kSmallFileSystemUnavailable);
        }
        // The tmpfs size option is given in bytes.
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("zuva-small-fs", folder, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            ::rmdir(folder);
            ::_exit(kSmallFileSystemUnavailable);
        }
        // The mount is detached lazily so that files still open from body do not block the
        // unmount.
        const int result = body(std::string(folder) + "/");
        ::umount2(folder, MNT_DETACH);
        ::rmdir(folder);
        ::_exit(result);
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; any other failure gives -1.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child killed by a signal gives -1. An exit status is 0 to 255, so a body result of 77
    // reads the same as kSmallFileSystemUnavailable.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FillFileSystem(const std::string& folder, size_t left)
{
    // O_APPEND makes repeated calls grow the same filler file.
    const int fd = ::open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::vector<char> block(4096, 'f');
    bool ok = true;
    for (;;) {
        struct statvfs fs { };
        if (::fstatvfs(fd, &fs) != 0) {
            ok = false;
            break;
        }
        // Counts the blocks available to this process, in fragment-size units.
        const size_t free = static_cast<size_t>(fs.f_bavail) * fs.f_frsize;
        if (free <= left) {
            break;
        }
        // Each write is at most one 4096-byte block and never more than free - left. For example,
        // with 10000 bytes free and left 4096, the first write is min(5904, 4096) = 4096 bytes.
        const size_t n = free - left < block.size() ? free - left : block.size();
        // A write that returns 0 or fails, as on a full file system, ends the loop with false.
        if (::write(fd, block.data(), n) <= 0) {
            ok = false;
            break;
        }
    }
    return ::close(fd) == 0 && ok;
}

} // namespace testing_support
