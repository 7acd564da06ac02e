// Damaged frames through the conversions the capture graph makes of each USB
// frame: the picture for the screen, and the grabber's sample at every depth
// it may ask for.
#include "platform/capture/capture_graph.h"
#include "platform/capture/devices.h"
#include "platform/capture/emulated/emulated_cameras.h"
#include "platform/capture/emulated/test_pattern.h"
#include "platform/capture/frame_convert.h"
#include "tests/support/damaged_jpeg.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace capture;
using namespace std::chrono_literals;
using testing_support::Damage;
using testing_support::DamagedFrame;
using testing_support::DamagedFrames;
using testing_support::JpegFrame;

namespace {

JpegFrame MjpgFrame(int width, int height)
{
    PatternMaker maker;
    EXPECT_TRUE(maker.configure(V4L2_PIX_FMT_MJPEG, width, height));
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4 + 4096);
    // A number the emulated camera does not reach in a test.
    frame.resize(maker.make(99999, frame.data(), frame.size()));
    return {std::string(frame.begin(), frame.end()), width, height};
}

// What one conversion made of a frame.
struct Converted {
    ConvertResult result;
    std::vector<uint8_t> bytes;
};

// The library writes the rows with code the sanitizer does not see: guard
// bytes on both sides of the sample show a row put outside it.
Converted Sample(FrameConverter& converter, const std::string& frame)
{
    constexpr size_t kGuard = 4096; // longer than a row
    const size_t bytes = converter.sampleBytes();
    std::vector<uint8_t> guarded(kGuard + bytes + kGuard, 0xA5);
    Converted out {
        converter.convert(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), guarded.data() + kGuard),
        std::vector<uint8_t>(guarded.begin() + kGuard, guarded.begin() + kGuard + bytes)};
    guarded.erase(guarded.begin() + kGuard, guarded.begin() + kGuard + bytes);
    EXPECT_EQ(guarded, std::vector<uint8_t>(2 * kGuard, 0xA5)) << "written outside the sample";
    return out;
}

Converted Screen(FrameConverter& converter, const std::string& frame, int viewWidth, int viewHeight)
{
    VideoFrame picture;
    Converted out {converter.convertForScreen(
                       reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), viewWidth, viewHeight, picture),
        {}};
    if (out.result == ConvertResult::Converted) {
        EXPECT_EQ(picture.stride, picture.width * 4);
        EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(picture.stride) * picture.height);
        for (size_t i = 3; i < picture.pixels.size(); i += 4) {
            if (picture.pixels[i] != 255) {
                ADD_FAILURE() << "pixel " << i / 4 << " is not opaque";
                break;
            }
        }
    }
    out.bytes = std::move(picture.pixels);
    return out;
}

} // namespace

// A stream of MJPG frames takes only whole frames of its own size: a frame
// cut short, of another size, or not a picture at all is refused (never
// shown with a grey end), and the next whole frame converts as if nothing had
// come before it.
TEST(DamagedUsbFrame, MjpgFramesAreTakenWholeAndOfTheStreamsSizeOrRefused)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    const JpegFrame whole = MjpgFrame(kWidth, kHeight);
    const std::vector<DamagedFrame> frames = DamagedFrames(whole, MjpgFrame(kWidth / 2, kHeight / 2));
    struct Conversion {
        const char* name;
        int depth; // of the samples the converter makes
        int viewWidth, viewHeight; // -1: the sample, else the screen picture for this view
    };
    const Conversion conversions[] = {
        {"32-bit sample", 32, -1, -1},
        {"24-bit sample", 24, -1, -1},
        {"16-bit sample", 16, -1, -1},
        {"screen picture, whole", 32, 0, 0},
        {"screen picture, an eighth", 24, kWidth / 8, kHeight / 8},
    };
    for (const Conversion& c : conversions) {
        FrameConverter converter; // one for all frames, as the graph has
        ASSERT_TRUE(converter.configure({V4L2_PIX_FMT_MJPEG, kWidth, kHeight, 0, 0}, c.depth));
        const auto convert = [&](const std::string& frame) {
            return c.viewWidth < 0 ? Sample(converter, frame) : Screen(converter, frame, c.viewWidth, c.viewHeight);
        };
        const Converted first = convert(whole.bytes);
        ASSERT_EQ(first.result, ConvertResult::Converted) << c.name;
        for (const DamagedFrame& frame : frames) {
            SCOPED_TRACE(std::string(frame.name) + ", " + c.name);
            const Converted got = convert(frame.bytes);
            if (frame.damage == Damage::None) {
                EXPECT_EQ(got.result, ConvertResult::Converted);
                EXPECT_EQ(got.bytes, first.bytes);
            } else {
                EXPECT_NE(got.result, ConvertResult::Converted);
            }
            const Converted next = convert(whole.bytes);
            ASSERT_EQ(next.result, ConvertResult::Converted);
            EXPECT_EQ(next.bytes, first.bytes);
        }
        std::vector<uint8_t> sample(converter.sampleBytes());
        VideoFrame picture;
        EXPECT_EQ(c.viewWidth < 0 ? converter.convert(nullptr, 100, sample.data())
                                  : converter.convertForScreen(nullptr, 100, 0, 0, picture),
            ConvertResult::Short);
    }
}

