// Reading back the files we write: little-endian fields, and the structure
// every finished AVI file must have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media_test {

uint32_t LeU32(const std::string& bytes, size_t offset);
int32_t LeI32(const std::string& bytes, size_t offset);
uint16_t LeU16(const std::string& bytes, size_t offset);

struct AviChunkRef {
    uint64_t offset; // of the chunk's "00db", from the start of the file
    uint32_t length;
};

// Checks (as test failures) that a finished file's RIFF size, movie list,
// frame count and index agree and that every index entry names a frame
// chunk of its length; returns the entries. A file that went on past its
// first RIFF (OpenDML) is checked through its super index: its RIFFs follow
// each other to the end of the file, each holds its standard index, the
// first also the legacy one, and the counts in the headers agree with them.
std::vector<AviChunkRef> CheckFinishedAvi(const std::string& file);

} // namespace media_test
