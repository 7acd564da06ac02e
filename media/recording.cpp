#include "media/recording.h"

#include "app/app_context.h"
#include "app/common.h"
#include "media/avi_writer.h"
#include "media/media_names.h"
#include "platform/system/debug.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

std::u16string NewRecordingPath(const std::u16string& videoFolder)
{
    return PrepareMediaPath(videoFolder, RecordingName(CurrentLocalTime()));
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

void DiscardRecording(ActiveRecording* recording)
{
    delete recording; // its writer is finished with it
}

bool Open(AppContext& context, const std::string& path, const RecordingFormat& format, bool paced, double startTime)
    REQUIRES(context.frameLock)
{
    CloseRecording(context, SteadySeconds());
    std::unique_ptr<AviWriter, int (*)(AviWriter*)> writer(aviOpen(path.c_str()), aviClose);
    if (!writer) {
        return false; // the writer said why
    }
    aviSetVideo(writer.get(), format.width, format.height, format.fps, "MJPG");
    ActiveRecordingOwner recording(new ActiveRecording, DiscardRecording);
    recording->writer = std::move(writer);
    recording->format = format;
    recording->path = path;
    recording->paced = paced;
    if (paced) {
        recording->pacer = FramePacer(format.fps, startTime);
    }
    context.recordingFile = std::move(recording);
    context.recording = true;
    return true;
}

// The recording's error for the writer's refusal, so that the window can
// say why it ended.
void NoteRefusal(ActiveRecording& recording, int error)
{
    switch (aviLastRefusal(recording.writer.get())) {
    case AviRefusal::diskFull:
        recording.error = ENOSPC;
        break;
    case AviRefusal::sizeLimit:
        recording.error = EFBIG;
        break;
    case AviRefusal::noMemory:
        recording.error = ENOMEM;
        break;
    default:
        recording.error = error != 0 ? error : EIO;
        break;
    }
}

// Slots that repeat the frame before them, however many: each costs a chunk
// header and its index entries, so a camera silent for minutes costs
// kilobytes, and the file lasts as long as the recording ran.
bool AppendRepeats(AppContext& context, int64_t slots) REQUIRES(context.frameLock)
{
    ActiveRecording& recording = *context.recordingFile;
    if (slots <= 0) {
        return true;
    }
    if (recording.error != 0) {
        return false;
    }
    errno = 0;
    if (aviRepeatFrames(recording.writer.get(), static_cast<uint64_t>(slots)) != 0) {
        NoteRefusal(recording, errno);
        return false;
    }
    recording.frames += slots;
    recording.repeated += slots;
    return true;
}

} // namespace

bool OpenRecording(AppContext& context, const std::string& path, const RecordingFormat& format)
{
    return Open(context, path, format, false, 0);
}

bool OpenPacedRecording(AppContext& context, const std::string& path, const RecordingFormat& format, double startTime)
{
    return Open(context, path, format, true, startTime);
}

RecordingEnd CloseRecording(AppContext& context, std::optional<double> stopTime)
{
    // False before the file is closed: the capture thread's unlocked test
    // then skips the encoding.
    context.recording = false;
    if (!context.recordingFile) {
        return {};
    }
    ActiveRecording& recording = *context.recordingFile;
    if (stopTime && recording.paced && recording.error == 0 && recording.frames > 0) {
        // The last frame lasts until the stop.
        AppendRepeats(context, recording.pacer.missingAt(*stopTime));
    }
    if (recording.paced) {
        sys::DebugPrintf("recording: %s: %lld frames at %g a second (%.2f s): %lld of the camera's %lld kept, "
                         "%lld repeated",
            recording.path.c_str(), static_cast<long long>(recording.frames), recording.format.fps,
            recording.format.fps > 0 ? static_cast<double>(recording.frames) / recording.format.fps : 0.0,
            static_cast<long long>(recording.kept), static_cast<long long>(recording.offered),
            static_cast<long long>(recording.repeated));
    }
    RecordingEnd end;
    end.closed = true;
    end.error = recording.error;
    end.lengthMs = recording.format.fps > 0
        ? std::llround(static_cast<double>(recording.frames) * 1000.0 / recording.format.fps)
        : 0;
    const bool kept = aviRefusedFrames(recording.writer.get()) == 0;
    end.whole = aviClose(recording.writer.release()) == 0 && kept;
    if (recording.frames == 0) {
        // A file without a frame plays nothing, yet would look like a video
        // in the gallery and in any file manager.
        end.empty = true;
        if (::unlink(recording.path.c_str()) != 0) {
            sys::DebugPrintf("recording: %s holds no frame and could not be removed: %s", recording.path.c_str(),
                std::strerror(errno));
        }
    }
    context.recordingFile.reset();
    return end;
}

