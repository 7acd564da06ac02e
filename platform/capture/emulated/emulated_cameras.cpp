/*
 * Emulates USB cameras described in a JSON file, answering the same V4L2 calls a kernel driver
 * would. ParseEmulatedCameras validates the file into EmulatedCamera descriptions, and
 * EmulatedBackend hands them to EmulatedDevices, a DeviceIo that answers open, ioctl, mmap and
 * poll from in-process Camera state. All of that state sits under one mutex, lock_, with changed_
 * waking waiters. VIDIOC_STREAMON starts a sensor thread per camera that takes queued buffer
 * indexes, draws a test pattern into them at the set interval and appends them to done, where poll
 * and VIDIOC_DQBUF wait for them. Arrival, unplugging, faults and stalls are timed in seconds from
 * the devices' start_, or from the start of streaming for stalls.
 */
#include "platform/capture/emulated/emulated_cameras.h"

#include "platform/capture/emulated/test_pattern.h"
#include "platform/capture/stream_caps.h"
#include "platform/system/debug.h"
#include "platform/system/device_notify.h"
#include "platform/system/thread_annotations.h"

#include <fcntl.h>
#include <json/json.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <thread>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors of emulated files, far above the process's own.
constexpr int kFirstFd = 0x40000000;
// VIDIOC_REQBUFS grants at most this many buffers, whatever count is asked for.
constexpr uint32_t kMaxBuffers = 16;
// A buffer's mmap offset: its index times this.
constexpr uint32_t kOffsetStride = 1u << 24;
constexpr double kDefaultFps = 30.0;

// The rate is scaled by 1000 and the fraction reduced by their gcd. 30 fps gives 1000/30000,
// reduced by 1000 to 1/30; 29.97 fps gives 1000/29970, reduced by 10 to 100/2997. A rate of 0 or
// less falls back to 30 fps.
v4l2_fract IntervalOf(double fps)
{
    if (fps <= 0) {
        fps = kDefaultFps;
    }
    uint32_t numerator = 1000;
    uint32_t denominator = static_cast<uint32_t>(std::lround(fps * 1000.0));
    const uint32_t divisor = std::gcd(numerator, denominator);
    return {numerator / divisor, denominator / divisor};
}

double FpsOf(const v4l2_fract& interval)
{
    // A zero numerator gives 0 instead of a division by zero; {1, 30} gives 30.0.
    return interval.numerator == 0 ? 0.0 : static_cast<double>(interval.denominator) / interval.numerator;
}

// Every character other than a letter, a digit, '-' or '.' becomes '_', so "My Cam 2" becomes
// "My_Cam_2".
std::string Sanitized(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') {
            c = '_';
        }
    }
    return out;
}

