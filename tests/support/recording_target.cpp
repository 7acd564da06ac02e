/*
 * Stands in for a window that receives messages. Post and Send both go through record, which runs
 * the optional handler and then appends the message under lock_. A condition variable lets waitFor
 * block until enough messages with a given number have arrived. Only a send returns the handler's
 * result.
 */
#include "tests/support/recording_target.h"

namespace testing_support {

bool RecordingTarget::Post(UINT msg, WPARAM wParam, LPARAM lParam)
{
    record({msg, wParam, lParam, false});
    return true;
}

LRESULT RecordingTarget::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return record({msg, wParam, lParam, true});
}

void RecordingTarget::setHandler(std::function<LRESULT(const RecordedMessage&)> handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = std::move(handler);
}

LRESULT RecordingTarget::record(const RecordedMessage& message)
{
    std::function<LRESULT(const RecordedMessage&)> handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The handler is copied under the lock and called outside it. It can therefore post or
        // send to this target again, or replace itself, without deadlocking.
        handler = handler_;
    }
    LRESULT result = handler ? handler(message) : 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A message is recorded only after its handler returns, so waitFor never wakes while that
        // handler is still running.
        messages_.push_back(message);
    }
    arrived_.notify_all();
    return result;
}

std::vector<RecordedMessage> RecordingTarget::messages() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
}

std::vector<RecordedMessage> RecordingTarget::messages(UINT msg) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& m : messages_) {
        if (m.msg == msg) {
            out.push_back(m);
        }
    }
    return out;
}

size_t RecordingTarget::count(UINT msg) const
{
    return messages(msg).size();
}

void RecordingTarget::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    messages_.clear();
}

bool RecordingTarget::waitFor(UINT msg, size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked before any wait, so messages that already arrived count. The result
    // is false only when fewer than n were recorded before the timeout, counting everything since
    // the last clear.
    return arrived_.wait_for(guard, timeout, [&] {
        size_t found = 0;
        for (const RecordedMessage& m : messages_) {
            found += (m.msg == msg);
        }
        return found >= n;
    });
}

} // namespace testing_support
