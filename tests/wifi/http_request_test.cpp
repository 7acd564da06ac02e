#include "tests/platform/net/loopback_listener.h"
#include "tests/tools/camera_process.h"
#include "wifi/http_request.h"
#include "wifi/http_transfer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using testing_support::CameraProcess;

namespace {

class HttpRequest : public testing::Test {
protected:
    // Runs once before the fixture's tests; the camera is kept in a static and deleted in
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        camera_ = new CameraProcess;
        ASSERT_TRUE(camera_->start());
    }
    static void TearDownTestSuite()
    {
        delete camera_;
        camera_ = nullptr;
    }
    static CameraProcess* camera_;
};

CameraProcess* HttpRequest::camera_ = nullptr;

struct RequestCase {
    const char* name;
    const char* path;
    std::u16string params;
    std::u16string method;
    // As the /echo path replies: the method, the request target, and any body after " body=".
    const char* seen; // the request as the server saw it
};

TEST_F(HttpRequest, BuildsTheRequestFromMethodAndParams)
{
    // The method is compared exactly: only lower-case "post" sends a POST. Any other value,
    // including "POST", gives a GET with the params appended to the URL.
    const RequestCase cases[] = {
        {"get without params leaves the URL alone", "/echo?action=x", u"", u"get", "GET /echo?action=x"},
        {"get appends the params after a question mark", "/echo", u"a=1&b=2", u"get", "GET /echo?a=1&b=2"},
        {"only lower-case post is a POST", "/echo", u"a=1", u"POST", "GET /echo?a=1"},
        {"post sends the params as the body", "/echo", u"a=1", u"post", "POST /echo body=a=1"},
        {"post leaves the URL unchanged", "/echo?k=v", u"x", u"post", "POST /echo?k=v body=x"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        EXPECT_TRUE(httpRequest(body, 2, camera_->url(c.path), c.params, c.method));
        EXPECT_EQ(body, c.seen);
    }
}

TEST_F(HttpRequest, StatusOf400OrMoreFailsEvenWithABody)
{
    std::string body;
    EXPECT_FALSE(httpRequest(body, 2, camera_->url("/?action=nothing"), u"", u"get"));
    // The reply body is stored even though the call reports failure.
    EXPECT_EQ(body, "unknown action"); // collected all the same
}

TEST_F(HttpRequest, BodyWithZeroBytesIsCollectedWhole)
{
    // The body is appended to, not replaced: the "kept:" prefix stays, and embedded zero bytes do
    // not shorten the result (12 bytes in all).
    std::string body = "kept:";
    EXPECT_TRUE(httpRequest(body, 2, camera_->url("/?action=binary"), u"", u"get"));
    EXPECT_EQ(body, std::string("kept:zu\0va\0\0", 12));
}

TEST(CollectBody, StopsTakingBytesPastTheReplyLimit)
{
    // Two bytes below the limit: the first call of 1 * 2 bytes fits exactly and returns 2. Once
    // the body is at kMaxReplyBytes, a call takes nothing and returns 0.
    std::string body(kMaxReplyBytes - 2, 'x');
    char bytes[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(collectBody(bytes, 1, 2, &body), 2u);
    EXPECT_EQ(body.size(), kMaxReplyBytes);
    EXPECT_EQ(collectBody(bytes, 1, 1, &body), 0u);
    EXPECT_EQ(body.size(), kMaxReplyBytes);
}

TEST_F(HttpRequest, ConcurrentRequestsAllSucceed)
{
    std::vector<std::thread> threads;
    std::atomic<int> succeeded {0};
    // Four threads making five requests each share the fixture's camera; all 20 must succeed with
    // a non-empty body.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                std::string body;
                if (httpRequest(body, 5, camera_->url("/?action=getInfo"), u"", u"get") && !body.empty()) {
                    ++succeeded;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(succeeded.load(), 20);
}

TEST(HttpRequestFailures, ServerThatNeverAnswersFailsAfterTheTimeLimit)
{
    CameraProcess camera;
    ASSERT_TRUE(camera.start({"--hang-replies"}));
    std::string body;
    const auto begin = std::chrono::steady_clock::now();
    // The server never replies, so the call must fail after at least 900 ms and before 10 s.
    EXPECT_FALSE(httpRequest(body, 1, camera.url("/?action=getInfo"), u"", u"get"));
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(HttpRequestFailures, ErrorStatusesAndRefusedConnectionsFail)
{
    CameraProcess camera;
    ASSERT_TRUE(camera.start({"--http-error", "503"}));
    std::string body;
    EXPECT_FALSE(httpRequest(body, 2, camera.url("/?action=getInfo"), u"", u"get"));

    // A port that nobody listens on: bound once for a number, then released.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    const std::u16string url = wifi::cameraUrl({"127.0.0.1", ntohs(address.sin_port), 0}, "/?action=getInfo");
    EXPECT_FALSE(httpRequest(body, 2, url, u"", u"get"));
}

// A failed request is one diagnostics line naming the address, the action
// and the cause; the WiFi settings request carries the password in its
// query, which must never reach that line.
TEST(HttpRequestFailures, AFailureIsReportedWithoutTheRequestParameters)
{
    CameraProcess camera;
    ASSERT_TRUE(camera.start({"--http-error", "503"}));
    std::string body;
    testing::internal::CaptureStderr();
    // One request carries the password in the URL query and one in POST params. Neither may leak
    // it, and each failure must give exactly one line.
    EXPECT_FALSE(httpRequest(body, 2, camera.url("/?action=wifiSet&wifissid=home%&password=s3cret-pw"), u"", u"get"));
    EXPECT_FALSE(httpRequest(body, 2, camera.url("/"), u"action=wifiSet&password=s3cret-pw", u"post"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    EXPECT_NE(said.find("(wifiSet) failed"), std::string::npos) << said;
    EXPECT_NE(said.find("HTTP status 503"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

    const struct {
        const char* url;
        const char* name;
    } names[] = {
        {"http://127.0.0.1:8080/?action=wifiSet&wifissid=a%&password=b", "http://127.0.0.1:8080/ (wifiSet)"},
        {"http://127.0.0.1:8080/?password=b&action=getInfo#x", "http://127.0.0.1:8080/ (getInfo)"},
        {"http://127.0.0.1:8080/?password=b", "http://127.0.0.1:8080/"},
        {"http://127.0.0.1:8080/path", "http://127.0.0.1:8080/path"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(wifi::RequestName(n.url), n.name);
    }
}

TEST(HttpRedirects, FollowedOnlyBackToTheCameraAndOverHttpOnly)
{
    // Where a hostile camera might send the program: a web server on another
    // port and one on another loopback host (both stand-in cameras, which
    // print every request they get), and an FTP port.
    CameraProcess otherPort;
    ASSERT_TRUE(otherPort.start());
    CameraProcess otherHost;
    ASSERT_TRUE(otherHost.start({"--address", "127.0.0.2"}));
    testing_support::LoopbackListener ftp;
    // The camera's own port, known before it starts.
    CameraProcess camera;
    ASSERT_TRUE(camera.start());
    const std::string port = std::to_string(camera.httpPort());
    camera.stop();

    struct Case {
        const char* name;
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {"another port", "http://127.0.0.1:" + std::to_string(otherPort.httpPort()) + "/?action=getInfo", false},
        {"another host", "http://127.0.0.2:" + std::to_string(otherHost.httpPort()) + "/?action=getInfo", false},
        {"ftp", "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/getInfo", false},
        {"the camera, by path", "/moved?action=getInfo", true},
        {"the camera, in full", "http://127.0.0.1:" + port + "/moved?action=getInfo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(camera.start({"--http-port", port, "--redirect", c.location, "--redirect-action", "getInfo"}));
        std::string body;
        // A redirect is followed only to a relative path or to the same host and port over http;
        // the followed reply must hold the getInfo content.
        EXPECT_EQ(httpRequest(body, 2, camera.url("/?action=getInfo"), u"", u"get"), c.followed);
        if (c.followed) {
            EXPECT_NE(body.find("support_resolutions"), std::string::npos) << body;
        }
        camera.stop();
    }
    // Neither other server may have logged any request, and the FTP listener must see no
    // connection within 100 ms.
    EXPECT_TRUE(otherPort.linesStartingWith("request").empty());
    EXPECT_TRUE(otherHost.linesStartingWith("request").empty());
    EXPECT_FALSE(ftp.pending(std::chrono::milliseconds(100)));
}

} // namespace
