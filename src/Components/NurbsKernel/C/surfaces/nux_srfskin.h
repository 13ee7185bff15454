/* Skinning: surfaces through a ring of compatible B-spline curves (same
 * dimension, degree, spans, rational flag and knots), the curves becoming
 * the u iso-curves at increasing v. Each control column is interpolated
 * across the curves, linearly or by a C2 cubic made compatible over all
 * columns. End codes: 2 (start) periodic columns, 3 natural end, 0 circle
 * tangent through three points, other values tangent from four points.
 * C-compatible header. */
#ifndef NUX_SRFSKIN_H
#define NUX_SRFSKIN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/surfaces/nux_sparray.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPL_LIST;
struct NUX_CPOINT;

/* Most data points the common-knot refinement adds before it gives up
 * (status 2). */
#define NUX_SKIN_MAX_INSERTIONS 1000

/* Degree 1 in v through the a curves of the ring at first. */
NUXKERNEL_API NUX_SURFACE *nux_srf_lin_cmp_bs(int a, NUX_SPLINE *first);
/* Cubic in v on a common knot vector refined until every column stays
 * within x times its parameter step of its own interpolant (no refinement
 * for x <= 0). S1 / S2: optional end row curves giving the second and
 * penultimate control point of every column. uniform nonzero: uniform
 * column knots, else chord length. status 0; 1 a column interpolation
 * failed; 2 the common-knot stage failed or reached its insertion limit
 * (a surface is still returned). */
NUXKERNEL_API NUX_SURFACE *nux_srf_cub_cmp_bs_knots(int a, NUX_SPLINE *first, double x,
                                                    NUX_SPLINE *S1, NUX_SPLINE *S2, int sc,
                                                    int ec, int uniform, int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_cub_cmp_bs(int a, NUX_SPLINE *first, double x, NUX_SPLINE *S1,
                                              NUX_SPLINE *S2, int sc, int ec, int *status);
/* The column interpolants fitted together on one knot vector within x;
 * null with status 1 (a column failed) or 2 (the fit failed). */
NUXKERNEL_API NUX_SURFACE *nux_srf_cub_cmp_bs_lsq(int a, NUX_SPLINE *first, double x,
                                                  NUX_SPLINE *S1, NUX_SPLINE *S2, int sc, int ec,
                                                  int uniform, int *status);
/* Rows of points fitted by compatible cubics within max(tol, 10
 * NUX_tol_dist) (ends T0 / T1 with codes a / b), then skinned with tolerance
 * x and codes sc / ec. status 1 the row fit failed (null), 2 the skinning
 * reported a failure. */
NUXKERNEL_API NUX_SURFACE *nux_srf_bcub_fit_pts(struct NUX_CPL_LIST *rows, double tol,
                                                struct NUX_CPOINT *T0, struct NUX_CPOINT *T1,
                                                int a, int b, double x, int sc, int ec,
                                                int *status);
/* The same with the rows of a point grid interpolated; the cross
 * derivatives Cs / Ce (one vector per column, may be null) become the end
 * row curves of the skinning. */
NUXKERNEL_API NUX_SURFACE *nux_srf_bcub_intp(NUX_SP_ARRAY *A, double tol, struct NUX_CPOINT *T0,
                                             struct NUX_CPOINT *T1, int a, int b,
                                             struct NUX_CPOINT *Cs, struct NUX_CPOINT *Ce,
                                             double x, int sc, int ec, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFSKIN_H */
