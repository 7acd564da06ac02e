/*
 * Turns udev video4linux events and scheduled arrivals into capture-arrival messages posted to
 * registered windows. RegisterDeviceNotification checks the header and registers the window with
 * the process-wide DeviceNotifier. The first window starts run on a thread with a source from the
 * factory; the last unregister sets stopping_, wakes that thread through the eventfd and joins it.
 * run sleeps until the earliest scheduled arrival, reads udev events in batches and calls announce
 * when anything arrived.
 */
#include "platform/system/device_notify.h"

#include "platform/system/debug.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sys {

namespace {

using Clock = std::chrono::steady_clock;

// Without a wake-up descriptor the thread looks at its stop flag this often.
constexpr int kFallbackWaitMs = 100;

// What every notice points to: posted notices outlive any one call, so the
// header is a constant of the process.
const DEV_BROADCAST_DEVICEINTERFACE_W kCaptureArrival {
    sizeof(DEV_BROADCAST_DEVICEINTERFACE_W), DBT_DEVTYP_DEVICEINTERFACE, 0, KSCATEGORY_CAPTURE, {0}};

// Owns one reference to the udev context and one to the monitor, released in the destructor;
// copying is deleted so neither is released twice.
class UdevEventSource : public DeviceEventSource {
public:
    UdevEventSource(udev* context, udev_monitor* monitor)
        : context_(context)
        , monitor_(monitor)
    {
    }
    ~UdevEventSource() override
    {
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }
    UdevEventSource(const UdevEventSource&) = delete;
    UdevEventSource& operator=(const UdevEventSource&) = delete;

    int fd() const override { return udev_monitor_get_fd(monitor_); }

    bool next(DeviceEvent& event) override
    {
        // The monitor's socket does not block: nullptr when none waits.
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) {
            return false;
        }
        // The strings are copied before udev_device_unref because udev's returned pointers belong
        // to the device; a missing action, sysname or property becomes an empty string.
        const char* action = udev_device_get_action(device);
        const char* sysname = udev_device_get_sysname(device);
        const char* capabilities = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
        event.action = action != nullptr ? action : "";
        event.sysname = sysname != nullptr ? sysname : "";
        event.capabilities = capabilities != nullptr ? capabilities : "";
        udev_device_unref(device);
        return true;
    }

private:
    udev* context_;
    udev_monitor* monitor_;
};

} // namespace

bool IsCaptureArrival(const DeviceEvent& event)
{
    // rfind at position 0 is a prefix test: "video0" passes, "radio0" does not.
    if (event.action != "add" || event.sysname.rfind("video", 0) != 0) {
        return false;
    }
    // A node without the property counts as capture; otherwise the value must contain ":capture:",
    // so ":video_output:" alone is refused.
    return event.capabilities.empty() || event.capabilities.find(":capture:") != std::string::npos;
}

std::unique_ptr<DeviceEventSource> MakeUdevDeviceEventSource()
{
    udev* context = udev_new();
    if (context == nullptr) {
        DebugPrintf(
            "device notices: no udev context: %s; cameras plugged in later are not announced", std::strerror(errno));
        return nullptr;
    }
    // "udev": events after udev's rules have run, so the node, its links and
    // its permissions are in place when the window opens it.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr) {
        DebugPrintf(
            "device notices: no udev monitor: %s; cameras plugged in later are not announced", std::strerror(errno));
        udev_unref(context);
        return nullptr;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0) {
        DebugPrintf("device notices: the udev monitor cannot receive: %s; cameras plugged in later are not announced",
            std::strerror(errno));
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevEventSource>(context, monitor);
}

DeviceNotifier::DeviceNotifier(SourceFactory factory)
    : factory_(std::move(factory))
{
    // If this fails wakeFd_ stays negative, wake() does nothing, and run polls every
    // kFallbackWaitMs to see stopping_.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        DebugPrintf("device notices: no wake-up descriptor: %s; stopping waits up to %d ms", std::strerror(errno),
            kFallbackWaitMs);
    }
}

