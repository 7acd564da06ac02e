#include "media/avi_writer.h"

#include "media/avi_writer_internal.h"
#include "platform/system/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// Index entries go to the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

bool WriteAllAt(const AviWriter& writer, const void* data, size_t n, uint64_t offset)
{
    struct iovec piece = {const_cast<void*>(data), n};
    return WriteFullyAt(writer.writeAt, writer.fd, &piece, 1, offset);
}

// Chunk id, data length, data, and a zero byte to keep the next chunk on an
// even offset, in one write. Nothing moves the position here: the caller
// advances it.
bool WriteChunkAt(const AviWriter& writer, const char id[4], const void* data, uint32_t length, uint64_t offset)
{
    unsigned char header[8];
    std::memcpy(header, id, 4);
    std::memcpy(header + 4, &length, 4);
    static const unsigned char pad = 0;
    struct iovec pieces[3] = {
        {header, sizeof header},
        {const_cast<void*>(data), length},
        {const_cast<unsigned char*>(&pad), length % 2},
    };
    return WriteFullyAt(writer.writeAt, writer.fd, pieces, 3, offset);
}

uint64_t PaddedChunkBytes(uint64_t length)
{
    return 8 + length + (length & 1);
}

// Rounds a positive count to the nearest 32-bit number; 0 for rates too small
// to mean anything.
uint32_t RoundedCount(double value, double frameRate)
{
    if (!(frameRate >= 0.001)) {
        return 0;
    }
    double rounded = value + 0.5;
    return rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
}

class HeaderBuilder {
public:
    explicit HeaderBuilder(unsigned char* out)
        : out_(out)
    {
    }
    void fourcc(const char* id)
    {
        std::memcpy(out_ + used_, id, 4);
        used_ += 4;
    }
    void u32(uint32_t value)
    {
        std::memcpy(out_ + used_, &value, 4);
        used_ += 4;
    }
    void u16(uint16_t value)
    {
        std::memcpy(out_ + used_, &value, 2);
        used_ += 2;
    }
    void zeros(size_t n) { used_ += n; } // the buffer starts zeroed
    size_t used() const { return used_; }

private:
    unsigned char* out_;
    size_t used_ = 0;
};

struct HeaderCounts {
    bool provisional = true;
    bool indexWritten = true;
    uint64_t moviEnd = 0; // position before the index chunk
    uint64_t fileEnd = 0; // position after it
};

void BuildHeader(const AviWriter& writer, const HeaderCounts& counts, unsigned char (&out)[avi::kHeaderBytes])
{
    std::memset(out, 0, sizeof out);
    const uint32_t frames = counts.provisional ? 0 : static_cast<uint32_t>(writer.videoFrames);
    const uint32_t width = static_cast<uint32_t>(writer.width);
    const uint32_t height = static_cast<uint32_t>(writer.height);
    char fourcc[4];
    std::memcpy(fourcc, writer.compressor, 4);

    HeaderBuilder h(out);
    h.fourcc("RIFF");
    h.u32(counts.provisional ? avi::kProvisionalSize : static_cast<uint32_t>(counts.fileEnd - 8));
    h.fourcc("AVI ");
    h.fourcc("LIST");
    h.u32(192);
    h.fourcc("hdrl");

    h.fourcc("avih");
    h.u32(56);
    h.u32(RoundedCount(1000000.0 / writer.frameRate, writer.frameRate));
    h.u32(0); // maximum bytes per second
    h.u32(0); // padding granularity
    h.u32(counts.indexWritten ? 0x110 : 0x100); // has index, interleaved
    h.u32(frames);
    h.u32(0); // initial frames
    h.u32(1); // streams
    h.u32(0); // suggested buffer size
    h.u32(width);
    h.u32(height);
    h.zeros(16);

    h.fourcc("LIST");
    h.u32(116);
    h.fourcc("strl");
    h.fourcc("strh");
    h.u32(56);
    h.fourcc("vids");
    h.fourcc(fourcc);
    h.u32(0); // flags
    h.u32(0); // priority and language
    h.u32(0); // initial frames
    h.u32(1000000); // scale
    h.u32(RoundedCount(writer.frameRate * 1000000.0, writer.frameRate));
    h.u32(0); // start
    h.u32(frames);
    h.u32(0); // suggested buffer size
    h.u32(0xFFFFFFFFu); // quality: default
    h.u32(0); // sample size
    h.zeros(8); // frame rectangle

    h.fourcc("strf");
    h.u32(40);
    h.u32(40);
    h.u32(width);
    h.u32(height);
    h.u16(1); // planes
    h.u16(24); // bit count
    h.fourcc(fourcc);
    h.u32(width * height * 3);
    h.zeros(16);

    if (!counts.provisional) {
        // An empty software name, as readers expect to find one.
        h.fourcc("LIST");
        h.u32(76);
        h.fourcc("INFO");
        h.fourcc("ISFT");
        h.u32(64);
        h.zeros(64);
    }

    // The JUNK chunk fills the rest so that the movie list's data begins
    // exactly at the end of the header area.
    const uint32_t junk = static_cast<uint32_t>(avi::kHeaderBytes - h.used() - 20);
    h.fourcc("JUNK");
    h.u32(junk);
    h.zeros(junk);
    h.fourcc("LIST");
    h.u32(counts.provisional ? avi::kProvisionalSize : static_cast<uint32_t>(counts.moviEnd - (avi::kHeaderBytes - 4)));
    h.fourcc("movi");
}

bool WriteHeader(const AviWriter& writer, const HeaderCounts& counts)
{
    unsigned char header[avi::kHeaderBytes];
    BuildHeader(writer, counts, header);
    return WriteAllAt(writer, header, sizeof header, 0);
}

