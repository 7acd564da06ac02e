#include "wifi/event_channel.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "platform/system/debug.h"
#include "platform/system/dialogs.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes that ask for nothing passed over in one loop, at most: a flood of
// them neither holds the buttons up for long nor the loop for ever.
constexpr int kBytesPerLoop = 1024;

} // namespace

bool LowBatteryWarning::show(HWND owner, const AppContext* context)
{
    if (open_->exchange(true)) {
        return false;
    }
    const bool chinese = context != nullptr && context->language == 0;
    sys::ShowModelessBox(owner, chinese ? u"内窥镜电池电量低" : u"low battery!!!", chinese ? u"提示:" : u"Tips:",
        sys::MB_OK, [open = open_] { open->store(false); });
    return true;
}

bool handleCameraEvent(uint8_t byte, int32_t& zoomStep, const EventChannelConfig& config)
{
    switch (static_cast<int8_t>(byte)) {
    case kEventSnapshot:
        if (config.takeSnapshot)
            config.takeSnapshot();
        return true;
    case kEventRecordStart:
        sys::SendMessage(config.mainWindow, WM_CAMERA_RECORD_START, 0, 0);
        return true;
    case kEventRecordStop:
    case kEventRecordStopAlso:
        sys::SendMessage(config.mainWindow, WM_CAMERA_RECORD_STOP, 0, 0);
        return true;
    case kEventLowBattery:
        return config.lowBattery != nullptr && config.lowBattery->show(config.mainWindow, config.context);
    case kEventZoomIn:
        zoomStep = std::min(zoomStep + 1, kMaxZoomStep);
        sys::SendMessage(config.mainWindow, WM_SET_ZOOM, static_cast<WPARAM>(zoomStep), 0);
        return true;
    case kEventZoomOut:
        zoomStep = std::max(zoomStep - 1, 0);
        sys::SendMessage(config.mainWindow, WM_SET_ZOOM, static_cast<WPARAM>(zoomStep), 0);
        return true;
    default:
        return false;
    }
}

int runEventLoop(net::StreamConnection& connection, const EventChannelConfig& config)
{
    using Wait = net::StreamConnection::Wait;
    int32_t zoomStep = 0;
    for (;;) {
        // Up to the first byte that asks for something; the rest wait for
        // the next loops.
        for (int passed = 0; passed < kBytesPerLoop; ++passed) {
            const Wait waited = connection.waitReadable(std::chrono::microseconds(100));
            if (waited == Wait::Aborted)
                return kEventConnectionEnded;
            if (waited != Wait::Readable)
                break;
            uint8_t byte = 0;
            if (connection.receive(&byte, 1) <= 0) {
                sys::DebugOutput("event channel: the camera closed the connection or it broke");
                return kEventConnectionEnded;
            }
            if (handleCameraEvent(byte, zoomStep, config))
                break;
        }
        // Every loop tells the camera we are still here, however busy its
        // buttons keep us. A failed send shows up as a broken connection at
        // the next wait.
        connection.send(&kEventKeepAlive, 1);
        if (!connection.pause(config.loopPause))
            return kEventConnectionEnded;
    }
}

int eventChannelWorker(net::TcpClient& client, const EventChannelConfig& config)
{
    int result;
    if (!client.create()) {
        sys::DebugPrintf("event channel: no socket: %s", std::strerror(client.error()));
        result = kEventSocketFailed;
    } else if (!client.connect(config.address, config.port, config.connectTimeout)) {
        if (!client.aborted())
            sys::DebugPrintf("event channel: connecting to %s:%u failed: %s", config.address.c_str(),
                static_cast<unsigned>(config.port), std::strerror(client.error()));
        result = kEventConnectFailed;
    } else {
        result = runEventLoop(client, config);
    }
    client.close();
    return result;
}

void keepEventChannel(net::TcpClient& client, const EventChannelConfig& config)
{
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds delay = config.reconnectFirst;
    while (!client.aborted()) {
        const auto began = Clock::now();
        const int result = eventChannelWorker(client, config);
        if (client.aborted())
            return;
        // A connection that held for a while was a good one: the next
        // attempt comes soon. One that ended at once backs off.
        if (result == kEventConnectionEnded && Clock::now() - began >= config.reconnectMax)
            delay = config.reconnectFirst;
        sys::DebugPrintf("events: %s; connecting again in %lld ms\n",
            result == kEventConnectionEnded ? "the connection ended" : "no connection",
            static_cast<long long>(delay.count()));
        if (!client.pause(delay))
            return;
        delay = std::min(delay * 2, config.reconnectMax);
    }
}

EventChannel::EventChannel(EventChannelConfig config)
    : config_(std::move(config))
{
}

EventChannel::~EventChannel()
{
    stop();
}

void EventChannel::start()
{
    if (current_)
        current_->client.abort();
    auto run = std::make_shared<Run>();
    current_ = run;
    thread_ = std::thread([this, run, previous = std::move(thread_)]() mutable {
        // The previous worker's connection is being closed; it must be gone
        // before this one connects.
        if (previous.joinable())
            previous.join();
        keepEventChannel(run->client, config_);
        run->running.store(false, std::memory_order_release);
    });
}

void EventChannel::end()
{
    if (current_)
        current_->client.abort();
}

void EventChannel::stop()
{
    if (current_)
        current_->client.abort();
    if (thread_.joinable())
        thread_.join();
    current_.reset();
}

bool EventChannel::running() const
{
    return current_ && current_->running.load(std::memory_order_acquire);
}
