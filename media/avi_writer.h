// AVI files of JPEG frames: a RIFF "AVI " file with one video stream
// ("MJPG"), a fixed 2048-byte header area, frame chunks, and an "idx1" index
// written at close. A recording that outgrows the first RIFF (about 4.27 GB)
// goes on in OpenDML (AVI 2.0) "AVIX" RIFFs, each with its standard index,
// found through the super index in the header.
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

// Appends count slots that repeat the frame before them: chunks without
// data, each with its index entry, so that a reader holds the last picture
// for as long as the camera sent nothing and the file keeps its length. Each
// costs 24 bytes of disk in a file of one RIFF (chunk header and legacy
// index entry), 8 more in a first RIFF that the file goes on past, 16 in
// the RIFFs after it, where a copy would cost a whole frame. Written a few
// thousand at a time. 0 on success, -1 on
// refusal or failure (as aviWriteFrame; the slots written before it stay).
int aviRepeatFrames(AviWriter* writer, uint64_t count);

// Why aviWriteFrame refused a frame; the last reason stays until another
// refusal replaces it.
enum class AviRefusal {
    none,
    notWritable, // no writer, a writer in read mode, or no data
    sizeLimit, // the file holds all that its header can index (about 380 GB), or the frame is too large
    diskFull, // no room left: the disk is full, the quota used up, or the file system's largest file reached
    writeError, // any other error of the system
    noMemory, // the index could not grow
};

// The reason of the last refusal (none for a null writer or when every frame
// was taken): a recording tells the user at once when the disk is full.
AviRefusal aviLastRefusal(const AviWriter* writer);

// Frames aviWriteFrame refused so far (0 for a null writer): a recording
// that lost frames to a full disk or the size limit says so at its end.
uint32_t aviRefusedFrames(const AviWriter* writer);

// Writes the index and the final header, closes the file and frees the
// writer. Null gives 0; otherwise 0, or -1 when the index or header could not
// be written. A file that filled the disk is finished all the same: when the
// last RIFF's index finds no room, the last frames give theirs up for it.
int aviClose(AviWriter* writer);
