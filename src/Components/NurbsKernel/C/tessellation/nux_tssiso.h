/* Isoparameter selection of the tessellator's initial grid, one direction
 * at a time (d 0: u isoparameters, 1: v), with forced isolines at creases
 * and speed jumps. C-compatible header. */
#ifndef NUX_TSSISO_H
#define NUX_TSSISO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sorted isoparameters in a new array (nux_al_dbl, *capacity doubles, the
 * first *count used; count 0: no isolines). Adds crease and speed-jump
 * knots to the setup's forced isoparameters. 0, or 7 for a knot span
 * without length. */
NUXKERNEL_API int nux_tss_iso_params(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, int d, double **values, int *count,
                                     int *capacity);
/* n isoparameters at equal arc length along sample isocurves; n, or 0 when
 * an evaluation fails. */
NUXKERNEL_API int nux_tss_iso_arclen(NUX_TSS_OBP *obp, int d, int n, double *values);
/* Mean length of three isocurves running in direction d; -1 on failure. */
NUXKERNEL_API double nux_tss_iso_mean_length(NUX_TSS_OBP *obp, int d);
/* 1 when the surface is smooth across the node's knot line, 0 at a crease. */
NUXKERNEL_API int nux_tss_q_knot_smooth(const NUX_SNODE *node, int d, NUX_SURFACE *srf);
/* 0 when an isoline at x lies on a crease knot and must stay, else 1. */
NUXKERNEL_API int nux_tss_q_iso_movable(int d, NUX_SURFACE *srf, double x);
/* Merges the setup's j-th forced isoparameter of direction d into the
 * sorted values (room for one more is the caller's). */
NUXKERNEL_API void nux_tss_iso_insert_forced(const NUX_TSS_SETUP *setup, NUX_SURFACE *srf, double *values, int d,
                                             int j, int *count);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSISO_H */
