// A video host that keeps what it is shown, as the main window does: the
// newest frame, handing back the one it replaces.
#pragma once

#include "platform/capture/video_host.h"

#include <atomic>
#include <mutex>

namespace testing_support {

class FakeVideoHost : public capture::VideoHost {
public:
    explicit FakeVideoHost(int depth = 32)
        : depth_(depth)
    {
    }
    int bitsPerPixel() const override { return depth_; }
    void clientSize(int32_t& width, int32_t& height) const override
    {
        width = 935;
        height = 620;
    }
    std::unique_ptr<capture::VideoFrame> present(std::unique_ptr<capture::VideoFrame> frame) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++presented;
        frame.swap(shown);
        return frame;
    }
    void clear() override { ++cleared; }

    // The rectangle of the newest frame shown; 0 × 0 before any.
    std::pair<int32_t, int32_t> shownSize()
    {
        std::lock_guard<std::mutex> guard(lock);
        return shown ? std::pair {shown->w, shown->h} : std::pair {0, 0};
    }

    std::mutex lock;
    std::unique_ptr<capture::VideoFrame> shown;
    int presented = 0;
    std::atomic<int> cleared {0};

private:
    int depth_;
};

} // namespace testing_support
