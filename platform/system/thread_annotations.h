// Clang's thread-safety analysis: which lock guards which field, which
// functions expect a lock held by their caller. The clang build checks these
// rules at compile time (-Wthread-safety); other compilers read them as
// comments.
#pragma once

#include <chrono>
#include <condition_variable>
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

// Holds a Mutex for its scope. It may be let go for a while (unlock, then
// lock again), for work that must not hold it.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex)
        : mutex_(mutex)
    {
        mutex_.lock();
    }
    ~MutexLock() RELEASE()
    {
        if (held_) {
            mutex_.unlock();
        }
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() RELEASE()
    {
        mutex_.unlock();
        held_ = false;
    }
    void lock() ACQUIRE()
    {
        mutex_.lock();
        held_ = true;
    }

private:
    friend class CondVar;
    Mutex& mutex_;
    bool held_ = true;
};

// A condition variable for a Mutex, waited on with a MutexLock held. The
// waits take no predicate: the caller loops on its condition, where the
// analysis sees the lock held.
class CondVar {
public:
    void wait(MutexLock& held) { cv_.wait(held.mutex_); }
    // False when the time ran out.
    template <class Clock, class Duration>
    bool waitUntil(MutexLock& held, const std::chrono::time_point<Clock, Duration>& until)
    {
        return cv_.wait_until(held.mutex_, until) == std::cv_status::no_timeout;
    }
    template <class Rep, class Period>
    bool waitFor(MutexLock& held, const std::chrono::duration<Rep, Period>& period)
    {
        return cv_.wait_for(held.mutex_, period) == std::cv_status::no_timeout;
    }
    void notifyOne() { cv_.notify_one(); }
    void notifyAll() { cv_.notify_all(); }

private:
    std::condition_variable_any cv_;
};

} // namespace sys
