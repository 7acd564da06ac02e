// The USB camera's costs per frame.
//
// Live: an emulated camera streams at 30 frames per second through the
// capture graph, with the program's frame callback, into the main window's
// video host (offscreen), which stretches each frame over 935 × 620 and
// paints it. Processor time of every thread but the emulated camera's own
// (which stands for the camera's hardware) per frame, against what the same
// frames cost other programs: MJPG against libjpeg-turbo decoding them alone
// (what djpeg does); YUYV against ffmpeg scaling them to the view's size
// (`ffmpeg -f rawvideo -pix_fmt yuyv422 -s 640x480 -i frames.yuv
// -vf scale=935:620 -f null -`, which keeps them YUYV), and ffmpeg scaling
// them to the view's size and to 32-bit pixels as we paint them (ref-bgr0).
//
// Live while recording: the same at 1280 × 720 with a recording running,
// against libjpeg-turbo's decode and our quality-100 encode of the same
// frames alone; and the frames painted per second, which the recording must
// not bring below the camera's rate.
//
// Recording: what a recording adds to the capture thread per frame (the
// grabber's sample, its quality-100 encode and the append to the AVI file,
// less the live picture's own decode, which the sample takes the place of),
// against the quality-100 encode alone of the same samples.
//
// items_per_second is frames per processor second, the compared figure.
#include "app/app_context.h"
#include "bench/support/child_process.h"
#include "bench/support/thread_times.h"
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

#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <jpeglib.h>

namespace {

constexpr int kLiveMs = 4000;
constexpr int kFrames = 60; // made once for the references
constexpr int kFfmpegLoops = 10; // the frames given to ffmpeg this many times, to spread its start
constexpr double kRecordingFps = 30.0; // the emulated camera's rate

QApplication& App()
{
    static int argc = 1;
    static char name[] = "capture_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double ThreadCpuNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int Width(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

int Height(const benchmark::State& state)
{
    return static_cast<int>(state.range(1));
}

void ReportPerFrame(benchmark::State& state, double frames, double cpu)
{
    state.counters["items_per_second"] = frames / cpu;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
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

std::string BenchFile(const std::string& name)
{
    return sys::TempFolder() + "zuva-bench-" + std::to_string(::getpid()) + "-" + name;
}

// The live path as the program wires it: the emulated camera, the capture
// graph with the program's frame callback, the video host in a window.
void LiveOurs(benchmark::State& state, const std::string& fourcc, bool recording)
{
    App();
    const int width = Width(state);
    const int height = Height(state);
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
        // The video window inside a main-window-sized one, as the program
        // has it.
        QWidget top;
        top.resize(1000, 700);
        top.show();
        HostedWindow window(&top, QStringLiteral("WndMediaDisplay"));
        window.setGeometry(kVideoHostRect);
        window.show();
        UsbVideoHost host(&window);
        AppContext context;
        SampleGrabberCallback callback(context);
        callback.playShutter = nullptr;
        capture::CaptureGraph graph(backend);
        graph.addSource(devices.at(0).node);
        graph.setGrabberDepth(host.bitsPerPixel());
        graph.render();
        graph.connectedType(callback.frameWidth, callback.frameHeight, callback.bitDepth);
        graph.setCallback(&callback);
        graph.setOwner(&host);
        graph.setWindowPosition(0, 0, kVideoHostRect.width(), kVideoHostRect.height());
        graph.setVisible(true);
        const std::string path = BenchFile("live.avi");
        if (recording) {
            sys::MutexLock guard(context.frameLock);
            if (!OpenPacedRecording(context, path, {width, height, kRecordingFps}, SteadySeconds())) {
                state.SkipWithError("the recording did not open");
                return;
            }
        }
        graph.run();
        // The first frames settle the buffers; then the measured stretch.
        // The event loop sleeps between frames, as the program's does.
        RunEventLoop(500);
        const uint64_t deliveredBefore = graph.samplesDelivered();
        const uint64_t paintedBefore = host.framesPainted();
        const auto timesBefore = bench::ThreadTimes();
        QElapsedTimer timer;
        timer.start();
        RunEventLoop(kLiveMs);
        // The emulated camera's own thread stands for the camera.
        std::map<std::string, double> spent = bench::Since(timesBefore, bench::ThreadTimes());
        spent.erase("zuva-sensor");
        double cpu = 0;
        for (const auto& [name, seconds] : spent) {
            cpu += seconds;
        }
        const double wall = static_cast<double>(timer.elapsed()) / 1000.0;
        const double delivered = static_cast<double>(graph.samplesDelivered() - deliveredBefore);
        const double painted = static_cast<double>(host.framesPainted() - paintedBefore);
        graph.stop();
        if (recording) {
            sys::MutexLock guard(context.frameLock);
            CloseRecording(context, SteadySeconds());
        }
        ::unlink(path.c_str());
        if (delivered == 0) {
            state.SkipWithError("no frame was delivered");
            return;
        }
        state.SetIterationTime(wall);
        ReportPerFrame(state, delivered, cpu);
        state.counters["delivered_fps"] = delivered / wall;
        state.counters["painted_fps"] = painted / wall;
        state.counters["dropped"] = static_cast<double>(graph.framesDropped());
        // The steps: the capture thread (dequeue, decode or convert, the
        // frame callback), the user-interface thread (stretch, paint).
        state.counters["capture_thread_ms"] = spent["zuva-capture"] * 1000.0 / delivered;
        state.counters["ui_thread_ms"] = spent["main"] * 1000.0 / delivered;
    }
}

// libjpeg-turbo decoding a frame as djpeg does (the library's defaults)
// into 32-bit pixels.
class PlainDecoder {
public:
    PlainDecoder()
    {
        cinfo_.err = jpeg_std_error(&errors_);
        jpeg_create_decompress(&cinfo_);
    }
    ~PlainDecoder() { jpeg_destroy_decompress(&cinfo_); }
    PlainDecoder(const PlainDecoder&) = delete;
    PlainDecoder& operator=(const PlainDecoder&) = delete;

    void Decode(const std::vector<uint8_t>& frame, std::vector<uint8_t>& bgrx)
    {
        jpeg_mem_src(&cinfo_, frame.data(), static_cast<unsigned long>(frame.size()));
        jpeg_read_header(&cinfo_, TRUE);
        cinfo_.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&cinfo_);
        const size_t stride = static_cast<size_t>(cinfo_.output_width) * 4;
        bgrx.resize(stride * cinfo_.output_height);
        while (cinfo_.output_scanline < cinfo_.output_height) {
            JSAMPROW row = bgrx.data() + static_cast<size_t>(cinfo_.output_scanline) * stride;
            jpeg_read_scanlines(&cinfo_, &row, 1);
        }
        jpeg_finish_decompress(&cinfo_);
    }

private:
    jpeg_decompress_struct cinfo_ {};
    jpeg_error_mgr errors_ {};
};

void LiveMjpgRef(benchmark::State& state)
{
    const int width = Width(state);
    const int height = Height(state);
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(V4L2_PIX_FMT_MJPEG, width, height);
    std::vector<uint8_t> bgrx;
    PlainDecoder decoder;
    size_t index = 0;
    double cpu = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[index++ % frames.size()];
        const double before = ThreadCpuNow();
        decoder.Decode(frame, bgrx);
        cpu += ThreadCpuNow() - before;
        benchmark::DoNotOptimize(bgrx.data());
    }
    ReportPerFrame(state, static_cast<double>(state.iterations()), cpu);
}

