// ICMP echo sockets.
//
// A raw ICMP socket needs CAP_NET_RAW (the install step grants it to the
// program, as it is granted to ping). Without it the kernel's ICMP datagram
// socket serves where /proc/sys/net/ipv4/ping_group_range admits one of the
// process's groups. The two differ in what the caller sees, and IcmpSocket
// hides the differences:
// - a raw socket hands over every ICMP message the host receives, each after
//   its IPv4 header; a datagram socket hands over only the replies to its own
//   identifier, without a header. receive() gives both in the raw form: a
//   datagram socket's message is preceded by a 20-byte header built from the
//   sender's address and the reply's TTL.
// - on a datagram socket the kernel writes its own identifier into every
//   request (and its checksum); identifier() tells which one replies carry.
//
// One thread uses a socket at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

enum class WaitResult { Readable, Timeout, Failed };

// What an echo client needs from its socket; tests put scripted datagrams
// behind it.
class IcmpEndpoint {
public:
    virtual ~IcmpEndpoint() = default;
    // The identifier replies will carry when a request is sent with own.
    virtual uint16_t identifier(uint16_t own) const = 0;
    // address: dotted IPv4. False when the message could not be sent (for
    // example when there is no route).
    virtual bool sendTo(const uint8_t* data, size_t size, const std::string& address) = 0;
    virtual WaitResult waitReadable(int timeoutMs) = 0;
    // One datagram as a raw socket delivers it (IPv4 header, then the ICMP
    // message), cut to capacity; -1 on failure.
    virtual ptrdiff_t receive(uint8_t* buffer, size_t capacity) = 0;
};

enum class IcmpKind { None, Raw, Datagram };

class IcmpSocket : public IcmpEndpoint {
public:
    enum class Mode { Auto, RawOnly, DatagramOnly };

    IcmpSocket() = default;
    ~IcmpSocket() override;
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Auto tries a raw socket first, then a datagram socket.
    bool open(Mode mode = Mode::Auto);
    void close();
    IcmpKind kind() const { return kind_; }

    uint16_t identifier(uint16_t own) const override;
    bool sendTo(const uint8_t* data, size_t size, const std::string& address) override;
    WaitResult waitReadable(int timeoutMs) override;
    ptrdiff_t receive(uint8_t* buffer, size_t capacity) override;

private:
    bool openRaw();
    bool openDatagram();

    int fd_ = -1;
    IcmpKind kind_ = IcmpKind::None;
    uint16_t kernelIdentifier_ = 0; // as stored in the message, in the datagram case
};

// Waits up to timeoutMs for fd to become readable, resuming after signals
// with the time that is left.
WaitResult WaitReadable(int fd, int timeoutMs);

} // namespace net
