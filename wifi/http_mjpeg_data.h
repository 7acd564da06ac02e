// The WiFi camera's picture stream, and the camera's format list.
//
// One receiver exists in the process (a member of the camera controller). Its
// worker opens the camera's endless motion-JPEG reply and cuts it into JPEG
// frames; each complete frame is
//   - measured (frameWidth, frameHeight),
//   - written unchanged to snapshotPath when a snapshot is pending, whole or
//     not at all; the outcome goes to snapshots and WM_SNAPSHOT_SAVED or
//     WM_SNAPSHOT_FAILED to notifyWindow,
//   - published as AppContext::latestFrame, its bytes swapped in rather than
//     copied (app/latest_frame.h),
//   - announced to notifyWindow with a posted WM_WIFI_FRAME, unless one is
//     still waiting there (newest frame wins, below).
//
// Newest frame wins: at most one WM_WIFI_FRAME waits for the window at a
// time. The message carries nothing; the window calls takeNewestFrame, which
// hands it the newest frame's buffer and ends the waiting announcement, and
// decodes and paints it outside any lock. A frame that arrives while a
// message waits only replaces latestFrame, so a camera faster than the
// painter costs no memory and no backlog, and the painted frame is never
// older than the newest one at the time the window took it.
//
// The stream comes back by itself: when the transfer ends, fails, brings no
// byte for stallLimit, or no whole frame for frameLimit (a camera that
// trickles), the worker opens it again after a pause that starts at
// firstDelay and doubles up to maxDelay while attempts bring no frame. It
// does so until stop(): the main window stops the receiver when the camera is
// lost. A running recording is not touched by the gap.
//
// Threads and locks:
// - run() and every onStreamData() run on the worker. The cutter state,
//   receiveBuffer and partialFrame are the worker's alone.
// - A recording is never written here: its clock appends latestFrame, one
//   writer for the whole file (media/recording_clock.h). latestFrame has a
//   lock of its own.
// - Snapshot hand-over: the requester writes snapshotPath, then sets
//   snapshotPending; the worker reads the path only after it has seen the
//   flag, and clears the flag once the file is closed. A new request must not
//   replace snapshotPath while one is pending.
// - formats is rebuilt and looked up under AppContext::resolutionLock, which
//   the user-interface thread never takes: it asks isDualCamera, worked out
//   when the list is rebuilt.
// - start(), stop() and restart() are called from the user-interface thread.
//   stop() returns promptly even while the transfer waits for bytes or the
//   worker waits to reconnect: it aborts the transfer and joins the worker,
//   which finishes the frame it is handing on first. Do not call it while
//   holding frameLock.
#pragma once

#include "app/app_context.h"
#include "app/format_record.h"
#include "media/snapshot_reports.h"
#include "platform/system/message_target.h"
#include "platform/system/thread_annotations.h"
#include "wifi/endpoints.h"
#include "wifi/frame_cutter.h"
#include "wifi/thread_util.h"
#include "wifi/transfer_abort.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

// When the receiver opens the stream again.
struct StreamReconnect {
    std::chrono::milliseconds firstDelay {500};
    std::chrono::milliseconds maxDelay {5000};
    // A transfer that brings no byte for this long is taken for dead.
    std::chrono::milliseconds stallLimit {3000};
    // So is one whose bytes bring no whole frame for this long: a picture
    // frozen that long is not live any more, however the bytes trickle.
    std::chrono::milliseconds frameLimit {5000};
};

class CHttpMjpegData : public KwLib::ThreadUtil {
public:
    explicit CHttpMjpegData(AppContext& context, wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints());
    ~CHttpMjpegData() override;

    void start() override;
    void stop() override;
    // The stream, opened again whenever it ends, fails or stalls, until
    // stop().
    void run() override;
    // stop(), then a new worker.
    virtual void restart();

    // The stream's request: like httpRequest, with each piece of the body
    // handed to onStreamData and two diagnostic lines around the transfer.
    bool streamRequest(
        const std::u16string& url, const std::u16string& params, const std::u16string& method, int32_t timeout);
    // The write callback of streamRequest; receiver is this object. Takes
    // every byte.
    static size_t onStreamData(char* data, size_t size, size_t count, void* receiver);

    // The window's side of the hand-off (WM_WIFI_FRAME): frame becomes the
    // newest frame (its previous one goes back for reuse), and the next
    // frame is announced. False, frame unchanged, when no frame came since
    // the last take.
    bool takeNewestFrame(LatestFrame::Frame& frame);

    // The camera's description and its formats (camera control requests).
    bool queryCameraInfo(std::u16string& name) EXCLUDES(context_.resolutionLock);
    // The same from a description already asked for (body: getInfo's
    // reply).
    bool applyCameraInfo(const std::string& body, std::u16string& name) EXCLUDES(context_.resolutionLock);
    // Whether the camera has two lenses, from the list last read; never
    // waits for resolutionLock.
    bool isDualCamera() const { return dualCamera_.load(std::memory_order_acquire); }

    wifi::CameraEndpoints endpoints() const EXCLUDES(endpointsLock_);
    // Another camera address: the stream worker must be stopped; the
    // requests that follow go there.
    void setEndpoints(wifi::CameraEndpoints endpoints) EXCLUDES(endpointsLock_);
    AppContext& context() const { return context_; }
    // AppContext::resolutionLock, named through the receiver so that the
    // analysis sees it guards formats.
    sys::Mutex& formatsLock() const RETURN_CAPABILITY(context_.resolutionLock);

    std::map<std::u16string, FormatRecord> formats GUARDED_BY(context_.resolutionLock); // by display name
    std::string aviPath; // UTF-8, of the WiFi recording last started
    std::string snapshotPath; // UTF-8
    std::atomic<bool> snapshotPending {false};
    std::atomic<HWND> notifyWindow {nullptr}; // receives WM_WIFI_FRAME: the main window
    SnapshotReports snapshots; // what became of each snapshot written
    std::string receiveBuffer; // received bytes not yet consumed
    std::string partialFrame; // the frame being assembled
    // Of the newest frame, or of the format last set; a recording takes them.
    std::atomic<int32_t> frameWidth {0};
    std::atomic<int32_t> frameHeight {0};
    // Set before start(); tests shorten it.
    StreamReconnect reconnect;
    // Counts for tests and diagnostics.
    std::atomic<uint64_t> framesReceived {0};
    std::atomic<uint64_t> transfersOpened {0};

    // Survives restarts of the stream.
    wifi::FrameCutterState cutterState;

protected:
    void interrupt() override;

private:
    static void onFrame(void* receiver, const std::string& frame, bool fromPartial);
    void handOn(const std::string& frame);
    void writeSnapshot(const std::string& frame);

    AppContext& context_;
    mutable sys::Mutex endpointsLock_;
    wifi::CameraEndpoints endpoints_ GUARDED_BY(endpointsLock_);
    wifi::TransferAbort abort_;
    // Frames stored while a message waited, since the transfer began.
    uint64_t framesSuperseded_ = 0; // worker only
    std::atomic<bool> dualCamera_ {false};
};
