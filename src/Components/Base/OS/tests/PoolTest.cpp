#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include "Base/OS/Mutex.h"
#include "Base/OS/Pool.h"
#include "Base/Utility/Error.h"
#include "Base/Utility/Progress.h"
#include "Base/Utility/ThreadPool.h"
#include "ThreadStartFailure.h"

namespace {

using krUtil::ThreadPool;

// Leaves no pool installed, whatever a test did.
class PoolTest : public ::testing::Test {
protected:
    void TearDown() override { ThreadPool::install(nullptr); }
};

// Records the calls a pool makes.
class RecordingAlg : public krUtil::ThreadedAlg {
public:
    void initialize(int numThreads) override
    {
        initCount++;
        initThreads = numThreads;
        initOnCaller = pthread_equal(pthread_self(), caller);
    }
    void execute(int threadIndex, int numThreads) override
    {
        std::lock_guard<std::mutex> g(lock);
        indices.push_back(threadIndex);
        threadCounts.insert(numThreads);
        if (threadIndex == 0)
            zeroOnCaller = pthread_equal(pthread_self(), caller);
        nestedThreads.insert(ThreadPool::get().numThreads());
    }
    void finalize() override
    {
        finalizeCount++;
        executedBeforeFinalize = static_cast<int>(indices.size());
    }

    pthread_t caller = pthread_self();
    int initCount = 0, initThreads = 0, finalizeCount = 0, executedBeforeFinalize = -1;
    bool initOnCaller = false, zeroOnCaller = false;
    std::mutex lock;
    std::vector<int> indices;
    std::set<int> threadCounts, nestedThreads;
};

class ChunkCounter : public krUtil::ThreadedChunkAlg {
public:
    explicit ChunkCounter(int n) : runs(n > 0 ? n : 1)
    {
        setNumChunks(n);
        for (auto& r : runs)
            r = 0;
    }
    void initialize(int numThreads) override { initThreads = numThreads; }
    void execute(int chunk, int threadIndex, int numThreads) override
    {
        ++runs[chunk];
        if (threadIndex < 0 || threadIndex >= numThreads)
            ++badIndex;
    }
    void finalize() override { ++finalized; }

    std::vector<std::atomic<int>> runs;
    std::atomic<int> badIndex{0};
    int initThreads = 0, finalized = 0;
};

}  // namespace

TEST_F(PoolTest, ThreadedAlgRunsEveryShareOnceWithShareZeroOnTheCaller)
{
    krThread::Pool pool(4);
    EXPECT_EQ(pool.numThreads(), 4);
    RecordingAlg alg;
    pool.execute(alg);
    EXPECT_EQ(alg.initCount, 1);
    EXPECT_EQ(alg.initThreads, 4);
    EXPECT_TRUE(alg.initOnCaller);
    std::multiset<int> seen(alg.indices.begin(), alg.indices.end());
    EXPECT_EQ(seen, (std::multiset<int>{0, 1, 2, 3}));
    EXPECT_EQ(alg.threadCounts, (std::set<int>{4}));
    EXPECT_TRUE(alg.zeroOnCaller);
    EXPECT_EQ(alg.finalizeCount, 1);
    EXPECT_EQ(alg.executedBeforeFinalize, 4);
    // Work started from inside running work sees the built-in pool.
    EXPECT_EQ(alg.nestedThreads, (std::set<int>{1}));
}

TEST_F(PoolTest, ChunkAlgRunsEachChunkExactlyOnce)
{
    krThread::Pool pool(4);
    for (int n : {0, 1, 3, 10, 1000}) {
        ChunkCounter alg(n);
        pool.execute(alg);
        EXPECT_EQ(alg.initThreads, 4);
        EXPECT_EQ(alg.finalized, 1);
        EXPECT_EQ(alg.badIndex.load(), 0);
        for (int c = 0; c < n; ++c)
            EXPECT_EQ(alg.runs[c].load(), 1) << "chunk " << c << " of " << n;
    }
}

