// Counts heap allocations through operator new and keeps the peak of live
// bytes, for benchmarks that report allocations and memory. Include it in
// exactly one source of a benchmark program: it replaces the global
// allocation functions of that program (and of the libraries it loads).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace meshbench {

struct AllocationStats {
    std::atomic<long long> count{0};
    std::atomic<long long> live{0};
    std::atomic<long long> peak{0};
};

inline AllocationStats& allocationStats()
{
    static AllocationStats s;
    return s;
}

// Peak of live bytes from now on.
inline void resetPeak() { allocationStats().peak.store(allocationStats().live.load()); }

namespace detail {
// Each block carries its size in front so that delete can subtract it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* allocate(std::size_t n)
{
    void* raw = std::malloc(n + kHeader);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = n;
    AllocationStats& s = allocationStats();
    s.count.fetch_add(1, std::memory_order_relaxed);
    const long long live = s.live.fetch_add((long long)n, std::memory_order_relaxed) + (long long)n;
    long long peak = s.peak.load(std::memory_order_relaxed);
    while (live > peak && !s.peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

inline void release(void* p)
{
    if (!p)
        return;
    void* raw = static_cast<char*>(p) - kHeader;
    allocationStats().live.fetch_sub((long long)*static_cast<std::size_t*>(raw), std::memory_order_relaxed);
    std::free(raw);
}
}  // namespace detail

}  // namespace meshbench

void* operator new(std::size_t n) { return meshbench::detail::allocate(n); }
void* operator new[](std::size_t n) { return meshbench::detail::allocate(n); }
void operator delete(void* p) noexcept { meshbench::detail::release(p); }
void operator delete[](void* p) noexcept { meshbench::detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { meshbench::detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { meshbench::detail::release(p); }
