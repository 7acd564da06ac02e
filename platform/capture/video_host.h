// What the capture graph's renderer needs of the window it draws into: the
// display's depth, and a way to show one frame without waiting for the
// window to paint it. The window side lives with the windows (ui/); the
// capture layer never touches a widget.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace capture {

// One picture for the host window: 32-bit pixels (bytes B, G, R, 255), rows
// of stride bytes, bottom-up (the first row in memory is the picture's
// bottom row), to be stretched over the rectangle x, y, w, h of the host.
struct VideoFrame {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

class VideoHost {
public:
    virtual ~VideoHost() = default;

    // The display's bits per pixel (8, 16, 24 or 32): the grabber's samples
    // are made at this depth. Any thread.
    virtual int bitsPerPixel() const = 0;

    // The size of the host's client area. The owner's thread.
    virtual void clientSize(int32_t& width, int32_t& height) const = 0;

    // Capture thread. Takes frame to be shown; returns at once, without
    // waiting for painting. A frame not yet painted when the next one comes
    // is replaced by it (the newest wins). Returns a frame whose memory the
    // caller may reuse, or null.
    virtual std::unique_ptr<VideoFrame> present(std::unique_ptr<VideoFrame> frame) = 0;

    // Streaming has stopped: a frame handed over but not yet painted is
    // dropped. Any thread.
    virtual void clear() = 0;
};

} // namespace capture
