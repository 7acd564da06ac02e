#include "media/frame_pacer.h"

#include <algorithm>
#include <cmath>

FramePacer::FramePacer(double fps, double startTime)
    : fps_(fps)
    , start_(startTime)
{
}

FramePacer::Placement FramePacer::place(double time)
{
    // How far the frame is past the next empty slot, in frames. A frame
    // captured more than that before the start waited in the device's queue:
    // it shows the time before the recording.
    const double ahead = (time - start_) * fps_ - static_cast<double>(filled_);
    if (ahead < -kTolerance) {
        return {};
    }
    const int64_t fill = ahead > kTolerance ? std::llround(ahead) : 0;
    filled_ += fill + 1;
    return {fill, true};
}

int64_t FramePacer::missingAt(double stopTime) const
{
    const auto total = static_cast<int64_t>(std::llround(std::max(stopTime - start_, 0.0) * fps_));
    return std::max<int64_t>(total - filled_, 0);
}
