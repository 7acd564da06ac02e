/*
 * Tests the ICMP echo probe at three levels: building requests and matching replies on raw bytes,
 * the pinger's wait loop driven by an endpoint that replays scripted datagrams at set delays, and
 * probeCamera end to end on loopback or inside a network namespace. The namespace tests run their
 * body in a child and report a code: 0 passes, kNamespaceUnavailable skips, and any other number
 * names the step that failed. There the test can drop root, narrow ping_group_range or add a veth
 * link without touching the host's network.
 */
#include "tests/platform/net/loopback_listener.h"
#include "tests/platform/net/netns.h"
#include "tests/support/temp_dir.h"
#include "wifi/probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::kNamespaceUnavailable;
using testing_support::RunInNetworkNamespace;
using testing_support::SetPingGroupRange;
using testing_support::Shell;

namespace {

// The identifier the scripted endpoint claims for any argument: datagrams carrying it count as the
// pinger's own, and kId + 1 as another program's.
constexpr uint16_t kId = 0x1234;

// A datagram as a raw socket hands it over: IPv4 header, then the ICMP
// message with a 32-byte payload.
std::vector<uint8_t> datagram(uint8_t type, uint16_t id, uint16_t sequence, size_t headerSize = 20)
{
    // The ICMP part is 44 bytes: type at 0, identifier at 4, sequence at 6 and a 4-byte stamp at
    // 8, the rest zero.
    std::vector<uint8_t> d(headerSize + 44, 0);
    // Version 4 in the high nibble, header length in 32-bit words in the low one: 20 gives 0x45,
    // 24 gives 0x46, so the matcher must skip 4 bytes of options to find the ICMP message.
    d[0] = static_cast<uint8_t>(0x40 | headerSize / 4);
    // Byte 8 is the time to live, which the reply test expects back as 61; byte 9 is the protocol,
    // 1 for ICMP.
    d[8] = 61;
    d[9] = 1;
    uint8_t* icmp = d.data() + headerSize;
    icmp[0] = type;
    // Identifier and sequence are copied in host byte order, the same order the layout test
    // expects of a built request.
    std::memcpy(icmp + 4, &id, 2);
    std::memcpy(icmp + 6, &sequence, 2);
    // A stamp 7 clock units in the past, so the reply's round trip comes out at 7 or more.
    const uint32_t stamp = pingClock() - 7;
    std::memcpy(icmp + 8, &stamp, 4);
    return d;
}

// Delivers scripted datagrams, each a given time after the request was sent.
class ScriptedEndpoint : public net::IcmpEndpoint {
public:
    // after counts from the most recent sendTo, not from the previous arrival.
    struct Arrival {
        std::chrono::milliseconds after;
        std::vector<uint8_t> bytes;
    };
    ScriptedEndpoint(std::vector<Arrival> script, bool sendWorks)
        : script_(script.begin(), script.end())
        , sendWorks_(sendWorks)
    {
    }

    uint16_t identifier(uint16_t) const override { return kId; }
    // Records the send moment every scripted delay counts from; returning false plays a send that
    // fails, as with no route.
    bool sendTo(const uint8_t*, size_t, const std::string&) override
    {
        sentAt_ = Clock::now();
        return sendWorks_;
    }
    // Sleeps to the front arrival's moment or to the timeout, whichever is first. Example: an
    // arrival 1200 ms after sending and a 1000 ms wait begun at the send sleeps the whole 1000 ms
    // and reports Timeout, leaving the datagram for a later wait; an empty script always times
    // out.
    net::WaitResult waitReadable(int timeoutMs) override
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (script_.empty() || sentAt_ + script_.front().after > until) {
            std::this_thread::sleep_until(until);
            return net::WaitResult::Timeout;
        }
        std::this_thread::sleep_until(sentAt_ + script_.front().after);
        return net::WaitResult::Readable;
    }
    ptrdiff_t receive(uint8_t* buffer, size_t capacity) override
    {
        // Nothing scripted reads as a failed receive.
        if (script_.empty())
            return -1;
        // Each call hands over one arrival whole; bytes past capacity are dropped, as a datagram
        // socket truncates.
        const std::vector<uint8_t> d = script_.front().bytes;
        script_.pop_front();
        const size_t n = std::min(capacity, d.size());
        std::memcpy(buffer, d.data(), n);
        return static_cast<ptrdiff_t>(n);
    }

private:
    std::deque<Arrival> script_;
    bool sendWorks_;
    // Default-constructed, it is the clock's epoch, so a wait before any send finds every arrival
    // already due.
    Clock::time_point sentAt_;
};

long msSince(Clock::time_point began)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
}

} // namespace

