// Hands the termination signals to the user-interface thread: the callback
// runs there, in the message loop, once for each burst of signals.
#pragma once

#include "platform/system/termination.h"

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace sys {

class TerminationNotifier {
public:
    // termination must outlive this object. onSignal gets the first signal
    // that came. Nothing is watched when termination caught none.
    TerminationNotifier(TerminationSignals& termination, std::function<void(int)> onSignal);

private:
    TerminationSignals& termination_;
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace sys
