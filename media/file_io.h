// Whole writes at a file offset, shared by the media writers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Writes n bytes of data at offset; the result of pwrite.
using WriteAtFunction = ssize_t (*)(int fd, const void* data, size_t n, off_t offset);

// Writes all n bytes at offset, repeating short and interrupted writes;
// false on the first error the system reports.
bool WriteFullyAt(WriteAtFunction writeAt, int fd, const void* data, size_t n, uint64_t offset);
