#include "tools/camera/test_pattern.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace camera {

namespace {

// Eleven characters; patternFrameNumber skips exactly these (sizeof minus the terminator) to reach
// the digits.
constexpr char kCommentPrefix[] = "zuva-frame ";

// Seven segments per digit: a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Clips the rectangle to the image, so negative origins or sizes running past the edge only paint
// the visible part; rows are width * 3 bytes and all three channels get the same grey value.
void fillRect(std::vector<uint8_t>& rgb, int width, int height, int x0, int y0, int w, int h, uint8_t value)
{
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
        uint8_t* row = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = value;
        }
    }
}

// Digits are zero-padded to at least six; larger numbers get more digits and anything past the
// right edge is clipped by fillRect.
void drawNumber(std::vector<uint8_t>& rgb, int width, int height, uint64_t number)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
    // For a 480-line picture: unit 8, digit 48 x 80, and the black backing behind six digits is
    // (48 + 16) * 6 + 16 = 400 wide and 80 + 32 = 112 high.
    const int unit = std::max(1, height / 60); // segment thickness
    const int dw = unit * 6; // digit width
    const int dh = unit * 10; // digit height
    int x = unit * 2;
    const int y = unit * 2;
    fillRect(
        rgb, width, height, 0, 0, (dw + unit * 2) * static_cast<int>(std::strlen(digits)) + unit * 2, dh + unit * 4, 0);
    for (const char* c = digits; *c != '\0'; ++c) {
        // Bit 0x01 draws the top bar, 0x02 and 0x04 the right halves, 0x08 the bottom, 0x10 and
        // 0x20 the left halves, 0x40 the middle bar, as the fills below show.
        const uint8_t s = kSegments[*c - '0'];
        const int half = dh / 2;
        if (s & 0x01)
            fillRect(rgb, width, height, x, y, dw, unit, 255);
        if (s & 0x02)
            fillRect(rgb, width, height, x + dw - unit, y, unit, half, 255);
        if (s & 0x04)
            fillRect(rgb, width, height, x + dw - unit, y + half, unit, half, 255);
        if (s & 0x08)
            fillRect(rgb, width, height, x, y + dh - unit, dw, unit, 255);
        if (s & 0x10)
            fillRect(rgb, width, height, x, y + half, unit, half, 255);
        if (s & 0x20)
            fillRect(rgb, width, height, x, y, unit, half, 255);
        if (s & 0x40)
            fillRect(rgb, width, height, x, y + half - unit / 2, dw, unit, 255);
        // Each digit advances by its width plus two units of gap.
        x += dw + unit * 2;
    }
}

// Where a segment goes so that the frame number's comment stays near the
// front: after the first comment, else after the start marker.
size_t afterComment(const std::string& jpeg)
{
    // The start-of-image marker takes the first two bytes, so the search and the default insert
    // point begin at 2.
    size_t at = 2;
    const size_t comment = jpeg.find("\xFF\xFE", 2);
    // The two bytes after the marker are a big-endian length that counts itself, so marker
    // position + 2 + length lands on the first byte after the comment; with fewer than four bytes
    // there, the default of 2 stands.
    if (comment != std::string::npos && comment + 4 <= jpeg.size()) {
        at = comment + 2
            + (static_cast<size_t>(static_cast<uint8_t>(jpeg[comment + 2])) << 8
                | static_cast<uint8_t>(jpeg[comment + 3]));
    }
    // Keeps a length field that points past the end from giving an insert point beyond the string.
    return std::min(at, jpeg.size());
}

} // namespace

