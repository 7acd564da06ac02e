// Reachability probe of the WiFi camera: one ICMP echo exchange, or where no
// ICMP socket may be opened, one TCP connection to its web server.
//
// Each probe owns its pinger and socket, so the start-up worker and the
// camera watcher may probe at the same time. Both call it on worker threads
// only: a probe blocks for up to kPingLimitMs.
#pragma once

#include "platform/net/icmp_socket.h"
#include "wifi/endpoints.h"
#include "wifi/transfer_abort.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What one matched reply tells. No caller reads it today; the exchange's
// success is the verdict.
struct PingReply {
    uint16_t sequence = 0;
    uint32_t roundTrip = 0; // ms: pingClock at reception minus the echoed timestamp
    uint32_t dataBytes = 0; // bytes after the IP header and the ICMP message's first 12
    uint32_t timeToLive = 0;
};

constexpr size_t kEchoRequestSize = 44;
constexpr int kPingLimitMs = 1000;
// How often a wait for an echo looks whether it was called off.
constexpr int kAbortCheckMs = 50;

// A 32-bit millisecond clock: the monotonic tick count of its first use plus
// the wall-clock milliseconds elapsed since then.
uint32_t pingClock();

// Internet checksum (RFC 1071) of size bytes, the 16-bit words read in the
// host's order; the result is stored back in the same order.
uint16_t icmpChecksum(const uint8_t* data, size_t size);

// The echo request: type 8, code 0, checksum, identifier, sequence and
// timestamp in the host's byte order, then 32 zero bytes.
std::array<uint8_t, kEchoRequestSize> buildEchoRequest(uint16_t identifier, uint16_t sequence, uint32_t timestamp);

// Accepts a datagram (IPv4 header, then the ICMP message) only when it is an
// echo reply with this identifier and sequence, and fills reply if given.
bool matchEchoReply(const uint8_t* datagram, size_t size, uint16_t identifier, uint16_t sequence, uint32_t receivedAt,
    PingReply* reply);

// One echo client, opened and closed for every probe.
class IcmpPinger {
public:
    // endpoint: an open ICMP socket (probeCamera), or a test's own.
    IcmpPinger(std::string address, std::unique_ptr<net::IcmpEndpoint> endpoint);
    ~IcmpPinger();
    IcmpPinger(const IcmpPinger&) = delete;
    IcmpPinger& operator=(const IcmpPinger&) = delete;

    bool open();
    // Sends one request and, when reply is given, waits for its echo for at
    // most kPingLimitMs after sending, or until abort (when given) is
    // aborted. Without reply it answers whether the request went out.
    bool ping(PingReply* reply, const wifi::TransferAbort* abort = nullptr);
    void close();

    bool ready() const { return ready_; }

private:
    std::string address_;
    std::unique_ptr<net::IcmpEndpoint> endpoint_;
    uint16_t identifier_ = 0; // as replies carry it
    std::array<uint8_t, kEchoRequestSize> packet_ {};
    bool ready_ = false;
    uint16_t sequence_ = 0;
};

// True when the camera at address answered one echo request. Where this
// process may open neither ICMP socket, true when its web server at httpPort
// accepted a connection within the same limit. Which probe serves is told
// once on the diagnostics channel. abort, when given, ends the echo's wait
// within kAbortCheckMs of being aborted (the program closing), as false.
bool probeCamera(const std::string& address = wifi::kCameraAddress, uint16_t httpPort = wifi::kCameraHttpPort,
    const wifi::TransferAbort* abort = nullptr);
