#include "media/jpeg_encoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

// The library's own error exit ends the process; a frame that cannot be
// encoded must only lose that frame.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void LeaveEncoder(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) { }

// Compressed bytes go straight into the caller's string, so that a
// recording reuses one buffer for every frame.
struct StringDestination {
    jpeg_destination_mgr base;
    std::string* out;
};

void StartOutput(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
    const size_t initial = std::max<size_t>(dest->out->capacity(), 65536);
    dest->out->resize(initial);
    dest->base.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
    dest->base.free_in_buffer = initial;
}

boolean GrowOutput(j_compress_ptr cinfo)
{
    // Called only when the whole buffer is full.
    auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
    const size_t used = dest->out->size();
    dest->out->resize(used * 2);
    dest->base.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data() + used);
    dest->base.free_in_buffer = used;
    return TRUE;
}

void FinishOutput(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

// 5-6-5 words to R, G, B bytes, each field widened by repeating its high
// bits so that full intensity stays 255.
void Rgb565ToRgb(const uint8_t* source, int width, uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        const unsigned pixel = source[2 * x] | (source[2 * x + 1] << 8);
        const unsigned r = (pixel >> 11) & 0x1F;
        const unsigned g = (pixel >> 5) & 0x3F;
        const unsigned b = pixel & 0x1F;
        out[3 * x] = static_cast<uint8_t>((r << 3) | (r >> 2));
        out[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        out[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
}

constexpr int kRowsPerCall = 16;
constexpr int kMaxDimension = JPEG_MAX_DIMENSION;

} // namespace

size_t SampleRowBytes(const SampleFormat& format)
{
    if (format.width <= 0) {
        return 0;
    }
    size_t pixelBytes = 0;
    switch (format.bitDepth) {
    case 32:
        pixelBytes = 4;
        break;
    case 24:
        pixelBytes = 3;
        break;
    case 16:
        pixelBytes = 2;
        break;
    default:
        return 0;
    }
    return (static_cast<size_t>(format.width) * pixelBytes + 3) / 4 * 4;
}

bool EncodeSampleJpeg(const SampleFormat& format, const uint8_t* data, size_t length, std::string& jpeg)
{
    jpeg.clear();
    const size_t rowBytes = SampleRowBytes(format);
    if (rowBytes == 0 || data == nullptr || format.height == 0 || format.width > kMaxDimension
        || format.height > kMaxDimension || format.height < -kMaxDimension) {
        return false;
    }
    const int rows = format.height < 0 ? -format.height : format.height;
    if (rowBytes * static_cast<size_t>(rows) > length) {
        return false;
    }
    const bool bottomUp = format.height > 0;

    // 32 and 24-bit rows go to the library as they are (it reads B, G, R in
    // place); 5-6-5 rows are widened to R, G, B first.
    std::vector<uint8_t> converted;
    if (format.bitDepth == 16) {
        converted.resize(static_cast<size_t>(format.width) * 3 * kRowsPerCall);
    }

    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = LeaveEncoder;
    errors.base.output_message = IgnoreMessage;
    StringDestination dest;
    dest.out = &jpeg;
    dest.base.init_destination = StartOutput;
    dest.base.empty_output_buffer = GrowOutput;
    dest.base.term_destination = FinishOutput;

    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        jpeg.clear();
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.base;
    cinfo.image_width = static_cast<JDIMENSION>(format.width);
    cinfo.image_height = static_cast<JDIMENSION>(rows);
    // Three colour components in the file whatever the sample carries.
    cinfo.input_components = format.bitDepth == 32 ? 4 : 3;
    cinfo.in_color_space = format.bitDepth == 32 ? JCS_EXT_BGRX : format.bitDepth == 24 ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 100 with baseline tables: every quantiser value is 1.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW batch[kRowsPerCall];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = static_cast<int>(cinfo.next_scanline);
        const int count = std::min(kRowsPerCall, rows - first);
        for (int i = 0; i < count; ++i) {
            // The picture's top row is the sample's last row when the
            // sample is stored bottom-up.
            const int sourceRow = bottomUp ? rows - 1 - (first + i) : first + i;
            const uint8_t* source = data + static_cast<size_t>(sourceRow) * rowBytes;
            if (format.bitDepth == 16) {
                uint8_t* out = converted.data() + static_cast<size_t>(i) * format.width * 3;
                Rgb565ToRgb(source, format.width, out);
                batch[i] = out;
            } else {
                // The library only reads input rows.
                batch[i] = const_cast<JSAMPROW>(source);
            }
        }
        jpeg_write_scanlines(&cinfo, batch, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
