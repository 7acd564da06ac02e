/*
 * Reads a RIFF AVI file's summary (picture size, compressor, frame count and length in
 * milliseconds) through an AviSource that reads bytes at given offsets, and when asked also reads
 * the bytes of one video frame. ReadAviSummaryAt walks the top-level chunks to find the header
 * list and the movie list, and parses the header list in memory with WalkMemory. It walks the
 * frame chunks with WalkFrames only when the headers give no frame count or a frame is wanted.
 * ReadAviFileAt wraps an open regular file as such a source. Sizes read from the file are checked
 * against the bounds of the enclosing chunk or the file before their data is used.
 */
#include "media/avi_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// RIFF stores numbers little-endian; p must have four readable bytes.
uint32_t LeU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

bool IsId(const unsigned char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// One chunk: its id, its declared size and where its data begins. The next
// chunk follows the data, padded to an even offset.
struct Chunk {
    unsigned char id[4] = {};
    uint32_t size = 0;
    uint64_t data = 0;
    // The data size plus a pad byte when it is odd: a 5-byte chunk whose data begins at 8 is
    // followed by a chunk at 14.
    uint64_t Next() const { return data + size + (size & 1u); }
};

bool ReadChunk(const AviSource& source, uint64_t at, uint64_t end, Chunk& chunk)
{
    unsigned char header[8];
    // at > end is tested first so end - at cannot wrap; the declared size is not checked against
    // end here, which is left to the callers.
    if (at > end || end - at < 8 || !source.read(at, header, 8)) {
        return false;
    }
    std::memcpy(chunk.id, header, 4);
    chunk.size = LeU32(header + 4);
    chunk.data = at + 8;
    return true;
}

// The header list, read whole, walked in memory.
struct HeaderFields {
    uint32_t microSecPerFrame = 0;
    uint32_t mainFrames = 0; // avih: the first RIFF's frames
    int32_t mainWidth = 0;
    int32_t mainHeight = 0;
    int videoStream = -1;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t streamFrames = 0; // strh: the stream's length
    int32_t width = 0;
    int32_t height = 0;
    char compressor[5] = {};
    uint32_t odmlFrames = 0; // dmlh: every RIFF's frames
};

// Calls visit(id, data, size) for each whole chunk of bytes[begin, end).
template<typename Visit> void WalkMemory(const std::vector<unsigned char>& bytes, size_t begin, size_t end, Visit visit)
{
    end = std::min(end, bytes.size());
    size_t at = begin;
    // at <= end is tested before end - at so the unsigned subtraction cannot wrap when a padded
    // chunk ends one byte past end.
    while (at <= end && end - at >= 8) {
        const unsigned char* id = bytes.data() + at;
        const uint32_t size = LeU32(bytes.data() + at + 4);
        const size_t data = at + 8;
        if (size > end - data) {
            return; // cut off: nothing of it is trusted
        }
        visit(id, data, size);
        at = data + size + (size & 1u);
    }
}

void ReadStreamList(const std::vector<unsigned char>& bytes, size_t begin, size_t end, int stream, HeaderFields& out)
{
    bool video = false;
    WalkMemory(bytes, begin, end, [&](const unsigned char* id, size_t data, uint32_t size) {
        const unsigned char* p = bytes.data() + data;
        // strh starts with the stream type; scale, rate and length are taken from offsets 20, 24
        // and 32.
        if (IsId(id, "strh") && size >= 36 && IsId(p, "vids")) {
            video = true;
            out.videoStream = stream;
            out.scale = LeU32(p + 20);
            out.rate = LeU32(p + 24);
            out.streamFrames = LeU32(p + 32);
        } else if (IsId(id, "strf") && size >= 20 && video) {
            out.width = static_cast<int32_t>(LeU32(p + 4));
            out.height = static_cast<int32_t>(LeU32(p + 8));
            std::memcpy(out.compressor, p + 16, 4);
        }
    });
}

void ReadHeaderList(const std::vector<unsigned char>& bytes, HeaderFields& out)
{
    // Every strl list is numbered in order, video or not, because frame chunk ids are named by
    // that number.
    int stream = 0;
    WalkMemory(bytes, 0, bytes.size(), [&](const unsigned char* id, size_t data, uint32_t size) {
        const unsigned char* p = bytes.data() + data;
        if (IsId(id, "avih") && size >= 40) {
            out.microSecPerFrame = LeU32(p);
            out.mainFrames = LeU32(p + 16);
            out.mainWidth = static_cast<int32_t>(LeU32(p + 32));
            out.mainHeight = static_cast<int32_t>(LeU32(p + 36));
        } else if (IsId(id, "LIST") && size >= 4 && IsId(p, "strl")) {
            // Once a video stream has been found, later stream lists are skipped but still
            // numbered.
            if (out.videoStream < 0) {
                ReadStreamList(bytes, data + 4, data + size, stream, out);
            }
            ++stream;
        } else if (IsId(id, "LIST") && size >= 4 && IsId(p, "odml")) {
            WalkMemory(bytes, data + 4, data + size, [&](const unsigned char* inner, size_t at, uint32_t length) {
                if (IsId(inner, "dmlh") && length >= 4) {
                    out.odmlFrames = LeU32(bytes.data() + at);
                }
            });
        }
    });
}

// A frame chunk id is the two-digit stream number followed by "db" or "dc", for example "00dc" for
// stream 0.
bool IsFrameChunk(const unsigned char* id, const char (&stream)[3])
{
    return id[0] == stream[0] && id[1] == stream[1] && id[2] == 'd' && (id[3] == 'b' || id[3] == 'c');
}

// Walks the frame chunks from the movie list on: the frame with any bytes
// numbered wanted (0: the first) into firstFrame (when asked), and with
// count, every frame up to the end of the file, through the extension RIFFs
// of a file past 4 GB. A chunk whose data runs past the end of the file is
// no frame.
void WalkFrames(const AviSource& source, uint64_t begin, uint64_t end, const char (&stream)[3], bool count,
    std::string* firstFrame, AviSummary& summary, uint64_t wanted = 0)
{
    // Without counting, the walk is bounded by a limit that grows with the wanted index: wanted
    // 100 allows 4096 + 200 chunks.
    const uint64_t maxChunks
        = count ? avi_reader::kMaxCountedChunks : std::min(avi_reader::kMaxCountedChunks, 4096 + 2 * wanted);
    uint64_t at = begin;
    uint64_t frames = 0;
    bool finished = false;
    for (uint64_t looked = 0; looked < maxChunks; ++looked) {
        Chunk chunk;
        if (!ReadChunk(source, at, end, chunk)) {
            finished = true;
            break;
        }
        // RIFF and LIST headers are entered rather than skipped, past their four-byte type, so
        // frames in nested "rec " lists and in later AVIX RIFFs are reached.
        if (IsId(chunk.id, "RIFF") || IsId(chunk.id, "LIST")) {
            at = chunk.data + 4; // into it: "AVIX", "movi", "rec "
            continue;
        }
        // end - chunk.data cannot wrap, because ReadChunk has made sure eight bytes lie before
        // end.
        if (chunk.size > end - chunk.data) {
            finished = true;
            break; // cut off
        }
        // Empty frame chunks are not counted, so wanted numbers only frames that have bytes.
        if (IsFrameChunk(chunk.id, stream) && chunk.size > 0) {
            ++frames;
            // frames > wanted takes a chunk once wanted earlier frames have passed, so wanted 0
            // takes the first. A frame over kMaxFrameBytes, or one that fails to read, leaves
            // firstFrame empty, and the next frame that fits is taken instead.
            if (firstFrame != nullptr && firstFrame->empty() && frames > wanted
                && chunk.size <= avi_reader::kMaxFrameBytes) {
                std::string bytes(chunk.size, '\0');
                if (source.read(chunk.data, bytes.data(), bytes.size())) {
                    *firstFrame = std::move(bytes);
                }
            }
            // Without counting, the walk ends as soon as the frame is in hand, or at once on each
            // frame when none is asked for.
            if (!count && (firstFrame == nullptr || !firstFrame->empty())) {
                return;
            }
        }
        at = chunk.Next();
    }
    // A count is stored only when the walk reached the end or a cut-off chunk; a walk stopped by
    // maxChunks leaves counted false and frames 0.
    if (count && finished) {
        summary.frames = frames;
        summary.counted = true;
    }
}

// Example: 250 frames at scale 1 and rate 25 give 250 × 1 × 1000 / 25 = 10000 ms. The avih
// microseconds per frame are used only when scale or rate is zero.
int64_t LengthMs(uint64_t frames, const HeaderFields& h)
{
    double ms = -1.0;
    if (h.scale > 0 && h.rate > 0) {
        ms = static_cast<double>(frames) * static_cast<double>(h.scale) * 1000.0 / static_cast<double>(h.rate);
    } else if (h.microSecPerFrame > 0) {
        ms = static_cast<double>(frames) * static_cast<double>(h.microSecPerFrame) / 1000.0;
    }
    // Beyond a thousand years the header is nonsense.
    if (ms < 0.0 || ms > 3.2e13) {
        return -1;
    }
    return std::llround(ms);
}

} // namespace

