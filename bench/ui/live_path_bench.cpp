// The steps of the live WiFi picture, each against the way it was done
// before (the reference): decoding a 1280 x 720 and a 1920 x 1080 frame for
// the 935 x 620 video area, stretching the decoded picture over it, and
// handing the result to the video window; what the user's view choices
// (aspect ratio kept, mirrored, turned half round) cost over the plain
// stretch; and our decode for the view against libjpeg-turbo decoding the
// frame at the smallest number of eighths of its size that still covers the
// view (7/8 and 5/8 here); our decode and stretch against decoding to the
// frame's YUV planes, scaling those to the view and converting them there
// (at the 935 x 620 view and at a maximised 1855 x 1017 one); and our decode
// against the entropy decoding alone, the part of any decoder no view size
// makes cheaper. Figures are processor time per frame of the whole
// process, Qt's own worker threads included (frames per CPU second
// compared).
#include "tools/camera/test_pattern.h"
#include "ui/custom_controls.h"
#include "ui/frame_painter.h"
#include "ui/view_painter.h"
#include "wifi/jpeg_decoder.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include <jpeglib.h>
#include <libyuv.h>

namespace {

const QSize kView(935, 620);

double processCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

const std::vector<std::string>& frames(int width, int height)
{
    static std::map<std::pair<int, int>, std::vector<std::string>> made;
    std::vector<std::string>& list = made[{width, height}];
    if (list.empty()) {
        for (uint64_t i = 0; i < 8; ++i) {
            list.push_back(camera::encodeTestPattern(width, height, i));
        }
    }
    return list;
}

// Runs step once per iteration, timing the processor time of the process.
template<typename Step> void timed(benchmark::State& state, Step step)
{
    for (auto _ : state) {
        const double begin = processCpuSeconds();
        step();
        state.SetIterationTime(processCpuSeconds() - begin);
    }
    state.SetItemsProcessed(state.iterations());
}

void decodeOurs(benchmark::State& state)
{
    const auto& list = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    JpegFrameDecoder decoder;
    ScreenPicture picture;
    size_t i = 0;
    timed(state, [&] {
        const std::string& f = list[i++ % list.size()];
        decoder.decode(f.data(), f.size(), {0, kView.width(), kView.height()}, picture);
        benchmark::DoNotOptimize(picture.pixels);
    });
}

void decodeRef(benchmark::State& state)
{
    const auto& list = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    size_t i = 0;
    timed(state, [&] {
        const std::string& f = list[i++ % list.size()];
        size_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        auto pixels = decodeJpegToBgr(f.data(), f.size(), size, width, height);
        benchmark::DoNotOptimize(pixels.get());
    });
}

// libjpeg-turbo decoding the frame at the smallest M/8 of its size that
// still covers the view, straight into 32-bit pixels.
void decodeEighthsRef(benchmark::State& state)
{
    const auto& list = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    std::vector<uint8_t> pixels;
    unsigned int eighths = 8;
    size_t i = 0;
    timed(state, [&] {
        const std::string& f = list[i++ % list.size()];
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(f.data()), static_cast<unsigned long>(f.size()));
        jpeg_read_header(&cinfo, TRUE);
        eighths = 1;
        while (cinfo.image_width * eighths < static_cast<unsigned>(kView.width()) * 8
            || cinfo.image_height * eighths < static_cast<unsigned>(kView.height()) * 8) {
            ++eighths;
        }
        cinfo.scale_num = eighths;
        cinfo.scale_denom = 8;
        cinfo.out_color_space = JCS_EXT_BGRA;
        cinfo.do_fancy_upsampling = FALSE; // as ours
        jpeg_start_decompress(&cinfo);
        const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
        pixels.resize(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    });
    jpeg_destroy_decompress(&cinfo);
    state.counters["eighths"] = eighths;
}

QSize viewOf(const benchmark::State& state)
{
    return {static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
}

// Our decode for the view and the stretch over it, as the window does it.
void decodeAndStretchOurs(benchmark::State& state)
{
    const auto& list = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QSize view = viewOf(state);
    JpegFrameDecoder decoder;
    ScreenPicture picture;
    QImage canvas(view, QImage::Format_RGB32);
    size_t i = 0;
    timed(state, [&] {
        const std::string& f = list[i++ % list.size()];
        decoder.decode(f.data(), f.size(), {0, view.width(), view.height()}, picture);
        StretchArgbInto(picture.pixels, picture.width, picture.height, static_cast<int32_t>(picture.stride), false,
            QRect(0, 0, picture.width, picture.height), canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    });
}

// The frame decoded to its Y, Cb and Cr planes (4:2:0, as the cameras send:
// no colour conversion, no upsampling), the planes scaled to the view with
// the filter our stretch takes for the same sizes, and converted once there
// with the full-range (JPEG) matrix.
void decodeAndStretchPlanarRef(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto& list = frames(width, height);
    const QSize view = viewOf(state);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    const int lumaStride = (width + 15) / 16 * 16;
    const int chromaStride = lumaStride / 2;
    const size_t rows = static_cast<size_t>((height + 15) / 16 * 16);
    std::vector<uint8_t> y(lumaStride * rows);
    std::vector<uint8_t> cb(chromaStride * rows / 2);
    std::vector<uint8_t> cr(cb.size());
    const int vw = view.width();
    const int vh = view.height();
    const int vcw = (vw + 1) / 2;
    std::vector<uint8_t> sy(static_cast<size_t>(vw) * vh);
    std::vector<uint8_t> scb(static_cast<size_t>(vcw) * ((vh + 1) / 2));
    std::vector<uint8_t> scr(scb.size());
    QImage canvas(view, QImage::Format_RGB32);
    const auto filtered = [](int from, int to) { return to > from || to * 2 <= from; };
    const libyuv::FilterMode filter
        = filtered(width, vw) || filtered(height, vh) ? libyuv::kFilterBilinear : libyuv::kFilterNone;
    size_t i = 0;
    timed(state, [&] {
        const std::string& f = list[i++ % list.size()];
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(f.data()), static_cast<unsigned long>(f.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.raw_data_out = TRUE;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW yRows[16];
            JSAMPROW cbRows[8];
            JSAMPROW crRows[8];
            const size_t first = cinfo.output_scanline;
            for (size_t r = 0; r < 16; ++r) {
                yRows[r] = y.data() + (first + r) * lumaStride;
            }
            for (size_t r = 0; r < 8; ++r) {
                cbRows[r] = cb.data() + (first / 2 + r) * chromaStride;
                crRows[r] = cr.data() + (first / 2 + r) * chromaStride;
            }
            JSAMPARRAY planes[3] = {yRows, cbRows, crRows};
            jpeg_read_raw_data(&cinfo, planes, 16);
        }
        jpeg_abort_decompress(&cinfo);
        libyuv::I420Scale(y.data(), lumaStride, cb.data(), chromaStride, cr.data(), chromaStride, width, height,
            sy.data(), vw, scb.data(), vcw, scr.data(), vcw, vw, vh, filter);
        libyuv::J420ToARGB(sy.data(), vw, scb.data(), vcw, scr.data(), vcw, canvas.bits(),
            static_cast<int>(canvas.bytesPerLine()), vw, vh);
        benchmark::DoNotOptimize(canvas.constBits());
    });
    jpeg_destroy_decompress(&cinfo);
}

// The entropy decoding alone: every coefficient read, nothing transformed.
void entropyDecodeRef(benchmark::State& state)
{
    const auto& list = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    size_t i = 0;
    timed(state, [&] {
        const std::string& f = list[i++ % list.size()];
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(f.data()), static_cast<unsigned long>(f.size()));
        jpeg_read_header(&cinfo, TRUE);
        benchmark::DoNotOptimize(jpeg_read_coefficients(&cinfo));
        jpeg_abort_decompress(&cinfo);
    });
    jpeg_destroy_decompress(&cinfo);
}

// The benchmark's first frame decoded for the view, and the part of it the
// view shows.
struct DecodedFrame {
    JpegFrameDecoder decoder;
    ScreenPicture picture;
    QRect source;
};

void decodeFirstFrame(const benchmark::State& state, DecodedFrame& frame)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const std::string& f = frames(w, h)[0];
    ScreenPicture& picture = frame.picture;
    frame.decoder.decode(f.data(), f.size(), {0, kView.width(), kView.height()}, picture);
    frame.source = ZoomedSource(w, h, picture.reduction, picture.width, picture.height, 0);
}

void stretchOurs(benchmark::State& state)
{
    DecodedFrame frame;
    decodeFirstFrame(state, frame);
    const ScreenPicture& picture = frame.picture;
    const QRect source = frame.source;
    QImage canvas(kView, QImage::Format_RGB32);
    timed(state, [&] {
        StretchArgbInto(
            picture.pixels, picture.width, picture.height, static_cast<int32_t>(picture.stride), false, source, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    });
}

// The same stretch with every view choice that moves pixels: bars and a half
// turn (a mirror and a flip).
void viewOurs(benchmark::State& state)
{
    DecodedFrame frame;
    decodeFirstFrame(state, frame);
    const ScreenPicture& picture = frame.picture;
    const QRect source = frame.source;
    QImage canvas(kView, QImage::Format_RGB32);
    const ViewOptions view {true, false, false, true};
    timed(state, [&] {
        PaintView(picture.pixels, picture.width, picture.height, static_cast<int32_t>(picture.stride), false, source,
            view, canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    });
}

// How frames were stretched before: nearest pixels by hand from the BGR
// decoder's rows into a new picture per frame.
QImage stretchBefore(const uint8_t* frame, int32_t width, int32_t height, QSize client)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    QImage picture(client, QImage::Format_RGB32);
    const int dw = client.width();
    const int dh = client.height();
    std::vector<size_t> columns(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        columns[static_cast<size_t>(x)] = static_cast<size_t>(static_cast<int64_t>(x) * width / dw) * 3;
    }
    for (int y = 0; y < dh; ++y) {
        const uint8_t* row = frame + stride * static_cast<size_t>(static_cast<int64_t>(y) * height / dh);
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            const uint8_t* p = row + columns[static_cast<size_t>(x)];
            out[x] = 0xFF000000u | (uint32_t {p[2]} << 16) | (uint32_t {p[1]} << 8) | p[0];
        }
    }
    return picture;
}

void stretchRef(benchmark::State& state)
{
    const std::string& f = frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))[0];
    size_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    auto pixels = decodeJpegToBgr(f.data(), f.size(), size, width, height);
    timed(state, [&] {
        QImage picture = stretchBefore(pixels.get(), width, height, kView);
        benchmark::DoNotOptimize(picture.constBits());
    });
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "live_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

