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

bool OpenRecording(AppContext& context, const std::string& path, int width, int height, double fps)
{
    CloseRecording(context);
    AviWriterOwner writer(aviOpen(path.c_str()), aviClose);
    if (!writer) {
        return false; // the writer said why
    }
    aviSetVideo(writer.get(), width, height, fps, "MJPG");
    context.recordingFile = std::move(writer);
    context.recording = true;
    return true;
}

bool CloseRecording(AppContext& context)
{
    // False before the file is closed: the capture thread's unlocked test
    // then skips the encoding.
    context.recording = false;
    AviWriter* writer = context.recordingFile.release();
    const bool whole = aviRefusedFrames(writer) == 0;
    return aviClose(writer) == 0 && whole;
}

bool AppendRecordingFrame(AppContext& context, const void* jpeg, size_t size)
{
    return context.recordingFile && aviWriteFrame(context.recordingFile.get(), jpeg, size) == 0;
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
    return AppendRecordingFrame(context, context.latestFrame.data(), context.latestFrame.size());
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
