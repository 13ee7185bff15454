// Process-wide environment of the kernel: tolerances, binomial table, hooks,
// clean-up list, progress ticks, pointer-to-id map, sub-structure lists and
// heap sorts.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_speval.h"

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define NUX_ENV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUX_ENV_POOL_ASAN 1
#endif
#endif

extern "C" {

double NUX_tol_mach = 2.220446049250313e-16;
double NUX_tol_mach2 = 4.930380657631324e-32;
double NUX_tol_mach10 = 2.220446049250313e-15;
double NUX_tol_machsqrt = 1.4901161193847656e-08;
double NUX_tol_dist = 1e-6;
double NUX_tol_dist2 = 1e-12;
double NUX_tol_dist10 = 9.999999999999999e-06;
double NUX_tol_ortho = 0.0;
double NUX_tol_ortho2 = 0.0;
double NUX_tol_parall = 0.0;
double NUX_tol_knot = 1e-10;
double NUX_tol_knot2 = 1.0000000000000001e-20;
double NUX_tol_cfit = 0.01;

double *NUX_binom[NUX_BINOM_ROWS];

nux_error_fn nux_error = nux_error_default;
nux_lock_fn nux_lock = nux_lock_noop;
nux_lock_fn nux_unlock = nux_lock_noop;
nux_al_mem_fn nux_al_mem = nux_al_mem_default;
nux_dal_mem_fn nux_dal_mem = nux_dal_mem_default;
nux_alloca_fn nux_alloca = nux_alloca_default;
nux_alloca_end_fn nux_alloca_end = nux_alloca_end_default;
nux_check_abort_fn nux_check_abort_func = nullptr;
nux_srf_pre_allocate_fn nux_bld_srf_pre_allocate = nullptr;

} // extern "C"

