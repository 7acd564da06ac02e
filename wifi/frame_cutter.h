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
// A frame whose start marker is followed by JPEG segments (a marker with a
// length) is read as a picture: its header segments are passed over by their
// lengths, so that an embedded thumbnail's own start and end markers do not
// end it, and a start marker met before its end means that the picture was
// cut off and a new one began. A cut-off picture is dropped (and counted),
// never joined to the next; cutting goes on at the new start marker. Bytes
// that do not read as segments after a start marker are cut as above.
//
// The state belongs to the one stream receiver and survives a restart of the
// stream, so that a frame cut off by a broken connection is continued by the
// next connection's bytes up to its first end marker.
#pragma once

#include <chrono>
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

// How far the pending frame has been read.
struct FrameLayout {
    enum class Part : uint8_t {
        Unknown, // just after the start marker: segments or not?
        Plain, // no segments: the frame ends at the next end marker
        Segments, // header segments, passed over by their lengths
        Entropy, // after a start of scan: an end marker ends it, a start marker cuts it off
    };
    enum class Next : uint8_t { Marker, MarkerCode, LengthHigh, LengthLow, Skip };
    Part part = Part::Unknown;
    Next next = Next::Marker; // in Unknown and Segments: what the next byte is
    bool scan = false; // the segment being read is a start of scan
    bool application = false; // ... an application segment (APP0 to APP15)
    uint8_t lengthHigh = 0;
    // Bytes of the segment still to pass over. A start marker inside a
    // segment must be followed by its end marker there (an embedded
    // thumbnail); one that is not is the next picture's, met because this one
    // was cut off inside the segment.
    uint32_t skip = 0;
};

struct FrameCutterState {
    bool awaitingStart = true; // false: a frame has begun, its end marker is awaited
    int markerMatch = 0; // 1: the last byte the previous search looked at was a marker's 0xFF
    MarkerIndex markers; // of receiveBuffer
    FrameLayout layout; // of the pending frame
    uint64_t cutOffFrames = 0; // pictures dropped because a new one began before their end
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
