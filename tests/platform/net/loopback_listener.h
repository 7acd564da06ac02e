// A TCP listener on a free loopback port that plays the far end of a
// connection in tests, with bounded waits throughout.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t port() const { return port_; }
    // Whether a connection waits to be accepted, within timeout.
    bool pending(std::chrono::milliseconds timeout);
    // Accepts the next connection (closing the previous one); false when none
    // came within timeout.
    bool accept(std::chrono::milliseconds timeout);
    // Stops listening: later connections are refused.
    void closeListener();

    // On the accepted connection:
    bool write(const std::string& bytes);
    // Reads what arrives within timeout; stops early at the end of the
    // connection, which closed() then reports.
    std::string read(std::chrono::milliseconds timeout);
    // Waits up to timeout for one byte; -1 when none came.
    int readByte(std::chrono::milliseconds timeout);
    bool closed() const { return closed_; }
    void closePeer();

private:
    int fd_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
    bool closed_ = false;
};

} // namespace testing_support