// At most size - 1 bytes are copied after zeroing the field, so the field always ends in NUL; size
// must be at least 1.
void CopyText(uint8_t* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// A filled buffer waiting to be dequeued, with its byte count, its frame number and its capture
// time.
struct Done {
    uint32_t index;
    uint32_t bytes;
    uint32_t sequence;
    timeval time;
};

// One camera, shared by every open file of it, as a device's state is.
struct Camera {
    EmulatedCamera description; // as the cameras file describes it
    int number = 0; // its place in the file: node /dev/video(2n), USB port n + 1
    uint32_t fourcc = 0;
    int32_t width = 0;
    int32_t height = 0;
    v4l2_fract interval {1, 30};
    int owner = -1; // the file that holds the buffers
    // One memory block per requested buffer; mmap hands out this storage itself.
    std::vector<std::vector<uint8_t>> buffers;
    // Parallel to buffers: true from VIDIOC_QBUF until the buffer is dequeued or streaming stops.
    std::vector<bool> queued;
    // Queued buffer indexes in VIDIOC_QBUF order; the sensor takes them from the front.
    std::deque<uint32_t> incoming;
    std::deque<Done> done;
    bool streaming = false;
    Clock::time_point streamStart; // when streaming last began
    bool stopSensor = false;
    // Counts frames from 0 at each VIDIOC_STREAMON, including frames lost for want of a buffer.
    uint32_t sequence = 0;
    std::thread sensor;
    PatternMaker pattern;
    EmulatedControlValues controls;
};

// metadata is set for the camera's second node, which answers only VIDIOC_QUERYCAP; nonblocking
// comes from O_NONBLOCK at open.
struct OpenFile {
    Camera* camera;
    bool metadata;
    bool nonblocking;
};

// Returns the first format of that fourcc that lists the size exactly or whose range holds it; a
// range's steps are not checked. nullptr when none does.
const EmulatedFormat* FindEntry(const Camera& camera, uint32_t fourcc, int32_t width, int32_t height)
{
    for (const EmulatedFormat& format : camera.description.formats) {
        if (format.fourcc != fourcc) {
            continue;
        }
        if (!format.stepwise && format.width == width && format.height == height) {
            return &format;
        }
        if (format.stepwise && width >= format.minWidth && width <= format.maxWidth && height >= format.minHeight
            && height <= format.maxHeight) {
            return &format;
        }
    }
    return nullptr;
}

// The size of the format closest to the one asked for, as a driver adjusts
// S_FMT.
void NearestSize(const Camera& camera, uint32_t fourcc, int32_t& width, int32_t& height)
{
    int64_t best = -1;
    int32_t bestWidth = width;
    int32_t bestHeight = height;
    for (const EmulatedFormat& format : camera.description.formats) {
        if (format.fourcc != fourcc) {
            continue;
        }
        // A listed size is taken as it is; a range is clamped to its bounds and then snapped down
        // to its step.
        int32_t w = format.width;
        int32_t h = format.height;
        if (format.stepwise) {
            w = std::clamp(width, format.minWidth, format.maxWidth);
            h = std::clamp(height, format.minHeight, format.maxHeight);
            if (format.stepWidth > 0) {
                // With minWidth 160 and step 16, an asked width of 1000 becomes 160 + (840 / 16) *
                // 16 = 160 + 52 * 16 = 992.
                w = format.minWidth + (w - format.minWidth) / format.stepWidth * format.stepWidth;
            }
            if (format.stepHeight > 0) {
                h = format.minHeight + (h - format.minHeight) / format.stepHeight * format.stepHeight;
            }
        }
        // The distance is the difference in area plus the differences in width and height. Asked
        // 1000x700: 640x480 scores 392800 + 360 + 220 = 393380, while 1280x720 scores 221600 + 280
        // + 20 = 221900 and is chosen.
        const int64_t distance = std::llabs(static_cast<int64_t>(w) * h - static_cast<int64_t>(width) * height)
            + std::llabs(w - width) + std::llabs(h - height);
        // On equal distances the earlier format is kept; with no format of that fourcc, the size
        // stays as asked.
        if (best < 0 || distance < best) {
            best = distance;
            bestWidth = w;
            bestHeight = h;
        }
    }
    width = bestWidth;
    height = bestHeight;
}

// The first listed rate, else the top of the rate range, else 30 fps when the size has no format.
v4l2_fract DefaultInterval(const EmulatedFormat* entry)
{
    if (entry == nullptr) {
        return IntervalOf(kDefaultFps);
    }
    return IntervalOf(entry->fps.empty() ? entry->maxFps : entry->fps.front());
}

class EmulatedDevices : public DeviceIo {
public:
    // Cameras are numbered in file order. Each starts on its first format, at the largest size
    // when that format is a range, and at that format's default rate.
    explicit EmulatedDevices(std::vector<EmulatedCamera> cameras)
        : start_(Clock::now())
    {
        int number = 0;
        for (EmulatedCamera& description : cameras) {
            auto camera = std::make_unique<Camera>();
            camera->description = std::move(description);
            camera->number = number++;
            camera->controls = EmulatedControlValues(camera->description.controls);
            if (!camera->description.formats.empty()) {
                const EmulatedFormat& first = camera->description.formats.front();
                camera->fourcc = first.fourcc;
                camera->width = first.stepwise ? first.maxWidth : first.width;
                camera->height = first.stepwise ? first.maxHeight : first.height;
                camera->interval = DefaultInterval(&first);
            }
            cameras_.push_back(std::move(camera));
        }
    }

    ~EmulatedDevices() override
    {
        // Each camera's sensor thread is stopped and joined; stopStreaming releases the lock while
        // it joins.
        sys::MutexLock lock(lock_);
        for (auto& camera : cameras_) {
            stopStreaming(*camera);
        }
    }

    // When the cameras' clock started: arrivals count from here.
    Clock::time_point start() const { return start_; }

    // Two nodes for each camera present now, the capture node and then the metadata node; a camera
    // that has not arrived yet or is unplugged is left out.
    HRESULT listNodes(std::vector<DeviceNode>& nodes)
    {
        nodes.clear();
        sys::MutexLock guard(lock_);
        for (const auto& camera : cameras_) {
            if (!present(*camera)) {
                continue;
            }
            for (int index = 0; index < 2; ++index) {
                nodes.push_back(describe(*camera, index));
            }
        }
        return S_OK;
    }

    // The path matches a node's own path or any of its links. A camera not present yields ENOENT,
    // and an EACCES fault still in force yields EACCES. Of the flags, only O_NONBLOCK is kept.
    int open(const char* path, int flags) override
    {
        sys::MutexLock guard(lock_);
        for (const auto& camera : cameras_) {
            for (int index = 0; index < 2; ++index) {
                const DeviceNode node = describe(*camera, index);
                const bool named
                    = node.node == path || std::find(node.links.begin(), node.links.end(), path) != node.links.end();
                if (!named) {
                    continue;
                }
                if (!present(*camera)) {
                    errno = ENOENT;
                    return -1;
                }
                if (faulty(*camera, EACCES)) {
                    errno = EACCES;
                    return -1;
                }
                // Descriptors count up from kFirstFd and are never handed out twice.
                const int fd = nextFd_++;
                files_[fd] = OpenFile {camera.get(), index == 1, (flags & O_NONBLOCK) != 0};
                return fd;
            }
        }
        errno = ENOENT;
        return -1;
    }

    int close(int fd) override
    {
        sys::MutexLock lock(lock_);
        auto file = files_.find(fd);
        if (file == files_.end()) {
            errno = EBADF;
            return -1;
        }
        Camera& camera = *file->second.camera;
        files_.erase(file);
        // When the owner of the buffers closes, streaming stops and the buffers are freed, so
        // another file can take the camera.
        if (camera.owner == fd) {
            stopStreaming(camera);
            freeBuffers(camera);
        }
        return 0;
    }

    void* mmap(size_t length, int, int, int fd, off_t offset) override
    {
        sys::MutexLock guard(lock_);
        auto file = files_.find(fd);
        if (file == files_.end()) {
            errno = EBADF;
            return MAP_FAILED;
        }
        Camera& camera = *file->second.camera;
        // The offset selects the buffer: offset 2 * 16777216 maps buffer 2. Only the owner may
        // map, only at a multiple of the stride and for no more than the buffer's size.
        const size_t index = static_cast<size_t>(offset) / kOffsetStride;
        if (camera.owner != fd || static_cast<size_t>(offset) % kOffsetStride != 0 || index >= camera.buffers.size()
            || length > camera.buffers[index].size()) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        // The program's mapping is the vector's storage itself; it stays valid until freeBuffers
        // clears the buffers.
        return camera.buffers[index].data();
    }

    int munmap(void*, size_t) override
    {
        // The memory is the device's; it goes with the buffers.
        return 0;
    }

    // An unknown descriptor reports POLLNVAL at once. Otherwise the call waits, under changed_,
    // until the camera is gone, a frame is done or the camera does not stream, and returns 0 when
    // the time-out comes first.
    int poll(int fd, short, short& revents, int timeoutMs) override
    {
        sys::MutexLock lock(lock_);
        revents = 0;
        auto file = files_.find(fd);
        if (file == files_.end()) {
            revents = POLLNVAL;
            return 1;
        }
        Camera& camera = *file->second.camera;
        const bool happened = waitUntil(lock, Clock::now() + std::chrono::milliseconds(timeoutMs),
            [&] { return gone(camera) || !camera.done.empty() || !camera.streaming; });
        if (!happened) {
            return 0;
        }
        if (gone(camera)) {
            revents = POLLERR | POLLHUP;
        } else if (!camera.done.empty()) {
            revents = POLLIN | POLLRDNORM;
        } else {
            revents = POLLERR; // not streaming
        }
        return 1;
    }

    int ioctl(int fd, unsigned long request, void* arg) override
    {
        // The lock is held for the whole request; only a blocking VIDIOC_DQBUF releases it, while
        // it waits on changed_.
        sys::MutexLock lock(lock_);
        auto file = files_.find(fd);
        if (file == files_.end()) {
            return fail(EBADF);
        }
        const OpenFile open = file->second;
        Camera& camera = *open.camera;
        // Once the camera is unplugged, every request fails with ENODEV, but VIDIOC_STREAMOFF or
        // VIDIOC_REQBUFS from the owner still stop the sensor and free the buffers, so the program
        // can let go of the device.
        if (gone(camera)) {
            // What the program releases still goes.
            if (camera.owner == fd && (request == VIDIOC_STREAMOFF || request == VIDIOC_REQBUFS)) {
                stopStreaming(camera);
                freeBuffers(camera);
            }
            return fail(ENODEV);
        }
        if (request == VIDIOC_QUERYCAP) {
            queryCap(camera, open.metadata, *static_cast<v4l2_capability*>(arg));
            return 0;
        }
        // A metadata node answers VIDIOC_QUERYCAP alone.
        if (open.metadata) {
            return fail(ENOTTY); // metadata streaming is not emulated
        }
        switch (request) {
        case VIDIOC_ENUM_FMT:
            return enumFormat(camera, *static_cast<v4l2_fmtdesc*>(arg));
        case VIDIOC_ENUM_FRAMESIZES:
            return enumSize(camera, *static_cast<v4l2_frmsizeenum*>(arg));
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return enumInterval(camera, *static_cast<v4l2_frmivalenum*>(arg));
        case VIDIOC_G_FMT:
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT:
            return format(camera, fd, request, *static_cast<v4l2_format*>(arg));
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM:
            return parm(camera, request == VIDIOC_S_PARM, *static_cast<v4l2_streamparm*>(arg));
        case VIDIOC_REQBUFS:
            return requestBuffers(camera, fd, *static_cast<v4l2_requestbuffers*>(arg));
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
            return buffer(camera, fd, request, *static_cast<v4l2_buffer*>(arg));
        case VIDIOC_DQBUF:
            return dequeue(camera, fd, open.nonblocking, *static_cast<v4l2_buffer*>(arg), lock);
        case VIDIOC_STREAMON:
            return streamOn(camera, fd);
        case VIDIOC_QUERY_EXT_CTRL:
        case VIDIOC_QUERYMENU:
        case VIDIOC_G_EXT_CTRLS:
        case VIDIOC_S_EXT_CTRLS:
            // The camera's control values answer the control requests; a non-zero result becomes
            // errno.
            if (const int error = camera.controls.answer(request, arg); error != 0) {
                return fail(error);
            }
            return 0;
        case VIDIOC_STREAMOFF:
            // Only the owner may stop streaming. Stopping keeps the buffers but clears their
            // queued state, so they must be queued again before the next VIDIOC_STREAMON.
            if (camera.owner != fd) {
                return fail(EBUSY);
            }
            stopStreaming(camera);
            return 0;
        default:
            return fail(ENOTTY);
        }
    }

private:
    static int fail(int error)
    {
        errno = error;
        return -1;
    }

    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    // The camera is present from arriveAfterS on, until it is gone.
    bool present(const Camera& camera) const
    {
        const double now = seconds();
        return now >= camera.description.arriveAfterS && !gone(camera);
    }

    // The camera refuses the program with error now (its fault, for as long
    // as the file says).
    bool faulty(const Camera& camera, int error) const
    {
        const EmulatedCamera& description = camera.description;
        return description.fault == error
            && (description.faultForS <= 0 || seconds() < description.arriveAfterS + description.faultForS);
    }

    // The camera sends nothing now, though it streams.
    static bool stalled(const Camera& camera, Clock::time_point now)
    {
        const EmulatedCamera& description = camera.description;
        const double streamed = std::chrono::duration<double>(now - camera.streamStart).count();
        return description.stallAfterS > 0 && streamed >= description.stallAfterS
            && (description.stallForS <= 0 || streamed < description.stallAfterS + description.stallForS);
    }

    // unplugAfterS counts from arrival and 0 means never: arriving at 1 s with unplugAfterS 4, the
    // camera is gone from 5 s on.
    bool gone(const Camera& camera) const
    {
        return camera.description.unplugAfterS > 0
            && seconds() >= camera.description.arriveAfterS + camera.description.unplugAfterS;
    }

    // Camera n has nodes /dev/video(2n) and /dev/video(2n+1), so camera 1 has video2 and video3.
    // The by-path link uses port n + 1, and only the capture node carries ":capture:", which
    // EnumerateVideoInputs checks when opening is refused.
    static DeviceNode describe(const Camera& camera, int index)
    {
        DeviceNode node;
        node.node = "/dev/video" + std::to_string(camera.number * 2 + index);
        node.product = camera.description.name;
        node.serial = camera.description.serial;
        const std::string suffix = "-video-index" + std::to_string(index);
        // udev names the by-id link from vendor, model and serial: without a
        // serial, identical cameras share it.
        std::string byId = "/dev/v4l/by-id/usb-ZUVA_" + Sanitized(camera.description.name);
        if (!camera.description.serial.empty()) {
            byId += "_" + Sanitized(camera.description.serial);
        }
        node.links.push_back(byId + suffix);
        node.links.push_back(
            "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:" + std::to_string(camera.number + 1) + ":1.0" + suffix);
        node.capabilities = index == 0 ? ":capture:" : ":";
        return node;
    }

    static void queryCap(const Camera& camera, bool metadata, v4l2_capability& caps)
    {
        std::memset(&caps, 0, sizeof caps);
        CopyText(caps.driver, sizeof caps.driver, "uvcvideo");
        CopyText(caps.card, sizeof caps.card, camera.description.name);
        CopyText(caps.bus_info, sizeof caps.bus_info, "usb-0000:00:14.0-" + std::to_string(camera.number + 1));
        caps.version = 0x060100;
        // device_caps describes this node alone, while capabilities covers the whole device with
        // V4L2_CAP_DEVICE_CAPS set, so a caller reading device_caps can tell the capture node from
        // the metadata node.
        caps.device_caps = (metadata ? V4L2_CAP_META_CAPTURE : V4L2_CAP_VIDEO_CAPTURE) | V4L2_CAP_STREAMING;
        caps.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
    }

    // The distinct fourccs in order of first appearance; VIDIOC_ENUM_FMT indexes into this list.
    static std::vector<uint32_t> Fourccs(const Camera& camera)
    {
        std::vector<uint32_t> fourccs;
        for (const EmulatedFormat& format : camera.description.formats) {
            if (std::find(fourccs.begin(), fourccs.end(), format.fourcc) == fourccs.end()) {
                fourccs.push_back(format.fourcc);
            }
        }
        return fourccs;
    }

    static int enumFormat(const Camera& camera, v4l2_fmtdesc& description)
    {
        const std::vector<uint32_t> fourccs = Fourccs(camera);
        if (description.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.index >= fourccs.size()) {
            return fail(EINVAL);
        }
        const uint32_t index = description.index;
        std::memset(&description, 0, sizeof description);
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        description.pixelformat = fourccs[index];
        // Only MJPEG is flagged as compressed.
        description.flags = fourccs[index] == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        CopyText(description.description, sizeof description.description, FourccText(fourccs[index]));
        return 0;
    }

    // Listed sizes of the fourcc are numbered in format order. The first range met ends the
    // search: index 0 gets its bounds and any other index gets EINVAL.
    static int enumSize(const Camera& camera, v4l2_frmsizeenum& size)
    {
        uint32_t position = 0;
        for (const EmulatedFormat& format : camera.description.formats) {
            if (format.fourcc != size.pixel_format) {
                continue;
            }
            if (format.stepwise) {
                // A range is the format's only entry.
                if (size.index != 0) {
                    return fail(EINVAL);
                }
                // A range without steps is reported as continuous, and steps are reported as at
                // least 1.
                const bool continuous = format.stepWidth <= 0 && format.stepHeight <= 0;
                size.type = continuous ? V4L2_FRMSIZE_TYPE_CONTINUOUS : V4L2_FRMSIZE_TYPE_STEPWISE;
                size.stepwise.min_width = static_cast<uint32_t>(format.minWidth);
                size.stepwise.max_width = static_cast<uint32_t>(format.maxWidth);
                size.stepwise.step_width = static_cast<uint32_t>(std::max(1, format.stepWidth));
                size.stepwise.min_height = static_cast<uint32_t>(format.minHeight);
                size.stepwise.max_height = static_cast<uint32_t>(format.maxHeight);
                size.stepwise.step_height = static_cast<uint32_t>(std::max(1, format.stepHeight));
                return 0;
            }
            if (position++ == size.index) {
                size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size.discrete.width = static_cast<uint32_t>(format.width);
                size.discrete.height = static_cast<uint32_t>(format.height);
                return 0;
            }
        }
        return fail(EINVAL);
    }

    static int enumInterval(const Camera& camera, v4l2_frmivalenum& interval)
    {
        const EmulatedFormat* entry = FindEntry(
            camera, interval.pixel_format, static_cast<int32_t>(interval.width), static_cast<int32_t>(interval.height));
        if (entry == nullptr) {
            return fail(EINVAL);
        }
        // A rate range gives a continuous interval. The shortest interval comes from maxFps and
        // the longest from minFps, since an interval is the inverse of a rate: 5 to 30 fps gives
        // 1/30 to 1/5.
        if (entry->fps.empty()) {
            if (interval.index != 0) {
                return fail(EINVAL);
            }
            interval.type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
            interval.stepwise.min = IntervalOf(entry->maxFps);
            interval.stepwise.max = IntervalOf(entry->minFps);
            interval.stepwise.step = {1, 1};
            return 0;
        }
        if (interval.index >= entry->fps.size()) {
            return fail(EINVAL);
        }
        interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval.discrete = IntervalOf(entry->fps[interval.index]);
        return 0;
    }

    static void describeFormat(const Camera& camera, v4l2_format& format)
    {
        std::memset(&format.fmt.pix, 0, sizeof format.fmt.pix);
        format.fmt.pix.pixelformat = camera.fourcc;
        format.fmt.pix.width = static_cast<uint32_t>(camera.width);
        format.fmt.pix.height = static_cast<uint32_t>(camera.height);
        format.fmt.pix.field = V4L2_FIELD_NONE;
        format.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        // PatternMaker decides bytesperline and sizeimage for the fourcc and size, as it does for
        // the buffers requested later.
        PatternMaker::Layout(
            camera.fourcc, camera.width, camera.height, format.fmt.pix.bytesperline, format.fmt.pix.sizeimage);
    }

    // VIDIOC_TRY_FMT and VIDIOC_S_FMT adjust the request as a driver does: an unknown fourcc
    // becomes the first listed one, the size becomes the nearest, and the adjusted format is
    // written back. VIDIOC_S_FMT is refused with EBUSY while another file holds the buffers, the
    // owner streams, or an EBUSY fault is in force.
    int format(Camera& camera, int fd, unsigned long request, v4l2_format& format)
    {
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            return fail(EINVAL);
        }
        if (request == VIDIOC_G_FMT) {
            describeFormat(camera, format);
            return 0;
        }
        const std::vector<uint32_t> fourccs = Fourccs(camera);
        if (fourccs.empty()) {
            return fail(EINVAL);
        }
        // asked is a scratch Camera carrying only the description and the candidate format, so the
        // reply can be filled without changing the camera.
        Camera asked = Camera {};
        asked.description = camera.description;
        asked.fourcc = std::find(fourccs.begin(), fourccs.end(), format.fmt.pix.pixelformat) != fourccs.end()
            ? format.fmt.pix.pixelformat
            : fourccs.front();
        asked.width = static_cast<int32_t>(format.fmt.pix.width);
        asked.height = static_cast<int32_t>(format.fmt.pix.height);
        NearestSize(camera, asked.fourcc, asked.width, asked.height);
        describeFormat(asked, format);
        if (request == VIDIOC_TRY_FMT) {
            return 0;
        }
        if ((camera.owner >= 0 && (camera.owner != fd || camera.streaming)) || faulty(camera, EBUSY)) {
            return fail(EBUSY);
        }
        camera.fourcc = asked.fourcc;
        camera.width = asked.width;
        camera.height = asked.height;
        // A new frame size starts at that size's default rate.
        camera.interval = DefaultInterval(FindEntry(camera, camera.fourcc, camera.width, camera.height));
        return 0;
    }

    // With VIDIOC_S_PARM, listed rates give the one nearest the asked rate (with 15 and 30 listed,
    // 25 gives 30), and a range is clamped. An asked rate of 0 or a current size without a format
    // leaves the interval unchanged; both requests answer with the interval now.
    static int parm(Camera& camera, bool set, v4l2_streamparm& parm)
    {
        if (parm.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            return fail(EINVAL);
        }
        if (set) {
            const EmulatedFormat* entry = FindEntry(camera, camera.fourcc, camera.width, camera.height);
            const double asked = FpsOf(parm.parm.capture.timeperframe);
            if (entry != nullptr && asked > 0) {
                double chosen = asked;
                if (entry->fps.empty()) {
                    chosen = std::clamp(asked, entry->minFps, entry->maxFps);
                } else {
                    chosen = *std::min_element(entry->fps.begin(), entry->fps.end(),
                        [&](double a, double b) { return std::fabs(a - asked) < std::fabs(b - asked); });
                }
                camera.interval = IntervalOf(chosen);
            }
        }
        std::memset(&parm.parm, 0, sizeof parm.parm);
        parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm.parm.capture.timeperframe = camera.interval;
        parm.parm.capture.readbuffers = 0;
        return 0;
    }

    // Only memory-mapped capture buffers are granted. Another owner gets EBUSY. Any request, even
    // from the owner, first stops streaming and frees the buffers, so a count of 0 just releases
    // them. The count is capped at kMaxBuffers and written back, and each buffer gets the format's
    // sizeimage.
    int requestBuffers(Camera& camera, int fd, v4l2_requestbuffers& request) REQUIRES(lock_)
    {
        if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP) {
            return fail(EINVAL);
        }
        if (camera.owner >= 0 && camera.owner != fd) {
            return fail(EBUSY);
        }
        stopStreaming(camera);
        freeBuffers(camera);
        if (request.count == 0) {
            return 0;
        }
        if (faulty(camera, EBUSY)) {
            return fail(EBUSY);
        }
        request.count = std::min(request.count, kMaxBuffers);
        uint32_t bytesPerLine = 0;
        uint32_t sizeImage = 0;
        PatternMaker::Layout(camera.fourcc, camera.width, camera.height, bytesPerLine, sizeImage);
        camera.buffers.assign(request.count, std::vector<uint8_t>(sizeImage));
        camera.queued.assign(request.count, false);
        camera.owner = fd;
        return 0;
    }

    static void describeBuffer(const Camera& camera, uint32_t index, v4l2_buffer& buffer)
    {
        buffer.length = static_cast<uint32_t>(camera.buffers[index].size());
        // This offset is the one that mmap decodes back to the buffer's index.
        buffer.m.offset = index * kOffsetStride;
        buffer.flags = camera.queued[index] ? V4L2_BUF_FLAG_QUEUED : 0;
    }

    int buffer(Camera& camera, int fd, unsigned long request, v4l2_buffer& buffer)
    {
        if (camera.owner != fd) {
            return fail(EBUSY);
        }
        if (buffer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer.index >= camera.buffers.size()) {
            return fail(EINVAL);
        }
        if (request == VIDIOC_QBUF) {
            // A buffer queued already, or still waiting in done, cannot be queued again.
            if (camera.queued[buffer.index]) {
                return fail(EINVAL);
            }
            camera.queued[buffer.index] = true;
            camera.incoming.push_back(buffer.index);
        }
        describeBuffer(camera, buffer.index, buffer);
        return 0;
    }

    // With nothing done: EAGAIN for a non-blocking file while streaming, EINVAL when not
    // streaming, otherwise a wait on changed_ (the lock released meanwhile) until a frame is done,
    // the camera is gone or streaming stops. The oldest done frame is returned with its monotonic
    // capture time, and its buffer is no longer queued.
    int dequeue(Camera& camera, int fd, bool nonblocking, v4l2_buffer& buffer, sys::MutexLock& lock) REQUIRES(lock_)
    {
        if (camera.owner != fd) {
            return fail(EBUSY);
        }
        if (camera.done.empty()) {
            if (nonblocking || !camera.streaming) {
                return fail(camera.streaming ? EAGAIN : EINVAL);
            }
            while (!gone(camera) && camera.done.empty() && camera.streaming) {
                changed_.wait(lock);
            }
            if (gone(camera)) {
                return fail(ENODEV);
            }
            if (camera.done.empty()) {
                return fail(EINVAL);
            }
        }
        const Done frame = camera.done.front();
        camera.done.pop_front();
        camera.queued[frame.index] = false;
        describeBuffer(camera, frame.index, buffer);
        buffer.index = frame.index;
        buffer.bytesused = frame.bytes;
        buffer.sequence = frame.sequence;
        buffer.timestamp = frame.time;
        buffer.field = V4L2_FIELD_NONE;
        buffer.flags |= V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        return 0;
    }

    int streamOn(Camera& camera, int fd)
    {
        if (camera.owner != fd || camera.buffers.empty()) {
            return fail(EINVAL);
        }
        // A second VIDIOC_STREAMON while streaming changes nothing.
        if (camera.streaming) {
            return 0;
        }
        // A format the pattern maker cannot draw at this size fails with EIO before anything
        // starts.
        if (!camera.pattern.configure(camera.fourcc, camera.width, camera.height)) {
            return fail(EIO);
        }
        camera.streaming = true;
        // Stalls are timed from this moment.
        camera.streamStart = Clock::now();
        camera.stopSensor = false;
        camera.sequence = 0;
        camera.sensor = std::thread(&EmulatedDevices::sense, this, &camera);
        return 0;
    }

    // Lets the sensor finish without the lock, and takes it again.
    void stopStreaming(Camera& camera) REQUIRES(lock_)
    {
        if (camera.sensor.joinable()) {
            // stopSensor and the notification wake the sensor from its wait between frames.
            camera.stopSensor = true;
            changed_.notifyAll();
            // The thread is moved out before the lock is released, so a second caller finds
            // nothing to join.
            std::thread sensor = std::move(camera.sensor);
            lock_.unlock();
            sensor.join();
            lock_.lock();
        }
        camera.streaming = false;
        camera.incoming.clear();
        camera.done.clear();
        std::fill(camera.queued.begin(), camera.queued.end(), false);
        // Waiting dequeue and poll calls wake up and see that the camera no longer streams.
        changed_.notifyAll();
    }

    // After stopStreaming: the sensor no longer draws.
    static void freeBuffers(Camera& camera)
    {
        camera.buffers.clear();
        camera.queued.clear();
        // Without an owner, any file may request buffers again.
        camera.owner = -1;
        // The picture's memory goes with the frames': a camera unplugged
        // and released keeps nothing of its size.
        camera.pattern.release();
    }

    // The camera's sensor: one frame per interval into the next queued
    // buffer; with none queued, the frame is lost, as on a real device.
    void sense(Camera* camera)
    {
        // Named, so that its work (the camera's, not the program's) can be
        // told apart.
        ::pthread_setname_np(::pthread_self(), "zuva-sensor");
        sys::MutexLock lock(lock_);
        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(0.1, FpsOf(camera->interval))));
        auto next = Clock::now() + interval;
        while (!camera->stopSensor) {
            waitUntil(lock, next, [&] { return camera->stopSensor; });
            if (camera->stopSensor) {
                break;
            }
            // An unplugged camera ends its sensor and wakes waiters, which then see it gone.
            if (gone(*camera)) {
                changed_.notifyAll();
                break;
            }
            // The frame number advances even when the frame is then lost for want of a buffer or
            // to a stall, so gaps in sequence show lost frames.
            const uint32_t sequence = camera->sequence++;
            // A camera stamps a frame when it captures it, not when it has
            // finished encoding it.
            timespec captured {};
            ::clock_gettime(CLOCK_MONOTONIC, &captured);
            const auto now = Clock::now();
            next += interval;
            // A sensor that fell behind starts again one interval from now instead of sending the
            // missed frames at once.
            if (next < now) {
                next = now + interval; // late: no burst of frames to catch up
            }
            if (camera->incoming.empty() || stalled(*camera, now)) {
                continue;
            }
            const uint32_t index = camera->incoming.front();
            camera->incoming.pop_front();
            std::vector<uint8_t>& memory = camera->buffers[index];
            int offset = 0;
            double gain = 1.0;
            camera->controls.tone(offset, gain);
            // The controls give an offset and a gain; a dark camera draws with offset -255
            // whatever its controls say.
            camera->pattern.setTone(camera->description.dark ? -255 : offset, gain);
            // The buffer belongs to the device until it is done: made
            // without the lock, so that the program's calls go on meanwhile.
            lock.unlock();
            // The memory stays allocated during the draw, since buffers are freed only after
            // stopStreaming has joined this thread.
            const size_t bytes = camera->pattern.make(sequence, memory.data(), memory.size());
            lock.lock();
            // A stop requested during the draw discards the frame instead of handing it over.
            if (camera->stopSensor) {
                break;
            }
            // The nanoseconds are cut to microseconds for the timeval.
            camera->done.push_back({index, static_cast<uint32_t>(bytes), sequence,
                timeval {captured.tv_sec, static_cast<suseconds_t>(captured.tv_nsec / 1000)}});
            changed_.notifyAll();
        }
    }

    // Waits on changed_ until ready() holds or the time comes; whether it
    // holds.
    template <class Ready>
    bool waitUntil(sys::MutexLock& lock, Clock::time_point until, Ready ready) REQUIRES(lock_)
    {
        while (!ready()) {
            if (!changed_.waitUntil(lock, until)) {
                return ready();
            }
        }
        return true;
    }

    sys::Mutex lock_;
    sys::CondVar changed_;
    const Clock::time_point start_;
    // The cameras never move while the devices exist, since OpenFile and the sensor threads hold
    // pointers to them.
    std::vector<std::unique_ptr<Camera>> cameras_ GUARDED_BY(lock_);
    std::map<int, OpenFile> files_ GUARDED_BY(lock_);
    int nextFd_ GUARDED_BY(lock_) = kFirstFd;
};

