// Runs a piece of a test that might block for ever (a read of a FIFO, say)
// in a forked child, so that a fault shows as a failure, not as a test run
// that never ends.
#pragma once

#include <functional>

namespace testing_support {

constexpr int kChildBlocked = -2;

// body's result as the child's exit status, or kChildBlocked when it had
// not ended after limitMs (the child is killed then), or -1 when it died.
// body must report through its result, not through test assertions.
int RunInChildWithin(int limitMs, const std::function<int()>& body);

} // namespace testing_support
