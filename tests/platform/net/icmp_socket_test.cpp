#include "platform/net/icmp_socket.h"
#include "tests/platform/net/netns.h"

#include <gtest/gtest.h>

#include <cstring>

using net::IcmpKind;
using net::IcmpSocket;
using testing_support::kNamespaceUnavailable;
using testing_support::RunInNetworkNamespace;
using testing_support::SetPingGroupRange;
using testing_support::Shell;

namespace {

// Sends an echo request with sequence 7 to loopback and checks the reply as
// receive() presents it. 0 on success, else the step that failed.
int echoOverLoopback(IcmpSocket& socket)
{
    uint8_t request[16] = {8, 0}; // the kernel fills in identifier and checksum
    request[6] = 7;
    if (!socket.sendTo(request, sizeof request, "127.0.0.1"))
        return 10;
    uint8_t buffer[256];
    for (int tries = 0; tries < 8; ++tries) {
        if (socket.waitReadable(1000) != net::WaitResult::Readable)
            return 11;
        const ptrdiff_t n = socket.receive(buffer, sizeof buffer);
        if (n < 20 + 16 || buffer[20] != 0)
            continue; // not the echo reply
        uint16_t id;
        std::memcpy(&id, buffer + 24, 2);
        if (buffer[0] != 0x45 || buffer[8] != 64 || buffer[9] != 1)
            return 12; // header not as a raw socket would give it
        if (id != socket.identifier(0x1234) || buffer[26] != 7)
            return 13;
        return 0;
    }
    return 14;
}

} // namespace

TEST(IcmpSocket, DatagramSocketWhereTheGroupIsAdmitted)
{
    const int result = RunInNetworkNamespace([] {
        if (!Shell("ip link set lo up") || !SetPingGroupRange("0 2147483647"))
            return kNamespaceUnavailable;
        IcmpSocket socket;
        if (!socket.open(IcmpSocket::Mode::DatagramOnly) || socket.kind() != IcmpKind::Datagram)
            return 1;
        // The kernel chose the identifier; ours is not used.
        if (socket.identifier(0x1234) == 0x1234 && socket.identifier(0x4321) == 0x4321)
            return 2;
        return echoOverLoopback(socket);
    });
    if (result == kNamespaceUnavailable)
        GTEST_SKIP() << "no network namespace";
    EXPECT_EQ(result, 0);
}

TEST(IcmpSocket, NoDatagramSocketWhereNoGroupIsAdmitted)
{
    const int result = RunInNetworkNamespace([] {
        if (!SetPingGroupRange("1 0"))
            return kNamespaceUnavailable;
        IcmpSocket socket;
        if (socket.open(IcmpSocket::Mode::DatagramOnly) || socket.kind() != IcmpKind::None)
            return 1;
        // Auto still finds the raw socket when the process holds CAP_NET_RAW.
        IcmpSocket raw;
        const bool haveRaw = raw.open(IcmpSocket::Mode::RawOnly);
        if (socket.open() != haveRaw)
            return 2;
        return 0;
    });
    if (result == kNamespaceUnavailable)
        GTEST_SKIP() << "no network namespace";
    EXPECT_EQ(result, 0);
}

TEST(IcmpSocket, RawSocketPresentsTheReplyAfterItsHeader)
{
    IcmpSocket socket;
    if (!socket.open(IcmpSocket::Mode::RawOnly))
        GTEST_SKIP() << "no CAP_NET_RAW";
    EXPECT_EQ(socket.kind(), IcmpKind::Raw);
    EXPECT_EQ(socket.identifier(0x1234), 0x1234);
    // A raw socket sends what it is given: set an identifier ourselves.
    uint8_t request[16] = {8, 0, 0, 0, 0x34, 0x12, 0, 7};
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof request; i += 2)
        sum += static_cast<uint32_t>(request[i] | request[i + 1] << 8);
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    request[2] = static_cast<uint8_t>(~sum & 0xFF);
    request[3] = static_cast<uint8_t>(~sum >> 8 & 0xFF);
    ASSERT_TRUE(socket.sendTo(request, sizeof request, "127.0.0.1"));
    uint8_t buffer[256];
    bool replied = false;
    for (int tries = 0; tries < 8 && !replied; ++tries) {
        ASSERT_EQ(socket.waitReadable(1000), net::WaitResult::Readable);
        const ptrdiff_t n = socket.receive(buffer, sizeof buffer);
        replied = n >= 36 && buffer[20] == 0 && buffer[24] == 0x34 && buffer[25] == 0x12 && buffer[27] == 7;
    }
    EXPECT_TRUE(replied);
}

TEST(IcmpSocket, SendingToAnAddressThatIsNoAddressFails)
{
    IcmpSocket socket;
    if (!socket.open())
        GTEST_SKIP() << "no ICMP socket allowed";
    const uint8_t request[8] = {8};
    EXPECT_FALSE(socket.sendTo(request, sizeof request, "camera.local"));
}
