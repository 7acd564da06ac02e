#include "wifi/probe.h"

#include "platform/net/tcp_client.h"
#include "platform/system/debug.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr size_t kReceiveLimit = 256;
constexpr size_t kIcmpHeadSize = 12; // type, code, checksum, identifier, sequence, timestamp

uint64_t clockMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint16_t read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

uint32_t pingClock()
{
    struct Origin {
        uint64_t tick = clockMs(CLOCK_MONOTONIC);
        uint64_t wall = clockMs(CLOCK_REALTIME);
    };
    static const Origin origin; // set once, on first use, by whichever thread comes first
    return static_cast<uint32_t>(origin.tick + (clockMs(CLOCK_REALTIME) - origin.wall));
}

uint16_t icmpChecksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += read16(data + i);
    if (size % 2 != 0) {
        uint16_t last = 0;
        std::memcpy(&last, data + size - 1, 1);
        sum += last;
    }
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

std::array<uint8_t, kEchoRequestSize> buildEchoRequest(uint16_t identifier, uint16_t sequence, uint32_t timestamp)
{
    std::array<uint8_t, kEchoRequestSize> packet {};
    packet[0] = kEchoRequest;
    packet[1] = 0;
    std::memcpy(&packet[4], &identifier, 2);
    std::memcpy(&packet[6], &sequence, 2);
    std::memcpy(&packet[8], &timestamp, 4);
    const uint16_t checksum = icmpChecksum(packet.data(), packet.size());
    std::memcpy(&packet[2], &checksum, 2);
    return packet;
}

bool matchEchoReply(
    const uint8_t* datagram, size_t size, uint16_t identifier, uint16_t sequence, uint32_t receivedAt, PingReply* reply)
{
    if (size < 1)
        return false;
    const size_t headerSize = static_cast<size_t>(datagram[0] & 0x0F) * 4;
    // Too short to hold the header and the fields read below: not ours.
    if (headerSize < 20 || size < headerSize + kIcmpHeadSize)
        return false;
    const uint8_t* icmp = datagram + headerSize;
    if (read16(icmp + 4) != identifier || icmp[0] != kEchoReply || read16(icmp + 6) != sequence)
        return false;
    if (reply != nullptr) {
        reply->sequence = read16(icmp + 6);
        reply->roundTrip = receivedAt - read32(icmp + 8);
        reply->dataBytes = static_cast<uint32_t>(size - headerSize - kIcmpHeadSize);
        reply->timeToLive = datagram[8];
    }
    return true;
}

IcmpPinger::IcmpPinger(std::string address, std::unique_ptr<net::IcmpEndpoint> endpoint)
    : address_(std::move(address))
    , endpoint_(std::move(endpoint))
{
}

IcmpPinger::~IcmpPinger()
{
    close();
}

bool IcmpPinger::open()
{
    sequence_ = 0;
    ready_ = false;
    if (!endpoint_)
        return false;
    identifier_ = endpoint_->identifier(static_cast<uint16_t>(getpid() & 0xFFFF));
    ready_ = true;
    return true;
}

bool IcmpPinger::ping(PingReply* reply, const wifi::TransferAbort* abort)
{
    if (!ready_)
        return false;
    ++sequence_;
    packet_ = buildEchoRequest(identifier_, sequence_, pingClock());
    if (!endpoint_->sendTo(packet_.data(), packet_.size(), address_))
        return false;
    if (reply == nullptr)
        return true;

    // The limit holds for the exchange as a whole: unrelated ICMP messages
    // wake the wait, are skipped, and shorten what is left of it.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPingLimitMs);
    uint8_t datagram[kReceiveLimit];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || (abort != nullptr && abort->aborted()))
            return false;
        // In slices when it may be called off: a close must not wait out
        // the echo's whole limit.
        const auto slice = abort != nullptr ? std::min<long long>(left, kAbortCheckMs) : left;
        const net::WaitResult waited = endpoint_->waitReadable(static_cast<int>(slice));
        if (waited == net::WaitResult::Timeout) {
            if (slice < left)
                continue;
            return false;
        }
        if (waited == net::WaitResult::Failed) {
            // A broken wait would spin until the deadline; that is the
            // verdict it would reach.
            return false;
        }
        const uint32_t receivedAt = pingClock();
        const ptrdiff_t n = endpoint_->receive(datagram, sizeof datagram);
        if (n <= 0)
            continue;
        if (matchEchoReply(datagram, static_cast<size_t>(n), identifier_, sequence_, receivedAt, reply))
            return true;
    }
}

void IcmpPinger::close()
{
    ready_ = false;
}

namespace {

enum class ProbeKind { Unknown, RawEcho, DatagramEcho, TcpConnect };

// Says which probe serves, the first time and whenever that changes.
void announceProbe(ProbeKind kind, uint16_t httpPort)
{
    static std::atomic<ProbeKind> announced {ProbeKind::Unknown};
    if (announced.exchange(kind) == kind) {
        return;
    }
    switch (kind) {
    case ProbeKind::RawEcho:
        sys::DebugOutput("probe: ICMP echo on a raw socket");
        break;
    case ProbeKind::DatagramEcho:
        sys::DebugOutput("probe: ICMP echo on the kernel's datagram socket");
        break;
    case ProbeKind::TcpConnect:
        sys::DebugPrintf("probe: no ICMP socket may be opened (neither CAP_NET_RAW nor net.ipv4.ping_group_range "
                         "admits this user); a TCP connection to the camera's port %u instead",
            static_cast<unsigned>(httpPort));
        break;
    case ProbeKind::Unknown:
        break;
    }
}

} // namespace

bool probeCamera(const std::string& address, uint16_t httpPort, const wifi::TransferAbort* abort)
{
    if (abort != nullptr && abort->aborted()) {
        return false;
    }
    auto socket = std::make_unique<net::IcmpSocket>();
    if (!socket->open()) {
        // Without either ICMP socket the camera would never be found. Its web
        // server answering a connection within the same limit shows that it
        // is there as well.
        announceProbe(ProbeKind::TcpConnect, httpPort);
        net::TcpClient client;
        return client.create() && client.connect(address, httpPort, std::chrono::milliseconds(kPingLimitMs));
    }
    announceProbe(socket->kind() == net::IcmpKind::Raw ? ProbeKind::RawEcho : ProbeKind::DatagramEcho, httpPort);
    IcmpPinger pinger(address, std::move(socket));
    pinger.open();
    PingReply reply;
    const bool answered = pinger.ping(&reply, abort);
    pinger.close();
    return answered;
}
