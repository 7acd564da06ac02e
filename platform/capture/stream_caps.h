// The capture formats a device offers, as a flat list of capabilities in the
// device's order, and the setting of one of them.
//
// How V4L2's enumeration becomes capabilities:
// - Every pixel format (VIDIOC_ENUM_FMT) that the frame converter can turn
//   into RGB; others (H.264 and the like) are left out, since nothing could
//   show or record them.
// - Per format, every discrete frame size in the device's order. A stepwise
//   or continuous size range gives its largest size, then its smallest.
// - Per size, one capability per discrete frame interval, in the device's
//   order. A stepwise or continuous interval range gives one capability at
//   its shortest interval (the fastest rate). A size whose intervals cannot
//   be enumerated gives one capability with the rate unknown (0).
// - The minimum frame interval of a capability is the shortest interval of
//   its format and size, so the "maximum frame rate" says how fast that size
//   can go, whatever rate the capability itself runs at.
#pragma once

#include "platform/capture/device_io.h"
#include "platform/capture/result_codes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct StreamCapability {
    uint32_t fourcc = 0; // V4L2 pixel format
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 0; // see BitDepthOf
    // Seconds per frame as the device states it; 0/0 when unknown.
    uint32_t intervalNumerator = 0;
    uint32_t intervalDenominator = 0;
    int64_t avgTimePerFrame = 0; // the interval in 100 ns units; 0 when unknown
    int64_t minFrameInterval = 0; // the shortest interval of this format and size, 100 ns units
};

// The device's format as it will stream.
struct StreamFormat {
    uint32_t fourcc = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t sizeImage = 0;
    // Seconds per frame the device streams at (VIDIOC_G_PARM); 0/0 when it
    // does not tell.
    uint32_t intervalNumerator = 0;
    uint32_t intervalDenominator = 0;
};

// The capabilities of the device open as fd, in the device's order. S_OK, or
// E_FAIL when the device lists no format at all.
HRESULT ListStreamCaps(DeviceIo& io, int fd, std::vector<StreamCapability>& caps);

// Sets the capability's format and, when its interval is known, its rate.
// S_OK only when the device took the format exactly (a driver may adjust the
// size or the pixel format); E_FAIL otherwise. A rate the device refuses is
// reported and left to the device.
HRESULT SetStreamCapability(DeviceIo& io, int fd, const StreamCapability& cap);

HRESULT GetStreamFormat(DeviceIo& io, int fd, StreamFormat& format);

// The FourCC as text ("MJPG"), for the diagnostics.
std::string FourccText(uint32_t fourcc);

} // namespace capture
