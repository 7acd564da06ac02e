/*
 * Connects TerminationSignals to Qt's event loop: a QSocketNotifier on the pipe's read end fires
 * when the handler writes a byte, and the callback then gets the recorded signal.
 */
#include "platform/system/qt/qt_termination.h"

namespace sys {

TerminationNotifier::TerminationNotifier(TerminationSignals& termination, std::function<void(int)> onSignal)
    : termination_(termination)
    , onSignal_(std::move(onSignal))
{
    if (termination_.readFd() < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(termination_.readFd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        // take() empties the pipe so the notifier stops firing until another byte comes; zero
        // means no signal was recorded.
        if (const int sig = termination_.take()) {
            onSignal_(sig);
        }
    });
}

} // namespace sys
