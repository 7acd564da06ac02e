/*
 * Checks the frame cutter, which takes a byte stream in deliveries of any size and hands on each
 * frame together with whether it was built up in partialFrame. A table fixes the frames and the
 * leftover receiveBuffer for small cases. Streams split in every way, or at random, must give the
 * same frames as ReferenceFrames over the whole stream. LiteralCutter re-applies the rules from
 * scratch after each delivery and must match every field of the cutter's state. Other tests use
 * real test-pattern pictures, some cut off, to check that only whole pictures pass, and small
 * limits to check that the buffers stay within the bound.
 */
#include "wifi/frame_cutter.h"

#include "tests/wifi/frame_reference.h"
#include "tools/camera/test_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string S = "\xFF\xD8";
const std::string E = "\xFF\xD9";
// Only receiveBuffer is cleared, so state and partialFrame carry over the restart, as the
// cut_off_frame_is_continued_after_a_restart case expects.
const std::string kRestart = "<restart>"; // the stream restarts: receiveBuffer is emptied

// Compared with fromPartial included, so a frame assembled from partialFrame must not match one
// cut whole from the buffer.
struct Frame {
    std::string bytes;
    bool fromPartial;
    bool operator==(const Frame& o) const { return bytes == o.bytes && fromPartial == o.fromPartial; }
};

// Lets gtest print frames in failure messages; bytes outside printable ASCII are written as hex
// escapes so markers stay readable.
std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    out << (f.fromPartial ? "partial:" : "whole:");
    for (unsigned char c : f.bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out << c;
        } else {
            out << "\\x" << std::hex << int(c) << std::dec;
        }
    }
    return out;
}

// Wraps cutFrames with the caller-owned state and both buffers; the callback gets this through its
// void pointer and records each frame with its fromPartial flag.
struct Cutter {
    wifi::FrameCutterState state;
    std::string receiveBuffer;
    std::string partialFrame;
    std::vector<Frame> frames;
    // Defaults to the real bound; the bound tests lower it to 64 before feeding.
    size_t limit = wifi::kMaxFrameBytes;

    void feed(const std::string& bytes)
    {
        if (bytes == kRestart) {
            receiveBuffer.clear();
            return;
        }
        wifi::cutFrames(
            state, receiveBuffer, partialFrame, bytes.data(), bytes.size(),
            [](void* self, const std::string& frame, bool fromPartial) {
                static_cast<Cutter*>(self)->frames.push_back({frame, fromPartial});
            },
            this, limit);
    }
};

struct DeliveryCase {
    const char* name;
    std::vector<std::string> deliveries;
    std::vector<Frame> frames;
    // The expected receiveBuffer keeps everything from the second byte of the last end marker
    // used, which is why each expected value in the table begins with a lone 0xD9 byte.
    std::string remaining; // receiveBuffer afterwards
};

// Prints only the case name, so a failing parameter shows its name and not its byte vectors.
void PrintTo(const DeliveryCase& c, std::ostream* out)
{
    *out << c.name;
}

class CutterTable : public testing::TestWithParam<DeliveryCase> { };

