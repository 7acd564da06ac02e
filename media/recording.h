// The parts of a recording that do not depend on the camera kind: opening
// and closing it, appending to it, the USB frame step, and the recording
// clock that the main window shows.
//
// The open recording has one owner, AppContext::recordingFile, and is closed
// in one place, CloseRecording. Whoever appends (the USB capture thread, the
// WiFi recording's clock) borrows it for that one call under frameLock and keeps
// no pointer to it.
//
// How long a file plays is how long it was recorded:
// - A WiFi recording gets one frame for every tenth of a second of real
//   time, from a worker of its own (RecordingClock): a slot it served late
//   repeats the picture of that moment.
// - A USB recording is written at the rate the camera was set to and held to
//   it by the frames' capture times (FramePacer): a slot the camera left
//   empty repeats the frame before it (a chunk without data, which costs
//   bytes, not a frame: aviRepeatFrames), a frame that came early is
//   dropped, and at the stop the last frame fills the file up to the stop.
#pragma once

#include "app/app_context.h"
#include "app/camera_kind.h"
#include "media/frame_pacer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AviWriter;

// The WiFi recording's rate: one frame for every slot of its clock.
constexpr double kWifiRecordingFps = 10.0;
// A USB camera that tells no rate is recorded at this one.
constexpr double kUsbFallbackFps = 30.0;

// A new recording's path: videoFolder/YYYY-MM-DD hh-mm_ss_mmm.avi from the
// local time, the folder created with its parents.
std::u16string NewRecordingPath(const std::u16string& videoFolder);

// The frames of a recording as its header states them.
struct RecordingFormat {
    int32_t width = 0; // 0 × 0 until the first frame tells the size
    int32_t height = 0;
    double fps = 0;
};

// The open recording: AppContext::recordingFile. Every use under frameLock.
struct ActiveRecording {
    std::unique_ptr<AviWriter, int (*)(AviWriter*)> writer {nullptr, nullptr};
    RecordingFormat format;
    int64_t frames = 0; // in the file
    std::string path;
    // Held to format.fps by its frames' capture times: the USB camera's.
    bool paced = false;
    FramePacer pacer;
    int64_t offered = 0; // frames the camera delivered while it recorded
    int64_t kept = 0; // of them, in the file
    int64_t repeated = 0; // slots that repeat the frame before them
    // The system's error of the first frame the writer refused; the
    // recording is to end, and takes no frame more.
    int error = 0;
};

// Seconds on the steady clock, the one capture timestamps are taken on
// (CLOCK_MONOTONIC).
double SteadySeconds();

// Closes an open recording first (as at a stop now), then opens path (UTF-8)
// for a recording of MJPG frames of format; recording becomes true only when the file opened
// (the result). Paced from startTime (steady seconds): the frames are placed
// by their capture times (RecordUsbFrame).
bool OpenRecording(AppContext& context, const std::string& path, const RecordingFormat& format)
    REQUIRES(context.frameLock);
bool OpenPacedRecording(AppContext& context, const std::string& path, const RecordingFormat& format, double startTime)
    REQUIRES(context.frameLock);
// recording false, the file finished and forgotten; a paced one is first
// filled up to stopTime (steady seconds) with its last frame, when that is
// given, and the diagnostics tell how its frames were kept. Nothing open:
// closed is false.
RecordingEnd CloseRecording(AppContext& context, std::optional<double> stopTime = std::nullopt)
    REQUIRES(context.frameLock);
// Appends one JPEG frame to the open recording; false without one, or when
// the writer refuses it (the recording's error then says why, and no frame
// is appended after it).
bool AppendRecordingFrame(AppContext& context, const void* jpeg, size_t size) REQUIRES(context.frameLock);
// Appends a frame of width × height to the open recording of the clock (not
// a paced one): a file without frames takes its size (the header is written
// again), a frame of another size than the file's is not appended
// (SizeChanged), so that the header is true of every frame.
FrameAppend AppendSizedRecordingFrame(AppContext& context, const void* jpeg, size_t size, int32_t width, int32_t height)
    REQUIRES(context.frameLock);

// What the USB frame step did with a frame.
enum class UsbFrameResult {
    Kept, // in the file (after the slots of a gap before it)
    NotKept, // empty, early, or no USB recording takes frames
    Failed, // the writer refused it, the first refusal of this recording: the window must end it
};

// The USB frame step, on the capture thread, for a frame captured at
// captureTime (steady seconds): the frame is published as latestFrame (jpeg
// is left empty, with the capacity of an older frame to reuse) and placed
// in the paced recording under frameLock, which it takes itself.
UsbFrameResult RecordUsbFrame(AppContext& context, std::string& jpeg, double captureTime) EXCLUDES(context.frameLock);

// The recording clock's text: "HH:MM:SS", the hours counted on past 24 (a
// recording may run for days), at least two digits each; below 0 is 0.
std::u16string FormatRecordClock(int64_t elapsedMs);
