// Whole writes, shared by the media writers.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the pieces one after the other from offset on; the result of
// pwritev. A frame chunk's header, data and pad byte go down in one call.
using WriteAtFunction = ssize_t (*)(int fd, const struct iovec* pieces, int count, off_t offset);

// Writes all bytes of the pieces from offset on, repeating short and
// interrupted writes; false on the first error the system reports. The
// pieces are used up as they are written.
bool WriteFullyAt(WriteAtFunction writeAt, int fd, struct iovec* pieces, int count, uint64_t offset);

// Writes the pieces as the whole content of path, or leaves nothing: they go
// to a temporary file in the same folder, which replaces path once all of it
// is on the disk. On failure (a full disk, a folder that cannot be written)
// the temporary file is removed and the failure told on the diagnostics
// channel with the path and the system's reason; what names the file there
// ("snapshot"). The pieces are used up.
bool WriteWholeFile(const std::string& path, struct iovec* pieces, int count, const char* what);
