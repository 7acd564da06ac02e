/*
 * Builds a table of damaged and harmless variants of a baseline JPEG frame. SegmentAt walks the
 * header's marker segments to find the frame header, Huffman table and scan header. WithSize and
 * WithMarker patch copies of the frame at those offsets, and Noise supplies repeatable filler.
 * DamagedFrames pairs each variant with the Damage it represents and the size its header tells, if
 * any. SegmentAt throws when a segment it needs is missing, so whole must carry its frame header
 * and Huffman table before the scan.
 */
#include "tests/support/damaged_jpeg.h"

#include <cstdint>
#include <stdexcept>

namespace testing_support {

namespace {

// Where the segment of marker (0xFF, marker) starts in jpeg, walking the
// segments of the header; the picture data that follows the scan header is
// never searched.
size_t SegmentAt(const std::string& jpeg, uint8_t marker)
{
    // Offset 2 skips the start marker; each segment then begins with 0xFF, its marker byte and a
    // two-byte big-endian length.
    size_t at = 2;
    // The walk stops at the first byte that is not 0xFF, so a frame with padding between segments
    // ends the search early and throws.
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const uint8_t here = static_cast<uint8_t>(jpeg[at + 1]);
        if (here == marker) {
            return at;
        }
        // Everything after the scan header is entropy-coded data, where an 0xFF byte is not a
        // segment boundary.
        if (here == 0xDA) {
            break;
        }
        // The length counts its own two bytes but not the marker's two. A segment at 2 with length
        // 16 puts the next one at 2 + 2 + 16 = 20.
        at += 2 + (static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]));
    }
    throw std::runtime_error("no segment " + std::to_string(marker) + " in the test frame");
}

// whole with the frame header's height and width set.
std::string WithSize(std::string jpeg, int width, int height)
{
    // Throws when the frame has no baseline frame header, so the 60000 × 60000 and zero-width rows
    // need one.
    const size_t sof = SegmentAt(jpeg, 0xC0);
    // Length (2 bytes) and sample precision come first.
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    // Height and width are big-endian, and only their low 16 bits are kept. For example, height
    // 8193 becomes the bytes 0x20 and 0x01.
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

std::string WithMarker(std::string jpeg, uint8_t from, uint8_t to)
{
    // Only the marker byte changes; the segment's length and contents stay, so the frame still
    // parses as segments.
    jpeg[SegmentAt(jpeg, from) + 1] = static_cast<char>(to);
    return jpeg;
}

// The same bytes each run.
std::string Noise(size_t bytes)
{
    std::string noise;
    uint32_t state = 12345;
    for (size_t i = 0; i < bytes; ++i) {
        // A fixed seed and multiplier make every call return the same bytes. Only bits 16 to 23 of
        // each state feed the output.
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(state >> 16));
    }
    return noise;
}

} // namespace

std::vector<DamagedFrame> DamagedFrames(const JpegFrame& whole, const JpegFrame& other)
{
    const std::string& jpeg = whole.bytes;
    const std::pair<int, int> size {whole.width, whole.height};
    const size_t sos = SegmentAt(jpeg, 0xDA);
    // The scan header's length plus its two marker bytes, so sos + scanHeader is the first byte of
    // picture data.
    const size_t scanHeader = 2 + (static_cast<uint8_t>(jpeg[sos + 2]) << 8 | static_cast<uint8_t>(jpeg[sos + 3]));

    std::string overflowingTable = jpeg;
    // A Huffman table's 16 code counts, after its length and class: 16 × 255
    // codes where at most 256 may be.
    const size_t dht = SegmentAt(jpeg, 0xC4);
    for (size_t i = 0; i < 16; ++i) {
        // dht + 4 holds the table's class and number; the 16 counts follow it at dht + 5 to dht +
        // 20.
        overflowingTable[dht + 5 + i] = '\xFF';
    }
    std::string strangeComponent = jpeg;
    // The scan's first component selector names a component the frame lacks.
    strangeComponent[sos + 5] = '\x7F';
    std::string strayBytes = jpeg;
    // Three zero bytes go in just before the scan marker, between segments, and the entry still
    // expects Damage::None.
    strayBytes.insert(sos, std::string("\x00\x00\x00", 3));

    return {
        {"the whole frame", jpeg, Damage::None, size},
        {"stray bytes before the scan", strayBytes, Damage::None, size},
        {"bytes after the end marker", jpeg + Noise(100), Damage::None, size},
        {"two frames back to back", jpeg + jpeg, Damage::None, size},

        {"cut off half way through the scan", jpeg.substr(0, (sos + scanHeader + jpeg.size()) / 2), Damage::CutShort,
            size},
        {"cut off after the scan header", jpeg.substr(0, sos + scanHeader), Damage::CutShort, size},
        {"without its end marker", jpeg.substr(0, jpeg.size() - 2), Damage::CutShort, size},

        {"a frame of another size", other.bytes, Damage::OtherSize, std::pair {other.width, other.height}},
        {"a header telling twice the size", WithSize(jpeg, whole.width * 2, whole.height * 2), Damage::OtherSize,
            std::pair {whole.width * 2, whole.height * 2}},

        {"a header telling 60000 x 60000", WithSize(jpeg, 60000, 60000), Damage::Oversized, std::pair {60000, 60000}},
        {"a header one row beyond 8192 x 8192", WithSize(jpeg, 8192, 8193), Damage::Oversized, std::pair {8192, 8193}},

        {"nothing", std::string(), Damage::Unreadable, std::nullopt},
        {"the start marker alone", jpeg.substr(0, 2), Damage::Unreadable, std::nullopt},
        {"the header without a scan", jpeg.substr(0, sos), Damage::Unreadable, std::nullopt},
        {"text", "this is not a JPEG picture at all", Damage::Unreadable, std::nullopt},
        {"noise", Noise(4096), Damage::Unreadable, std::nullopt},
        {"noise after a start marker", jpeg.substr(0, 2) + Noise(4096), Damage::Unreadable, std::nullopt},
        {"zeros as long as the frame", std::string(jpeg.size(), '\0'), Damage::Unreadable, std::nullopt},
        {"an end marker where the start belongs", "\xFF\xD9" + jpeg.substr(2), Damage::Unreadable, std::nullopt},
        {"a width of zero", WithSize(jpeg, 0, whole.height), Damage::Unreadable, std::nullopt},
        {"a coding process no camera uses", WithMarker(jpeg, 0xC0, 0xC5), Damage::Unreadable, std::nullopt},
        {"a Huffman table of too many codes", overflowingTable, Damage::Unreadable, std::nullopt},
        {"a scan of a component the frame lacks", strangeComponent, Damage::Unreadable, std::nullopt},
        {"no frame header before the scan", WithMarker(jpeg, 0xC0, 0xFE), Damage::Unreadable, std::nullopt},
    };
}

} // namespace testing_support
