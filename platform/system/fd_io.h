// Whole reads and writes on file descriptors: repeated until done, retried
// on EINTR.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

// True when all size bytes were read (false at an early end of file too).
bool ReadExact(int fd, void* data, size_t size);
// True when all size bytes were written.
bool WriteExact(int fd, const void* data, size_t size);

// Writes the pieces one after the other from offset on; the result of
// pwritev. A frame chunk's header, data and pad byte go down in one call.
using WriteAtFunction = ssize_t (*)(int fd, const struct iovec* pieces, int count, off_t offset);

// Writes all bytes of the pieces from offset on, repeating short and
// interrupted writes; false on the first error the system reports. The
// pieces are used up as they are written.
bool WriteFullyAt(WriteAtFunction writeAt, int fd, struct iovec* pieces, int count, uint64_t offset);

// What became of ReplaceWholeFile: error 0 when path holds the pieces;
// else the system's reason, and created tells whether the temporary file
// could be made at all.
struct WholeFileResult {
    int error = 0;
    bool created = false;
};

// Writes the pieces as the whole content of path, or leaves path as it was:
// they go to a temporary file in the same folder (made with mode, less the
// umask), which replaces path once all of it is on the disk; on failure the
// temporary file is removed. A crash or a full disk leaves the old file or
// the new one, never a cut one. The pieces are used up.
WholeFileResult ReplaceWholeFile(const std::string& path, struct iovec* pieces, int count, mode_t mode);

} // namespace sys
