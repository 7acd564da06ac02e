#include "media/avi_writer.h"

#include "media/avi_writer_internal.h"
#include "platform/system/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Index entries go to the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// How a file grows. Until the first RIFF is full it is an AVI 1.0 file:
//
//   RIFF "AVI " { LIST hdrl, LIST INFO, JUNK, LIST movi { 00db... }, idx1 }
//
// When the next frame would not fit in it (frames, and both indexes of its
// frames), the first RIFF is finished: a standard index ("ix00") closes its
// movie list and the legacy index ("idx1") follows. The frames go on in
// extension RIFFs, each finished the same way (without "idx1") when it is
// full, the last one at close:
//
//   RIFF "AVIX" { LIST movi { 00db... ix00 } }
//
// The header stays provisional until close, whatever was finished: a file
// cut short shows no index to a reader, so that every reader walks its chunks
// and plays every whole frame, where an index of the finished RIFFs alone
// would hide the frames written since. At close the header gets the super
// index ("indx", in the room reserved for it in the stream list) with one
// entry per RIFF, and the total frame count ("dmlh" in an "odml" list).
// A file that never left its first RIFF keeps that room as JUNK.

namespace {

constexpr uint32_t kSuperIndexBytes = 24 + 16 * avi::kSuperIndexEntries; // "indx" data
constexpr uint32_t kOdmlBytes = 4 + 8 + 248; // "odml" list data: "odml", and "dmlh" with its 248 bytes
constexpr uint32_t kStreamListBytes = 4 + 64 + 48 + 8 + kSuperIndexBytes; // "strl", strh, strf, indx
constexpr uint32_t kHeaderListBytes = 4 + 64 + 8 + kStreamListBytes + 8 + kOdmlBytes; // "hdrl", avih, strl, odml
constexpr uint64_t kExtensionHeaderBytes = 24; // "RIFF" size "AVIX" "LIST" size "movi"
// A standard index's entry keeps a frame's length in 31 bits: the top bit
// marks frames that are not key frames.
constexpr size_t kMaxFrameBytes = 0x7FFFFFFF;

uint64_t StandardIndexBytes(uint64_t frames)
{
    return 8 + 24 + 8 * frames;
}

uint64_t LegacyIndexBytes(uint64_t frames)
{
    return 8 + 16 * frames;
}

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

// No room left, whatever the reason: a full disk, a quota, or a file
// system whose files cannot grow further (FAT32 stops at 4 GiB).
bool NoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// Why the last write failed; a write that stopped without a reason found no
// room for even one byte. errno is cleared before each write this asks about.
int WriteError()
{
    return errno != 0 ? errno : ENOSPC;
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
    void u64(uint64_t value)
    {
        std::memcpy(out_ + used_, &value, 8);
        used_ += 8;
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
    void u8(uint8_t value) { out_[used_++] = value; }
    void zeros(size_t n) { used_ += n; } // the buffer starts zeroed
    size_t used() const { return used_; }

private:
    unsigned char* out_;
    size_t used_ = 0;
};

struct HeaderCounts {
    bool provisional = true;
    bool indexWritten = true;
    bool openDml = false; // the file went on past its first RIFF
    uint64_t moviEnd = 0; // where the first RIFF's movie list ends
    uint64_t riffEnd = 0; // where the first RIFF ends
    uint32_t riffFrames = 0; // frames in the first RIFF
};

void BuildHeader(const AviWriter& writer, const HeaderCounts& counts, unsigned char (&out)[avi::kHeaderBytes])
{
    std::memset(out, 0, sizeof out);
    // The main header counts the first RIFF's frames, the stream header all.
    const uint32_t frames = counts.provisional ? 0 : static_cast<uint32_t>(writer.videoFrames);
    const uint32_t riffFrames = counts.provisional ? 0 : counts.riffFrames;
    const uint32_t width = static_cast<uint32_t>(writer.width);
    const uint32_t height = static_cast<uint32_t>(writer.height);
    char fourcc[4];
    std::memcpy(fourcc, writer.compressor, 4);

    HeaderBuilder h(out);
    h.fourcc("RIFF");
    h.u32(counts.provisional ? avi::kProvisionalSize : static_cast<uint32_t>(counts.riffEnd - 8));
    h.fourcc("AVI ");
    h.fourcc("LIST");
    h.u32(kHeaderListBytes);
    h.fourcc("hdrl");

    h.fourcc("avih");
    h.u32(56);
    h.u32(RoundedCount(1000000.0 / writer.frameRate, writer.frameRate));
    h.u32(0); // maximum bytes per second
    h.u32(0); // padding granularity
    h.u32(counts.indexWritten ? 0x110 : 0x100); // has index, interleaved
    h.u32(riffFrames);
    h.u32(0); // initial frames
    h.u32(1); // streams
    h.u32(0); // suggested buffer size
    h.u32(width);
    h.u32(height);
    h.zeros(16);

    h.fourcc("LIST");
    h.u32(kStreamListBytes);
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

    // Room for the OpenDML super index, used only by a file that needs it.
    if (counts.openDml && !counts.provisional) {
        h.fourcc("indx");
        h.u32(kSuperIndexBytes);
        h.u16(4); // longs per entry
        h.u8(0); // sub-type
        h.u8(0); // an index of indexes
        h.u32(static_cast<uint32_t>(writer.superIndexCount));
        h.fourcc("00db");
        h.zeros(12);
        for (size_t i = 0; i < writer.superIndexCount; ++i) {
            h.u64(writer.superIndex[i].offset);
            h.u32(writer.superIndex[i].size);
            h.u32(writer.superIndex[i].duration);
        }
        h.zeros(16 * (avi::kSuperIndexEntries - writer.superIndexCount));
        h.fourcc("LIST");
        h.u32(kOdmlBytes);
        h.fourcc("odml");
        h.fourcc("dmlh");
        h.u32(248);
        h.u32(frames);
        h.zeros(244);
    } else {
        h.fourcc("JUNK");
        h.u32(kSuperIndexBytes);
        h.zeros(kSuperIndexBytes);
        h.fourcc("JUNK");
        h.u32(kOdmlBytes);
        h.zeros(kOdmlBytes);
    }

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

// The standard index of the frames of the RIFF being written: its entries
// count from the start of that RIFF and point at the frame data, past the
// chunk header. Every JPEG frame is a key frame.
std::vector<unsigned char> StandardIndex(const AviWriter& writer)
{
    std::vector<unsigned char> chunk(StandardIndexBytes(writer.indexCount));
    HeaderBuilder h(chunk.data());
    h.fourcc("ix00");
    h.u32(static_cast<uint32_t>(chunk.size() - 8));
    h.u16(2); // longs per entry
    h.u8(0); // sub-type
    h.u8(1); // an index of chunks
    h.u32(static_cast<uint32_t>(writer.indexCount));
    h.fourcc("00db");
    h.u64(writer.riffStart);
    h.u32(0);
    for (size_t i = 0; i < writer.indexCount; ++i) {
        h.u32(writer.index[i].offset + 8);
        h.u32(writer.index[i].length);
    }
    return chunk;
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

bool InFirstRiff(const AviWriter& writer)
{
    return writer.riffStart == 0;
}

// Whether a chunk of chunkBytes still fits in the RIFF being written, with
// room left for the indexes of all its frames. The first RIFF keeps room for
// a standard index too, in case the file goes on past it.
bool FitsInRiff(const AviWriter& writer, uint64_t chunkBytes)
{
    const uint64_t frames = writer.indexCount + 1;
    uint64_t length = writer.position - writer.riffStart + chunkBytes + StandardIndexBytes(frames);
    if (InFirstRiff(writer)) {
        length += LegacyIndexBytes(frames);
    }
    return length <= (InFirstRiff(writer) ? writer.firstRiffLimit : writer.extensionRiffLimit);
}

// The length and movie-list length of a finished extension RIFF, written
// over its provisional ones.
bool PatchExtensionSizes(const AviWriter& writer, uint64_t riffEnd)
{
    unsigned char sizes[16];
    HeaderBuilder h(sizes);
    h.u32(static_cast<uint32_t>(riffEnd - writer.riffStart - 8));
    h.fourcc("AVIX");
    h.fourcc("LIST");
    h.u32(static_cast<uint32_t>(riffEnd - writer.riffStart - 20));
    return WriteAllAt(writer, sizes, sizeof sizes, writer.riffStart + 4);
}

// Takes the finished RIFF's standard index into the super index.
void AddToSuperIndex(AviWriter& writer, uint64_t indexOffset, uint64_t indexBytes)
{
    writer.superIndex[writer.superIndexCount++]
        = {indexOffset, static_cast<uint32_t>(indexBytes), static_cast<uint32_t>(writer.indexCount)};
}

// Finishes the RIFF being written and starts an extension RIFF after it, in
// one write of its standard index, the first RIFF's legacy index and the new
// RIFF's headers. Nothing changes until all of it is on the disk, so a
// failure is simply tried again with the next frame. 0 on success, else the
// error of the system.
int StartExtensionRiff(AviWriter& writer)
{
    const bool first = InFirstRiff(writer);
    const std::vector<unsigned char> standardIndex = StandardIndex(writer);
    unsigned char legacyHeader[8];
    HeaderBuilder legacy(legacyHeader);
    legacy.fourcc("idx1");
    legacy.u32(static_cast<uint32_t>(16 * writer.indexCount));
    unsigned char next[kExtensionHeaderBytes];
    HeaderBuilder h(next);
    h.fourcc("RIFF");
    h.u32(avi::kProvisionalSize);
    h.fourcc("AVIX");
    h.fourcc("LIST");
    h.u32(avi::kProvisionalSize);
    h.fourcc("movi");

    struct iovec pieces[4] = {
        {const_cast<unsigned char*>(standardIndex.data()), standardIndex.size()},
        {legacyHeader, first ? sizeof legacyHeader : 0},
        {writer.index, first ? 16 * writer.indexCount : 0},
        {next, sizeof next},
    };
    const uint64_t moviEnd = writer.position + standardIndex.size();
    const uint64_t riffEnd = moviEnd + (first ? LegacyIndexBytes(writer.indexCount) : 0);
    errno = 0;
    if (!WriteFullyAt(writer.writeAt, writer.fd, pieces, 4, writer.position)
        || (!first && !PatchExtensionSizes(writer, riffEnd))) {
        writer.writeFailed = true;
        return WriteError();
    }
    AddToSuperIndex(writer, writer.position, standardIndex.size());
    if (first) {
        writer.firstMoviEnd = moviEnd;
        writer.firstRiffEnd = riffEnd;
        writer.firstRiffFrames = writer.videoFrames;
    }
    writer.riffStart = riffEnd;
    writer.position = riffEnd + kExtensionHeaderBytes;
    writer.indexCount = 0;
    return 0;
}

// Gives up the last frame of the RIFF being written: its bytes make room for
// the index.
void GiveUpLastFrame(AviWriter& writer)
{
    writer.position = writer.riffStart + writer.index[--writer.indexCount].offset;
    --writer.videoFrames;
}

// Finishes the last extension RIFF at close: its standard index ends the
// movie list and goes into the super index. Where the disk has no room for
// the index, the last frames give up theirs, so that every frame left in the
// file is indexed; an extension left with no frames is dropped. Sets *fileEnd;
// false when frames were given up or the index could not be written.
bool FinishLastExtension(AviWriter& writer, uint64_t* fileEnd)
{
    const uint64_t framesEnd = writer.position;
    uint32_t givenUp = 0;
    bool written = false;
    while (writer.indexCount > 0) {
        const std::vector<unsigned char> standardIndex = StandardIndex(writer);
        const uint64_t riffEnd = writer.position + standardIndex.size();
        errno = 0;
        if (WriteAllAt(writer, standardIndex.data(), standardIndex.size(), writer.position)
            && PatchExtensionSizes(writer, riffEnd)) {
            AddToSuperIndex(writer, writer.position, standardIndex.size());
            writer.position = riffEnd;
            written = true;
            break;
        }
        writer.writeFailed = true;
        const int error = WriteError();
        if (!NoRoom(error)) {
            sys::DebugPrintf("avi: the last index could not be written: %s", std::strerror(error));
            *fileEnd = framesEnd;
            return false;
        }
        // At once as many frames as the index needs room for, then one at a
        // time for a file system that needs fresh room to write over old bytes.
        do {
            GiveUpLastFrame(writer);
            ++givenUp;
        } while (writer.indexCount > 0 && writer.position + StandardIndexBytes(writer.indexCount) > framesEnd);
    }
    if (givenUp > 0) {
        sys::DebugPrintf("avi: no room for the last index: the last %u frames made room for it", givenUp);
    }
    // An extension with no frame left ends the file where it began.
    *fileEnd = written ? writer.position : writer.riffStart;
    return givenUp == 0;
}

// Appends the index and rewrites the header with the final counts. A file
// that never left its first RIFF gets its legacy index; a failed one still
// gets the final header, marked as having none. A longer file's last RIFF
// gets its standard index, and the header the super index and the total.
int CloseOutputFile(AviWriter& writer)
{
    HeaderCounts counts;
    counts.provisional = false;
    bool whole = true;
    uint64_t fileEnd = 0;
    if (InFirstRiff(writer)) {
        counts.moviEnd = writer.position;
        const uint64_t indexBytes = uint64_t {16} * writer.indexCount;
        counts.indexWritten
            = WriteChunkAt(writer, "idx1", writer.index, static_cast<uint32_t>(indexBytes), writer.position);
        if (counts.indexWritten) {
            writer.position += PaddedChunkBytes(indexBytes);
        }
        counts.riffEnd = writer.position;
        counts.riffFrames = static_cast<uint32_t>(writer.videoFrames);
        fileEnd = writer.position;
        whole = counts.indexWritten;
    } else {
        whole = FinishLastExtension(writer, &fileEnd);
        counts.openDml = true;
        counts.moviEnd = writer.firstMoviEnd;
        counts.riffEnd = writer.firstRiffEnd;
        counts.riffFrames = static_cast<uint32_t>(writer.firstRiffFrames);
    }
    // Bytes of a failed write past the end would look like more chunks.
    if (writer.writeFailed) {
        (void)::ftruncate(writer.fd, static_cast<off_t>(fileEnd));
    }
    const bool headerWritten = WriteHeader(writer, counts);
    return headerWritten && whole ? 0 : -1;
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
int RefuseFrame(AviWriter* writer, AviRefusal why, const char* reason)
{
    if (writer != nullptr) {
        writer->lastRefusal = why;
        if (writer->refusedFrames++ > 0) {
            return -1;
        }
    }
    sys::DebugPrintf("avi: frame %d refused: %s", writer != nullptr ? writer->videoFrames + 1 : 0, reason);
    return -1;
}

int RefuseFrame(AviWriter* writer, int error)
{
    return RefuseFrame(writer, NoRoom(error) ? AviRefusal::diskFull : AviRefusal::writeError, std::strerror(error));
}

} // namespace

int aviWriteFrame(AviWriter* writer, const void* data, size_t length)
{
    if (!Writable(writer) || (data == nullptr && length > 0)) {
        return RefuseFrame(writer, AviRefusal::notWritable, "the file is not open for writing");
    }
    // The frame and the indexes still to come must fit in its RIFF, so that
    // every offset and size there stays a 32-bit number. A frame no RIFF can
    // hold is refused before anything else.
    const uint64_t chunkBytes = length <= kMaxFrameBytes ? PaddedChunkBytes(length) : 0;
    if (length > kMaxFrameBytes
        || kExtensionHeaderBytes + chunkBytes + StandardIndexBytes(1) > writer->extensionRiffLimit) {
        return RefuseFrame(writer, AviRefusal::sizeLimit, "the frame is larger than an AVI file can hold");
    }
    if (!FitsInRiff(*writer, chunkBytes)) {
        // The RIFF being written needs its entry in the super index, and so
        // does the one that follows.
        if (writer->superIndexCount + 2 > avi::kSuperIndexEntries) {
            return RefuseFrame(writer, AviRefusal::sizeLimit, "the file would pass the AVI size limit");
        }
        if (const int error = StartExtensionRiff(*writer); error != 0) {
            return RefuseFrame(writer, error);
        }
    }
    if (writer->indexCount == writer->indexCapacity && !GrowIndex(*writer)) {
        return RefuseFrame(writer, AviRefusal::noMemory, "no memory for the index");
    }
    const auto chunkLength = static_cast<uint32_t>(length);
    errno = 0;
    if (!WriteChunkAt(*writer, "00db", data, chunkLength, writer->position)) {
        // The position stays, so the next frame goes where this one failed;
        // no index entry may point a reader at the broken bytes. The frames
        // before it stay, and the file is finished at close as usual.
        writer->writeFailed = true;
        return RefuseFrame(writer, WriteError());
    }
    AviIndexEntry& entry = writer->index[writer->indexCount++];
    std::memcpy(entry.chunkId, "00db", 4);
    // Every JPEG frame is a key frame. Said in the legacy index too: a
    // reader that finds no key frame there (GStreamer's) times the frames
    // by their count and loses the slots that repeat one.
    entry.flags = avi::kKeyFrame;
    entry.offset = static_cast<uint32_t>(writer->position - writer->riffStart);
    entry.length = chunkLength;
    writer->position += chunkBytes;
    ++writer->videoFrames;
    return 0;
}

namespace {

// Repeats that one write and one index growth take at most: a long gap
// costs a few writes of 32 KB, never one call per slot.
constexpr uint64_t kRepeatBatch = avi::kIndexGrowth;
constexpr uint64_t kRepeatChunkBytes = 8;

// Repeats that still fit in the RIFF being written, with their entries in
// its indexes (as FitsInRiff counts them for one frame).
uint64_t RepeatsFittingInRiff(const AviWriter& writer)
{
    const bool first = InFirstRiff(writer);
    const uint64_t used = writer.position - writer.riffStart + StandardIndexBytes(writer.indexCount)
        + (first ? LegacyIndexBytes(writer.indexCount) : 0);
    const uint64_t limit = first ? writer.firstRiffLimit : writer.extensionRiffLimit;
    const uint64_t each = kRepeatChunkBytes + 8 + (first ? 16 : 0);
    return used < limit ? (limit - used) / each : 0;
}

} // namespace

int aviRepeatFrames(AviWriter* writer, uint64_t count)
{
    if (!Writable(writer)) {
        return RefuseFrame(writer, AviRefusal::notWritable, "the file is not open for writing");
    }
    if (count > static_cast<uint64_t>(INT32_MAX - writer->videoFrames)) {
        return RefuseFrame(writer, AviRefusal::sizeLimit, "the file would pass the AVI size limit");
    }
    std::vector<unsigned char> chunks;
    while (count > 0) {
        uint64_t n = std::min({count, kRepeatBatch, RepeatsFittingInRiff(*writer)});
        if (n == 0) {
            if (writer->superIndexCount + 2 > avi::kSuperIndexEntries) {
                return RefuseFrame(writer, AviRefusal::sizeLimit, "the file would pass the AVI size limit");
            }
            if (const int error = StartExtensionRiff(*writer); error != 0) {
                return RefuseFrame(writer, error);
            }
            n = std::min({count, kRepeatBatch, RepeatsFittingInRiff(*writer)});
            if (n == 0) {
                return RefuseFrame(writer, AviRefusal::sizeLimit, "the file would pass the AVI size limit");
            }
        }
        while (writer->indexCapacity - writer->indexCount < n) {
            if (!GrowIndex(*writer)) {
                return RefuseFrame(writer, AviRefusal::noMemory, "no memory for the index");
            }
        }
        // Chunk headers with no data: a reader keeps showing the frame
        // before for each of them, as other AVI writers mark a dropped frame.
        chunks.resize(n * kRepeatChunkBytes);
        for (uint64_t i = 0; i < n; ++i) {
            std::memcpy(chunks.data() + i * kRepeatChunkBytes, "00db\0\0\0\0", kRepeatChunkBytes);
        }
        errno = 0;
        if (!WriteAllAt(*writer, chunks.data(), chunks.size(), writer->position)) {
            writer->writeFailed = true;
            return RefuseFrame(writer, WriteError());
        }
        for (uint64_t i = 0; i < n; ++i) {
            AviIndexEntry& entry = writer->index[writer->indexCount++];
            std::memcpy(entry.chunkId, "00db", 4);
            entry.flags = 0; // no picture of its own
            entry.offset = static_cast<uint32_t>(writer->position - writer->riffStart);
            entry.length = 0;
            writer->position += kRepeatChunkBytes;
        }
        writer->videoFrames += static_cast<int32_t>(n);
        count -= n;
    }
    return 0;
}

AviRefusal aviLastRefusal(const AviWriter* writer)
{
    return writer != nullptr ? writer->lastRefusal : AviRefusal::none;
}

uint32_t aviRefusedFrames(const AviWriter* writer)
{
    return writer != nullptr ? writer->refusedFrames : 0;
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
