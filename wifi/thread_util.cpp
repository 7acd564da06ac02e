#include "wifi/thread_util.h"

namespace KwLib {

ThreadUtil::~ThreadUtil()
{
    // The derived class has stopped the worker already; this only guards
    // against std::thread's terminate on a forgotten one.
    if (thread.joinable()) {
        thread.join();
    }
}

void ThreadUtil::start()
{
    if (!thread.joinable()) {
        thread = std::thread([this] { run(); });
    }
}

void ThreadUtil::stop()
{
    if (thread.joinable()) {
        interrupt();
        thread.join();
    }
}

} // namespace KwLib