std::string encodeTestPattern(int width, int height, uint64_t frame, int quality)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    static const uint8_t kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16}, {235, 16, 235},
        {235, 16, 16}, {16, 16, 235}, {16, 16, 16}};
    // The bars slide four pixels per frame and wrap every width frames; the modulo in the bar
    // index keeps x + shift within the row.
    const int shift = static_cast<int>(frame % static_cast<uint64_t>(width > 0 ? width : 1)) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // Bar index runs 0..7 across the width.
            const int bar = (((x + shift) % width) * 8) / width;
            // Shade grows from 0 at the top to 15 at the bottom.
            const int shade = (y * 16) / (height > 0 ? height : 1);
            // Fine grain, as a camera sensor has: it gives the pictures the
            // size of real ones.
            const uint32_t hash = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u)
                ^ (static_cast<uint32_t>(frame) * 977u);
            // Top four bits of the mixed value, so grain is 0..15; with bar values 16 or 235 each
            // channel stays within 1..250 and the uint8 casts never wrap.
            const int grain = static_cast<int>((hash * 2246822519u) >> 28);
            row[x * 3] = static_cast<uint8_t>(kBars[bar][0] - shade + grain);
            row[x * 3 + 1] = static_cast<uint8_t>(kBars[bar][1] - shade + grain);
            row[x * 3 + 2] = static_cast<uint8_t>(kBars[bar][2] - shade + grain);
        }
    }
    // A block that travels along the bottom, one step per picture.
    const int block = std::max(1, height / 8);
    // The block steps eight pixels per frame and wraps before its left edge passes width - block;
    // at 640 x 480 it is 60 pixels square and sits half a block above the bottom.
    const int bx = static_cast<int>((frame * 8) % static_cast<uint64_t>(std::max(1, width - block)));
    fillRect(rgb, width, height, bx, height - block - block / 2, block, block, 128);
    drawNumber(rgb, width, height, frame);

    char comment[48];
    // The comment carries the full frame number, not the zero-padded digits drawn in the picture.
    std::snprintf(comment, sizeof comment, "%s%llu", kCommentPrefix, static_cast<unsigned long long>(frame));
    return encodeJpeg(rgb.data(), width, height, 3, quality, comment);
}