class EmulatedBackend : public CaptureBackend {
public:
    // A later arrival is announced at start() plus its delay, rounded up to the clock's tick so
    // that a listener woken by it finds the camera already present.
    explicit EmulatedBackend(std::vector<EmulatedCamera> cameras)
    {
        // A camera that comes later is announced as a plugged-in one is.
        std::vector<double> arrivals;
        for (const EmulatedCamera& camera : cameras) {
            if (camera.arriveAfterS > 0) {
                arrivals.push_back(camera.arriveAfterS);
            }
        }
        devices_ = std::make_unique<EmulatedDevices>(std::move(cameras));
        for (double seconds : arrivals) {
            const auto at
                = devices_->start() + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(seconds));
            arrivals_.push_back(sys::DeviceNotifier::Process().scheduleArrival(at));
        }
    }
    // Announcements not yet made are cancelled with the backend.
    ~EmulatedBackend() override
    {
        for (uint64_t arrival : arrivals_) {
            sys::DeviceNotifier::Process().cancelArrival(arrival);
        }
    }
    EmulatedBackend(const EmulatedBackend&) = delete;
    EmulatedBackend& operator=(const EmulatedBackend&) = delete;

    const char* name() const override { return "emulated"; }
    HRESULT listNodes(std::vector<DeviceNode>& nodes) override { return devices_->listNodes(nodes); }
    DeviceIo& io() override { return *devices_; }