namespace {

// Rows 0..65 of Pascal's triangle in one block.
double binom_block[NUX_BINOM_ROWS * (NUX_BINOM_ROWS + 1) / 2];

bool initialised = false;

struct CleanupRecord {
    nux_cleanup_fn callback;
    CleanupRecord *next;
};
CleanupRecord *cleanup_head = nullptr;
CleanupRecord *cleanup_tail = nullptr;

struct TickState {
    nux_tick_fn fn = nullptr;
    int op = 0;
    int total = 0;
    int count = 0;
};
TickState ticks;

// Ids generated for pointers start high so they never collide with small ints.
constexpr int kFirstGeneratedId = 0x40000000;
struct PtrMap {
    std::map<int, void *> entries;
    int counter = kFirstGeneratedId;
};
PtrMap &ptr_map() {
    static PtrMap map;
    return map;
}

[[noreturn]] void out_of_memory(long long bytes) {
    std::fprintf(stderr, "nuxkernel: cannot allocate %lld bytes\n", bytes);
    std::fflush(stderr);
    std::abort();
}

/* ------------------------------------------------------------ small blocks
 * Surface nodes, their points and knots are a few dozen bytes each and come
 * and go by the ten thousand, so the default hooks serve blocks of up to 64
 * bytes from 64 KiB slabs: one free list per 16-byte size class and thread.
 * A block is known as pooled by its slab's base being in an append-only
 * table, never by the byte count a caller passes, so a block freed with
 * the wrong count or a block from malloc still goes back where it came
 * from. Slabs live as long as the process; a thread that ends hands its
 * free blocks to the next thread that runs short. */

constexpr size_t kEnvPoolGrain = 16;
constexpr int kEnvPoolClasses = 4; // 16, 32, 48, 64 bytes
constexpr size_t kEnvPoolMax = kEnvPoolGrain * kEnvPoolClasses;
constexpr size_t kEnvSlabBytes = size_t(1) << 16;
constexpr size_t kEnvSlabSlots = size_t(1) << 15;     // a power of two
constexpr size_t kEnvSlabLimit = kEnvSlabSlots / 2;   // keeps probes short

struct EnvFreeBlock {
    EnvFreeBlock *next;
};

std::atomic<uintptr_t> env_slab_slots[kEnvSlabSlots];
size_t env_slab_count = 0; // under env_pool_mutex
std::mutex env_pool_mutex;
EnvFreeBlock *env_pool_orphans[kEnvPoolClasses]; // under env_pool_mutex

struct EnvPoolCache {
    EnvFreeBlock *free[kEnvPoolClasses];
    char *bump[kEnvPoolClasses];
    char *bump_end[kEnvPoolClasses];
};
// Static TLS: the pool's hot path then costs no __tls_get_addr call.
#if defined(__GNUC__) && !defined(_WIN32)
#define NUX_ENV_TLS_IE __attribute__((tls_model("initial-exec")))
#else
#define NUX_ENV_TLS_IE
#endif
NUX_ENV_TLS_IE thread_local EnvPoolCache env_pool_cache; // zero-initialised, no destructor

// Under AddressSanitizer every block comes from the heap, so that leaks and
// stale uses stay visible block by block.
#ifdef NUX_ENV_POOL_ASAN
constexpr bool kEnvPoolOn = false;
#else
constexpr bool kEnvPoolOn = true;
#endif

inline size_t env_slab_hash(uintptr_t base)
{
    return static_cast<size_t>((static_cast<uint64_t>(base >> 16) * 0x9E3779B97F4A7C15ull) >> 40) &
           (kEnvSlabSlots - 1);
}

// The size class of the slab at base (its entry keeps class + 1 in the low
// bits), or -1 when base is no slab.
int env_slab_class(uintptr_t base)
{
    constexpr uintptr_t low = kEnvSlabBytes - 1;
    for (size_t i = env_slab_hash(base);; i = (i + 1) & (kEnvSlabSlots - 1)) {
        const uintptr_t v = env_slab_slots[i].load(std::memory_order_acquire);
        if ((v & ~low) == base && v)
            return static_cast<int>(v & low) - 1;
        if (v == 0)
            return -1;
    }
}

// On its end a thread's free blocks go to the shared lists.
struct EnvPoolReaper {
    bool armed = false;
    ~EnvPoolReaper()
    {
        EnvPoolCache &c = env_pool_cache;
        std::lock_guard<std::mutex> lock(env_pool_mutex);
        for (int k = 0; k < kEnvPoolClasses; ++k) {
            const size_t size = (k + 1) * kEnvPoolGrain;
            while (EnvFreeBlock *b = c.free[k]) {
                c.free[k] = b->next;
                b->next = env_pool_orphans[k];
                env_pool_orphans[k] = b;
            }
            // The uncut rest of the thread's slab goes along block by block.
            for (char *q = c.bump[k]; q && static_cast<size_t>(c.bump_end[k] - q) >= size; q += size) {
                EnvFreeBlock *b = reinterpret_cast<EnvFreeBlock *>(q);
                b->next = env_pool_orphans[k];
                env_pool_orphans[k] = b;
            }
            c.bump[k] = c.bump_end[k] = nullptr;
        }
    }
};
thread_local EnvPoolReaper env_pool_reaper;

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void env_pool_arm()
{
    env_pool_reaper.armed = true;
}

// Gives this thread a fresh slab for class k (the caller holds the mutex).
// False when the slab table is full or memory ran out.
bool env_pool_new_slab(int k)
{
    if (env_slab_count >= kEnvSlabLimit)
        return false;
    void *slab = std::aligned_alloc(kEnvSlabBytes, kEnvSlabBytes);
    if (!slab)
        return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(slab);
    size_t i = env_slab_hash(base);
    while (env_slab_slots[i].load(std::memory_order_relaxed) != 0)
        i = (i + 1) & (kEnvSlabSlots - 1);
    env_slab_slots[i].store(base | static_cast<uintptr_t>(k + 1), std::memory_order_release);
    ++env_slab_count;
    EnvPoolCache &c = env_pool_cache;
    c.bump[k] = static_cast<char *>(slab);
    c.bump_end[k] = static_cast<char *>(slab) + kEnvSlabBytes;
    return true;
}

// Refills class k of this thread, from the shared lists first, and hands
// out a block. Null when no slab can be had (the caller falls back to
// malloc).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void *env_pool_refill(int k)
{
    env_pool_arm();
    EnvPoolCache &c = env_pool_cache;
    const size_t size = (k + 1) * kEnvPoolGrain;
    std::lock_guard<std::mutex> lock(env_pool_mutex);
    if (EnvFreeBlock *b = env_pool_orphans[k]) {
        env_pool_orphans[k] = nullptr;
        c.free[k] = b->next;
        return b;
    }
    if (!env_pool_new_slab(k))
        return nullptr;
    char *p = c.bump[k];
    c.bump[k] = p + size;
    return p;
}

// Where from and to are neighbouring blocks, fetches the block
// kEnvPoolAhead steps on from to in the same direction; false otherwise.
constexpr uintptr_t kEnvPoolAhead = 16;
inline bool env_pool_ahead(const void *from, const void *to, size_t size)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(from), y = reinterpret_cast<uintptr_t>(to);
    if (y - x != size && x - y != size)
        return false;
#if defined(__GNUC__)
    __builtin_prefetch(reinterpret_cast<const void *>(y + kEnvPoolAhead * (y - x)), 1);
#endif
    return true;
}

