/*
 * Checks how the WiFi camera's JSON replies are read and turned into a format list. The first
 * tests feed bodies made here straight to parseCameraInfo, parseCameraResult, buildWifiFormats,
 * namesDualCamera and percentEncode. The fixture tests go through a CameraProcess whose answers
 * are shaped by options such as --json-fault, --set-result and --http-error. They reach it with
 * CHttpMjpegData::queryCameraInfo, setCameraResolution and setCameraWifi. Every fixture start
 * passes a resolution list with an empty entry, so every request path meets an entry that has to
 * be skipped.
 */
#include "wifi/camera_control.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "tests/support/receiver_reads.h"
#include "tests/support/recording_target.h"
#include "tests/tools/camera_process.h"
#include "wifi/http_mjpeg_data.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::CameraProcess;
using testing_support::RecordingTarget;

namespace {

using testing_support::FormatsOf;

// The camera's description in a reply of our own making.
std::string describe(const std::string& fields)
{
    // The comma before the caller's fields is already written, so the fields must begin with a
    // key.
    return R"({"support_resolutions":["1280x720","640x480"],"resolution":"640x480","stream_type":"MJPG",)" + fields
        + "}";
}

// Keys in the order the map yields them; the expectations below compare that order, with
// MJPG-1280x720 before MJPG-640x480 before MJPG-wide.
std::vector<std::u16string> names(const FormatMap& formats)
{
    std::vector<std::u16string> out;
    for (const auto& entry : formats)
        out.push_back(entry.first);
    return out;
}

} // namespace

