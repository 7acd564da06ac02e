/*
 * Runs the WiFi camera's control requests off the user-interface thread and watches for the
 * camera. The resolution workers look the format up under the receiver's formats lock, send the
 * size change, and copy the size into the receiver only on a result of 0. The watcher loops: it
 * settles presence through the mode machine, fills and announces on absent-to-present, announces
 * loss on the reverse, then waits. WorkerThreads owns and joins the short-lived worker threads.
 */
#include "wifi/camera_workers.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "platform/system/dialogs.h"
#include "wifi/camera_control.h"
#include "wifi/camera_presence.h"
#include "wifi/http_mjpeg_data.h"
#include "wifi/probe.h"

namespace {

// The receiver's frame size follows a size the camera accepted.
void setFrameSize(CHttpMjpegData& receiver, const FormatRecord& format)
{
    receiver.frameWidth = format.width;
    receiver.frameHeight = format.height;
}

} // namespace

void applyResolutionWorker(const WifiWorkerContext& worker)
{
    CHttpMjpegData& receiver = *worker.receiver;
    sys::MutexLock guard(receiver.formatsLock());
    // When no entry has the current name, as with an empty list, the camera is left untouched.
    const auto found = receiver.formats.find(worker.host->currentFormatName());
    if (found == receiver.formats.end())
        return;
    const FormatRecord format = found->second;
    // The frame count is reset before the request, whether or not the camera accepts the size.
    sys::SendMessage(worker.mainWindow, WM_RESET_FRAME_COUNT, 0, 0);
    if (setCameraResolution(receiver.endpoints(), format.width, format.height) == 0)
        setFrameSize(receiver, format);
}

void nextResolutionWorker(const WifiWorkerContext& worker)
{
    CHttpMjpegData& receiver = *worker.receiver;
    sys::MutexLock guard(receiver.formatsLock());
    FormatMap& formats = receiver.formats;
    if (formats.empty())
        return;
    auto chosen = formats.find(worker.host->currentFormatName());
    // Example: with keys A, B, C and current C, or a name not in the map, the choice wraps to A;
    // current A gives B.
    if (chosen == formats.end() || ++chosen == formats.end())
        chosen = formats.begin();
    // A name that is too long is refused before any request, so nothing changes.
    if (chosen->first.size() > kMaxFormatNameLength)
        return;
    const FormatRecord format = chosen->second;
    sys::SendMessage(worker.mainWindow, WM_RESET_FRAME_COUNT, 0, 0);
    if (setCameraResolution(receiver.endpoints(), format.width, format.height) != 0)
        return;
    setFrameSize(receiver, format);
    // Only after the camera accepted: every mark is cleared, then the chosen one set, so exactly
    // one entry is isDefault when the window is told.
    for (auto& [name, record] : formats)
        record.isDefault = 0;
    chosen->second.isDefault = 1;
    sys::SendMessage(worker.mainWindow, WM_FILL_FORMATS, reinterpret_cast<WPARAM>(&formats), 0);
    worker.host->setCurrentFormatName(chosen->first);
}

void wifiSetWorker(HWND mainWindow, AppContext& context, sys::Mutex& wifiSetLock,
    const wifi::CameraEndpoints& endpoints, const std::u16string& name, const std::u16string& password)
{
    sys::MutexLock guard(wifiSetLock);
    const bool accepted = setCameraWifi(endpoints, name, password);
    const bool chinese = context.language == 0;
    if (accepted) {
        sys::MessageBox(mainWindow,
            chinese ? u"wifi 名和wifi密码设置成功,请重启wifi设备并连接已设置的wifi!"
                    : u"wifi name and wifi Passwd setting succeed, Please restart wifi device connect new "
                      u"wifi!",
            chinese ? u"提示" : u"tips", sys::MB_OK);
        sys::SendMessage(mainWindow, WM_WIFI_SET_DONE, 0, 0);
    } else {
        sys::MessageBox(mainWindow,
            chinese ? u"wifi 名和wifi密码设置失败,请检查是否已连接设备wifi!"
                    : u"wifi name and wifi Passwd setting faile, Please check whether the device wifi is "
                      u"connected!!",
            chinese ? u"失败" : u"Faile", sys::MB_OK);
    }
}

