/*
 * Turns sys::ReplaceWholeFile's result into a bool and logs any failure with the path, whether the
 * file was created, and the system's reason.
 */
#include "media/file_io.h"

#include "platform/system/debug.h"

#include <cstring>

bool WriteWholeFile(const std::string& path, struct iovec* pieces, int count, const char* what)
{
    const sys::WholeFileResult result = sys::ReplaceWholeFile(path, pieces, count, 0666);
    if (result.error != 0) {
        sys::DebugPrintf("%s: %s could not be %s: %s", what, path.c_str(), result.created ? "written" : "created",
            std::strerror(result.error));
    }
    return result.error == 0;
}
