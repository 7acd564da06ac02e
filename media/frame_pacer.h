// Holds a recording of a camera's frames to the rate written in its header,
// against the clock the frames were captured by: the file gets one frame for
// every 1/fps seconds between the start and the stop, whatever the camera
// delivers. Where the camera falls more than a frame behind (it was late, or
// a frame was lost on the way) the slots it left empty repeat a frame; where
// it runs more than a frame ahead (it is faster than the rate) a frame is
// dropped. Within a frame either way it is jitter: every frame is kept, one
// slot each, so a camera at the rate keeps all of its frames however
// unevenly they come. (ffmpeg's constant-rate output holds its frames the
// same way.)
//
// A plain value; its owner serialises the calls (frameLock, for a recording).
#pragma once

#include <cstdint>

class FramePacer {
public:
    // How far off its slot a frame may be, in frames, before a slot is
    // filled or the frame dropped.
    static constexpr double kTolerance = 1.1;

    FramePacer() = default;
    // Times are seconds on one clock (the capture timestamps' one).
    FramePacer(double fps, double startTime);

    struct Placement {
        // Slots to fill before this frame: with the frame before it, or with
        // this one when it is the first.
        int64_t fill = 0;
        // The frame takes the next slot (false: it came early and is dropped).
        bool keep = false;
    };
    // A frame captured at time.
    Placement place(double time);
    // Slots still empty at stopTime: the last frame is repeated that many
    // times so that the file lasts as long as the recording.
    int64_t missingAt(double stopTime) const;
    // Slots filled so far.
    int64_t filled() const { return filled_; }

private:
    double fps_ = 0;
    double start_ = 0;
    int64_t filled_ = 0;
};
