// The worker set of krThread::Pool, shared with the parallel task queue.
// Private to the base library.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace krThread {

class Thread;

class PoolImpl {
public:
    using Job = void (*)(void* argument, int threadIndex, int numThreads);

    // Starts n workers; throws the start error after the started ones ended.
    explicit PoolImpl(int n);
    ~PoolImpl();
    PoolImpl(const PoolImpl&) = delete;
    PoolImpl& operator=(const PoolImpl&) = delete;

    int workerCount() const { return m_numWorkers; }

    // Hands the job to the workers and returns at once. With belowWOnly the
    // worker whose index is W (the one that serves only task queues) is left
    // asleep. One job at a time: finishJob() before the next startJob().
    void startJob(Job job, void* argument, bool belowWOnly);
    // Returns when every worker given the job has finished it.
    void finishJob();
    // Ends and joins every worker.
    void shutDown();
    // The first failure a worker met in the current job, kept for the
    // driver to raise after finishJob(); taking it clears it.
    void noteFailure(std::exception_ptr failure);
    std::exception_ptr takeFailure();

private:
    struct Start {
        PoolImpl* pool;
        int32_t index;
    };
    static void workerMain(void* start);
    void workerLoop(int index);

    std::vector<Thread*> m_threads;
    std::vector<Start> m_starts;
    int32_t m_numWorkers;
    // How long an idle thread spins before it sleeps.
    int64_t m_spinNanos;
    // Written by the driving thread before it bumps the sequences below;
    // a worker reads them only after it saw a bump, and the driver writes
    // them again only after every worker given the job has finished.
    Job m_job;
    void* m_jobArgument;
    bool m_terminate;
    // Each on a line of its own: workers spin on them while the driver
    // counts down m_pending.
    // Bumped for every job; workers 1 .. W-1 wait on it.
    alignas(64) std::atomic<uint32_t> m_jobSeq;
    std::atomic<int32_t> m_jobSleepers;
    // Bumped only for jobs that include worker W, which waits on it alone.
    alignas(64) std::atomic<uint32_t> m_fullSeq;
    std::atomic<int32_t> m_fullSleepers;
    // Workers of the current job that have not finished it.
    alignas(64) std::atomic<int32_t> m_pending;
    std::atomic<int32_t> m_driverSleeping;
    std::mutex m_failureMutex;
    std::exception_ptr m_failure;
};

}  // namespace krThread
