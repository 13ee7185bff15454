/* Resolution of the points of a surface/surface run into point segments:
 * the chaining decision of one patch pair, the choice and making of a
 * patch split, the recursion over split halves within a depth budget, the
 * leftover pass over undistributed points and the final ordering of the
 * segments by the domain edges they lie on. C-compatible header. */
#ifndef NUX_SSXRES_H
#define NUX_SSXRES_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxsplit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Chains the points of *ring (one patch pair of spAspB) into segments of
 * Hsegs where the configuration allows it: 1 the pair is finished, 0 it
 * must be split. depth counts from 1 at the top level. */
NUXKERNEL_API int nux_find_segs(int depth, int limit, NUX_XSS_HSPSP *Hspsp, NUX_XSS_PATCH *A, NUX_XSS_PATCH *B,
                                NUX_XSSD **ring, double x, NUX_XSS_SPASPB *spAspB, NUX_XSS_HEADER *Hsegs,
                                int *status);

/* Newton search between two patches from (uvA, uvB): 3 a common normal, 2
 * a point of parallel normals, 1 an intersection point (results in uvA,
 * uvB), 0 nothing usable (outside, or within 1e-5 of a patch border). */
NUXKERNEL_API int nux_ss_find_int_pt(NUX_SURFACE *patchA, NUX_SURFACE *patchB, double *uvA, double *uvB,
                                     int maxit, double tol);

/* Score of splitting at the common normal c (0 none); the best of the
 * splits A-u, A-v, B-u, B-v into *srf (0 A, 1 B) and *dir (0 u, 1 v). */
NUXKERNEL_API double nux_cnorm_split_score(const NUX_CNORMD *c, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B,
                                           const NUX_XSS_SPASPB *spAspB, const NUX_XSSD *ring, int *srf, int *dir);
/* 1 when the two surfaces around c meet in a closed loop small against
 * their boxes (their osculating paraboloids separate in every direction). */
NUXKERNEL_API int nux_q_cnorm_loop(const NUX_CNORMD *c, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B);
/* The interior common normal of the span pair best to split at, with its
 * proposal; null when none. */
NUXKERNEL_API NUX_CNORMD *nux_get_cnorm_spsp_interior(const NUX_XSS_SPASPB *spAspB, const NUX_XSSD *ring,
                                                      const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B, int *srf,
                                                      int *dir, double *score);

/* Gap split in direction dir (0 u, 1 v) of surface srf's patch: its score
 * (0 when only a fallback was found), the parameter in *w. */
NUXKERNEL_API double nux_xss_split_gap(int srf, int dir, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B,
                                       const NUX_XSSD *ring, const NUX_XSS_SPASPB *spAspB, double *w);
/* The split proposed for surface srf's patch. */
NUXKERNEL_API void nux_xss_split_prop(int srf, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B, const NUX_XSSD *ring,
                                      const NUX_XSS_SPASPB *spAspB, int *dir, double *w, double *score);
/* 0 no split, 1 split, 2 split at an interior common normal. */
NUXKERNEL_API int nux_xss_choose_split(const NUX_XSS_SPASPB *spAspB, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B,
                                       const NUX_XSSD *ring, int *srf, int *dir, double *w);
/* Splits rec's patch at w across dir into the records lo and hi (both
 * own their patches); a parameter not inside the patch by more than
 * NUX_tol_knot goes to the error hook (5880). */
NUXKERNEL_API void nux_xss_split_patch(const NUX_XSS_PATCH *rec, int dir, double w, NUX_XSS_PATCH *lo,
                                       NUX_XSS_PATCH *hi, int *status);
/* Moves the points of *ring by their coordinate on surface srf in
 * direction dir into *lo and *hi; a point on the line goes to *lo and a
 * copy to *hi. Bad indices go to the error hook (5878). */
NUXKERNEL_API void nux_xssdl_split(NUX_XSSD **ring, int srf, int dir, double w, NUX_XSSD **lo, NUX_XSSD **hi,
                                   int *status);

/* One level of the recursion over a patch pair: *result 0 all chained, 1
 * a deeper level failed, 2 no split, 6 depth budget spent. Status 5875
 * when the abort hook asks to stop. */
NUXKERNEL_API void nux_xss_resolve_spsp(int depth, int limit, NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs,
                                        NUX_XSS_PATCH *A, NUX_XSS_PATCH *B, NUX_XSSD **ring, double x,
                                        NUX_CNORMD *cnl, int *counter, NUX_XSS_SPASPB *spAspB, int *result,
                                        int *status);
/* 1 for a start on the surface's domain edge whose direction leaves the
 * domain; the end twin for an end arriving from outside. */
NUXKERNEL_API int nux_q_xssd_start_out(const NUX_XSSD *x, const NUX_SURFACE *srf, int which);
NUXKERNEL_API int nux_q_xssd_end_out(const NUX_XSSD *x, const NUX_SURFACE *srf, int which);
/* Pairs the undistributed starts of the run with their mates. */
NUXKERNEL_API void nux_xss_resolve_left(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int *status);
/* Appends to seg the segments of *bucket that continue it or that it
 * continues, freeing them. */
NUXKERNEL_API void nux_pseg_join_bucket(NUX_XSS_PSEG *seg, NUX_XSS_PSEG **bucket);
/* Orders the segments of Hsegs by the edge of A, then of B, that they lie
 * on (no edge last), joining those that continue each other. */
NUXKERNEL_API void nux_psegs_to_edge(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int *status);
/* Depth budget of resolving srfA against srfB: twice the highest degree
 * (5 for a procedural surface), plus one when either is rational. */
NUXKERNEL_API int nux_xss_resolve_limit(const NUX_SURFACE *srfA, const NUX_SURFACE *srfB);
/* Resolves every span pair of the run into the point segments of Hsegs:
 * status -1 when the abort hook asks to stop at the top level. */
NUXKERNEL_API void nux_xss_resolve(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, double x, int *counter, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXRES_H */