TEST_F(PoolTest, RunningWorkUninstallsThePoolAndRestoresWhatWasInstalled)
{
    krThread::Pool pool(3);
    RecordingAlg first;
    pool.execute(first);
    // Running a pool that was never installed leaves nothing installed.
    EXPECT_EQ(&ThreadPool::get(), &ThreadPool::getSingleThreadedPool());

    ThreadPool::install(&pool);
    RecordingAlg second;
    ThreadPool::get().execute(second);
    EXPECT_EQ(second.nestedThreads, (std::set<int>{1}));
    EXPECT_EQ(&ThreadPool::get(), &pool);
}

TEST_F(PoolTest, AcquireAndReleaseInstallAndRestore)
{
    krThread::Pool pool(2);
    pool.release();  // installs it
    EXPECT_EQ(&ThreadPool::get(), &pool);
    pool.acquire();
    EXPECT_EQ(&ThreadPool::get(), &ThreadPool::getSingleThreadedPool());
    pool.release();
    EXPECT_EQ(&ThreadPool::get(), &pool);

    krThread::Pool other(2);
    other.acquire();  // takes `pool` out and puts it back
    other.release();
    EXPECT_EQ(&ThreadPool::get(), &pool);
}

TEST_F(PoolTest, ADestroyedPoolIsNoLongerInstalled)
{
    {
        krThread::Pool pool(2);
        pool.release();
        EXPECT_EQ(&ThreadPool::get(), &pool);
    }
    EXPECT_EQ(&ThreadPool::get(), &ThreadPool::getSingleThreadedPool());
    EXPECT_EQ(ThreadPool::get().numThreads(), 1);
}

TEST_F(PoolTest, OneThreadRunsEverythingOnTheCaller)
{
    for (int n : {1, 0, -3}) {
        krThread::Pool pool(n);  // 0 and below give one thread
        EXPECT_EQ(pool.numThreads(), 1);
        RecordingAlg alg;
        pool.execute(alg);
        EXPECT_EQ(alg.indices, (std::vector<int>{0}));
        EXPECT_TRUE(alg.zeroOnCaller);
        ChunkCounter chunks(5);
        pool.execute(chunks);
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(chunks.runs[c].load(), 1);
    }
}

TEST_F(PoolTest, ManyJobsInARowReuseTheWorkers)
{
    krThread::Pool pool(4);
    struct Sum : krUtil::ThreadedChunkAlg {
        std::vector<int> data;
        std::vector<long> partial;
        long total = 0;
        void initialize(int numThreads) override { partial.assign(size_t(numThreads), 0); }
        void execute(int chunk, int threadIndex, int) override
        {
            const int n = static_cast<int>(data.size());
            for (int i = getBeginIndex(chunk, getNumChunks(), n); i < getEndIndex(chunk, getNumChunks(), n); ++i)
                partial[size_t(threadIndex)] += data[size_t(i)];
        }
        void finalize() override
        {
            total = 0;
            for (long p : partial)
                total += p;
        }
    };
    for (int job = 0; job < 500; ++job) {
        Sum s;
        s.data.assign(size_t(job + 1), 1);
        s.setNumChunks(7);
        pool.execute(s);
        ASSERT_EQ(s.total, job + 1);
    }
}

TEST_F(PoolTest, WorkersAndCallerThatFellAsleepAreWoken)
{
    // Idle workers spin a little and then sleep, and so does a caller whose
    // workers take long: pauses longer than the spin, on both sides, must
    // still hand every share out and bring the caller back.
    auto busy = [](int micros) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
        while (std::chrono::steady_clock::now() < end) {
        }
    };
    krThread::Pool pool(4);
    struct Slow : krUtil::ThreadedAlg {
        std::function<void(int)> wait;
        std::atomic<int> shares{0};
        void execute(int threadIndex, int) override
        {
            if (threadIndex != 0)
                wait(400);
            ++shares;
        }
    };
    for (int round = 0; round < 6; ++round) {
        if (round % 2)
            busy(400);  // the workers fall asleep between jobs
        Slow alg;
        alg.wait = busy;
        pool.execute(alg);
        ASSERT_EQ(alg.shares.load(), 4) << "round " << round;
    }
}