std::string encodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality,
    const std::string& comment, bool fullChroma)
{
    // libjpeg's default error manager is used as is, with no recovery handler around the calls.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates the output buffer and grows it as needed; it is copied into the string and
    // freed after the compressor is destroyed.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (fullChroma) {
        // With the default settings chroma is sampled 1 x 1 while luminance is 2 x 2; setting
        // luminance to 1 x 1 as well leaves the colour at full resolution.
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    // Markers are written between starting compression and the first scanline, so the comment
    // lands after the headers libjpeg writes at the start.
    jpeg_start_compress(&cinfo, TRUE);
    if (!comment.empty()) {
        jpeg_write_marker(
            &cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()), static_cast<unsigned>(comment.size()));
    }
    const size_t stride = static_cast<size_t>(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows; the pixels are only read.
        JSAMPROW row = const_cast<uint8_t*>(pixels) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

std::string addThumbnail(const std::string& jpeg, const std::string& thumbnail)
{
    // Exif: a little-endian TIFF header, an empty first directory, and a
    // second one that points at the thumbnail (JPEGInterchangeFormat and
    // its length).
    std::string tiff("II*\0\x08\0\0\0", 8);
    // Both helpers append little-endian, matching the "II" byte order in the header.
    const auto put16 = [&tiff](uint32_t v) {
        tiff.push_back(static_cast<char>(v & 0xFF));
        tiff.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(0); // first directory: no entries
    // Header is 8 bytes and the empty directory 2 + 4, so the second directory starts at offset
    // 14.
    put32(14); // the second directory follows
    // 14, plus the 2-byte entry count, two 12-byte entries and the 4-byte next pointer, gives 44:
    // the thumbnail follows the second directory directly.
    constexpr uint32_t kThumbnailAt = 14 + 2 + 2 * 12 + 4;
    put16(2);
    for (const auto& [tag, value] : {std::pair<uint32_t, uint32_t> {0x0201, kThumbnailAt},
             std::pair<uint32_t, uint32_t> {0x0202, static_cast<uint32_t>(thumbnail.size())}}) {
        put16(tag);
        put16(4); // LONG
        put32(1);
        put32(value);
    }
    // Zero next pointer ends the directory chain.
    put32(0);
    const std::string payload = std::string("Exif\0\0", 6) + tiff + thumbnail;
    // The segment length field (payload plus its own two bytes) must fit in 16 bits; input shorter
    // than a start marker is returned as is too.
    if (payload.size() + 2 > 0xFFFF || jpeg.size() < 2) {
        return jpeg;
    }
    std::string segment("\xFF\xE1", 2);
    segment.push_back(static_cast<char>((payload.size() + 2) >> 8));
    segment.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
    segment += payload;
    // After the comment, so that the frame number stays near the front.
    std::string out = jpeg;
    return out.insert(afterComment(out), segment);
}

// Input already at or above the target, or shorter than two bytes, comes back unchanged.
std::string padPicture(const std::string& jpeg, size_t bytes)
{
    if (jpeg.size() >= bytes || jpeg.size() < 2) {
        return jpeg;
    }
    std::string filler;
    for (size_t missing = bytes - jpeg.size(); missing > 0;) {
        // A segment is its marker, its length (which counts itself) and at
        // most 65533 bytes.
        const size_t segment = std::max<size_t>(4, std::min<size_t>(missing, 4 + 65533));
        // Each filler segment is a comment marker with its length written as segment - 2, so that
        // the length counts itself but not the marker.
        filler += "\xFF\xFE";
        filler.push_back(static_cast<char>((segment - 2) >> 8));
        filler.push_back(static_cast<char>((segment - 2) & 0xFF));
        for (size_t i = 4; i < segment; ++i) {
            // Lowercase letters only, so the filler never holds a 0xFF byte.
            filler.push_back(static_cast<char>('a' + i % 26));
        }
        missing -= std::min(missing, segment);
    }
    std::string out = jpeg;
    return out.insert(afterComment(out), filler);
}

std::string thumbnailOf(int width, int height, uint64_t frame, int quality)
{
    // A 640 x 480 picture gets an 80 x 60 thumbnail; anything smaller than 128 on a side gets 16
    // on that side.
    return encodeTestPattern(std::max(16, width / 8), std::max(16, height / 8), frame, quality);
}

std::optional<uint64_t> patternFrameNumber(const std::string& jpeg)
{
    // The comment follows the start marker and the JFIF segment; it is near
    // the front, so a short search is enough.
    const size_t at = std::string_view(jpeg).substr(0, 256).find(kCommentPrefix);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // strtoull stops at the first non-digit, so bytes after the number in the stream do not
    // matter; no digits gives nullopt.
    const char* digits = jpeg.c_str() + at + sizeof kCommentPrefix - 1;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    if (end == digits) {
        return std::nullopt;
    }
    return value;
}

namespace {

// Indexed by frame % kSolidColours in solidColour and searched in full by nearestSolidColour.
constexpr uint32_t kSolid[kSolidColours] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

} // namespace

uint32_t solidColour(uint64_t frame)
{
    return kSolid[frame % kSolidColours];
}

// Distance is the sum of the channel differences; the first of equal distances wins.
int nearestSolidColour(uint32_t rgb)
{
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < kSolidColours; ++i) {
        int distance = 0;
        for (int shift : {16, 8, 0}) {
            distance
                += std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((kSolid[i] >> shift) & 0xFF));
        }
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // The colours are at least 255 apart; JPEG and scaling move a solid
    // colour by a few steps only.
    return bestDistance <= 96 ? best : -1;
}

std::string encodeSolidPicture(int width, int height, uint32_t rgb, int quality)
{
    // No comment segment is written, so these pictures carry no frame number for
    // patternFrameNumber.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<uint8_t>(rgb >> 16);
        pixels[i + 1] = static_cast<uint8_t>(rgb >> 8);
        pixels[i + 2] = static_cast<uint8_t>(rgb);
    }
    return encodeJpeg(pixels.data(), width, height, 3, quality);
}

} // namespace camera
