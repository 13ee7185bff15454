// Counts the bytes the program's allocations hold, and their height, while
// armed: the C library's allocator is wrapped (or, under a sanitizer, its
// allocator's hooks report), and the NURBS kernel's blocks come from the C
// library meanwhile, not from its pool of small blocks, so that they count
// as the curve holds them and not as the pool had room from before. One
// source of a program includes this.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "Components/NurbsKernel/C/objects/nux_env.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ALLOCATION_COUNT_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ALLOCATION_COUNT_SANITIZER 1
#endif
#ifdef ALLOCATION_COUNT_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace allocationcount {

// Live bytes, and their height since it was last set, of every allocation
// while armed.
std::atomic<int64_t> g_live{0}, g_height{0};
std::atomic<bool> g_armed{false};

inline void counted(int64_t bytes)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return;
    const int64_t now = g_live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t h = g_height.load(std::memory_order_relaxed);
    while (now > h && !g_height.compare_exchange_weak(h, now, std::memory_order_relaxed)) {
    }
}

}  // namespace allocationcount

#ifdef ALLOCATION_COUNT_SANITIZER
namespace allocationcount {
inline bool hooked()
{
    static const bool installed = [] {
        return __sanitizer_install_malloc_and_free_hooks(
                   [](const volatile void*, size_t size) { counted(static_cast<int64_t>(size)); },
                   [](const volatile void* p) {
                       counted(-static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
                   }) != 0;
    }();
    return installed;
}
}  // namespace allocationcount
#elif defined(__GLIBC__)
// The C library's allocator, counted: every block is counted by the size
// the allocator gave it, so a block from before is freed without harm. Seen
// by the libraries (the program's symbols are hidden by default).
#define ALLOCATION_COUNT_SEEN __attribute__((visibility("default")))
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

static void* countedBlock(void* p)
{
    if (p && allocationcount::g_armed.load(std::memory_order_relaxed))
        allocationcount::counted(static_cast<int64_t>(malloc_usable_size(p)));
    return p;
}
ALLOCATION_COUNT_SEEN void* malloc(size_t n) { return countedBlock(__libc_malloc(n)); }
ALLOCATION_COUNT_SEEN void* calloc(size_t n, size_t m) { return countedBlock(__libc_calloc(n, m)); }
ALLOCATION_COUNT_SEEN void* memalign(size_t a, size_t n) { return countedBlock(__libc_memalign(a, n)); }
ALLOCATION_COUNT_SEEN void* aligned_alloc(size_t a, size_t n) { return countedBlock(__libc_memalign(a, n)); }
ALLOCATION_COUNT_SEEN int posix_memalign(void** out, size_t a, size_t n)
{
    void* p = countedBlock(__libc_memalign(a, n));
    if (!p)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
ALLOCATION_COUNT_SEEN void free(void* p)
{
    if (p && allocationcount::g_armed.load(std::memory_order_relaxed))
        allocationcount::counted(-static_cast<int64_t>(malloc_usable_size(p)));
    __libc_free(p);
}
ALLOCATION_COUNT_SEEN void* realloc(void* p, size_t n)
{
    const bool armed = allocationcount::g_armed.load(std::memory_order_relaxed);
    const int64_t was = p && armed ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (armed && (q || n == 0))
        allocationcount::counted((q ? static_cast<int64_t>(malloc_usable_size(q)) : 0) - was);
    return q;
}
}
namespace allocationcount {
inline bool hooked() { return true; }
}  // namespace allocationcount
#else
namespace allocationcount {
inline bool hooked() { return false; }
}  // namespace allocationcount
#endif

namespace allocationcount {

// Whether a block counts by the size the C library's allocator gave it, its
// rounding included (the wrapper), or by the size asked (a sanitizer's
// hooks): a chain of small blocks counts about a fifth more by the first.
#ifdef ALLOCATION_COUNT_SANITIZER
constexpr bool kUsableSizes = false;
#else
constexpr bool kUsableSizes = true;
#endif

inline void* plainBlock(int bytes) { return std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1u); }

// The height of live bytes over the ones held when f starts, while f runs.
template <class F>
int64_t heightOf(F&& f)
{
    const nux_al_mem_fn alloc = nux_al_mem;
    const nux_dal_mem_fn release = nux_dal_mem;
    nux_mem_init_func(plainBlock, nux_dal_mem_default);
    g_live.store(0);
    g_height.store(0);
    g_armed.store(true);
    f();
    g_armed.store(false);
    nux_mem_init_func(alloc, release);
    return g_height.load();
}

}  // namespace allocationcount
