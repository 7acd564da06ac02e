#include "app/latest_frame.h"

#include <atomic>
#include <utility>

bool LatestFrame::publish(std::string& frame)
{
    Buffer buffer;
    {
        sys::MutexLock guard(lock_);
        buffer = std::move(spare_);
    }
    if (!buffer) {
        buffer = std::make_shared<std::string>();
    }
    buffer->swap(frame);
    Buffer previous;
    bool announce = false;
    bool reusable = false;
    {
        sys::MutexLock guard(lock_);
        previous = std::exchange(newest_, std::move(buffer));
        ++published_;
        announce = !announced_;
        announced_ = true;
        reusable = exclusive(previous);
    }
    if (!reusable) {
        previous.reset(); // freed by its last reader, outside the lock
    }
    // The frame before, read by nobody: its capacity goes to the producer
    // when that has less, the rest is kept for the next frame.
    if (previous && previous->capacity() > frame.capacity()) {
        previous->swap(frame);
    }
    frame.clear();
    if (previous) {
        sys::MutexLock guard(lock_);
        recycle(previous);
    }
    return announce;
}

bool LatestFrame::take(Frame& held)
{
    Buffer returned; // let go after the lock, should it be the last hold
    sys::MutexLock guard(lock_);
    announced_ = false;
    if (taken_ == published_) {
        return false;
    }
    taken_ = published_;
    returned = std::const_pointer_cast<std::string>(std::exchange(held, newest_));
    recycle(returned);
    return true;
}

LatestFrame::Frame LatestFrame::newest() const
{
    sys::MutexLock guard(lock_);
    return newest_;
}

void LatestFrame::giveBack(Frame& frame)
{
    Buffer returned = std::const_pointer_cast<std::string>(std::move(frame));
    frame.reset();
    sys::MutexLock guard(lock_);
    recycle(returned);
}

void LatestFrame::clear()
{
    Buffer dropped; // let go after the lock, should it be the last hold
    sys::MutexLock guard(lock_);
    dropped = std::move(newest_);
    newest_.reset();
    taken_ = published_;
    recycle(dropped);
}

void LatestFrame::unannounce()
{
    sys::MutexLock guard(lock_);
    announced_ = false;
}

uint64_t LatestFrame::published() const
{
    sys::MutexLock guard(lock_);
    return published_;
}

bool LatestFrame::exclusive(const Buffer& buffer) const
{
    // A count of one: nobody else holds the buffer, and nobody can get it
    // again but through newest_, which is another one. The fence orders the
    // last reader's reads (its release of the count) before the producer's
    // next writes into it.
    if (!buffer || buffer == newest_ || buffer.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

void LatestFrame::recycle(Buffer& buffer)
{
    // One spare is enough; the one with more room stays.
    if (exclusive(buffer) && (!spare_ || spare_->capacity() < buffer->capacity())) {
        spare_ = std::move(buffer);
    }
}