// Uncompressed frames must hold at least the bytes their format takes; fewer
// are refused before a pixel is read, for even sizes and odd ones (whose
// chroma rows round up).
TEST(DamagedUsbFrame, UncompressedFramesShorterThanTheirFormatAreRefused)
{
    struct Case {
        const char* fourcc;
        int width, height;
        size_t bytes; // a whole frame, rows as long as the width needs
    };
    const Case cases[] = {
        {"YUYV", 64, 48, 64 * 48 * 2},
        {"YVYU", 64, 48, 64 * 48 * 2},
        {"UYVY", 64, 48, 64 * 48 * 2},
        {"RGBP", 64, 48, 64 * 48 * 2},
        {"NV12", 64, 48, 64 * 48 * 3 / 2},
        {"NV21", 64, 48, 64 * 48 * 3 / 2},
        {"YU12", 64, 48, 64 * 48 * 3 / 2},
        {"YV12", 64, 48, 64 * 48 * 3 / 2},
        {"GREY", 64, 48, 64 * 48},
        {"RGB3", 64, 48, 64 * 48 * 3},
        {"BGR3", 64, 48, 64 * 48 * 3},
        {"YU12", 17, 9, 17 * 9 + 2 * 9 * 5},
        {"GREY", 17, 9, 17 * 9},
        {"NV12", 17, 9, 17 * 9 + 17 * 5},
        {"YUYV", 17, 9, 34 * 9},
        {"RGBP", 17, 9, 34 * 9},
        {"RGB3", 17, 9, 17 * 9 * 3},
    };
    for (const Case& c : cases) {
        for (const int depth : {32, 24, 16}) {
            SCOPED_TRACE(std::string(c.fourcc) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " at "
                + std::to_string(depth));
            const uint32_t fourcc = v4l2_fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
            FrameConverter converter;
            ASSERT_TRUE(converter.configure({fourcc, c.width, c.height, 0, 0}, depth));
            const std::string frame(c.bytes, '\x80');
            EXPECT_EQ(Sample(converter, frame).result, ConvertResult::Converted);
            EXPECT_EQ(Screen(converter, frame, 0, 0).result, ConvertResult::Converted);
            for (const std::string& shorter : {frame.substr(0, frame.size() - 1), std::string()}) {
                EXPECT_EQ(Sample(converter, shorter).result, ConvertResult::Short);
                EXPECT_EQ(Screen(converter, shorter, 0, 0).result, ConvertResult::Short);
            }
        }
    }
}

// Formats and sizes no conversion is made for are refused when the stream is
// set up, before any frame comes.
TEST(DamagedUsbFrame, FormatsThatCannotBeConvertedAreRefusedUpFront)
{
    const StreamFormat refused[] = {
        {V4L2_PIX_FMT_H264, 64, 48, 0, 0},
        {V4L2_PIX_FMT_MJPEG, 0, 48, 0, 0},
        {V4L2_PIX_FMT_MJPEG, 64, -1, 0, 0},
        {V4L2_PIX_FMT_MJPEG, 70000, 48, 0, 0},
    };
    for (const StreamFormat& format : refused) {
        FrameConverter converter;
        EXPECT_FALSE(converter.configure(format, 32)) << format.width << "x" << format.height;
    }
    FrameConverter converter;
    EXPECT_FALSE(converter.configure({V4L2_PIX_FMT_YUYV, 64, 48, 0, 0}, 8));
}

