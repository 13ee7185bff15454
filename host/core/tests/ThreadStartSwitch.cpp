#include "ThreadStartSwitch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> s_threadSwitchOn{false};
std::atomic<int> s_threadSwitchRefused{0};

using ThreadSwitchCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

ThreadSwitchCreateFn threadSwitchRealCreate()
{
    // The sanitizers' runtime (static with clang) wraps pthread_create under
    // this name; past the program's own definition would be the C library's,
    // and the sanitizer would never learn of the thread.
    static const ThreadSwitchCreateFn fn = [] {
        if (void* wrapped = dlsym(RTLD_DEFAULT, "__interceptor_pthread_create"))
            return reinterpret_cast<ThreadSwitchCreateFn>(wrapped);
        return reinterpret_cast<ThreadSwitchCreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    }();
    return fn;
}

} // namespace

namespace krHostThreadTest {

void setThreadStartsFail(bool fail)
{
    s_threadSwitchOn = fail;
}

int refusedThreadStarts()
{
    return s_threadSwitchRefused.load();
}

} // namespace krHostThreadTest

// Visible, so that the toolkit's libraries bind to this definition first.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                                    void* (*start)(void*), void* arg)
{
    if (s_threadSwitchOn.load()) {
        ++s_threadSwitchRefused;
        return EAGAIN;
    }
    return threadSwitchRealCreate()(thread, attr, start, arg);
}
