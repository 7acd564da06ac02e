// Work handed out for later (a desktop opener that fails after it started,
// told on the interface thread) by an object that may be gone by then: the
// work runs only while its owner's Lifetime does.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>

class Lifetime {
public:
    // work, to run later only if this Lifetime still exists.
    std::function<void()> Guard(std::function<void()> work) const
    {
        return [alive = std::weak_ptr<const char>(token_), work = std::move(work)] {
            if (!alive.expired()) {
                work();
            }
        };
    }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};
