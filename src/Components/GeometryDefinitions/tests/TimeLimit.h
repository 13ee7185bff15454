// Runs a piece of work under a time limit, so that an endless loop in the
// code under test fails the test program instead of stalling the run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace krGeomTest {

// Generous: the work is small, and sanitizer and emulator builds are slow.
constexpr double kHangSeconds = 60.0;

// Runs work on a thread of its own and waits for it at most `seconds`. A
// thread stuck in a loop cannot be stopped, so a hang is reported on
// stderr and ends the program with a failure.
template <class F>
void finishWithin(const char* what, F&& work, double seconds = kHangSeconds)
{
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, &work] {
        work();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->finished.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->finished.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return state->done; })) {
        std::fprintf(stderr, "HANG: %s did not finish within %.0f s\n", what, seconds);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    lock.unlock();
    worker.join();
}

}  // namespace krGeomTest
