#include "Base/OS/Pool.h"

#include "Base/OS/Mutex.h"
#include "Base/OS/PoolImpl.h"
#include "Base/OS/Thread.h"

#include <sched.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace krThread {

namespace {

// A worker that finished a job keeps looking for the next one this long
// before it sleeps: jobs usually come in runs, and waking a sleeping thread
// costs more than a small job. The driver waits for the end of a job the
// same way. A pool with more threads than the process may run on sleeps at
// once: there a spinning thread only keeps the one it waits for off a core.
constexpr int64_t kPoolSpinNanos = 50000;
constexpr int64_t kPoolBusyNanos = 2000;

int poolUsableCpus()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

inline void poolSpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

inline int64_t poolNowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins until done() holds, for at most spinNanos; returns whether it held.
// Past the first microseconds it yields between rounds, so that on a
// crowded machine the thread it waits for gets the core.
template <class Done>
bool poolSpinUntil(int64_t spinNanos, Done done)
{
    if (done())
        return true;
    if (spinNanos <= 0)
        return false;
    const int64_t start = poolNowNanos();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            poolSpinPause();
            if (done())
                return true;
        }
        const int64_t spent = poolNowNanos() - start;
        if (spent >= spinNanos)
            return false;
        if (spent >= kPoolBusyNanos)
            std::this_thread::yield();
    }
}

// Waits until `seq` moves on from `seen` and returns its new value. The
// sleeper count tells the driver whether a bump must wake anyone: raised
// before the last look (both sequentially consistent), so either this look
// sees the bump or the driver sees the sleeper.
uint32_t poolAwaitBump(std::atomic<uint32_t>& seq, std::atomic<int32_t>& sleepers, uint32_t seen,
                       int64_t spinNanos)
{
    uint32_t v = seen;
    if (poolSpinUntil(spinNanos, [&] { return (v = seq.load(std::memory_order_acquire)) != seen; }))
        return v;
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    while ((v = seq.load(std::memory_order_seq_cst)) == seen)
        seq.wait(seen, std::memory_order_acquire);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
    return v;
}

void poolBump(std::atomic<uint32_t>& seq, std::atomic<int32_t>& sleepers)
{
    seq.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) > 0)
        seq.notify_all();
}

}  // namespace

PoolImpl::PoolImpl(int n)
    : m_numWorkers(n > 0 ? n : 0), m_spinNanos(m_numWorkers > poolUsableCpus() ? 0 : kPoolSpinNanos), m_job(nullptr),
      m_jobArgument(nullptr), m_terminate(false), m_jobSeq(0), m_jobSleepers(0), m_fullSeq(0), m_fullSleepers(0), m_pending(0), m_driverSleeping(0)
{
    // Indices 1 .. n; worker n is W. The start records stay put while the
    // workers read them.
    m_starts.resize(size_t(m_numWorkers));
    m_threads.reserve(size_t(m_numWorkers));
    krUtil::Error failure;
    for (int i = 0; i < m_numWorkers; ++i) {
        m_starts[size_t(i)] = Start{this, i + 1};
        Thread* t = new Thread(&PoolImpl::workerMain, &m_starts[size_t(i)]);
        krUtil::Error e = t->start();
        if (e) {
            delete t;
            failure = e;
            break;
        }
        m_threads.push_back(t);
    }
    if (failure) {
        shutDown();
        throw failure;
    }
}

PoolImpl::~PoolImpl()
{
    shutDown();
}

void PoolImpl::startJob(Job job, void* argument, bool belowWOnly)
{
    m_job = job;
    m_jobArgument = argument;
    m_pending.store(belowWOnly ? m_numWorkers - 1 : m_numWorkers, std::memory_order_relaxed);
    if (!belowWOnly)
        poolBump(m_fullSeq, m_fullSleepers);
    poolBump(m_jobSeq, m_jobSleepers);
}

void PoolImpl::finishJob()
{
    if (poolSpinUntil(m_spinNanos, [this] { return m_pending.load(std::memory_order_acquire) == 0; }))
        return;
    // The worker that brings the count to 0 wakes a sleeping driver; the
    // flag and the count are paired like a worker's sleeper count and its
    // sequence.
    for (;;) {
        m_driverSleeping.store(1, std::memory_order_seq_cst);
        const int32_t left = m_pending.load(std::memory_order_seq_cst);
        if (left == 0)
            break;
        m_pending.wait(left, std::memory_order_acquire);
    }
    m_driverSleeping.store(0, std::memory_order_relaxed);
}

void PoolImpl::noteFailure(std::exception_ptr failure)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (!m_failure)
        m_failure = std::move(failure);
}

std::exception_ptr PoolImpl::takeFailure()
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    std::exception_ptr failure = std::move(m_failure);
    m_failure = nullptr;
    return failure;
}

