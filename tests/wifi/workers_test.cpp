/*
 * Exercises the Wi-Fi camera workers against a camera process that each test starts: stepping and
 * applying resolutions, setting Wi-Fi credentials with a message box, the CameraWatcher's found
 * and lost announcements, and WorkerThreads joining its jobs. The fixture starts the camera with
 * two resolutions, builds a CHttpMjpegData receiver on its endpoints, and fills a
 * WifiWorkerContext with the recording window, app context, receiver and fake host. Results are
 * read from three places: messages posted to the recording window, lines the camera process
 * prints, and the receiver's format records. startCamera must come before announce or any worker
 * call, since it creates the receiver they use.
 */
#include "wifi/camera_workers.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "platform/net/icmp_socket.h"
#include "tests/support/camera_modes.h"
#include "tests/support/receiver_reads.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_target.h"
#include "tests/tools/camera_process.h"
#include "wifi/camera_presence.h"
#include "wifi/http_mjpeg_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <thread>

using namespace std::chrono_literals;
using testing_support::CameraProcess;
using testing_support::RecordedMessage;
using testing_support::RecordingDialogs;
using testing_support::RecordingTarget;
using testing_support::UseCameraMode;

namespace {

using testing_support::FormatsOf;

// The current name sits behind a mutex because a watcher started by a test may set it while the
// test thread reads it. videoHost lets a test make the host report that there is no video host.
class FakeHost : public WifiCameraHost {
public:
    CameraModeMachine& cameraModes() override { return modes; }
    std::u16string currentFormatName() override
    {
        std::lock_guard<std::mutex> guard(lock);
        return name;
    }
    void setCurrentFormatName(const std::u16string& n) override
    {
        std::lock_guard<std::mutex> guard(lock);
        name = n;
    }
    bool hasVideoHost() override { return videoHost; }

    CameraModeMachine modes;
    std::mutex lock;
    std::u16string name;
    bool videoHost = true;
};

// Keeps only the message ids, in the order they arrived, so a test can compare the exact sequence.
std::vector<UINT> numbers(const std::vector<RecordedMessage>& messages)
{
    std::vector<UINT> out;
    for (const RecordedMessage& m : messages)
        out.push_back(m.msg);
    return out;
}

// A camera with two formats, MJPG-1280x720 and MJPG-640x480 (current), and
// the receiver, host and window the workers use.
class Workers : public ::testing::Test {
protected:
    // Extra options go after the two-resolution defaults. Each call builds a new receiver and
    // refills the worker context, so a test that loops over cases gets a fresh receiver per case.
    // It returns false if the camera process does not start.
    bool startCamera(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> all = {"--resolutions", "1280x720,640x480", "--resolution", "640x480"};
        all.insert(all.end(), options.begin(), options.end());
        if (!camera.start(all))
            return false;
        receiver = std::make_unique<CHttpMjpegData>(context, camera.endpoints());
        // The worker context holds raw pointers to fixture members, so it must not outlive the
        // fixture or the receiver.
        worker = {&window, &context, receiver.get(), &host};
        return true;
    }
    // The list and current name as the watcher leaves them.
    void announce()
    {
        std::u16string name;
        // A failed assertion here returns only from announce, so the test body keeps running.
        ASSERT_TRUE(receiver->queryCameraInfo(name));
        host.setCurrentFormatName(name);
    }

    CameraProcess camera;
    AppContext context;
    RecordingTarget window;
    FakeHost host;
    std::unique_ptr<CHttpMjpegData> receiver;
    WifiWorkerContext worker;
};

} // namespace

