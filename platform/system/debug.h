// Diagnostics: what the system writes to the debugger output goes to
// standard error, one line per message.
#pragma once

#include <string_view>

namespace sys {

// Writes text as one line (a trailing line feed in text is not doubled).
void DebugOutput(std::string_view text);

// printf-style; the result is cut at 1023 bytes.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace sys
