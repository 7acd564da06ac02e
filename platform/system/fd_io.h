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

// What reading a file from outside found (a settings file, a picture in the
// save folder).
struct OutsideFile {
    enum Kind {
        Missing, // no such file
        Unusable, // there, but not a regular file, too large, or unreadable
        Read, // bytes holds all of it
    } kind = Missing;
    std::string bytes;
    int error = 0; // why Unusable: the system's reason, or as ReadOutsideFile says
};

// Reads the whole file at path, which anyone may have put there. It is
// opened without blocking (a FIFO or a device in its place would hold the
// caller for ever in open or read, out of reach of a close), read only when
// it is a regular file (else Unusable, error ENODEV) of at most maxBytes
// (else Unusable, error EFBIG).
OutsideFile ReadOutsideFile(const std::string& path, size_t maxBytes);
// Why a file was Unusable, for the diagnostics: "not a regular file", "too
// large", or the system's words.
std::string UnusableReason(int error);

// Moves a file that could not be used to path + ".bad" (an older one is
// replaced), so that what it held can still be recovered once something
// new is written at path. True when it was moved; the reason in errno when
// not.
bool KeepAsBad(const std::string& path);

} // namespace sys
