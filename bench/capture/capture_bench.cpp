// The USB camera's two costs per frame.
//
// Live: an emulated camera streams at 30 frames per second through the
// capture graph into the main window's video host (offscreen), which
// stretches each frame over 935 × 620 and paints it. Processor time of every
// thread but the emulated camera's own (which stands for the camera's
// hardware) per frame, against decoding (libjpeg-turbo) or converting
// (libyuv) the same frames alone.
//
// Recording: a 1280 × 720 MJPG frame decoded into the grabber's sample,
// encoded at quality 100 and appended to an AVI file, against the
// quality-100 encoding alone of the same samples.
//
// items_per_second is frames per processor second, the compared figure.
#include "app/app_context.h"
#include "capture/sample_grabber_callback.h"
#include "media/jpeg_encoder.h"
#include "media/recording.h"
#include "platform/capture/capture_graph.h"
#include "platform/capture/devices.h"
#include "platform/capture/emulated/emulated_cameras.h"
#include "platform/capture/emulated/test_pattern.h"
#include "platform/capture/frame_convert.h"
#include "platform/system/paths.h"
#include "ui/custom_controls.h"
#include "ui/usb_video_host.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <jpeglib.h>
#include <libyuv.h>

namespace {

constexpr int kLiveMs = 4000;
constexpr int kFrames = 60; // made once for the references

QApplication& App()
{
    static int argc = 1;
    static char name[] = "capture_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Processor seconds of this process's threads, those named skip left out.
double ThreadSeconds(const std::string& skip)
{
    double total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name == skip) {
            continue;
        }
        unsigned long long ns = 0;
        std::ifstream(task + "/schedstat") >> ns;
        total += static_cast<double>(ns) / 1e9;
    }
    ::closedir(tasks);
    return total;
}

double ThreadCpuNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

uint32_t Fourcc(const std::string& text)
{
    return v4l2_fourcc(text[0], text[1], text[2], text[3]);
}

// The frames the emulated camera makes, made here once.
std::vector<std::vector<uint8_t>> CameraFrames(uint32_t fourcc, int width, int height)
{
    capture::PatternMaker maker;
    maker.configure(fourcc, width, height);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
        frame.resize(maker.make(static_cast<uint64_t>(i), frame.data(), frame.size()));
        frames.push_back(std::move(frame));
    }
    return frames;
}

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void LiveOurs(benchmark::State& state, const std::string& fourcc, int width, int height)
{
    App();
    for (auto _ : state) {
        std::vector<capture::EmulatedCamera> cameras;
        std::string error;
        const std::string json = R"({"cameras": [{"name": "Bench", "formats": [{"fourcc": ")" + fourcc
            + R"(", "width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height)
            + R"(, "fps": [30]}]}]})";
        capture::ParseEmulatedCameras(json, cameras, error);
        auto backend = capture::MakeEmulatedBackend(std::move(cameras));
        std::vector<capture::VideoInputDevice> devices;
        capture::EnumerateVideoInputs(*backend, devices);
        HostedWindow window(nullptr, QStringLiteral("WndMediaDisplay"));
        window.setGeometry(kVideoHostRect);
        window.show();
        UsbVideoHost host(&window);
        capture::CaptureGraph graph(backend);
        graph.addSource(devices.at(0).node);
        graph.setGrabberDepth(host.bitsPerPixel());
        graph.render();
        graph.setOwner(&host);
        graph.setWindowPosition(0, 0, kVideoHostRect.width(), kVideoHostRect.height());
        graph.setVisible(true);
        graph.run();
        // The first frames settle the buffers; then the measured stretch.
        // The event loop sleeps between frames, as the program's does.
        RunEventLoop(500);
        const uint64_t deliveredBefore = graph.samplesDelivered();
        const uint64_t paintedBefore = host.framesPainted();
        const double cpuBefore = ThreadSeconds("zuva-sensor");
        QElapsedTimer timer;
        timer.start();
        RunEventLoop(kLiveMs);
        const double cpu = ThreadSeconds("zuva-sensor") - cpuBefore;
        const double wall = static_cast<double>(timer.elapsed()) / 1000.0;
        const double delivered = static_cast<double>(graph.samplesDelivered() - deliveredBefore);
        const double painted = static_cast<double>(host.framesPainted() - paintedBefore);
        graph.stop();
        state.SetIterationTime(wall);
        state.counters["items_per_second"] = delivered / cpu;
        state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / delivered;
        state.counters["fps"] = delivered / wall;
        state.counters["painted_share"] = painted / delivered;
        state.counters["dropped"] = static_cast<double>(graph.framesDropped());
    }
}

