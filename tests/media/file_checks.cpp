#include "tests/media/file_checks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace media_test {

uint32_t LeU32(const std::string& bytes, size_t offset)
{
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

std::vector<AviChunkRef> CheckFinishedAvi(const std::string& file)
{
    std::vector<AviChunkRef> entries;
    if (file.size() < 2056) {
        ADD_FAILURE() << "only " << file.size() << " bytes";
        return entries;
    }
    EXPECT_EQ(LeU32(file, 4), file.size() - 8);
    EXPECT_EQ(LeU32(file, 44), 0x110u);
    const uint32_t frames = LeU32(file, 48);
    EXPECT_EQ(LeU32(file, 140), frames);
    const size_t indexAt = 2044 + LeU32(file, 2040);
    if (file.compare(indexAt, 4, "idx1") != 0) {
        ADD_FAILURE() << "no index where the movie list ends, at " << indexAt;
        return entries;
    }
    const uint32_t indexBytes = LeU32(file, indexAt + 4);
    EXPECT_EQ(indexBytes, 16 * frames);
    EXPECT_EQ(indexAt + 8 + indexBytes, file.size());
    for (size_t at = indexAt + 8; at + 16 <= file.size(); at += 16) {
        const AviChunkRef e {LeU32(file, at + 8), LeU32(file, at + 12)};
        EXPECT_EQ(file.compare(at, 4, "00db"), 0);
        EXPECT_EQ(file.compare(e.offset, 4, "00db"), 0) << "entry naming " << e.offset;
        EXPECT_EQ(LeU32(file, e.offset + 4), e.length) << "entry naming " << e.offset;
        entries.push_back(e);
    }
    return entries;
}

} // namespace media_test
