#include "platform/system/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace sys {

bool ReadExact(int fd, void* data, size_t size)
{
    auto* p = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteExact(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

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

WholeFileResult ReplaceWholeFile(const std::string& path, struct iovec* pieces, int count, mode_t mode)
{
    // Unique in the folder among our own writers; the name says what it is
    // should one be left by a crash.
    static std::atomic<unsigned> serial {0};
    const std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    WholeFileResult result;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.created = true;
    bool ok = WriteFullyAt(&::pwritev, fd, pieces, count, 0) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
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
        // A write that stopped without a reason (no space for even one byte).
        result.error = error != 0 ? error : EIO;
    }
    return result;
}

OutsideFile ReadOutsideFile(const std::string& path, size_t maxBytes)
{
    OutsideFile file;
    // A device is not even opened where it can be told beforehand (opening
    // some has effects of its own); fstat below decides all the same, as
    // the file may be replaced in between.
    struct stat before { };
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        file.kind = OutsideFile::Unusable;
        file.error = ENODEV;
        return file;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        file.kind = errno == ENOENT ? OutsideFile::Missing : OutsideFile::Unusable;
        return file;
    }
    file.kind = OutsideFile::Unusable;
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        file.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        file.error = ENODEV;
    } else if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        file.error = EFBIG;
    } else {
        // One byte more than the size told: a file that grew since is read
        // to its bound, not cut where fstat saw it end.
        file.bytes.resize(static_cast<size_t>(info.st_size) + 1);
        size_t done = 0;
        for (;;) {
            const ssize_t n = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                file.error = errno;
                break;
            }
            if (n == 0) {
                file.bytes.resize(done);
                file.kind = OutsideFile::Read;
                break;
            }
            done += static_cast<size_t>(n);
            if (done == file.bytes.size()) {
                if (done > maxBytes) {
                    file.error = EFBIG;
                    break;
                }
                file.bytes.resize(std::min(done * 2, maxBytes + 1));
            }
        }
        if (file.kind != OutsideFile::Read) {
            file.bytes.clear();
        }
    }
    ::close(fd);
    return file;
}

std::string UnusableReason(int error)
{
    switch (error) {
    case ENODEV:
        return "not a regular file";
    case EFBIG:
        return "too large";
    default:
        return std::strerror(error);
    }
}

bool KeepAsBad(const std::string& path)
{
    const std::string kept = path + ".bad";
    return ::rename(path.c_str(), kept.c_str()) == 0;
}

} // namespace sys