void LiveRef(benchmark::State& state, const std::string& fourcc, int width, int height)
{
    const uint32_t code = Fourcc(fourcc);
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(code, width, height);
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    size_t index = 0;
    double cpu = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[index++ % frames.size()];
        const double before = ThreadCpuNow();
        if (code == V4L2_PIX_FMT_MJPEG) {
            // What djpeg does, into the same 32-bit pixels.
            jpeg_mem_src(&cinfo, frame.data(), static_cast<unsigned long>(frame.size()));
            jpeg_read_header(&cinfo, TRUE);
            cinfo.out_color_space = JCS_EXT_BGRX;
            jpeg_start_decompress(&cinfo);
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = argb.data() + static_cast<size_t>(cinfo.output_scanline) * width * 4;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
        } else {
            libyuv::YUY2ToARGB(frame.data(), width * 2, argb.data(), width * 4, width, height);
        }
        cpu += ThreadCpuNow() - before;
        benchmark::DoNotOptimize(argb.data());
    }
    jpeg_destroy_decompress(&cinfo);
    const double n = static_cast<double>(state.iterations());
    state.counters["items_per_second"] = n / cpu;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / n;
}

BENCHMARK_CAPTURE(LiveOurs, mjpg, std::string("MJPG"), 1280, 720)
    ->Name("usb_live_mjpg_1280x720_30fps/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LiveRef, mjpg, std::string("MJPG"), 1280, 720)
    ->Name("usb_live_mjpg_1280x720_30fps/ref")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LiveOurs, yuyv, std::string("YUYV"), 640, 480)
    ->Name("usb_live_yuyv_640x480_30fps/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LiveRef, yuyv, std::string("YUYV"), 640, 480)
    ->Name("usb_live_yuyv_640x480_30fps/ref")
    ->Unit(benchmark::kMillisecond);

// The recording path on the capture thread, without the camera's pacing:
// decode into the sample, then the frame callback with a recording open.
void RecordOurs(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(V4L2_PIX_FMT_MJPEG, 1280, 720);
    capture::FrameConverter converter;
    converter.configure({V4L2_PIX_FMT_MJPEG, 1280, 720, 0, 0}, 32);
    std::vector<uint8_t> sample(converter.sampleBytes());
    AppContext context;
    SampleGrabberCallback callback(context);
    callback.frameWidth = 1280;
    callback.frameHeight = 720;
    callback.bitDepth = 32;
    const std::string path = sys::TempFolder() + "zuva-bench-" + std::to_string(::getpid()) + "-usb.avi";
    // Captured at the rate the file is written at: every frame is kept.
    constexpr double kFps = 30.0;
    {
        sys::MutexLock guard(context.frameLock);
        OpenPacedRecording(context, path, {1280, 720, kFps}, 0.0);
    }
    size_t index = 0;
    double cpu = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[index % frames.size()];
        const double captured = static_cast<double>(index++) / kFps;
        const double before = ThreadCpuNow();
        converter.convert(frame.data(), frame.size(), sample.data());
        callback.BufferCB(captured, sample.data(), static_cast<long>(sample.size()));
        cpu += ThreadCpuNow() - before;
        if (index % 300 == 0) {
            // A fresh file now and then, so that the disk does not fill up.
            sys::MutexLock guard(context.frameLock);
            const double next = static_cast<double>(index) / kFps;
            CloseRecording(context, next);
            OpenPacedRecording(context, path, {1280, 720, kFps}, next);
        }
    }
    {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context, static_cast<double>(index) / kFps);
    }
    ::unlink(path.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["items_per_second"] = n / cpu;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / n;
}

void RecordRef(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(V4L2_PIX_FMT_MJPEG, 1280, 720);
    capture::FrameConverter converter;
    converter.configure({V4L2_PIX_FMT_MJPEG, 1280, 720, 0, 0}, 32);
    std::vector<std::vector<uint8_t>> samples;
    for (const std::vector<uint8_t>& frame : frames) {
        samples.emplace_back(converter.sampleBytes());
        converter.convert(frame.data(), frame.size(), samples.back().data());
    }
    const SampleFormat format {1280, 720, 32};
    std::string jpeg;
    size_t index = 0;
    double cpu = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& sample = samples[index++ % samples.size()];
        const double before = ThreadCpuNow();
        EncodeSampleJpeg(format, sample.data(), sample.size(), jpeg);
        cpu += ThreadCpuNow() - before;
        benchmark::DoNotOptimize(jpeg.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["items_per_second"] = n / cpu;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / n;
}

BENCHMARK(RecordOurs)->Name("usb_record_1280x720/ours")->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RecordRef)->Name("usb_record_1280x720/ref")->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
