#include "wifi/frame_cutter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string S = "\xFF\xD8";
const std::string E = "\xFF\xD9";
const std::string kRestart = "<restart>"; // the stream restarts: receiveBuffer is emptied

struct Frame {
    std::string bytes;
    bool fromPartial;
    bool operator==(const Frame& o) const { return bytes == o.bytes && fromPartial == o.fromPartial; }
};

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

struct Cutter {
    wifi::FrameCutterState state;
    std::string receiveBuffer;
    std::string partialFrame;
    std::vector<Frame> frames;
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

// The frames of a whole stream seen at once: each from a start marker to the
// next end marker after it.
std::vector<std::string> referenceFrames(const std::string& stream)
{
    std::vector<std::string> frames;
    size_t from = 0;
    while (true) {
        const size_t s = stream.find(S, from);
        if (s == std::string::npos) {
            return frames;
        }
        const size_t e = stream.find(E, s + 1);
        if (e == std::string::npos) {
            return frames;
        }
        frames.push_back(stream.substr(s, e + 2 - s));
        from = e + 1;
    }
}

struct DeliveryCase {
    const char* name;
    std::vector<std::string> deliveries;
    std::vector<Frame> frames;
    std::string remaining; // receiveBuffer afterwards
};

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

void expectSameFrames(const std::string& stream, const std::vector<std::string>& pieces)
{
    std::vector<std::string> expected = referenceFrames(stream + "--" + S + "tail" + E);
    std::vector<std::string> got = cutInPieces(pieces);
    ASSERT_EQ(got, expected);
}

TEST(FrameCutter, EverySplitOfAStreamGivesTheFramesOfTheWholeStream)
{
    const std::string stream = "--b\r\nhdr\xFF\x00\r\n"s + S + "one\xFF\x00"s + E + "\r\n--b\xFF\r\n" + S + "t" + S
        + "wo\xFF\xFF" + E + "junk\xFF\xD9\xFF" + S + E + "\r\n--b\r\n" + S + "three" + E + "\xFF";
    for (size_t i = 0; i <= stream.size(); ++i) {
        for (size_t j = i; j <= stream.size(); ++j) {
            SCOPED_TRACE("split at " + std::to_string(i) + " and " + std::to_string(j));
            expectSameFrames(stream, {stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)});
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(FrameCutter, RandomStreamsInRandomPiecesMatchTheWholeStream)
{
    std::mt19937 random(20261216);
    const std::string alphabet = "\xFF\xFF\xFF\xD8\xD9\x00ab"s;
    for (int round = 0; round < 400; ++round) {
        std::string stream;
        const size_t length = random() % 200;
        for (size_t i = 0; i < length; ++i) {
            stream.push_back(alphabet[random() % alphabet.size()]);
        }
        std::vector<std::string> pieces;
        for (size_t at = 0; at < stream.size();) {
            const size_t n = 1 + random() % 24;
            pieces.push_back(stream.substr(at, n));
            at += n;
        }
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
        return s == 0 ? "\xFF" + receiveBuffer.substr(0, to + 1) : receiveBuffer.substr(s - 1, to - s + 2);
    }

    void feed(const std::string& bytes)
    {
        if (bytes == kRestart) {
            receiveBuffer.clear();
            return;
        }
        receiveBuffer += bytes;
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
            ASSERT_EQ(cutter.frames, literal.frames);
            ASSERT_EQ(cutter.receiveBuffer, literal.receiveBuffer);
            ASSERT_EQ(cutter.partialFrame, literal.partialFrame);
            ASSERT_EQ(cutter.state.awaitingStart, literal.awaitingStart);
            ASSERT_EQ(cutter.state.markerMatch, literal.markerMatch);
        }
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
    cutter.feed(junk + "\xFF");
    EXPECT_EQ(cutter.receiveBuffer, "\xFF");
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
    const std::string frame = S + std::string(60, 'f') + E; // exactly 64 bytes
    cutter.feed("x" + E + frame.substr(0, 20));
    cutter.feed(frame.substr(20, 30));
    cutter.feed(frame.substr(50) + "--" + S);
    ASSERT_EQ(cutter.frames.size(), 1u);
    EXPECT_EQ(cutter.frames[0].bytes, frame);
}

} // namespace
