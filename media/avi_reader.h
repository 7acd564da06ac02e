// What a gallery needs of a video file without playing it: its length and
// its first picture. Our recordings are AVI files of JPEG frames (MJPG), so
// the first frame's bytes are a JPEG file of their own and the length is in
// the headers: the OpenDML frame count of a file past its first RIFF, else
// the stream's length, else the main header's count. A file cut short (a
// crash, a power cut) has no counts yet: its frame chunks are counted
// instead, RIFF after RIFF, up to a bound.
//
// The file comes from the save folder, where anything may lie: every field
// is checked against the file's size before it is used, every read is
// bounded, and a file that is not an AVI file is refused, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct AviSummary {
    int32_t width = 0;
    int32_t height = 0;
    char compressor[5] = {}; // "MJPG" for ours
    uint64_t frames = 0;
    int64_t lengthMs = -1; // -1: unknown (no rate, or too many chunks to count)
    bool counted = false; // the frames were counted, the headers had no count
};

// Where the bytes come from: a file or, for tests and the fuzzer, memory.
struct AviSource {
    uint64_t size = 0;
    // Reads exactly n bytes at offset; false when it cannot.
    std::function<bool(uint64_t offset, void* data, size_t n)> read;
};

namespace avi_reader {

// The largest first frame handed out; a larger chunk is no picture of ours.
constexpr size_t kMaxFrameBytes = 16u << 20;
// The largest header list read whole.
constexpr uint32_t kMaxHeaderListBytes = 1u << 20;
// Chunks looked at when a file cut short must be counted (about an hour
// and a half at 30 frames a second, read in a few tenths of a second).
constexpr uint64_t kMaxCountedChunks = 200000;

} // namespace avi_reader

// Reads the headers of source; firstFrame, when given, receives the bytes of
// the first video frame that has any (empty when none is found). False when
// source is no AVI file with a video stream.
bool ReadAviSummary(const AviSource& source, AviSummary& summary, std::string* firstFrame = nullptr);

// The same for the file at path (UTF-8); false also when it cannot be read.
bool ReadAviFile(const std::string& path, AviSummary& summary, std::string* firstFrame = nullptr);

// The same with the frame numbered index (0: the first frame with any
// bytes) in place of the first; empty when the file has no such frame.
// Frames are looked for within kMaxCountedChunks chunks.
bool ReadAviSummaryAt(const AviSource& source, AviSummary& summary, std::string* frame, uint64_t index);
bool ReadAviFileAt(const std::string& path, AviSummary& summary, std::string* frame, uint64_t index);
