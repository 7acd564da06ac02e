#include "media/file_io.h"

#include "platform/system/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

bool WriteFullyAt(WriteAtFunction writeAt, int fd, struct iovec* pieces, int count, uint64_t offset)
{
    for (;;) {
        // Pieces already written, or empty, are left behind.
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0) {
            return true;
        }
        ssize_t done = writeAt(fd, pieces, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        offset += static_cast<uint64_t>(done);
        auto left = static_cast<size_t>(done);
        while (left > 0) {
            const size_t taken = left < pieces->iov_len ? left : pieces->iov_len;
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + taken;
            pieces->iov_len -= taken;
            left -= taken;
            if (pieces->iov_len == 0 && left > 0) {
                ++pieces;
                --count;
            }
        }
    }
}

bool WriteWholeFile(const std::string& path, struct iovec* pieces, int count, const char* what)
{
    // Unique in the folder among our own writers; the name says what it is
    // should one be left by a crash.
    static std::atomic<unsigned> serial {0};
    const std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        sys::DebugPrintf("%s: %s could not be created: %s", what, path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = WriteFullyAt(&::pwritev, fd, pieces, count, 0) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        sys::DebugPrintf("%s: %s could not be written: %s", what, path.c_str(), std::strerror(error));
    }
    return ok;
}
