// Threads: a function with an argument, or the slots connected to the
// thread's body signal, run on a thread of their own.
#pragma once

#include "Base/Utility/Error.h"
#include "Base/Utility/krTypes.h"

namespace krRTB {
class SignalVoid;
}

namespace krThread {

class ThreadRecord;

class PLINTHAR_API Thread {
public:
    // The body is the body signal: connect the work to getSignal() before
    // start(); the slots run newest first on the new thread.
    Thread();
    // The body is function(argument).
    Thread(void (*function)(void*), void* argument);
    // A second handle to the same thread; only the original owns it.
    Thread(const Thread& other);
    Thread& operator=(const Thread&) = delete;
    // A running thread is detached and runs on; the owner frees the record.
    virtual ~Thread();

    // Replaces the argument; takes effect at start().
    void setArg(void* argument);
    krRTB::SignalVoid& getSignal();

    // Error 1 when the thread cannot be started, 3 when it was started
    // before.
    krUtil::Error start();
    // Joins the thread. Error 2 when it is not running.
    krUtil::Error wait();

private:
    ThreadRecord* m_record;
    bool m_owner;
};

// The stack a thread started by Thread is given: 0 for the system's
// default; a smaller one under a limit on the process's address space.
PLINTHAR_API size_t threadStackBytes();

}  // namespace krThread

// Starts function(argument) on a detached thread; 1 on success, 0 otherwise.
extern "C" PLINTHAR_API int krThread_CreateThread(void (*function)(void*), void* argument);
