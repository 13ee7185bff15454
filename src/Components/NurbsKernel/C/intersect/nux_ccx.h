/* Rings of curve/curve intersection records: the order, insertion and
 * merging of tolerance records and their cleanings and derived flags, and
 * the insertion of plain point and overlap records. C-compatible header. */
#ifndef NUX_CCX_H
#define NUX_CCX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Tolerance records ----
 * -1 lhs first, 1 rhs first, 0 the same intersection; a decision below the
 * parameter tolerance moves lhs->s onto rhs->s. */
NUXKERNEL_API int nux_ccxd_cmp_eps(NUX_CCXD_EPS *lhs, const NUX_CCXD_EPS *rhs);
/* Inserts *rec in order from *cursor, or merges it into an equal record
 * (then frees it and clears *rec). */
NUXKERNEL_API void nux_ccxd_ins_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS **cursor, NUX_CCXD_EPS **rec);
/* Moves every record of the loose ring into the header's ring. */
NUXKERNEL_API void nux_Hcc_merge(NUX_XCC_HEADER *h, NUX_CCXD_EPS **loose);
/* Knot, direction and foot flags of every record; *status 1 when some
 * record met a vanishing derivative, else 0. */
NUXKERNEL_API void nux_ccxd_prop(NUX_XCC_HEADER *h, int *status);
/* Removes the interior records of coincident stretches. */
NUXKERNEL_API void nux_clean_Hcc_eps1(NUX_XCC_HEADER *h);
/* Sorts, folds duplicates, sets from/to, drops records beyond eps, marks
 * an open curve's ends, then the flags of nux_ccxd_prop. */
NUXKERNEL_API void nux_clean_Hcc_eps2(NUX_XCC_HEADER *h, int *status);
/* Moves records beyond NUX_tol_dist onto closer point pairs. */
NUXKERNEL_API void nux_improve_Hcc(NUX_XCC_HEADER *h);

/* ---- Plain records ---- */
NUXKERNEL_API void nux_ccxd_ins(NUX_CCXH *h, NUX_CCXD **cursor, NUX_CCXD *rec);
NUXKERNEL_API void nux_ccxd_int(NUX_CCXH *h, NUX_CCXD **cursor, NUX_CCXD *start, const double *pt);
NUXKERNEL_API void nux_ss_ins(NUX_CCXH *h, NUX_CCXD *rec, int dim);
NUXKERNEL_API void nux_clean_Hcc(NUX_CCXH *h);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CCX_H */
