#include "platform/net/tcp_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using net::TcpClient;

namespace {

// A loopback listener on a free port.
class Listener {
public:
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0
            && getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (peer_ >= 0)
            close(peer_);
        if (fd_ >= 0)
            close(fd_);
    }
    uint16_t port() const { return port_; }
    int accept()
    {
        peer_ = ::accept(fd_, nullptr, nullptr);
        return peer_;
    }
    void closeListener()
    {
        close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

} // namespace

TEST(TcpClient, ExchangesBytesAndSeesTheEnd)
{
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    TcpClient client;
    ASSERT_TRUE(client.create());
    ASSERT_TRUE(client.connect("127.0.0.1", listener.port(), 2s));
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);

    EXPECT_EQ(client.waitReadable(100us), TcpClient::Wait::Timeout);
    ASSERT_EQ(write(peer, "\x05", 1), 1);
    ASSERT_EQ(client.waitReadable(5s), TcpClient::Wait::Readable);
    uint8_t byte = 0;
    EXPECT_EQ(client.receive(&byte, 1), 1);
    EXPECT_EQ(byte, 5);

    const uint8_t keepAlive = 100;
    EXPECT_TRUE(client.send(&keepAlive, 1));
    char got = 0;
    ASSERT_EQ(read(peer, &got, 1), 1);
    EXPECT_EQ(got, 100);

    shutdown(peer, SHUT_RDWR);
    ASSERT_EQ(client.waitReadable(5s), TcpClient::Wait::Readable);
    EXPECT_EQ(client.receive(&byte, 1), 0);
}

TEST(TcpClient, ConnectionToAClosedPortFails)
{
    Listener listener;
    const uint16_t port = listener.port();
    listener.closeListener();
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
        Listener listener;
        TcpClient client;
        ASSERT_TRUE(client.create());
        ASSERT_TRUE(client.connect("127.0.0.1", listener.port(), 2s));
        ASSERT_GE(listener.accept(), 0);
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms);
            client.abort();
        });
        const auto began = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.wait(client));
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        // Nothing works after an abort.
        const uint8_t b = 100;
        EXPECT_FALSE(client.send(&b, 1));
        EXPECT_FALSE(client.pause(1ms));
    }
}
