/* Sparse symmetric matrices of the fitting code: one record in seven storage
 * forms (sorted sparse rows, balanced-tree rows, full, packed lower
 * triangle, full or triangular rows on demand, and a packed block over tree
 * rows for bordered systems), entry access that creates sparse entries from
 * a private pool, conversions, row operations, symmetrisation and Gaussian
 * elimination for vector right-hand sides. C-compatible header. */
#ifndef NUX_SMAT_H
#define NUX_SMAT_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sparse entry, one unit of the pool. In form 1 `right` chains a row in
 * column order; in trees `left`/`right` are the children. */
typedef struct nux_smat_ent {
    int height;
    struct nux_smat_ent *left;
    struct nux_smat_ent *right;
    int col;
    double value;
} NUX_SMAT_ENT;

/* One row reference: a sparse row's first entry (form 1) or tree root, or
 * a dense row's doubles. */
typedef union nux_smat_row {
    NUX_SMAT_ENT *e;
    double *d;
} NUX_SMAT_ROW;

typedef struct nux_smat {
    int form;          /* 1 to 7 */
    int size;          /* rows in use */
    int dim;           /* order the storage was built for */
    NUX_SMAT_ROW *rows;
    NUX_SMAT_ENT *pool; /* first block of entries, null until needed */
    int grow;          /* entries per new block; 0 means dim */
} NUX_SMAT;

NUXKERNEL_API NUX_SMAT *nux_smat_bld(int dim, int form);
NUXKERNEL_API void nux_smat_db(NUX_SMAT **M);
NUXKERNEL_API void nux_smat_zero(NUX_SMAT *M);
NUXKERNEL_API double *nux_smat_q_dp(NUX_SMAT *M, int i, int j);
NUXKERNEL_API double *nux_smat_dp(NUX_SMAT *M, int i, int j);
NUXKERNEL_API void nux_smat_zero_row(NUX_SMAT *M, int i);
NUXKERNEL_API void nux_smat_copy_row(NUX_SMAT *A, int i, NUX_SMAT *B, int j);
NUXKERNEL_API void nux_smat_peq_ij(NUX_SMAT *M, double x, int i, int j);
NUXKERNEL_API void nux_smat_peq2_ij(double x, NUX_SMAT *A, int i, NUX_SMAT *B, int j);
NUXKERNEL_API void nux_smat_copy(NUX_SMAT *A, NUX_SMAT *B);
NUXKERNEL_API void nux_smat_form(NUX_SMAT *M, int form);
NUXKERNEL_API void nux_smat_tri_sym1(NUX_SMAT *M);
/* Solve M Y = X for `size` vectors of dim doubles (X[i] replaced by the
 * solution); M is consumed. *flag 0, or 1 when singular or aborted. */
NUXKERNEL_API void nux_smat_slv(NUX_SMAT *M, double **X, int dim, int *flag);
NUXKERNEL_API void nux_smat_slv_nopivot(NUX_SMAT *M, double **X, int dim, int *flag);
NUXKERNEL_API void nux_smat_slv_aux(NUX_SMAT *M, double **X, int dim, NUX_SMAT *A, int *flag);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SMAT_H */
