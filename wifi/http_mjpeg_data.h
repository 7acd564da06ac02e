// The WiFi camera's picture stream, and the camera's format list.
//
// One receiver exists in the process (a member of the camera controller). Its
// worker opens the camera's endless motion-JPEG reply and cuts it into JPEG
// frames; each complete frame is
//   - measured (frameWidth, frameHeight),
//   - stored as lastFrame and AppContext::latestFrame under frameLock,
//   - announced to notifyWindow with a posted WM_WIFI_FRAME,
//   - appended to a running WiFi recording when it was completed from a
//     partial frame (the main window's recording clock appends the others),
//   - written unchanged to snapshotPath when a snapshot is pending, whole or
//     not at all; a snapshot that cannot be written posts WM_SNAPSHOT_FAILED.
//
// Threads and locks:
// - run() and every onStreamData() run on the worker. The cutter state,
//   receiveBuffer and partialFrame are the worker's alone.
// - lastFrame, recordFile and recordingActive are read and written under
//   AppContext::frameLock only.
// - Snapshot hand-over: the requester writes snapshotPath, then sets
//   snapshotPending; the worker reads the path only after it has seen the
//   flag, and clears the flag once the file is closed. A new request must not
//   replace snapshotPath while one is pending.
// - formats is rebuilt and looked up under AppContext::resolutionLock.
// - start(), stop() and restart() are called from the user-interface thread.
//   stop() returns promptly even while the transfer waits for bytes: it
//   aborts the transfer and joins the worker, which finishes the frame it is
//   handing on first. Do not call it while holding frameLock.
#pragma once

#include "app/format_record.h"
#include "platform/system/message_target.h"
#include "wifi/endpoints.h"
#include "wifi/frame_cutter.h"
#include "wifi/thread_util.h"
#include "wifi/transfer_abort.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class AppContext;
struct AviWriter;

class CHttpMjpegData : public KwLib::ThreadUtil {
public:
    explicit CHttpMjpegData(AppContext& context, wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints());
    ~CHttpMjpegData() override;

    void start() override;
    void stop() override;
    // The stream: one transfer until the camera closes it or it fails; no
    // retry here (the camera watcher reports the camera anew).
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

    // The camera's description and its formats (camera control requests).
    bool queryCameraInfo(std::u16string& name);
    bool isDualCamera();

    const wifi::CameraEndpoints& endpoints() const { return endpoints_; }
    AppContext& context() const { return context_; }

    std::map<std::u16string, FormatRecord> formats; // by display name
    AviWriter* recordFile = nullptr; // owned: closed when replaced and at destruction
    std::string aviPath; // UTF-8
    std::string snapshotPath; // UTF-8
    std::atomic<bool> snapshotPending {false};
    std::atomic<bool> recordingActive {false};
    std::atomic<HWND> notifyWindow {nullptr}; // receives WM_WIFI_FRAME: the main window
    std::string receiveBuffer; // received bytes not yet consumed
    std::string partialFrame; // the frame being assembled
    std::string lastFrame; // the newest complete frame
    // Of the newest frame, or of the format last set; a recording takes them.
    std::atomic<int32_t> frameWidth {0};
    std::atomic<int32_t> frameHeight {0};

    // Survives restarts of the stream.
    wifi::FrameCutterState cutterState;

protected:
    void interrupt() override;

private:
    static void onFrame(void* receiver, const std::string& frame, bool fromPartial);
    void handOn(const std::string& frame, bool fromPartial);
    void writeSnapshot(const std::string& frame);

    AppContext& context_;
    wifi::CameraEndpoints endpoints_;
    wifi::TransferAbort abort_;
};
