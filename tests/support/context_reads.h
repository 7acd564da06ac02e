// Reads of the context's shared fields for tests, under their locks as the
// lock rules want even where the test knows no other thread runs.
#pragma once

#include "app/app_context.h"

#include <string>

namespace testing_support {

inline std::string LatestFrame(AppContext& context)
{
    const LatestFrame::Frame frame = context.latestFrame.newest();
    return frame ? *frame : std::string();
}

inline ActiveRecording* RecordingFile(AppContext& context)
{
    sys::MutexLock guard(context.frameLock);
    return context.recordingFile.get();
}

} // namespace testing_support
