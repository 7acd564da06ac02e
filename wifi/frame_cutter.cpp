#include "wifi/frame_cutter.h"

#include <algorithm>
#include <cstring>

namespace wifi {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStart = 0xD8;
constexpr unsigned char kEnd = 0xD9;
constexpr size_t npos = std::string::npos;

struct MarkerCounts {
    size_t starts = 0;
    size_t ends = 0;
};

// Both kinds of marker in the whole buffer. Hops from 0xFF to 0xFF: in JPEG
// data they are about one byte in a few hundred.
MarkerCounts countMarkers(const std::string& buffer)
{
    MarkerCounts counts;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    const auto* end = p + buffer.size();
    while (p + 1 < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, kMarker, static_cast<size_t>(end - 1 - p)));
        if (p == nullptr) {
            break;
        }
        counts.starts += p[1] == kStart;
        counts.ends += p[1] == kEnd;
        ++p;
    }
    return counts;
}

// Position of the second byte of the first marker 0xFF <second> from `from`
// on, or npos. match carries the state across the call: 1 in means a
// <second> at `from` completes a marker; out, it is the state at the last
// byte examined.
size_t findMarker(const std::string& buffer, size_t from, unsigned char second, int& match)
{
    const auto* base = reinterpret_cast<const unsigned char*>(buffer.data());
    const size_t length = buffer.size();
    if (from >= length) {
        return npos;
    }
    if (match == 1 && base[from] == second) {
        return from;
    }
    size_t i = from;
    while (i < length) {
        const void* hit = std::memchr(base + i, kMarker, length - i);
        if (hit == nullptr) {
            match = 0;
            return npos;
        }
        const size_t ff = static_cast<size_t>(static_cast<const unsigned char*>(hit) - base);
        if (ff + 1 == length) {
            match = 1;
            return npos;
        }
        if (base[ff + 1] == second) {
            return ff + 1;
        }
        i = ff + 1;
    }
    match = 0;
    return npos;
}

// Appends the frame's bytes from the start marker at s (its second byte) to
// `to` inclusive. The marker's 0xFF is normally in the buffer just before s;
// only a 0xD8 completed from a carried match has it outside.
void appendFromStart(std::string& frame, const std::string& buffer, size_t s, size_t to)
{
    if (s == 0) {
        frame.push_back(static_cast<char>(kMarker));
        frame.append(buffer, 0, to + 1);
    } else {
        frame.append(buffer, s - 1, to - (s - 1) + 1);
    }
}

void enforceLimit(FrameCutterState& state, std::string& receiveBuffer, std::string& partialFrame, size_t limit)
{
    if (!state.awaitingStart && partialFrame.size() + receiveBuffer.size() > limit) {
        partialFrame.clear();
        state.awaitingStart = true;
        state.markerMatch = 0;
    }
    if (receiveBuffer.size() <= limit) {
        return;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(receiveBuffer.data());
    const size_t length = receiveBuffer.size();
    size_t keepFrom = length;
    for (size_t i = length - 1; i > 0; --i) {
        if (base[i] == kStart && base[i - 1] == kMarker) {
            if (length - (i - 1) <= limit) {
                keepFrom = i - 1;
            }
            break;
        }
    }
    if (keepFrom == length && base[length - 1] == kMarker) {
        keepFrom = length - 1;
    }
    receiveBuffer.erase(0, keepFrom);
    state.markerMatch = 0;
}

} // namespace

void cutFrames(FrameCutterState& state, std::string& receiveBuffer, std::string& partialFrame, const char* data,
    size_t n, FrameSink sink, void* context, size_t limit)
{
    receiveBuffer.append(data, n);
    const MarkerCounts counts = countMarkers(receiveBuffer);
    const size_t passes = std::min(counts.starts, counts.ends);
    const size_t length = receiveBuffer.size();
    size_t p = 0;
    for (size_t pass = 0; pass < passes; ++pass) {
        if (state.awaitingStart) {
            const size_t s = findMarker(receiveBuffer, p, kStart, state.markerMatch);
            if (s == npos) {
                break;
            }
            state.awaitingStart = false;
            state.markerMatch = 0;
            const size_t e = findMarker(receiveBuffer, s, kEnd, state.markerMatch);
            if (e == npos) {
                appendFromStart(partialFrame, receiveBuffer, s, length - 1);
                p = length;
                break;
            }
            partialFrame.clear();
            appendFromStart(partialFrame, receiveBuffer, s, e);
            state.awaitingStart = true;
            state.markerMatch = 0;
            p = e;
            sink(context, partialFrame, false);
            partialFrame.clear();
        } else {
            const size_t e = findMarker(receiveBuffer, p, kEnd, state.markerMatch);
            if (e == npos) {
                // Cannot happen while the buffer holds an end marker; kept
                // whole in case it does.
                partialFrame.append(receiveBuffer, p, npos);
                p = length;
                break;
            }
            partialFrame.append(receiveBuffer, p, e - p + 1);
            state.awaitingStart = true;
            state.markerMatch = 0;
            p = e;
            sink(context, partialFrame, true);
            partialFrame.clear();
        }
    }
    receiveBuffer.erase(0, p);
    enforceLimit(state, receiveBuffer, partialFrame, limit);
}

} // namespace wifi
