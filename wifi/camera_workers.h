// The workers that run the camera's control requests for the user
// interface, and the camera watcher that notices the camera come and go.
//
// They reach the main window only by sent messages (each waits until the
// window has acted on it) and show their message boxes through
// sys::MessageBox. Locks: AppContext::resolutionLock serialises the two
// resolution workers and the watcher's rebuilding of the format list (every
// change of the receiver's formats, every lookup in it by a worker, and every
// WM_FILL_FORMATS while the window reads the list happen under it); the
// camera session's wifiSetLock lets one WiFi name change run at a time. The
// user-interface thread takes neither, so sending while holding them cannot
// deadlock.
#pragma once

#include "app/camera_mode.h"
#include "platform/system/message_target.h"
#include "platform/system/thread_annotations.h"
#include "wifi/endpoints.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AppContext;
class CameraIdentity;
class CHttpMjpegData;

// What the workers need from the camera router and the main window. The
// router's mode and current format name are also used on the
// user-interface thread: the implementation makes them safe to share.
class WifiCameraHost {
public:
    virtual ~WifiCameraHost() = default;
    // The camera mode, which the watcher moves by the presence rule
    // (CameraModeMachine::settleWifiPresence).
    virtual CameraModeMachine& cameraModes() = 0;
    // Display name of the WiFi camera's current format.
    virtual std::u16string currentFormatName() = 0;
    virtual void setCurrentFormatName(const std::u16string& name) = 0;
    // Whether the main window's video host control exists.
    virtual bool hasVideoHost() = 0;
};

struct WifiWorkerContext {
    HWND mainWindow = nullptr;
    AppContext* context = nullptr;
    CHttpMjpegData* receiver = nullptr; // the formats, the frame size, the camera's endpoints
    WifiCameraHost* host = nullptr;
    // Tells what answers at the camera address; the watcher's own unless
    // given (the main window shares one with the start-up worker).
    CameraIdentity* identity = nullptr;
};

// Sets the camera to the controller's current format.
void applyResolutionWorker(const WifiWorkerContext& worker);
// Switches the camera to the format after the current one (after the last:
// the first) and makes it the current one.
void nextResolutionWorker(const WifiWorkerContext& worker);

// Sends name and password (copied from AppContext by the starter, on the
// user-interface thread) to the camera and tells the outcome in a box.
void wifiSetWorker(HWND mainWindow, AppContext& context, sys::Mutex& wifiSetLock,
    const wifi::CameraEndpoints& endpoints, const std::u16string& name, const std::u16string& password);

// Probes the WiFi camera about once a second for the life of the program:
// announces it once when it becomes reachable and answers as the camera
// (after reading its formats), and its loss once, after two failed probes in
// a row. No probe runs while a USB camera is in use.
class CameraWatcher {
public:
    using Probe = std::function<bool()>;

    // probe: probeCamera of the receiver's camera address and HTTP port unless
    // given.
    explicit CameraWatcher(WifiWorkerContext worker, Probe probe = {},
        std::chrono::milliseconds interval = std::chrono::milliseconds(950));
    ~CameraWatcher();
    CameraWatcher(const CameraWatcher&) = delete;
    CameraWatcher& operator=(const CameraWatcher&) = delete;

    // Starts the thread unless it runs.
    void start();
    bool running() const { return thread_.joinable(); }
    // Tells the thread to stop and waits for it, which ends after the step it
    // is in (a probe, a query of up to two seconds, a sent message): the
    // thread that answers the main window's messages must not call this while
    // the watcher may be sending.
    void stop();

private:
    void run();

    const WifiWorkerContext worker_;
    const Probe probe_;
    std::unique_ptr<CameraIdentity> ownIdentity_; // when the context brings none
    const std::chrono::milliseconds interval_;
    sys::Mutex lock_;
    sys::CondVar wake_; // stopWatcher_ was set
    bool stopWatcher_ GUARDED_BY(lock_) = false;
    std::thread thread_;
};

// Threads of the short workers: each runs one job and ends. Finished ones are
// joined when the next starts, the rest when the owner goes.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void launch(std::function<void()> job);
    void joinAll();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    sys::Mutex lock_;
    std::vector<Worker> workers_ GUARDED_BY(lock_);
};
