// Fuzz target: the camera's JSON replies, as the control requests read them.
#include "wifi/camera_control.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    CameraInfo info;
    if (parseCameraInfo(body, info)) {
        FormatMap formats;
        std::u16string current;
        buildWifiFormats(info, formats, current);
    }
    int32_t result = 0;
    parseCameraResult(body, result);
    return 0;
}
