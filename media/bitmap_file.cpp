/*
 * Builds a bitmap's file and info headers for a sample in the capture layout, then writes the
 * headers and the sample as one file. BuildBitmapHeaders emits every field little-endian.
 * WriteBitmapFile gives WriteWholeFile two pieces, the headers and the sample as it stands,
 * without joining them into one buffer here.
 */
#include "media/bitmap_file.h"

#include "media/file_io.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Low byte first, as every bitmap field is stored.
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

} // namespace

std::vector<uint8_t> BuildBitmapHeaders(const SampleFormat& format, size_t pixelBytes)
{
    const int depth = format.bitDepth;
    if (depth != 16 && depth != 24 && depth != 32) {
        return {};
    }
    const bool masks = depth == 16;
    // 14 + 40 = 54 bytes for 24 and 32 bits, 66 with the three 16-bit masks; the pixels start
    // there.
    const uint32_t offset = static_cast<uint32_t>(kFileHeaderBytes + kInfoHeaderBytes + (masks ? 12 : 0));
    std::vector<uint8_t> out;
    out.reserve(offset);
    out.push_back('B');
    out.push_back('M');
    // Whole file length: a 640x480 24-bit sample of 921600 bytes gives 54 + 921600 = 921654.
    Put32(out, static_cast<uint32_t>(offset + pixelBytes));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, kInfoHeaderBytes);
    Put32(out, static_cast<uint32_t>(format.width));
    Put32(out, static_cast<uint32_t>(format.height)); // negative: rows top-down, as delivered
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(depth));
    Put32(out, masks ? kBiBitfields : kBiRgb);
    for (int i = 0; i < 5; ++i) {
        Put32(out, 0); // image size, resolutions, colours used and important
    }
    if (masks) {
        // Red, green and blue masks of the 5-6-5 word, the same fields that Rgb565ToRgb reads.
        Put32(out, 0xF800);
        Put32(out, 0x07E0);
        Put32(out, 0x001F);
    }
    return out;
}

bool WriteBitmapFile(const std::string& path, const SampleFormat& format, const uint8_t* data, size_t length)
{
    const std::vector<uint8_t> headers = BuildBitmapHeaders(format, length);
    // Both refusals return before the file is touched; null data with zero length still writes the
    // headers alone.
    if (headers.empty() || (data == nullptr && length > 0)) {
        return false;
    }
    struct iovec pieces[2] = {
        {const_cast<uint8_t*>(headers.data()), headers.size()},
        {const_cast<uint8_t*>(data), length},
    };
    return WriteWholeFile(path, pieces, 2, "snapshot");
}
