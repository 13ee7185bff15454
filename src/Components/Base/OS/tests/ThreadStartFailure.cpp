#include "ThreadStartFailure.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> s_skip{0};
std::atomic<int> s_fail{0};

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn realCreate()
{
    // A sanitizer linked into the program (clang's runtimes are static)
    // wraps pthread_create under this name; the next definition after the
    // program's own would be the C library's, and the sanitizer would never
    // learn of the thread.
    static const CreateFn fn = [] {
        if (void* wrapped = dlsym(RTLD_DEFAULT, "__interceptor_pthread_create"))
            return reinterpret_cast<CreateFn>(wrapped);
        return reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    }();
    return fn;
}

bool shouldFail()
{
    if (s_fail.load() <= 0)
        return false;
    if (s_skip.load() > 0) {
        --s_skip;
        return false;
    }
    return s_fail.fetch_sub(1) > 0;
}

}  // namespace

namespace krThreadTest {

void failThreadStarts(int count, int skip)
{
    s_skip = skip;
    s_fail = count;
}

void resetThreadStarts()
{
    s_fail = 0;
    s_skip = 0;
}

}  // namespace krThreadTest

// Visible, so that the libraries bind to this definition first.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    if (shouldFail())
        return EAGAIN;
    return realCreate()(thread, attr, start, arg);
}
