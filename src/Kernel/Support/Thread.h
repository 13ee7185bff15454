// Named application threads that start in step with their owner, and the
// role each thread plays in the process.
#pragma once

#include <vector>

#include "Base/Utility/String.h"
#include "propwell_export.h"

namespace krThread {
class Thread;
class Barrier;
}  // namespace krThread

namespace epSupport {

class PROPWELL_API Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void setName(const krString::CString& name) { m_name = name; }
    const krString::CString& getName() const { return m_name; }

    // Returns once the new thread runs its body.
    virtual void start();
    // Meets the other side's sync; returns at once when never started.
    void sync();
    // Waits for the body to end; nothing when not started.
    virtual void join();

protected:
    virtual void run() = 0;

private:
    static void kickStart(void* self);

    krString::CString m_name;
    krThread::Thread* m_thread;
    krThread::Barrier* m_barrier;
    // Left by a restart without join: the old body may still use them, so
    // they go only with this object.
    std::vector<krThread::Thread*> m_oldThreads;
    std::vector<krThread::Barrier*> m_oldBarriers;
};

class PROPWELL_API ThreadIdentity {
public:
    enum id { kUnassigned = 0, kMain = 1, kKernel = 2, kGUI = 3 };

    static void setThreadId(id role);
    static id getThreadId();
    static bool isMainThread() { return getThreadId() == kMain; }
    static bool isKernelThread() { return getThreadId() == kKernel; }
    static bool isGUIThread() { return getThreadId() == kGUI; }

private:
    ThreadIdentity() {}
    ~ThreadIdentity() {}
};

}  // namespace epSupport
