// Feeds arbitrary bytes to the sidecar reader that the editor and the
// gallery use on whatever lies beside a capture: it must never crash, and
// what it accepts stays within the reader's bounds and writes back as a
// sidecar that reads the same.
#include "inspect/annotations.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    inspect::AnnotationDocument document;
    if (inspect::ParseSidecar(text, document) != inspect::SidecarRead::Read) {
        if (!document.shapes.empty() || document.calibration) {
            std::abort(); // a refused file opens as an empty layer
        }
        return 0;
    }
    size_t points = 0;
    for (const inspect::Shape& shape : document.shapes) {
        points += shape.points.size();
    }
    if (document.shapes.size() > inspect::kMaxShapes || points > inspect::kMaxPoints) {
        std::abort();
    }
    inspect::AnnotationDocument again;
    if (inspect::ParseSidecar(inspect::SidecarText(document), again) != inspect::SidecarRead::Read) {
        std::abort();
    }
    return 0;
}
