// The frames of a whole motion-JPEG stream seen at once, by the cutting
// rules written out plainly: the reference that the frame cutter, fed the
// same stream in pieces of any size, must agree with.
//
// A frame runs from a start marker to the next end marker after it, except
// when segments (a marker with a length) follow the start marker: then the
// segments are passed over by their lengths up to the start of scan, an end
// marker there ends the frame and a start marker cuts it off (the frame is
// dropped, and the start marker begins the next one); where no marker is
// found in place of a segment, the rest is searched as scan data. Only an
// application segment may hold a start marker, and its end marker must
// follow inside it, as with an embedded thumbnail; a marker must follow each
// segment. Where not, the frame was cut off, and the first start marker
// inside the segment that begins a picture (a segment marker follows it)
// begins the next frame; in an application segment, the first left open.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> ReferenceFrames(const std::string& stream, size_t* cutOff = nullptr)
{
    constexpr size_t npos = std::string::npos;
    const size_t n = stream.size();
    const auto u = [&](size_t k) { return static_cast<unsigned char>(stream[k]); };
    const auto find = [&](unsigned char second, size_t from) {
        return stream.find(std::string {'\xFF', static_cast<char>(second)}, from);
    };
    const auto segmentMarker = [](unsigned char c) { return c >= 0xC0 && c != 0xFF && (c < 0xD0 || c > 0xD9); };
    const auto standaloneMarker = [](unsigned char c) { return (c >= 0xD0 && c <= 0xD7) || c == 0x01; };

    // Where the frame whose start marker's 0xFF is at s ends: kind 'E' with
    // the end marker's 0xFF, 'C' (cut off) with the 0xFF of the start marker
    // that follows, or 'O' (still open at the end of the stream).
    struct Ending {
        char kind;
        size_t at;
    };
    const auto plain = [&](size_t s) -> Ending {
        const size_t e = find(0xD9, s + 1);
        return e == npos ? Ending {'O', 0} : Ending {'E', e};
    };
    const auto entropy = [&](size_t from) -> Ending {
        const size_t a = find(0xD8, from);
        const size_t e = find(0xD9, from);
        if (a == npos && e == npos) {
            return {'O', 0};
        }
        return e < a ? Ending {'E', e} : Ending {'C', a};
    };
    const auto ending = [&](size_t s) -> Ending {
        size_t i = s + 2;
        if (i >= n) {
            return {'O', 0};
        }
        if (u(i) != 0xFF) {
            return plain(s);
        }
        while (i < n && u(i) == 0xFF) {
            ++i;
        }
        if (i >= n) {
            return {'O', 0};
        }
        if (!segmentMarker(u(i))) {
            return plain(s);
        }
        unsigned char code = u(i++);
        for (;;) {
            if (i + 2 > n) {
                return {'O', 0};
            }
            const size_t length = static_cast<size_t>(u(i)) << 8 | u(i + 1);
            if (length < 2) {
                return entropy(i + 2);
            }
            const size_t end = i + length;
            if (end > n || (code != 0xDA && end == n)) {
                return {'O', 0};
            }
            std::vector<size_t> starts;
            std::vector<size_t> open; // start markers not closed by an end marker
            for (size_t k = i + 2; k + 1 < end; ++k) {
                if (u(k) == 0xFF && u(k + 1) == 0xD8) {
                    starts.push_back(k);
                    open.push_back(k);
                } else if (u(k) == 0xFF && u(k + 1) == 0xD9 && !open.empty()) {
                    open.pop_back();
                }
            }
            // Whole: only an application segment holds pictures, and they
            // have ended; a marker (or the scan's data) follows. Otherwise
            // the first start marker that begins a picture (with a segment
            // marker) begins the next; in an application segment, the first
            // left open.
            const bool application = code >= 0xE0 && code <= 0xEF;
            const bool whole = open.empty() && (application || starts.empty()) && (code == 0xDA || u(end) == 0xFF);
            const std::vector<size_t>& next = application ? open : starts;
            for (size_t k = 0; !whole && k < next.size(); ++k) {
                if (next[k] + 3 >= n) {
                    return {'O', 0};
                }
                if (u(next[k] + 2) == 0xFF && segmentMarker(u(next[k] + 3))) {
                    return {'C', next[k]};
                }
            }
            i = end;
            if (!whole) {
                return entropy(end - 1); // a start marker may straddle the segment's end
            }
            if (code == 0xDA) {
                return entropy(i);
            }
            // The next marker, after any fill bytes.
            for (;;) {
                if (i >= n) {
                    return {'O', 0};
                }
                if (u(i) != 0xFF) {
                    return entropy(i);
                }
                while (i < n && u(i) == 0xFF) {
                    ++i;
                }
                if (i >= n) {
                    return {'O', 0};
                }
                code = u(i++);
                if (code == 0xD8) {
                    return {'C', i - 2};
                }
                if (code == 0xD9) {
                    return {'E', i - 2};
                }
                if (standaloneMarker(code)) {
                    continue;
                }
                if (!segmentMarker(code)) {
                    return entropy(i - 1);
                }
                break;
            }
        }
    };

    std::vector<std::string> frames;
    size_t from = 0;
    for (;;) {
        const size_t s = find(0xD8, from);
        if (s == npos) {
            return frames;
        }
        const Ending end = ending(s);
        if (end.kind == 'O') {
            return frames;
        }
        if (end.kind == 'C') {
            if (cutOff != nullptr) {
                ++*cutOff;
            }
            from = end.at;
            continue;
        }
        frames.push_back(stream.substr(s, end.at + 2 - s));
        from = end.at + 1;
    }
}

} // namespace testing_support
