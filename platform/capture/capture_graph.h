// The capture graph of one USB camera: a source (the device streaming on a
// capture thread of the graph's own), a sample grabber (a frame converted to
// the grabber's RGB type and handed to the frame callback, when the callback
// wants it) and a renderer (the picture shown in the host window, stretched
// over its rectangle); besides, the graph's event queue.
//
// Threads and lifecycle:
// - Every operation belongs to the thread that owns the graph (the main
//   thread), except getEvent and freeEventParams, which any thread may call.
// - run() starts the capture thread; from then until stop() returns, that
//   thread alone converts frames, calls the callback (BufferCB), presents to
//   the host and queues events. The callback, the host and the format must
//   not change while the graph runs.
// - stop() ends streaming before anything is released: it joins the capture
//   thread (its waits are bounded, so this is prompt), then stops the device
//   and unmaps its buffers. After stop() returns, nothing is called back.
// - A device that disappears (an error from poll or from dequeuing, such as
//   ENODEV) ends the capture thread; EC_DEVICE_LOST with second parameter 0
//   is queued and the notify window is sent its message.
// - The destructor stops and closes the device.
#pragma once

#include "platform/capture/backend.h"
#include "platform/capture/controls.h"
#include "platform/capture/frame_convert.h"
#include "platform/capture/stream_caps.h"
#include "platform/capture/video_host.h"
#include "platform/system/debug.h"
#include "platform/system/message_target.h"
#include "platform/system/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

// The program's frame callback, called through its buffer method.
class SampleGrabberCB {
public:
    virtual ~SampleGrabberCB() = default;
    // Capture thread, once per sample: the time it was captured, in seconds
    // on the steady clock (CLOCK_MONOTONIC), its bytes and their count. The
    // buffer is valid for the call.
    virtual HRESULT BufferCB(double sampleTime, const uint8_t* buffer, long length) = 0;
    // Capture thread, before each frame: whether the callback would do
    // anything with a sample now. A frame is converted to a sample, and
    // BufferCB called, only when it would; the picture on the screen is made
    // from the frame either way.
    virtual bool wantsSample() const { return true; }
};

struct GraphEvent {
    long code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
};

class CaptureGraph {
public:
    // Buffers the device streams into; poll waits at most kPollWaitMs, which
    // bounds how long stop() waits for the capture thread.
    static constexpr uint32_t kBufferCount = 4;
    static constexpr int kPollWaitMs = 50;
    // Events beyond this many unread ones are dropped.
    static constexpr size_t kMaxEvents = 64;

    explicit CaptureGraph(std::shared_ptr<CaptureBackend> backend);
    ~CaptureGraph();
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;

    // --- Source
    // Opens the device node. When it cannot be opened (reported with the path
    // and the system's error): E_ACCESSDENIED when this user may not,
    // E_DEVICE_IN_USE when the device is busy, else E_FAIL. E_UNEXPECTED
    // when a source is there.
    HRESULT addSource(const std::string& node);
    bool hasSource() const { return fd_ >= 0; }
    HRESULT streamCaps(std::vector<StreamCapability>& caps);
    // S_OK when the device took the capability exactly.
    HRESULT setFormat(const StreamCapability& cap);
    // The source's image controls (controls.h), also while it streams:
    // 0 or the errno; ENODEV without a source.
    int listControls(std::vector<CameraControl>& controls);
    int writeControl(const CameraControl& control, int64_t value);

    // --- Sample grabber
    // The grabber's sample type by bits per pixel: 16 RGB565, 24 RGB24,
    // 32 RGB32. 8 (a palette) and anything else: E_FAIL.
    HRESULT setGrabberDepth(int32_t bitsPerPixel);
    void setCallback(SampleGrabberCB* callback) { callback_ = callback; }
    // Connects the device's format to the grabber and the renderer.
    // VFW_E_NOT_CONNECTED without a source, E_FAIL when the format cannot be
    // converted.
    HRESULT render();
    // The connected sample type: width, height (positive: rows bottom-up)
    // and depth. VFW_E_NOT_CONNECTED before render().
    HRESULT connectedType(int32_t& width, int32_t& height, int32_t& depth) const;
    // The rate the device streams at, in frames per second; 0 when it does
    // not tell. Valid after render().
    double connectedFrameRate() const;

    // --- Renderer (the video window)
    void setOwner(VideoHost* host) { host_ = host; }
    // Where the picture goes in the host; may change while running.
    void setWindowPosition(int32_t x, int32_t y, int32_t w, int32_t h);
    void setVisible(bool visible) { visible_.store(visible); }
    bool hasOwner() const { return host_ != nullptr; }

    // --- Media events
    // Each queued event posts message (wParam 0, lParam instance) to window;
    // a null window stops that. After this returns, nothing is posted to the
    // previous window.
    void setNotifyWindow(HWND window, UINT message, intptr_t instance);
    // The oldest unread event (S_OK), or E_ABORT when there is none.
    HRESULT getEvent(long& code, intptr_t& param1, intptr_t& param2);
    HRESULT freeEventParams(long code, intptr_t param1, intptr_t param2);

    // --- Media control
    // Maps the buffers, starts streaming and the capture thread.
    // E_DEVICE_IN_USE when another program streams from the device.
    HRESULT run();
    HRESULT stop();
    bool running() const { return thread_.joinable(); }

    // Counts since the graph was made: frames converted (for the screen, a
    // sample or both), and frames refused.
    uint64_t samplesDelivered() const { return delivered_.load(); }
    uint64_t framesDropped() const { return dropped_.load(); }

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };

    void stream();
    void handleFrame(const uint8_t* data, size_t size, double time);
    void dropFrame(ConvertResult why, size_t size);
    // Hands frame_ (its pixels filled) to the host, at the renderer's place.
    void present();
    void deviceLost(int error);
    void queueEvent(long code, intptr_t param1, intptr_t param2);
    void releaseBuffers();

    std::shared_ptr<CaptureBackend> backend_;
    DeviceIo& io_;
    int fd_ = -1;
    std::string node_;

    int32_t depth_ = 32;
    bool connected_ = false;
    StreamFormat format_;
    FrameConverter converter_;
    SampleGrabberCB* callback_ = nullptr;
    std::vector<uint8_t> sample_; // samples of 16 or 24 bits
    // The picture for the screen; RGB32 samples are made here and shown from
    // here.
    std::unique_ptr<VideoFrame> frame_;

    VideoHost* host_ = nullptr;
    std::atomic<bool> visible_ {false};
    sys::Mutex positionLock_;
    int32_t x_ GUARDED_BY(positionLock_) = 0;
    int32_t y_ GUARDED_BY(positionLock_) = 0;
    int32_t w_ GUARDED_BY(positionLock_) = 0;
    int32_t h_ GUARDED_BY(positionLock_) = 0;

    sys::Mutex eventLock_;
    std::deque<GraphEvent> events_ GUARDED_BY(eventLock_);
    HWND notifyWindow_ GUARDED_BY(eventLock_) = nullptr;
    UINT notifyMessage_ GUARDED_BY(eventLock_) = 0;
    intptr_t notifyInstance_ GUARDED_BY(eventLock_) = 0;

    std::vector<Buffer> buffers_;
    std::thread thread_;
    std::atomic<bool> stopping_ {false};
    std::atomic<uint64_t> delivered_ {0};
    std::atomic<uint64_t> dropped_ {0};
    // Capture thread only.
    sys::ReportThrottle dropReports_; // one line for the first drop, then at most one a second
};

} // namespace capture