TEST_F(Workers, NextResolutionAfterTheLastIsTheFirst)
{
    ASSERT_TRUE(startCamera());
    announce();
    // Because the current format is the last entry, the next step has to wrap around to the first.
    ASSERT_EQ(host.currentFormatName(), u"MJPG-640x480"); // last in the list's order
    nextResolutionWorker(worker);
    EXPECT_EQ(camera.waitForLine("resolution ").value_or(""), "resolution 1280x720 0");
    // The frame count is reset before the format list is refilled, and nothing else is posted.
    EXPECT_EQ(numbers(window.messages()), (std::vector<UINT> {WM_RESET_FRAME_COUNT, WM_FILL_FORMATS}));
    // The fill message's wParam carries the address of the receiver's own formats map.
    EXPECT_EQ(window.messages(WM_FILL_FORMATS)[0].wParam, reinterpret_cast<WPARAM>(&receiver->formats));
    EXPECT_EQ(host.currentFormatName(), u"MJPG-1280x720");
    // Stepping moves the default mark to the new format and clears it on the old one.
    EXPECT_EQ(FormatsOf(*receiver).at(u"MJPG-1280x720").isDefault, 1);
    EXPECT_EQ(FormatsOf(*receiver).at(u"MJPG-640x480").isDefault, 0);
    EXPECT_EQ(receiver->frameWidth, 1280);

    window.clear();
    nextResolutionWorker(worker);
    // The count of 2 waits for the second resolution line, not the first one seen again.
    EXPECT_EQ(camera.waitForLine("resolution ", 2).value_or(""), "resolution 640x480 0");
    EXPECT_EQ(host.currentFormatName(), u"MJPG-640x480");
    EXPECT_EQ(receiver->frameHeight, 480);
}

// With --set-result 1 the camera refuses the change. Both workers still post a frame count reset,
// but the name, the marks and the frame size all stay as they were.
TEST_F(Workers, RefusedResolutionChangesNothing)
{
    ASSERT_TRUE(startCamera({"--set-result", "1"}));
    announce();
    nextResolutionWorker(worker);
    applyResolutionWorker(worker);
    EXPECT_EQ(numbers(window.messages()), (std::vector<UINT> {WM_RESET_FRAME_COUNT, WM_RESET_FRAME_COUNT}));
    EXPECT_EQ(host.currentFormatName(), u"MJPG-640x480");
    EXPECT_EQ(FormatsOf(*receiver).at(u"MJPG-640x480").isDefault, 1);
    EXPECT_EQ(receiver->frameWidth, 640);
}

// Applying takes its target from the host's current name rather than stepping through the list.
TEST_F(Workers, ApplyResolutionSetsTheChosenFormat)
{
    ASSERT_TRUE(startCamera());
    announce();
    host.setCurrentFormatName(u"MJPG-1280x720");
    applyResolutionWorker(worker);
    EXPECT_EQ(camera.waitForLine("resolution ").value_or(""), "resolution 1280x720 0");
    EXPECT_EQ(numbers(window.messages()), (std::vector<UINT> {WM_RESET_FRAME_COUNT}));
    EXPECT_EQ(receiver->frameWidth, 1280);
    EXPECT_EQ(receiver->frameHeight, 720);
    // The marks and the list stay as they were.
    EXPECT_EQ(FormatsOf(*receiver).at(u"MJPG-640x480").isDefault, 1);

    // A name not in the list: no request, no message.
    window.clear();
    host.setCurrentFormatName(u"MJPG-1x1");
    applyResolutionWorker(worker);
    EXPECT_TRUE(window.messages().empty());
    // The camera still shows only the one request from the first apply.
    EXPECT_EQ(camera.linesStartingWith("resolution ").size(), 1u);
}

