// Runs a piece of a test inside a network namespace of its own, made for it
// (unshare -n), so that it can shape links and routes without touching the
// host's network.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

constexpr int kNamespaceUnavailable = 77;

// Runs body in a forked child that first moves into a new network namespace
// (only a down loopback in it). Returns body's result, kNamespaceUnavailable
// when no namespace can be made, or -1 when the child died. body runs in the
// child: it must report through its result, not through test assertions.
int RunInNetworkNamespace(const std::function<int()>& body);

// Runs a shell command (ip ...) in the caller's namespace; true on success.
bool Shell(const std::string& command);

// Sets which groups may open ICMP datagram sockets in the caller's namespace,
// e.g. "0 2147483647" (all) or "1 0" (none).
bool SetPingGroupRange(const char* range);

} // namespace testing_support
