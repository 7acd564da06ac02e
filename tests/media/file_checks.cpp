/*
 * Reads little-endian fields out of a file held in a std::string and checks, as gtest
 * expectations, the layout a finished AVI file must have. CheckFinishedAvi takes one of two paths.
 * The plain path is a single RIFF whose movie list ends in a legacy idx1 index. The OpenDML path
 * is taken when a super index sits at offset 212: its standard indexes are walked RIFF by RIFF,
 * and the legacy index is checked against the first one. Mismatches are recorded as test failures
 * and reading goes on where it can. The frame chunks are returned in index order so that callers
 * can read each frame's bytes at offset + 8.
 */
#include "tests/media/file_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace media_test {

uint32_t LeU32(const std::string& bytes, size_t offset)
{
    // A read that would run past the end leaves 0, so a truncated file fails the later comparisons
    // instead of reading outside the string.
    uint32_t value = 0;
    if (offset + 4 <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, 4);
    }
    return value;
}

int32_t LeI32(const std::string& bytes, size_t offset)
{
    return static_cast<int32_t>(LeU32(bytes, offset));
}

uint16_t LeU16(const std::string& bytes, size_t offset)
{
    uint16_t value = 0;
    if (offset + 2 <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, 2);
    }
    return value;
}

namespace {

uint64_t LeU64(const std::string& bytes, size_t offset)
{
    // Low half first: the bytes 01 00 00 00 02 00 00 00 give 0x200000001.
    return LeU32(bytes, offset) | uint64_t {LeU32(bytes, offset + 4)} << 32;
}

// The legacy index that ends the first RIFF's movie list: its entries.
std::vector<AviChunkRef> LegacyIndex(const std::string& file, size_t at, uint32_t frames)
{
    std::vector<AviChunkRef> entries;
    if (file.compare(at, 4, "idx1") != 0) {
        ADD_FAILURE() << "no index where the movie list ends, at " << at;
        return entries;
    }
    const uint32_t indexBytes = LeU32(file, at + 4);
    EXPECT_EQ(indexBytes, 16 * frames);
    // Each 16-byte entry is a fourcc, a field left unchecked, then the chunk's offset from the
    // start of the file and its length. The loop stops at the declared index size or at the file's
    // end, whichever comes first.
    for (size_t entry = at + 8; entry + 16 <= at + 8 + indexBytes && entry + 16 <= file.size(); entry += 16) {
        const AviChunkRef e {LeU32(file, entry + 8), LeU32(file, entry + 12)};
        EXPECT_EQ(file.compare(entry, 4, "00db"), 0);
        EXPECT_EQ(file.compare(e.offset, 4, "00db"), 0) << "entry naming " << e.offset;
        EXPECT_EQ(LeU32(file, e.offset + 4), e.length) << "entry naming " << e.offset;
        entries.push_back(e);
    }
    return entries;
}

std::vector<AviChunkRef> CheckFinishedOpenDml(const std::string& file)
{
    std::vector<AviChunkRef> frames;
    EXPECT_EQ(LeU32(file, 44), 0x110u);
    // The RIFFs: "AVI " with its two indexes, then "AVIX" up to the end.
    std::vector<std::pair<uint64_t, uint64_t>> riffs {{0, 8 + uint64_t {LeU32(file, 4)}}};
    // The movie list's size field sits at 2040 and its content starts at 2044, so the list ends at
    // 2044 plus that size; the legacy index must begin there and fill the first RIFF exactly.
    const uint64_t firstMoviEnd = 2044 + uint64_t {LeU32(file, 2040)};
    const std::vector<AviChunkRef> legacy = LegacyIndex(file, firstMoviEnd, LeU32(file, 48));
    EXPECT_EQ(firstMoviEnd + 8 + 16 * legacy.size(), riffs[0].second);
    // Each extension RIFF starts where the previous one ends; the pairs are [start, end), with end
    // = start + 8 + the RIFF's size field.
    while (riffs.back().second < file.size()) {
        const uint64_t at = riffs.back().second;
        if (file.compare(at, 4, "RIFF") != 0 || file.compare(at + 8, 4, "AVIX") != 0
            || file.compare(at + 12, 4, "LIST") != 0 || file.compare(at + 20, 4, "movi") != 0) {
            ADD_FAILURE() << "no extension RIFF at " << at;
            return frames;
        }
        // The movie list must fill its RIFF: the RIFF size also covers "AVIX" and the list's
        // 8-byte header, so a list size of 1000 means a RIFF size of 1012.
        EXPECT_EQ(LeU32(file, at + 16) + 12, LeU32(file, at + 4)) << "movie list of the RIFF at " << at;
        riffs.emplace_back(at, at + 8 + LeU32(file, at + 4));
    }
    EXPECT_EQ(riffs.back().second, file.size());

    // The super index: one standard index in each RIFF, in order.
    EXPECT_EQ(LeU16(file, 220), 4u);
    EXPECT_EQ(LeU32(file, 224), riffs.size());
    EXPECT_EQ(file.compare(228, 4, "00db"), 0);
    // Super index entries are 16 bytes each, starting at 244: the standard index's 64-bit offset,
    // its chunk size including the 8-byte header, then its frame count.
    for (size_t i = 0; i < riffs.size() && i < LeU32(file, 224); ++i) {
        const size_t entry = 244 + 16 * i;
        const uint64_t at = LeU64(file, entry);
        const uint32_t count = LeU32(file, at + 12);
        EXPECT_TRUE(at > riffs[i].first && at < riffs[i].second) << "standard index " << i << " at " << at;
        EXPECT_EQ(file.compare(at, 4, "ix00"), 0) << "standard index " << i << " at " << at;
        EXPECT_EQ(LeU32(file, entry + 8), 8 + LeU32(file, at + 4));
        EXPECT_EQ(LeU32(file, entry + 12), count);
        EXPECT_EQ(LeU32(file, at + 4), 24 + 8 * count);
        EXPECT_EQ(LeU32(file, at + 8), 0x01000002u); // two longs per entry, an index of chunks
        EXPECT_EQ(file.compare(at + 16, 4, "00db"), 0);
        const uint64_t base = LeU64(file, at + 20);
        EXPECT_EQ(base, riffs[i].first);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t length = LeU32(file, at + 32 + 8 * k + 4);
            // Standard index offsets are relative to the RIFF's start and point at the frame data,
            // hence the 8 subtracted to reach the chunk header: base 4096 and offset 40 name a
            // chunk at 4128.
            const AviChunkRef frame {base + LeU32(file, at + 32 + 8 * k) - 8, length};
            EXPECT_EQ(length & 0x80000000u, 0u) << "every frame is a key frame";
            EXPECT_EQ(file.compare(frame.offset, 4, "00db"), 0) << "entry naming " << frame.offset;
            EXPECT_EQ(LeU32(file, frame.offset + 4), frame.length) << "entry naming " << frame.offset;
            frames.push_back(frame);
        }
        // In the first RIFF the standard index sits just before the legacy index, so both must
        // list the same frames; in later RIFFs it is the last thing in the RIFF.
        if (i == 0) {
            EXPECT_EQ(count, legacy.size()) << "the legacy index holds the first RIFF's frames";
            EXPECT_EQ(at + 8 + LeU32(file, at + 4), firstMoviEnd) << "the standard index ends the movie list";
        } else {
            EXPECT_EQ(at + 8 + LeU32(file, at + 4), riffs[i].second) << "the standard index ends the movie list";
        }
    }
    EXPECT_EQ(LeU32(file, 140), frames.size()); // stream length
    EXPECT_EQ(file.compare(1668, 4, "LIST"), 0);
    EXPECT_EQ(file.compare(1676, 8, "odmldmlh"), 0);
    EXPECT_EQ(LeU32(file, 1688), frames.size()); // total frames
    return frames;
}

} // namespace

std::vector<AviChunkRef> CheckFinishedAvi(const std::string& file)
{
    std::vector<AviChunkRef> entries;
    if (file.size() < 2056) {
        ADD_FAILURE() << "only " << file.size() << " bytes";
        return entries;
    }
    if (file.compare(212, 4, "indx") == 0) {
        return CheckFinishedOpenDml(file);
    }
    EXPECT_EQ(LeU32(file, 4), file.size() - 8);
    EXPECT_EQ(LeU32(file, 44), 0x110u);
    const uint32_t frames = LeU32(file, 48);
    EXPECT_EQ(LeU32(file, 140), frames);
    const size_t indexAt = 2044 + LeU32(file, 2040);
    entries = LegacyIndex(file, indexAt, frames);
    EXPECT_EQ(indexAt + 8 + 16 * entries.size(), file.size());
    return entries;
}

} // namespace media_test
