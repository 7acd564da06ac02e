// Whole reads and writes on file descriptors: repeated until done, retried
// on EINTR.
#pragma once

#include <cstddef>

namespace sys {

// True when all size bytes were read (false at an early end of file too).
bool ReadExact(int fd, void* data, size_t size);
// True when all size bytes were written.
bool WriteExact(int fd, const void* data, size_t size);

} // namespace sys
