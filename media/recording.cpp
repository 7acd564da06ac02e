#include "media/recording.h"

#include "app/app_context.h"
#include "app/common.h"
#include "media/avi_writer.h"
#include "media/media_names.h"

#include <cstdio>
#include <mutex>

std::u16string NewRecordingPath(const std::u16string& videoFolder)
{
    return PrepareMediaPath(videoFolder, RecordingName(CurrentLocalTime()));
}

void OpenUsbRecording(AppContext& context, const std::string& path, int width, int height)
{
    CloseUsbRecording(context);
    context.recordingFile = aviOpen(path.c_str());
    if (context.recordingFile != nullptr) {
        aviSetVideo(context.recordingFile, width, height, kUsbRecordingFps, "MJPG");
        context.recording = true;
    }
}

void CloseUsbRecording(AppContext& context)
{
    context.recording = false;
    aviClose(context.recordingFile);
    context.recordingFile = nullptr;
}

bool RecordUsbFrame(AppContext& context, std::string& jpeg)
{
    if (jpeg.size() <= kMaxDroppedFrameBytes) {
        return false;
    }
    sys::MutexLock guard(context.frameLock);
    context.latestFrame.swap(jpeg);
    // Checked again under the lock: a stop may have closed the file since the
    // capture thread saw recording set.
    return context.recordingFile != nullptr
        && aviWriteFrame(context.recordingFile, context.latestFrame.data(), context.latestFrame.size()) == 0;
}

int64_t AdvanceRecordClock(std::atomic<int64_t>& elapsedMs, int64_t stepMs)
{
    int64_t current = elapsedMs.load();
    while (!elapsedMs.compare_exchange_weak(current, current + stepMs)) { }
    return current + stepMs;
}

std::u16string FormatRecordClock(int64_t elapsedMs)
{
    constexpr int64_t kDay = 86400000;
    int64_t ms = elapsedMs % kDay;
    if (ms < 0) {
        ms += kDay;
    }
    const int hours = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    const int minutes = static_cast<int>(ms / 60000);
    ms %= 60000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, static_cast<int>(ms / 1000));
    return AnsiToWide(text);
}
