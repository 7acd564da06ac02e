// Base of the long-running workers: one thread that runs run().
//
// start() and stop() are called from one controlling thread (the
// user-interface thread). stop() asks run() to end through interrupt(), then
// joins: no thread is ever killed, and once stop() has returned the worker
// touches nothing of its owner. A derived class calls stop() in its own
// destructor, while its interrupt() and run() are still there.
#pragma once

#include <thread>

namespace KwLib {

class ThreadUtil {
public:
    ThreadUtil() = default;
    ThreadUtil(const ThreadUtil&) = delete;
    ThreadUtil& operator=(const ThreadUtil&) = delete;
    virtual ~ThreadUtil();

    // Starts a worker running run(), unless one was started and not stopped.
    virtual void start();
    // Ends the worker, if any, and waits until it has ended.
    virtual void stop();
    virtual void run() = 0;
    // A worker was started and not yet stopped (it may have returned).
    bool running() const { return thread.joinable(); }

protected:
    // Called by stop() on the controlling thread: make run() return soon.
    virtual void interrupt() { }

    std::thread thread;
};

} // namespace KwLib
