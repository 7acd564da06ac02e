#include "app/latest_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace {

// A frame too long for the string's inline storage, so that its bytes live
// in a buffer whose address tells whether they moved or were copied.
std::string Frame(char tag, size_t size = 4096)
{
    return std::string(size, tag);
}

} // namespace

TEST(LatestFrame, NewestWinsAndEachFrameIsTakenOnce)
{
    LatestFrame latest;
    LatestFrame::Frame held;
    EXPECT_FALSE(latest.take(held));
    EXPECT_EQ(latest.newest(), nullptr);

    latest.publish(Frame('a'));
    latest.publish(Frame('b'));
    EXPECT_EQ(latest.published(), 2u);
    ASSERT_TRUE(latest.take(held));
    EXPECT_EQ(*held, Frame('b'));
    // Nothing newer: held stays as it is.
    EXPECT_FALSE(latest.take(held));
    EXPECT_EQ(*held, Frame('b'));

    // newest leaves the frame to be taken.
    latest.publish(Frame('c'));
    EXPECT_EQ(*latest.newest(), Frame('c'));
    ASSERT_TRUE(latest.take(held));
    EXPECT_EQ(*held, Frame('c'));
}

TEST(LatestFrame, OneAnnouncementWaitsAtATime)
{
    LatestFrame latest;
    LatestFrame::Frame held;
    EXPECT_TRUE(latest.publish(Frame('a')));
    EXPECT_FALSE(latest.publish(Frame('b'))); // the first one's message still waits
    latest.take(held);
    EXPECT_TRUE(latest.publish(Frame('c')));
    // A message that did not go out keeps nothing waiting.
    latest.unannounce();
    EXPECT_TRUE(latest.publish(Frame('d')));
    // A take that finds nothing new still ends the waiting one.
    latest.take(held);
    EXPECT_FALSE(latest.take(held));
    EXPECT_TRUE(latest.publish(Frame('e')));
}

TEST(LatestFrame, BytesMoveWithoutCopiesAndBuffersAreReused)
{
    LatestFrame latest;
    LatestFrame::Frame held;
    std::string producer = Frame('a');
    const char* first = producer.data();
    latest.publish(producer);
    EXPECT_TRUE(producer.empty());
    EXPECT_EQ(latest.newest()->data(), first); // published by swap
    ASSERT_TRUE(latest.take(held));
    EXPECT_EQ(held->data(), first); // taken by swap

    // The producer fills its string again and again, the view takes every
    // frame, the recording clock reads one now and then: after the first
    // rounds no buffer is new, and the producer's string keeps a frame's
    // capacity.
    std::set<const char*> warmUp;
    for (int i = 0; i < 50; ++i) {
        producer.assign(4096, static_cast<char>('a' + i % 26));
        if (i < 10) {
            warmUp.insert(producer.data());
        } else {
            EXPECT_TRUE(warmUp.count(producer.data())) << "a new buffer in round " << i;
        }
        latest.publish(producer);
        if (i >= 2) {
            EXPECT_GE(producer.capacity(), 4096u) << "round " << i;
        }
        if (i % 3 == 0) {
            LatestFrame::Frame peeked = latest.newest();
            EXPECT_EQ((*peeked)[0], static_cast<char>('a' + i % 26));
            latest.giveBack(peeked);
            EXPECT_EQ(peeked, nullptr);
        }
        if (i % 2 == 0) {
            ASSERT_TRUE(latest.take(held));
        }
    }
}

TEST(LatestFrame, AFrameHeldIsNeverReused)
{
    LatestFrame latest;
    latest.publish(Frame('a'));
    const LatestFrame::Frame kept = latest.newest();
    LatestFrame::Frame held;
    std::string producer;
    for (int i = 0; i < 20; ++i) {
        producer.assign(4096, static_cast<char>('b' + i % 20));
        latest.publish(producer);
        latest.take(held);
    }
    EXPECT_EQ(*kept, Frame('a'));
    EXPECT_EQ(*held, Frame(static_cast<char>('b' + 19)));
}

// A producer, a view that takes and a clock that peeks, at once: every frame
// read is whole, and the view never sees an older frame after a newer one.
TEST(LatestFrame, ConcurrentPublishTakeAndPeek)
{
    LatestFrame latest;
    constexpr int kFrames = 20000;
    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    // "number:" and then one byte value throughout, of a length that changes.
    const auto make = [](int i, std::string& frame) {
        frame = std::to_string(i) + ":";
        frame.append(2000 + static_cast<size_t>(i % 7) * 100, static_cast<char>('a' + i % 26));
    };
    const auto number = [](const std::string& frame) {
        const size_t colon = frame.find(':');
        const int i = std::stoi(frame.substr(0, colon));
        const bool whole = frame.size() == colon + 1 + 2000 + static_cast<size_t>(i % 7) * 100
            && frame.find_first_not_of(static_cast<char>('a' + i % 26), colon + 1) == std::string::npos;
        return whole ? i : -1;
    };
    std::thread producer([&] {
        std::string frame;
        for (int i = 0; i < kFrames; ++i) {
            make(i, frame);
            latest.publish(frame);
        }
        done = true;
    });
    std::thread clock([&] {
        while (!done) {
            LatestFrame::Frame frame = latest.newest();
            if (frame && number(*frame) < 0) {
                ++torn;
            }
            latest.giveBack(frame);
        }
    });
    LatestFrame::Frame held;
    int last = -1;
    int backwards = 0;
    while (!done) {
        if (latest.take(held)) {
            const int i = number(*held);
            torn += i < 0 ? 1 : 0;
            backwards += i <= last ? 1 : 0;
            last = i;
        }
    }
    producer.join();
    clock.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards, 0);
    // The last frame published is the one the view holds at the end.
    latest.take(held);
    EXPECT_EQ(number(*held), kFrames - 1);
}
