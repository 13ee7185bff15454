/* Point operations of surface/surface chaining: the start/end sense of an
 * intersection point, rings of points cut and copied, tangent/chord
 * cosines, the mate of a point, the iso-parameter test, the adjustment of
 * a point to a patch pair, runs of points added to the point segments,
 * and the two-point rule. C-compatible header. */
#ifndef NUX_SSXCHAIN_H
#define NUX_SSXCHAIN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 the point starts a run (s_e_i -3..-1), +1 it ends one (1..3), else 0. */
NUXKERNEL_API int nux_q_xssd_soe(const NUX_XSSD *x);
/* what 0 parameter, 1 parameter direction; coord 0 u, 1 v; srf 0 A, 1 B. */
NUXKERNEL_API double nux_xssd_get_uorv(int what, int coord, int srf, const NUX_XSSD *x);
NUXKERNEL_API double nux_get_uorv_srfno_inact(const NUX_XSS_INACT *q, int srf, int coord);
/* Cuts first..last (along next) out of *ring into a ring of its own; the
 * head moves past the run when it lay in it, the ring empties when the
 * run was all of it. Returns first. */
NUXKERNEL_API NUX_XSSD *nux_xssd_extract(NUX_XSSD **ring, NUX_XSSD *first, NUX_XSSD *last);
/* Normalises both tangents in place; cosines of each with the chord and of
 * the two: 0, or 1 / 2 a tangent shorter than NUX_tol_mach10, 3 the chord. */
NUXKERNEL_API int nux_xssd2_cos(NUX_XSSD *p0, NUX_XSSD *p1, double *c0, double *c1, double *c01);
/* Writes +-1 (along u) or +-2 (along v) from the point's parameter
 * direction on surface srf (0 A, 1 B) into its pc_on_s; 0 without writing
 * when flag is 0. */
NUXKERNEL_API int nux_xssd_set_pcons(NUX_XSSD *x, int srf, int flag);
/* The nearest point of ring of opposite sense that p runs into (or from);
 * null when none. */
NUXKERNEL_API NUX_XSSD *nux_find_xssd_mate(NUX_XSSD *p, NUX_XSSD *ring);
/* Combined sense -1, 0, +1 of the iso-line test of p0 and p1 on both
 * surfaces; the per-surface results (+-1 along u, +-2 along v) in *resA,
 * *resB. */
NUXKERNEL_API int nux_xssd_const_pc(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSSD *p0, NUX_XSSD *p1, int *resA,
                                    int *resB, int *status);
/* Puts the point into the patch pair (Bezier patches in their surfaces'
 * parameters) and records spAspB in it: 1 adjusted or unchanged, 0 when it
 * cannot be brought into a patch within tol. */
NUXKERNEL_API int nux_xssd_adj_to_spsp(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SURFACE *patchA, NUX_SURFACE *patchB,
                                       NUX_XSSD *x, NUX_XSS_SPASPB *spAspB, double tol, int *status);
/* The first segment with a start of V_id id0 followed in its ring by an
 * end of V_id id1; *seg null when none. */
NUXKERNEL_API void nux_xss_pseg_f_xd0_xd1(NUX_XSS_HEADER *Hsegs, int id0, int id1, NUX_XSS_PSEG **seg,
                                          NUX_XSSD **x0, NUX_XSSD **x1);
/* Joins the run that starts at first (a ring of its own) to the segments
 * it continues or precedes, or makes it a new segment. */
NUXKERNEL_API void nux_xssdl_add_to_xss_segs(NUX_XSS_HEADER *Hsegs, NUX_XSSD *first);
/* Cuts first..last out of *ring and adds it to the segments: 1. */
NUXKERNEL_API int nux_new_seg(NUX_XSSD **ring, NUX_XSSD *first, NUX_XSSD *last, NUX_XSS_HEADER *Hsegs);
/* The two points of *ring (its head and the next) as one segment when one
 * starts and the other ends and they lie close and alike, on one iso-line,
 * or (with check set) both cosines with the chord exceed 0.25: 1, else 0. */
NUXKERNEL_API int nux_xssd_pair2(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSSD **ring, int check,
                                 NUX_XSS_HEADER *Hsegs, int *status);

/* Matches the n starts of *ring to its n ends (n 2 or 4) by tangent/chord
 * cosines (tangential mode: only a tangential point with a plain one, above
 * 0.25; plain mode above 0.71, and chords not closer than a quarter of
 * their mean length) and cuts each pair out as a segment; points without a
 * span pair are first adjusted to that of the ring's head. 1, or 0 with the
 * ring untouched. */
NUXKERNEL_API int nux_xssd_match_se(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SURFACE *patchA, NUX_SURFACE *patchB,
                                    NUX_XSSD **ring, int n, int tangential, NUX_XSS_HEADER *Hsegs, int *status);

/* The inactive points of spAspB lying along one edge of one patch: the
 * header ring's points of the edge's first and last inactive point joined
 * into a segment when they run along a common iso-line (1; the other
 * inactive points of that edge lose their header points), -1 when such a
 * segment exists already, else 0. */
NUXKERNEL_API int nux_xss_inact_edge_seg(NUX_XSS_HSPSP *Hspsp, NUX_XSS_SPASPB *spAspB, NUX_SURFACE *patchA,
                                         NUX_SURFACE *patchB, NUX_XSS_HEADER *Hsegs, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXCHAIN_H */