bool AppendRecordingFrame(AppContext& context, const void* jpeg, size_t size)
{
    ActiveRecording* recording = context.recordingFile.get();
    if (recording == nullptr || recording->error != 0) {
        return false;
    }
    errno = 0;
    if (aviWriteFrame(recording->writer.get(), jpeg, size) != 0) {
        NoteRefusal(*recording, errno);
        return false;
    }
    ++recording->frames;
    return true;
}

FrameAppend AppendSizedRecordingFrame(AppContext& context, const void* jpeg, size_t size, int32_t width, int32_t height)
{
    ActiveRecording* recording = context.recordingFile.get();
    if (recording == nullptr || recording->paced) {
        return FrameAppend::Nothing;
    }
    RecordingFormat& format = recording->format;
    if (format.width != width || format.height != height) {
        if (recording->frames != 0) {
            return FrameAppend::SizeChanged;
        }
        format.width = width;
        format.height = height;
        aviSetVideo(recording->writer.get(), width, height, format.fps, "MJPG");
    }
    return AppendRecordingFrame(context, jpeg, size) ? FrameAppend::Appended : FrameAppend::Failed;
}

namespace {

// Places frame, captured at captureTime, in the paced recording.
UsbFrameResult PlaceUsbFrame(AppContext& context, const std::string& frame, double captureTime)
    EXCLUDES(context.frameLock)
{
    sys::MutexLock guard(context.frameLock);
    // Checked again under the lock: a stop may have closed the file since the
    // capture thread saw recording set. A recording of the other kind takes
    // no USB frame.
    ActiveRecording* recording = context.recordingFile.get();
    if (recording == nullptr || !recording->paced || recording->error != 0) {
        return UsbFrameResult::NotKept;
    }
    ++recording->offered;
    const FramePacer::Placement placement = recording->pacer.place(captureTime);
    if (!placement.keep) {
        return UsbFrameResult::NotKept;
    }
    // The slots the camera left empty repeat the picture before them; the
    // first frame also stands for the time before it, so it goes first.
    const bool first = recording->frames == 0;
    const bool appended = first
        ? AppendRecordingFrame(context, frame.data(), frame.size()) && AppendRepeats(context, placement.fill)
        : AppendRepeats(context, placement.fill) && AppendRecordingFrame(context, frame.data(), frame.size());
    if (!appended) {
        return UsbFrameResult::Failed;
    }
    ++recording->kept;
    return UsbFrameResult::Kept;
}

} // namespace

UsbFrameResult RecordUsbFrame(AppContext& context, std::string& jpeg, double captureTime)
{
    // Every frame the encoder made is a picture, however small: a dark one
    // is a few kilobytes.
    if (jpeg.empty()) {
        return UsbFrameResult::NotKept;
    }
    context.latestFrame.publish(jpeg);
    LatestFrame::Frame frame = context.latestFrame.newest();
    // Null only when a camera opened in between and cleared it.
    const UsbFrameResult result = frame ? PlaceUsbFrame(context, *frame, captureTime) : UsbFrameResult::NotKept;
    context.latestFrame.giveBack(frame);
    return result;
}

std::u16string FormatRecordClock(int64_t elapsedMs)
{
    const int64_t seconds = std::max<int64_t>(elapsedMs, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
        static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return AnsiToWide(text);
}
