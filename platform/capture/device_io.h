// The one way to a video device: open, close, ioctl, mmap, munmap and poll.
// Every V4L2 call of the capture layer goes through here, so that the kernel
// and an emulated device answer the same calls (as v4l-utils keeps one ioctl
// wrapper that a fake plugs into).
//
// The calls behave as the system calls of the same names: -1 (MAP_FAILED for
// mmap) with errno set on failure. Implementations are safe to call from
// several threads at once (the capture thread polls and dequeues while the
// main thread may stop streaming).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace capture {

class DeviceIo {
public:
    virtual ~DeviceIo() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* address, size_t length) = 0;
    // Waits at most timeoutMs for events on fd; revents receives what
    // happened. 1 when something happened, 0 on time-out, -1 on failure.
    virtual int poll(int fd, short events, short& revents, int timeoutMs) = 0;
};

// The kernel's calls.
class KernelDeviceIo : public DeviceIo {
public:
    int open(const char* path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* address, size_t length) override;
    int poll(int fd, short events, short& revents, int timeoutMs) override;
};

// One V4L2 request through io, retried while it is interrupted by a signal.
// 0 on success, else the errno of the failure.
int Xioctl(DeviceIo& io, int fd, unsigned long request, void* arg);

} // namespace capture