// Language 1 gives the English texts and 0 the Chinese ones. A refused set (--set-result 1) and an
// unreadable reply (--json-fault comment) both produce the failure box and no WM_WIFI_SET_DONE.
TEST_F(Workers, WifiSetToldInABoxInTheInterfaceLanguage)
{
    struct Case {
        std::vector<std::string> options;
        int32_t language;
        std::u16string caption;
        std::u16string text;
        size_t done;
    };
    const Case cases[] = {
        {{}, 1, u"tips", u"wifi name and wifi Passwd setting succeed, Please restart wifi device connect new wifi!", 1},
        {{}, 0, u"提示", u"wifi 名和wifi密码设置成功,请重启wifi设备并连接已设置的wifi!", 1},
        {{"--set-result", "1"}, 1, u"Faile",
            u"wifi name and wifi Passwd setting faile, Please check whether the device wifi is connected!!", 0},
        {{"--json-fault", "comment"}, 0, u"失败", u"wifi 名和wifi密码设置失败,请检查是否已连接设备wifi!", 0},
    };
    for (const Case& c : cases) {
        // The caption length tells the cases apart in failure output without printing UTF-16 text.
        SCOPED_TRACE(c.caption.size());
        ASSERT_TRUE(startCamera(c.options));
        window.clear();
        context.language = c.language;
        RecordingDialogs dialogs;
        // The password box is emptied only once the box was closed.
        window.setHandler([&](const RecordedMessage&) -> LRESULT {
            EXPECT_EQ(dialogs.boxes().size(), 1u);
            return 0;
        });
        sys::Mutex wifiSetLock;
        wifiSetWorker(&window, context, wifiSetLock, camera.endpoints(), u"Cam", u"secret12");
        const auto boxes = dialogs.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, &window);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].type, sys::MB_OK);
        EXPECT_EQ(window.count(WM_WIFI_SET_DONE), c.done);
        // The handler captures dialogs by reference, and dialogs dies at the end of this
        // iteration, so it is removed first.
        window.setHandler(nullptr);
    }
}

TEST_F(Workers, WatcherAnnouncesOnceAndLosesOnce)
{
    ASSERT_TRUE(startCamera());
    // Loop by loop: found; still there; one failure, then an answer; two
    // failures: lost; absent; found again.
    std::mutex lock;
    // Trace: true gives FILL_FORMATS and FOUND; true gives nothing; false then true gives nothing,
    // since one failure is forgiven; false, false gives LOST; false gives nothing; true gives
    // FILL_FORMATS and FOUND again. After the script runs out, the probe keeps answering true.
    std::deque<bool> script = {true, true, false, true, false, false, false, true};
    size_t probes = 0;
    const auto probe = [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++probes;
        if (script.empty())
            return true;
        const bool answer = script.front();
        script.pop_front();
        return answer;
    };
    CameraWatcher watcher(worker, probe, 5ms);
    watcher.start();
    // The wait is for the second FOUND, which arrives only after the whole script has been played.
    ASSERT_TRUE(window.waitFor(WM_WIFI_CAMERA_FOUND, 2, 10s));
    watcher.stop();
    EXPECT_FALSE(watcher.running());
    EXPECT_EQ(numbers(window.messages()),
        (std::vector<UINT> {
            WM_FILL_FORMATS, WM_WIFI_CAMERA_FOUND, WM_WIFI_CAMERA_LOST, WM_FILL_FORMATS, WM_WIFI_CAMERA_FOUND}));
    EXPECT_EQ(host.modes.current(), CameraMode::Wifi);
    EXPECT_EQ(host.currentFormatName(), u"MJPG-640x480");
    EXPECT_EQ(FormatsOf(*receiver).size(), 2u);
}

TEST_F(Workers, WatcherAnnouncesACameraWhoseDescriptionIsMalformed)
{
    // A JSON object with a value of the wrong kind: the camera, whose
    // formats cannot be read.
    ASSERT_TRUE(startCamera({"--json-fault", "text-number"}));
    // A stale entry and name are planted so the test can show the watcher clears both.
    host.setCurrentFormatName(u"stale");
    {
        // The formats map is written under the receiver's formats lock, the same lock the receiver
        // uses.
        sys::MutexLock guard(receiver->formatsLock());
        receiver->formats[u"stale"] = FormatRecord {};
    }
    // The real probe of the camera's loopback address where ICMP is allowed.
    CameraWatcher::Probe probe;
    // Where no ICMP socket can be opened, a probe that always answers stands in.
    if (!net::IcmpSocket().open())
        probe = [] { return true; };
    CameraWatcher watcher(worker, probe, 5ms);
    watcher.start();
    ASSERT_TRUE(window.waitFor(WM_WIFI_CAMERA_FOUND, 1, 10s));
    watcher.stop();
    EXPECT_EQ(numbers(window.messages()), (std::vector<UINT> {WM_FILL_FORMATS, WM_WIFI_CAMERA_FOUND}));
    EXPECT_TRUE(FormatsOf(*receiver).empty());
    EXPECT_EQ(host.currentFormatName(), u"");
    // The description that made it known was read once, not asked again.
    EXPECT_EQ(camera.linesStartingWith("request GET /?action=getInfo").size(), 1u);
}

