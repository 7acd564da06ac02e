/*
 * Turns one device frame into either a grabber sample (bottom-up rows at 16, 24 or 32 bits, padded
 * to 4 bytes) or a 32-bit screen picture. configure must run first: it checks the format, sets the
 * device's row length or a default one, and allocates what later frames reuse. That means 32-bit
 * scratch rows for 16/24-bit output, a re-order buffer for YVYU, and a JPEG decoder for MJPG/JPEG.
 * convert and convertForScreen check the frame's length against neededBytes, then go through
 * toArgb or decodeJpeg. Decoder failures jump back into decodeJpeg through the error manager, so a
 * bad frame returns Corrupt.
 */
#include "platform/capture/frame_convert.h"

#include "platform/system/decode_scale.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <algorithm>

#include <jerror.h>
#include <jpeglib.h>
#include <libyuv.h>
#include <linux/videodev2.h>

namespace capture {

namespace {

struct FormatInfo {
    uint32_t fourcc;
    int32_t bitDepth;
};

constexpr FormatInfo kFormats[] = {
    {V4L2_PIX_FMT_YUYV, 16},
    {V4L2_PIX_FMT_YVYU, 16},
    {V4L2_PIX_FMT_UYVY, 16},
    {V4L2_PIX_FMT_NV12, 12},
    {V4L2_PIX_FMT_NV21, 12},
    {V4L2_PIX_FMT_YUV420, 12},
    {V4L2_PIX_FMT_YVU420, 12},
    {V4L2_PIX_FMT_GREY, 8},
    {V4L2_PIX_FMT_RGB565, 16},
    {V4L2_PIX_FMT_RGB24, 24},
    {V4L2_PIX_FMT_BGR24, 24},
    {V4L2_PIX_FMT_MJPEG, 24},
    {V4L2_PIX_FMT_JPEG, 24},
};

// Bytes per row of the input when the device states none.
uint32_t DefaultBytesPerLine(uint32_t fourcc, int32_t width)
{
    // Formats at 12 and 8 bits fall to the default: their first row is the luma plane, one byte
    // per pixel. For example, YUYV at 640 wide gives 1280, while MJPG gives 0 because a compressed
    // frame has no rows.
    switch (BitDepthOf(fourcc)) {
    case 16:
        return static_cast<uint32_t>(width) * 2;
    case 24:
        return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG ? 0 : static_cast<uint32_t>(width) * 3;
    default:
        return static_cast<uint32_t>(width); // the luma plane, or grey
    }
}

// The library's own error exit ends the process; a corrupt frame from the
// camera must only lose that frame.
struct ErrorManager {
    // base must stay the first member: the decoder only holds a pointer to it, and LeaveDecoder
    // and NoteWarning cast that pointer back to the whole ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
};

// Replaces the library's error exit. It never returns to the library but jumps to the setjmp in
// decodeJpeg, which aborts the decode and reports Corrupt.
[[noreturn]] void LeaveDecoder(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// The library passes level -1 for warnings and positive levels for trace messages, so only
// warnings are looked at here.
void NoteWarning(j_common_ptr cinfo, int level)
{
    // A frame cut short decodes with its bottom filled in grey: drop it
    // rather than show it. Other warnings (stray bytes between markers, as
    // some cameras send) leave the picture whole.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
    }
}

} // namespace

// A linear search of kFormats, so a FourCC added to the table becomes convertible and gets its
// depth in one place.
int32_t BitDepthOf(uint32_t fourcc)
{
    for (const FormatInfo& info : kFormats) {
        if (info.fourcc == fourcc) {
            return info.bitDepth;
        }
    }
    return 0;
}

bool CanConvert(uint32_t fourcc)
{
    return BitDepthOf(fourcc) != 0;
}

size_t SampleRowBytes(int32_t width, int32_t depth)
{
    // The row is rounded up to a multiple of 4 bytes. For example, width 641 at 24 bits gives
    // 1923, plus 3 is 1926, divided by 4 is 481, times 4 is 1924. At 16 bits it gives 1284, and at
    // 32 bits 2564 with no padding needed.
    return (static_cast<size_t>(width) * static_cast<size_t>(depth / 8) + 3) / 4 * 4;
}

struct FrameConverter::Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;

