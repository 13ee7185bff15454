/* Process-wide environment of the NURBS kernel: initialisation, exported
 * tolerances, the binomial table and the replaceable hooks through which
 * the kernel allocates, reports errors, locks its shared stores, polls for
 * abort and reports progress; the clean-up list, the pointer-to-id map,
 * sub-structure lists and the heap sorts. C-compatible header. */
#ifndef NUX_ENV_H
#define NUX_ENV_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Tolerances (set by nux_init_glob, read by name at every use) ---- */
NUXKERNEL_API extern double NUX_tol_mach;     /* 2^-52 */
NUXKERNEL_API extern double NUX_tol_mach2;    /* NUX_tol_mach squared */
NUXKERNEL_API extern double NUX_tol_mach10;   /* 10 * NUX_tol_mach */
NUXKERNEL_API extern double NUX_tol_machsqrt; /* sqrt(NUX_tol_mach) */
NUXKERNEL_API extern double NUX_tol_dist;     /* 1e-6 */
NUXKERNEL_API extern double NUX_tol_dist2;    /* NUX_tol_dist squared */
NUXKERNEL_API extern double NUX_tol_dist10;   /* 10 * NUX_tol_dist, computed */
NUXKERNEL_API extern double NUX_tol_ortho;    /* sin(0.5 degree) */
NUXKERNEL_API extern double NUX_tol_ortho2;   /* NUX_tol_ortho squared */
NUXKERNEL_API extern double NUX_tol_parall;   /* cos(0.5 degree) */
NUXKERNEL_API extern double NUX_tol_knot;     /* 1e-10 */
NUXKERNEL_API extern double NUX_tol_knot2;    /* NUX_tol_knot squared */
NUXKERNEL_API extern double NUX_tol_cfit;     /* 0.01 */

/* Binomial coefficients: NUX_binom[n][k] = C(n, k) for 0 <= k <= n <= 65. */
enum { NUX_BINOM_ROWS = 66 };
NUXKERNEL_API extern double *NUX_binom[NUX_BINOM_ROWS];

/* ---- Hook types ---- */
typedef void (*nux_error_fn)(int routine, int number, int code, int severity, int *status);
typedef void (*nux_lock_fn)(void *arg);
typedef void *(*nux_al_mem_fn)(int bytes);
typedef void (*nux_dal_mem_fn)(void **block, int bytes);
typedef void *(*nux_alloca_fn)(void **list, int bytes);
typedef void (*nux_alloca_end_fn)(void **list);
typedef int (*nux_check_abort_fn)(void);
typedef void (*nux_srf_pre_allocate_fn)(int n_points, int n_nodes, int doubles_per_point,
                                        double **point_block, NUX_SNODE **node_block);
typedef void (*nux_cleanup_fn)(void);
typedef int (*nux_tick_fn)(int done, int total);

/* ---- Hooks (exported variables; callers treat a null lock hook as "no
 * locking") ---- */
NUXKERNEL_API extern nux_error_fn nux_error;
NUXKERNEL_API extern nux_lock_fn nux_lock;
NUXKERNEL_API extern nux_lock_fn nux_unlock;
NUXKERNEL_API extern nux_al_mem_fn nux_al_mem;
NUXKERNEL_API extern nux_dal_mem_fn nux_dal_mem;
NUXKERNEL_API extern nux_alloca_fn nux_alloca;
NUXKERNEL_API extern nux_alloca_end_fn nux_alloca_end;
NUXKERNEL_API extern nux_check_abort_fn nux_check_abort_func;
NUXKERNEL_API extern nux_srf_pre_allocate_fn nux_bld_srf_pre_allocate;

/* Defaults of the hooks. */
NUXKERNEL_API void nux_error_default(int routine, int number, int code, int severity, int *status);
NUXKERNEL_API void nux_lock_noop(void *arg);
/* malloc that never hands back null: an exhausted heap ends the process with a
 * message, since kernel routines take every allocation as successful. */
NUXKERNEL_API void *nux_al_mem_default(int bytes);
NUXKERNEL_API void nux_dal_mem_default(void **block, int bytes);
NUXKERNEL_API void *nux_alloca_default(void **list, int bytes);

/* Cache hints for walks over large nets. nux_prefetch_walk, on a step from
 * node a to its neighbour b: where the two lie close together (a net laid
 * out in address order), fetches the node sixteen steps on, whose link a
 * walk would read only on getting there. */
