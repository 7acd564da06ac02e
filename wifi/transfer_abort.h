// Cuts a blocked libcurl transfer short: from another thread (abort), or
// when the peer has sent nothing for too long, or nothing whole (the stall
// watchdog).
//
// The owner of a transfer installs the three callbacks (progress, open
// socket, close socket) with this object as their data. abort() then makes
// the progress callback end the transfer, and shuts the transfer's socket
// down so that a transfer that waits for bytes wakes up at once instead of at
// libcurl's next idle progress call (up to a second later). With a stall
// limit set, the progress callback also ends a transfer whose owner has not
// called noteBytes() for that long; with a frame limit, one whose owner has
// not called noteFrame() for that long, however many bytes come (a peer that
// trickles). libcurl calls it at least about once a second, so a stall is
// noticed within a second of its limit.
#pragma once

#include "platform/system/thread_annotations.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>

namespace wifi {

class TransferAbort {
public:
    using Clock = std::chrono::steady_clock;

    // Before a new worker: not aborted.
    void reset();
    // From any thread; the transfer ends soon after, and wait() returns.
    void abort();
    bool aborted() const { return aborted_.load(std::memory_order_acquire); }

    enum class Stall { None, NoBytes, NoFrame };

    // The stall watchdog, on the transfer's thread: a limit of zero turns its
    // rule off; beginTransfer() starts both clocks of a new transfer,
    // noteBytes() restarts the one whenever bytes arrive, noteFrame() the
    // other whenever they complete a frame.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    void setFrameLimit(std::chrono::milliseconds limit) { frameLimit_ = limit; }
    void beginTransfer();
    void noteBytes() { lastBytes_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    void noteFrame() { lastFrame_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    // Whether, and why, the watchdog ended the current transfer.
    bool stalled() const { return stall() != Stall::None; }
    Stall stall() const { return stall_.load(std::memory_order_acquire); }

    // Sleeps for length unless aborted first; false when aborted.
    bool wait(std::chrono::milliseconds length);

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onCloseSocket(void* self, curl_socket_t socket);

private:
    std::atomic<bool> aborted_ {false};
    // Guards socket_ against its close and reuse; with wake_, the waits.
    sys::Mutex socketLock_;
    sys::CondVar wake_;
    curl_socket_t socket_ GUARDED_BY(socketLock_) = CURL_SOCKET_BAD;
    std::atomic<std::chrono::milliseconds> stallLimit_ {std::chrono::milliseconds(0)};
    std::atomic<std::chrono::milliseconds> frameLimit_ {std::chrono::milliseconds(0)};
    std::atomic<Clock::rep> lastBytes_ {0};
    std::atomic<Clock::rep> lastFrame_ {0};
    std::atomic<Stall> stall_ {Stall::None};
};

} // namespace wifi