// Missing keys and unknown keys are accepted, and so is a number where text goes. Comments, a
// top-level array, truncation, the wrong type for a known key and nesting deeper than the bound
// are refused. Nesting 200 deep passes and 256 deep fails.
TEST(CameraJson, MalformedRepliesAndMissingKeys)
{
    struct Case {
        const char* name;
        std::string body;
        bool wellFormed;
    };
    // The case with comment marks inside text shows that comments are refused only in the syntax:
    // slashes and stars inside a string are ordinary text.
    const Case cases[] = {
        {"complete", describe(R"("fps":30,"device_name":"d","wifissid":"s","password":"p","version":"1")"), true},
        {"keys missing", "{}", true},
        {"a number where text goes", describe(R"("fps":30,"version":2)"), true},
        {"a comment", R"({ /* note */ "fps": 30 })", false},
        {"a line comment", "{\"fps\": 30 // note\n}", false},
        {"comment marks inside text", R"({"device_name": "a/*b//c\"/*"})", true},
        {"an array", R"([{"fps": 30}])", false},
        {"cut off", R"({"fps": 3)", false},
        {"text where a number goes", describe(R"("fps":"fast")"), false},
        {"an object where text goes", describe(R"("fps":30,"device_name":{"a":1})"), false},
        {"resolutions not an array", R"({"support_resolutions":"640x480"})", false},
        {"an entry that is an array", R"({"support_resolutions":[["640x480"]]})", false},
        {"not JSON", "OK", false},
        // jsoncpp throws past its stack limit; such a reply is malformed,
        // never the end of the process.
        {"nested 1,001 deep", R"({"fps":)" + std::string(1001, '[') + "1" + std::string(1001, ']') + "}", false},
        {"nested past the bound", R"({"a":)" + std::string(256, '[') + std::string(256, ']') + "}", false},
        {"nested within the bound", describe(R"("extra":)" + std::string(200, '[') + std::string(200, ']')), true},
    };
    // Each case gets a fresh CameraInfo, so no field carries over from an earlier body.
    for (const Case& c : cases) {
        CameraInfo info;
        EXPECT_EQ(parseCameraInfo(c.body, info), c.wellFormed) << c.name;
    }

    // A numeric version is kept as its decimal text, "2". Keys absent from the reply leave fps at
    // 0 and deviceName empty.
    CameraInfo info;
    ASSERT_TRUE(parseCameraInfo(describe(R"("version":2)"), info));
    EXPECT_EQ(info.version, "2");
    EXPECT_EQ(info.fps, 0);
    EXPECT_EQ(info.deviceName, "");
    EXPECT_EQ(info.supportResolutions, (std::vector<std::string> {"1280x720", "640x480"}));

    struct ResultCase {
        std::string body;
        bool wellFormed;
        int32_t result;
    };
    // A reply with no result key is well formed and reads as 0. For malformed bodies only the
    // return value is checked.
    const ResultCase results[] = {
        {R"({"result":0})", true, 0},
        {R"({"result":3})", true, 3},
        {"{}", true, 0},
        {R"({"result":"zero"})", false, 0},
        {R"([{"result":0}])", false, 0},
        {"", false, 0},
        {R"({"result":)" + std::string(1001, '[') + "0" + std::string(1001, ']') + "}", false, 0},
    };
    for (const ResultCase& c : results) {
        // Starts at -7 so that "{}" is seen to write 0 rather than leave the value alone.
        int32_t result = -7;
        EXPECT_EQ(parseCameraResult(c.body, result), c.wellFormed) << c.body;
        if (c.wellFormed) {
            EXPECT_EQ(result, c.result) << c.body;
        }
    }
}

// Empty entries are skipped, and a repeated size yields one key. An unreadable size such as "wide"
// still gets a record, with width 0. Each key is the stream type, a dash and the size. The entry
// equal to the current resolution gets isDefault 1 and its key written to current. The fps fills
// both frameRate and maxFrameRate.
TEST(CameraFormats, EmptyEntriesSkippedCurrentOneMarked)
{
    CameraInfo info;
    info.supportResolutions = {"1280x720", "", "640x480", "1280x720", "wide"};
    info.resolution = "640x480";
    info.streamType = "MJPG";
    info.fps = 25;
    info.deviceName = "ENDO";
    FormatMap formats;
    std::u16string current = u"unchanged";
    EXPECT_TRUE(buildWifiFormats(info, formats, current));
    EXPECT_EQ(names(formats), (std::vector<std::u16string> {u"MJPG-1280x720", u"MJPG-640x480", u"MJPG-wide"}));
    EXPECT_EQ(current, u"MJPG-640x480");
    const FormatRecord& chosen = formats.at(u"MJPG-640x480");
    EXPECT_EQ(chosen.isDefault, 1);
    EXPECT_EQ(chosen.width, 640);
    EXPECT_EQ(chosen.height, 480);
    EXPECT_EQ(chosen.frameRate, 25);
    EXPECT_EQ(chosen.maxFrameRate, 25);
    EXPECT_EQ(chosen.subtypeName, u"MJPG");
    EXPECT_EQ(chosen.deviceName, u"ENDO");
    EXPECT_EQ(formats.at(u"MJPG-1280x720").isDefault, 0);
    EXPECT_EQ(formats.at(u"MJPG-wide").width, 0);

    // No entry is the current one: nothing marked, the name left alone.
    info.resolution = "800x600";
    formats.clear();
    current = u"unchanged";
    // Still true: formats were built even though none of them is the current one.
    EXPECT_TRUE(buildWifiFormats(info, formats, current));
    EXPECT_EQ(current, u"unchanged");
    for (const auto& entry : formats)
        EXPECT_EQ(entry.second.isDefault, 0);

    // A list holding only empty entries gives false and leaves the map empty.
    info.supportResolutions = {"", ""};
    formats.clear();
    EXPECT_FALSE(buildWifiFormats(info, formats, current));
    EXPECT_TRUE(formats.empty());
}

// A device name counts as dual when it holds "dual" in any letter case anywhere. "DUA L" shows the
// letters must be adjacent. An empty map is never dual.
TEST(CameraFormats, DualCameraByDeviceName)
{
    struct Case {
        std::u16string deviceName;
        bool dual;
    };
    const Case cases[] = {
        {u"ENDO-Dual-2", true},
        {u"dual", true},
        {u"XDUALX", true},
        {u"DUA L", false},
        {u"ENDO", false},
        {u"", false},
    };
    EXPECT_FALSE(namesDualCamera({}));
    for (const Case& c : cases) {
        FormatMap formats;
        FormatRecord record;
        record.deviceName = c.deviceName;
        formats[u"MJPG-640x480"] = record;
        EXPECT_EQ(namesDualCamera(formats), c.dual) << std::string(c.deviceName.begin(), c.deviceName.end());
    }
}

// Letters, digits and - . _ ~ pass through. Every other byte becomes % and two uppercase hex
// digits, including each byte of a multibyte UTF-8 sequence.
TEST(CameraRequests, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(percentEncode("Cam-1.a_b~Z9"), "Cam-1.a_b~Z9");
    EXPECT_EQ(percentEncode("a&b #%c=?/+"), "a%26b%20%23%25c%3D%3F%2F%2B");
    EXPECT_EQ(percentEncode("\xE5\x86\x85"), "%E5%86%85");
    EXPECT_EQ(percentEncode(""), "");
}

class CameraControl : public ::testing::Test {
protected:
    // A test's own options come after the defaults. CurrentResolutionNotInTheList depends on its
    // later --resolution taking effect over the default 640x480.
    bool startCamera(const std::vector<std::string>& options)
    {
        std::vector<std::string> all = {"--resolutions", "1280x720,,640x480", "--resolution", "640x480"};
        all.insert(all.end(), options.begin(), options.end());
        return camera.start(all);
    }
    CameraProcess camera;
    AppContext context;
};

// One query fills the receiver's formats, returns the current format's key and takes the frame
// size from that format. Dual mode is set from the device name.
TEST_F(CameraControl, QueryBuildsTheFormatList)
{
    ASSERT_TRUE(startCamera({"--device-name", "ENDO-Dual-2"}));
    CHttpMjpegData receiver(context, camera.endpoints());
    std::u16string name;
    EXPECT_TRUE(receiver.queryCameraInfo(name));
    EXPECT_EQ(name, u"MJPG-640x480");
    EXPECT_EQ(names(FormatsOf(receiver)), (std::vector<std::u16string> {u"MJPG-1280x720", u"MJPG-640x480"}));
    EXPECT_EQ(FormatsOf(receiver).at(u"MJPG-640x480").isDefault, 1);
    EXPECT_EQ(receiver.frameWidth, 640);
    EXPECT_EQ(receiver.frameHeight, 480);
    EXPECT_TRUE(receiver.isDualCamera());
}

// The current size, 800x600, is not in the list. The name and the frame size set beforehand stay
// as they were, and the two listed sizes still become formats.
TEST_F(CameraControl, CurrentResolutionNotInTheList)
{
    ASSERT_TRUE(startCamera({"--resolution", "800x600"}));
    CHttpMjpegData receiver(context, camera.endpoints());
    receiver.frameWidth = 11;
    receiver.frameHeight = 22;
    std::u16string name = u"kept";
    EXPECT_TRUE(receiver.queryCameraInfo(name));
    EXPECT_EQ(name, u"kept");
    EXPECT_EQ(FormatsOf(receiver).size(), 2u);
    EXPECT_EQ(receiver.frameWidth, 11);
    EXPECT_EQ(receiver.frameHeight, 22);
}

// A stale entry is put in first, so each failed reply is seen to empty the list and set the name
// to empty rather than leave old formats behind.
TEST_F(CameraControl, FailedQueryLeavesAnEmptyList)
{
    for (const char* fault : {"comment", "array", "text-number", "truncated", "deep"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(startCamera({"--json-fault", fault}));
        CHttpMjpegData receiver(context, camera.endpoints());
        {
            // formats is written under the receiver's formatsLock, the lock that guards the list.
            sys::MutexLock guard(receiver.formatsLock());
            receiver.formats[u"stale"] = FormatRecord {};
        }
        std::u16string name;
        EXPECT_FALSE(receiver.queryCameraInfo(name));
        EXPECT_TRUE(FormatsOf(receiver).empty());
        EXPECT_EQ(name, u"");
    }
    ASSERT_TRUE(startCamera({"--http-error", "500"}));
    CHttpMjpegData receiver(context, camera.endpoints());
    std::u16string name;
    EXPECT_FALSE(receiver.queryCameraInfo(name));
}

// The call returns the camera's result code. A reply without one reads as 0. A malformed reply, an
// HTTP error or an unreachable camera gives -1. Asking for 1024 wide makes the camera answer 1.
TEST_F(CameraControl, ResolutionResults)
{
    struct Case {
        std::vector<std::string> options;
        int32_t width;
        int32_t expected;
    };
    const Case cases[] = {
        {{}, 1280, 0},
        {{"--json-fault", "no-result"}, 1280, 0}, // "{}" reads as success
        {{"--set-result", "3"}, 1280, 3},
        {{}, 1024, 1}, // a size the camera does not have
        {{"--json-fault", "text-number"}, 1280, -1},
        {{"--json-fault", "comment"}, 1280, -1},
        {{"--json-fault", "deep"}, 1280, -1},
        {{"--http-error", "404"}, 1280, -1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(startCamera(c.options));
        EXPECT_EQ(setCameraResolution(camera.endpoints(), c.width, 720), c.expected)
            << (c.options.empty() ? std::string() : c.options[0]) << " " << c.width;
    }
    // The endpoints are copied before the stop, so the last request goes to an address nobody
    // serves any more.
    const wifi::CameraEndpoints gone = camera.endpoints();
    camera.stop();
    EXPECT_EQ(setCameraResolution(gone, 1280, 720), -1);
}

// No queryCameraInfo is made here, so the 1280x720 the receiver ends with must come from the
// streamed frames themselves.
TEST_F(CameraControl, TheStreamCarriesTheNewSize)
{
    ASSERT_TRUE(startCamera({"--fps", "30"}));
    ASSERT_EQ(setCameraResolution(camera.endpoints(), 1280, 720), 0);
    RecordingTarget window;
    CHttpMjpegData receiver(context, camera.endpoints());
    // Each frame message is answered by taking the newest frame, as the window does.
    window.setHandler([&](const testing_support::RecordedMessage&) -> LRESULT {
        LatestFrame::Frame frame;
        receiver.takeNewestFrame(frame);
        return 0;
    });
    receiver.notifyWindow = &window;
    receiver.start();
    EXPECT_TRUE(window.waitFor(WM_WIFI_FRAME, 2, 10s));
    receiver.stop();
    EXPECT_EQ(receiver.frameWidth, 1280);
    EXPECT_EQ(receiver.frameHeight, 720);
}

// The name and password reach the camera unchanged, whatever they hold: &, =, %, spaces or
// non-ASCII text. A missing result counts as success; a malformed reply or a nonzero result counts
// as failure.
TEST_F(CameraControl, WifiNameAndPasswordArriveWhateverTheyHold)
{
    struct Case {
        std::u16string name;
        std::u16string password;
        std::string arrived;
    };
    const Case cases[] = {
        {u"ZUVA-Cam", u"12345678", "wifi ZUVA-Cam 12345678"},
        {u"a&b #%c", u"p=w&password=x", "wifi a&b #%c p=w&password=x"},
        {u"内窥镜", u"pass word", "wifi 内窥镜 pass word"},
    };
    ASSERT_TRUE(startCamera({}));
    size_t n = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(setCameraWifi(camera.endpoints(), c.name, c.password));
        // n counts the lines seen, so each case waits for its own line instead of matching an
        // earlier one.
        EXPECT_EQ(camera.waitForLine("wifi ", ++n).value_or(""), c.arrived);
    }
    for (const char* fault : {"no-result", "text-number"}) {
        ASSERT_TRUE(startCamera({"--json-fault", fault}));
        // Of the two faults, only the reply with no result succeeds.
        EXPECT_EQ(setCameraWifi(camera.endpoints(), u"n", u"p"), std::string(fault) == "no-result") << fault;
    }
    ASSERT_TRUE(startCamera({"--set-result", "2"}));
    EXPECT_FALSE(setCameraWifi(camera.endpoints(), u"n", u"p"));
}
