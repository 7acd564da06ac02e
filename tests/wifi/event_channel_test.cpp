#include "wifi/event_channel.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "tests/platform/net/loopback_listener.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_target.h"
#include "tests/tools/camera_process.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using net::StreamConnection;
using testing_support::LoopbackListener;
using testing_support::RecordedMessage;
using testing_support::RecordingDialogs;
using testing_support::RecordingTarget;

namespace {

// Everything the worker did, in order, as short words: "zoom 3", "start",
// "stop", "snap", "alive".
class ActionLog {
public:
    void add(const std::string& action)
    {
        std::lock_guard<std::mutex> guard(lock_);
        actions_.push_back(action);
    }
    std::vector<std::string> actions() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return actions_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> actions_;
};

// Wires a recording window and the snapshot action into a log.
struct Harness {
    Harness()
    {
        window.setHandler([this](const RecordedMessage& m) -> LRESULT {
            if (m.msg == WM_SET_ZOOM)
                log.add("zoom " + std::to_string(m.wParam));
            else if (m.msg == WM_CAMERA_RECORD_START)
                log.add("start");
            else if (m.msg == WM_CAMERA_RECORD_STOP)
                log.add("stop");
            else
                log.add("message " + std::to_string(m.msg));
            return 0;
        });
        config.mainWindow = &window;
        config.address = "127.0.0.1";
        config.takeSnapshot = [this] { log.add("snap"); };
        config.context = &context;
        config.loopPause = 1ms;
    }
    RecordingTarget window;
    AppContext context;
    ActionLog log;
    EventChannelConfig config;
};

// The camera's side of a connection as a script: the bytes that arrive
// before each loop; those not read yet wait in the socket. After the last
// loop the connection is ended.
class ScriptedConnection : public StreamConnection {
public:
    ScriptedConnection(std::vector<std::vector<uint8_t>> arrivals, ActionLog& log)
        : arrivals_(std::move(arrivals))
        , log_(log)
    {
        arrive();
    }

    Wait waitReadable(std::chrono::microseconds) override
    {
        if (loop_ >= arrivals_.size())
            return Wait::Aborted;
        return waiting_.empty() ? Wait::Timeout : Wait::Readable;
    }
    ptrdiff_t receive(uint8_t* buffer, size_t) override
    {
        *buffer = waiting_.front();
        waiting_.erase(waiting_.begin());
        return 1;
    }
    bool send(const uint8_t* data, size_t size) override
    {
        if (size == 1 && data[0] == kEventKeepAlive)
            log_.add("alive");
        return true;
    }
    bool pause(std::chrono::milliseconds) override
    {
        ++loop_;
        arrive();
        return true;
    }

private:
    void arrive()
    {
        if (loop_ < arrivals_.size())
            waiting_.insert(waiting_.end(), arrivals_[loop_].begin(), arrivals_[loop_].end());
    }

    std::vector<std::vector<uint8_t>> arrivals_;
    std::vector<uint8_t> waiting_;
    size_t loop_ = 0;
    ActionLog& log_;
};

using Words = std::vector<std::string>;

} // namespace

TEST(EventChannel, OneActionAndOneKeepAlivePerLoopInTheOrderSent)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> arrivals; // before each loop
        Words expected;
    };
    const Case cases[] = {
        {"six zoom-ins and a zoom-out at once", {{5, 5, 5, 5, 5, 5, 6}, {}, {}, {}, {}, {}, {}},
            {"zoom 1", "alive", "zoom 2", "alive", "zoom 3", "alive", "zoom 4", "alive", "zoom 4", "alive", "zoom 4",
                "alive", "zoom 3", "alive"}},
        {"a zoom-out first", {{6}, {5}}, {"zoom 0", "alive", "zoom 1", "alive"}},
        {"meaningless bytes are passed over in the same loop", {{0, 8, 200, 100, 255, 5}, {}},
            {"zoom 1", "alive", "alive"}},
        {"quiet loops", {{}, {5}, {}, {}}, {"alive", "zoom 1", "alive", "alive", "alive"}},
        {"a burst of snapshots and records keeps the keep-alives going", {{1, 1, 1, 2, 3, 7}, {}, {}, {}, {}, {}},
            {"snap", "alive", "snap", "alive", "snap", "alive", "start", "alive", "stop", "alive", "stop", "alive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ScriptedConnection connection(c.arrivals, h.log);
        EXPECT_EQ(runEventLoop(connection, h.config), kEventConnectionEnded);
        EXPECT_EQ(h.log.actions(), c.expected);
    }
}

TEST(EventChannel, LowBatteryWarningInTheInterfaceLanguage)
{
    struct Case {
        int32_t language;
        std::u16string text;
        std::u16string caption;
    };
    const Case cases[] = {
        {1, u"low battery!!!", u"Tips:"},
        {0, u"内窥镜电池电量低", u"提示:"},
    };
    for (const Case& c : cases) {
        RecordingDialogs dialogs;
        Harness h;
        h.context.language = c.language;
        int32_t zoomStep = 2;
        EXPECT_TRUE(handleCameraEvent(kEventLowBattery, zoomStep, h.config));
        const auto boxes = dialogs.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, &h.window);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].type, sys::MB_OK);
        EXPECT_TRUE(boxes[0].modeless);
        EXPECT_EQ(zoomStep, 2);
        EXPECT_TRUE(h.log.actions().empty());
    }
}