    // cinfo.err must point at the error manager before jpeg_create_decompress, since creation
    // itself can report errors. error_exit and emit_message are replaced after jpeg_std_error
    // because that call fills in the library's defaults.
    Decoder()
    {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = LeaveDecoder;
        errors.base.emit_message = NoteWarning;
        jpeg_create_decompress(&cinfo);
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
};

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() = default;

bool FrameConverter::configure(const StreamFormat& input, int32_t outputDepth)
{
    // Any format larger than JPEG_MAX_DIMENSION is refused, not only JPEG ones. The output depth
    // is limited to what convert can write.
    if (!CanConvert(input.fourcc) || input.width <= 0 || input.height <= 0 || input.width > JPEG_MAX_DIMENSION
        || input.height > JPEG_MAX_DIMENSION || (outputDepth != 16 && outputDepth != 24 && outputDepth != 32)) {
        return false;
    }
    input_ = input;
    // The device's stated row length (which may include padding) is kept. Only a missing one is
    // derived from the width.
    if (input_.bytesPerLine == 0) {
        input_.bytesPerLine = DefaultBytesPerLine(input.fourcc, input.width);
    }
    depth_ = outputDepth;
    rowBytes_ = SampleRowBytes(input.width, outputDepth);
    // At 32 bits, convert writes straight into the sample, so scratch memory is only needed for 24
    // and 16 bits.
    if (depth_ != 32) {
        scratch_.resize(static_cast<size_t>(input.width) * 4 * static_cast<size_t>(input.height));
    }
    if (input.fourcc == V4L2_PIX_FMT_YVYU) {
        swapped_.resize(static_cast<size_t>(input_.bytesPerLine) * static_cast<size_t>(input.height));
    }
    // A decoder that already exists is kept across configure calls.
    if ((input.fourcc == V4L2_PIX_FMT_MJPEG || input.fourcc == V4L2_PIX_FMT_JPEG) && !decoder_) {
        decoder_ = std::make_unique<Decoder>();
    }
    return true;
}

size_t FrameConverter::neededBytes() const
{
    const size_t line = input_.bytesPerLine;
    const size_t rows = static_cast<size_t>(input_.height);
    switch (input_.fourcc) {
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
        return line * rows + line * ((rows + 1) / 2);
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
        // There are two chroma planes, each half a row wide and half as tall, rounded up. For
        // example, 640×480 gives 307200 + 2 × 320 × 240 = 460800 bytes.
        return line * rows + 2 * ((line + 1) / 2) * ((rows + 1) / 2);
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        // The real JPEG length is checked by the decoder itself, which fails or warns on a short
        // stream.
        return 4; // at least the start and end markers
    default:
        return line * rows;
    }
}

ConvertResult FrameConverter::convert(const uint8_t* frame, size_t size, uint8_t* sample)
{
    if (frame == nullptr || size < neededBytes()) {
        return ConvertResult::Short;
    }
    const int32_t width = input_.width;
    const int32_t height = input_.height;
    // JPEG at 24 bits decodes straight to B, G, R sample rows. JPEG at 16 bits takes the general
    // path below, decoding to 32 bits and then packing.
    if (depth_ == 24 && decoder_) {
        return decodeJpeg(frame, size, sample, static_cast<int32_t>(rowBytes_), false);
    }
    if (depth_ == 32) {
        return toArgb(frame, size, sample, static_cast<int32_t>(rowBytes_));
    }
    // Scratch rows are exactly width × 4 bytes with no padding, matching how configure sized
    // scratch_.
    const int32_t argbStride = width * 4;
    const ConvertResult result = toArgb(frame, size, scratch_.data(), argbStride);
    if (result != ConvertResult::Converted) {
        return result;
    }
    // Both bottom-up already: converted row for row.
    const int stride = static_cast<int>(rowBytes_);
    if (depth_ == 24) {
        libyuv::ARGBToRGB24(scratch_.data(), argbStride, sample, stride, width, height);
    } else {
        libyuv::ARGBToRGB565(scratch_.data(), argbStride, sample, stride, width, height);
    }
    return ConvertResult::Converted;
}

ConvertResult FrameConverter::convertForScreen(
    const uint8_t* frame, size_t size, int32_t viewWidth, int32_t viewHeight, VideoFrame& picture)
{
    if (frame == nullptr || size < neededBytes()) {
        return ConvertResult::Short;
    }
    // Only JPEG can be decoded at a reduced size; other formats always come out at full size.
    const int32_t reduction = decoder_ ? CoveringReduction(input_.width, input_.height, viewWidth, viewHeight) : 1;
    // The library rounds a reduced size up.
    const int32_t width = (input_.width + reduction - 1) / reduction;
    const int32_t height = (input_.height + reduction - 1) / reduction;
    picture.width = width;
    picture.height = height;
    picture.stride = width * 4;
    // resize keeps the vector's capacity, so pictures of the same size reuse their memory from
    // frame to frame.
    picture.pixels.resize(static_cast<size_t>(picture.stride) * static_cast<size_t>(height));
    if (decoder_) {
        return decodeJpeg(frame, size, picture.pixels.data(), picture.stride, true, reduction);
    }
    return toArgb(frame, size, picture.pixels.data(), picture.stride);
}

// 32-bit rows, bottom-up: libyuv writes upside down when given a negative
// height.
ConvertResult FrameConverter::toArgb(const uint8_t* frame, size_t size, uint8_t* argb, int32_t stride)
{
    const int w = input_.width;
    const int h = input_.height;
    // A negative height makes libyuv write the rows bottom-up.
    const int flip = -h;
    const int line = static_cast<int>(input_.bytesPerLine);
    const uint8_t* y = frame;
    // The chroma data starts right after the full luma plane. For 4:2:0 three-plane formats, the
    // second plane follows the first, whose rows are half as long and half as many.
    const uint8_t* chroma = frame + static_cast<size_t>(line) * static_cast<size_t>(h);
    const int half = (line + 1) / 2;
    const uint8_t* second = chroma + static_cast<size_t>(half) * static_cast<size_t>((h + 1) / 2);
    switch (input_.fourcc) {
    case V4L2_PIX_FMT_YUYV:
        libyuv::YUY2ToARGB(frame, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_YVYU: {
        // Y0 V Y1 U re-ordered to Y0 U Y1 V, four bytes (two pixels) at a time.
        static const uint8_t kSwapChroma[16] = {0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13};
        // The table shuffles four bytes at a time, so each group of four is treated as one pixel:
        // w / 2 groups cover w image pixels of YVYU.
        libyuv::ARGBShuffle(frame, line, swapped_.data(), line, kSwapChroma, w / 2, h);
        libyuv::YUY2ToARGB(swapped_.data(), line, argb, stride, w, flip);
        break;
    }
    case V4L2_PIX_FMT_UYVY:
        libyuv::UYVYToARGB(frame, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_NV12:
        libyuv::NV12ToARGB(y, line, chroma, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_NV21:
        libyuv::NV21ToARGB(y, line, chroma, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_YUV420:
        libyuv::I420ToARGB(y, line, chroma, half, second, half, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_YVU420:
        // YV12 stores V before U, so the two plane pointers are passed in swapped order.
        libyuv::I420ToARGB(y, line, second, half, chroma, half, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_GREY:
        libyuv::J400ToARGB(frame, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_RGB565:
        libyuv::RGB565ToARGB(frame, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_RGB24:
        // libyuv's RAW is R, G, B in memory, which is V4L2's RGB24. libyuv's RGB24 is B, G, R,
        // which is V4L2's BGR24.
        libyuv::RAWToARGB(frame, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_BGR24:
        libyuv::RGB24ToARGB(frame, line, argb, stride, w, flip);
        break;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        // JPEG reaching this point is decoded as 32-bit pixels. convert then packs them to 16 bits
        // if needed.
        return decodeJpeg(frame, size, argb, stride, true);
    default:
        return ConvertResult::Corrupt;
    }
    return ConvertResult::Converted;
}

ConvertResult FrameConverter::decodeJpeg(
    const uint8_t* frame, size_t size, uint8_t* out, int32_t stride, bool bgrx, int32_t reduction)
{
    jpeg_decompress_struct& cinfo = decoder_->cinfo;
    // The flag is reset for each frame, so a cut-short frame only marks itself as Corrupt.
    decoder_->errors.truncated = false;
    if (setjmp(decoder_->errors.jump) != 0) {
        jpeg_abort_decompress(&cinfo);
        return ConvertResult::Corrupt;
    }
    jpeg_mem_src(&cinfo, frame, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // A frame whose header gives a size other than the configured one is refused, since the
    // caller's buffer was sized for the configured format.
    if (cinfo.image_width != static_cast<JDIMENSION>(input_.width)
        || cinfo.image_height != static_cast<JDIMENSION>(input_.height)) {
        jpeg_abort_decompress(&cinfo);
        return ConvertResult::Corrupt;
    }
    cinfo.out_color_space = bgrx ? JCS_EXT_BGRX : JCS_EXT_BGR;
    cinfo.scale_num = 1;
    // libjpeg-turbo scales the output by scale_num / scale_denom. For example, reduction 2 asks
    // for half size.
    cinfo.scale_denom = static_cast<unsigned int>(reduction);
    jpeg_start_decompress(&cinfo);
    // The caller sized out for the frame's size reduced, rounded up.
    if (cinfo.output_width != static_cast<JDIMENSION>((input_.width + reduction - 1) / reduction)
        || cinfo.output_height != static_cast<JDIMENSION>((input_.height + reduction - 1) / reduction)) {
        jpeg_abort_decompress(&cinfo);
        return ConvertResult::Corrupt;
    }
    // For example, with output_height 480, last is 479: scanline 0 goes to row 479 and scanline
    // 479 goes to row 0.
    const JDIMENSION last = cinfo.output_height - 1;
    while (cinfo.output_scanline < cinfo.output_height) {
        // The picture's top row is the sample's last.
        JSAMPROW rows[4];
        const JDIMENSION first = cinfo.output_scanline;
        // jpeg_read_scanlines may return fewer rows than asked. The row pointers are recomputed
        // from output_scanline on each pass, so a short read just continues at the next row.
        const JDIMENSION count = std::min<JDIMENSION>(4, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = out + static_cast<size_t>(last - first - i) * static_cast<size_t>(stride);
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    // Decoding finished without an error, but a truncation warning still makes the frame Corrupt.
    return decoder_->errors.truncated ? ConvertResult::Corrupt : ConvertResult::Converted;
}

} // namespace capture