namespace {

// The emulated camera's device calls, with the frames it hands over replaced
// one by one by given bytes (cut short if the buffer is smaller) until none
// are left; then its own frames come again.
class ReplacingIo : public DeviceIo {
public:
    ReplacingIo(DeviceIo& device, std::vector<std::string> frames)
        : device_(device)
        , frames_(std::move(frames))
    {
    }
    int open(const char* path, int flags) override { return device_.open(path, flags); }
    int close(int fd) override { return device_.close(fd); }
    int munmap(void* address, size_t length) override { return device_.munmap(address, length); }
    int poll(int fd, short events, short& revents, int timeoutMs) override
    {
        return device_.poll(fd, events, revents, timeoutMs);
    }
    void* mmap(size_t length, int prot, int flags, int fd, off_t offset) override
    {
        void* address = device_.mmap(length, prot, flags, fd, offset);
        if (address != MAP_FAILED) {
            std::lock_guard<std::mutex> guard(lock_);
            mapped_[offset] = static_cast<uint8_t*>(address);
        }
        return address;
    }
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        const int result = device_.ioctl(fd, request, arg);
        if (result == 0 && request == VIDIOC_DQBUF) {
            auto& buffer = *static_cast<v4l2_buffer*>(arg);
            std::lock_guard<std::mutex> guard(lock_);
            const auto mapped = mapped_.find(buffer.m.offset);
            if (next_ < frames_.size() && mapped != mapped_.end()) {
                const std::string& frame = frames_[next_++];
                buffer.bytesused = static_cast<uint32_t>(std::min<size_t>(frame.size(), buffer.length));
                std::memcpy(mapped->second, frame.data(), buffer.bytesused);
            }
        }
        return result;
    }
    size_t replaced()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return next_;
    }

private:
    DeviceIo& device_;
    std::mutex lock_;
    std::vector<std::string> frames_;
    std::map<off_t, uint8_t*> mapped_;
    size_t next_ = 0;
};

class ReplacingBackend : public CaptureBackend {
public:
    ReplacingBackend(std::shared_ptr<CaptureBackend> backend, std::vector<std::string> frames)
        : backend_(std::move(backend))
        , io_(backend_->io(), std::move(frames))
    {
    }
    const char* name() const override { return backend_->name(); }
    HRESULT listNodes(std::vector<DeviceNode>& nodes) override { return backend_->listNodes(nodes); }
    DeviceIo& io() override { return io_; }
    size_t replaced() { return io_.replaced(); }

private:
    std::shared_ptr<CaptureBackend> backend_;
    ReplacingIo io_;
};

// Counts the samples the grabber hands over, each checked against the whole
// frame's.
class Samples : public SampleGrabberCB {
public:
    explicit Samples(std::vector<uint8_t> whole)
        : whole_(std::move(whole))
    {
    }
    HRESULT BufferCB(double, const uint8_t* buffer, long length) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++count_;
        if (std::vector<uint8_t>(buffer, buffer + length) == whole_) {
            ++whole_count_;
        }
        arrived_.notify_all();
        return S_OK;
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return arrived_.wait_for(lock, 30s, [&] { return count_ >= n; });
    }
    int wholeCount()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return whole_count_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<uint8_t> whole_;
    int count_ = 0;
    int whole_count_ = 0;
};

} // namespace

// The same frames from a camera, through the capture graph: each damaged
// one is dropped and counted, the whole ones among them reach the grabber as
// they are, and the camera's own frames come on after them.
TEST(DamagedUsbFrame, TheGraphDropsDamagedFramesAndStreamsOn)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    const JpegFrame whole = MjpgFrame(kWidth, kHeight);
    std::vector<std::string> frames;
    int wholeFrames = 0;
    for (const DamagedFrame& frame : DamagedFrames(whole, MjpgFrame(kWidth / 2, kHeight / 2))) {
        frames.push_back(frame.bytes);
        wholeFrames += frame.damage == Damage::None ? 1 : 0;
    }
    FrameConverter converter;
    ASSERT_TRUE(converter.configure({V4L2_PIX_FMT_MJPEG, kWidth, kHeight, 0, 0}, 24));
    const Converted sample = Sample(converter, whole.bytes);
    ASSERT_EQ(sample.result, ConvertResult::Converted);

    std::vector<EmulatedCamera> cameras;
    std::string error;
    ASSERT_TRUE(ParseEmulatedCameras(R"({"cameras": [{"name": "USB Camera", "serial": "A1", "formats": [)"
                                     R"({"fourcc": "MJPG", "width": 64, "height": 48, "fps": [30]}]}]})",
        cameras, error))
        << error;
    auto backend = std::make_shared<ReplacingBackend>(MakeEmulatedBackend(std::move(cameras)), frames);
    std::vector<VideoInputDevice> devices;
    ASSERT_EQ(EnumerateVideoInputs(*backend, devices), S_OK);
    CaptureGraph graph(backend);
    ASSERT_EQ(graph.addSource(devices[0].node), S_OK);
    ASSERT_EQ(graph.setGrabberDepth(24), S_OK);
    ASSERT_EQ(graph.render(), S_OK);
    Samples samples(sample.bytes);
    graph.setCallback(&samples);
    ASSERT_EQ(graph.run(), S_OK);
    // Every replaced frame, then three of the camera's own.
    ASSERT_TRUE(samples.waitFor(wholeFrames + 3));
    graph.stop();
    ASSERT_EQ(backend->replaced(), frames.size());
    EXPECT_EQ(samples.wholeCount(), wholeFrames);
    EXPECT_EQ(graph.framesDropped(), frames.size() - wholeFrames);
}
