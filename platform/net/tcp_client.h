// A TCP client whose every wait is bounded and can be cut short from another
// thread.
//
// abort() may be called from any thread at any time: it makes the wait in
// progress and every later one return at once (connect and receive fail,
// pause answers false), so the owner of a worker blocked on the connection
// can end it without closing a descriptor under its feet. The other
// operations belong to one thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

// What a byte-at-a-time protocol loop needs from its connection; tests put a
// script behind it.
class StreamConnection {
public:
    enum class Wait { Readable, Timeout, Failed, Aborted };

    virtual ~StreamConnection() = default;
    virtual Wait waitReadable(std::chrono::microseconds timeout) = 0;
    // Bytes received (at most capacity), 0 when the peer closed the
    // connection, -1 on failure.
    virtual ptrdiff_t receive(uint8_t* buffer, size_t capacity) = 0;
    // Sends without waiting; false when not all bytes were taken.
    virtual bool send(const uint8_t* data, size_t size) = 0;
    // Sleeps for duration; false when the connection is being ended.
    virtual bool pause(std::chrono::milliseconds duration) = 0;
};

class TcpClient : public StreamConnection {
public:
    TcpClient();
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Creates the IPv4 stream socket; false when it cannot be made.
    bool create();
    // address: dotted IPv4. Waits at most timeout for the connection.
    bool connect(const std::string& address, uint16_t port, std::chrono::milliseconds timeout);
    // After abort() every one of these fails at once.
    Wait waitReadable(std::chrono::microseconds timeout) override;
    ptrdiff_t receive(uint8_t* buffer, size_t capacity) override;
    bool send(const uint8_t* data, size_t size) override;
    bool pause(std::chrono::milliseconds duration) override;
    void close();

    void abort();
    bool aborted() const { return aborted_.load(std::memory_order_acquire); }

    // The system's error number of the last create or connect that failed
    // (ETIMEDOUT for a connection that did not come in time).
    int error() const { return error_; }

private:
    // Polls fd (none when negative) for events together with the abort
    // descriptor.
    Wait waitFor(int fd, short events, std::chrono::microseconds timeout);

    int fd_ = -1;
    int error_ = 0;
    int abortFd_ = -1; // an eventfd: readable once abort() was called
    std::atomic<bool> aborted_ {false};
};

} // namespace net
