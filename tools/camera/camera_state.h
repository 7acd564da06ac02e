// What the stand-in camera's HTTP and event sides share.
#pragma once

#include "platform/system/thread_annotations.h"
#include "tools/camera/camera_options.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace camera {

struct CameraState {
    explicit CameraState(CameraOptions o)
        : options(std::move(o))
        , resolution(options.resolution)
        , ssid(options.ssid)
        , password(options.password)
    {
    }

    const CameraOptions options;
    sys::Mutex lock;
    std::string resolution GUARDED_BY(lock);
    std::string ssid GUARDED_BY(lock);
    std::string password GUARDED_BY(lock);
    std::atomic<bool> quitting {false};
    std::atomic<uint64_t> nextFrame {0}; // pictures are numbered across connections
    std::atomic<int> streamConnections {0}; // stream connections opened so far
};

// One line on standard output, flushed at once: the tests read these.
void say(const std::string& line);

} // namespace camera
