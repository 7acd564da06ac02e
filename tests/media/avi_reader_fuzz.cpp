// Feeds arbitrary bytes to the video reader the gallery uses on whatever
// lies in the save folder: it must never read outside the bytes it was
// given, and what it hands out as a first frame lies within them.
#include "media/avi_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AviSource source;
    source.size = size;
    source.read = [data, size](uint64_t offset, void* out, size_t n) {
        if (offset > size || size - offset < n) {
            return false;
        }
        std::memcpy(out, data + offset, n);
        return true;
    };
    AviSummary summary;
    std::string first;
    if (ReadAviSummary(source, summary, &first) && first.size() > size) {
        std::abort();
    }
    return 0;
}
