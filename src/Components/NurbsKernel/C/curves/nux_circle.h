/* Circles and circular arcs as rational quadratic splines (and one
 * arc-length circle of degree 4), wrapped in curves where asked, with the
 * small operations the conic builders share: the circle through three
 * points, the intersection of two lines and the span length that serves as
 * knot spacing.
 *
 * Orientation: builders that take a normal with points run the arc in the
 * negative sense about the normal (clockwise about +z seen from above);
 * nux_bs_carc_ang measures its angles in the positive sense. */
#ifndef NUX_CIRCLE_H
#define NUX_CIRCLE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* 0 done; 1 or 2 a bisector direction vanishes (C := P0, r := 0); 3 the
 * points are collinear (C not written); 4 the bisectors do not meet. N is
 * always written as a 3-vector. */
NUXKERNEL_API int nux_cir_CrN_3pt(const double *P0, const double *P1, const double *P2, int dim,
                                  double *C, double *r, double *N);
NUXKERNEL_API int nux_x_ray_ray(const double *P, const double *U, const double *Q,
                                const double *V, double *X, int dim);
NUXKERNEL_API double nux_fn_conic_dt(const double *P0, const double *P1, const double *P2,
                                     double w, int dim);

NUXKERNEL_API NUX_SPLINE *nux_bs_carc_radius(const double *P0, const double *P2, const double *C,
                                             const double *N, double r, int dim, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_carc_3pt(const double *P0, const double *P1, const double *P2,
                                          int dim, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_carc_ang(const double *C, const double *N, double r,
                                          const double *Pref, double a0, double a1, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bs_carc_ang_2d(const double *C, double r, const double *Pref,
                                             double a0, double a1);
NUXKERNEL_API NUX_SPLINE *nux_bs_carc_ang_3d(const double *C, const double *N, double r,
                                             const double *Pref, double a0, double a1);
NUXKERNEL_API NUX_SPLINE *nux_bs_cir_3pt(const double *P0, const double *P1, const double *P2,
                                         int dim, int *err);
/* Normalises N in place when dim is 3. */
NUXKERNEL_API NUX_SPLINE *nux_bs_cir_CrN(const double *C, double r, double *N, int dim, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_arclen_cir_3pt(const double *P0, const double *P1,
                                                const double *P2, int dim, int *err);
NUXKERNEL_API struct NUX_CURVE *nux_crv_carc_3pt(const double *P0, const double *P1,
                                                 const double *P2, int dim, int *err);
/* type 1: closed by the chord; type 2: by the two radii (a sector). */
NUXKERNEL_API struct NUX_CURVE *nux_crv_carc_3pt_cls(const double *P0, const double *P1,
                                                     const double *P2, int type, int dim,
                                                     int *err);
NUXKERNEL_API struct NUX_CURVE *nux_crv_carc_ang(const double *C, const double *N, double r,
                                                 const double *Pref, double a0, double a1,
                                                 int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CIRCLE_H */
