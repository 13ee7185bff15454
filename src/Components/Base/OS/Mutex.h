// Locks and other synchronisation primitives of the threading model:
// recursive mutex with its scoped lock operator, condition, counting
// semaphore, read-write lock, reusable barrier, the thread-safe reference
// count, thread-local storage keys and atomic counters.
//
// Constructors that cannot create their system object, and the destructors
// of conditions and semaphores whose object cannot be closed, throw a
// krUtil::Error by value; nothing else here throws.
#pragma once

#include <atomic>
#include <cstdint>

#include "Base/Utility/krTypes.h"

namespace krUtil {
class Interval;
}

namespace krThread {

class MutexImpl;
class ConditionImpl;
class SemaphoreImpl;
class BarrierRecord;

// Recursive lock: the holder may lock it again and unlocks it as often.
// Locked only through MutexOp (and by Condition while it waits).
class PLINTHAR_API Mutex {
public:
    // Both kinds are recursive; false asks for the kind a condition waits
    // with. Throws krUtil::Error when the lock cannot be made.
    explicit Mutex(bool useCriticalSection = true);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

private:
    friend class MutexOp;
    friend class Condition;
    friend class ConditionImpl;
    void lock();
    void unlock();

    MutexImpl* m_impl;
};

// Scoped lock operator. Construct it with unlockOnDestroy true and call
// lock() at once: the mutex is then released on every path out of the scope.
class PLINTHAR_API MutexOp {
public:
    MutexOp(Mutex& mutex, bool unlockOnDestroy) : m_mutex(mutex), m_locked(false), m_unlockOnDestroy(unlockOnDestroy) {}
    ~MutexOp()
    {
        if (m_unlockOnDestroy && m_locked)
            unlock();
    }
    MutexOp(const MutexOp&) = delete;
    MutexOp& operator=(const MutexOp&) = delete;

    void lock()
    {
        m_mutex.lock();
        m_locked = true;
    }
    void unlock()
    {
        m_mutex.unlock();
        m_locked = false;
    }
    bool isLocked() const { return m_locked; }

private:
    Mutex& m_mutex;
    bool m_locked;
    bool m_unlockOnDestroy;
};

// Condition variable with its own mutex. Hold getMutex() (through a MutexOp)
// around wait() and re-test the predicate in a loop: a thread may wake
// without a matching signal.
class PLINTHAR_API Condition {
public:
    Condition();
    // Throws when the system objects cannot be released, except while an
    // exception is already unwinding the stack.
    ~Condition() noexcept(false);
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    Mutex& getMutex();
    // Releases the mutex (all recursion levels) while waiting and holds it
    // again on return. A zero interval waits until signalled; a time-out
    // returns as if woken.
    void wait(krUtil::Interval interval);
    // Wakes one waiter; nothing when nobody waits.
    void signal();
    // Wakes every thread waiting at this moment.
    void broadcast();

private:
    ConditionImpl* m_impl;
};

// Counting semaphore.
class PLINTHAR_API Semaphore {
public:
    // Throws krUtil::Error when the count is above maxValue() or the
    // semaphore cannot be made.
    explicit Semaphore(unsigned initialCount = 0);
    ~Semaphore() noexcept(false);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void wait();
    // Takes a unit when one is there; never waits.
    bool tryWait();
    void post();
    static int32_t maxValue() { return 2147483647; }

private:
    SemaphoreImpl* m_impl;
};

// Read-write lock preferring readers: a steady stream of readers keeps a
// writer waiting. Locked through RWLockOp.
class PLINTHAR_API RWLock {
public:
    RWLock();
    ~RWLock();
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    // Unlocked reads: the value may already be stale.
    int32_t numberOfReaders() const { return m_readers.load(std::memory_order_relaxed); }
    bool hasWriter() const { return m_hasWriter.load(std::memory_order_relaxed); }

private:
    friend class RWLockOp;
    void readLock();
    void writeLock();
    void readUnlock();
    void writeUnlock();

    Condition m_condition;
    std::atomic<int32_t> m_readers;
    std::atomic<bool> m_hasWriter;
};

// Scoped read or write lock; the destructor releases what it holds.
class PLINTHAR_API RWLockOp {
public:
    // The flag is kept for callers that pass it; it changes nothing.
    RWLockOp(RWLock& lock, bool unused = true) : m_lock(lock), m_readLocked(false), m_writeLocked(false), m_flag(unused) {}
    ~RWLockOp() { unlock(); }
    RWLockOp(const RWLockOp&) = delete;
    RWLockOp& operator=(const RWLockOp&) = delete;

    void read();
    void write();
    void unlock();

private:
    RWLock& m_lock;
    bool m_readLocked;
    bool m_writeLocked;
    // Taken for the callers' argument; the lock itself has no use for it.
    [[maybe_unused]] bool m_flag;
};

// Reusable barrier for a fixed number of threads. It may be destroyed while
// the last threads of a round are still leaving wait().
class PLINTHAR_API Barrier {
public:
    explicit Barrier(int numThreads);
    ~Barrier();
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    // Returns once all numThreads threads have arrived in this round.
    void wait();

private:
    BarrierRecord* m_record;
};

// Thread-safe twin of kr::ReferenceCount: objects referenced and released
// from several threads. A new object and a copy start at 0.
class PLINTHAR_API ReferenceCount {
public:
    ReferenceCount(const ReferenceCount&) : m_count(0) {}
    ReferenceCount& operator=(const ReferenceCount&) { return *this; }

    void ref() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    // The thread whose release brings the count to 0 deletes the object.
    void unref() const
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t refs() const { return m_count.load(std::memory_order_relaxed); }

protected:
    ReferenceCount() : m_count(0) {}
    virtual ~ReferenceCount();

private:
    mutable std::atomic<int32_t> m_count;
};

// Thread-local storage. createThreadKey returns 0xFFFFFFFF when no key is
// left; a key's value is null on every thread until set there.
PLINTHAR_API unsigned createThreadKey();
PLINTHAR_API void freeThreadKey(unsigned key);
PLINTHAR_API void* getThreadSpecificValue(unsigned key);
PLINTHAR_API void setThreadSpecificValue(unsigned key, void* value);

// Full-barrier add and subtract of one; both return the new value.
inline int32_t atomicIncrement(int32_t& value)
{
    return std::atomic_ref<int32_t>(value).fetch_add(1) + 1;
}
inline int32_t atomicDecrement(int32_t& value)
{
    return std::atomic_ref<int32_t>(value).fetch_sub(1) - 1;
}

}  // namespace krThread