private:
    std::unique_ptr<EmulatedDevices> devices_;
    std::vector<uint64_t> arrivals_;
};

// Exactly four characters, packed by v4l2_fourcc, and accepted only when PatternMaker can make
// that fourcc.
bool ParseFourcc(const std::string& text, uint32_t& fourcc)
{
    if (text.size() != 4) {
        return false;
    }
    fourcc = v4l2_fourcc(text[0], text[1], text[2], text[3]);
    return PatternMaker::CanMake(fourcc);
}

// isInt refuses fractions and numbers beyond int; 0 and negatives are refused as well.
bool PositiveInt(const Json::Value& value, int32_t& out)
{
    if (!value.isInt() || value.asInt() <= 0) {
        return false;
    }
    out = value.asInt();
    return true;
}

// A width or height makes a listed size, and both must then be valid; otherwise all four range
// bounds are required, with optional steps where a negative step counts as 0. Rates come either as
// a list of positive numbers or as a min/max object with 0 < min <= max.
bool ParseFormat(const Json::Value& value, EmulatedFormat& format, std::string& error)
{
    if (!value.isObject() || !value["fourcc"].isString() || !ParseFourcc(value["fourcc"].asString(), format.fourcc)) {
        error = "a format needs a \"fourcc\" the emulated cameras make (YUYV, YVYU, UYVY, NV12, NV21, YU12, YV12, "
                "GREY, MJPG)";
        return false;
    }
    if (value.isMember("width") || value.isMember("height")) {
        if (!PositiveInt(value["width"], format.width) || !PositiveInt(value["height"], format.height)) {
            error = "\"width\" and \"height\" must be positive whole numbers";
            return false;
        }
    } else {
        format.stepwise = true;
        if (!PositiveInt(value["min_width"], format.minWidth) || !PositiveInt(value["min_height"], format.minHeight)
            || !PositiveInt(value["max_width"], format.maxWidth) || !PositiveInt(value["max_height"], format.maxHeight)
            || format.minWidth > format.maxWidth || format.minHeight > format.maxHeight) {
            error = "a format needs \"width\" and \"height\", or a size range from \"min_width\", \"min_height\" "
                    "to \"max_width\", \"max_height\"";
            return false;
        }
        format.stepWidth = value["step_width"].isInt() ? std::max(0, value["step_width"].asInt()) : 0;
        format.stepHeight = value["step_height"].isInt() ? std::max(0, value["step_height"].asInt()) : 0;
    }
    // Frames are sized in 32 bits and drawn whole: a side past this would
    // overflow the one or exhaust the memory.
    constexpr int kLargestSide = 8192;
    // Fields that were not set stay 0, so one maximum over all four covers listed sizes and ranges
    // alike.
    if (std::max({format.width, format.height, format.maxWidth, format.maxHeight}) > kLargestSide) {
        error = "a frame may be at most 8192 pixels wide and high";
        return false;
    }
    const Json::Value& fps = value["fps"];
    if (fps.isArray() && !fps.empty()) {
        for (const Json::Value& rate : fps) {
            if (!rate.isNumeric() || rate.asDouble() <= 0) {
                error = "every rate in \"fps\" must be a positive number";
                return false;
            }
            format.fps.push_back(rate.asDouble());
        }
    } else if (fps.isObject() && fps["min"].isNumeric() && fps["max"].isNumeric() && fps["min"].asDouble() > 0
        && fps["min"].asDouble() <= fps["max"].asDouble()) {
        format.minFps = fps["min"].asDouble();
        format.maxFps = fps["max"].asDouble();
    } else {
        error = "\"fps\" must be a list of rates or {\"min\": a, \"max\": b}";
        return false;
    }
    return true;
}

} // namespace

