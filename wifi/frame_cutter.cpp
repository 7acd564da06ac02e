#include "wifi/frame_cutter.h"

#include "platform/system/debug.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Like findMarker, for whichever of a start and an end marker comes first.
size_t findEitherMarker(const std::string& buffer, const MarkerIndex& markers, size_t from, int& match)
{
    const size_t length = buffer.size();
    if (from >= length) {
        return npos;
    }
    const auto first = static_cast<unsigned char>(buffer[from]);
    if (match == 1 && (first == kStart || first == kEnd)) {
        return from;
    }
    const size_t at = std::min(markers.first(kStart, from), markers.first(kEnd, from));
    if (at == npos) {
        match = static_cast<unsigned char>(buffer[length - 1]) == kMarker ? 1 : 0;
    }
    return at;
}

// A marker followed by a two-byte length.
bool isSegmentMarker(unsigned char code)
{
    return code >= 0xC0 && code != kMarker && (code < 0xD0 || code > 0xD9);
}

// Markers without a length inside a picture's header: restarts, and TEM.
bool isStandaloneMarker(unsigned char code)
{
    return (code >= 0xD0 && code <= 0xD7) || code == 0x01;
}

struct FrameEnd {
    enum Kind { None, End, CutOff } kind = None;
    // End: the second byte of the end marker. CutOff: that of the start
    // marker that cut the frame off. None: the first byte not taken into the
    // frame yet (npos: none is left).
    size_t at = npos;
};

// Reads the pending frame's header bytes from i on as JPEG segments, until
// it is known how the rest is searched: what it leaves in layout.part, and in
// entropyFrom where the search of an Entropy part starts. An end or start
// marker in the place of a segment ends the frame or cuts it off at once.
FrameEnd walkSegments(
    FrameLayout& layout, const std::string& buffer, const MarkerIndex& markers, size_t i, size_t& entropyFrom)
{
    using Part = FrameLayout::Part;
    using Next = FrameLayout::Next;
    const size_t length = buffer.size();
    const auto afterSegment = [&](size_t next) {
        if (layout.scan) {
            layout.part = Part::Entropy;
            entropyFrom = next;
        } else {
            layout.next = Next::Marker;
        }
    };
    while (i < length && (layout.part == Part::Unknown || layout.part == Part::Segments)) {
        const auto byte = static_cast<unsigned char>(buffer[i]);
        switch (layout.next) {
        case Next::Marker:
            if (byte == kMarker) {
                layout.next = Next::MarkerCode;
            } else if (layout.part == Part::Unknown) {
                layout.part = Part::Plain;
            } else {
                // Not the next segment: the picture was cut off inside one,
                // or is not laid out as it says. Search its bytes from here.
                layout.part = Part::Entropy;
                entropyFrom = i;
            }
            ++i;
            break;
        case Next::MarkerCode:
            if (byte == kMarker) {
                ++i; // a fill byte
                break;
            }
            if (layout.part == Part::Unknown) {
                if (!isSegmentMarker(byte)) {
                    layout.part = Part::Plain;
                    break;
                }
                layout.part = Part::Segments;
            }
            if (byte == kStart) {
                return {FrameEnd::CutOff, i};
            }
            if (byte == kEnd) {
                return {FrameEnd::End, i};
            }
            if (isStandaloneMarker(byte)) {
                layout.next = Next::Marker;
            } else if (!isSegmentMarker(byte)) {
                // No marker: the picture is not laid out as it says.
                layout.part = Part::Entropy;
                entropyFrom = i;
            } else {
                layout.scan = byte == 0xDA;
                layout.application = byte >= 0xE0 && byte <= 0xEF;
                layout.next = Next::LengthHigh;
            }
            ++i;
            break;
        case Next::LengthHigh:
            layout.lengthHigh = byte;
            layout.next = Next::LengthLow;
            ++i;
            break;
        case Next::LengthLow: {
            const uint32_t segment = static_cast<uint32_t>(layout.lengthHigh) << 8 | byte;
            ++i;
            if (segment < 2) {
                layout.part = Part::Entropy;
                entropyFrom = i;
            } else if (segment == 2) {
                afterSegment(i);
            } else {
                layout.skip = segment - 2;
                layout.next = Next::Skip;
            }
            break;
        }
        case Next::Skip: {
            // A segment is looked at whole, with the byte after it: until it
            // has all arrived its bytes stay in the buffer.
            const size_t end = i + layout.skip;
            if (end > length || (!layout.scan && end == length)) {
                return {FrameEnd::None, i};
            }
            // The start markers wholly inside the segment, in order, and
            // those an end marker (closing the latest start marker still
            // open) leaves open.
            std::vector<size_t> starts;
            std::vector<size_t> open;
            size_t start = markers.first(kStart, i);
            size_t stop = markers.first(kEnd, i);
            while ((start != npos && start < end) || (stop != npos && stop < end)) {
                if (start < stop) {
                    starts.push_back(start);
                    open.push_back(start);
                    start = markers.first(kStart, start);
                } else {
                    if (!open.empty()) {
                        open.pop_back();
                    }
                    stop = markers.first(kEnd, stop);
                }
            }
            // A picture's segment ends where its length says, at the next
            // marker (or, for a start of scan, at its data). Only an
            // application segment may hold a picture, an embedded thumbnail,
            // and it ends there too. Otherwise this picture was cut off in
            // the segment, and the first start marker inside that begins a
            // picture begins the next one; in an application segment, the
            // first left open (one that ended is this picture's thumbnail).
            const bool whole = open.empty() && (layout.application || starts.empty())
                && (layout.scan || static_cast<unsigned char>(buffer[end]) == kMarker);
            const std::vector<size_t>& next = layout.application ? open : starts;
            for (size_t k = 0; !whole && k < next.size(); ++k) {
                if (next[k] + 2 >= length) {
                    return {FrameEnd::None, i};
                }
                if (static_cast<unsigned char>(buffer[next[k] + 1]) == kMarker
                    && isSegmentMarker(static_cast<unsigned char>(buffer[next[k] + 2]))) {
                    return {FrameEnd::CutOff, next[k]};
                }
            }
            layout.skip = 0;
            if (whole) {
                afterSegment(end);
            } else {
                // Searched from the segment's last byte: a start marker may
                // straddle where the cut-off segment ends.
                layout.part = Part::Entropy;
                entropyFrom = end - 1;
            }
            i = end;
            break;
        }
        }
    }
    return {};
}

