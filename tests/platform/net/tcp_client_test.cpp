/*
 * Tests TcpClient against a LoopbackListener playing the server: a byte each way and the end of
 * the connection, connects that fail on a refused port or an unusable address, and abort() called
 * from a second thread. The listener's accept follows client.connect in each test, since the
 * connection waits in the listen backlog until it is accepted.
 */
#include "platform/net/tcp_client.h"
#include "tests/platform/net/loopback_listener.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace std::chrono_literals;
using net::TcpClient;
using testing_support::LoopbackListener;

TEST(TcpClient, ExchangesBytesAndSeesTheEnd)
{
    LoopbackListener peer;
    ASSERT_NE(peer.port(), 0);
    TcpClient client;
    ASSERT_TRUE(client.create());
    ASSERT_TRUE(client.connect("127.0.0.1", peer.port(), 2s));
    ASSERT_TRUE(peer.accept(2s));

    EXPECT_EQ(client.waitReadable(100us), TcpClient::Wait::Timeout);
    ASSERT_TRUE(peer.write("\x05"));
    ASSERT_EQ(client.waitReadable(5s), TcpClient::Wait::Readable);
    uint8_t byte = 0;
    EXPECT_EQ(client.receive(&byte, 1), 1);
    EXPECT_EQ(byte, 5);

    const uint8_t keepAlive = 100;
    EXPECT_TRUE(client.send(&keepAlive, 1));
    EXPECT_EQ(peer.readByte(2s), 100);

    peer.closePeer();
    // After the peer closes, the client turns readable and receive returns 0 for the end of the
    // connection.
    ASSERT_EQ(client.waitReadable(5s), TcpClient::Wait::Readable);
    EXPECT_EQ(client.receive(&byte, 1), 0);
}

TEST(TcpClient, ConnectionToAClosedPortFails)
{
    LoopbackListener peer;
    const uint16_t port = peer.port();
    // The port came from a real listener that no longer listens, so a connect to it is refused.
    peer.closeListener();
    TcpClient client;
    ASSERT_TRUE(client.create());
    EXPECT_FALSE(client.connect("127.0.0.1", port, 2s));
    EXPECT_FALSE(client.connect("no address", port, 2s));
}

TEST(TcpClient, AbortFromAnotherThreadEndsEveryWait)
{
    struct Case {
        const char* name;
        std::function<bool(TcpClient&)> wait; // true when it ended as an abort should end it
    };
    const Case cases[] = {
        {"waitReadable", [](TcpClient& c) { return c.waitReadable(30s) == TcpClient::Wait::Aborted; }},
        {"receive",
            [](TcpClient& c) {
                uint8_t b;
                return c.receive(&b, 1) == -1;
            }},
        {"pause", [](TcpClient& c) { return !c.pause(30s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackListener peer;
        TcpClient client;
        ASSERT_TRUE(client.create());
        ASSERT_TRUE(client.connect("127.0.0.1", peer.port(), 2s));
        ASSERT_TRUE(peer.accept(2s));
        // The abort comes about 50 ms in, after the wait below has begun; each wait is given 30 s,
        // so the 10 s bound shows it was the abort that ended it.
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms);
            client.abort();
        });
        const auto began = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.wait(client));
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        // Nothing works after an abort, a new connection included.
        const uint8_t b = 100;
        EXPECT_FALSE(client.send(&b, 1));
        EXPECT_FALSE(client.pause(1ms));
        // create succeeds again, yet the connect after it must still fail: the abort outlasts the
        // socket it ended.
        ASSERT_TRUE(client.create());
        EXPECT_FALSE(client.connect("127.0.0.1", peer.port(), 2s));
    }
}
