// A message target that stands in for a window: it records every message
// posted or sent to it, answers sends with a chosen result, and lets a test
// wait for a message to arrive.
#pragma once

#include "platform/system/message_target.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support {

struct RecordedMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool sent; // SendMessage rather than PostMessage
};

class RecordingTarget : public sys::MessageTarget {
public:
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Runs on the sender's thread for each message, posted or sent, before it
    // is recorded; its result answers a send.
    void setHandler(std::function<LRESULT(const RecordedMessage&)> handler);

    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedMessage> messages(UINT msg) const;
    size_t count(UINT msg) const;
    void clear();

    // Waits until at least n messages numbered msg have arrived.
    bool waitFor(UINT msg, size_t n, std::chrono::milliseconds timeout);

private:
    LRESULT record(const RecordedMessage& message);

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<RecordedMessage> messages_;
    std::function<LRESULT(const RecordedMessage&)> handler_;
};

} // namespace testing_support