// How the pending frame goes on from `from` (the byte after its start
// marker, or the first byte of a later delivery).
FrameEnd scanFrame(FrameCutterState& state, const std::string& buffer, size_t from)
{
    using Part = FrameLayout::Part;
    FrameLayout& layout = state.layout;
    size_t entropyFrom = from;
    if (layout.part == Part::Unknown || layout.part == Part::Segments) {
        const Part before = layout.part;
        const FrameEnd found = walkSegments(layout, buffer, state.markers, from, entropyFrom);
        if (found.kind != FrameEnd::None || found.at != npos) {
            state.markerMatch = 0;
            return found;
        }
        if (before == Part::Unknown && layout.part != Part::Unknown && layout.part != Part::Plain) {
            state.markerMatch = 0; // the carried 0xFF began a segment marker
        }
    }
    if (layout.part == Part::Unknown || layout.part == Part::Plain) {
        // Searched from where the frame's bytes of this delivery begin, as
        // if they had not been looked at: fill bytes may precede its end.
        const size_t e = findMarker(buffer, state.markers, from, kEnd, state.markerMatch);
        return e == npos ? FrameEnd {} : FrameEnd {FrameEnd::End, e};
    }
    if (layout.part == Part::Segments) {
        state.markerMatch = 0;
        return {};
    }
    if (entropyFrom != from) {
        state.markerMatch = 0;
    }
    const size_t at = findEitherMarker(buffer, state.markers, entropyFrom, state.markerMatch);
    if (at == npos) {
        return {};
    }
    return {static_cast<unsigned char>(buffer[at]) == kEnd ? FrameEnd::End : FrameEnd::CutOff, at};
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

// At most one line a second, however often a camera cuts its pictures.
void reportCutOffFrames(const FrameCutterState& state)
{
    static sys::ReportThrottle throttle;
    uint64_t total = 0;
    if (throttle.admit(total)) {
        sys::DebugPrintf("stream: a picture cut off before its end was dropped (%llu so far)",
            static_cast<unsigned long long>(state.cutOffFrames));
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
    const uint64_t cutOffBefore = state.cutOffFrames;
    receiveBuffer.append(data, n);
    markers.extend(receiveBuffer);
    // Frames are cut only while the buffer holds markers of both kinds.
    const size_t passes = std::min(markers.count(kStart), markers.count(kEnd));
    const size_t length = receiveBuffer.size();
    size_t p = 0;
    // A picture found cut off uses up no pass: the one that cut it off is
    // looked at in its place.
    const auto dropCutOff = [&](size_t at) {
        ++state.cutOffFrames;
        partialFrame.clear();
        state.awaitingStart = true;
        // The new start marker's 0xFF is just before it, or ended the last
        // delivery.
        p = at > 0 ? at - 1 : 0;
        state.markerMatch = at > 0 ? 0 : 1;
    };
    for (size_t pass = 0; pass < passes;) {
        if (state.awaitingStart) {
            const size_t s = findMarker(receiveBuffer, markers, p, kStart, state.markerMatch);
            if (s == npos) {
                break;
            }
            state.awaitingStart = false;
            state.markerMatch = 0;
            state.layout = {};
            const FrameEnd end = scanFrame(state, receiveBuffer, s + 1);
            if (end.kind == FrameEnd::CutOff) {
                dropCutOff(end.at);
                continue;
            }
            if (end.kind == FrameEnd::None) {
                const size_t taken = end.at == npos ? length : end.at;
                appendFromStart(partialFrame, receiveBuffer, s, taken - 1);
                p = taken;
                break;
            }
            partialFrame.clear();
            appendFromStart(partialFrame, receiveBuffer, s, end.at);
            state.awaitingStart = true;
            state.markerMatch = 0;
            p = end.at;
            ++pass;
            sink(context, partialFrame, false);
            partialFrame.clear();
        } else {
            const FrameEnd end = scanFrame(state, receiveBuffer, p);
            if (end.kind == FrameEnd::CutOff) {
                dropCutOff(end.at);
                continue;
            }
            if (end.kind == FrameEnd::None) {
                // A picture's header segments may hold end markers (an
                // embedded thumbnail's): it is not over yet.
                const size_t taken = end.at == npos ? length : end.at;
                partialFrame.append(receiveBuffer, p, taken - p);
                p = taken;
                break;
            }
            partialFrame.append(receiveBuffer, p, end.at - p + 1);
            state.awaitingStart = true;
            state.markerMatch = 0;
            p = end.at;
            ++pass;
            sink(context, partialFrame, true);
            partialFrame.clear();
        }
    }
    receiveBuffer.erase(0, p);
    markers.removeFront(p);
    enforceLimit(state, receiveBuffer, partialFrame, limit);
    if (state.cutOffFrames != cutOffBefore) {
        reportCutOffFrames(state);
    }
}

} // namespace wifi
