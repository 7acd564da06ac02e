// Which keys of a window are held down, so that a held key presses once
// whatever the window system says of its repeats.
//
// The X server repeats a held key as release and press pairs; Qt flags a
// pair as auto-repeat only when it sees both at once, and on a busy or
// remote server it often does not (a bare window on Xvfb flagged 8 of 23).
// A pair the server made shares one timestamp, which no release and press by
// a hand ever do: such a press is a repeat too. Servers that repeat with
// presses alone are covered by the key being held.
//
// One window's keys, on its thread.
#pragma once

#include <cstdint>
#include <map>

namespace DuiLib {

class HeldKeys {
public:
    // A press of key: true when it begins a press (the key was up), false
    // for a repeat of a held key. timestamp: the window system's time of the
    // event in milliseconds, 0 where it tells none.
    bool Press(int key, bool autoRepeat, uint64_t timestamp);
    // A release of key; one flagged as auto-repeat leaves the key held.
    void Release(int key, bool autoRepeat, uint64_t timestamp);
    // The window lost the keyboard: releases it will not see.
    void Clear() { keys_.clear(); }

private:
    struct State {
        bool down = false;
        uint64_t releasedAt = 0; // of the last release; 0 when it told none
    };
    std::map<int, State> keys_;
};

} // namespace DuiLib