inline void *env_pool_alloc(size_t bytes)
{
    const int k = bytes ? static_cast<int>((bytes - 1) / kEnvPoolGrain) : 0;
    const size_t size = (k + 1) * kEnvPoolGrain;
    EnvPoolCache &c = env_pool_cache;
    if (EnvFreeBlock *b = c.free[k]) {
        EnvFreeBlock *n = b->next;
        c.free[k] = n;
        // Freed blocks of a large net are cold by the time they are reused.
        // A list in address order (a net given back in the reverse of the
        // order it was taken) is fetched well ahead by address, since each
        // link would only be read one block in advance.
#if defined(__GNUC__)
        if (!env_pool_ahead(b, n, size))
            __builtin_prefetch(n, 1);
#endif
        return b;
    }
    char *p = c.bump[k];
    if (p && static_cast<size_t>(c.bump_end[k] - p) >= size) {
        c.bump[k] = p + size;
        return p;
    }
    return env_pool_refill(k);
}

// True when p was pooled and is now back on this thread's list.
bool env_pool_free(void *p)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(kEnvSlabBytes - 1);
    const int k = env_slab_class(base);
    if (k < 0)
        return false;
    EnvFreeBlock *b = static_cast<EnvFreeBlock *>(p);
    EnvPoolCache &c = env_pool_cache;
    if (!c.free[k])
        env_pool_arm(); // a thread that only releases hands its blocks on too
    env_pool_ahead(c.free[k], b, (k + 1) * kEnvPoolGrain); // a net given back in order
    b->next = c.free[k];
    c.free[k] = b;
    return true;
}

struct AllocaRecord {
    AllocaRecord *link;
    void *block;
};

// Releases the data of one sub-structure entry by its kind.
void release_sub_str_data(NUX_SUB_STR *e) {
    if (!e->data)
        return;
    switch (e->kind) {
    case NUX_SUB_STR_LBS: {
        NUX_LBS *lbs = static_cast<NUX_LBS *>(e->data);
        nux_db_lbs(&lbs);
        break;
    }
    case NUX_SUB_STR_PRC_BS:
        nux_bs_db_prc(&e->data);
        break;
    case NUX_SUB_STR_PRC_SRF:
        nux_srf_db_prc(&e->data);
        break;
    case 37:
        nux_srf_db_pro37(&e->data, e->size);
        break;
    default:
        // Cached surface property records (kinds 32 to 36) and anything else
        // own no further storage.
        nux_dal_mem(&e->data, e->size);
        break;
    }
    e->data = nullptr;
}

template <typename Greater, typename Swap>
void heap_sort(int n, Greater greater, Swap swap) {
    if (n < 2)
        return;
    auto sift = [&](int root, int end) {
        for (;;) {
            int child = 2 * root + 1;
            if (child >= end)
                return;
            if (child + 1 < end && greater(child + 1, child))
                ++child;
            if (!greater(child, root))
                return;
            swap(root, child);
            root = child;
        }
    };
    for (int i = (n - 2) / 2; i >= 0; --i)
        sift(i, n);
    for (int end = n - 1; end > 0; --end) {
        swap(0, end);
        sift(0, end);
    }
}