// The warning does not hold the channel: the buttons act and the keep-alives
// go on while it is open, and a low battery told again while it is open
// changes nothing; once it is closed, the next one shows it again.
TEST(EventChannel, LowBatteryWarningIsShownOnceWhileTheChannelGoesOn)
{
    RecordingDialogs dialogs;
    Harness h;
    {
        // The warning takes a loop; the bytes that repeat it while it is
        // open do not.
        ScriptedConnection connection({{4, 1}, {4, 4, 4, 1}, {5}, {}, {}}, h.log);
        EXPECT_EQ(runEventLoop(connection, h.config), kEventConnectionEnded);
    }
    EXPECT_EQ(h.log.actions(), (Words {"alive", "snap", "alive", "snap", "alive", "zoom 1", "alive", "alive"}));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(h.config.lowBattery->showing());

    dialogs.closeModelessBoxes();
    EXPECT_FALSE(h.config.lowBattery->showing());
    int32_t zoomStep = 0;
    EXPECT_TRUE(handleCameraEvent(kEventLowBattery, zoomStep, h.config));
    EXPECT_EQ(dialogs.boxes().size(), 2u);
}

TEST(EventChannel, WorkerOverTcpEndsWhenTheCameraCloses)
{
    Harness h;
    LoopbackListener camera;
    h.config.port = camera.port();
    h.config.loopPause = 20ms;
    int result = 0;
    net::TcpClient client;
    std::thread worker([&] { result = eventChannelWorker(client, h.config); });
    ASSERT_TRUE(camera.accept(5s));
    ASSERT_TRUE(camera.write(std::string("\x01\x02\x05\x03", 4)));
    EXPECT_TRUE(h.window.waitFor(WM_CAMERA_RECORD_STOP, 1, 5s));
    camera.closePeer();
    worker.join();
    EXPECT_EQ(result, kEventConnectionEnded);
    Words actions;
    for (const std::string& a : h.log.actions())
        if (a != "alive")
            actions.push_back(a);
    EXPECT_EQ(actions, (Words {"snap", "start", "zoom 1", "stop"}));
}

TEST(EventChannel, WorkerWithoutACameraEndsWithConnectFailed)
{
    Harness h;
    LoopbackListener camera;
    h.config.port = camera.port();
    camera.closeListener();
    net::TcpClient client;
    EXPECT_EQ(eventChannelWorker(client, h.config), kEventConnectFailed);
}

// A loaded machine makes the keep-alives late, never early: they are counted
// against the loops that can have passed, not timed.
TEST(EventChannel, QuietCameraGetsAKeepAliveAboutEverySecond)
{
    Harness h;
    h.config.loopPause = 980ms;
    LoopbackListener camera;
    h.config.port = camera.port();
    EventChannel channel(h.config);
    const auto began = std::chrono::steady_clock::now();
    channel.start();
    ASSERT_TRUE(camera.accept(10s));
    // The first goes out at once, each next one after a loop's pause.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(camera.readByte(10s), kEventKeepAlive) << "keep-alive " << i;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - began, 2 * h.config.loopPause);
    EXPECT_TRUE(channel.running());
    channel.stop();
    EXPECT_FALSE(channel.running());
    // Never more than one a loop, however long the test took.
    const auto loops = (std::chrono::steady_clock::now() - began) / h.config.loopPause;
    const std::string rest = camera.read(5s);
    EXPECT_TRUE(camera.closed());
    EXPECT_EQ(rest.find_first_not_of(static_cast<char>(kEventKeepAlive)), std::string::npos);
    EXPECT_LE(static_cast<long long>(3 + rest.size()), static_cast<long long>(loops) + 1);
}

