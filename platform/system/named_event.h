// A name that marks a running program, visible to every process of the
// machine: an abstract-namespace Unix socket bound under that name. The
// kernel releases it when the process ends, however it ends.
#pragma once

#include <string>

namespace sys {

class NamedEvent {
public:
    explicit NamedEvent(const std::string& name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // True when this process holds the name; false when another process
    // held it already (or no socket could be made). Nothing depends on it.
    bool owned() const { return fd_ >= 0; }
    bool alreadyExisted() const { return alreadyExisted_; }

private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
};

} // namespace sys
