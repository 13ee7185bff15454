#include <gtest/gtest.h>

#include <pthread.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Base/OS/Mutex.h"
#include "Base/OS/Thread.h"
#include "Base/Utility/Signal.h"
#include "ThreadStartFailure.h"

namespace {

struct Recorder {
    std::vector<int> order;
    std::vector<pthread_t> threads;
    void first()
    {
        order.push_back(1);
        threads.push_back(pthread_self());
    }
    void second()
    {
        order.push_back(2);
        threads.push_back(pthread_self());
    }
};

void addOne(void* p)
{
    ++*static_cast<int*>(p);
}

void postSemaphore(void* p)
{
    static_cast<krThread::Semaphore*>(p)->post();
}

}  // namespace

TEST(Thread, WaitOnANeverStartedThreadIsError2)
{
    krThread::Thread t(&addOne, nullptr);
    krUtil::Error e = t.wait();
    EXPECT_EQ(e.num(), 2);
    EXPECT_STREQ(e.message(), "cannot wait for a stopped thread");
}

TEST(Thread, FunctionRunsWithItsArgumentAndJoinsOnce)
{
    int value = 41;
    krThread::Thread t(&addOne, nullptr);
    t.setArg(&value);
    ASSERT_FALSE(t.start());
    EXPECT_FALSE(t.wait());
    EXPECT_EQ(value, 42);
    EXPECT_EQ(t.wait().num(), 2);
    // A thread object is started once.
    EXPECT_EQ(t.start().num(), 3);
}

TEST(Thread, BodySignalRunsEverySlotNewestFirstOnTheNewThread)
{
    Recorder rec;
    krThread::Thread t;
    t.getSignal().connect(&rec, &Recorder::first);
    t.getSignal().connect(&rec, &Recorder::second);
    ASSERT_FALSE(t.start());
    ASSERT_FALSE(t.wait());
    ASSERT_EQ(rec.order, (std::vector<int>{2, 1}));
    EXPECT_TRUE(pthread_equal(rec.threads[0], rec.threads[1]));
    EXPECT_FALSE(pthread_equal(rec.threads[0], pthread_self()));
}

TEST(Thread, DestroyingARunningThreadDetachesIt)
{
    krThread::Semaphore go(0), done(0);
    struct Args {
        krThread::Semaphore* go;
        krThread::Semaphore* done;
    } args{&go, &done};
    {
        krThread::Thread t(
            [](void* p) {
                Args* a = static_cast<Args*>(p);
                a->go->wait();
                a->done->post();
            },
            &args);
        ASSERT_FALSE(t.start());
        krThread::Thread copy(t);  // a second handle changes nothing
    }
    go.post();
    done.wait();
}

TEST(Thread, CreateThreadStartsADetachedThread)
{
    krThread::Semaphore done(0);
    EXPECT_EQ(krThread_CreateThread(&postSemaphore, &done), 1);
    done.wait();
}

TEST(Thread, AFailedStartReportsTheSystemText)
{
    int value = 0;
    krThread::Thread t(&addOne, &value);
    krThreadTest::failThreadStarts(1);
    krUtil::Error e = t.start();
    krThreadTest::resetThreadStarts();
    EXPECT_EQ(e.num(), 1);
    EXPECT_EQ(std::string(e.message()), std::string("_beginthread() failed: ") + std::strerror(EAGAIN));
    EXPECT_EQ(t.wait().num(), 2);

    krThreadTest::failThreadStarts(1);
    EXPECT_EQ(krThread_CreateThread(&addOne, &value), 0);
    krThreadTest::resetThreadStarts();
    EXPECT_EQ(value, 0);
}

TEST(Thread, AFailedStartFreesTheBodySignal)
{
    // The slots' functors belong to the signal; ASan reports a leak if the
    // failed start dropped it.
    Recorder rec;
    krThread::Thread t;
    t.getSignal().connect(&rec, &Recorder::first);
    krThreadTest::failThreadStarts(1);
    EXPECT_TRUE(t.start());
    krThreadTest::resetThreadStarts();
    EXPECT_TRUE(rec.order.empty());
}

namespace {

// Threads that hold on until all have told their stacks, so that no two
// share one: the system keeps the stacks of ended threads for new ones.
struct ThreadStacksHeld {
    static constexpr int kThreads = 8;
    std::vector<size_t> sizes = std::vector<size_t>(kThreads, 0);
    std::atomic<int> next{0};
    krThread::Semaphore told, go;
};

void threadStackTold(void* p)
{
    auto* held = static_cast<ThreadStacksHeld*>(p);
    const int me = held->next++;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &held->sizes[size_t(me)]);
        pthread_attr_destroy(&attr);
    }
    held->told.post();
    held->go.wait();
}

// The smallest stack of threads started together, 0 when one did not start.
size_t smallestThreadStack()
{
    ThreadStacksHeld held;
    std::vector<std::unique_ptr<krThread::Thread>> threads;
    for (int i = 0; i < ThreadStacksHeld::kThreads; ++i) {
        threads.push_back(std::make_unique<krThread::Thread>(&threadStackTold, nullptr));
        threads.back()->setArg(&held);
        if (threads.back()->start())
            return 0;
    }
    for (int i = 0; i < ThreadStacksHeld::kThreads; ++i)
        held.told.wait();
    for (int i = 0; i < ThreadStacksHeld::kThreads; ++i)
        held.go.post();
    for (auto& t : threads)
        t->wait();
    return *std::min_element(held.sizes.begin(), held.sizes.end());
}

}  // namespace

// Every thread's stack is reserved from a limited address space whole: on a
// machine of many cores the default stacks took the room a large page needs.
TEST(Thread, UnderAnAddressSpaceLimitAThreadTakesASmallStack)
{
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &was), 0);
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur <= (rlim_t(2) << 20))
        GTEST_SKIP() << "the default stack is small already";
    // A limit far above anything the process maps, sanitizers' shadows too:
    // finite all the same.
    rlimit limited = was;
    limited.rlim_cur = was.rlim_max != RLIM_INFINITY ? was.rlim_max : std::numeric_limits<rlim_t>::max() - 1;
    if (limited.rlim_cur == RLIM_INFINITY)
        GTEST_SKIP() << "no finite limit can be set";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const size_t told = krThread::threadStackBytes();
    const size_t under = smallestThreadStack();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &was), 0);
    EXPECT_EQ(told, size_t(2) << 20);
    EXPECT_EQ(under, size_t(2) << 20);
    EXPECT_EQ(krThread::threadStackBytes(), 0u);
    EXPECT_GT(smallestThreadStack(), size_t(2) << 20);
}