bool Writable(const AviWriter* writer)
{
    return writer != nullptr && writer->mode == 0 && writer->fd >= 0;
}

bool GrowIndex(AviWriter& writer)
{
    size_t capacity = writer.indexCapacity + avi::kIndexGrowth;
    void* grown = std::realloc(writer.index, capacity * sizeof(AviIndexEntry));
    if (grown == nullptr) {
        return false;
    }
    writer.index = static_cast<AviIndexEntry*>(grown);
    writer.indexCapacity = capacity;
    return true;
}

// Appends the index as an "idx1" chunk and rewrites the header with the final
// counts. A failed index still gets the final header, marked as having none.
int CloseOutputFile(AviWriter& writer)
{
    HeaderCounts counts;
    counts.provisional = false;
    counts.moviEnd = writer.position;
    const uint64_t indexBytes = uint64_t {16} * writer.indexCount;
    counts.indexWritten
        = WriteChunkAt(writer, "idx1", writer.index, static_cast<uint32_t>(indexBytes), writer.position);
    if (counts.indexWritten) {
        writer.position += PaddedChunkBytes(indexBytes);
    }
    counts.fileEnd = writer.position;
    bool headerWritten = WriteHeader(writer, counts);
    return headerWritten && counts.indexWritten ? 0 : -1;
}

} // namespace

AviWriter* aviOpen(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    auto* writer = new (std::nothrow) AviWriter;
    if (writer == nullptr) {
        return nullptr;
    }
    writer->writeAt = &::pwritev;
    // Not truncated: a longer old file keeps its bytes past the new end, and
    // the RIFF sizes say where the new content stops.
    bool created = true;
    writer->fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (writer->fd < 0 && errno == EEXIST) {
        created = false;
        writer->fd = ::open(path, O_RDWR | O_CLOEXEC);
    }
    if (writer->fd < 0) {
        sys::DebugPrintf("avi: %s could not be opened: %s", path, std::strerror(errno));
        delete writer;
        return nullptr;
    }
    static const unsigned char zeros[avi::kHeaderBytes] = {};
    if (!WriteAllAt(*writer, zeros, sizeof zeros, 0)) {
        // A full disk: no recording, and no empty file left behind.
        sys::DebugPrintf("avi: %s could not be written: %s", path, std::strerror(errno));
        ::close(writer->fd);
        if (created) {
            ::unlink(path);
        }
        delete writer;
        return nullptr;
    }
    writer->position = avi::kHeaderBytes;
    writer->mode = 0;
    return writer;
}

void aviSetVideo(AviWriter* writer, int width, int height, double frameRate, const char* compressor)
{
    if (!Writable(writer)) {
        return;
    }
    writer->width = width;
    writer->height = height;
    writer->frameRate = frameRate;
    std::memset(writer->compressor, 0, sizeof writer->compressor);
    // Uncompressed RGB has no fourcc of its own.
    if (compressor != nullptr && std::strncmp(compressor, "RGB", 3) != 0) {
        std::strncpy(writer->compressor, compressor, 4);
    }
    // A file cut short from here on is still a recognisable AVI whose frames
    // start at the end of the header area. Its result helps nobody: a failed
    // header shows again at close.
    HeaderCounts provisional;
    (void)WriteHeader(*writer, provisional);
}

namespace {

// A full disk refuses every frame that follows: one line for the first, the
// count when the file is closed.
int RefuseFrame(AviWriter* writer, const char* reason)
{
    if (writer != nullptr && writer->refusedFrames++ > 0) {
        return -1;
    }
    sys::DebugPrintf("avi: frame %d refused: %s", writer != nullptr ? writer->videoFrames + 1 : 0, reason);
    return -1;
}

} // namespace

int aviWriteFrame(AviWriter* writer, const void* data, size_t length)
{
    if (!Writable(writer) || (data == nullptr && length > 0)) {
        return RefuseFrame(writer, "the file is not open for writing");
    }
    // The index entries still to come and the index chunk header must fit
    // too, so that the file stays within what 32-bit offsets can address.
    const uint64_t needed = writer->position + 16 * (uint64_t {writer->indexCount} + 1) + length + 16;
    if (length > avi::kMaxFileBytes || needed > avi::kMaxFileBytes) {
        return RefuseFrame(writer, "the file would pass the AVI size limit");
    }
    if (writer->indexCount == writer->indexCapacity && !GrowIndex(*writer)) {
        return RefuseFrame(writer, "no memory for the index");
    }
    const auto chunkLength = static_cast<uint32_t>(length);
    if (!WriteChunkAt(*writer, "00db", data, chunkLength, writer->position)) {
        // The position stays, so the next frame goes where this one failed;
        // no index entry may point a reader at the broken bytes. The frames
        // before it stay, and the file is finished at close as usual.
        return RefuseFrame(writer, std::strerror(errno));
    }
    AviIndexEntry& entry = writer->index[writer->indexCount++];
    std::memcpy(entry.chunkId, "00db", 4);
    entry.flags = 0;
    entry.offset = static_cast<uint32_t>(writer->position);
    entry.length = chunkLength;
    writer->position += PaddedChunkBytes(length);
    ++writer->videoFrames;
    return 0;
}

int aviClose(AviWriter* writer)
{
    if (writer == nullptr) {
        return 0;
    }
    int result = 0;
    if (writer->refusedFrames > 1) {
        sys::DebugPrintf("avi: %u frames refused in all, %d written", writer->refusedFrames, writer->videoFrames);
    }
    if (writer->mode == 0 && writer->fd >= 0) {
        result = CloseOutputFile(*writer);
    }
    if (writer->fd >= 0) {
        ::close(writer->fd);
    }
    std::free(writer->index);
    delete writer;
    return result;
}
