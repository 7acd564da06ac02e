#include "wifi/frame_cutter.h"

#include <algorithm>
#include <cstring>

namespace wifi {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStart = 0xD8;
constexpr unsigned char kEnd = 0xD9;
constexpr size_t npos = std::string::npos;

// Position of the second byte of the first marker 0xFF <second> from `from`
// on, or npos. match carries the state across searches: 1 in means a
// <second> at `from` completes a marker; when nothing is found it becomes the
// state at the last byte examined, the buffer's last.
size_t findMarker(const std::string& buffer, const MarkerIndex& markers, size_t from, unsigned char second, int& match)
{
    const size_t length = buffer.size();
    if (from >= length) {
        return npos;
    }
    if (match == 1 && static_cast<unsigned char>(buffer[from]) == second) {
        return from;
    }
    const size_t at = markers.first(second, from);
    if (at == npos) {
        match = static_cast<unsigned char>(buffer[length - 1]) == kMarker ? 1 : 0;
    }
    return at;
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
    const size_t length = receiveBuffer.size();
    if (length <= limit) {
        return;
    }
    size_t keepFrom = length;
    const size_t lastStart = state.markers.last(kStart);
    if (lastStart != npos && length - (lastStart - 1) <= limit) {
        keepFrom = lastStart - 1;
    } else if (static_cast<unsigned char>(receiveBuffer[length - 1]) == kMarker) {
        keepFrom = length - 1;
    }
    receiveBuffer.erase(0, keepFrom);
    state.markers.removeFront(keepFrom);
    state.markerMatch = 0;
}

} // namespace

void MarkerIndex::resync(const std::string& buffer)
{
    if (buffer.size() == length_) {
        return;
    }
    starts_ = {};
    ends_ = {};
    base_ = 0;
    length_ = 0;
    extend(buffer);
}

void MarkerIndex::extend(const std::string& buffer)
{
    const auto* base = reinterpret_cast<const unsigned char*>(buffer.data());
    const size_t length = buffer.size();
    // A marker may straddle the old end: its 0xFF is the last old byte.
    size_t i = length_ > 0 ? length_ - 1 : 0;
    while (i + 1 < length) {
        const void* hit = std::memchr(base + i, kMarker, length - 1 - i);
        if (hit == nullptr) {
            break;
        }
        const size_t ff = static_cast<size_t>(static_cast<const unsigned char*>(hit) - base);
        const unsigned char second = base[ff + 1];
        if ((second == kStart || second == kEnd) && ff + 1 >= length_) {
            list(second).at.push_back(base_ + ff + 1);
        }
        i = ff + 1;
    }
    length_ = length;
}

void MarkerIndex::removeFront(size_t n)
{
    base_ += n;
    length_ -= n;
    for (Positions* p : {&starts_, &ends_}) {
        // A marker whose 0xFF has gone is no longer one.
        while (p->head < p->at.size() && p->at[p->head] <= base_) {
            ++p->head;
        }
        if (p->head > 64 && p->head * 2 > p->at.size()) {
            p->at.erase(p->at.begin(), p->at.begin() + static_cast<std::ptrdiff_t>(p->head));
            p->head = 0;
        }
    }
}

size_t MarkerIndex::count(unsigned char second) const
{
    const Positions& p = list(second);
    return p.at.size() - p.head;
}

size_t MarkerIndex::first(unsigned char second, size_t from) const
{
    const Positions& p = list(second);
    const auto it = std::lower_bound(p.at.begin() + static_cast<std::ptrdiff_t>(p.head), p.at.end(), base_ + from + 1);
    return it == p.at.end() ? npos : static_cast<size_t>(*it - base_);
}

size_t MarkerIndex::last(unsigned char second) const
{
    const Positions& p = list(second);
    return p.head == p.at.size() ? npos : static_cast<size_t>(p.at.back() - base_);
}

void cutFrames(FrameCutterState& state, std::string& receiveBuffer, std::string& partialFrame, const char* data,
    size_t n, FrameSink sink, void* context, size_t limit)
{
    MarkerIndex& markers = state.markers;
    markers.resync(receiveBuffer);
    receiveBuffer.append(data, n);
    markers.extend(receiveBuffer);
    // Frames are cut only while the buffer holds markers of both kinds.
    const size_t passes = std::min(markers.count(kStart), markers.count(kEnd));
    const size_t length = receiveBuffer.size();
    size_t p = 0;
    for (size_t pass = 0; pass < passes; ++pass) {
        if (state.awaitingStart) {
            const size_t s = findMarker(receiveBuffer, markers, p, kStart, state.markerMatch);
            if (s == npos) {
                break;
            }
            state.awaitingStart = false;
            state.markerMatch = 0;
            const size_t e = findMarker(receiveBuffer, markers, s, kEnd, state.markerMatch);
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
            const size_t e = findMarker(receiveBuffer, markers, p, kEnd, state.markerMatch);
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
    markers.removeFront(p);
    enforceLimit(state, receiveBuffer, partialFrame, limit);
}

} // namespace wifi