DeviceNotifier::~DeviceNotifier()
{
    // The thread is moved out under the lock but joined after releasing it, because run takes
    // lock_ on each pass to read stopping_ and would otherwise never return.
    std::thread thread;
    {
        MutexLock guard(lock_);
        windows_.clear();
        stopping_ = true;
        thread.swap(thread_);
    }
    wake();
    if (thread.joinable()) {
        thread.join();
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

DeviceNotifier& DeviceNotifier::Process()
{
    // Never destroyed: a window may unregister while the process ends.
    static DeviceNotifier* notifier = new DeviceNotifier();
    return *notifier;
}

bool DeviceNotifier::registerWindow(HWND window, const DEV_BROADCAST_DEVICEINTERFACE_W& filter)
{
    if (window == nullptr || filter.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE
        || !(filter.dbcc_classguid == KSCATEGORY_CAPTURE)) {
        return false;
    }
    MutexLock guard(lock_);
    // The last window's unregistering may still be joining the old thread.
    while (joining_) {
        joined_.wait(guard);
    }
    if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) {
        return false;
    }
    windows_.push_back(window);
    // Starts a thread for the first window, or the first after a join; a null factory or a null
    // source leaves only scheduled arrivals.
    if (!thread_.joinable()) {
        // Arrivals that fell due while nobody listened are in the device
        // list that the window reads after registering.
        const Clock::time_point now = Clock::now();
        std::erase_if(arrivals_, [now](const auto& arrival) { return arrival.second <= now; });
        stopping_ = false;
        thread_ = std::thread(&DeviceNotifier::run, this, factory_ ? factory_() : nullptr);
    }
    return true;
}

bool DeviceNotifier::unregisterWindow(HWND window)
{
    std::thread thread;
    {
        MutexLock guard(lock_);
        const auto found = std::find(windows_.begin(), windows_.end(), window);
        if (found == windows_.end()) {
            return false;
        }
        windows_.erase(found);
        // joining_ is set only when a thread was actually taken, and cleared after the join;
        // registerWindow waits on joined_ meanwhile.
        if (windows_.empty()) {
            stopping_ = true;
            thread.swap(thread_);
            joining_ = thread.joinable();
        }
    }
    if (thread.joinable()) {
        wake();
        thread.join();
        {
            MutexLock guard(lock_);
            joining_ = false;
        }
        joined_.notifyAll();
    }
    return true;
}

uint64_t DeviceNotifier::scheduleArrival(Clock::time_point at)
{
    uint64_t number = 0;
    {
        MutexLock guard(lock_);
        // Numbers start at 1 and increase by one per call, so cancelArrival on a number already
        // fired or cancelled erases nothing.
        number = nextArrival_++;
        arrivals_.emplace(number, at);
    }
    // Wakes run so it recomputes its timeout; otherwise an arrival earlier than the one it sleeps
    // toward would wait for the old timeout.
    wake();
    return number;
}

void DeviceNotifier::cancelArrival(uint64_t number)
{
    MutexLock guard(lock_);
    arrivals_.erase(number);
}

bool DeviceNotifier::watching() const
{
    MutexLock guard(lock_);
    return thread_.joinable() && !stopping_;
}

void DeviceNotifier::wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

void DeviceNotifier::announce()
{
    // Under the lock, so that a window that has unregistered is never
    // posted to afterwards. Posting does not wait for the window.
    MutexLock guard(lock_);
    for (HWND window : windows_) {
        PostMessage(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&kCaptureArrival));
    }
}

void DeviceNotifier::run(std::unique_ptr<DeviceEventSource> source)
{
    for (;;) {
        // With a wake-up descriptor poll may wait without limit (-1) unless an arrival is
        // scheduled; without one, waits are capped at kFallbackWaitMs.
        int timeoutMs = wakeFd_ >= 0 ? -1 : kFallbackWaitMs;
        {
            MutexLock guard(lock_);
            if (stopping_) {
                return;
            }
            if (!arrivals_.empty()) {
                const auto next = std::min_element(arrivals_.begin(), arrivals_.end(),
                    [](const auto& a, const auto& b) { return a.second < b.second; });
                // ceil rounds up so poll does not wake just before the due time: 2.3 ms gives 3.
                // The clamp makes a past arrival 0 and caps a far one at a minute.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next->second - Clock::now()).count();
                const int untilDue = static_cast<int>(std::clamp<int64_t>(wait, 0, 60000));
                timeoutMs = timeoutMs < 0 ? untilDue : std::min(timeoutMs, untilDue);
            }
        }
        // poll ignores a negative descriptor, so without a source only the wake-up and the timeout
        // end the wait.
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {source ? source->fd() : -1, POLLIN, 0}};
        // Any poll error other than EINTR clears both revents, so nothing is read and the timeout
        // is recomputed.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            DebugPrintf("device notices: poll: %s", std::strerror(errno));
            fds[0].revents = 0;
            fds[1].revents = 0;
        }
        // One read resets the eventfd counter to zero, draining any number of wake() calls.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
        bool arrival = false;
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            DebugPrintf("device notices: the udev monitor failed; cameras plugged in later are not announced");
            source.reset();
        } else if (fds[1].revents & POLLIN) {
            DeviceEvent event;
            // Events left over keep the descriptor readable, so the next poll returns at once,
            // after the stop check.
            for (int n = 0; n < kMaxEventsPerWake && source->next(event); ++n) {
                arrival = arrival || IsCaptureArrival(event);
            }
        }
        {
            MutexLock guard(lock_);
            const Clock::time_point now = Clock::now();
            arrival = std::erase_if(arrivals_, [now](const auto& due) { return due.second <= now; }) > 0 || arrival;
        }
        if (arrival) {
            announce();
        }
    }
}

// A header whose dbch_size is smaller than the device-interface struct is refused before the wider
// cast reads dbcc_classguid.
HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const void* filter, uint32_t flags)
{
    if (filter == nullptr || flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
        return nullptr;
    }
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE
        || header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) {
        return nullptr;
    }
    DeviceNotifier& notifier = DeviceNotifier::Process();
    if (!notifier.registerWindow(recipient, *static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter))) {
        return nullptr;
    }
    return new DeviceNotification {&notifier, recipient};
}

bool UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    if (handle == nullptr) {
        return false;
    }
    const bool done = handle->notifier->unregisterWindow(handle->window);
    // The handle is freed whether or not the window was still registered.
    delete handle;
    return done;
}

} // namespace sys
