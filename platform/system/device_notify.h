// Notices of capture devices that arrive, as the window system gives them to
// a window that registered for the capture class: WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL and the address of a device-interface header of that
// class, posted to every registered window.
//
// Two things raise a notice: a video4linux node that captures video, added
// by udev (its monitor, read on the notifier's thread), and an arrival that
// the device manager never sees, scheduled by its maker (the emulated
// cameras). Removal is not announced: the capture graph reports the loss of
// the device it streams from.
//
// Threads and lifecycle:
// - Any thread may register, unregister and schedule. While at least one
//   window is registered, one thread of the notifier waits on the udev
//   monitor, a wake-up descriptor and the next scheduled arrival, without a
//   lock held; the last unregister wakes and joins it, so nothing is posted
//   to a window after its unregister has returned.
// - The thread only posts, never sends, so a window's handler may
//   unregister without waiting for anything the window must answer.
// - The udev events that have waited are read in batches of at most
//   kMaxEventsPerWake, so a flood cannot hold the thread from its stop.
#pragma once

#include "platform/system/message_target.h"
#include "platform/system/thread_annotations.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sys {

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    friend bool operator==(const Guid&, const Guid&) = default;
};

// The device interface class of capture devices.
constexpr Guid KSCATEGORY_CAPTURE {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr uint32_t DEVICE_NOTIFY_WINDOW_HANDLE = 0;

// The header every device notice starts with.
struct DEV_BROADCAST_HDR {
    uint32_t dbch_size;
    uint32_t dbch_devicetype;
    uint32_t dbch_reserved;
};

// A device-interface notice, and the filter a window registers with.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
    uint32_t dbcc_size;
    uint32_t dbcc_devicetype;
    uint32_t dbcc_reserved;
    Guid dbcc_classguid;
    char16_t dbcc_name[1];
};

// One device event as udev reports it.
struct DeviceEvent {
    std::string action; // "add", "remove", "change", ...
    std::string sysname; // "video0"
    std::string capabilities; // udev's ID_V4L_CAPABILITIES: ":capture:" for a node that captures video
};

// Whether the event is a new node that captures video: a camera's metadata
// node, a radio or a removal is not. A node that udev's rules did not
// describe counts, so that no camera goes unannounced.
bool IsCaptureArrival(const DeviceEvent& event);

// Where the device events come from: udev's monitor in the program, a pipe
// in tests.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // Readable while an event waits.
    virtual int fd() const = 0;
    // The next waiting event; false when none waits.
    virtual bool next(DeviceEvent& event) = 0;
};

// A monitor of video4linux events, nullptr when none can be had (no netlink
// socket, no udev): then only scheduled arrivals are announced.
std::unique_ptr<DeviceEventSource> MakeUdevDeviceEventSource();

class DeviceNotifier {
public:
    using SourceFactory = std::function<std::unique_ptr<DeviceEventSource>()>;
    static constexpr int kMaxEventsPerWake = 64;

    // factory: called each time the thread starts (udev's monitor unless
    // given); what it gives is released when the thread stops.
    explicit DeviceNotifier(SourceFactory factory = MakeUdevDeviceEventSource);
    ~DeviceNotifier();
    DeviceNotifier(const DeviceNotifier&) = delete;
    DeviceNotifier& operator=(const DeviceNotifier&) = delete;

    // The process's notifier; lives as long as the process.
    static DeviceNotifier& Process();

    // Announces to window the arrivals of the filter's class (only the
    // capture class is known). False for a null window, a filter of another
    // kind or class, or a window registered already.
    bool registerWindow(HWND window, const DEV_BROADCAST_DEVICEINTERFACE_W& filter) EXCLUDES(lock_);
    // False when window was not registered.
    bool unregisterWindow(HWND window) EXCLUDES(lock_);

    // An arrival that udev does not see, announced at time at (at once when
    // it is past and a window is registered). Returns its number for
    // cancelArrival.
    uint64_t scheduleArrival(std::chrono::steady_clock::time_point at) EXCLUDES(lock_);
    void cancelArrival(uint64_t number) EXCLUDES(lock_);

    // Whether the notifier's thread runs (a window is registered).
    bool watching() const EXCLUDES(lock_);

private:
    void run(std::unique_ptr<DeviceEventSource> source) EXCLUDES(lock_);
    void announce() EXCLUDES(lock_);
    void wake();

    const SourceFactory factory_;
    mutable Mutex lock_;
    std::vector<HWND> windows_ GUARDED_BY(lock_);
    std::map<uint64_t, std::chrono::steady_clock::time_point> arrivals_ GUARDED_BY(lock_);
    uint64_t nextArrival_ GUARDED_BY(lock_) = 1;
    bool stopping_ GUARDED_BY(lock_) = false;
    // A thread told to stop and not yet joined: a new one waits for it, so
    // that the two never share the stop flag or the wake-up.
    bool joining_ GUARDED_BY(lock_) = false;
    CondVar joined_;
    int wakeFd_ = -1; // set before the first thread, closed after the last
    std::thread thread_ GUARDED_BY(lock_);
};

// One window's registration with the process's notifier.
struct DeviceNotification {
    DeviceNotifier* notifier;
    HWND window;
};
using HDEVNOTIFY = DeviceNotification*;

// The window system's calls, on the process's notifier. filter is a
// DEV_BROADCAST_DEVICEINTERFACE_W, flags DEVICE_NOTIFY_WINDOW_HANDLE;
// nullptr when the window cannot be registered. Unregistering frees the
// handle.
HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const void* filter, uint32_t flags);
bool UnregisterDeviceNotification(HDEVNOTIFY handle);

} // namespace sys
