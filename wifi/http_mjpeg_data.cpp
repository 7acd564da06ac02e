#include "wifi/http_mjpeg_data.h"

#include "app/app_context.h"
#include "media/avi_writer.h"
#include "media/file_io.h"
#include "wifi/http_transfer.h"
#include "wifi/jpeg_decoder.h"
#include "wifi/messages.h"

#include <mutex>

CHttpMjpegData::CHttpMjpegData(AppContext& context, wifi::CameraEndpoints endpoints)
    : context_(context)
    , endpoints_(std::move(endpoints))
{
}

CHttpMjpegData::~CHttpMjpegData()
{
    stop();
    sys::MutexLock guard(context_.frameLock);
    if (recordFile != nullptr) {
        aviClose(recordFile);
        recordFile = nullptr;
    }
    recordingActive = false;
    snapshotPending = false;
}

void CHttpMjpegData::start()
{
    if (!thread.joinable()) {
        abort_.reset();
    }
    ThreadUtil::start();
}

void CHttpMjpegData::stop()
{
    ThreadUtil::stop();
}

void CHttpMjpegData::interrupt()
{
    abort_.abort();
}

void CHttpMjpegData::restart()
{
    stop();
    start();
}

void CHttpMjpegData::run()
{
    receiveBuffer.clear();
    streamRequest(wifi::cameraUrl(endpoints_, "/?action=stream"), u"", u"get", -1);
}

bool CHttpMjpegData::streamRequest(
    const std::u16string& url, const std::u16string& params, const std::u16string& method, int32_t timeout)
{
    wifi::TransferSink sink;
    sink.write = &CHttpMjpegData::onStreamData;
    sink.writeData = this;
    sink.progress = &wifi::TransferAbort::onProgress;
    sink.openSocket = &wifi::TransferAbort::onOpenSocket;
    sink.closeSocket = &wifi::TransferAbort::onCloseSocket;
    sink.controlData = &abort_;
    sink.streamDiagnostics = true;
    return wifi::performTransfer(url, params, method, timeout, sink);
}

size_t CHttpMjpegData::onStreamData(char* data, size_t size, size_t count, void* receiver)
{
    auto* self = static_cast<CHttpMjpegData*>(receiver);
    const size_t n = size * count;
    wifi::cutFrames(
        self->cutterState, self->receiveBuffer, self->partialFrame, data, n, &CHttpMjpegData::onFrame, self);
    return n;
}

void CHttpMjpegData::onFrame(void* receiver, const std::string& frame, bool fromPartial)
{
    static_cast<CHttpMjpegData*>(receiver)->handOn(frame, fromPartial);
}

void CHttpMjpegData::handOn(const std::string& frame, bool fromPartial)
{
    if (const auto size = readJpegSize(frame.data(), frame.size())) {
        frameWidth = size->width;
        frameHeight = size->height;
    }
    {
        sys::MutexLock guard(context_.frameLock);
        lastFrame.assign(frame);
        context_.latestFrame.assign(frame);
        sys::PostMessage(notifyWindow.load(), WM_WIFI_FRAME, reinterpret_cast<WPARAM>(lastFrame.data()),
            static_cast<LPARAM>(lastFrame.size()));
        if (fromPartial && recordingActive && recordFile != nullptr) {
            aviWriteFrame(recordFile, frame.data(), frame.size());
        }
    }
    if (snapshotPending.load(std::memory_order_acquire)) {
        writeSnapshot(frame);
        snapshotPending.store(false, std::memory_order_release);
    }
}

void CHttpMjpegData::writeSnapshot(const std::string& frame)
{
    struct iovec piece = {const_cast<char*>(frame.data()), frame.size()};
    if (!WriteWholeFile(snapshotPath, &piece, 1, "snapshot")) {
        sys::PostMessage(notifyWindow.load(), WM_SNAPSHOT_FAILED, 0, 0);
    }
}
