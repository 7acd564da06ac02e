// libFuzzer target for the JPEG decoding wrapper: any bytes, whole or damaged
// frames alike, give a picture of the size the header claims, or none; the
// process never ends.
#include "wifi/jpeg_decoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t bytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    const auto pixels = decodeJpegToBgr(data, size, bytes, width, height);
    if (pixels && bytes != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        std::abort();
    }
    const auto header = readJpegSize(data, size);
    if (pixels && (!header || header->width != width || header->height != height)) {
        std::abort();
    }
    return 0;
}
