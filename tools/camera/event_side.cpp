/*
 * Runs the event channel on its own thread. start binds and listens, opens a non-blocking wake
 * pipe and only then launches run, which polls the listener and the pipe and serves each accepted
 * connection to its end before accepting the next. send and closeConnection queue a byte, or -1
 * for close, under lock_ and write to the pipe; serve takes the queue and acts on it, while run,
 * between connections, throws it away. The thread leaves its loop only once state_.quitting is
 * set, so that flag must be set before stop is called or the join waits.
 */
#include "tools/camera/event_side.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace camera {

bool EventSide::start(std::string& error)
{
    sockaddr_in address;
    if (!listenAddress(state_.options.address, state_.options.eventPort, address, error)) {
        return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A failed socket, bind or listen all give this one message; a descriptor opened so far is
    // left for stop to close.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 4) != 0) {
        error
            = "cannot listen for events on " + state_.options.address + ":" + std::to_string(state_.options.eventPort);
        return false;
    }
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    // With eventPort 0 this is the port the kernel picked.
    port_ = ntohs(bound.sin_port);
    int pipe[2];
    // Non-blocking, so the drain loops end when the pipe is empty and a wake written into a full
    // pipe fails instead of holding up the sender.
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "no pipe";
        return false;
    }
    wakeRead_ = pipe[0];
    wakeWrite_ = pipe[1];
    thread_ = std::thread([this] { run(); });
    return true;
}

void EventSide::stop()
{
    // Join only a started thread; the descriptors are closed after the join, so none is closed
    // under the thread's poll.
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    for (int* fd : {&listener_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void EventSide::send(int byte)
{
    {
        sys::MutexLock guard(lock_);
        commands_.push_back(byte);
    }
    wake();
}

void EventSide::closeConnection()
{
    // -1 is the close marker, since no byte to send is negative.
    send(-1);
}

void EventSide::wake()
{
    const char one = 1;
    // A failed write is ignored: any byte already in the pipe is enough to wake the poll.
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &one, 1);
}

void EventSide::run()
{
    while (!state_.quitting.load()) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // An interrupted poll simply polls again, without looking at revents.
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) { }
            // Commands that come while nobody is connected are dropped.
            sys::MutexLock guard(lock_);
            commands_.clear();
        }
        if (fds[0].revents & POLLIN) {
            // While serve runs, further connections wait in the listen backlog of 4.
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                serve(connection);
                ::close(connection);
            }
        }
    }
}

void EventSide::serve(int connection)
{
    using Clock = std::chrono::steady_clock;
    say("event-connected");
    const auto connected = Clock::now();
    size_t scheduled = 0;
    uint64_t keepAlives = 0;
    const auto& schedule = state_.options.eventSchedule;
    const int closeAfter = state_.options.eventCloseAfterMs;
    const auto closeAt = connected + std::chrono::milliseconds(closeAfter);
    const auto millisecondsUntil = [](Clock::time_point due) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        // Overdue times give 0, so poll returns at once instead of waiting for ever.
        return static_cast<int>(std::max<long long>(0, left));
    };
    while (!state_.quitting.load()) {
        int timeout = -1;
        // Entries are taken in list order, so only the next one sets the timeout.
        if (scheduled < schedule.size()) {
            timeout = millisecondsUntil(connected + std::chrono::milliseconds(schedule[scheduled].first));
        }
        if (closeAfter >= 0) {
            const int left = millisecondsUntil(closeAt);
            // A timeout of -1 means no scheduled byte is pending, so the close time alone decides.
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        // The close is checked before the schedule, so a byte due at the same moment as the close
        // is not sent.
        if (closeAfter >= 0 && Clock::now() >= closeAt) {
            say("event-closed");
            return;
        }
        while (scheduled < schedule.size()
            && Clock::now() >= connected + std::chrono::milliseconds(schedule[scheduled].first)) {
            // Only the low eight bits of the scheduled value go out.
            const auto byte = static_cast<unsigned char>(schedule[scheduled++].second);
            ::send(connection, &byte, 1, MSG_NOSIGNAL);
            say("event-sent " + std::to_string(byte));
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) { }
            // The whole queue is swapped out at once, so lock_ is held only for the swap, not for
            // the sends.
            std::deque<int> commands;
            {
                sys::MutexLock guard(lock_);
                commands.swap(commands_);
            }
            for (int command : commands) {
                // Commands behind a close in the same batch are dropped with the local copy.
                if (command < 0) {
                    say("event-closed");
                    return;
                }
                const auto byte = static_cast<unsigned char>(command);
                ::send(connection, &byte, 1, MSG_NOSIGNAL);
                say("event-sent " + std::to_string(command));
            }
        }
        // A hang-up or error is passed to recv, whose 0 or -1 ends the connection.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            unsigned char bytes[256];
            const ssize_t n = ::recv(connection, bytes, sizeof bytes, 0);
            if (n <= 0) {
                say("event-closed");
                return;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == 100) {
                    say("keepalive " + std::to_string(++keepAlives));
                } else {
                    say("event-byte " + std::to_string(bytes[i]));
                }
            }
        }
    }
}

} // namespace camera
