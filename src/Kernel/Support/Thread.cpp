/*
 * Starts an application thread and holds the starter at a two-party barrier until the new thread
 * gets there too. start() builds a thread and barrier pair, kickStart() is the other side of that
 * first meeting, and sync() uses the same barrier for later ones. join() ends the thread, while a
 * start() without it sets the old pair aside until destruction. Separately, ThreadIdentity keeps a
 * role for each thread in a thread-specific slot.
 */
#include "Kernel/Support/Thread.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Base/OS/Mutex.h"
#include "Base/OS/Thread.h"

namespace epSupport {

Thread::Thread() : m_name("Anonymous"), m_thread(nullptr), m_barrier(nullptr) {}

Thread::~Thread()
{
    delete m_thread;
    delete m_barrier;
    for (krThread::Thread* t : m_oldThreads)
        delete t;
    for (krThread::Barrier* b : m_oldBarriers)
        delete b;
}

void Thread::kickStart(void* self)
{
    if (!self)
        return;
    Thread* t = static_cast<Thread*>(self);
    // Pairs with the wait at the end of start(), so run() does not begin before the owner has
    // reached that point.
    t->m_barrier->wait();
    t->run();
}

void Thread::start()
{
    if (m_thread) {
        std::fputs("Warning: epSupport::Thread restarted without join.\n", stderr);
        m_oldThreads.push_back(m_thread);
        m_oldBarriers.push_back(m_barrier);
    } else {
        // Joined before: the last body is over, its barrier can go.
        delete m_barrier;
    }
    m_thread = new krThread::Thread(&Thread::kickStart, this);
    // Must be in place before the thread starts, because kickStart() reads m_barrier first thing.
    // The count of 2 stands for the owner and the new thread.
    m_barrier = new krThread::Barrier(2);
    m_thread->start();
    m_barrier->wait();
}

void Thread::sync()
{
    if (m_barrier)
        m_barrier->wait();
}

void Thread::join()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    // A null m_thread tells the next start() that the body is over. The barrier stays until then
    // or until destruction.
    m_thread = nullptr;
}

namespace {

// One slot per thread that ever asked, kept until the library unloads.
struct IdentityRecord {
    IdentityRecord() : mutex(true), key(krThread::createThreadKey()) {}
    ~IdentityRecord()
    {
        for (int32_t* slot : slots)
            delete slot;
        krThread::freeThreadKey(key);
    }
    krThread::Mutex mutex;
    std::vector<int32_t*> slots;
    unsigned key;
};

IdentityRecord& record()
{
    // Built on the first call; the language makes that happen once even when several threads
    // arrive together.
    static IdentityRecord r;
    return r;
}

int32_t* slot()
{
    IdentityRecord& r = record();
    if (void* v = krThread::getThreadSpecificValue(r.key))
        return static_cast<int32_t*>(v);
    // Threads share the slots vector, so adding to it takes the lock. The lookup above reads only
    // the calling thread's own value and needs none.
    krThread::MutexOp lock(r.mutex, true);
    lock.lock();
    // Zero is kUnassigned, so a thread that never set a role reads as unassigned.
    int32_t* s = new int32_t(0);
    krThread::setThreadSpecificValue(r.key, s);
    r.slots.push_back(s);
    return s;
}

}  // namespace

void ThreadIdentity::setThreadId(id role)
{
    *slot() = role;
}

ThreadIdentity::id ThreadIdentity::getThreadId()
{
    return static_cast<id>(*slot());
}

}  // namespace epSupport
