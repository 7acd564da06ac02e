// The camera's event channel: a TCP connection on which the camera sends one
// byte per button press (snapshot, record, zoom) or low-battery warning, and
// to which we send a keep-alive byte whenever it has nothing to say.
//
// One worker per camera arrival. It acts on at most one event per loop of
// about a second, and sends one keep-alive in every loop, busy or not; events
// that come faster wait in the socket and are handled in the order sent.
// Bytes that ask for nothing (unknown ones, a low battery while its warning
// is open) do not use up a loop. Everything it does reaches the main window
// as sent messages (the worker waits for each), except the snapshot, which
// it takes itself through the camera router, and the low-battery
// warning, which it shows without waiting for it: the channel goes on while
// the warning is open, and a warning that is open is not shown again.
//
// A connection that the camera closes, that breaks or that cannot be made is
// made again after a pause that starts at reconnectFirst and doubles up to
// reconnectMax while connections end early, until the owner ends the worker:
// the camera session does so when the camera is lost. Each connection counts
// its zoom presses from 0.
#pragma once

#include "platform/net/tcp_client.h"
#include "platform/system/message_target.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AppContext;

// The low-battery warning of one channel: shown without waiting for it, at
// most one at a time. Shared by the channel's workers and the box.
class LowBatteryWarning {
public:
    // Shows the warning in the interface language unless one is open;
    // false when one was.
    bool show(HWND owner, const AppContext* context);
    bool showing() const { return open_->load(); }

private:
    // The box may outlive the channel: the flag goes with the box.
    std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(false);
};

// Event bytes, read as signed 8-bit values; every other value is ignored.
enum CameraEvent : int8_t {
    kEventSnapshot = 1,
    kEventRecordStart = 2,
    kEventRecordStop = 3,
    kEventLowBattery = 4,
    kEventZoomIn = 5,
    kEventZoomOut = 6,
    kEventRecordStopAlso = 7,
};
constexpr uint8_t kEventKeepAlive = 100;
constexpr int32_t kMaxZoomStep = 4;

// How one run of the worker ended.
enum EventChannelExit {
    kEventSocketFailed = 3, // the socket could not be made
    kEventConnectFailed = 4, // no connection to the event port
    kEventConnectionEnded = 5, // closed by the camera, broken, or ended by the owner
};

struct EventChannelConfig {
    HWND mainWindow = nullptr; // receives the record and zoom messages, owns the box
    std::string address; // the camera's, dotted IPv4
    uint16_t port = 8888;
    // The camera's snapshot button: CameraController::takeSnapshot, called on
    // the worker's thread.
    std::function<void()> takeSnapshot;
    AppContext* context = nullptr; // language of the low-battery box
    std::shared_ptr<LowBatteryWarning> lowBattery = std::make_shared<LowBatteryWarning>();
    std::chrono::milliseconds loopPause {980};
    // The camera is on the local link; a connection not made by then will
    // not be made.
    std::chrono::milliseconds connectTimeout {20000};
    // Pauses before connecting again.
    std::chrono::milliseconds reconnectFirst {500};
    std::chrono::milliseconds reconnectMax {5000};
};

// Acts on one event byte. zoomStep is the count of zoom presses of this
// connection, kept in 0..kMaxZoomStep. False for a byte that asks for nothing
// (one that means nothing, or a low battery while its warning is open).
bool handleCameraEvent(uint8_t byte, int32_t& zoomStep, const EventChannelConfig& config);

// The loop on an open connection, until it ends; returns kEventConnectionEnded.
int runEventLoop(net::StreamConnection& connection, const EventChannelConfig& config);

// One connection of the worker: connect, loop, close. client's abort() ends
// it.
int eventChannelWorker(net::TcpClient& client, const EventChannelConfig& config);

// The worker: connections one after the other, with pauses between them,
// until client's abort().
void keepEventChannel(net::TcpClient& client, const EventChannelConfig& config);

// The camera session's handle on the worker.
//
// start(), end() and stop() are called from one thread (the user-interface
// thread, through the camera session).
// start() never blocks: it ends the running worker by closing its connection
// and starts the next, which connects only after the previous one has
// returned, so that two workers are never connected at once.
class EventChannel {
public:
    explicit EventChannel(EventChannelConfig config);
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    void start();
    // Ends the running worker without waiting for it (the next start() or
    // stop() does): safe on the thread that answers the worker's messages.
    void end();
    // Ends the running worker and waits for it. A worker waits for the main
    // window's answer to each message it sends, so the thread that answers
    // them must not call this while the worker may still be sending.
    void stop();
    // True from start() until the worker has ended.
    bool running() const;

private:
    struct Run {
        net::TcpClient client;
        std::atomic<bool> running {true};
    };

    const EventChannelConfig config_;
    std::shared_ptr<Run> current_;
    std::thread thread_;
};
