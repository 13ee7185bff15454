/* Closest point on a surface: the global search over the bispans of a
 * surface (ordered by box distance, each bispan searched as a bi-Bezier
 * patch), refinement from a start (u, v) inside a parameter box, the
 * closest point on one patch in power form, the signed distance along the
 * normal, the residual of a foot point, the distance extremum of a point
 * from a curve on a surface, and a test against a list of surfaces.
 *
 * Parameters travel as (u, v) pairs of doubles, points as 3 doubles;
 * distances handed between the search and a patch routine are squared.
 * C-compatible header. */
#ifndef NUX_CLPT_H
#define NUX_CLPT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_srfs_list;

/* Patch routine of the bispan search: closest point of P on a bi-Bezier
 * patch, local (s, t) in the unit square and its squared distance; 1 when
 * it produced a point. */
typedef int (*nux_cls_patch_fn)(NUX_SURFACE *patch, void *data, const double *P, double *st,
                                double *d2);

/* (u, v) of the closest point of P on the surface, snapped onto a domain
 * edge within ten machine epsilons of the end span's length. 1 found; 0
 * when no bispan could be searched (uv unchanged). err is set by a failed
 * bispan conversion. */
NUXKERNEL_API int nux_cls_pt_srf(NUX_SURFACE *srf, const double *P, double *uv, int *err);

/* Branch-and-bound over the bispans in ascending box distance. *d2 is the
 * squared distance limit on entry (-1 or less: none) and the best squared
 * distance on exit. 1 when some patch produced a point or a limit was
 * passed in. The surface's current bispan becomes that of the answer. */
NUXKERNEL_API int nux_cls_srf(NUX_SURFACE *srf, nux_cls_patch_fn fn, void *data, const double *P,
                              double *uv, double *d2, int *err);

/* The patch routine of nux_cls_pt_srf (data is not read); 1, or 0 for a
 * patch it cannot work on (not 3D, a degree above 32). */
NUXKERNEL_API int nux_cls_pt_Bezs(NUX_SURFACE *patch, void *data, const double *P, double *st,
                                  double *d2);

/* Start on a power-basis patch over the unit square: the nearest point of
 * nu iso-lines in u and nv in v (a single line lies at 0). 3D patches
 * only, as nux_dm_pows_pt_it. */
NUXKERNEL_API void nux_dm_pows_pt_grd(NUX_SURFACE *pow, const double *P, int nu, int nv,
                                      double *st, double *d2);

/* Alternating iso-curve iteration on a power-basis patch from (s, t); 1 when
 * two successive points came within tol / 2 before maxit sweeps. */
NUXKERNEL_API int nux_dm_pows_pt_it(NUX_SURFACE *pow, const double *P, double tol, int maxit,
                                    double *st, double *d2);

/* Foot-point refinement from (*u, *v) inside the box [bmin, bmax]; Q the
 * surface point there. 1 when the iteration converged. tol <= 0 selects the
 * strict mode; 0 < tol < NUX_tol_dist is raised to it. */
NUXKERNEL_API int nux_cls_pt_srf_pbox(NUX_SURFACE *srf, const double *P, double *u, double *v,
                                      const double *bmin, const double *bmax, double *Q,
                                      double tol);
/* The same over the whole domain. */
NUXKERNEL_API int nux_cls_pt_srf_uv(NUX_SURFACE *srf, const double *P, double *u, double *v,
                                    double *Q, double tol);

/* Signed distance (P - Q) . N at the refined foot Q. status 1 refinement
 * failed, 2 normal failed (both return 0.0), 3 the normal needed special
 * treatment. */
NUXKERNEL_API double nux_dm_pt_srf_uv(NUX_SURFACE *srf, const double *P, double *Q, double *u,
                                      double *v, double tol, int *status);

/* |(P - Q) x N| at (u, v), the part of P - Q across the normal; |P - Q|
 * when the normal cannot be evaluated, HUGE_VAL when not even the point
 * can. Q and N may be null. */
NUXKERNEL_API double nux_pt_to_srf_error(const double *P, NUX_SURFACE *srf, double u, double v,
                                         double *Q, double *N);

/* Extremum of the distance from P along the curve (u, v) = c(t) on the
 * surface, from *t. 0 found, 1 extremum at a domain end, -1 failed; on 0
 * and 1 *t and the curve point C are written. */
NUXKERNEL_API int nux_dext_pt_cos_t(NUX_SPLINE *c, NUX_SURFACE *srf, const double *P, double tol,
                                    double *t, double *C);

/* 1 when P lies on, or on the normal line of its closest point of, some
 * surface of the list; Q and N (unit normal) of the last surface tried. */
NUXKERNEL_API int nux_cls_pnt_srfl(const double *P, struct nux_srfs_list *list, double *Q,
                                   double *N, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CLPT_H */
