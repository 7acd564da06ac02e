// Requests from outside to end the program: SIGTERM (kill, the session's
// end), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal or the login
// went). The program ends on them as it does on its close button, so that a
// recording is finished first, and only then ends with the signal's status,
// as a shell expects of a program that such a signal ended.
//
// The handler only notes the signal and writes one byte into a pipe (the
// self-pipe): everything else happens on the thread that watches readFd()
// (the user-interface thread, through platform/system/qt). The fatal signals
// stay with the crash handler.
//
// Threads: one object for the process, made on the main thread before other
// threads start; the signal may come on any thread.
#pragma once

namespace sys {

class TerminationSignals {
public:
    // Catches the three signals, except one that the process was started
    // with ignored (nohup, a shell's background job), which stays ignored.
    // A second object while one lives catches nothing (installed() false).
    TerminationSignals();
    // The signals' previous actions come back.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool installed() const { return installed_; }
    // Readable once a signal has come; non-blocking.
    int readFd() const { return readFd_; }
    // Empties the pipe; the first signal that came, 0 when none did. Later
    // signals (a logout sends SIGTERM and then SIGHUP) do not replace it.
    int take();
    int received() const;

private:
    bool installed_ = false;
    int readFd_ = -1;
};

// Ends the process as sig would have ended it: its default action, raised
// again, so that the parent sees the signal (a shell: 128 + sig). For a
// program that has finished its work; nothing more of it runs.
[[noreturn]] void EndWithSignal(int sig);

} // namespace sys
