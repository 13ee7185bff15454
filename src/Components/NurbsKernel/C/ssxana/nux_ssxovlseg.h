/* Overlap curves as segments of a segment header: the pieces of each
 * surface's boundary lying on the other become two-point segments with
 * their 3D piece and curves on both surfaces; the boundary-curve case of
 * two Bezier patches; and the offset/offset segments of the fillet code.
 * C-compatible header (the segment-header overloads are C++ only, beside
 * the procedural layer's forms of the same names). */
#ifndef NUX_SSXOVLSEG_H
#define NUX_SSXOVLSEG_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_filh.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* 1 when n samples of the parameter curve of X (its knot range) lie on Y:
 * closest points within eps and unit normals with |NX.NY| at least
 * NUX_tol_parall; 0 at the first failing sample. */
NUXKERNEL_API int nux_xss_q_pcrv_on_srf(struct NUX_CURVE *pcrv, int n, NUX_SURFACE *srfX, NUX_SURFACE *srfY,
                                        double eps);
/* 0 a sample is off Y or fails; 2 every sample's normals parallel
 * (coincident); 1 otherwise (a transversal boundary). */
NUXKERNEL_API int nux_xss_pcrv_on_srf_typ(struct NUX_CURVE *pcrv, int n, NUX_SURFACE *srfX, NUX_SURFACE *srfY,
                                          double eps);
/* Side labels of an overlap point on X against Y at (u, v) uvX, uvY with
 * the curve's unit 3D direction dV: s = -10 for opposite normals, else
 * +10; both s off an edge (edge -1); on edge e the side of the common
 * area (left: lhs = s, rhs = 0; right: the reverse). Both 0 when a
 * normal fails. */
NUXKERNEL_API void nux_xss_ovl_sides(NUX_SURFACE *srfX, const double *uvX, int edge, NUX_SURFACE *srfY,
                                     const double *uvY, const double *dV, int *lhs, int *rhs);
/* One overlap segment: a two-point segment (s_e_i -2 and 2, ss_tan +2
 * for type 1, else -2) and its curve segment holding the three curves
 * (owned from here). An end within eps of a point-segment end takes its
 * V_id, else the next of *counter. Edge -1: not on an edge of that
 * surface. The new curve segment. */
NUXKERNEL_API NUX_CSEG *nux_xss_ovl_seg(NUX_XSS_HEADER *Hsegs, struct NUX_CURVE *crv3d, struct NUX_CURVE *pcrvA,
                                        struct NUX_CURVE *pcrvB, int edgeA, int edgeB, int *counter, int type);
/* The same for a transversal boundary curve: the three curves reversed
 * first when the 3D curve runs against NB x NA at its middle; ss_tan and
 * side labels 0. */
NUXKERNEL_API NUX_CSEG *nux_xss_bnd_seg(NUX_XSS_HEADER *Hsegs, struct NUX_CURVE *crv3d, struct NUX_CURVE *pcrvA,
                                        struct NUX_CURVE *pcrvB, int edgeA, int edgeB, int *counter, int type);
/* Two Bezier patches whose boundaries may lie on each other: 0 boxes
 * apart, -1 an evaluation status, 1 exactly one transversal boundary
 * segment and no overlap, else 2 with the header's contents freed. */
NUXKERNEL_API int nux_xss_3cvs_bibez_e(NUX_XSS_HEADER *Hsegs);
/* The procedural layer's form: the 3D overlap curves of a and b (distance
 * tolerance the larger of tol and NUX_tol_dist, fitting tolerance tol)
 * appended to *curves, a list made on first need that owns them; their
 * count, 0 with *status set on a failure. */
NUXKERNEL_API int nux_xss_ovl_3cvs(NUX_SURFACE *a, NUX_SURFACE *b, double tol, NUX_LIST **curves, int *status);

#ifdef __cplusplus
}

/* Overlap segments and overlap corner points (reference points) of the
 * header's two surfaces; no_mid_test 1 skips the middle-point test of A's
 * pieces that lie on no piece of B's boundary. *status from a point test
 * or a parameter-curve fit ends the work (what was built stays). */
NUXKERNEL_API void nux_xss_ovl_3cvs(NUX_XSS_HEADER *Hsegs, int no_mid_test, int *status);
/* Offset/offset segments of a fillet: the general road up to resolution on
 * off1 and off2 (Hspsp and Hsegs are the caller's, who frees their
 * contents), every point segment handed to the base surfaces and appended
 * to fil->segs. */
NUXKERNEL_API void nux_xoo_segs(nux_fil_h *fil, int *counter, NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs,
                                int *status);
#endif

#endif /* NUX_SSXOVLSEG_H */
