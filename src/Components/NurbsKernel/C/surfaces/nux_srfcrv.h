/* Curves taken from surfaces and chord-height sampling: the iso-parametric
 * splines and the four edges of a surface (in model space and in parameter
 * space), the sample parameters that keep every chord of a curve or of a
 * surface line within a chord-height tolerance, and the sense of rotation
 * of a closed planar 3D curve. C-compatible header.
 *
 * Edges of a surface: 0 at the start of v running in +u, 1 at the end of u
 * running in +v, 2 at the end of v running in -u, 3 at the start of u
 * running in -v; reversed edges keep increasing parameters over the same
 * domain. */
#ifndef NUX_SRFCRV_H
#define NUX_SRFCRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Sample parameters of bs between t0 and t1, in increasing order in out,
 * such that each chord keeps its height within rel times its length and
 * within abs; corners at interior knots are always samples. Returns the
 * number of segments (out holds one more value), 0 when t1 - t0 is below
 * the knot tolerance. Errors give 0 with *err 1 when the values do not fit
 * (a new value reaching cap), 2 when the subdivision gets too deep. */
NUXKERNEL_API int nux_nchd_bs(NUX_SPLINE *bs, double t0, double t1, double rel, double abs,
                              double *out, int cap, int *err);
/* The same for the surface points along the straight parameter line from
 * uv0 to uv1; the parameters lie in [0, 1]. */
NUXKERNEL_API int nux_nchd_srf(NUX_SURFACE *srf, const double *uv0, const double *uv1, double rel,
                               double abs, double *out, int cap, int *err);

/* Iso-parametric spline at constant u = x (running in v), constant v = x
 * (running in u), or by flag (0 constant u, 1 constant v), filled into bs
 * (of the matching degree, span count and dimension) or into a new spline
 * over the surface's knots. Rational results are stored as coordinates
 * then weight. Null when x lies outside the domain by more than the knot
 * tolerance, or for a null surface or a bs that does not fit. */
NUXKERNEL_API NUX_SPLINE *nux_bs_srf_u(double x, NUX_SURFACE *srf, NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_bs_srf_v(double x, NUX_SURFACE *srf, NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_bs_srf_u_v(int flag, double x, NUX_SURFACE *srf, NUX_SPLINE *bs);

/* Edge e (0..3) as a new clamped spline; null for a collapsed edge or
 * another edge number. */
NUXKERNEL_API NUX_SPLINE *nux_bs_srf_e(NUX_SURFACE *srf, int e);

/* The same wrapped in new curves: the iso-curves, one edge (null when
 * collapsed), and the edges 0..3 joined (collapsed ones left out). */
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf_u(double x, NUX_SURFACE *srf, NUX_SPLINE *bs);
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf_v(double x, NUX_SURFACE *srf, NUX_SPLINE *bs);
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf_e(NUX_SURFACE *srf, int e);
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf(NUX_SURFACE *srf);

/* Edge e of the parameter rectangle as a new 2D line curve (any number
 * outside 0..2 gives edge 3), and the four of them joined. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf_uv_e(NUX_SURFACE *srf, int e);
NUXKERNEL_API struct NUX_CURVE *nux_crv_srf_uv(NUX_SURFACE *srf);

/* +1 when the closed planar 3D spline (curve) turns counter-clockwise about
 * N, -1 clockwise, 0 when undetermined (not 3D, zero area, a homogeneous
 * weight not above 0). */
NUXKERNEL_API int nux_get_3D_planar_bs_dir(NUX_SPLINE *bs, const double *N);
NUXKERNEL_API int nux_get_3D_planar_crv_dir(struct NUX_CURVE *crv, const double *N);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFCRV_H */
