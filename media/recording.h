// The parts of a recording that do not depend on the camera kind: opening
// and closing its writer, appending to it, the USB frame step, and the
// recording clock that the main window shows.
//
// The writer has one owner, AppContext::recordingFile, and is closed in one
// place, CloseRecording. Whoever appends (the WiFi receiver, the USB capture
// thread, the main window's clock) borrows it for that one call under
// frameLock and keeps no pointer to it.
#pragma once

#include "app/app_context.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// JPEG frames this small are taken for broken ones and never recorded.
constexpr size_t kMaxDroppedFrameBytes = 4096;

// Frame rates written into the header; fixed per camera kind, not measured.
constexpr double kUsbRecordingFps = 16.0;
constexpr double kWifiRecordingFps = 10.0;

// A new recording's path: videoFolder/YYYY-MM-DD hh-mm_ss_mmm.avi from the
// local time, the folder created one level deep.
std::u16string NewRecordingPath(const std::u16string& videoFolder);

// Closes an open recording first, then opens path (UTF-8) for a recording of
// width × height MJPG frames at fps; recording becomes true only when the
// file opened (the result).
bool OpenRecording(AppContext& context, const std::string& path, int width, int height, double fps)
    REQUIRES(context.frameLock);
// recording false, the writer closed once and forgotten. Nothing happens
// without an open writer.
void CloseRecording(AppContext& context) REQUIRES(context.frameLock);
// Appends one JPEG frame to the open recording; false without one, or when
// the writer refuses it (size limit, write error).
bool AppendRecordingFrame(AppContext& context, const void* jpeg, size_t size) REQUIRES(context.frameLock);

// The USB frame step, on the capture thread. Takes frameLock itself: the
// frame becomes latestFrame (jpeg receives the old latestFrame's bytes, so
// its buffer can be reused) and is appended to the open recording. False
// when the frame was too small to keep or no recording took it.
bool RecordUsbFrame(AppContext& context, std::string& jpeg) EXCLUDES(context.frameLock);

// The recording clock: a tick adds stepMs atomically and returns the new
// total; the label shows "HH:MM:SS" with the hours counted modulo 24.
int64_t AdvanceRecordClock(std::atomic<int64_t>& elapsedMs, int64_t stepMs = 100);
std::u16string FormatRecordClock(int64_t elapsedMs);
