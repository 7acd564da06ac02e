// The USB camera as the camera controller sees it: the current capture
// format, and the opening of the capture graph.
//
// The graph itself (devices, formats, the sample grabber and the renderer)
// sits behind this class; until it is built no USB camera opens, and the
// recording and snapshot steps see no samples.
#pragma once

#include "capture/result_codes.h"

#include <cstdint>
#include <string>

class UsbCapture {
public:
    virtual ~UsbCapture() = default;

    // Builds and runs the graph for device deviceIndex with its default
    // format, its picture placed in a width × height area.
    virtual HRESULT openDefault(int32_t deviceIndex, int32_t width, int32_t height);

    // The current format; a USB recording writes its size into the file.
    std::u16string currentFormatName;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;
};