// Static initialisation: the kernel is ready as soon as the library is loaded.
struct AutoInit {
    AutoInit() {
        ptr_map();
        nux_init();
    }
} auto_init;

} // namespace

extern "C" {

void nux_error_default(int routine, int /*number*/, int /*code*/, int /*severity*/, int *status) {
    if (status)
        *status = routine ? routine : 1;
}

void nux_lock_noop(void * /*arg*/) {}

void *nux_al_mem_default(int bytes) {
    if (bytes < 0)
        out_of_memory(bytes);
    if (kEnvPoolOn && static_cast<size_t>(bytes) <= kEnvPoolMax)
        if (void *q = env_pool_alloc(static_cast<size_t>(bytes)))
            return q;
    void *p = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1u);
    if (!p)
        out_of_memory(bytes);
    return p;
}

void nux_dal_mem_default(void **block, int /*bytes*/) {
    if (block && *block) {
        if (!kEnvPoolOn || !env_pool_free(*block))
            std::free(*block);
        *block = nullptr;
    }
}

void nux_al_mem_n(int bytes, int count, void **out) {
    int i = 0;
    if (kEnvPoolOn && nux_al_mem == nux_al_mem_default && bytes >= 0 &&
        static_cast<size_t>(bytes) <= kEnvPoolMax) {
        const int k = bytes ? (bytes - 1) / static_cast<int>(kEnvPoolGrain) : 0;
        const size_t size = (k + 1) * kEnvPoolGrain;
        EnvPoolCache &c = env_pool_cache;
        EnvFreeBlock *b = c.free[k];
        for (; i < count && b; ++i) {
            EnvFreeBlock *n = b->next;
#if defined(__GNUC__)
            if (!env_pool_ahead(b, n, size))
                __builtin_prefetch(n, 1);
#endif
            out[i] = b;
            b = n;
        }
        c.free[k] = b;
    }
    for (; i < count; ++i)
        out[i] = nux_al_mem(bytes);
}

void nux_dal_mem_n(void **blocks, int count, int bytes) {
    if (!(kEnvPoolOn && nux_dal_mem == nux_dal_mem_default)) {
        for (int i = 0; i < count; ++i)
            nux_dal_mem(&blocks[i], bytes);
        return;
    }
    // Neighbouring blocks share a slab: one look-up for the run.
    constexpr uintptr_t low = kEnvSlabBytes - 1;
    uintptr_t base = 0;
    int k = -1;
    EnvPoolCache &c = env_pool_cache;
    for (int i = 0; i < count; ++i) {
        void *p = blocks[i];
        if (!p)
            continue;
        blocks[i] = nullptr;
        const uintptr_t b = reinterpret_cast<uintptr_t>(p) & ~low;
        if (b != base) {
            base = b;
            k = env_slab_class(b);
        }
        if (k < 0) {
            std::free(p);
            continue;
        }
        EnvFreeBlock *fb = static_cast<EnvFreeBlock *>(p);
        if (!c.free[k])
            env_pool_arm();
        env_pool_ahead(c.free[k], fb, (k + 1) * kEnvPoolGrain);
        fb->next = c.free[k];
        c.free[k] = fb;
    }
}

void *nux_alloca_default(void **list, int bytes) {
    if (!list)
        return nullptr;
    AllocaRecord *rec = static_cast<AllocaRecord *>(std::malloc(sizeof(AllocaRecord)));
    if (!rec)
        out_of_memory(static_cast<long long>(sizeof(AllocaRecord)));
    if (bytes < 0)
        out_of_memory(bytes);
    rec->block = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1u);
    if (!rec->block)
        out_of_memory(bytes);
    rec->link = static_cast<AllocaRecord *>(*list);
    *list = rec;
    return rec->block;
}

void nux_alloca_end_default(void **list) {
    if (!list)
        return;
    AllocaRecord *rec = static_cast<AllocaRecord *>(*list);
    while (rec) {
        AllocaRecord *next = rec->link;
        std::free(rec->block);
        std::free(rec);
        rec = next;
    }
    *list = nullptr;
}

namespace {
thread_local const NUX_SPLINE *env_integrand_span = nullptr;
thread_local double env_integrand_q[3] = {0.0, 0.0, 0.0};
} // namespace

