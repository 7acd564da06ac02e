// The camera's event channel: a TCP server that takes one connection at a
// time, counts the keep-alive bytes (100) it receives and sends event bytes,
// either on a schedule counted from each connection or when told on standard
// input.
//
// Reports on standard output: "event-connected", "keepalive N" (the count on
// this connection so far), "event-byte B" (any other byte received),
// "event-sent B", "event-closed".
#pragma once

#include "tools/camera/camera_state.h"

#include <deque>
#include <string>
#include <thread>

namespace camera {

class EventSide {
public:
    explicit EventSide(CameraState& state)
        : state_(state)
    {
    }
    ~EventSide() { stop(); }

    bool start(std::string& error);
    void stop();
    int port() const { return port_; }

    // From any thread: send byte to the connected peer (dropped when none).
    void send(int byte);
    // From any thread: end the current connection.
    void closeConnection();

private:
    void run();
    void serve(int connection);
    void wake();

    CameraState& state_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::thread thread_;
    sys::Mutex lock_;
    std::deque<int> commands_ GUARDED_BY(lock_); // a byte to send, or -1: close
};

} // namespace camera