void PoolImpl::shutDown()
{
    if (m_threads.empty())
        return;
    m_terminate = true;
    // Both sequences, so that every started worker wakes, whichever it
    // waits on.
    poolBump(m_fullSeq, m_fullSleepers);
    poolBump(m_jobSeq, m_jobSleepers);
    for (Thread* t : m_threads) {
        t->wait();
        delete t;
    }
    m_threads.clear();
}

void PoolImpl::workerMain(void* p)
{
    const Start& start = *static_cast<const Start*>(p);
    start.pool->workerLoop(start.index);
}

void PoolImpl::workerLoop(int index)
{
    const bool isW = index == m_numWorkers;
    std::atomic<uint32_t>& seq = isW ? m_fullSeq : m_jobSeq;
    std::atomic<int32_t>& sleepers = isW ? m_fullSleepers : m_jobSleepers;
    // Nothing is bumped before the constructor returns, unless a start
    // failed and the pool shuts down: then the bump ends this worker.
    uint32_t seen = 0;
    for (;;) {
        seen = poolAwaitBump(seq, sleepers, seen, m_spinNanos);
        if (m_terminate)
            return;
        m_job(m_jobArgument, index, m_numWorkers);
        if (m_pending.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            m_driverSleeping.load(std::memory_order_seq_cst))
            m_pending.notify_all();
    }
}

// ---------------------------------------------------------------------------

Pool::Pool(int numThreads)
    : krUtil::ThreadPool(numThreads < 1 ? 1 : numThreads), m_workers(nullptr), m_alg(nullptr), m_chunkAlg(nullptr),
      m_nextChunk(-1), m_taken(nullptr), m_acquired(false)
{
    m_workers = new PoolImpl(this->numThreads());
}

Pool::~Pool()
{
    uninstall(this);
    delete m_workers;
}

void Pool::acquire()
{
    m_taken = exchangeInstalled(nullptr);
    m_acquired = true;
}

void Pool::release()
{
    if (m_acquired) {
        m_acquired = false;
        install(m_taken);
        m_taken = nullptr;
    }
    else {
        install(this);
    }
}

void Pool::execute(krUtil::ThreadedAlg& alg)
{
    m_alg = &alg;
    m_chunkAlg = nullptr;
    executeAlg();
}

void Pool::execute(krUtil::ThreadedChunkAlg& alg)
{
    m_alg = nullptr;
    m_chunkAlg = &alg;
    m_nextChunk = -1;
    executeAlg();
}

void Pool::executeAlg()
{
    // Whatever was installed (this pool, normally) comes back afterwards;
    // in between, nested work sees the built-in pool.
    krUtil::ThreadPool* previous = exchangeInstalled(nullptr);
    const int n = numThreads();
    struct Restore {
        Pool* pool;
        krUtil::ThreadPool* previous;
        ~Restore()
        {
            pool->m_alg = nullptr;
            pool->m_chunkAlg = nullptr;
            install(previous);
        }
    } restore{this, previous};

    if (m_alg)
        m_alg->initialize(n);
    else
        m_chunkAlg->initialize(n);

    if (n == 1) {
        // No worker runs algorithm shares: skip the barrier round trip.
        threadExecute(0, 1);
    }
    else {
        m_workers->startJob(&Pool::threadFunc, this, true);
        try {
            threadExecute(0, n);
        }
        catch (...) {
            // The workers must be back at their gate before the error
            // leaves, or the next job would meet them mid-way.
            m_workers->finishJob();
            (void)m_workers->takeFailure();
            throw;
        }
        m_workers->finishJob();
        // What failed on a worker (memory that ran out) fails here, on the
        // thread that asked for the work.
        if (std::exception_ptr failure = m_workers->takeFailure())
            std::rethrow_exception(failure);
    }

    if (m_alg)
        m_alg->finalize();
    else
        m_chunkAlg->finalize();
}

void Pool::threadExecute(int threadIndex, int numThreads)
{
    if (m_alg) {
        m_alg->execute(threadIndex, numThreads);
        return;
    }
    krUtil::ThreadedChunkAlg& alg = *m_chunkAlg;
    const int numChunks = alg.getNumChunks();
    for (int c = atomicIncrement(m_nextChunk); c < numChunks; c = atomicIncrement(m_nextChunk))
        alg.execute(c, threadIndex, numThreads);
}

void Pool::threadFunc(void* pool, int threadIndex, int numThreads)
{
    // Run on the workers only: an exception must not end their thread.
    Pool* self = static_cast<Pool*>(pool);
    try {
        self->threadExecute(threadIndex, numThreads);
    }
    catch (...) {
        self->m_workers->noteFailure(std::current_exception());
    }
}

}  // namespace krThread