static inline void nux_prefetch(const void *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

static inline void nux_prefetch_walk(const void *a, const void *b)
{
    const uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
    if (y - x <= 128u || x - y <= 128u)
        nux_prefetch((const void *)(y + 16u * (y - x)));
}

/* count blocks of bytes each into out, and count blocks back, through the
 * hooks; with the default hooks in one pass over the pool's lists. Blocks
 * handed back in the reverse of the order they were taken come out in
 * that order again. */
NUXKERNEL_API void nux_al_mem_n(int bytes, int count, void **out);
NUXKERNEL_API void nux_dal_mem_n(void **blocks, int count, int bytes);
NUXKERNEL_API void nux_alloca_end_default(void **list);

/* ---- Error classes passed to nux_error ---- */
enum {
    NUX_ERR_ZERO_SUM = 902,
    NUX_ERR_DEGENERATE = 904,
    NUX_ERR_NO_CONVERGENCE = 909,
    NUX_ERR_MISSING_DATA = 910
};

/* ---- Curve integrand of area and volume integrals ----
 * The integral routine sets the span to integrate and a reference point Q
 * (three doubles; null for the origin) before each integration; both are
 * per thread, so each thread runs one such integral at a time. The
 * integrand at t is P ^ P' for a 2D span and P . (P' x Q) otherwise (0
 * without a span or when the evaluation fails). */
NUXKERNEL_API void nux_crv_integrand_set(const NUX_SPLINE *span, const double *Q);
NUXKERNEL_API double nux_crv_integrand(double t);

/* ---- Initialisation and clean-up ---- */
NUXKERNEL_API int nux_init(void);
NUXKERNEL_API void nux_init_glob(void);
NUXKERNEL_API int nux_ws_log(nux_cleanup_fn cleanup);
NUXKERNEL_API int nux_cleanup(void);

/* ---- Hook installers ---- */
NUXKERNEL_API void nux_mem_init_func(nux_al_mem_fn alloc, nux_dal_mem_fn release);
NUXKERNEL_API nux_error_fn nux_error_init_func(nux_error_fn f);
NUXKERNEL_API nux_lock_fn nux_lock_init_func(nux_lock_fn lock, nux_lock_fn unlock);
NUXKERNEL_API double *nux_al_dbl(int n);
NUXKERNEL_API void nux_dal_dbl(double **p, int n);
NUXKERNEL_API int nux_check_abort(void);

/* ---- Progress ticks ---- */
NUXKERNEL_API int nux_register_tick_function(nux_tick_fn tick);
NUXKERNEL_API int nux_tick_start(int op, int steps);
NUXKERNEL_API int nux_tick(int op);
NUXKERNEL_API int nux_tick_end(int op);

/* ---- Pointer-to-id map ---- */
NUXKERNEL_API int nux_ptr_to_int_generate_id(void *p);
NUXKERNEL_API void *nux_ptr_to_int_lookup_id(int id);

/* ---- Sub-structure lists (derived data cached on an object) ---- */
NUXKERNEL_API void *nux_sub_str_get(NUX_SUB_STR **head, int kind);
NUXKERNEL_API int nux_sub_str_add(NUX_SUB_STR **head, void *data, int kind, int size, int mode);
NUXKERNEL_API void *nux_sub_str_rem(NUX_SUB_STR **head, int kind);
NUXKERNEL_API void nux_sub_str_clr(NUX_SUB_STR **head);
/* Clears every entry but those of one kind, which stay in their order. */
NUXKERNEL_API void nux_sub_str_clr_but(NUX_SUB_STR **head, int kind);

/* ---- Heap sorts (ascending, in place) ---- */
NUXKERNEL_API void nux_heap_sort_d(double *a, int n);
NUXKERNEL_API void nux_heap_sort_i(int *a, int n);
NUXKERNEL_API void nux_heap_sort_dk(const double *key, int *index, int n);
NUXKERNEL_API void nux_heap_sort_ik(const int *key, int *index, int n);
NUXKERNEL_API void nux_heap_sort(void (*swap)(int i, int j), int (*greater)(int i, int j), int n);
NUXKERNEL_API void nux_heap_sort_dat(void (*swap)(int i, int j, void *user),
                                     int (*greater)(int i, int j, void *user), int n, void *user);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ENV_H */
