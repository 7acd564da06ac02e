/*
 * KernelDeviceIo passes each DeviceIo call on to the system call of the same name, and Xioctl
 * turns a request through any DeviceIo into 0 or the errno of its failure, retrying while a signal
 * interrupts it.
 */
#include "platform/capture/device_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace capture {

int KernelDeviceIo::open(const char* path, int flags)
{
    // O_CLOEXEC is added, so that a device descriptor is not inherited by programs the process
    // executes.
    return ::open(path, flags | O_CLOEXEC);
}

int KernelDeviceIo::close(int fd)
{
    return ::close(fd);
}

int KernelDeviceIo::ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}

void* KernelDeviceIo::mmap(size_t length, int prot, int flags, int fd, off_t offset)
{
    return ::mmap(nullptr, length, prot, flags, fd, offset);
}

int KernelDeviceIo::munmap(void* address, size_t length)
{
    return ::munmap(address, length);
}

int KernelDeviceIo::poll(int fd, short events, short& revents, int timeoutMs)
{
    pollfd entry {fd, events, 0};
    int result;
    // A wait interrupted by a signal is restarted with the full timeoutMs.
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    revents = entry.revents;
    return result;
}

int Xioctl(DeviceIo& io, int fd, unsigned long request, void* arg)
{
    int result;
    do {
        result = io.ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    // errno is read right after the failing call, before any other call can overwrite it.
    return result < 0 ? errno : 0;
}

} // namespace capture
