// The recording's two costs per frame: appending a JPEG to the AVI file, and
// (USB) encoding a sample at quality 100. Each beside what the same work
// costs without our code around it.
#include "media/avi_writer.h"
#include "media/jpeg_encoder.h"
#include "platform/system/paths.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrameBytes = 100 * 1024;
// Files are started afresh now and then so that the disk does not fill up.
constexpr int kFramesPerFile = 500;

std::string BenchFile(const char* name)
{
    return sys::TempFolder() + "zuva-bench-" + std::to_string(::getpid()) + "-" + name;
}

void AviWriteFrame100K(benchmark::State& state)
{
    const std::string path = BenchFile("frames.avi");
    const std::string frame(kFrameBytes, 'j');
    AviWriter* writer = nullptr;
    int inFile = kFramesPerFile;
    for (auto _ : state) {
        if (inFile == kFramesPerFile) {
            aviClose(writer);
            ::unlink(path.c_str());
            writer = aviOpen(path.c_str());
            aviSetVideo(writer, 1280, 720, 16.0, "MJPG");
            inFile = 0;
        }
        if (aviWriteFrame(writer, frame.data(), frame.size()) != 0) {
            state.SkipWithError("append failed");
            break;
        }
        ++inFile;
    }
    aviClose(writer);
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

// The same bytes (chunk header and data) written one after the other with
// plain writes, to the same folder, started afresh as often.
void SequentialWrite100K(benchmark::State& state)
{
    const std::string path = BenchFile("plain.bin");
    const std::string frame(kFrameBytes, 'j');
    const char header[8] = {'0', '0', 'd', 'b', 0, 0, 0, 0};
    int fd = -1;
    int inFile = kFramesPerFile;
    for (auto _ : state) {
        if (inFile == kFramesPerFile) {
            if (fd >= 0) {
                ::close(fd);
            }
            ::unlink(path.c_str());
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            inFile = 0;
        }
        if (::write(fd, header, sizeof header) != sizeof header
            || ::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
            state.SkipWithError("write failed");
            break;
        }
        ++inFile;
    }
    ::close(fd);
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

BENCHMARK(AviWriteFrame100K)->Name("avi_append_100KB/ours");
BENCHMARK(SequentialWrite100K)->Name("avi_append_100KB/ref");

// A camera-like picture: gradients, edges and some sensor noise, top-down RGB.
std::vector<uint8_t> Picture(int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const int ring = ((x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2)) / 900;
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / width + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp((ring & 1) * 120 + y * 100 / height + noise, 0, 255));
            p[2] = static_cast<uint8_t>(
                std::clamp(200 - x * 100 / width + ((x / 40 + y / 40) & 1) * 40 + noise, 0, 255));
        }
    }
    return rgb;
}

// The same picture as the capture path delivers it: BGRX rows, bottom-up.
std::vector<uint8_t> BottomUpBgrx(const std::vector<uint8_t>& rgb, int width, int height)
{
    std::vector<uint8_t> sample(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = &rgb[static_cast<size_t>(y) * width * 3];
        uint8_t* out = &sample[static_cast<size_t>(height - 1 - y) * width * 4];
        for (int x = 0; x < width; ++x) {
            out[4 * x] = in[3 * x + 2];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x];
            out[4 * x + 3] = 0;
        }
    }
    return sample;
}

void EncodeOurs(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> sample = BottomUpBgrx(Picture(width, height), width, height);
    const SampleFormat format {width, height, 32};
    std::string jpeg;
    for (auto _ : state) {
        if (!EncodeSampleJpeg(format, sample.data(), sample.size(), jpeg)) {
            state.SkipWithError("encoding failed");
            break;
        }
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

// What "cjpeg -quality 100" does with the same pixels read from a PPM:
// RGB rows top-down, the library's defaults, quality 100, memory output.
void EncodeLikeCjpeg(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> rgb = Picture(width, height);
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, FALSE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(size);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(EncodeOurs)->Name("jpeg_q100/ours")->Apply(Sizes);
BENCHMARK(EncodeLikeCjpeg)->Name("jpeg_q100/ref")->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
