// Cuts a blocked libcurl transfer short from another thread.
//
// The owner of a transfer installs the three callbacks (progress, open
// socket, close socket) with this object as their data. abort() then makes
// the progress callback end the transfer, and shuts the transfer's socket
// down so that a transfer that waits for bytes wakes up at once instead of at
// libcurl's next idle progress call (up to a second later).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace wifi {

class TransferAbort {
public:
    // Before a new transfer.
    void reset();
    // From any thread; the transfer ends soon after.
    void abort();
    bool aborted() const { return aborted_.load(std::memory_order_acquire); }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onCloseSocket(void* self, curl_socket_t socket);

private:
    std::atomic<bool> aborted_ {false};
    std::mutex socketLock_; // guards socket_ against its close and reuse
    curl_socket_t socket_ = CURL_SOCKET_BAD;
};

} // namespace wifi