void nux_crv_integrand_set(const NUX_SPLINE *span, const double *Q) {
    env_integrand_span = span;
    for (int i = 0; i < 3; ++i)
        env_integrand_q[i] = Q ? Q[i] : 0.0;
}

double nux_crv_integrand(double t) {
    const NUX_SPLINE *bs = env_integrand_span;
    if (!bs || bs->dim < 2 || bs->dim > 3)
        return 0.0;
    double P[3] = {0.0, 0.0, 0.0}, D[3] = {0.0, 0.0, 0.0};
    if (nux_eval_span_1(t, bs, P, D) < 0)
        return 0.0;
    if (bs->dim == 2)
        return nux_v_wedge(P, D);
    return nux_v_trip(P, D, env_integrand_q);
}

int nux_init(void) {
    if (initialised)
        return 0;
    initialised = true;
    nux_init_glob();
    NUX_OPS_TABLE *t = nux__init_object();
    t = nux__register_LIST_ID(t);
    t = nux__register_POINT_ID(t);
    t = nux__register_CP_LIST_ID(t);
    t = nux__register_CPL_LIST_ID(t);
    t = nux__register_SP_ARRAY_ID(t);
    t = nux__register_SPLINE_ID(t);
    t = nux__register_CURVE_ID(t);
    t = nux__register_CRVS_LIST_ID(t);
    t = nux__register_XCC_HEADER_ID(t);
    t = nux__register_MESH_ID(t);
    t = nux__register_MESHVERTEX_ID(t);
    t = nux__register_MESHEDGE_ID(t);
    t = nux__register_MESHFACE_ID(t);
    t = nux__register_TRIANGLE_ID(t);
    t = nux__register_SURFACE_ID(t);
    t = nux__register_COMPACT_SURFACE_ID(t);
    t = nux__register_COMPACT_SPLINE_ID(t);
    t = nux__register_SRFS_LIST_ID(t);
    t = nux__register_XCS_HEADER_ID(t);
    t = nux__register_XSS_3D_HEADER_ID(t);
    t = nux__register_XSS_HEADER_ID(t);
    t = nux__register_TEDGE_ID(t);
    t = nux__register_BOUNDARY_ID(t);
    t = nux__register_FACE_ID(t);
    t = nux__register_SHELL_ID(t);
    t = nux__register_PART_ID(t);
    t = nux__register_ASSEMBLY_ID(t);
    t = nux__register_XFF_HEADER_ID(t);
    t = nux__register_PLATE_ID(t);
    nux__register_TSS_MESH_ID(t);
    nux_init_fread(nux_fread_default);
    nux_init_fwrite(nux_fwrite_default);
    nux_init_prstr(nux_print_default);
    return 0;
}

void nux_init_glob(void) {
    double *row = binom_block;
    for (int n = 0; n < NUX_BINOM_ROWS; ++n) {
        NUX_binom[n] = row;
        row[0] = 1.0;
        row[n] = 1.0;
        for (int k = 1; k < n; ++k)
            row[k] = NUX_binom[n - 1][k - 1] + NUX_binom[n - 1][k];
        row += n + 1;
    }
    for (int n = 0; n < 52; ++n)
        for (int k = 0; k < 52; ++k)
            (void)nux_binom(n, k);

    NUX_tol_mach = std::ldexp(1.0, -52);
    NUX_tol_mach2 = NUX_tol_mach * NUX_tol_mach;
    NUX_tol_mach10 = 10.0 * NUX_tol_mach;
    NUX_tol_machsqrt = std::sqrt(NUX_tol_mach);
    NUX_tol_dist = 1e-6;
    NUX_tol_dist2 = NUX_tol_dist * NUX_tol_dist;
    NUX_tol_dist10 = 10.0 * NUX_tol_dist;
    const double half_degree = 0.008726646259971648;
    NUX_tol_ortho = std::sin(half_degree);
    NUX_tol_ortho2 = NUX_tol_ortho * NUX_tol_ortho;
    NUX_tol_parall = std::cos(half_degree);
    NUX_tol_knot = 1e-10;
    NUX_tol_knot2 = NUX_tol_knot * NUX_tol_knot;
    NUX_tol_cfit = 0.01;
}

