/* Curve, curve-list and point-list records with their builders and list
 * operations. A curve is a ring of B-splines joined end to end; lists own
 * their members. */
#ifndef NUX_CURVE_H
#define NUX_CURVE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Point of a point list or of an evaluation chain (point k of a chain
 * receives derivative k). */
typedef struct NUX_CPOINT {
    struct NUX_CPOINT *next;
    struct NUX_CPOINT *prev;
    double *P;
} NUX_CPOINT;

/* Curve, class 12: B-splines in a ring through their next/prev fields. */
typedef struct NUX_CURVE {
    int id;
    int dim;
    int nbs;  /* number of B-splines */
    int form; /* 0 open, 1 closed, 2 periodic, -1 gaps, -2 not yet known */
    NUX_SPLINE *bs0;
    NUX_SPLINE *bs; /* cursor */
    nux_mmbox *box;
} NUX_CURVE;

/* Link of a curve list; the last link's next is null. */
typedef struct NUX_CRVS {
    struct NUX_CRVS *next;
    struct NUX_CRVS *prev;
    void *crv; /* owned member, a NUX_CURVE as a rule */
} NUX_CRVS;

/* Curve list, class 13. */
typedef struct NUX_CRVS_LIST {
    int id;
    int n;
    NUX_CRVS *crvs0;
    NUX_CRVS *crvs; /* cursor */
} NUX_CRVS_LIST;

/* Point list, class 8. */
typedef struct NUX_CP_LIST {
    int id;
    struct NUX_CP_LIST *next;
    struct NUX_CP_LIST *prev;
    int dim;
    int n;
    NUX_CPOINT *cp1;
    NUX_CPOINT *cpn;
    nux_mmbox *box;
} NUX_CP_LIST;

/* List of point lists, class 9; members chained through their next/prev. */
typedef struct NUX_CPL_LIST {
    int id;
    int n;
    NUX_CP_LIST *cpl1;
    NUX_CP_LIST *cpln;
    nux_mmbox *box; /* three-dimensional */
} NUX_CPL_LIST;

/* ---- Curves ---- */
NUXKERNEL_API NUX_CURVE *nux_bld_crv(int dim);
NUXKERNEL_API int nux_db_crv(NUX_CURVE **crv);
NUXKERNEL_API int nux_set_box_crv(NUX_CURVE *crv);

/* ---- Curve lists ---- */
NUXKERNEL_API NUX_CRVS *nux_bld_crvs(NUX_CRVS *next, NUX_CRVS *prev, void *obj);
NUXKERNEL_API NUX_CRVS_LIST *nux_bld_crvl(void *obj);
NUXKERNEL_API int nux_db_crvl(NUX_CRVS_LIST **l);
NUXKERNEL_API void nux_db_crvsl(NUX_CRVS **first);

/* ---- Point lists ---- */
NUXKERNEL_API NUX_CPOINT *nux_bld_cpt(NUX_CPOINT *next, NUX_CPOINT *prev, int dim);
NUXKERNEL_API NUX_CPOINT *nux_bld_cpts(NUX_CPOINT *right, NUX_CPOINT *left, int count, int dim);
NUXKERNEL_API NUX_CP_LIST *nux_bld_cpl(NUX_CP_LIST *next, NUX_CP_LIST *prev, int n, int dim);
NUXKERNEL_API NUX_CP_LIST *nux_cpl_cpt(NUX_CPOINT *chain, int dim);
NUXKERNEL_API void nux_cpl_app_cpt(NUX_CP_LIST *cpl, NUX_CPOINT *chain);
NUXKERNEL_API void nux_cpl_app_pt(NUX_CP_LIST *cpl, const double *P, int dim);
NUXKERNEL_API int nux_cpl_set_n(NUX_CP_LIST *cpl);
NUXKERNEL_API NUX_CP_LIST *nux_cpl_copy(const NUX_CP_LIST *src, NUX_CP_LIST *dst, int dim);
NUXKERNEL_API int nux_cpl_rem_dup(NUX_CP_LIST *cpl);
NUXKERNEL_API int nux_cpl_max_rng(const NUX_CP_LIST *cpl, double **a, double **b, double tol);
NUXKERNEL_API int nux_db_cpl(NUX_CP_LIST **cpl);
NUXKERNEL_API void nux_db_cpt(NUX_CPOINT **p, int dim);
NUXKERNEL_API void nux_db_cpts(NUX_CPOINT **first, int dim);

/* ---- Lists of point lists ---- */
NUXKERNEL_API NUX_CPL_LIST *nux_bld_cpl_l(int n, NUX_CP_LIST *cpl1, NUX_CP_LIST *cpln);
NUXKERNEL_API int nux_db_cpl_l(NUX_CPL_LIST **l);
NUXKERNEL_API void nux_cpl_l_app_cpl(NUX_CPL_LIST *l, NUX_CP_LIST *chain);
NUXKERNEL_API void nux_cpll_app_cpl(NUX_CPL_LIST *l, NUX_CP_LIST *cpl);
NUXKERNEL_API int nux_cpl_l_rem_cpl(NUX_CPL_LIST *l, NUX_CP_LIST *cpl);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CURVE_H */
