#include "tests/platform/net/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

using Clock = std::chrono::steady_clock;

namespace {

bool readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p {fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

} // namespace

LoopbackListener::LoopbackListener()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // Port 0 lets bind choose a free port, which getsockname then writes back into a.
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0
        && getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    closePeer();
    closeListener();
}

bool LoopbackListener::pending(std::chrono::milliseconds timeout)
{
    return fd_ >= 0 && readable(fd_, timeout);
}

bool LoopbackListener::accept(std::chrono::milliseconds timeout)
{
    if (!pending(timeout))
        return false;
    closePeer();
    peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    closed_ = false;
    return peer_ >= 0;
}

void LoopbackListener::closeListener()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void LoopbackListener::closePeer()
{
    if (peer_ >= 0)
        close(peer_);
    peer_ = -1;
}

bool LoopbackListener::write(const std::string& bytes)
{
    // MSG_NOSIGNAL keeps a send to a vanished peer from raising SIGPIPE; a short send counts as
    // failure.
    return peer_ >= 0 && ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string LoopbackListener::read(std::chrono::milliseconds timeout)
{
    std::string got;
    const auto deadline = Clock::now() + timeout;
    while (peer_ >= 0 && !closed_) {
        // The time left is recomputed each pass, so the whole read stays within timeout: with 100
        // ms and a chunk at 30 ms, the next poll waits at most about 70 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !readable(peer_, left))
            break;
        char buffer[256];
        const ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
        // recv gives 0 when the peer closes and -1 on error; either one ends the loop and sets
        // closed_.
        if (n <= 0)
            closed_ = true;
        else
            got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

int LoopbackListener::readByte(std::chrono::milliseconds timeout)
{
    if (peer_ < 0 || closed_ || !readable(peer_, timeout))
        return -1;
    unsigned char byte;
    const ssize_t n = recv(peer_, &byte, 1, 0);
    if (n <= 0) {
        closed_ = true;
        return -1;
    }
    return byte;
}

} // namespace testing_support
