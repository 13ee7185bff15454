#include "Base/OS/Thread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstring>

#include "Base/Utility/Signal.h"

namespace krThread {

class ThreadRecord {
public:
    ThreadRecord(void (*f)(void*), void* arg, krRTB::SignalVoid* sig) : function(f), argument(arg), signal(sig) {}
    ~ThreadRecord() { delete signal; }
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;

    void (*function)(void*);
    void* argument;
    // Owned until start() hands it to the started thread.
    krRTB::SignalVoid* signal;
    bool running = false;
    bool started = false;
    pthread_t handle{};
};

namespace {

// What the started thread owns: the body and, for a signal body, the signal.
struct StartRecord {
    void (*function)(void*);
    void* argument;
    krRTB::SignalVoid* signal;
};

// Under a limit on the address space each thread's stack is reserved from
// it whole: the default (the stack limit, 8 MB as a rule) times a thread a
// core left a many-core machine a hundred megabytes less for its pages
// than a small one. There a thread takes 2 MB, more than any of the
// program's threads uses.
constexpr size_t kThreadStackUnderLimit = size_t(2) << 20;

void* startRoutine(void* p)
{
    // The record goes before the body runs: a thread that runs until the
    // process ends must not hold it.
    StartRecord* s = static_cast<StartRecord*>(p);
    const StartRecord body = *s;
    delete s;
    if (body.function)
        body.function(body.argument);
    else if (body.signal)
        body.signal->emit();
    delete body.signal;
    return nullptr;
}

}  // namespace

Thread::Thread() : m_record(new ThreadRecord(nullptr, nullptr, new krRTB::SignalVoid)), m_owner(true) {}

Thread::Thread(void (*function)(void*), void* argument)
    : m_record(new ThreadRecord(function, argument, nullptr)), m_owner(true)
{
}

Thread::Thread(const Thread& other) : m_record(other.m_record), m_owner(false) {}

Thread::~Thread()
{
    if (!m_owner)
        return;
    if (m_record->running)
        pthread_detach(m_record->handle);
    delete m_record;
}

void Thread::setArg(void* argument)
{
    m_record->argument = argument;
}

krRTB::SignalVoid& Thread::getSignal()
{
    // After start() the body belongs to the thread; late callers get an
    // empty signal that never fires.
    if (!m_record->signal)
        m_record->signal = new krRTB::SignalVoid;
    return *m_record->signal;
}

size_t threadStackBytes()
{
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
        return 0;
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
        stack.rlim_cur <= kThreadStackUnderLimit)
        return 0;
    return kThreadStackUnderLimit;
}

krUtil::Error Thread::start()
{
    ThreadRecord& r = *m_record;
    if (r.started)
        return krUtil::Error(3, "thread started already");

    StartRecord* s = new StartRecord{r.function, r.argument, r.function ? nullptr : r.signal};
    if (!r.function)
        r.signal = nullptr;

    pthread_attr_t attr;
    const size_t stack = threadStackBytes();
    const bool attrMade = stack > 0 && pthread_attr_init(&attr) == 0;
    // A size the system does not take leaves the default.
    const bool sized = attrMade && pthread_attr_setstacksize(&attr, stack) == 0;
    const int rc = pthread_create(&r.handle, sized ? &attr : nullptr, startRoutine, s);
    if (attrMade)
        pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete s->signal;
        delete s;
        return krUtil::Error(1, "_beginthread() failed: %s", std::strerror(rc));
    }
    r.started = true;
    r.running = true;
    return krUtil::Error();
}

krUtil::Error Thread::wait()
{
    ThreadRecord& r = *m_record;
    if (!r.running)
        return krUtil::Error(2, "cannot wait for a stopped thread");
    r.running = false;
    const int rc = pthread_join(r.handle, nullptr);
    if (rc != 0) {
        // The handle is given up all the same.
        pthread_detach(r.handle);
        return krUtil::Error(1, "WaitForSingleObject() failed: %s\n", std::strerror(rc));
    }
    return krUtil::Error();
}

}  // namespace krThread

int krThread_CreateThread(void (*function)(void*), void* argument)
{
    krThread::Thread thread(function, argument);
    return thread.start() ? 0 : 1;
}
