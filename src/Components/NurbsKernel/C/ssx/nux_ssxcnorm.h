/* Seeds of the common-normal search of two span patches: the test whether
 * their normals can be parallel at all, the start guesses (the domain
 * middles, and over a plane the extreme interior control points of the
 * other patch dropped onto it along the plane's normal), and the ray
 * iterations that do the dropping. C-compatible header. */
#ifndef NUX_SSXCNORM_H
#define NUX_SSXCNORM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_biply;

/* 1 when the patches' slabs allow parallel or anti-parallel normals, 0
 * when not, -1 with *status set when a patch tree cannot be built. */
NUXKERNEL_API int nux_xss_q_cnorm(struct nux_biply *patchA, struct nux_biply *patchB, int *status);
/* The most start guesses nux_cnor_start_uv can give for the two patches;
 * the arrays handed to it hold at least this many. */
NUXKERNEL_API int nux_cnor_start_max(const NUX_SURFACE *patchA, const NUX_SURFACE *patchB);
/* Start guesses (u, v on A, u, v on B); their number (at least 1), 0 with
 * *status set for a missing patch. */
NUXKERNEL_API int nux_cnor_start_uv(NUX_SURFACE *patchA, NUX_SURFACE *patchB, double *uA, double *vA,
                                    double *uB, double *vB, int *status);
/* (u, v) where the ray O + sD meets the record's surface, from its current
 * (u, v), clamped to its box when it has one: the step count (> 0) once two
 * evaluations lie within tol of the ray, 0 after 16 steps without, -1 for a
 * ray parallel to the tangent plane, -2 when no step can be taken. The
 * record's point, partials and normal (where given) hold the last
 * evaluation. */
NUXKERNEL_API int nux_x_srf_ray_it(NUX_SRFDAT *sd, const double *O, const double *D, double tol);
/* The curve/surface ring of edge i of leaf (a leaf of srf's tree, srf one
 * of the run's surfaces) against the patch of the span pair's other span:
 * taken from the leaf that owns the edge (this one, or the one across the
 * edge); null when no leaf owns it or the owner has no such pair. */
NUXKERNEL_API NUX_CSXD_EPS *nux_xss_f_edge_csxdl(const NUX_XSS_SPASPB *spAspB, NUX_SURFACE *srf,
                                                 NUX_XSS_HSPSP *Hspsp, int edge, NUX_XSS_TNODE *leaf);
/* 1 when c repeats a record of ring: their A parameter boxes or their B
 * boxes meet within NUX_tol_knot, or both points lie within d; boxes are
 * made where missing. 0 for an empty ring. */
NUXKERNEL_API int nux_q_cnorm_dup(NUX_CNORMD *c, NUX_CNORMD *ring, double d);
/* One common-normal iteration from (uvA, uvB) on two span patches: 1 with
 * a new record at the tail of *ring (id *counter + 1, counter advanced),
 * 0 when it did not converge, the normals are not parallel, the points are
 * apart but not along the normal, or the record repeats one of the ring. */
NUXKERNEL_API int nux_find_cnorm_guess(NUX_SURFACE *patchA, NUX_SURFACE *patchB, const double *uvA,
                                       const double *uvB, NUX_CNORMD **ring, int *counter);
/* The common normals of one span pair of the run, seeded from the leaf
 * edges' curve/surface records and from the start guesses: how many were
 * added, 0 with *status set when a patch or its tree is missing. */
NUXKERNEL_API int nux_find_cnorm(NUX_XSS_HSPSP *Hspsp, NUX_XSS_SPASPB *spAspB, NUX_CNORMD **ring, int *counter,
                                 int *status);
/* The same on a span patch (Bezier or power form) with its unnormalised
 * normal; 0 also for a parallel ray or a failed step. */
NUXKERNEL_API int nux_x_spsp_ray_it(NUX_SRFDAT *sd, const double *O, const double *D, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXCNORM_H */
