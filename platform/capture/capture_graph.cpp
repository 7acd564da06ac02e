/*
 * Drives one V4L2 capture device through a fixed order of calls: addSource opens the node,
 * setGrabberDepth picks the sample depth, render reads the format and configures the converter,
 * and run maps the streaming buffers and starts a thread. That thread polls, dequeues, converts
 * and requeues frames until stop joins it and releases the buffers. Each frame goes to the sample
 * callback, to the screen host, or to both, and is converted only once when the sample is 32-bit.
 * The window position and the notification target are shared with the streaming thread under their
 * own locks, and a failing device is reported as a queued EC_DEVICE_LOST event.
 */
#include "platform/capture/capture_graph.h"

#include "platform/system/debug.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>

#include <libyuv.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace capture {

namespace {

// When the frame was captured, in seconds on the steady clock: the device's
// own timestamp where it takes it on that clock, else the time it was
// dequeued.
double CaptureTime(const v4l2_buffer& buffer)
{
    // The driver's timestamp is used only when its flags say it was taken on the monotonic clock;
    // for example, tv_sec 12 and tv_usec 500000 give 12.5 seconds.
    if ((buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC) {
        return static_cast<double>(buffer.timestamp.tv_sec) + static_cast<double>(buffer.timestamp.tv_usec) / 1e6;
    }
    // Otherwise the time of dequeuing is read on CLOCK_MONOTONIC, so both paths give seconds on
    // the same clock.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

// Keeps a share of the backend whose DeviceIo is held by reference in io_.
CaptureGraph::CaptureGraph(std::shared_ptr<CaptureBackend> backend)
    : backend_(std::move(backend))
    , io_(backend_->io())
{
}

CaptureGraph::~CaptureGraph()
{
    // Stopping first joins the streaming thread and unmaps the buffers before the descriptor they
    // belong to is closed.
    stop();
    if (fd_ >= 0) {
        io_.close(fd_);
    }
}

HRESULT CaptureGraph::addSource(const std::string& node)
{
    // A graph takes one source; a second call fails and leaves the open device as it is.
    if (fd_ >= 0) {
        return E_UNEXPECTED;
    }
    // Non-blocking, so VIDIOC_DQBUF answers EAGAIN instead of blocking; the streaming loop waits
    // in poll instead.
    fd_ = io_.open(node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
        // errno is saved at once, before the debug print can change it.
        const int error = errno;
        sys::DebugPrintf("capture: cannot open the camera %s: %s", node.c_str(), std::strerror(error));
        return ResultOfErrno(error);
    }
    node_ = node;
    return S_OK;
}

HRESULT CaptureGraph::streamCaps(std::vector<StreamCapability>& caps)
{
    if (fd_ < 0) {
        caps.clear();
        return VFW_E_NOT_CONNECTED;
    }
    return ListStreamCaps(io_, fd_, caps);
}

HRESULT CaptureGraph::setFormat(const StreamCapability& cap)
{
    if (fd_ < 0) {
        return VFW_E_NOT_CONNECTED;
    }
    return SetStreamCapability(io_, fd_, cap);
}

int CaptureGraph::listControls(std::vector<CameraControl>& controls)
{
    if (fd_ < 0) {
        controls.clear();
        return ENODEV;
    }
    return ListControls(io_, fd_, controls);
}

int CaptureGraph::writeControl(const CameraControl& control, int64_t value)
{
    return fd_ < 0 ? ENODEV : WriteControl(io_, fd_, control, value);
}

HRESULT CaptureGraph::setGrabberDepth(int32_t bitsPerPixel)
{
    // Any other depth fails and leaves the previous one in place; render configures the converter
    // with depth_, so this must come before render.
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        sys::DebugPrintf("capture: no sample type for a display of %d bits per pixel", bitsPerPixel);
        return E_FAIL;
    }
    depth_ = bitsPerPixel;
    return S_OK;
}

HRESULT CaptureGraph::render()
{
    if (fd_ < 0) {
        return VFW_E_NOT_CONNECTED;
    }
    // The format is read back from the device, so it is whatever the device settled on after
    // setFormat.
    if (FAILED(GetStreamFormat(io_, fd_, format_))) {
        sys::DebugPrintf("capture: %s tells no format: %s", node_.c_str(), std::strerror(errno));
        return E_FAIL;
    }
    if (!converter_.configure(format_, depth_)) {
        sys::DebugPrintf("capture: %s streams %s %dx%d, which cannot be converted", node_.c_str(),
            FourccText(format_.fourcc).c_str(), format_.width, format_.height);
        return E_FAIL;
    }
    const size_t bytes = converter_.sampleBytes();
    // A 32-bit sample is built in the picture's own pixels (see handleFrame), so sample_ is needed
    // only for 16- and 24-bit samples, sized to one converted sample.
    if (depth_ == 32) {
        sample_.clear();
    } else {
        sample_.resize(bytes);
    }
    frame_ = std::make_unique<VideoFrame>();
    connected_ = true;
    return S_OK;
}

double CaptureGraph::connectedFrameRate() const
{
    // A zero interval numerator gives 0 rather than a division by zero; an interval of 1/30 second
    // gives 30 frames per second.
    if (!connected_ || format_.intervalNumerator == 0) {
        return 0;
    }
    return static_cast<double>(format_.intervalDenominator) / format_.intervalNumerator;
}

HRESULT CaptureGraph::connectedType(int32_t& width, int32_t& height, int32_t& depth) const
{
    if (!connected_) {
        return VFW_E_NOT_CONNECTED;
    }
    width = format_.width;
    height = format_.height; // positive: the samples are bottom-up
    depth = depth_;
    return S_OK;
}

void CaptureGraph::setWindowPosition(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The streaming thread reads these fields in handleFrame and present, hence the lock.
    sys::MutexLock guard(positionLock_);
    x_ = x;
    y_ = y;
    w_ = w;
    h_ = h;
}

void CaptureGraph::setNotifyWindow(HWND window, UINT message, intptr_t instance)
{
    sys::MutexLock guard(eventLock_);
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyInstance_ = instance;
}

HRESULT CaptureGraph::getEvent(long& code, intptr_t& param1, intptr_t& param2)
{
    sys::MutexLock guard(eventLock_);
    // Events come out oldest first; E_ABORT means none is waiting.
    if (events_.empty()) {
        return E_ABORT;
    }
    code = events_.front().code;
    param1 = events_.front().param1;
    param2 = events_.front().param2;
    events_.pop_front();
    return S_OK;
}

HRESULT CaptureGraph::freeEventParams(long, intptr_t, intptr_t)
{
    return S_OK; // the parameters are plain numbers
}

void CaptureGraph::queueEvent(long code, intptr_t param1, intptr_t param2)
{
    sys::MutexLock guard(eventLock_);
    // Once kMaxEvents are unread, further events are dropped and no message is posted for them, so
    // each posted message matches one queued event.
    if (events_.size() >= kMaxEvents) {
        sys::DebugPrintf("capture: graph event %ld dropped: %zu unread", code, events_.size());
        return;
    }
    events_.push_back({code, param1, param2});
    // Posted under the lock, so that a window taken away by
    // setNotifyWindow is never posted to afterwards.
    sys::PostMessage(notifyWindow_, notifyMessage_, 0, notifyInstance_);
}

HRESULT CaptureGraph::run()
{
    if (fd_ < 0 || !connected_) {
        return VFW_E_NOT_CONNECTED;
    }
    // S_FALSE means the thread is already running and nothing changes.
    if (running()) {
        return S_FALSE;
    }
    v4l2_requestbuffers request {};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    int error = Xioctl(io_, fd_, VIDIOC_REQBUFS, &request);
    // The driver may grant fewer buffers than kBufferCount; fewer than two is refused.
    if (error != 0 || request.count < 2) {
        sys::DebugPrintf(
            "capture: %s gives no streaming buffers: %s", node_.c_str(), error != 0 ? std::strerror(error) : "too few");
        return error != 0 ? ResultOfErrno(error) : E_FAIL;
    }
    // Each granted buffer is queried, mapped and queued in turn; if any step fails, every buffer
    // mapped so far is released and the device is left without buffers.
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        error = Xioctl(io_, fd_, VIDIOC_QUERYBUF, &buffer);
        if (error == 0) {
            void* start = io_.mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
            if (start == MAP_FAILED) {
                error = errno;
            } else {
                buffers_.push_back({start, buffer.length});
                error = Xioctl(io_, fd_, VIDIOC_QBUF, &buffer);
            }
        }
        if (error != 0) {
            sys::DebugPrintf("capture: %s: buffer %u cannot be mapped: %s", node_.c_str(), index, std::strerror(error));
            releaseBuffers();
            return E_FAIL;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    error = Xioctl(io_, fd_, VIDIOC_STREAMON, &type);
    if (error != 0) {
        sys::DebugPrintf("capture: %s does not start streaming: %s", node_.c_str(), std::strerror(error));
        releaseBuffers();
        return ResultOfErrno(error);
    }
    // Cleared before the thread starts, so a flag left over from an earlier stop does not end the
    // new thread at once.
    stopping_.store(false);
    thread_ = std::thread(&CaptureGraph::stream, this);
    return S_OK;
}

HRESULT CaptureGraph::stop()
{
    // The thread is joined before STREAMOFF, so no dequeue is in flight while the buffers go away.
    if (thread_.joinable()) {
        stopping_.store(true);
        thread_.join();
    }
    if (!buffers_.empty()) {
        // A device that is gone refuses this; its buffers are unmapped all
        // the same.
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(io_, fd_, VIDIOC_STREAMOFF, &type);
        releaseBuffers();
    }
    if (host_ != nullptr) {
        host_->clear();
    }
    return S_OK;
}

void CaptureGraph::releaseBuffers()
{
    for (const Buffer& buffer : buffers_) {
        io_.munmap(buffer.start, buffer.length);
    }
    // Only when buffers were held is the driver asked to free its own buffers, with a request of
    // count 0 after unmapping.
    const bool hadBuffers = !buffers_.empty();
    buffers_.clear();
    if (hadBuffers) {
        v4l2_requestbuffers request {};
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        Xioctl(io_, fd_, VIDIOC_REQBUFS, &request);
    }
}

void CaptureGraph::stream()
{
    ::pthread_setname_np(::pthread_self(), "zuva-capture");
    while (!stopping_.load()) {
        short revents = 0;
        // The poll timeout bounds how long a stop waits: the stop flag is checked at least once
        // every kPollWaitMs.
        const int ready = io_.poll(fd_, POLLIN, revents, kPollWaitMs);
        if (ready < 0) {
            // After a loss the thread just returns; stop still joins it and releases the buffers.
            deviceLost(errno);
            return;
        }
        if (ready == 0) {
            continue; // no frame yet; look at the stop flag again
        }
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        int error = Xioctl(io_, fd_, VIDIOC_DQBUF, &buffer);
        if (error == EAGAIN) {
            // With every buffer queued, an error condition on the device
            // means its queue has failed: the camera is gone.
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
                deviceLost(EIO);
                return;
            }
            continue;
        }
        if (error != 0) {
            deviceLost(error);
            return;
        }
        // A buffer with an out-of-range index or the error flag is counted as corrupt, but it is
        // still requeued below.
        if (buffer.index < buffers_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
            const Buffer& mapped = buffers_[buffer.index];
            // bytesused is clamped to the mapping, so a bad count never reads past the buffer.
            handleFrame(static_cast<const uint8_t*>(mapped.start), std::min<size_t>(buffer.bytesused, mapped.length),
                CaptureTime(buffer));
        } else {
            dropFrame(ConvertResult::Corrupt, buffer.bytesused);
        }
        // Every dequeued buffer must be requeued, or the driver runs out of buffers to fill.
        error = Xioctl(io_, fd_, VIDIOC_QBUF, &buffer);
        if (error != 0) {
            deviceLost(error);
            return;
        }
    }
}

void CaptureGraph::handleFrame(const uint8_t* data, size_t size, double time)
{
    // When neither the screen nor the callback wants the frame, it is not converted at all.
    const bool show = host_ != nullptr && visible_.load();
    const bool wanted = callback_ != nullptr && callback_->wantsSample();
    if (!show && !wanted) {
        return; // nothing asks for the frame
    }
    // present replaces frame_ with whatever the host returns; if it returns none, a fresh frame is
    // made here.
    if (!frame_) {
        frame_ = std::make_unique<VideoFrame>();
    }
    VideoFrame& picture = *frame_;
    if (!wanted) {
        // The picture alone, made for the screen.
        int32_t viewWidth = 0;
        int32_t viewHeight = 0;
        {
            sys::MutexLock guard(positionLock_);
            viewWidth = w_;
            viewHeight = h_;
        }
        const ConvertResult result = converter_.convertForScreen(data, size, viewWidth, viewHeight, picture);
        if (result != ConvertResult::Converted) {
            dropFrame(result, size);
            return;
        }
        delivered_.fetch_add(1);
        present();
        return;
    }
    // The sample the callback asked for. A 32-bit one is made where the
    // picture is, and is the picture too: the frame is converted once.
    const size_t bytes = converter_.sampleBytes();
    uint8_t* sample = sample_.data();
    if (depth_ == 32) {
        // The 32-bit sample is written into the picture, so the same pixels feed both the callback
        // and the screen.
        picture.pixels.resize(bytes);
        sample = picture.pixels.data();
    }
    const ConvertResult result = converter_.convert(data, size, sample);
    if (result != ConvertResult::Converted) {
        dropFrame(result, size);
        return;
    }
    delivered_.fetch_add(1);
    // The callback receives the capture time, the converted sample and its size in bytes.
    callback_->BufferCB(time, sample, static_cast<long>(bytes));
    if (!show) {
        return;
    }
    const int32_t width = format_.width;
    const int32_t height = format_.height;
    picture.width = width;
    picture.height = height;
    // The screen picture is always 32-bit ARGB, four bytes per pixel.
    picture.stride = width * 4;
    if (depth_ != 32) {
        // Expanded from the sample, rows staying bottom-up: exact from 24
        // bits, and a 16-bit display shows no more than 5-6-5 anyway.
        picture.pixels.resize(static_cast<size_t>(picture.stride) * static_cast<size_t>(height));
        // The source row stride is derived from the sample size; for example, 921600 bytes over
        // 480 rows gives 1920 bytes per row.
        const int sampleStride = static_cast<int>(bytes / static_cast<size_t>(height));
        if (depth_ == 24) {
            libyuv::RGB24ToARGB(sample, sampleStride, picture.pixels.data(), picture.stride, width, height);
        } else {
            libyuv::RGB565ToARGB(sample, sampleStride, picture.pixels.data(), picture.stride, width, height);
        }
    }
    present();
}

void CaptureGraph::present()
{
    VideoFrame& frame = *frame_;
    {
        // The position is copied under the lock so that a concurrent setWindowPosition cannot tear
        // it.
        sys::MutexLock guard(positionLock_);
        frame.x = x_;
        frame.y = y_;
        frame.w = w_;
        frame.h = h_;
    }
    frame_ = host_->present(std::move(frame_));
}

void CaptureGraph::dropFrame(ConvertResult why, size_t size)
{
    // Every drop is counted, but admit limits how many are logged; it also passes back the count
    // included in the message.
    dropped_.fetch_add(1);
    uint64_t drops = 0;
    if (!dropReports_.admit(drops)) {
        return;
    }
    const bool compressed = format_.fourcc == V4L2_PIX_FMT_MJPEG || format_.fourcc == V4L2_PIX_FMT_JPEG;
    // A short frame is called short; otherwise a bad compressed frame is called corrupt MJPG and
    // any other bad frame is called damaged.
    const char* what = why == ConvertResult::Short ? "short" : compressed ? "corrupt MJPG" : "damaged";
    sys::DebugPrintf("capture: %s: %s frame of %zu bytes dropped (%llu dropped so far)", node_.c_str(), what, size,
        static_cast<unsigned long long>(drops));
}

void CaptureGraph::deviceLost(int error)
{
    sys::DebugPrintf("capture: the camera %s is gone: %s", node_.c_str(), std::strerror(error));
    // The event reaches the notify window through queueEvent; the streaming thread returns right
    // after this call.
    queueEvent(EC_DEVICE_LOST, 0, 0);
}

} // namespace capture