int nux_ws_log(nux_cleanup_fn cleanup) {
    // A store drained by hand registers again on its next use; one record
    // per callback keeps the list from growing by a block each time.
    for (CleanupRecord *r = cleanup_head; r; r = r->next)
        if (r->callback == cleanup)
            return 0;
    CleanupRecord *rec = static_cast<CleanupRecord *>(nux_al_mem(sizeof(CleanupRecord)));
    rec->callback = cleanup;
    rec->next = nullptr;
    if (cleanup_tail)
        cleanup_tail->next = rec;
    else
        cleanup_head = rec;
    cleanup_tail = rec;
    return 0;
}

int nux_cleanup(void) {
    // Detach first: a callback that registers again lands on a fresh list.
    CleanupRecord *rec = cleanup_head;
    cleanup_head = cleanup_tail = nullptr;
    while (rec) {
        CleanupRecord *next = rec->next;
        if (rec->callback)
            rec->callback();
        void *p = rec;
        nux_dal_mem(&p, sizeof(CleanupRecord));
        rec = next;
    }
    return 0;
}

void nux_mem_init_func(nux_al_mem_fn alloc, nux_dal_mem_fn release) {
    if (alloc && release) {
        nux_al_mem = alloc;
        nux_dal_mem = release;
    } else {
        nux_al_mem = nux_al_mem_default;
        nux_dal_mem = nux_dal_mem_default;
    }
}

nux_error_fn nux_error_init_func(nux_error_fn f) {
    nux_error = f ? f : nux_error_default;
    return f;
}

nux_lock_fn nux_lock_init_func(nux_lock_fn lock, nux_lock_fn unlock) {
    if (lock) {
        nux_lock = lock;
        nux_unlock = unlock;
        return unlock;
    }
    nux_lock = nullptr;
    nux_unlock = nullptr;
    return nullptr;
}

double *nux_al_dbl(int n) {
    if (n <= 0)
        return nullptr;
    if (n > INT_MAX / static_cast<int>(sizeof(double)))
        out_of_memory(static_cast<long long>(n) * static_cast<long long>(sizeof(double)));
    return static_cast<double *>(nux_al_mem(n * static_cast<int>(sizeof(double))));
}

void nux_dal_dbl(double **p, int n) {
    if (!p)
        return;
    void *v = *p;
    nux_dal_mem(&v, n * static_cast<int>(sizeof(double)));
    *p = static_cast<double *>(v);
}

int nux_check_abort(void) {
    return nux_check_abort_func ? nux_check_abort_func() : 0;
}

int nux_register_tick_function(nux_tick_fn tick) {
    ticks.fn = tick;
    ticks.op = ticks.total = ticks.count = 0;
    return 0;
}

int nux_tick_start(int op, int steps) {
    if (!ticks.fn || ticks.op != 0) {
        ticks.op = 0;
        return 0;
    }
    if (op <= 0 || steps <= 0)
        return -1;
    ticks.op = op;
    ticks.total = steps;
    ticks.count = 0;
    ticks.fn(0, steps);
    return 0;
}

int nux_tick(int op) {
    if (ticks.op == 0 || !ticks.fn)
        return 1;
    if (op == ticks.op)
        ++ticks.count;
    if (ticks.fn(ticks.count, ticks.total) == 0)
        return 1;
    ticks.op = ticks.total = ticks.count = 0;
    return 0;
}

int nux_tick_end(int op) {
    if (op > 0 && op == ticks.op && ticks.fn) {
        ticks.op = ticks.total = ticks.count = 0;
        return ticks.fn(0, 0);
    }
    return op;
}

int nux_ptr_to_int_generate_id(void *p) {
    PtrMap &m = ptr_map();
    if (m.counter == INT_MAX)
        return 0; // id space exhausted; 0 is never a generated id
    int id = m.counter++;
    m.entries[id] = p;
    return id;
}

void *nux_ptr_to_int_lookup_id(int id) {
    PtrMap &m = ptr_map();
    auto it = m.entries.find(id);
    return it == m.entries.end() ? nullptr : it->second;
}

