#include "media/file_io.h"

#include <cerrno>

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
