// Values made with one allocation failing, each of those they make in turn:
// the failure comes out as std::bad_alloc and nothing made before it stays
// allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Base/Utility/Error.h"
#include "Base/Utility/String.h"

// Every operator new of this program goes through these. ThreadSanitizer's
// runtime defines them itself: there these tests are left to the other
// builds.
#if defined(__SANITIZE_THREAD__)
#define UTILALLOC_HOOK 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UTILALLOC_HOOK 0
#endif
#endif
#ifndef UTILALLOC_HOOK
#define UTILALLOC_HOOK 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UTILALLOC_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTILALLOC_LSAN 1
#endif
#endif
#ifndef UTILALLOC_LSAN
#define UTILALLOC_LSAN 0
#endif
#if UTILALLOC_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// While counting, the allocations left before the one that fails (0: none
// fails) and those made and not yet freed.
std::atomic<bool> g_utilCounting{false};
std::atomic<int64_t> g_utilLeft{0};
std::atomic<int64_t> g_utilMade{0};
std::atomic<int64_t> g_utilLive{0};

#if UTILALLOC_HOOK
void* utilAllocate(std::size_t n)
{
    if (g_utilCounting.load(std::memory_order_relaxed)) {
        if (g_utilLeft.load() > 0 && g_utilLeft.fetch_sub(1) == 1)
            return nullptr;
        ++g_utilMade;
        ++g_utilLive;
    }
    return std::malloc(n ? n : 1);
}

void utilFree(void* p)
{
    if (p && g_utilCounting.load(std::memory_order_relaxed))
        --g_utilLive;
    std::free(p);
}
#endif

}  // namespace

#if UTILALLOC_HOOK
void* operator new(std::size_t n)
{
    if (void* p = utilAllocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return utilAllocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return utilAllocate(n); }
// Inlined into the program's deletes, these give free() what new returned:
// that is their purpose here, not the mismatch gcc takes it for.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { utilFree(p); }
void operator delete[](void* p) noexcept { utilFree(p); }
void operator delete(void* p, std::size_t) noexcept { utilFree(p); }
void operator delete[](void* p, std::size_t) noexcept { utilFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { utilFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { utilFree(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

struct UtilAllocCase {
    const char* name;
    std::function<void()> make;  // makes the value and lets it go
    // Its allocations are all its own: text records kept for reuse make
    // the count of the others move, so the leak checker alone sees them.
    bool counted;
};

// Runs `make` with the n-th allocation failing, for n = 1, 2, ... until it
// makes no allocation that fails.
void eachAllocationFails(const UtilAllocCase& c)
{
    for (int64_t n = 1;; ++n) {
        g_utilMade = 0;
        g_utilLive = 0;
        g_utilLeft = n;
        g_utilCounting = true;
        bool failed = false;
        try {
            c.make();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        g_utilCounting = false;
        const int64_t live = g_utilLive.load();
        const bool reached = g_utilLeft.load() > 0;
        g_utilLeft = 0;
        if (c.counted) {
            EXPECT_EQ(live, 0) << c.name << ", allocation " << n << " failing: allocations left";
        }
#if UTILALLOC_LSAN
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << c.name << ", allocation " << n << " failing: memory lost";
#endif
        if (reached) {
            EXPECT_FALSE(failed) << c.name << ": failed with no allocation failing";
            return;
        }
        EXPECT_TRUE(failed) << c.name << ", allocation " << n << " failing: no failure came out";
        ASSERT_LT(n, 64) << c.name;
    }
}

TEST(AllocationFailure, ValuesMadeShortOfMemoryLeaveNothingAllocated)
{
#if !UTILALLOC_HOOK
    GTEST_SKIP() << "ThreadSanitizer's runtime owns operator new";
#endif
    static const char* const kLong = "a text long enough to be kept outside the string itself";
    const std::vector<UtilAllocCase> cases = {
        {"a byte string of a text", [] { krString::CString s(kLong); }, true},
        {"a byte string of a text's first bytes", [] { krString::CString s(kLong, 40); }, true},
        {"an error with a formatted message", [] { krUtil::Error e(7, "cannot read %s", kLong); }, false},
        {"an error with a wide formatted message", [] { krUtil::Error e(7, u"cannot read %d", 12); }, false},
    };
    for (const UtilAllocCase& c : cases)
        eachAllocationFails(c);
}

}  // namespace
