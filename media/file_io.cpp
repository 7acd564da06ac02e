#include "media/file_io.h"

#include <cerrno>

bool WriteFullyAt(WriteAtFunction writeAt, int fd, const void* data, size_t n, uint64_t offset)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (n > 0) {
        ssize_t done = writeAt(fd, bytes, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        bytes += done;
        n -= static_cast<size_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    return true;
}
