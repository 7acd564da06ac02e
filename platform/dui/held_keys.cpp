/*
 * Keeps per key whether it is held and when it was last released; Press counts a fresh press only
 * when no sign of a repeat applies, and Release records the release time.
 */
#include "platform/dui/held_keys.h"

namespace DuiLib {

bool HeldKeys::Press(int key, bool autoRepeat, uint64_t timestamp)
{
    State& state = keys_[key];
    const bool repeat
        = autoRepeat || state.down || (timestamp != 0 && state.releasedAt != 0 && timestamp == state.releasedAt);
    state.down = true;
    return !repeat;
}

void HeldKeys::Release(int key, bool autoRepeat, uint64_t timestamp)
{
    if (autoRepeat) {
        return;
    }
    State& state = keys_[key];
    state.down = false;
    state.releasedAt = timestamp;
}

} // namespace DuiLib
