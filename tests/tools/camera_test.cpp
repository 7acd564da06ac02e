// The stand-in camera, as the rest of the tests rely on it.
#include "tests/tools/camera_process.h"
#include "tools/camera/test_pattern.h"
#include "wifi/frame_cutter.h"
#include "wifi/http_request.h"
#include "wifi/jpeg_decoder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using testing_support::CameraProcess;

namespace {

// Strict settings make comments and any text after the value fail the parse; the error text is
// dropped and only success or failure is returned.
bool parseStrict(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// A failed request or parse is marked with the query but does not stop the test, which then goes
// on with a null value.
Json::Value request(const CameraProcess& camera, const std::string& query)
{
    std::string body;
    EXPECT_TRUE(httpRequest(body, 2, camera.url("/?action=" + query), u"", u"get")) << query;
    Json::Value value;
    EXPECT_TRUE(parseStrict(body, value)) << body;
    return value;
}

// The sizes of the pictures of a short stream.
std::vector<std::pair<int, int>> streamedSizes(const CameraProcess& camera)
{
    // The stream is expected to end by itself within the 10 second wait; the camera is started
    // with --end-after.
    std::string body;
    EXPECT_TRUE(httpRequest(body, 10, camera.url("/?action=stream"), u"", u"get"));
    std::vector<std::pair<int, int>> sizes;
    size_t from = 0;
    // Each picture is found by its start marker and then skipped up to its end marker, so bytes
    // inside a picture are not taken as a new start; with no end marker, from becomes npos and the
    // loop stops.
    while ((from = body.find("\xFF\xD8", from)) != std::string::npos) {
        if (const auto size = readJpegSize(body.data() + from, body.size() - from)) {
            sizes.emplace_back(size->width, size->height);
        }
        from += 2;
        from = body.find("\xFF\xD9", from);
    }
    return sizes;
}

TEST(Camera, DescribesItselfAndChangesItsPictureSize)
{
    CameraProcess camera;
    // The middle entry of the list is empty: getInfo must still report three entries, the second
    // an empty string, and --end-after 2 is what the two-picture streams below expect.
    ASSERT_TRUE(camera.start({"--resolutions", "320x240,,160x120", "--resolution", "160x120", "--device-name",
        "ENDO-Dual-2", "--fps", "0", "--end-after", "2"}));
    Json::Value info = request(camera, "getInfo");
    ASSERT_TRUE(info["support_resolutions"].isArray());
    ASSERT_EQ(info["support_resolutions"].size(), 3u);
    EXPECT_EQ(info["support_resolutions"][1].asString(), "");
    EXPECT_EQ(info["resolution"].asString(), "160x120");
    EXPECT_EQ(info["stream_type"].asString(), "MJPG");
    EXPECT_EQ(info["device_name"].asString(), "ENDO-Dual-2");
    EXPECT_TRUE(info["fps"].isInt());
    for (const char* key : {"wifissid", "password", "version"}) {
        EXPECT_TRUE(info[key].isString()) << key;
    }
    // Both pictures must already use 160x120, the size chosen at start rather than the first
    // listed.
    EXPECT_EQ(streamedSizes(camera), (std::vector<std::pair<int, int>> {{160, 120}, {160, 120}}));

    EXPECT_EQ(request(camera, "setResolution&width_height=320x240")["result"].asInt(), 0);
    EXPECT_EQ(request(camera, "getInfo")["resolution"].asString(), "320x240");
    EXPECT_EQ(streamedSizes(camera), (std::vector<std::pair<int, int>> {{320, 240}, {320, 240}}));
    // A size outside the list is refused with a nonzero result.
    EXPECT_NE(request(camera, "setResolution&width_height=999x1")["result"].asInt(), 0);
}

// Large pictures for long recordings: padded to the size asked for, and still
// pictures that a decoder reads, with their frame number.
TEST(Camera, PadsItsPicturesToTheSizeAskedFor)
{
    CameraProcess camera;
    ASSERT_TRUE(
        camera.start({"--resolutions", "160x120", "--fps", "0", "--end-after", "2", "--picture-bytes", "300000"}));
    std::string body;
    ASSERT_TRUE(httpRequest(body, 10, camera.url("/?action=stream"), u"", u"get"));
    size_t pictures = 0;
    // Each picture runs from its start marker through its end marker (the +2 keeps the end
    // marker's two bytes); the next search starts two bytes in.
    for (size_t from = body.find("\xFF\xD8"); from != std::string::npos; from = body.find("\xFF\xD8", from + 2)) {
        const std::string jpeg = body.substr(from, body.find("\xFF\xD9", from) + 2 - from);
        // Padding may overshoot the asked size by at most 3 bytes: 300000 to 300003.
        EXPECT_GE(jpeg.size(), 300000u);
        EXPECT_LE(jpeg.size(), 300003u);
        // Frame numbers count from 0, so the n-th picture carries n.
        EXPECT_EQ(camera::patternFrameNumber(jpeg), pictures);
        size_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_NE(decodeJpegToBgr(jpeg.data(), jpeg.size(), size, width, height), nullptr);
        // 160 × 120 pixels × 3 bytes of BGR is 57600 bytes.
        EXPECT_EQ(size, 160u * 120u * 3u);
        ++pictures;
    }
    EXPECT_EQ(pictures, 2u);
}

TEST(Camera, TakesANewNetworkNameAndPassword)
{
    CameraProcess camera;
    ASSERT_TRUE(camera.start());
    // The stray '%' at the end of the name is expected to be dropped: getInfo reports "endo-net".
    EXPECT_EQ(request(camera, "wifiSet&wifissid=endo-net%&password=secret99")["result"].asInt(), 0);
    const Json::Value info = request(camera, "getInfo");
    EXPECT_EQ(info["wifissid"].asString(), "endo-net");
    EXPECT_EQ(info["password"].asString(), "secret99");
}

TEST(Camera, SpoilsItsRepliesWhenAsked)
{
    for (const char* fault : {"comment", "truncated", "array"}) {
        // A fresh camera per fault; the previous one is stopped as it goes out of scope.
        CameraProcess camera;
        ASSERT_TRUE(camera.start({"--json-fault", fault}));
        std::string body;
        EXPECT_TRUE(httpRequest(body, 2, camera.url("/?action=getInfo"), u"", u"get"));
        Json::Value value;
        EXPECT_TRUE(!parseStrict(body, value) || !value.isObject()) << fault << ": " << body;
    }
    CameraProcess camera;
    ASSERT_TRUE(camera.start({"--json-fault", "no-result"}));
    std::string body;
    EXPECT_TRUE(httpRequest(body, 2, camera.url("/?action=setResolution&width_height=640x480"), u"", u"get"));
    // With no-result the reply is exactly an empty object, without a result field.
    EXPECT_EQ(body, "{}");
}

int connectTo(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

int receiveByte(int s)
{
    // Waits up to 5000 ms; -1 on timeout, error or a closed connection (recv gives 0), which no
    // byte value 0 to 255 can be mistaken for.
    pollfd fd {s, POLLIN, 0};
    unsigned char byte = 0;
    if (::poll(&fd, 1, 5000) != 1 || ::recv(s, &byte, 1, 0) != 1) {
        return -1;
    }
    return byte;
}

TEST(Camera, EventChannelCountsKeepAlivesAndSendsEvents)
{
    CameraProcess camera;
    // The two listed events are expected as the bytes 5 and 6 right after connecting.
    ASSERT_TRUE(camera.start({"--events", "0:5,50:6"}));
    const int s = connectTo(camera.eventPort());
    ASSERT_GE(s, 0);
    EXPECT_EQ(receiveByte(s), 5);
    EXPECT_EQ(receiveByte(s), 6);
    const unsigned char keepAlive = 100;
    ASSERT_EQ(::send(s, &keepAlive, 1, 0), 1);
    ASSERT_EQ(::send(s, &keepAlive, 1, 0), 1);
    // Two keep-alives sent, so the second "keepalive " line must read "keepalive 2".
    EXPECT_EQ(camera.waitForLine("keepalive ", 2), "keepalive 2");
    ASSERT_TRUE(camera.command("event 4"));
    EXPECT_EQ(receiveByte(s), 4);
    ASSERT_TRUE(camera.command("close-events"));
    // After close-events the camera closes the connection, so the read gets end of stream.
    EXPECT_EQ(receiveByte(s), -1);
    ::close(s);

    // The next connection is served, and counts afresh.
    const int again = connectTo(camera.eventPort());
    ASSERT_GE(again, 0);
    EXPECT_EQ(receiveByte(again), 5);
    ASSERT_EQ(::send(again, &keepAlive, 1, 0), 1);
    // The lines so far are "keepalive 1", "keepalive 2", and now the new connection's own count:
    // the third line is "keepalive 1".
    EXPECT_EQ(camera.waitForLine("keepalive ", 3), "keepalive 1");
    ::close(again);
    // One "event-closed" line per connection, two in all.
    EXPECT_TRUE(camera.waitForLine("event-closed", 2).has_value());
}

} // namespace
