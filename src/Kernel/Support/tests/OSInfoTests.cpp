/*
 * Tests the process shutdown signals, the memory figures and the scoped ExceptionHandler. Listener
 * stands in for the rest of the program: it counts the calls of both shutdown signals and can veto
 * through the report signal. The handler test changes the signal dispositions of the whole
 * process, so it saves the one it replaces and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "Kernel/Support/OSInfo.h"

// gcc says so with a macro, clang through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define OSINFO_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSINFO_TEST_UNDER_TSAN 1
#endif
#endif
#ifndef OSINFO_TEST_UNDER_TSAN
#define OSINFO_TEST_UNDER_TSAN 0
#endif

using namespace epSupport;

namespace {

struct Listener : krRTB::SignalClient {
    int shutdowns = 0;
    int reports = 0;
    bool veto = false;
    bool lastForce = false;
    void onShutdown(bool force)
    {
        ++shutdowns;
        lastForce = force;
    }
    void onReport(bool& proceed)
    {
        ++reports;
        // Only ever clears the flag, so this listener cannot undo a veto given by another one.
        if (veto)
            proceed = false;
    }
};

void handlerA(int) {}
void handlerB(int) {}

}  // namespace

TEST(ProcessShutdown, ForcedIgnoresVetoes)
{
    EXPECT_EQ(&getProcessShutdownSignal(), &getProcessShutdownSignal());
    EXPECT_EQ(&getProcessShutdownReportSignal(), &getProcessShutdownReportSignal());
    EXPECT_TRUE(sendProcessShutdown(false));  // nobody listens
    Listener l;
    l.veto = true;
    getProcessShutdownSignal().connect(&l, &Listener::onShutdown);
    getProcessShutdownReportSignal().connect(&l, &Listener::onReport);
    // A forced shutdown notifies the listener but does not ask for its report, so the veto has no
    // effect.
    EXPECT_TRUE(sendProcessShutdown(true));
    EXPECT_EQ(l.shutdowns, 1);
    EXPECT_TRUE(l.lastForce);
    EXPECT_EQ(l.reports, 0);
    // Unforced, the shutdown signal is still sent, as lastForce turning false shows, and the veto
    // in the report then makes the result false.
    EXPECT_FALSE(sendProcessShutdown(false));
    EXPECT_EQ(l.reports, 1);
    EXPECT_FALSE(l.lastForce);
    l.veto = false;
    EXPECT_TRUE(sendProcessShutdown(false));
}

TEST(OSInfo, MemoryFigures)
{
    EXPECT_EQ(OSInfo::getProcessHandleCount(), -1);
    const int32_t rss = OSInfo::getProcessMemorySize();
    const int32_t priv = OSInfo::getProcessPeakMemorySize();
    EXPECT_GT(rss, 0);
    EXPECT_GT(priv, 0);
    // Touch 64 MiB: both figures grow by most of it.
    std::vector<char> block(64u << 20);
    // Writing to the pages makes them resident. The block is 65,536 KiB, and the checks ask for
    // growth of 32 * 1024, half of that, which leaves room for other changes in the process.
    std::memset(block.data(), 1, block.size());
    EXPECT_GT(OSInfo::getProcessMemorySize(), rss + 32 * 1024);
    EXPECT_GT(OSInfo::getProcessPeakMemorySize(), priv + 32 * 1024);
    EXPECT_EQ(block[12345], 1);
    // These calls give no result to check; the test only needs them to return.
    allowDebugMemoryUse();
    resetDebugMemoryUse();
    startDebugMemoryUse();
    stopDebugMemoryUse();
    dumpDebugMemoryUse();
}

TEST(ExceptionHandler, RestoresExactlyWhatWasThere)
{
#if OSINFO_TEST_UNDER_TSAN
    // ThreadSanitizer keeps the handlers itself and reports its own masks.
    GTEST_SKIP() << "signal dispositions belong to ThreadSanitizer";
#endif
    const int sigs[] = {SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGINT};
    struct sigaction before[5];
    // A handler with flags and a mask of its own, which signal() would lose.
    struct sigaction custom;
    std::memset(&custom, 0, sizeof custom);
    custom.sa_handler = handlerA;
    custom.sa_flags = SA_RESTART;
    sigemptyset(&custom.sa_mask);
    sigaddset(&custom.sa_mask, SIGUSR1);
    struct sigaction original;
    // Installed before the dispositions are recorded, so before[] holds the custom handler for
    // SIGTERM, with its flag and mask.
    sigaction(SIGTERM, &custom, &original);
    for (int i = 0; i < 5; ++i)
        sigaction(sigs[i], nullptr, &before[i]);
    {
        // The constructor puts handlerB on all five signals; the destructor at the end of this
        // block restores them.
        ExceptionHandler h(handlerB);
        for (int s : sigs) {
            struct sigaction now;
            sigaction(s, nullptr, &now);
            EXPECT_EQ(now.sa_handler, handlerB) << s;
        }
    }
    for (int i = 0; i < 5; ++i) {
        struct sigaction after;
        sigaction(sigs[i], nullptr, &after);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler) << sigs[i];
        // The C library adds its restorer flag to whatever it installs.
        const int restorer = 0x04000000;
        EXPECT_EQ(after.sa_flags & ~restorer, before[i].sa_flags & ~restorer) << sigs[i];
        EXPECT_EQ(sigismember(&after.sa_mask, SIGUSR1), sigismember(&before[i].sa_mask, SIGUSR1)) << sigs[i];
    }
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
    // one fails.
    sigaction(SIGTERM, &original, nullptr);
}
