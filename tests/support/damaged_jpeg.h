// Damaged copies of a camera's JPEG frame, as a broken link, a camera's fault
// or a hostile peer may deliver them: cut short, noise, wrong or missing
// markers, impossible sizes in the header. Each decoder's tests run the same
// table and say what that decoder makes of each kind of damage.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct JpegFrame {
    std::string bytes;
    int width = 0;
    int height = 0;
};

enum class Damage {
    None, // the same picture as the whole frame
    CutShort, // the whole frame's header, its picture data ending early
    OtherSize, // a header telling another size than the whole frame's
    Oversized, // a header telling a size far beyond any camera's
    Unreadable, // no picture can be had from it
};

struct DamagedFrame {
    const char* name;
    std::string bytes;
    Damage damage;
    // The width and height its header tells, when the header can be read
    // whole.
    std::optional<std::pair<int, int>> header;
};

// The damaged copies of whole (a baseline JPEG) and a few frames that only
// look damaged. other: a whole frame of another size.
std::vector<DamagedFrame> DamagedFrames(const JpegFrame& whole, const JpegFrame& other);

} // namespace testing_support
