/* Trimming edges of planes, cylinders and cones in closed form: straight
 * pieces between the face pair's intersection points on a line, conic
 * pieces walked about a centre, and the pairs plane-plane,
 * cylinder-plane, cone-plane and cylinder-cylinder. Each piece becomes twin
 * trimming edges filed in step at the end of the two lists (one per face).
 * C-compatible header. */
#ifndef NUX_FFXTE_H
#define NUX_FFXTE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The straight piece S -> E (nothing below NUX_tol_dist): a 3D line over
 * [0, length], uv lines on both faces, each edge with its face's distance
 * from the points as tolerance. */
NUXKERNEL_API void nux_tedl_ffxd_lin(const NUX_FFXD *S, const NUX_FFXD *E, int gcon, int lhsA, int rhsA, int lhsB,
                                     int rhsB, NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB);
/* Straight pieces on the line L + s d: each start point on the line runs
 * to the nearest end point ahead of it. */
NUXKERNEL_API void nux_tedls_linear(NUX_FAFBXD *pair, const double *L, const double *d, double tol, double atol,
                                    int gcon, int lhsA, int rhsA, int lhsB, int rhsB, NUX_TEDL **listA,
                                    NUX_TEDL **listB);
/* 1 when the point lies in the conic's plane (centre c, unit axes u, v,
 * normal n) within dt, runs in it within atol and keeps dt from c; *angle
 * its angle in [0, 2 pi). */
NUXKERNEL_API int nux_q_ffxd_on_cpl(const NUX_FFXD *X, const double *c, const double *u, const double *v,
                                    const double *n, double dt, double atol, double *angle);
/* The end of the conic piece from S: the end point met first about n (S's
 * own vertex counts at 2 pi); null when none. */
NUXKERNEL_API NUX_FFXD *nux_xff_f_end_cpl(const NUX_FFXD *S, const double *c, const double *u, const double *v,
                                          const double *n, double dt, double atol, NUX_FAFBXD *pair, double *angle);
/* Exact parameter-space curve over [t0, t1] of the straight segment S -> E
 * on a planar bilinear patch (a rational quadratic from uvS to uvE whose
 * middle parameter matches the segment's), or null. */
NUXKERNEL_API NUX_SPLINE *nux_pcrv_lin_plnq(NUX_SURFACE *srf, const double *S, const double *E, double t0, double t1,
                                            const double *uvS, const double *uvE);
/* Parameter-space curve of a 3D spline on a surface, pulled back within
 * tol; null on failure (*status set). */
NUXKERNEL_API NUX_SPLINE *nux_xff_ez_pe_fit(double tol, NUX_SURFACE *srf, NUX_SPLINE *bs, int *status);
/* The tolerance to file with pc, a parameter-space curve of bs on srf
 * fitted within tol: tol, or more where pc strays farther between the
 * fitter's samples (with a margin for the points a check samples). */
NUXKERNEL_API double nux_xff_pe_dev(NUX_SURFACE *srf, NUX_SPLINE *bs, NUX_SPLINE *pc, double tol);

/* The conic piece from the start point S about centre c and normal n:
 * 1 with its end *E and sweep angle, 0 when S is not on the conic or no
 * end follows it, -1 when S sits at the centre (no conic to walk). */
NUXKERNEL_API int nux_xff_cpl_walk(const NUX_FFXD *S, const double *c, const double *n, double atol,
                                   NUX_FAFBXD *pair, NUX_FFXD **E, double *sweep);
/* Parameter-space curve of a 3D spline lying on a plane face's surface:
 * exact on a plane (*pe_tol 0), pulled back within tol on a planar
 * quadrilateral (*pe_tol tol); null on failure. */
NUXKERNEL_API NUX_SPLINE *nux_xff_pln_pcurve(NUX_SURFACE *srf, NUX_SPLINE *bs, double tol, double *pe_tol,
                                             int *status);

/* Plane (or planar quadrilateral) against plane: straight pieces. */
NUXKERNEL_API void nux_te_pln_pln(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB);
/* fA a cylinder, fB a plane: conic, tangent-line or two-line pieces; the
 * lists are cleared first. */
NUXKERNEL_API void nux_te_cyl_pln(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status);
/* fA a cone, fB a plane: conic pieces, a tangent ruling or the two rulings
 * through the apex; the lists are cleared first. */
NUXKERNEL_API void nux_te_cne_pln(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status);
/* Cylinders: 0 when the axes cross (the general intersection decides),
 * else 1 with the tangent or parallel lines built; the lists are cleared
 * first. */
NUXKERNEL_API int nux_te_cyl_cyl(NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB, int *status);

/* fA a cylinder, fB a cone sharing a ruling through the apex: 1 with the
 * ruling pieces; 0 otherwise (and for points at the apex). */
NUXKERNEL_API int nux_te_cyl_cne(NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB, int *status);
/* Two cones with common rulings through their apexes (ruling pieces) or
 * coaxial (circle pieces): 1; any other configuration 0. */
NUXKERNEL_API int nux_te_cne_cne(NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFXTE_H */
