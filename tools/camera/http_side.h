// The camera's web server: the picture stream and the JSON control requests,
// served by libmicrohttpd with a thread per connection (a stalled stream holds
// up nothing else).
#pragma once

#include "tools/camera/camera_state.h"

#include <string>

struct MHD_Daemon;

namespace camera {

class HttpSide {
public:
    explicit HttpSide(CameraState& state)
        : state_(state)
    {
    }
    ~HttpSide() { stop(); }

    bool start(std::string& error);
    // Every connection's thread has ended when this returns; set
    // state.quitting first so that stalled streams give up.
    void stop();
    int port() const { return port_; }

private:
    CameraState& state_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
};

} // namespace camera