bool ReadAviSummary(const AviSource& source, AviSummary& summary, std::string* firstFrame)
{
    return ReadAviSummaryAt(source, summary, firstFrame, 0);
}

bool ReadAviSummaryAt(const AviSource& source, AviSummary& summary, std::string* firstFrame, uint64_t wanted)
{
    // Both outputs are reset first, so each false return below leaves them empty.
    summary = AviSummary();
    if (firstFrame != nullptr) {
        firstFrame->clear();
    }
    unsigned char riff[12];
    if (!source.read || source.size < 12 || !source.read(0, riff, 12) || !IsId(riff, "RIFF")
        || !IsId(riff + 8, "AVI ")) {
        return false;
    }
    // A file cut short still says what it was going to be: the file's own
    // end is where it stops.
    const uint64_t end = std::min<uint64_t>(source.size, 8 + static_cast<uint64_t>(LeU32(riff + 4)));
    HeaderFields header;
    bool headerRead = false;
    uint64_t moviBegin = 0;
    uint64_t moviEnd = 0;
    uint64_t at = 12;
    // At most 64 top-level chunks are looked at, and the walk stops at the movie list, so a header
    // list placed after it is never read.
    for (int looked = 0; looked < 64 && moviBegin == 0; ++looked) {
        Chunk chunk;
        if (!ReadChunk(source, at, end, chunk)) {
            break;
        }
        unsigned char type[4] = {};
        const bool isList = IsId(chunk.id, "LIST") && chunk.size >= 4 && source.read(chunk.data, type, 4);
        if (isList && IsId(type, "hdrl") && !headerRead) {
            // A header list larger than kMaxHeaderListBytes, or one running past the file's end,
            // refuses the whole file.
            if (chunk.size > avi_reader::kMaxHeaderListBytes || chunk.size > end - chunk.data) {
                return false;
            }
            // isList has ensured the size is at least 4, so size - 4 cannot wrap.
            std::vector<unsigned char> bytes(chunk.size - 4);
            if (!source.read(chunk.data + 4, bytes.data(), bytes.size())) {
                return false;
            }
            ReadHeaderList(bytes, header);
            headerRead = true;
        } else if (isList && IsId(type, "movi")) {
            moviBegin = chunk.data + 4;
            // Provisional while recording: the list then ends with the file.
            moviEnd = chunk.size > end - chunk.data ? source.size : chunk.data + chunk.size;
        }
        at = chunk.Next();
    }
    if (!headerRead || header.videoStream < 0) {
        return false;
    }
    // A negative height marks rows stored top-down; the picture's size is
    // the same.
    const int32_t width = header.width != 0 ? header.width : header.mainWidth;
    const int32_t height = header.height != 0 ? header.height : header.mainHeight;
    summary.width = std::max(width, 0);
    // INT32_MIN has no positive counterpart for abs, so it is taken as 0.
    summary.height = height == INT32_MIN ? 0 : std::abs(height);
    std::memcpy(summary.compressor, header.compressor, 4);
    // Unprintable compressor bytes become '?' so the four characters can be shown as text; NUL
    // bytes stay.
    for (char& c : summary.compressor) {
        if (c != '\0' && (c < 0x20 || c > 0x7E)) {
            c = '?';
        }
    }
    // The frame count prefers the OpenDML total over all RIFFs, then the stream's own length, then
    // the main header's count for the first RIFF.
    summary.frames = header.odmlFrames != 0 ? header.odmlFrames
        : header.streamFrames != 0          ? header.streamFrames
                                            : header.mainFrames;
    const bool count = summary.frames == 0;
    if (moviBegin != 0 && (count || firstFrame != nullptr)) {
        char stream[3];
        // Two digits of the video stream's index: stream 3 gives "03" and stream 12 gives "12";
        // larger indexes keep only their last two digits.
        stream[0] = static_cast<char>('0' + header.videoStream / 10 % 10);
        stream[1] = static_cast<char>('0' + header.videoStream % 10);
        stream[2] = '\0';
        // Counted to the end of the file: a file cut short past its first
        // RIFF goes on in the next ones.
        WalkFrames(source, moviBegin, count ? source.size : moviEnd, stream, count, firstFrame, summary, wanted);
    }
    // When a count was needed but did not finish, the length is unknown (-1) and frames stays 0.
    summary.lengthMs = count && !summary.counted ? -1 : LengthMs(summary.frames, header);
    return true;
}

bool ReadAviFile(const std::string& path, AviSummary& summary, std::string* firstFrame)
{
    return ReadAviFileAt(path, summary, firstFrame, 0);
}

bool ReadAviFileAt(const std::string& path, AviSummary& summary, std::string* frame, uint64_t index)
{
    // O_NONBLOCK keeps open from waiting on a FIFO; the descriptor is then used only when fstat
    // shows a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info { };
    bool read = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        AviSource source;
        source.size = static_cast<uint64_t>(info.st_size);
        // pread reads at explicit offsets and leaves the file position alone. EINTR retries the
        // read, and an end of file or an error before n bytes fails it.
        source.read = [fd](uint64_t offset, void* data, size_t n) {
            auto* out = static_cast<char*>(data);
            while (n > 0) {
                const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    return false;
                }
                out += got;
                offset += static_cast<uint64_t>(got);
                n -= static_cast<size_t>(got);
            }
            return true;
        };
        // The reader captures fd, so it is used only inside this call, before the descriptor is
        // closed.
        read = ReadAviSummaryAt(source, summary, frame, index);
    }
    ::close(fd);
    return read;
}