TEST_P(CutterTable, HandsOnTheFramesInOrder)
{
    const DeliveryCase& c = GetParam();
    Cutter cutter;
    for (const std::string& d : c.deliveries) {
        cutter.feed(d);
    }
    EXPECT_EQ(cutter.frames, c.frames);
    EXPECT_EQ(cutter.receiveBuffer, c.remaining);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, CutterTable,
    testing::Values(DeliveryCase {"two_whole_frames_and_a_third_begun",
                        {"--b\r\n" + S + "a" + E + "--b\r\n" + S + "bb" + E + "--b\r\n" + S + "c"},
                        {{S + "a" + E, false}, {S + "bb" + E, false}}, "\xD9--b\r\n" + S + "c"},
        DeliveryCase {"headers_before_the_first_frame_are_dropped",
            {"HTTP header text\r\n--b\r\nContent-Length: 6\r\n\r\n" + S + "xy" + E + "\r\n"}, {{S + "xy" + E, false}},
            "\xD9\r\n"},
        DeliveryCase {"end_marker_split_while_the_frame_is_in_the_buffer", {S + "abc\xFF", "\xD9--" + S + "d"},
            {{S + "abc" + E, false}}, "\xD9--" + S + "d"},
        DeliveryCase {"end_marker_split_after_the_frame_went_to_partial",
            {"x" + E + "--" + S + "abc\xFF", "\xD9--" + S + "q", "r" + E}, {{S + "abc" + E, true}},
            "\xD9--" + S + "qr" + E},
        DeliveryCase {"partial_frame_waits_for_a_start_marker_too",
            {"x" + E + "--" + S + "abc", "def" + E + "--", S + "g"}, {{S + "abcdef" + E, true}}, "\xD9--" + S + "g"},
        DeliveryCase {
            "start_marker_split_across_deliveries", {E + "x\xFF", "\xD8pq" + E}, {{S + "pq" + E, false}}, "\xD9"},
        DeliveryCase {
            "fill_bytes_before_a_marker", {S + "a\xFF\xFF" + E + S}, {{S + "a\xFF\xFF" + E, false}}, "\xD9" + S},
        DeliveryCase {"no_start_marker_keeps_everything", {"junk" + E + "\xFF\x00"s, "more"}, {},
            "junk" + E + std::string("\xFF\x00", 2) + "more"},
        DeliveryCase {"cut_off_frame_is_continued_after_a_restart",
            {"x" + E + S + "abc", kRestart, "--junk" + S + "new" + E}, {{S + "abc--junk" + S + "new" + E, true}},
            "\xD9"},
        DeliveryCase {"frame_spanning_three_deliveries", {"x" + E + S + "ab", "cd", "ef" + E + S},
            {{S + "abcdef" + E, true}}, "\xD9" + S}),
    [](const testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.name); });

// Feeds the stream in the given pieces, then a tail with one more frame, and
// empty deliveries until nothing more comes out: every frame of the stream
// must by then have been handed on, whole and in order.
std::vector<std::string> cutInPieces(const std::vector<std::string>& pieces)
{
    // The tail adds a frame and then a start marker, so frames still held in partialFrame can be
    // handed on, since a partial frame is handed on only once a start marker follows. Empty
    // deliveries are then repeated until one adds no frame.
    Cutter cutter;
    for (const std::string& piece : pieces) {
        cutter.feed(piece);
    }
    cutter.feed("--" + S + "tail" + E + "--" + S);
    for (size_t before = 0; before != cutter.frames.size();) {
        before = cutter.frames.size();
        cutter.feed("");
    }
    std::vector<std::string> frames;
    for (const Frame& f : cutter.frames) {
        frames.push_back(f.bytes);
    }
    return frames;
}

// stream in pieces of 1 to largest bytes.
std::vector<std::string> randomPieces(const std::string& stream, std::mt19937& random, size_t largest)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at < stream.size();) {
        // Piece sizes run from 1 to largest; the last piece may be shorter because substr stops at
        // the end of the stream.
        const size_t n = 1 + random() % largest;
        pieces.push_back(stream.substr(at, n));
        at += n;
    }
    return pieces;
}

void expectSameFrames(const std::string& stream, const std::vector<std::string>& pieces)
{
    // The reference sees the same tail that cutInPieces feeds, so the two frame lists can be
    // compared in full, tail frame included.
    std::vector<std::string> expected = testing_support::ReferenceFrames(stream + "--" + S + "tail" + E + "--" + S);
    std::vector<std::string> got = cutInPieces(pieces);
    ASSERT_EQ(got, expected);
}

