// Runs a piece of a test on a file system of a few megabytes that fills up,
// mounted for it alone: a tmpfs in a mount namespace of a child process
// (unshare -m), which goes when the child ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

constexpr int kSmallFileSystemUnavailable = 77;

// Runs body in a forked child whose own mount namespace has a tmpfs of bytes
// mounted at a fresh folder; body gets that folder (ending in "/"). Returns
// body's result, kSmallFileSystemUnavailable when no namespace or mount can
// be had (not root, for instance), or -1 when the child died. body must
// report through its result, not through test assertions; files it copies
// out of the folder stay for the caller. The child's standard error (the
// diagnostics channel) goes to the file errorsTo when one is named.
int RunOnSmallFileSystem(
    size_t bytes, const std::function<int(const std::string& folder)>& body, const std::string& errorsTo = {});

// Fills the file system of folder until at most `left` bytes are free, with
// one file that stays. False when that could not be done.
bool FillFileSystem(const std::string& folder, size_t left);

} // namespace testing_support
