// AVI files of JPEG frames: a RIFF "AVI " file with one video stream
// ("MJPG"), a fixed 2048-byte header area, frame chunks, and an "idx1" index
// written at close.
//
// One AviWriter serves one file. It is not locked itself: every call on a
// writer that a recording shares goes under AppContext::frameLock.
#pragma once

#include <cstddef>
#include <cstdint>

struct AviWriter;

// Opens path (UTF-8) for writing without truncating it, writes the 2048 zero
// bytes of the header area. Null on failure.
AviWriter* aviOpen(const char* path);

// Stores the frame size, rate and compressor and writes the provisional
// header. Ignored for a null writer.
void aviSetVideo(AviWriter* writer, int width, int height, double frameRate, const char* compressor);

// Appends one frame. 0 on success, -1 on refusal or failure.
int aviWriteFrame(AviWriter* writer, const void* data, size_t length);

// Frames aviWriteFrame refused so far (0 for a null writer): a recording
// that lost frames to a full disk or the size limit says so at its end.
uint32_t aviRefusedFrames(const AviWriter* writer);

// Writes the index and the final header, closes the file and frees the
// writer. Null gives 0; otherwise 0, or -1 when the index or header could not
// be written.
int aviClose(AviWriter* writer);
