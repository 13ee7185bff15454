/* Boundary preparation for tessellation: the junctions of a run of
 * trimming edges are closed in parameter space (snapped, or bridged by a
 * new edge along a collapsed side) and every pedge spline is split where u
 * or v turn, so that each piece is monotone in both. Gap codes: 0 none,
 * 1 below NUX_tol_mach10, 2 below NUX_tol_knot, 3 below NUX_tol_dist, 10
 * larger, 20 an edge inserted along a collapsed side, -1 a missing pedge.
 * C-compatible header. */
#ifndef NUX_TESPRE_H
#define NUX_TESPRE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The largest gap code of the junctions from first to last (each edge with
 * its next), with the one before first (which 1 or 3) and after last (2 or
 * 3). -1 for a null end, -2 for a missing pedge inside the run. */
NUXKERNEL_API int nux_tes_pe_g0(NUX_TEDGE *first, NUX_TEDGE *last, NUX_SURFACE *srf, int which);
/* Prepares every edge from first to last (next links): junctions closed,
 * pedges split into monotone splines, mono set where that succeeded. The
 * spline count of last's pedge; failures through the error hook (6156)
 * and *status. */
NUXKERNEL_API int nux_tes_pre_bnd(NUX_TEDGE *first, NUX_TEDGE *last, NUX_SURFACE *srf, int *status);
/* The parameter where the first piece of the spline monotone in u and v
 * ends (its last knot when all of it is). */
NUXKERNEL_API double nux_bs_mono_end(NUX_SPLINE *bs, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TESPRE_H */