// For each fault, the loop waits until the camera has logged three getInfo requests. This proves
// the watcher keeps asking while posting nothing, leaving the mode unchanged, and printing one
// line.
TEST_F(Workers, WatcherTakesAHostThatOnlyAnswersPingsForNoCamera)
{
    // What answers at the address is a web server, but not the camera's: a
    // router's page, an error, a reply that is not a JSON object; or no web
    // server at all.
    const std::vector<std::vector<std::string>> hosts = {
        {"--json-fault", "comment"},
        {"--json-fault", "array"},
        {"--http-error", "404"},
        {"--json-fault", "truncated"},
    };
    for (const std::vector<std::string>& options : hosts) {
        SCOPED_TRACE(options[1]);
        ASSERT_TRUE(startCamera(options));
        window.clear();
        UseCameraMode(host.modes, CameraMode::None);
        CameraIdentity identity;
        // The identity is set after startCamera because startCamera rebuilds the worker context.
        worker.identity = &identity;
        std::atomic<int> probes {0};
        CameraWatcher watcher(
            worker,
            [&] {
                ++probes;
                return true;
            },
            5ms);
        // Stderr is captured only while the watcher runs, so the line count covers just its
        // output.
        testing::internal::CaptureStderr();
        watcher.start();
        while (camera.linesStartingWith("request GET /?action=getInfo").size() < 3)
            std::this_thread::sleep_for(5ms);
        watcher.stop();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(window.messages().empty());
        EXPECT_EQ(host.modes.current(), CameraMode::None);
        // Said once, however often it was asked.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("127.0.0.1 answers the probe but is not the camera: getInfo"), std::string::npos) << said;
    }
    // With the camera stopped, nothing listens at all, and a fresh identity's ask must fail.
    camera.stop();
    CameraIdentity identity;
    EXPECT_FALSE(identity.ask(camera.endpoints()));
}

TEST_F(Workers, WatcherLeavesAUsbCameraAloneAndNeedsTheVideoHost)
{
    ASSERT_TRUE(startCamera());
    std::atomic<int> probes {0};
    const auto probe = [&] {
        ++probes;
        return true;
    };
    UseCameraMode(host.modes, CameraMode::Usb);
    {
        // This watcher runs for 50 ms at a 1 ms period and is destroyed still running at the end
        // of the block. In USB mode it never probes.
        CameraWatcher watcher(worker, probe, 1ms);
        watcher.start();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(probes.load(), 0);
    EXPECT_TRUE(window.messages().empty());

    UseCameraMode(host.modes, CameraMode::None);
    // Without a video host, the watcher still fills the formats and switches to Wi-Fi mode, but it
    // posts no FOUND.
    host.videoHost = false;
    CameraWatcher watcher(worker, probe, 1ms);
    watcher.start();
    ASSERT_TRUE(window.waitFor(WM_FILL_FORMATS, 1, 10s));
    watcher.stop();
    EXPECT_EQ(window.count(WM_WIFI_CAMERA_FOUND), 0u);
    EXPECT_EQ(host.modes.current(), CameraMode::Wifi);
}

TEST(WorkerThreads, JoinsEveryJob)
{
    std::atomic<int> ran {0};
    {
        // Each of the five jobs sleeps before counting, so the count reaches 5 only if the
        // destructor waits for every job.
        WorkerThreads threads;
        for (int i = 0; i < 5; ++i)
            threads.launch([&] {
                std::this_thread::sleep_for(5ms);
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 5);
}
