// Reads of the WiFi receiver's lock-guarded fields for tests, under their
// lock as the lock rules want even where the test knows no other thread runs.
#pragma once

#include "wifi/camera_control.h"
#include "wifi/http_mjpeg_data.h"

namespace testing_support {

inline FormatMap FormatsOf(CHttpMjpegData& receiver)
{
    sys::MutexLock guard(receiver.formatsLock());
    return receiver.formats;
}

} // namespace testing_support
