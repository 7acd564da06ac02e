#include "wifi/jpeg_decoder.h"

#include "platform/system/debug.h"

#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>

namespace {

// The library reports a fatal error by calling error_exit, which must not
// return; we jump back to the running operation. The jumping functions keep
// only trivially destructible locals between setjmp and longjmp.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onFatalError(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(manager->jump, 1);
}

// One line on the diagnostics instead of the library's own stderr write. The
// standard emit_message calls this for the first warning of a frame only.
void onMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    sys::DebugOutput(text);
}

void setUp(jpeg_decompress_struct& cinfo, ErrorManager& errors)
{
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onFatalError;
    errors.base.output_message = onMessage;
}

} // namespace

std::optional<JpegSize> readJpegSize(const void* data, size_t length)
{
    if (data == nullptr || length == 0) {
        return std::nullopt;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    setUp(cinfo, errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
    const bool complete = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    const JpegSize size {static_cast<int32_t>(cinfo.image_width), static_cast<int32_t>(cinfo.image_height)};
    jpeg_destroy_decompress(&cinfo);
    if (!complete) {
        return std::nullopt;
    }
    return size;
}

namespace {

// The decoding proper, apart so that the owning pointer of the caller never
// lives across setjmp. Returns the pixel array (new[]) or null.
uint8_t* decodeRaw(const void* data, size_t length, size_t& size, int32_t& width, int32_t& height)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    uint8_t* volatile pixels = nullptr;
    setUp(cinfo, errors);
    if (setjmp(errors.jump) != 0) {
        delete[] pixels;
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    width = static_cast<int32_t>(cinfo.image_width);
    height = static_cast<int32_t>(cinfo.image_height);
    if (static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxJpegPixels) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // libjpeg-turbo writes blue, green, red directly; the rows come out the
    // same as decoding to RGB and swapping each triple, with one copy fewer.
#ifdef JCS_EXTENSIONS
    cinfo.out_color_space = JCS_EXT_BGR;
#else
    cinfo.out_color_space = JCS_RGB;
#endif
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height
        || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
    const size_t total = stride * cinfo.output_height;
    pixels = new (std::nothrow) uint8_t[total];
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[4];
        const JDIMENSION first = cinfo.output_scanline;
        JDIMENSION count = 0;
        for (; count < 4 && first + count < cinfo.output_height; ++count) {
            rows[count] = pixels + (first + count) * stride;
        }
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) {
            break; // suspended source: cannot happen with a memory source
        }
    }
#ifndef JCS_EXTENSIONS
    for (size_t i = 0; i < total; i += 3) {
        std::swap(pixels[i], pixels[i + 2]);
    }
#endif
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    size = total;
    return pixels;
}

} // namespace

std::unique_ptr<uint8_t[]> decodeJpegToBgr(
    const void* data, size_t length, size_t& size, int32_t& width, int32_t& height)
{
    if (data == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<uint8_t[]>(decodeRaw(data, length, size, width, height));
}
