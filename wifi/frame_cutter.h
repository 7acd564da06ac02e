// Cuts complete JPEG pictures out of a motion-JPEG byte stream.
//
// The stream's multipart headers are not read: a frame is the run of bytes
// from a start-of-image marker (0xFF 0xD8) to the next end-of-image marker
// (0xFF 0xD9), both included. Bytes arrive in deliveries of any size; each
// delivery is appended to receiveBuffer, and a frame is cut once the buffer
// holds at least one start and one end marker. A frame that begins in one
// delivery and ends in a later one is collected in partialFrame. Every frame
// is made of each of its bytes exactly once.
//
// The state belongs to the one stream receiver and survives a restart of the
// stream, so that a frame cut off by a broken connection is continued by the
// next connection's bytes up to its first end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wifi {

// Neither buffer is let grow past this; real frames are well below it.
inline constexpr size_t kMaxFrameBytes = size_t {16} << 20;

// Where the whole markers of receiveBuffer are, kept up to date as bytes are
// appended and removed. Counting the markers of the whole buffer on every
// delivery then costs only the look at the delivery's own new bytes, and the
// cutting passes find markers without searching the bytes again. A buffer
// changed outside cutFrames (emptied when the stream restarts) is indexed
// afresh.
class MarkerIndex {
public:
    // Before bytes are appended: re-index when buffer is not the one indexed.
    void resync(const std::string& buffer);
    // After bytes were appended to the indexed buffer.
    void extend(const std::string& buffer);
    // After buffer.erase(0, n).
    void removeFront(size_t n);

    // second: 0xD8 or 0xD9.
    size_t count(unsigned char second) const;
    // Position of the second byte of the first such marker whose 0xFF is at
    // or after from, or npos.
    size_t first(unsigned char second, size_t from) const;
    // Position of the second byte of the last such marker, or npos.
    size_t last(unsigned char second) const;

private:
    struct Positions {
        std::vector<uint64_t> at; // stream offsets of second bytes, ascending
        size_t head = 0; // entries before it have left the buffer
    };
    Positions& list(unsigned char second) { return second == 0xD8 ? starts_ : ends_; }
    const Positions& list(unsigned char second) const { return second == 0xD8 ? starts_ : ends_; }

    Positions starts_;
    Positions ends_;
    uint64_t base_ = 0; // stream offset of the buffer's first byte
    size_t length_ = 0; // bytes of the buffer indexed
};

struct FrameCutterState {
    bool awaitingStart = true; // false: a frame has begun, its end marker is awaited
    int markerMatch = 0; // 1: the last byte the previous search looked at was a marker's 0xFF
    MarkerIndex markers; // of receiveBuffer
};

// Called for each complete frame. fromPartial: the frame was completed from
// bytes of an earlier delivery (partialFrame), rather than cut in one piece.
using FrameSink = void (*)(void* context, const std::string& frame, bool fromPartial);

// Processes one delivery of n bytes. Frames are handed to sink in stream
// order; the frame passed is partialFrame itself, emptied after sink returns.
//
// Past limit bytes the pending frame can no longer end within the bound: it
// is dropped, and so is every byte of receiveBuffer before the last start
// marker (or all but a trailing 0xFF); cutting resumes at the next start
// marker.
void cutFrames(FrameCutterState& state, std::string& receiveBuffer, std::string& partialFrame, const char* data,
    size_t n, FrameSink sink, void* context, size_t limit = kMaxFrameBytes);

} // namespace wifi
