/*
 * A nonblocking TCP client whose every wait goes through waitFor, which polls the socket together
 * with an eventfd that abort() makes readable. create needs the eventfd from the constructor.
 * connect starts the connection and waits for writability. receive waits only when nothing is
 * queued. These calls check the aborted flag before doing anything. error_ keeps the errno of the
 * last create or connect. pause polls no socket, only the abort descriptor, so it sleeps until its
 * timeout or an abort.
 */
#include "platform/net/tcp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

using Clock = std::chrono::steady_clock;

TcpClient::TcpClient()
    : abortFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TcpClient::~TcpClient()
{
    close();
    if (abortFd_ >= 0)
        ::close(abortFd_);
}

bool TcpClient::create()
{
    close();
    error_ = EBADF;
    // Without the eventfd no wait could be cut short, so create refuses with EBADF.
    if (abortFd_ < 0)
        return false;
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    error_ = fd_ >= 0 ? 0 : errno;
    return fd_ >= 0;
}

void TcpClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TcpClient::abort()
{
    // The flag is set before the eventfd is written. The counter is never read back, so the
    // descriptor stays readable and every later wait returns Aborted at once.
    aborted_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    if (abortFd_ >= 0 && write(abortFd_, &one, sizeof one) < 0) {
        // The counter cannot overflow from single increments; nothing to do.
    }
}

TcpClient::Wait TcpClient::waitFor(int fd, short events, std::chrono::microseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Checked before polling, so an abort between two waits ends the next one without a poll.
        if (aborted())
            return Wait::Aborted;
        pollfd p[2] = {{fd, events, 0}, {abortFd_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        timespec ts {};
        // A deadline already passed leaves ts at zero, which is one check without waiting; 1500000
        // µs left becomes 1 s and 500000000 ns.
        if (left.count() > 0) {
            ts.tv_sec = static_cast<time_t>(left.count() / 1000000);
            ts.tv_nsec = static_cast<long>(left.count() % 1000000) * 1000;
        }
        // ppoll skips a negative descriptor, which leaves pause() only the abort one.
        const int n = ppoll(p, 2, &ts, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Wait::Failed;
        // An abort wins over a socket that is ready at the same moment.
        if (p[1].revents != 0 || aborted())
            return Wait::Aborted;
        if (n == 0)
            return Wait::Timeout;
        // POLLERR or POLLHUP also count as Readable, so connect's SO_ERROR or receive's recv
        // reports the error; other results, such as POLLNVAL, give Failed.
        return (p[0].revents & events) != 0 || (p[0].revents & (POLLERR | POLLHUP)) != 0 ? Wait::Readable
                                                                                         : Wait::Failed;
    }
}

bool TcpClient::connect(const std::string& address, uint16_t port, std::chrono::milliseconds timeout)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    error_ = EINVAL;
    if (fd_ < 0 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        // Even an immediate connection reports ECANCELED once abort() was called.
        error_ = aborted() ? ECANCELED : 0;
        return error_ == 0;
    }
    // After EINTR the connection goes on in the background, so it is waited for like EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR) {
        error_ = errno;
        return false;
    }
    const Wait waited = waitFor(fd_, POLLOUT, timeout);
    if (waited != Wait::Readable) {
        // For Failed, errno is the one ppoll left.
        error_ = waited == Wait::Timeout ? ETIMEDOUT : waited == Wait::Aborted ? ECANCELED : errno;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Once the socket is writable, SO_ERROR holds the outcome of the connection attempt, 0 on
    // success.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    error_ = error;
    return error == 0;
}

TcpClient::Wait TcpClient::waitReadable(std::chrono::microseconds timeout)
{
    if (fd_ < 0)
        return Wait::Failed;
    return waitFor(fd_, POLLIN, timeout);
}

ptrdiff_t TcpClient::receive(uint8_t* buffer, size_t capacity)
{
    if (fd_ < 0 || aborted())
        return -1;
    for (;;) {
        const ssize_t n = recv(fd_, buffer, capacity, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        // Nothing yet: wait for it, but never past an abort.
        if (waitFor(fd_, POLLIN, std::chrono::hours(24)) != Wait::Readable)
            return -1;
    }
}

bool TcpClient::send(const uint8_t* data, size_t size)
{
    if (fd_ < 0 || aborted())
        return false;
    ssize_t n;
    do {
        n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // MSG_DONTWAIT: bytes the socket buffer cannot take now are not sent, and the call returns
    // false.
    return n == static_cast<ssize_t>(size);
}

bool TcpClient::pause(std::chrono::milliseconds duration)
{
    // Only a full Timeout counts as a pause; an abort or a failed poll gives false.
    return waitFor(-1, POLLIN, duration) == Wait::Timeout;
}

} // namespace net