TEST(EchoRequest, LayoutInHostOrderWithAChecksumThatVerifiesToZero)
{
    const auto packet = buildEchoRequest(0x1234, 1, 0);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    uint16_t id, sequence;
    std::memcpy(&id, &packet[4], 2);
    std::memcpy(&sequence, &packet[6], 2);
    EXPECT_EQ(id, 0x1234);
    EXPECT_EQ(sequence, 1);
    for (size_t i = 8; i < packet.size(); ++i)
        EXPECT_EQ(packet[i], 0) << i;
    // The checksum is over the whole packet including its own field, so a correct one sums to
    // zero.
    EXPECT_EQ(icmpChecksum(packet.data(), packet.size()), 0);
    // And on the wire, as a peer sums it in network order.
    uint32_t sum = 0;
    for (size_t i = 0; i < packet.size(); i += 2)
        sum += static_cast<uint32_t>(packet[i] << 8 | packet[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

TEST(EchoReply, AcceptedOnlyForOurIdentifierTypeAndSequence)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // The ICMP part stops at 11 bytes, one short of the end of the 4-byte stamp at offset 8.
    std::vector<uint8_t> truncated = datagram(0, kId, 1);
    truncated.resize(20 + 11);
    const Case cases[] = {
        {"our echo reply", datagram(0, kId, 1), true},
        {"after a header with options", datagram(0, kId, 1, 24), true},
        {"destination unreachable", datagram(3, kId, 1), false},
        {"our own request", datagram(8, kId, 1), false},
        {"another program's reply", datagram(0, kId + 1, 1), false},
        {"an earlier sequence", datagram(0, kId, 2), false},
        {"cut off", truncated, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        PingReply reply;
        EXPECT_EQ(matchEchoReply(c.bytes.data(), c.bytes.size(), kId, 1, pingClock(), &reply), c.accepted) << c.name;
    }
    PingReply reply;
    const auto ours = datagram(0, kId, 1);
    ASSERT_TRUE(matchEchoReply(ours.data(), ours.size(), kId, 1, pingClock(), &reply));
    EXPECT_EQ(reply.sequence, 1);
    EXPECT_EQ(reply.dataBytes, 32u);
    EXPECT_EQ(reply.timeToLive, 61u);
    // The upper bound catches a round trip that wrapped around from a negative difference.
    EXPECT_GE(reply.roundTrip, 7u);
    EXPECT_LT(reply.roundTrip, 60000u);
}

TEST(IcmpPinger, WaitsPastUnrelatedMessagesButNotPastTheLimit)
{
    struct Case {
        const char* name;
        std::vector<ScriptedEndpoint::Arrival> script;
        bool sendWorks;
        bool answered;
        long atLeastMs;
    };
    // atLeastMs is the least time ping must take: a reply 1200 ms late must still be waited for at
    // least 900 ms before it is given up.
    const Case cases[] = {
        {"another program's reply, then ours",
            {{10ms, datagram(0, kId + 1, 1)}, {20ms, datagram(3, kId, 1)}, {30ms, datagram(0, kId, 1)}}, true, true, 0},
        {"ours 1200 ms late", {{1200ms, datagram(0, kId, 1)}}, true, false, 900},
        {"no route: sending fails", {{10ms, datagram(0, kId, 1)}}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A documentation address: nothing is sent to it, since the endpoint is scripted.
        IcmpPinger pinger("192.0.2.1", std::make_unique<ScriptedEndpoint>(c.script, c.sendWorks));
        ASSERT_TRUE(pinger.open());
        PingReply reply;
        const auto began = Clock::now();
        EXPECT_EQ(pinger.ping(&reply), c.answered);
        const long took = msSince(began);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LT(took, 3000);
        pinger.close();
        // Once closed, ping fails without waiting.
        EXPECT_FALSE(pinger.ping(&reply));
    }
}

// A close calls the wait off: it ends within a slice of the call, not at
// the echo's limit; a reply that comes first still counts.
TEST(IcmpPinger, AWaitCalledOffEndsAtOnce)
{
    for (const bool replies : {false, true}) {
        SCOPED_TRACE(replies ? "a reply at 20 ms" : "no reply");
        std::vector<ScriptedEndpoint::Arrival> script;
        if (replies) {
            script.push_back({20ms, datagram(0, kId, 1)});
        }
        IcmpPinger pinger("192.0.2.1", std::make_unique<ScriptedEndpoint>(script, true));
        ASSERT_TRUE(pinger.open());
        wifi::TransferAbort abort;
        std::thread closer([&] {
            std::this_thread::sleep_for(200ms);
            abort.abort();
        });
        PingReply reply;
        const auto began = Clock::now();
        EXPECT_EQ(pinger.ping(&reply, &abort), replies);
        const long took = msSince(began);
        closer.join();
        std::printf("ping called off at 200 ms: ended after %ld ms\n", took);
        // A reply at 20 ms ends the call before the abort at 200 ms; without one the call must end
        // within four abort-check slices of it.
        EXPECT_LT(took, replies ? 200 : 200 + 4 * kAbortCheckMs);
    }
}

TEST(ProbeCamera, LoopbackAnswers)
{
    if (!net::IcmpSocket().open())
        GTEST_SKIP() << "neither a raw nor a datagram ICMP socket is allowed here";
    EXPECT_TRUE(probeCamera("127.0.0.1"));
}

TEST(ProbeCamera, WithoutRawRightsTheDatagramSocketServes)
{
    const int result = RunInNetworkNamespace([] {
        // The whole group range lets the unprivileged user open a datagram ICMP socket.
        if (!Shell("ip link set lo up") || !SetPingGroupRange("0 2147483647"))
            return kNamespaceUnavailable;
        // Give up root, and with it CAP_NET_RAW.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return kNamespaceUnavailable;
        net::IcmpSocket raw;
        // If a raw socket still opens after root is given up, the fallback is not being tested:
        // code 1.
        if (raw.open(net::IcmpSocket::Mode::RawOnly))
            return 1;
        if (!probeCamera("127.0.0.1"))
            return 2;
        return 0;
    });
    if (result == kNamespaceUnavailable)
        GTEST_SKIP() << "no network namespace, or no way to drop root";
    EXPECT_EQ(result, 0);
}

TEST(ProbeCamera, WithoutAnyIcmpSocketAConnectionToTheCameraServesAndIsSaidOnce)
{
    // The diagnostics of the child, which runs in a namespace of its own.
    char errors[] = "/tmp/zuva-probe-errors-XXXXXX";
    const int errorsFd = ::mkstemp(errors);
    ASSERT_GE(errorsFd, 0);
    ::fchmod(errorsFd, 0666);
    // Low above high leaves the range empty, so no group may open a datagram ICMP socket.
    const int result = RunInNetworkNamespace([errorsFd] {
        // As on a machine whose ping_group_range excludes a normal user.
        if (!Shell("ip link set lo up") || !SetPingGroupRange("1 0"))
            return kNamespaceUnavailable;
        // A port nobody listens on, and the camera's web server, listening
        // before root is given up.
        testing_support::LoopbackListener nobody;
        const uint16_t port = nobody.port();
        // Taking a free port and closing it leaves a port whose connections are refused.
        nobody.closeListener();
        testing_support::LoopbackListener camera;
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return kNamespaceUnavailable;
        if (net::IcmpSocket().open())
            return 1;
        // The child's stderr goes to the temporary file, which the parent reads after the child
        // ends.
        if (::dup2(errorsFd, STDERR_FILENO) < 0)
            return kNamespaceUnavailable;
        // Two probes, so that a diagnostic repeated on each probe shows up twice.
        if (!probeCamera("127.0.0.1", camera.port()) || !probeCamera("127.0.0.1", camera.port()))
            return 2;
        // Nobody at the port: absent, at once.
        const auto began = Clock::now();
        if (probeCamera("127.0.0.1", port))
            return 3;
        // A refused connection must answer well within the echo's wait, under 1500 ms.
        return msSince(began) < 1500 ? 0 : 4;
    });
    const std::string said = testing_support::ReadFileBytes(errors);
    ::close(errorsFd);
    ::unlink(errors);
    if (result == kNamespaceUnavailable)
        GTEST_SKIP() << "no network namespace, or no way to drop root";
    EXPECT_EQ(result, 0);
    const std::string line = "probe: no ICMP socket may be opened";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    // First and last occurrence at the same place means the line was written exactly once.
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once: " << said;
}

// The camera and its link exist only inside the network namespace the test
// makes: no packet leaves it.
constexpr const char* kNamespacedCamera = "10.99.0.2";
constexpr const char* kNamespacedLink = "ip addr add 10.99.0.1/24 dev zv0";

TEST(ProbeCamera, NoRouteAnswersAtOnceAndADownLinkWithinTheLimit)
{
    const int result = RunInNetworkNamespace([] {
        // Only a down loopback: no route to the camera at all.
        auto began = Clock::now();
        // With only a down loopback there is no route, and the probe must fail within 500 ms.
        if (probeCamera(kNamespacedCamera))
            return 1;
        if (msSince(began) > 500)
            return 2;
        // The camera's link: routed, but its far end down.
        if (!Shell("ip link add zv0 type veth peer name zv1") || !Shell(kNamespacedLink)
            || !Shell("ip link set zv0 up"))
            return kNamespaceUnavailable;
        began = Clock::now();
        if (probeCamera(kNamespacedCamera))
            return 3;
        const long took = msSince(began);
        // Under 900 ms means the wait was cut short; over 3000 ms means it ran far past its limit.
        if (took < 900 || took > 3000)
            return 4;
        return 0;
    });
    if (result == kNamespaceUnavailable)
        GTEST_SKIP() << "no network namespace";
    EXPECT_EQ(result, 0);
}