// ffmpeg scaling the camera's YUYV frames to the view's size, filters
// given; its processor time (start included, spread over every frame).
void LiveYuyvFfmpeg(benchmark::State& state, const std::string& filters)
{
    const int width = Width(state);
    const int height = Height(state);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string path = BenchFile("frames-" + size + ".yuv");
    {
        std::ofstream out(path, std::ios::binary);
        for (const std::vector<uint8_t>& frame : CameraFrames(V4L2_PIX_FMT_YUYV, width, height)) {
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    for (auto _ : state) {
        const bench::FfmpegRun run = bench::runFfmpeg({"-stream_loop", std::to_string(kFfmpegLoops - 1), "-f",
            "rawvideo", "-pix_fmt", "yuyv422", "-s", size, "-i", path, "-vf", filters, "-f", "null", "-"});
        if (!run.child.started) {
            state.SkipWithError("ffmpeg is not installed");
            break;
        }
        if (run.frames < kFrames * kFfmpegLoops) {
            state.SkipWithError("ffmpeg did not scale every frame");
            break;
        }
        state.SetIterationTime(run.child.wallSeconds);
        ReportPerFrame(state, run.frames, run.child.cpuSeconds);
    }
    ::unlink(path.c_str());
}

const std::string kViewScale
    = "scale=" + std::to_string(kVideoHostRect.width()) + ":" + std::to_string(kVideoHostRect.height());

void LiveYuyvRef(benchmark::State& state)
{
    LiveYuyvFfmpeg(state, kViewScale);
}

void LiveYuyvRefBgr0(benchmark::State& state)
{
    LiveYuyvFfmpeg(state, kViewScale + ",format=bgr0");
}

void LiveRecordingRef(benchmark::State& state)
{
    const int width = Width(state);
    const int height = Height(state);
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(V4L2_PIX_FMT_MJPEG, width, height);
    std::vector<uint8_t> bgrx;
    PlainDecoder decoder;
    const SampleFormat format {width, -height, 32}; // top-down, as decoded
    std::string jpeg;
    size_t index = 0;
    double cpu = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[index++ % frames.size()];
        const double before = ThreadCpuNow();
        decoder.Decode(frame, bgrx);
        EncodeSampleJpeg(format, bgrx.data(), bgrx.size(), jpeg);
        cpu += ThreadCpuNow() - before;
        benchmark::DoNotOptimize(jpeg.data());
    }
    ReportPerFrame(state, static_cast<double>(state.iterations()), cpu);
}

void LiveSizes(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(LiveOurs, mjpg, std::string("MJPG"), false)
    ->Name("usb_live_mjpg/ours")
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Apply(LiveSizes);
BENCHMARK(LiveMjpgRef)->Name("usb_live_mjpg/ref")->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LiveOurs, yuyv, std::string("YUYV"), false)
    ->Name("usb_live_yuyv/ours")
    ->Args({640, 480})
    ->Apply(LiveSizes);
BENCHMARK(LiveYuyvRef)->Name("usb_live_yuyv/ref")->Args({640, 480})->Apply(LiveSizes);
BENCHMARK(LiveYuyvRefBgr0)->Name("usb_live_yuyv/ref-bgr0")->Args({640, 480})->Apply(LiveSizes);
BENCHMARK_CAPTURE(LiveOurs, recording, std::string("MJPG"), true)
    ->Name("usb_live_recording/ours")
    ->Args({1280, 720})
    ->Apply(LiveSizes);
BENCHMARK(LiveRecordingRef)->Name("usb_live_recording/ref")->Args({1280, 720})->Unit(benchmark::kMillisecond);

// The live picture's own decode of a frame, which the recording's sample
// takes the place of while a recording runs.
void LivePicture(capture::FrameConverter& converter, const std::vector<uint8_t>& frame, capture::VideoFrame& picture)
{
    converter.convertForScreen(frame.data(), frame.size(), kVideoHostRect.width(), kVideoHostRect.height(), picture);
}

// The recording's work on the capture thread, without the camera's pacing:
// the grabber's sample, then the frame callback with a recording open.
void RecordOurs(benchmark::State& state)
{
    const int width = Width(state);
    const int height = Height(state);
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(V4L2_PIX_FMT_MJPEG, width, height);
    capture::FrameConverter converter;
    converter.configure({V4L2_PIX_FMT_MJPEG, width, height, 0, 0}, 32);
    std::vector<uint8_t> sample(converter.sampleBytes());
    capture::FrameConverter liveConverter;
    liveConverter.configure({V4L2_PIX_FMT_MJPEG, width, height, 0, 0}, 32);
    capture::VideoFrame live;
    AppContext context;
    SampleGrabberCallback callback(context);
    callback.frameWidth = width;
    callback.frameHeight = height;
    callback.bitDepth = 32;
    const std::string path = BenchFile("usb.avi");
    // Captured at the rate the file is written at: every frame is kept.
    const auto captured = [](size_t frame) { return static_cast<double>(frame) / kRecordingFps; };
    const auto open = [&](double startTime) {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context, startTime);
        return OpenPacedRecording(context, path, {width, height, kRecordingFps}, startTime);
    };
    if (!open(0.0)) {
        state.SkipWithError("the recording did not open");
        return;
    }
    size_t index = 0;
    double recorded = 0;
    double shown = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[index % frames.size()];
        const double time = captured(index++);
        const double before = ThreadCpuNow();
        converter.convert(frame.data(), frame.size(), sample.data());
        callback.BufferCB(time, sample.data(), static_cast<long>(sample.size()));
        const double between = ThreadCpuNow();
        LivePicture(liveConverter, frame, live);
        shown += ThreadCpuNow() - between;
        recorded += between - before;
        if (index % 300 == 0) {
            open(captured(index)); // a fresh file now and then, so that the disk does not fill up
        }
    }
    {
        sys::MutexLock guard(context.frameLock);
        CloseRecording(context, captured(index));
    }
    ::unlink(path.c_str());
    const double n = static_cast<double>(state.iterations());
    ReportPerFrame(state, n, recorded - shown);
    state.counters["sample_encode_append_ms"] = recorded * 1000.0 / n;
    state.counters["live_decode_ms"] = shown * 1000.0 / n;
}

void RecordRef(benchmark::State& state)
{
    const int width = Width(state);
    const int height = Height(state);
    const std::vector<std::vector<uint8_t>> frames = CameraFrames(V4L2_PIX_FMT_MJPEG, width, height);
    capture::FrameConverter converter;
    converter.configure({V4L2_PIX_FMT_MJPEG, width, height, 0, 0}, 32);
    std::vector<std::vector<uint8_t>> samples;
    for (const std::vector<uint8_t>& frame : frames) {
        samples.emplace_back(converter.sampleBytes());
        converter.convert(frame.data(), frame.size(), samples.back().data());
    }
    const SampleFormat format {width, height, 32};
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
    ReportPerFrame(state, static_cast<double>(state.iterations()), cpu);
}

BENCHMARK(RecordOurs)->Name("usb_record/ours")->Args({1280, 720})->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RecordRef)->Name("usb_record/ref")->Args({1280, 720})->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
