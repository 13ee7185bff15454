/*
 * Checks how a Thread's start, sync and join fit together, and that ThreadIdentity keeps a
 * separate role for each thread. Worker is the body used: it counts its runs and can meet its
 * starter once in the middle.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Kernel/Support/Thread.h"

using epSupport::ThreadIdentity;

namespace {

class Worker : public epSupport::Thread {
public:
    std::atomic<int> step{0};
    std::atomic<int> bodies{0};
    // Whether the body waits for a sync() from the starter. With false it runs straight through,
    // so the restart test needs no matching sync.
    bool meet = true;
    std::mutex m;
    std::condition_variable cv;

protected:
    void run() override
    {
        step = 1;  // start has not returned before this is seen
        if (meet) {
            sync();
            step = 2;
        }
        // Counting under the mutex means a waiter cannot check the count, miss this notification
        // and then sleep for good.
        std::lock_guard<std::mutex> lock(m);
        ++bodies;
        cv.notify_all();
    }
};

}  // namespace

TEST(SupportThread, StartSyncJoin)
{
    Worker w;
    EXPECT_STREQ(w.getName().asChar(), "Anonymous");
    w.setName("worker");
    EXPECT_STREQ(w.getName().asChar(), "worker");
    w.start();
    // The body has passed its rendezvous; it waits for our sync.
    w.sync();
    w.join();
    // Step 2 is set only behind the body's own sync(), so it proves the two sides met.
    EXPECT_EQ(w.step.load(), 2);
    EXPECT_EQ(w.bodies.load(), 1);
}

TEST(SupportThread, NeverStartedReturnsAtOnce)
{
    Worker w;
    w.sync();
    w.join();
    EXPECT_EQ(w.bodies.load(), 0);
}

TEST(SupportThread, RestartWithoutJoinWarnsOnce)
{
    Worker w;
    w.meet = false;
    testing::internal::CaptureStderr();
    w.start();
    // The first body has not been joined, so this start warns and gives up the hold on it; join()
    // below then covers the second body alone.
    w.start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning: epSupport::Thread restarted without join.\n");
    w.join();
    // The first body is no longer joinable; wait until it is done too.
    std::unique_lock<std::mutex> lock(w.m);
    w.cv.wait(lock, [&] { return w.bodies.load() == 2; });
    // The next body takes the same mutex, so holding it here would leave join() waiting forever.
    lock.unlock();
    // Started again after a join: no warning.
    testing::internal::CaptureStderr();
    w.start();
    w.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(w.bodies.load(), 3);
}

TEST(ThreadIdentity, RolesArePerThread)
{
    std::thread fresh([] {
        EXPECT_EQ(ThreadIdentity::getThreadId(), ThreadIdentity::kUnassigned);
        EXPECT_FALSE(ThreadIdentity::isMainThread());
        EXPECT_FALSE(ThreadIdentity::isKernelThread());
        EXPECT_FALSE(ThreadIdentity::isGUIThread());
        ThreadIdentity::setThreadId(ThreadIdentity::kKernel);
        EXPECT_TRUE(ThreadIdentity::isKernelThread());
        EXPECT_FALSE(ThreadIdentity::isMainThread());
    });
    fresh.join();
    // The kernel role set inside the other thread has not reached this one.
    EXPECT_EQ(ThreadIdentity::getThreadId(), ThreadIdentity::kUnassigned);
    ThreadIdentity::setThreadId(ThreadIdentity::kGUI);
    EXPECT_TRUE(ThreadIdentity::isGUIThread());
    std::thread other([] { EXPECT_EQ(ThreadIdentity::getThreadId(), ThreadIdentity::kUnassigned); });
    other.join();
    // Restores the role, because later tests may run on this same thread.
    ThreadIdentity::setThreadId(ThreadIdentity::kUnassigned);
}