void *nux_sub_str_get(NUX_SUB_STR **head, int kind) {
    if (!head)
        return nullptr;
    for (NUX_SUB_STR *e = *head; e; e = e->next)
        if (e->kind == kind)
            return e->data;
    return nullptr;
}

int nux_sub_str_add(NUX_SUB_STR **head, void *data, int kind, int size, int mode) {
    if (!head)
        return 0;
    if (mode < 3) {
        for (NUX_SUB_STR *e = *head; e; e = e->next) {
            if (e->kind != kind)
                continue;
            if (mode == 1)
                return 0;
            release_sub_str_data(e);
            break;
        }
    }
    NUX_SUB_STR *e = static_cast<NUX_SUB_STR *>(nux_al_mem(sizeof(NUX_SUB_STR)));
    e->next = *head;
    e->kind = kind;
    e->size = size;
    e->data = data;
    *head = e;
    return 1;
}

void *nux_sub_str_rem(NUX_SUB_STR **head, int kind) {
    if (!head)
        return nullptr;
    for (NUX_SUB_STR **link = head; *link; link = &(*link)->next) {
        NUX_SUB_STR *e = *link;
        if (e->kind != kind)
            continue;
        *link = e->next;
        void *data = e->data;
        void *p = e;
        nux_dal_mem(&p, sizeof(NUX_SUB_STR));
        return data;
    }
    return nullptr;
}

void nux_sub_str_clr(NUX_SUB_STR **head) {
    if (!head)
        return;
    NUX_SUB_STR *e = *head;
    *head = nullptr;
    while (e) {
        NUX_SUB_STR *next = e->next;
        release_sub_str_data(e);
        void *p = e;
        nux_dal_mem(&p, sizeof(NUX_SUB_STR));
        e = next;
    }
}

void nux_sub_str_clr_but(NUX_SUB_STR **head, int kind) {
    if (!head)
        return;
    NUX_SUB_STR *keep = nullptr, **tail = &keep;
    for (NUX_SUB_STR **link = head; *link;) {
        NUX_SUB_STR *e = *link;
        if (e->kind == kind) {
            *link = e->next;
            e->next = nullptr;
            *tail = e;
            tail = &e->next;
        } else {
            link = &e->next;
        }
    }
    nux_sub_str_clr(head);
    *head = keep;
}

void nux_heap_sort_d(double *a, int n) {
    if (!a)
        return;
    heap_sort(n, [a](int i, int j) { return a[i] > a[j]; },
              [a](int i, int j) { double t = a[i]; a[i] = a[j]; a[j] = t; });
}

void nux_heap_sort_i(int *a, int n) {
    if (!a)
        return;
    heap_sort(n, [a](int i, int j) { return a[i] > a[j]; },
              [a](int i, int j) { int t = a[i]; a[i] = a[j]; a[j] = t; });
}

void nux_heap_sort_dk(const double *key, int *index, int n) {
    if (!key || !index)
        return;
    for (int i = 0; i < n; ++i)
        index[i] = i;
    heap_sort(n, [key, index](int i, int j) { return key[index[i]] > key[index[j]]; },
              [index](int i, int j) { int t = index[i]; index[i] = index[j]; index[j] = t; });
}

void nux_heap_sort_ik(const int *key, int *index, int n) {
    if (!key || !index)
        return;
    for (int i = 0; i < n; ++i)
        index[i] = i;
    heap_sort(n, [key, index](int i, int j) { return key[index[i]] > key[index[j]]; },
              [index](int i, int j) { int t = index[i]; index[i] = index[j]; index[j] = t; });
}

void nux_heap_sort(void (*swap)(int i, int j), int (*greater)(int i, int j), int n) {
    if (!swap || !greater)
        return;
    heap_sort(n, [greater](int i, int j) { return greater(i, j) != 0; },
              [swap](int i, int j) { swap(i, j); });
}

void nux_heap_sort_dat(void (*swap)(int i, int j, void *user), int (*greater)(int i, int j, void *user),
                       int n, void *user) {
    if (!swap || !greater)
        return;
    heap_sort(n, [greater, user](int i, int j) { return greater(i, j, user) != 0; },
              [swap, user](int i, int j) { swap(i, j, user); });
}

} // extern "C"