TEST_F(PoolTest, AnErrorOnTheCallingThreadLeavesThePoolUsable)
{
    krThread::Pool pool(3);
    ThreadPool::install(&pool);
    struct Throwing : krUtil::ThreadedAlg {
        void execute(int threadIndex, int) override
        {
            if (threadIndex == 0)
                throw std::runtime_error("boom");
        }
    } bad;
    EXPECT_THROW(pool.execute(bad), std::runtime_error);
    EXPECT_EQ(&ThreadPool::get(), &pool);
    RecordingAlg alg;
    pool.execute(alg);
    EXPECT_EQ(alg.indices.size(), 3u);
}

// Memory that runs out on a worker fails the work on the thread that asked
// for it (before: the worker's thread ended the program); each kind of
// work, and the pool serves the next.
TEST_F(PoolTest, AnErrorOnAWorkerFailsOnTheCallerAndLeavesThePoolUsable)
{
    krThread::Pool pool(3);
    ThreadPool::install(&pool);
    struct ThrowingAlg : krUtil::ThreadedAlg {
        void execute(int threadIndex, int) override
        {
            if (threadIndex == 2)
                throw std::bad_alloc();
        }
    } alg;
    struct ThrowingChunks : krUtil::ThreadedChunkAlg {
        std::atomic<int> done{0};
        void execute(int chunk, int threadIndex, int) override
        {
            if (chunk == 5 && threadIndex != 0)
                throw std::bad_alloc();
            if (chunk == 5)
                throw std::runtime_error("chunk 5 on the caller");
            ++done;
        }
    } chunks;
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(pool.execute(alg), std::bad_alloc);
        EXPECT_THROW(pool.execute(chunks), std::exception);
        EXPECT_EQ(&ThreadPool::get(), &pool);
        RecordingAlg good;
        pool.execute(good);
        EXPECT_EQ(good.indices.size(), 3u);
    }
}

TEST_F(PoolTest, AWorkerThatCannotStartMakesTheConstructorThrow)
{
    krThreadTest::failThreadStarts(1, 2);  // the third worker fails
    try {
        krThread::Pool pool(4);
        krThreadTest::resetThreadStarts();
        FAIL() << "no error thrown";
    }
    catch (const krUtil::Error& e) {
        krThreadTest::resetThreadStarts();
        EXPECT_EQ(e.num(), 1);
        EXPECT_NE(std::string(e.message()).find("_beginthread() failed"), std::string::npos);
    }
    // The two started workers ended; a pool can be made again.
    krThread::Pool pool(2);
    RecordingAlg alg;
    pool.execute(alg);
    EXPECT_EQ(alg.indices.size(), 2u);
}

TEST_F(PoolTest, CancellationIsAskedOnThreadZeroAndSeenByAll)
{
    krThread::Pool pool(4);
    krUtil::Progress progress;
    int checks = 0;  // the check-cancel listener runs on the calling thread only
    const pthread_t caller = pthread_self();
    bool listenerOnCaller = true;
    struct Listener {
        int* checks;
        bool* onCaller;
        pthread_t caller;
        void check(krUtil::Progress& p)
        {
            ++*checks;
            *onCaller = *onCaller && pthread_equal(pthread_self(), caller);
            p.cancel();
        }
    } listener{&checks, &listenerOnCaller, caller};
    progress.getSigCheckCancel().connect(&listener, &Listener::check);

    struct Honouring : krUtil::ThreadedChunkAlg {
        std::atomic<int> calls{0};
        void execute(int, int threadIndex, int) override
        {
            ++calls;
            cancelled(threadIndex);
        }
    } alg;
    alg.setProgress(&progress);
    alg.setNumChunks(1000);
    pool.execute(alg);
    // The pool does not stop early: every chunk is still handed out.
    EXPECT_EQ(alg.calls.load(), 1000);
    EXPECT_TRUE(listenerOnCaller);
    EXPECT_LE(checks, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(alg.cancelled(i));
}
