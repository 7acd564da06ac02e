// Whole writes at a file offset, shared by the media writers.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

// Writes the pieces one after the other from offset on; the result of
// pwritev. A frame chunk's header, data and pad byte go down in one call.
using WriteAtFunction = ssize_t (*)(int fd, const struct iovec* pieces, int count, off_t offset);

// Writes all bytes of the pieces from offset on, repeating short and
// interrupted writes; false on the first error the system reports. The
// pieces are used up as they are written.
bool WriteFullyAt(WriteAtFunction writeAt, int fd, struct iovec* pieces, int count, uint64_t offset);
