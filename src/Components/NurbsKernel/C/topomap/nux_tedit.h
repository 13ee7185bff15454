/* Trimming edits of one face: boundaries built from curve pairs, put in as
 * the outer loop or as holes, the outer loop given back to the surface's
 * natural boundary, faces built from parameter-space curves, the surface
 * cut down to the trimmed region, a face re-parameterised in u or v, and
 * trimming edges divided alone or with their twins. Every edit keeps the
 * pedge at s on the 3D curve at s (at -s with revedge). C-compatible
 * header. */
#ifndef NUX_TEDIT_H
#define NUX_TEDIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* A boundary (btype 0, owner face, not linked into the face) of trimming
 * edges made of copies of crv and pcrv cut at crv's spline ends; e_tol
 * tol, pe_tol ptol. Null with *fail 1 on missing or invalid curves, a
 * parameter-space curve shorter than the 3D one or a loop that does not
 * join on the face's surface. */
NUXKERNEL_API NUX_BOUNDARY *nux_bnd_crv_pcrv(NUX_FACE *face, struct NUX_CURVE *crv, struct NUX_CURVE *pcrv,
                                             double tol, double ptol, int *fail);
/* A boundary (owner face, not linked into the face) of trimming edges
 * along crv's splines, each with a copy of its spline and a parameter-space
 * spline fitted on the face's surface at equal parameters (pe_tol ptol
 * when the fit is not exact). btype -2 when the loop closes in (u, v), -1
 * open; a curve of negative form gives a ring of one-edge boundaries. Null
 * with *err 1 on failure, nothing left behind. */
NUXKERNEL_API NUX_BOUNDARY *nux_bnd_bseg_cof(struct NUX_CURVE *crv, NUX_FACE *face, double tol, double ptol,
                                             int *err);
/* bnd becomes the outer boundary (the old one is deleted; a plane is
 * rebuilt to cover it): 0. 1 the old outer boundary has twins or bnd is
 * degenerate; 2 bnd runs as an inner boundary; 3 a null face or bnd.
 * Refused boundaries stay with the caller, the face unchanged. */
NUXKERNEL_API int nux_face_ob_bseg(NUX_FACE *face, NUX_BOUNDARY *bnd);
/* bnd linked as a hole at the end of the face's ring: 0. 1 degenerate; 2
 * bnd runs as an outer boundary; 3 a missing face, bnd or outer boundary. */
NUXKERNEL_API int nux_face_ib_bseg(NUX_FACE *face, NUX_BOUNDARY *bnd);
/* nux_face_ob_bseg with a boundary built by nux_bnd_bseg_cof: 0 done; 1
 * the outer boundary has twins or the build failed (*err 1) or the loop is
 * degenerate; 2 it runs as an inner boundary; 3 a null face or curve.
 * Refused boundaries are deleted. */
NUXKERNEL_API int nux_face_ob_new_cof(struct NUX_CURVE *crv, NUX_FACE *face, double tol, double ptol, int *err);
/* The same as a hole: 0 added; 1 the build failed; 2 not an inner loop
 * (degenerate too); 3 a null face or curve, or no outer boundary. */
NUXKERNEL_API int nux_face_ib_new_cof(struct NUX_CURVE *crv, NUX_FACE *face, double tol, double ptol, int *err);
/* The outer boundary replaced by the surface's natural boundary with 3D
 * edges. *err 0 done, 1 no outer boundary of this face, 2 it has twins
 * (nothing changed). */
NUXKERNEL_API void nux_face_ob_del(NUX_FACE *face, int *err);
/* A face on srf (taken over) trimmed by the parameter-space curves: the
 * first the outer loop, the others holes; loops running the wrong way are
 * reversed. *err 0; 1 a 3D image was inexact; 2 the outer loop could not
 * be built; 3 a loop was refused; 4 a hole could not be built (later
 * errors overwrite earlier ones). Null for a null srf or curves. */
NUXKERNEL_API NUX_FACE *nux_face_crv_uv_arr_t(NUX_SURFACE *srf, int n, void **curves, double tol, double ptol,
                                              int subtrim, int *err);
/* The surface cut to the outer boundary's box: 1 when a range shrank
 * below half and the face was re-parameterised by chord lengths, 0
 * otherwise (also for a face without surface or outer boundary). */
NUXKERNEL_API int nux_face_sub_trim(NUX_FACE *face);
/* The surface cut to the outer boundary's box widened by 2 % per side in
 * u (widen_u) or else out to the surface's knots; the same in v. */
NUXKERNEL_API void nux_face_sub_trim_natural(NUX_FACE *face, int widen_u, int widen_v);
/* The face's surface re-parameterised onto [a, b] in u (dir 0) or v, its
 * pedges mapped along and the 3D edges re-parameterised by chord length:
 * 1. 0 for a null face, a surface range shorter than NUX_tol_knot or b
 * <= a (nothing changed). */
NUXKERNEL_API int nux_face_chv_ln(NUX_FACE *face, double a, double b, int dir);
/* te divided at its 3D parameter t into two trimming edges of its ring,
 * the split point put on the surface when te has a pedge tolerance. *err
 * 0 done; non-zero with te unchanged: no own 3D curve or pedge, t not
 * inside, or the split point could not be placed. */
NUXKERNEL_API void nux_te_div_cof(double t, NUX_TEDGE *te, int *err);
/* te and its twin divided at the parameter t of their 3D curve; the two
 * new edges become twins. 1 divided; 0 not divided: *err 0 when t is at
 * an end, 1 on failure (nothing changed). */
NUXKERNEL_API int nux_te_divide(NUX_TEDGE *te, double t, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEDIT_H */
