// Clang's thread-safety analysis: which lock guards which field, which
// functions expect a lock held by their caller. The clang build checks these
// rules at compile time (-Wthread-safety); other compilers read them as
// comments.
#pragma once

#include <mutex>

#if defined(__clang__)
#define ZUVA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZUVA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ZUVA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ZUVA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ZUVA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ZUVA_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRE(...) ZUVA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZUVA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ZUVA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define REQUIRES(...) ZUVA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ZUVA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) ZUVA_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS ZUVA_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace sys {

// A std::mutex that the analysis knows as a lock. It is Lockable, so
// std::unique_lock and std::condition_variable_any still take it.
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex)
        : mutex_(mutex)
    {
        mutex_.lock();
    }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

} // namespace sys
