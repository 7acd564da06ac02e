/*
 * Implements the abort flag, the interruptible wait and the three libcurl callbacks, all sharing
 * one TransferAbort's state. abort() raises the flag, then under socketLock_ shuts down the socket
 * onOpenSocket recorded, so a blocked transfer wakes at once. onCloseSocket forgets that socket
 * under the same lock before closing it, so abort cannot shut down a descriptor number already
 * reused. onProgress ends the transfer (nonzero) when aborted or when a watchdog clock passes its
 * limit, and records why in stall_.
 */
#include "wifi/transfer_abort.h"

#include <sys/socket.h>
#include <unistd.h>

namespace wifi {

void TransferAbort::reset()
{
    aborted_.store(false, std::memory_order_release);
    stall_.store(Stall::None, std::memory_order_release);
}

void TransferAbort::abort()
{
    // Set before taking the lock: a waiter or onOpenSocket holding the lock then sees it, and no
    // wakeup is lost.
    aborted_.store(true, std::memory_order_release);
    sys::MutexLock guard(socketLock_);
    if (socket_ != CURL_SOCKET_BAD) {
        ::shutdown(socket_, SHUT_RDWR);
    }
    wake_.notifyAll();
}

void TransferAbort::beginTransfer()
{
    stall_.store(Stall::None, std::memory_order_release);
    noteBytes();
    noteFrame();
}

bool TransferAbort::wait(std::chrono::milliseconds length)
{
    sys::MutexLock guard(socketLock_);
    const auto until = std::chrono::steady_clock::now() + length;
    while (!aborted()) {
        if (!wake_.waitUntil(guard, until)) {
            // A timeout still reports an abort that raced it.
            return !aborted();
        }
    }
    return false;
}

int TransferAbort::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* me = static_cast<TransferAbort*>(self);
    if (me->aborted()) {
        return 1;
    }
    const Clock::duration now = Clock::now().time_since_epoch();
    const auto exceeded
        = [now](const std::atomic<std::chrono::milliseconds>& limit, const std::atomic<Clock::rep>& last) {
              const std::chrono::milliseconds length = limit.load(std::memory_order_relaxed);
              // For example, a 3000 ms limit with the last bytes 3200 ms ago gives NoBytes; a zero
              // limit never fires.
              return length.count() > 0 && now - Clock::duration(last.load(std::memory_order_relaxed)) >= length;
          };
    const Stall stall = exceeded(me->stallLimit_, me->lastBytes_) ? Stall::NoBytes
        : exceeded(me->frameLimit_, me->lastFrame_)               ? Stall::NoFrame
                                                                  : Stall::None;
    if (stall != Stall::None) {
        me->stall_.store(stall, std::memory_order_release);
        return 1;
    }
    return 0;
}

curl_socket_t TransferAbort::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* me = static_cast<TransferAbort*>(self);
    sys::MutexLock guard(me->socketLock_);
    if (me->aborted()) {
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD) {
        me->socket_ = s;
    }
    return s;
}

int TransferAbort::onCloseSocket(void* self, curl_socket_t socket)
{
    auto* me = static_cast<TransferAbort*>(self);
    sys::MutexLock guard(me->socketLock_);
    if (me->socket_ == socket) {
        me->socket_ = CURL_SOCKET_BAD;
    }
    return ::close(socket);
}

} // namespace wifi
