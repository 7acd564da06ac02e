/*
 * Picks the capture backend by walking a preference table whose entries each test the environment.
 * When the emulated cameras' variable is set and not empty, the emulated backend is made from its
 * file; otherwise V4L2 is used.
 */
#include "platform/capture/backend.h"

#include "platform/capture/emulated/emulated_cameras.h"

#include <cstdlib>

namespace capture {

namespace {

const char* EmulatedFile()
{
    const char* path = std::getenv(kEmulatedCamerasVariable);
    // An empty value counts as unset, which selects V4L2.
    return path != nullptr && *path != '\0' ? path : nullptr;
}

struct BackendEntry {
    const char* name;
    bool (*wanted)();
    std::shared_ptr<CaptureBackend> (*make)();
};

// In order of preference; the first one wanted is used.
const BackendEntry kBackends[] = {
    {"v4l2", [] { return EmulatedFile() == nullptr; }, MakeV4l2Backend},
    {"emulated", [] { return EmulatedFile() != nullptr; }, [] { return MakeEmulatedBackendFromFile(EmulatedFile()); }},
};

} // namespace

std::shared_ptr<CaptureBackend> MakeCaptureBackend()
{
    for (const BackendEntry& entry : kBackends) {
        if (entry.wanted()) {
            return entry.make();
        }
    }
    // Reached only if no table entry is wanted; V4L2 is the default then.
    return MakeV4l2Backend();
}

} // namespace capture
