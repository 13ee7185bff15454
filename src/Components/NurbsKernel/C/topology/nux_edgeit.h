/* Local Newton iterations on trimming edges, evaluated through their
 * defining geometry (nux_eval_te: the exact 3D curve, an exact pedge
 * mapped through its face, a projection or the faces' intersection): the
 * closest points of two edges and the closest point of an edge to a point.
 * Parameters are those of the 3D curves (own or twin's), kept inside their
 * windows [low, high]. C-compatible header. */
#ifndef NUX_EDGEIT_H
#define NUX_EDGEIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Closest points of two edges from (tA, tB), at most 10 iterations; PA and
 * PB (may be null) get the points. *err 1 when an edge cannot be
 * evaluated. */
NUXKERNEL_API void nux_md_te_te_it(NUX_TEDGE *teA, NUX_TEDGE *teB, double *tA, double *tB,
                                   double *PA, double *PB, int *err);
/* Closest point of the edge to P from t within the window tw (null: the
 * curve's domain), at most nmax iterations; E (may be null) the edge
 * point. 1 converged or held at a window end, 0 not. */
NUXKERNEL_API int nux_md_pt_te_it(const double *P, NUX_TEDGE *te, int nmax, const double *tw,
                                  double *t, double *E, int *err);

/* The pedge parameter *t whose point, mapped onto the face's surface, is
 * nearest P (a root of the Newton increment along the mapped curve, found
 * in the span of the start, then its neighbours); the start is -*t for a
 * reversed edge when flag is 0. 1 with *t and uv (the pedge point), else
 * 0. */
NUXKERNEL_API int nux_md_pebs_pt_it(const double *P, NUX_TEDGE *te, double *t, double *uv, int flag);
/* Closest points of an edge and a surface (minimum distance), or where the
 * edge runs parallel to the surface (extremum), from (t, u, v) within the
 * windows tw, uw, vw (null: domains), at most nmax iterations; E and Q the
 * edge and surface points. 1 converged, 0 not or singular, -1 held at a
 * window boundary (then the free side is projected onto the other). */
NUXKERNEL_API int nux_md_te_srf_it(NUX_TEDGE *te, NUX_SURFACE *S, int nmax, const double *tw,
                                   const double *uw, const double *vw, double *t, double *u,
                                   double *v, double *E, double *Q, int *err);
NUXKERNEL_API int nux_ext_te_srf_it(NUX_TEDGE *te, NUX_SURFACE *S, int nmax, const double *tw,
                                    const double *uw, const double *vw, double *t, double *u,
                                    double *v, double *E, double *Q, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_EDGEIT_H */