TEST(FrameCutter, EverySplitOfAStreamGivesTheFramesOfTheWholeStream)
{
    // Covers header bytes, 0x00 after 0xFF, a second start marker inside a frame, runs of 0xFF
    // fill bytes, and a stray end marker in junk.
    const std::string stream = "--b\r\nhdr\xFF\x00\r\n"s + S + "one\xFF\x00"s + E + "\r\n--b\xFF\r\n" + S + "t" + S
        + "wo\xFF\xFF" + E + "junk\xFF\xD9\xFF" + S + E + "\r\n--b\r\n" + S + "three" + E + "\xFF";
    for (size_t i = 0; i <= stream.size(); ++i) {
        // Every pair i <= j gives three pieces, so both markers can land on each boundary; pieces
        // may be empty.
        for (size_t j = i; j <= stream.size(); ++j) {
            SCOPED_TRACE("split at " + std::to_string(i) + " and " + std::to_string(j));
            expectSameFrames(stream, {stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)});
            // Stops at the first mismatch so that the quadratic loop does not flood the output
            // with failures.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(FrameCutter, RandomStreamsInRandomPiecesMatchTheWholeStream)
{
    std::mt19937 random(20261216);
    // Three of the eight symbols are 0xFF, so markers, split markers and fill runs are common; the
    // s suffix keeps the 0x00 byte in the string.
    const std::string alphabet = "\xFF\xFF\xFF\xD8\xD9\x00ab"s;
    for (int round = 0; round < 400; ++round) {
        std::string stream;
        const size_t length = random() % 200;
        for (size_t i = 0; i < length; ++i) {
            stream.push_back(alphabet[random() % alphabet.size()]);
        }
        const std::vector<std::string> pieces = randomPieces(stream, random, 24);
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameFrames(stream, pieces);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The cutting rules read literally: markers counted afresh over the whole
// buffer and searched byte by byte on every delivery. The cutter keeps an
// index instead; after every delivery the two must agree in everything.
struct LiteralCutter {
    bool awaitingStart = true;
    int markerMatch = 0;
    std::string receiveBuffer;
    std::string partialFrame;
    std::vector<Frame> frames;

    // The match argument is true when the byte before the scan was 0xFF, so a marker split across
    // deliveries is found. It is left holding the state after the last byte scanned when nothing
    // is found.
    static size_t find(const std::string& b, size_t from, char second, int& match)
    {
        for (size_t i = from; i < b.size(); ++i) {
            if (match == 1 && b[i] == second) {
                return i;
            }
            match = b[i] == '\xFF' ? 1 : 0;
        }
        return std::string::npos;
    }

    // From the start marker whose second byte is at s to `to`; the marker's
    // 0xFF lies outside the buffer only when s is 0.
    std::string begun(size_t s, size_t to) const
    {
        // For example, with s = 0 and to = 3 the result is 0xFF followed by buffer bytes 0 to 3.
        // With s = 5 and to = 9 it is substr(4, 6), from the marker's 0xFF through the end
        // marker's second byte.
        return s == 0 ? "\xFF" + receiveBuffer.substr(0, to + 1) : receiveBuffer.substr(s - 1, to - s + 2);
    }

    void feed(const std::string& bytes)
    {
        if (bytes == kRestart) {
            receiveBuffer.clear();
            return;
        }
        receiveBuffer += bytes;
        // Frames are cut only while the buffer holds at least as many start markers and as many
        // end markers as passes made, so with none of either kind nothing is cut or erased.
        size_t starts = 0;
        size_t ends = 0;
        for (size_t i = 0; i + 1 < receiveBuffer.size(); ++i) {
            starts += receiveBuffer[i] == '\xFF' && receiveBuffer[i + 1] == '\xD8';
            ends += receiveBuffer[i] == '\xFF' && receiveBuffer[i + 1] == '\xD9';
        }
        size_t p = 0;
        for (size_t pass = 0; pass < std::min(starts, ends); ++pass) {
            size_t e = 0;
            if (awaitingStart) {
                // For example, after "x" + E + "--" + S + "abc" the start is found but no end.
                // partialFrame becomes S + "abc" and the whole buffer is dropped. Later "def" + E
                // + "--" alone has no start marker, so nothing is cut. Once S + "g" arrives, the
                // end is found and S + "abcdef" + E is handed on as partial.
                const size_t s = find(receiveBuffer, p, '\xD8', markerMatch);
                if (s == std::string::npos) {
                    break;
                }
                awaitingStart = false;
                markerMatch = 0;
                e = find(receiveBuffer, s, '\xD9', markerMatch);
                if (e == std::string::npos) {
                    partialFrame += begun(s, receiveBuffer.size() - 1);
                    p = receiveBuffer.size();
                    break;
                }
                partialFrame = begun(s, e);
                frames.push_back({partialFrame, false});
            } else {
                e = find(receiveBuffer, p, '\xD9', markerMatch);
                partialFrame += receiveBuffer.substr(p, e - p + 1);
                frames.push_back({partialFrame, true});
            }
            awaitingStart = true;
            markerMatch = 0;
            // p is left at the end marker's 0xD9, so erasing up to p keeps that byte at the front
            // of the buffer, as the table's remaining values show.
            p = e;
            partialFrame.clear();
        }
        receiveBuffer.erase(0, p);
    }
};

TEST(FrameCutter, AgreesWithTheLiteralRulesAfterEveryDelivery)
{
    std::mt19937 random(1216);
    const std::string alphabet = "\xFF\xFF\xFF\xD8\xD9\x00ab"s;
    for (int round = 0; round < 300; ++round) {
        Cutter cutter;
        LiteralCutter literal;
        for (int delivery = 0; delivery < 40; ++delivery) {
            std::string bytes;
            // About one delivery in fifteen is a restart. The others run from 0 to 19 bytes, so
            // empty deliveries are also tried.
            if (random() % 15 == 0) {
                bytes = kRestart;
            } else {
                const size_t n = random() % 20;
                for (size_t i = 0; i < n; ++i) {
                    bytes.push_back(alphabet[random() % alphabet.size()]);
                }
            }
            cutter.feed(bytes);
            literal.feed(bytes);
            SCOPED_TRACE("round " + std::to_string(round) + " delivery " + std::to_string(delivery));
            // Checked after every delivery, not only at the end, so any difference in intermediate
            // state is caught where it arises.
            ASSERT_EQ(cutter.frames, literal.frames);
            ASSERT_EQ(cutter.receiveBuffer, literal.receiveBuffer);
            ASSERT_EQ(cutter.partialFrame, literal.partialFrame);
            ASSERT_EQ(cutter.state.awaitingStart, literal.awaitingStart);
            ASSERT_EQ(cutter.state.markerMatch, literal.markerMatch);
        }
    }
}

// Small stand-in pictures, and the same with an embedded thumbnail.
std::string picture(uint64_t n, bool thumbnail = false)
{
    const std::string jpeg = camera::encodeTestPattern(16, 16, n, 50);
    // The number n can be read back with patternFrameNumber, which describe uses to name frames in
    // messages.
    return thumbnail ? camera::addThumbnail(jpeg, camera::encodeTestPattern(8, 8, n, 30)) : jpeg;
}

std::string part(const std::string& jpeg)
{
    // Wraps a picture as one multipart part after a boundary line and a content-type header, as a
    // camera stream would.
    return "--b\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n";
}

// Frames by size and picture number, for messages.
std::string describe(const std::vector<std::string>& frames)
{
    std::string out;
    for (const std::string& f : frames) {
        const auto n = camera::patternFrameNumber(f);
        out += std::to_string(f.size()) + "#" + (n ? std::to_string(*n) : "?") + " ";
    }
    return out;
}

// Starts at 2 by default to pass over the picture's own leading start marker, so the first start
// marker found is the thumbnail's. A miss is recorded as a failure and npos is returned.
size_t offsetOf(const std::string& jpeg, const char* marker, size_t from = 2)
{
    const size_t at = jpeg.find(std::string(marker, 2), from);
    EXPECT_NE(at, std::string::npos);
    return at;
}

// Whole pictures, with and without a thumbnail, and pictures cut off where a
// camera may cut them: in the picture's data, inside a header segment, inside
// the thumbnail, just after the thumbnail's start marker.
struct CutStream {
    std::string stream;
    std::vector<std::string> whole;
    size_t cutOff = 0;

    CutStream()
    {
        const std::string a = picture(1), b = picture(2, true), c = picture(3), d = picture(4, true);
        const std::string e = picture(5), f = picture(6, true), g = picture(7), h = picture(8, true), i = picture(9);
        const size_t fThumbnail = offsetOf(f, "\xFF\xD8");
        const size_t hThumbnail = offsetOf(h, "\xFF\xD8");
        // c loses its last 40 bytes. e stops 30 bytes after its first 0xFF 0xDB marker. f stops a
        // quarter of the way from its thumbnail's start to its end. h stops just after the
        // thumbnail's start marker. The trailing boundary line closes the stream.
        stream = part(a) + part(c.substr(0, c.size() - 40)) + part(b) + part(e.substr(0, offsetOf(e, "\xFF\xDB") + 30))
            + part(d) + part(f.substr(0, fThumbnail + (f.size() - fThumbnail) / 4)) + part(g)
            + part(h.substr(0, hThumbnail + 2)) + part(i) + "--b\r\n";
        whole = {a, b, d, g, i};
        // f's thumbnail, cut off with f, counts as a picture of its own.
        cutOff = 5;
    }
};

TEST(FrameCutter, WholePicturesPassByteForByteAndCutOffOnesAreDropped)
{
    const CutStream s;
    size_t cutOff = 0;
    // Checks the reference itself first, so that a fault in the expectation shows up apart from
    // the cutter.
    ASSERT_EQ(testing_support::ReferenceFrames(s.stream, &cutOff), s.whole);
    EXPECT_EQ(cutOff, s.cutOff);
    // In one piece, split once anywhere, and in pieces of a few sizes.
    std::vector<std::vector<std::string>> splits = {{s.stream}};
    for (size_t at = 0; at <= s.stream.size(); ++at) {
        splits.push_back({s.stream.substr(0, at), s.stream.substr(at)});
    }
    // Piece sizes from a single byte up to larger than many whole pictures.
    for (size_t size : {1, 7, 333, 4096}) {
        std::vector<std::string> pieces;
        for (size_t at = 0; at < s.stream.size(); at += size) {
            pieces.push_back(s.stream.substr(at, size));
        }
        splits.push_back(pieces);
    }
    for (const auto& pieces : splits) {
        Cutter cutter;
        for (const std::string& piece : pieces) {
            cutter.feed(piece);
        }
        const std::string last = picture(99);
        // Two more copies of a last picture supply the markers needed to end whatever is still
        // pending; frames equal to that picture are then left out of the comparison.
        cutter.feed(part(last) + part(last));
        std::vector<std::string> frames;
        for (const Frame& f : cutter.frames) {
            if (f.bytes != last) {
                frames.push_back(f.bytes);
            }
        }
        ASSERT_TRUE(frames == s.whole) << "split after " << pieces[0].size() << ": " << describe(frames);
        // Each cut-off frame must also be counted by the cutter, matching the reference count.
        ASSERT_EQ(cutter.state.cutOffFrames, s.cutOff) << "split after " << pieces[0].size();
    }
}

TEST(FrameCutter, StreamsOfPicturesCutAnywhereMatchTheWholeStream)
{
    std::mt19937 random(1414);
    std::vector<std::string> pictures;
    for (uint64_t n = 0; n < 6; ++n) {
        // Pictures with odd numbers carry a thumbnail, so both kinds are mixed in every stream.
        pictures.push_back(picture(n, n % 2 == 1));
    }
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        std::set<std::string> whole;
        for (int i = 0; i < 6; ++i) {
            const std::string& jpeg = pictures[random() % pictures.size()];
            if (random() % 3 == 0) {
                // Cut after its first segment marker at least: before that a
                // picture cannot be told from bytes without segments, which
                // are cut as they always were.
                stream += part(jpeg.substr(0, 4 + random() % (jpeg.size() - 4)));
            } else {
                stream += part(jpeg);
                whole.insert(jpeg);
            }
        }
        const std::vector<std::string> pieces = randomPieces(stream, random, 2000);
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameFrames(stream, pieces);
        if (HasFatalFailure()) {
            return;
        }
        // Nothing handed on but whole pictures, up to a last whole one.
        Cutter cutter;
        for (const std::string& piece : pieces) {
            cutter.feed(piece);
        }
        // Enough of them to end the longest segment a cut can leave open.
        const std::string last = picture(99);
        for (int i = 0; i < 100; ++i) {
            cutter.feed(part(last));
        }
        for (const Frame& frame : cutter.frames) {
            // Every frame handed on must be one of this round's whole pictures or the final
            // picture.
            ASSERT_TRUE(whole.count(frame.bytes) == 1 || frame.bytes == last) << describe({frame.bytes});
        }
        ASSERT_FALSE(cutter.frames.empty());
        ASSERT_TRUE(cutter.frames.back().bytes == last);
    }
}

TEST(FrameCutter, StreamWithoutMarkersStaysWithinTheBound)
{
    Cutter cutter;
    cutter.limit = 64;
    const std::string junk(40, 'j');
    for (int i = 0; i < 10; ++i) {
        cutter.feed(junk);
        EXPECT_LE(cutter.receiveBuffer.size(), cutter.limit);
    }
    // A trailing 0xFF may begin a marker and is kept.
    cutter.feed(junk);
    // Earlier junk is dropped to keep within the bound, so after this delivery only the trailing
    // 0xFF remains in the buffer.
    cutter.feed(junk + "\xFF");
    EXPECT_EQ(cutter.receiveBuffer, "\xFF");
    // The leading 0xD8 completes the kept 0xFF into a start marker, so the frame is handed on
    // whole.
    cutter.feed("\xD8ok" + E + S);
    ASSERT_EQ(cutter.frames.size(), 1u);
    EXPECT_EQ(cutter.frames[0].bytes, S + "ok" + E);
}

TEST(FrameCutter, FrameThatNeverEndsIsDroppedAtTheBoundAndCuttingResumes)
{
    Cutter cutter;
    cutter.limit = 64;
    // Goes to partialFrame (an end marker precedes the start), then grows.
    cutter.feed("x" + E + S + std::string(30, 'a'));
    for (int i = 0; i < 5; ++i) {
        cutter.feed(std::string(30, 'b'));
        // partialFrame and receiveBuffer together must stay within the limit while the frame keeps
        // growing.
        EXPECT_LE(cutter.partialFrame.size() + cutter.receiveBuffer.size(), cutter.limit);
    }
    // A start marker that never ends, in the buffer itself.
    for (int i = 0; i < 5; ++i) {
        cutter.feed(S + std::string(30, 'c'));
        EXPECT_LE(cutter.receiveBuffer.size(), cutter.limit);
    }
    // What is left of the endless frame ends with the next end marker; the
    // frame after it is whole again.
    cutter.feed(E + "--" + S + "good" + E + "--" + S);
    for (size_t before = 0; before != cutter.frames.size();) {
        before = cutter.frames.size();
        cutter.feed("");
    }
    ASSERT_FALSE(cutter.frames.empty());
    EXPECT_EQ(cutter.frames.back().bytes, S + "good" + E);
}

TEST(FrameCutter, FramesUpToTheBoundPassWhole)
{
    Cutter cutter;
    cutter.limit = 64;
    // 2 + 60 + 2 bytes, equal to the limit, so it must pass and not be dropped.
    const std::string frame = S + std::string(60, 'f') + E; // exactly 64 bytes
    cutter.feed("x" + E + frame.substr(0, 20));
    cutter.feed(frame.substr(20, 30));
    // The closing "--" + S supplies the start marker that a frame held in partialFrame needs
    // before it is handed on.
    cutter.feed(frame.substr(50) + "--" + S);
    ASSERT_EQ(cutter.frames.size(), 1u);
    EXPECT_EQ(cutter.frames[0].bytes, frame);
}

} // namespace
