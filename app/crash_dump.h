// Crash dumps: when a fatal signal reaches no handler, a minidump of the
// process is written beside the executable, else in the user's state folder,
// and the process ends.
#pragma once

#include "platform/system/crash.h"

#include <cstddef>
#include <string>

// Installs CrashFilter as the process's top-level filter; prepares the two
// folders and the time zone, which the filter may not look up. The first
// step of the process entry.
void InstallCrashDump();

// Writes "ZUVA_Dump_v1.0-YYYYMMDD-HHMMSS.dmp" (local time) with a minidump
// of the process into the executable's folder, or where that cannot be
// written into the state folder ($XDG_STATE_HOME/zuva/). 1 when a file was
// written, -1 when none could be created. Async-signal-safe.
int WriteCrashDump(const sys::ExceptionPointers* pointers);

// The folder a dump would be written into now, with its "/": the
// executable's where InstallCrashDump chose it and it can be written, else
// the state folder. Empty before InstallCrashDump or where neither exists.
std::string CrashDumpFolder();

// The top-level filter: writes the dump; the process then ends at once.
int CrashFilter(const sys::ExceptionPointers* pointers);

// The dump's file name for a local time, into out (at least 40 bytes).
void CrashDumpName(const sys::LocalTime& time, char* out, size_t capacity);