bool ParseEmulatedCameras(const std::string& json, std::vector<EmulatedCamera>& cameras, std::string& error)
{
    Json::CharReaderBuilder builder;
    // Strict mode with a nesting limit of 64; the limit makes the library throw, which is caught
    // below.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = 64;
    Json::Value root;
    std::istringstream in(json);
    try {
        if (!Json::parseFromStream(builder, in, &root, &error)) {
            return false;
        }
    } catch (const std::exception& e) {
        // The library throws for a document nested past its stack limit.
        error = e.what();
        return false;
    }
    if (!root.isObject() || !root["cameras"].isArray()) {
        error = "the file needs a \"cameras\" list";
        return false;
    }
    // Cameras are collected apart, so the caller's vector is replaced only when the whole file is
    // valid.
    std::vector<EmulatedCamera> parsed;
    for (const Json::Value& entry : root["cameras"]) {
        EmulatedCamera camera;
        if (!entry.isObject() || !entry["name"].isString() || !entry["formats"].isArray() || entry["formats"].empty()) {
            error = "every camera needs a \"name\" and a list of \"formats\"";
            return false;
        }
        camera.name = entry["name"].asString();
        // A camera without a string serial gets none, and so shares its by-id link with identical
        // cameras.
        camera.serial = entry["serial"].isString() ? entry["serial"].asString() : "";
        for (const Json::Value& value : entry["formats"]) {
            EmulatedFormat format;
            if (!ParseFormat(value, format, error)) {
                // Errors inside a camera are prefixed with its name.
                error = camera.name + ": " + error;
                return false;
            }
            camera.formats.push_back(format);
        }
        if (!ParseEmulatedControls(entry["controls"], camera.controls, error)) {
            error = camera.name + ": " + error;
            return false;
        }
        if (entry.isMember("fault")) {
            const std::string fault = entry["fault"].isString() ? entry["fault"].asString() : "";
            if (fault != "EACCES" && fault != "EBUSY") {
                error = camera.name + ": \"fault\" is \"EACCES\" or \"EBUSY\"";
                return false;
            }
            camera.fault = fault == "EACCES" ? EACCES : EBUSY;
        }
        if (entry.isMember("dark")) {
            if (!entry["dark"].isBool()) {
                error = camera.name + ": \"dark\" is true or false";
                return false;
            }
            camera.dark = entry["dark"].asBool();
        }
        // Each timing field left out keeps its default; a given one must be a number of seconds, 0
        // or more.
        for (const auto& [key, field] : {std::pair {"arrive_after_s", &camera.arriveAfterS},
                 std::pair {"unplug_after_s", &camera.unplugAfterS}, std::pair {"fault_for_s", &camera.faultForS},
                 std::pair {"stall_after_s", &camera.stallAfterS}, std::pair {"stall_for_s", &camera.stallForS}}) {
            if (entry.isMember(key)) {
                if (!entry[key].isNumeric() || entry[key].asDouble() < 0) {
                    error = camera.name + ": \"" + key + "\" must be a number of seconds, 0 or more";
                    return false;
                }
                *field = entry[key].asDouble();
            }
        }
        parsed.push_back(std::move(camera));
    }
    cameras = std::move(parsed);
    return true;
}

std::shared_ptr<CaptureBackend> MakeEmulatedBackend(std::vector<EmulatedCamera> cameras)
{
    return std::make_shared<EmulatedBackend>(std::move(cameras));
}

std::shared_ptr<CaptureBackend> MakeEmulatedBackendFromFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<EmulatedCamera> cameras;
    // A file that cannot be read, like one that does not parse, is reported and gives a backend
    // without cameras rather than no backend.
    if (!file) {
        sys::DebugPrintf("capture: emulated cameras: cannot read %s: %s", path.c_str(), std::strerror(errno));
        return MakeEmulatedBackend({});
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    if (!ParseEmulatedCameras(text.str(), cameras, error)) {
        sys::DebugPrintf("capture: emulated cameras: %s: %s", path.c_str(), error.c_str());
        return MakeEmulatedBackend({});
    }
    return MakeEmulatedBackend(std::move(cameras));
}

} // namespace capture
