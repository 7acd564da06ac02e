// The messaging seam between workers and windows.
//
// A window handle is a message target. Any thread may post or send to it:
// - PostMessage queues the message and returns at once.
// - SendMessage returns only after the target's handler has run and yields
//   the handler's result; from the target's own thread it calls the handler
//   directly.
// Windows implement MessageTarget on top of the toolkit's event loop
// (platform/dui); tests stand a recording target in for a window.
#pragma once

#include "platform/system/types.h"

namespace sys {

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual bool Post(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Whether the target takes no more messages (a window that is closing
    // or gone): what would wait for it answers at once instead.
    virtual bool IsClosing() const { return false; }
};

} // namespace sys

using HWND = sys::MessageTarget*;

namespace sys {

// Both accept a null handle: posting then fails and sending yields 0, as
// they do for a window that does not exist.
inline bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return hwnd != nullptr && hwnd->Post(msg, wParam, lParam);
}

inline LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return hwnd != nullptr ? hwnd->Send(msg, wParam, lParam) : 0;
}

} // namespace sys
