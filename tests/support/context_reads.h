// Reads of the context's frameLock fields for tests, under the lock as the
// lock rules want even where the test knows no other thread runs.
#pragma once

#include "app/app_context.h"

#include <string>

namespace testing_support {

inline std::string LatestFrame(AppContext& context)
{
    sys::MutexLock guard(context.frameLock);
    return context.latestFrame;
}

inline ActiveRecording* RecordingFile(AppContext& context)
{
    sys::MutexLock guard(context.frameLock);
    return context.recordingFile.get();
}

} // namespace testing_support
