// The AviWriter record, shared by the writer and its tests only: the tests
// put a writer near its size limits, shrink the RIFF limits to a few
// kilobytes and make its writes fail without having to fill a disk.
#pragma once

#include "media/avi_writer.h"
#include "media/file_io.h"

#include <cstddef>
#include <cstdint>

struct AviIndexEntry {
    char chunkId[4];
    uint32_t flags;
    uint32_t offset; // of the chunk's "00db", from the start of its RIFF (the first RIFF starts the file)
    uint32_t length; // data bytes, not padded
};
static_assert(sizeof(AviIndexEntry) == 16);

// One entry of the OpenDML super index: a standard index chunk ("ix00").
struct AviSuperIndexEntry {
    uint64_t offset; // of the chunk's "ix00", from the start of the file
    uint32_t size; // of the whole chunk, its 8-byte header included
    uint32_t duration; // frames it indexes
};
static_assert(sizeof(AviSuperIndexEntry) == 16);

namespace avi {

constexpr uint64_t kHeaderBytes = 2048;
// 4 GiB - 1 - 16 MiB - 2048: every offset and size within a RIFF stays a
// 32-bit number. The first RIFF ("AVI ") starts the file, so this is also the
// longest a file gets without a second one.
constexpr uint64_t kMaxRiffBytes = 0xFEFFF7FFull;
// What a file cut short before its close says about its own length, and
// about the length of every RIFF not yet finished.
constexpr uint32_t kProvisionalSize = 0xFEFFF003u;
constexpr size_t kIndexGrowth = 4096;
// AVIIF_KEYFRAME, in a legacy index entry's flags.
constexpr uint32_t kKeyFrame = 0x10;
// Room in the header for the super index: one entry per RIFF, so a file
// holds up to 89 RIFFs of 4 GiB (about 380 GB) before frames are refused.
constexpr size_t kSuperIndexEntries = 89;

} // namespace avi

struct AviWriter {
    int fd = -1;
    int mode = 0; // 0 writing; 1 reading, which refuses every write
    int32_t width = 0;
    int32_t height = 0;
    double frameRate = 0.0;
    char compressor[5] = {};
    int32_t videoFrames = 0; // in the whole file
    uint64_t position = 0; // where the next chunk goes
    // The frames of the RIFF being written, in append order.
    AviIndexEntry* index = nullptr;
    size_t indexCount = 0;
    size_t indexCapacity = 0;
    WriteAtFunction writeAt = nullptr;
    uint32_t refusedFrames = 0; // the first is reported as it happens, the count at close
    AviRefusal lastRefusal = AviRefusal::none;
    bool writeFailed = false; // some bytes past the end may be left from a failed write

    // Past the first RIFF's limit the frames go on in "AVIX" RIFFs (OpenDML).
    // Both limits are the RIFF's whole length, its 8-byte header included.
    uint64_t firstRiffLimit = avi::kMaxRiffBytes;
    uint64_t extensionRiffLimit = avi::kMaxRiffBytes;
    uint64_t riffStart = 0; // of the RIFF being written: 0, or the offset of its "RIFF"
    // Known once the first RIFF is finished: where its movie list and the RIFF
    // itself end, and the frames in it.
    uint64_t firstMoviEnd = 0;
    uint64_t firstRiffEnd = 0;
    int32_t firstRiffFrames = 0;
    // The finished RIFFs' standard indexes.
    AviSuperIndexEntry superIndex[avi::kSuperIndexEntries] = {};
    size_t superIndexCount = 0;
};