TEST(EventChannel, NewStartEndsTheRunningWorkerBeforeConnectingAgain)
{
    Harness h;
    LoopbackListener camera;
    h.config.port = camera.port();
    h.config.loopPause = 20ms;
    // The main window is busy with the first connection's zoom message until
    // the test lets it go.
    std::mutex lock;
    std::condition_variable cv;
    bool busy = false;
    bool release = false;
    h.window.setHandler([&](const RecordedMessage&) -> LRESULT {
        std::unique_lock<std::mutex> guard(lock);
        busy = true;
        cv.notify_all();
        cv.wait(guard, [&] { return release; });
        return 0;
    });
    EventChannel channel(h.config);
    channel.start();
    ASSERT_TRUE(camera.accept(5s));
    ASSERT_TRUE(camera.write("\x05"));
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(cv.wait_for(guard, 5s, [&] { return busy; }));
    }

    const auto letGo = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
        }
        cv.notify_all();
    };

    // The new start never waits for the busy worker: it returns while that
    // one is still held.
    std::promise<void> started;
    std::future<void> startReturned = started.get_future();
    std::thread starter([&] {
        channel.start();
        started.set_value();
    });
    if (startReturned.wait_for(30s) != std::future_status::ready) {
        letGo();
        starter.join();
        FAIL() << "start waited for the busy worker";
    }
    starter.join();
    EXPECT_TRUE(channel.running());
    // While the first worker is still connected, the second does not connect.
    EXPECT_FALSE(camera.pending(300ms));

    letGo();
    ASSERT_TRUE(camera.pending(5s));
    // The first connection was closed before the second came.
    camera.read(10s);
    EXPECT_TRUE(camera.closed());
    ASSERT_TRUE(camera.accept(10s));
    EXPECT_EQ(camera.readByte(10s), kEventKeepAlive);
    channel.stop();
    EXPECT_FALSE(channel.running());
}

TEST(EventChannel, AgainstTheStandInCamera)
{
    testing_support::CameraProcess camera;
    // Seven presses at once: they wait in the socket and come one a loop.
    ASSERT_TRUE(camera.start({"--events", "0:1,0:2,0:5,0:5,0:5,0:5,0:5,0:5,0:6,0:3"}));
    Harness h;
    h.config.port = camera.eventPort();
    h.config.loopPause = 10ms;
    EventChannel channel(h.config);
    channel.start();
    ASSERT_TRUE(h.window.waitFor(WM_CAMERA_RECORD_STOP, 1, 10s));
    Words actions;
    for (const std::string& a : h.log.actions())
        if (a != "alive")
            actions.push_back(a);
    EXPECT_EQ(actions,
        (Words {"snap", "start", "zoom 1", "zoom 2", "zoom 3", "zoom 4", "zoom 4", "zoom 4", "zoom 3", "stop"}));
    // Then quiet: the camera counts our keep-alives.
    ASSERT_TRUE(camera.waitForLine("keepalive ", 3, 10s));
    channel.stop();
    EXPECT_TRUE(camera.waitForLine("event-closed", 1, 5s));
}

TEST(EventChannel, ConnectionClosedByTheCameraIsMadeAgainUntilEnded)
{
    testing_support::CameraProcess camera;
    ASSERT_TRUE(camera.start({"--event-close-after-ms", "400"}));
    Harness h;
    h.config.port = camera.eventPort();
    h.config.loopPause = 10ms;
    EventChannel channel(h.config);
    channel.start();
    ASSERT_TRUE(camera.waitForLine("event-closed", 1, 10s));
    ASSERT_TRUE(camera.waitForLine("event-connected", 2, 10s));
    // The new connection works, and counts its zoom presses from 0.
    ASSERT_TRUE(camera.command("event 5"));
    ASSERT_TRUE(h.window.waitFor(WM_SET_ZOOM, 1, 10s));
    EXPECT_EQ(h.window.messages(WM_SET_ZOOM)[0].wParam, 1u);
    ASSERT_TRUE(camera.waitForLine("event-connected", 3, 10s));
    ASSERT_TRUE(camera.command("event 5"));
    ASSERT_TRUE(h.window.waitFor(WM_SET_ZOOM, 2, 10s));
    EXPECT_EQ(h.window.messages(WM_SET_ZOOM)[1].wParam, 1u);

    // Ended (the camera was lost): no connection is made any more.
    channel.end();
    // The worker returns by itself; a connection it made just before is
    // counted once it has.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (channel.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(channel.running());
    const size_t connections = camera.linesStartingWith("event-connected").size();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(camera.linesStartingWith("event-connected").size(), connections);
    channel.stop();
}

TEST(EventChannel, StopDuringTheWaitToConnectAgainReturnsPromptly)
{
    Harness h;
    LoopbackListener camera;
    h.config.port = camera.port();
    camera.closeListener();
    // A wait far longer than any delay a loaded machine makes: a stop that
    // sat it out would take a minute.
    h.config.reconnectFirst = 60s;
    EventChannel channel(h.config);
    channel.start();
    std::this_thread::sleep_for(300ms); // refused at once; the wait runs
    EXPECT_TRUE(channel.running());
    const auto begin = std::chrono::steady_clock::now();
    channel.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 15s);
    EXPECT_FALSE(channel.running());
}
