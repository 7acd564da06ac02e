/*
 * Opens an IPv4 ICMP socket, raw or datagram, and hands out received messages in the raw form
 * whichever kind is open. open tries the kinds that Mode allows, in order. openDatagram binds to
 * learn the identifier the kernel chose, and identifier() then reports it instead of the caller's
 * own. On a datagram socket, receive reads the message 20 bytes into the buffer and fills those
 * bytes with an IPv4 header built from the sender's address and the TTL that IP_RECVTTL delivers.
 * close resets descriptor, kind and identifier, and the other calls fail while no descriptor is
 * open.
 */
#include "platform/net/icmp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

constexpr size_t kIpHeaderSize = 20;

bool parseAddress(const std::string& address, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

} // namespace

// Each pass recomputes the time left from one fixed deadline, so a retry after EINTR waits only
// the remainder: with timeoutMs 1000, interrupted at 300 ms, the next poll waits about 700.
WaitResult WaitReadable(int fd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p {fd, POLLIN, 0};
        // A deadline already passed, or a negative timeoutMs, gives a single poll with 0, which is
        // one check without waiting.
        const int n = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        // POLLERR and POLLHUP count as Readable, so the following receive call meets the error
        // itself.
        if (n > 0)
            return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? WaitResult::Readable : WaitResult::Failed;
        if (n == 0)
            return WaitResult::Timeout;
        if (errno != EINTR)
            return WaitResult::Failed;
    }
}

IcmpSocket::~IcmpSocket()
{
    close();
}

bool IcmpSocket::open(Mode mode)
{
    // Closing first means a failed open leaves no socket open, not the previous one.
    close();
    // Auto and RawOnly try raw first; Auto falls back to a datagram socket when raw cannot be
    // opened.
    if (mode != Mode::DatagramOnly && openRaw())
        return true;
    if (mode != Mode::RawOnly && openDatagram())
        return true;
    return false;
}

bool IcmpSocket::openRaw()
{
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ < 0)
        return false;
    kind_ = IcmpKind::Raw;
    return true;
}

bool IcmpSocket::openDatagram()
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ < 0)
        return false;
    // Binding to port 0 makes the kernel choose the identifier now, so that
    // replies can be matched against it.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    const int on = 1;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0
        || setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
        // close releases the descriptor and resets the state, so kind stays None after any failed
        // step.
        close();
        return false;
    }
    // The port is the identifier in network order, exactly as the kernel
    // stores it in the message.
    kernelIdentifier_ = local.sin_port;
    kind_ = IcmpKind::Datagram;
    return true;
}

void IcmpSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    kind_ = IcmpKind::None;
    kernelIdentifier_ = 0;
}

uint16_t IcmpSocket::identifier(uint16_t own) const
{
    // On a raw socket the request goes out with the caller's identifier unchanged, so replies
    // carry that one.
    return kind_ == IcmpKind::Datagram ? kernelIdentifier_ : own;
}

bool IcmpSocket::sendTo(const uint8_t* data, size_t size, const std::string& address)
{
    sockaddr_in to;
    if (fd_ < 0 || !parseAddress(address, to))
        return false;
    ssize_t sent;
    do {
        sent = sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    // A partial send counts as failure.
    return sent == static_cast<ssize_t>(size);
}

WaitResult IcmpSocket::waitReadable(int timeoutMs)
{
    return fd_ < 0 ? WaitResult::Failed : WaitReadable(fd_, timeoutMs);
}

ptrdiff_t IcmpSocket::receive(uint8_t* buffer, size_t capacity)
{
    if (fd_ < 0)
        return -1;
    if (kind_ == IcmpKind::Raw) {
        ssize_t n;
        do {
            // MSG_DONTWAIT: receive never blocks and returns -1 when nothing is queued, so callers
            // wait with waitReadable first.
            n = recv(fd_, buffer, capacity, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    // The buffer must at least hold the header built below.
    if (capacity < kIpHeaderSize)
        return -1;
    sockaddr_in from {};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    // The message lands after the header's 20 bytes; a longer message is cut to capacity - 20.
    iovec io {buffer + kIpHeaderSize, capacity - kIpHeaderSize};
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(fd_, &message, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    // ttl stays 0 when no IP_TTL control message came with the datagram.
    int ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    }
    // The header a raw socket would have delivered: version 4, 20 bytes,
    // total length, TTL, protocol ICMP, source and destination addresses.
    uint8_t* header = buffer;
    std::memset(header, 0, kIpHeaderSize);
    header[0] = 0x45;
    // Total length is the bytes received plus the header: a 64-byte reply gives 84.
    const uint16_t total = htons(static_cast<uint16_t>(n + kIpHeaderSize));
    std::memcpy(header + 2, &total, 2);
    header[8] = static_cast<uint8_t>(ttl);
    header[9] = IPPROTO_ICMP;
    std::memcpy(header + 12, &from.sin_addr, 4);
    return n + static_cast<ptrdiff_t>(kIpHeaderSize);
}

} // namespace net
