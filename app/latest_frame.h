// The newest picture of the camera in use, handed from the thread that makes
// it to the threads that show, record or save it. Both camera kinds use it:
// the WiFi receiver publishes every JPEG frame it cuts, the USB capture
// thread every frame it encodes for a recording.
//
// Newest frame wins: a frame published replaces the one before, whether or
// not anyone took that one. No bytes are copied on the way. A frame is held
// as a shared, read-only buffer; publish swaps the producer's bytes into a
// buffer of its own, and the readers get that buffer:
//   - take: the live view, once per announcement. Its previous frame goes
//     back, to be filled by the producer again once nobody reads it.
//   - newest: whoever needs the newest frame once more without taking it
//     (the WiFi recording clock appends it every tick; the USB recording
//     appends the frame it just published).
// The producer's own string gets the capacity of such a returned buffer, so
// that in the steady state no frame allocates.
//
// Announcements: publish tells the producer whether to announce the frame
// (true unless an announcement is still waiting to be taken), so at most one
// message waits for the view at a time; take ends the waiting one. A producer
// whose announcement did not go out calls unannounce, so that the next frame
// is announced again.
//
// Thread-safe. The lock is held for a pointer swap or a counter only, never
// while bytes are read or written, and no other lock is taken under it:
// callers may hold their own locks (AppContext::frameLock) around any call.
#pragma once

#include "platform/system/thread_annotations.h"

#include <cstdint>
#include <memory>
#include <string>

class LatestFrame {
public:
    // A published frame: its bytes never change while anyone holds it.
    using Frame = std::shared_ptr<const std::string>;

    LatestFrame() = default;
    LatestFrame(const LatestFrame&) = delete;
    LatestFrame& operator=(const LatestFrame&) = delete;

    // Makes frame's bytes the newest frame. frame is left empty, with the
    // capacity of an older frame nobody reads any more when there is one.
    // Returns whether to announce it.
    bool publish(std::string& frame) EXCLUDES(lock_);
    bool publish(std::string&& frame) EXCLUDES(lock_) { return publish(frame); }

    // The live view's side. Replaces held by the newest frame and ends the
    // waiting announcement; held's frame goes back for reuse. Returns false,
    // held unchanged, when nothing was published since the last take.
    bool take(Frame& held) EXCLUDES(lock_);

    // The newest frame, or null before the first; takes nothing.
    Frame newest() const EXCLUDES(lock_);

    // A frame got from newest that its holder is done with, for reuse.
    void giveBack(Frame& frame) EXCLUDES(lock_);

    // The announcement of the frame just published did not go out: the next
    // frame is announced.
    void unannounce() EXCLUDES(lock_);

    // Forgets the newest frame: a camera starts, and until its first frame
    // there is none (a recording must not begin with the picture of the
    // camera before). A frame held stays its holder's.
    void clear() EXCLUDES(lock_);

    // Frames published so far.
    uint64_t published() const EXCLUDES(lock_);

private:
    using Buffer = std::shared_ptr<std::string>;
    // Whether nobody but the caller holds buffer, and it is not the newest.
    bool exclusive(const Buffer& buffer) const REQUIRES(lock_);
    // Keeps buffer as the spare when nobody else holds it (buffer is then
    // left null); a buffer not kept is freed by its holder.
    void recycle(Buffer& buffer) REQUIRES(lock_);

    mutable sys::Mutex lock_;
    Buffer newest_ GUARDED_BY(lock_);
    Buffer spare_ GUARDED_BY(lock_); // held by nobody else; its bytes are stale
    uint64_t published_ GUARDED_BY(lock_) = 0;
    uint64_t taken_ GUARDED_BY(lock_) = 0; // published_ at the last take
    bool announced_ GUARDED_BY(lock_) = false; // an announcement waits for take
};
