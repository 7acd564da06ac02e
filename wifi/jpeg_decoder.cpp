#include "wifi/jpeg_decoder.h"

#include "platform/system/debug.h"
#include "platform/system/decode_scale.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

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
// standard emit_message calls this for the first warning of a frame only, and
// a damaged stream of many frames a second still writes at most one line a
// second.
void onMessage(j_common_ptr cinfo)
{
    static sys::ReportThrottle throttle;
    uint64_t total = 0;
    if (!throttle.admit(total)) {
        return;
    }
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    sys::DebugPrintf("jpeg: %s (%llu messages so far)", text, static_cast<unsigned long long>(total));
}

void setUp(jpeg_decompress_struct& cinfo, ErrorManager& errors)
{
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onFatalError;
    errors.base.output_message = onMessage;
}

// Reads the remaining rows, row r to pixels + r * stride, several per call.
void readRows(jpeg_decompress_struct& cinfo, uint8_t* pixels, size_t stride)
{
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[8];
        const JDIMENSION first = cinfo.output_scanline;
        JDIMENSION count = 0;
        for (; count < 8 && first + count < cinfo.output_height; ++count) {
            rows[count] = pixels + (first + count) * stride;
        }
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) {
            break; // suspended source: cannot happen with a memory source
        }
    }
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
    readRows(cinfo, pixels, stride);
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

int32_t ChooseReduction(int32_t frameWidth, int32_t frameHeight, const DecodeNeed& need)
{
    return CoveringReduction(
        int64_t {frameWidth} - need.crop, int64_t {frameHeight} - need.crop, need.viewWidth, need.viewHeight);
}

struct JpegFrameDecoder::State {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    bool created = false;
    std::vector<uint8_t> pixels; // grows to the largest picture, never shrinks
};

namespace {

bool makeRoom(std::vector<uint8_t>& pixels, size_t total)
{
    if (pixels.size() >= total) {
        return true;
    }
    try {
        pixels.resize(total);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Only trivially destructible locals live here, between setjmp and the
// library calls that may jump back.
bool decodeInto(
    JpegFrameDecoder::State& s, const void* data, size_t length, const DecodeNeed& need, ScreenPicture& picture)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    if (setjmp(s.errors.jump) != 0) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK
        || static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxJpegPixels) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    picture.frameWidth = static_cast<int32_t>(cinfo.image_width);
    picture.frameHeight = static_cast<int32_t>(cinfo.image_height);
    picture.reduction = ChooseReduction(picture.frameWidth, picture.frameHeight, need);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(picture.reduction);
    // The window's own layout, with an opaque fourth byte: no conversion
    // between the decoder and the scaler.
    cinfo.out_color_space = JCS_EXT_BGRA;
    // Colour is upsampled and converted in one pass (the library's merged
    // upsampler) instead of interpolated first: a sixth of the decoding
    // time, for a softness of the colour edges that the stretch to the
    // window hides.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
    if (cinfo.output_components != 4 || !makeRoom(s.pixels, stride * cinfo.output_height)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    uint8_t* const pixels = s.pixels.data();
    readRows(cinfo, pixels, stride);
    picture.pixels = pixels;
    picture.width = static_cast<int32_t>(cinfo.output_width);
    picture.height = static_cast<int32_t>(cinfo.output_height);
    picture.stride = stride;
    // What follows the last row (the end marker, trailing bytes) is not
    // needed: the decompressor is made ready for the next frame at once.
    jpeg_abort_decompress(&cinfo);
    return true;
}

} // namespace

JpegFrameDecoder::JpegFrameDecoder()
    : state_(std::make_unique<State>())
{
    setUp(state_->cinfo, state_->errors);
    if (setjmp(state_->errors.jump) != 0) {
        return; // out of memory: every decode fails
    }
    jpeg_create_decompress(&state_->cinfo);
    state_->created = true;
}

JpegFrameDecoder::~JpegFrameDecoder()
{
    if (state_->created) {
        jpeg_destroy_decompress(&state_->cinfo);
    }
}

bool JpegFrameDecoder::decode(const void* data, size_t length, const DecodeNeed& need, ScreenPicture& picture)
{
    picture = ScreenPicture {};
    if (!state_->created || data == nullptr || length == 0) {
        return false;
    }
    return decodeInto(*state_, data, length, need, picture);
}