HostedWindow& Window()
{
    App();
    static QWidget* top = [] {
        auto* widget = new QWidget;
        widget->resize(1000, 700);
        widget->show();
        return widget;
    }();
    static HostedWindow* video = [] {
        auto* window = new HostedWindow(top, QStringLiteral("WndMediaDisplay"));
        window->setGeometry(QRect(QPoint(0, 80), kView));
        window->show();
        return window;
    }();
    return *video;
}

// Into the window's own picture, reused, painted at once.
void showOurs(benchmark::State& state)
{
    HostedWindow& video = Window();
    timed(state, [&] {
        QImage& canvas = video.Canvas();
        canvas.fill(0xFF336699);
        video.ShowCanvas();
    });
}

// A new picture per frame, handed over and painted at once.
void showRef(benchmark::State& state)
{
    HostedWindow& video = Window();
    timed(state, [&] {
        QImage picture(kView, QImage::Format_RGB32);
        picture.fill(0xFF336699);
        video.ShowPicture(std::move(picture));
    });
}

BENCHMARK(decodeOurs)->Name("decode_for_view/ours")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(decodeRef)->Name("decode_for_view/ref")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(decodeOurs)->Name("decode_at_eighths/ours")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(decodeEighthsRef)->Name("decode_at_eighths/ref")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(decodeAndStretchOurs)
    ->Name("planar_for_view/ours")
    ->Args({1280, 720, 935, 620})
    ->Args({1920, 1080, 935, 620})
    ->Args({1280, 720, 1855, 1017})
    ->Args({1920, 1080, 1855, 1017})
    ->UseManualTime();
BENCHMARK(decodeAndStretchPlanarRef)
    ->Name("planar_for_view/ref")
    ->Args({1280, 720, 935, 620})
    ->Args({1920, 1080, 935, 620})
    ->Args({1280, 720, 1855, 1017})
    ->Args({1920, 1080, 1855, 1017})
    ->UseManualTime();
BENCHMARK(decodeOurs)->Name("entropy_decode/ours")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(entropyDecodeRef)->Name("entropy_decode/ref")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(stretchOurs)->Name("stretch_to_view/ours")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(stretchRef)->Name("stretch_to_view/ref")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(viewOurs)->Name("view_choices/ours")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(stretchOurs)->Name("view_choices/ref")->Args({1280, 720})->Args({1920, 1080})->UseManualTime();
BENCHMARK(showOurs)->Name("show_in_window/ours")->UseManualTime();
BENCHMARK(showRef)->Name("show_in_window/ref")->UseManualTime();

} // namespace
