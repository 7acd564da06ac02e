/*
 * Runs the WiFi camera receiver's worker and handles each frame it receives. run() opens the
 * motion-JPEG stream through streamRequest and reopens it with a growing pause until the abort is
 * raised. Each body piece goes through onStreamData to the frame cutter, which calls onFrame and
 * then handOn once per complete JPEG. handOn measures the frame, writes a pending snapshot,
 * publishes the frame to latestFrame and announces it to notifyWindow. Endpoints are read and
 * replaced only under endpointsLock_.
 */
#include "wifi/http_mjpeg_data.h"

#include "app/app_context.h"
#include "app/common.h"
#include "app/messages.h"
#include "media/file_io.h"
#include "media/recording.h"
#include "platform/system/debug.h"
#include "wifi/http_transfer.h"
#include "wifi/jpeg_decoder.h"

#include <algorithm>

CHttpMjpegData::CHttpMjpegData(AppContext& context, wifi::CameraEndpoints endpoints)
    : context_(context)
    , endpoints_(std::move(endpoints))
{
}

CHttpMjpegData::~CHttpMjpegData()
{
    stop();
    // Runs after stop() has joined the worker, so no frame is still reading snapshotPath when a
    // pending request is dropped.
    snapshotPending = false;
}

wifi::CameraEndpoints CHttpMjpegData::endpoints() const
{
    sys::MutexLock guard(endpointsLock_);
    // Returns a copy made under the lock, so run() gets a consistent address even while
    // setEndpoints runs on another thread.
    return endpoints_;
}

void CHttpMjpegData::setEndpoints(wifi::CameraEndpoints endpoints)
{
    sys::MutexLock guard(endpointsLock_);
    endpoints_ = std::move(endpoints);
}

sys::Mutex& CHttpMjpegData::formatsLock() const
{
    return context_.resolutionLock;
}

void CHttpMjpegData::start()
{
    // Only when no worker thread exists: the abort state of a running worker is left alone.
    if (!thread.joinable()) {
        abort_.reset();
        // A message posted to a window that went, or to one that never
        // handled it, must not keep the next frames unannounced.
        context_.latestFrame.unannounce();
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
    // Built once per run(), so new endpoints take effect only after a restart.
    const std::u16string url = wifi::cameraUrl(endpoints(), "/?action=stream");
    abort_.setStallLimit(reconnect.stallLimit);
    abort_.setFrameLimit(reconnect.frameLimit);
    std::chrono::milliseconds delay = reconnect.firstDelay;
    for (;;) {
        receiveBuffer.clear();
        const uint64_t before = framesReceived.load();
        framesSuperseded_ = 0;
        ++transfersOpened;
        abort_.beginTransfer();
        const bool ended = streamRequest(url, u"", u"get", -1);
        // Only stop() gets here: no diagnostic line and no reconnect.
        if (abort_.aborted()) {
            return;
        }
        // Frames counted by this transfer alone. Any frame resets the pause to firstDelay.
        const uint64_t frames = framesReceived.load() - before;
        if (frames > 0) {
            delay = reconnect.firstDelay;
        }
        // One line per transfer: at most one every firstDelay.
        sys::DebugPrintf("stream: %s after %llu frames (%llu not painted, a newer one came first); opening it "
                         "again in %lld ms\n",
            abort_.stall() == wifi::TransferAbort::Stall::NoBytes       ? "no byte for the stall limit"
                : abort_.stall() == wifi::TransferAbort::Stall::NoFrame ? "no whole picture for the frame limit"
                : ended                                                 ? "ended by the camera"
                                                                        : "failed",
            static_cast<unsigned long long>(frames), static_cast<unsigned long long>(framesSuperseded_),
            static_cast<long long>(delay.count()));
        // False when the abort is raised during the pause.
        if (!abort_.wait(delay)) {
            return;
        }
        if (frames == 0) {
            // With the defaults, attempts that bring no frame wait 500, 1000, 2000, 4000, 5000,
            // 5000 ms. The doubling follows the wait, so the logged delay is the one actually
            // used.
            delay = std::min(delay * 2, reconnect.maxDelay);
        }
    }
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
    // A picture of a hundred kilobytes arrives in a few calls rather than
    // many: fewer passes through the cutter and fewer wake-ups.
    sink.bufferSize = 256 * 1024;
    return wifi::performTransfer(url, params, method, timeout, sink);
}

size_t CHttpMjpegData::onStreamData(char* data, size_t size, size_t count, void* receiver)
{
    auto* self = static_cast<CHttpMjpegData*>(receiver);
    // Returning all n bytes tells libcurl that everything was taken. A smaller count would end the
    // transfer.
    const size_t n = size * count;
    self->abort_.noteBytes();
    wifi::cutFrames(
        self->cutterState, self->receiveBuffer, self->partialFrame, data, n, &CHttpMjpegData::onFrame, self);
    return n;
}

void CHttpMjpegData::onFrame(void* receiver, const std::string& frame, bool)
{
    static_cast<CHttpMjpegData*>(receiver)->handOn(frame);
}

void CHttpMjpegData::handOn(const std::string& frame)
{
    const auto size = readJpegSize(frame.data(), frame.size());
    if (size) {
        frameWidth = size->width;
        frameHeight = size->height;
    }
    ++framesReceived;
    abort_.noteFrame();
    // The acquire pairs with the requester's store of the flag, so snapshotPath is fully written
    // before it is read. The flag is cleared only after the file is finished.
    if (snapshotPending.load(std::memory_order_acquire)) {
        writeSnapshot(frame);
        snapshotPending.store(false, std::memory_order_release);
    }
    // frame is partialFrame (wifi/frame_cutter.h): its bytes are handed on
    // by a swap, and partialFrame gets an older frame's buffer to fill.
    if (!context_.latestFrame.publish(partialFrame)) {
        ++framesSuperseded_;
    } else if (!sys::PostMessage(notifyWindow.load(), WM_WIFI_FRAME, 0, 0)) {
        // No window takes it: the next frame tries again.
        context_.latestFrame.unannounce();
    }
}

bool CHttpMjpegData::takeNewestFrame(LatestFrame::Frame& frame)
{
    return context_.latestFrame.take(frame);
}

void CHttpMjpegData::writeSnapshot(const std::string& frame)
{
    struct iovec piece = {const_cast<char*>(frame.data()), frame.size()};
    const bool written = WriteWholeFile(snapshotPath, &piece, 1, "snapshot");
    snapshots.add(AnsiToWide(snapshotPath), written);
    // The window is told of failure as well as success.
    sys::PostMessage(notifyWindow.load(), written ? WM_SNAPSHOT_SAVED : WM_SNAPSHOT_FAILED, 0, 0);
}
