// Test programs of the host that stop every new thread from starting, as
// when the address space runs short, and fail a test that then waits for
// ever instead of hanging the test run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace krHostThreadTest {

// While on, pthread_create fails with EAGAIN; the program defines it
// (ThreadStartSwitch.cpp), every other start goes to the real one.
void setThreadStartsFail(bool fail);
// Thread starts refused since the program began.
int refusedThreadStarts();

// Ends the process with a failure when it is still alive `limit` after it
// was made: what it guards waited for a thread that never came. Its own
// thread starts before the switch is on.
class HangWatchdog {
public:
    HangWatchdog(std::string what, std::chrono::seconds limit) : m_what(std::move(what))
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_ended; })) {
                std::fprintf(stderr, "hung: %s did not end within %lld s\n", m_what.c_str(),
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~HangWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    std::thread m_thread;
};

// The switch on for a scope, off again however the scope ends.
class ThreadStartsRefused {
public:
    ThreadStartsRefused() { setThreadStartsFail(true); }
    ~ThreadStartsRefused() { setThreadStartsFail(false); }
    ThreadStartsRefused(const ThreadStartsRefused&) = delete;
    ThreadStartsRefused& operator=(const ThreadStartsRefused&) = delete;
};

} // namespace krHostThreadTest
