/*
 * Claims a machine-wide name by binding an abstract-namespace Unix socket to it, keeping the
 * descriptor open until destruction.
 */
#include "platform/system/named_event.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace sys {

NamedEvent::NamedEvent(const std::string& name)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, then the name (cut to fit).
    size_t length = std::min(name.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, name.data(), length);
    // The length covers only the leading zero byte and the copied name; padding zeros would
    // otherwise become part of the name.
    socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
        // Any other failure leaves alreadyExisted_ false and fd_ at -1.
        alreadyExisted_ = (errno == EADDRINUSE);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

NamedEvent::~NamedEvent()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace sys