CameraWatcher::CameraWatcher(WifiWorkerContext worker, Probe probe, std::chrono::milliseconds interval)
    : worker_(worker)
    , probe_(std::move(probe))
    , ownIdentity_(worker.identity == nullptr ? std::make_unique<CameraIdentity>() : nullptr)
    , interval_(interval)
{
}

CameraWatcher::~CameraWatcher()
{
    stop();
}

void CameraWatcher::start()
{
    if (thread_.joinable())
        return;
    {
        sys::MutexLock guard(lock_);
        // Cleared before the thread exists, so a watcher stopped earlier can run again.
        stopWatcher_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void CameraWatcher::stop()
{
    {
        sys::MutexLock guard(lock_);
        // Setting the flag under lock_ before waking means the loop either sees it before waiting
        // or is woken out of the wait.
        stopWatcher_ = true;
    }
    wake_.notifyAll();
    if (thread_.joinable())
        thread_.join();
}

void CameraWatcher::run()
{
    const std::function<bool()> probe = probe_ ? probe_ : [this] {
        const wifi::CameraEndpoints camera = worker_.receiver->endpoints();
        return probeCamera(camera.address, camera.httpPort);
    };
    CameraIdentity& identity = worker_.identity != nullptr ? *worker_.identity : *ownIdentity_;
    // The description that made the camera known (in this loop, or by the
    // start-up worker), read once more for its formats only when there is
    // none.
    std::string description;
    // Passing &description makes ask hand the body back here instead of keeping it in the
    // identity.
    const auto isCamera = [&] { return identity.ask(worker_.receiver->endpoints(), &description); };
    bool absent = true;
    for (;;) {
        {
            sys::MutexLock guard(lock_);
            if (stopWatcher_)
                return;
        }
        // Cleared on each pass so that a description from an earlier pass is never taken for this
        // one's.
        description.clear();
        const bool here = worker_.host->cameraModes().settleWifiPresence(probe, isCamera);
        // Only the change from absent to present is announced; staying present sends nothing.
        if (here && absent) {
            absent = false;
            // A failed query leaves an empty list; the camera is announced
            // all the same, since it answered.
            std::u16string name;
            if (description.empty())
                description = identity.takeDescription();
            if (description.empty())
                worker_.receiver->queryCameraInfo(name);
            else
                worker_.receiver->applyCameraInfo(description, name);
            worker_.host->setCurrentFormatName(name);
            {
                // Held while the window reads the list, so that a resolution
                // worker cannot move its marks meanwhile.
                sys::MutexLock guard(worker_.receiver->formatsLock());
                sys::SendMessage(
                    worker_.mainWindow, WM_FILL_FORMATS, reinterpret_cast<WPARAM>(&worker_.receiver->formats), 0);
            }
            if (worker_.host->hasVideoHost())
                sys::SendMessage(worker_.mainWindow, WM_WIFI_CAMERA_FOUND, 0, 0);
        } else if (!here && !absent) {
            sys::SendMessage(worker_.mainWindow, WM_WIFI_CAMERA_LOST, 0, 0);
            absent = true;
        }
        sys::MutexLock guard(lock_);
        // The deadline is fixed once, so wakeups before it do not push it back; only stopWatcher_
        // ends the wait early.
        const auto until = std::chrono::steady_clock::now() + interval_;
        while (!stopWatcher_ && wake_.waitUntil(guard, until)) {
        }
        if (stopWatcher_)
            return;
    }
}

WorkerThreads::~WorkerThreads()
{
    joinAll();
}

void WorkerThreads::launch(std::function<void()> job)
{
    sys::MutexLock guard(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        // The acquire load pairs with the release store after the job, so a true flag means the
        // job has returned and join waits only for the thread to exit.
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([job = std::move(job), done] {
                            job();
                            done->store(true, std::memory_order_release);
                        }),
        done});
}

void WorkerThreads::joinAll()
{
    std::vector<Worker> workers;
    {
        sys::MutexLock guard(lock_);
        // Joining happens after the lock is released, so a job that calls launch while joinAll
        // waits does not deadlock on lock_.
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        w.thread.join();
}
