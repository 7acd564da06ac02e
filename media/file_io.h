// Whole writes, shared by the media writers.
#pragma once

#include "platform/system/fd_io.h"

#include <sys/uio.h>

#include <string>

using sys::WriteAtFunction;
using sys::WriteFullyAt;

// Writes the pieces as the whole content of path, or leaves nothing: they go
// to a temporary file in the same folder, which replaces path once all of it
// is on the disk. On failure (a full disk, a folder that cannot be written)
// the temporary file is removed and the failure told on the diagnostics
// channel with the path and the system's reason; what names the file there
// ("snapshot"). The pieces are used up.
bool WriteWholeFile(const std::string& path, struct iovec* pieces, int count, const char* what);
