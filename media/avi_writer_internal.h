// The AviWriter record, shared by the writer and its tests only: the tests
// put a writer near its size limit and make its writes fail without having
// to fill a disk.
#pragma once

#include "media/file_io.h"

#include <cstddef>
#include <cstdint>

struct AviIndexEntry {
    char chunkId[4];
    uint32_t flags;
    uint32_t offset; // of the chunk's "00db", from the start of the file
    uint32_t length; // data bytes, not padded
};
static_assert(sizeof(AviIndexEntry) == 16);

struct AviWriter {
    int fd = -1;
    int mode = 0; // 0 writing; 1 reading, which refuses every write
    int32_t width = 0;
    int32_t height = 0;
    double frameRate = 0.0;
    char compressor[5] = {};
    int32_t videoFrames = 0;
    uint64_t position = 0; // where the next chunk goes
    AviIndexEntry* index = nullptr;
    size_t indexCount = 0;
    size_t indexCapacity = 0;
    WriteAtFunction writeAt = nullptr;
    uint32_t refusedFrames = 0; // the first is reported as it happens, the count at close
};

namespace avi {

constexpr uint64_t kHeaderBytes = 2048;
// 4 GiB - 1 - 16 MiB - 2048: every offset and size stays a 32-bit number.
constexpr uint64_t kMaxFileBytes = 0xFEFFF7FFull;
// What a file cut short before its close says about its own length.
constexpr uint32_t kProvisionalSize = 0xFEFFF003u;
constexpr size_t kIndexGrowth = 4096;

} // namespace avi
