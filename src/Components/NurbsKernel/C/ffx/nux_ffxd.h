/* Face-face intersection data: the points where intersection curves meet
 * face boundaries, filed per face pair; growable point lists with vertex
 * ids; and the list of fitted intersection pieces with its joining and its
 * conversion into two parallel trimming-edge data lists.
 *
 * NUX_FFXD's words, named:
 *   ob1, ob2  vertex ids V_idA, V_idB (nux_ffxd_vid / nux_ffxd_set_vid)
 *   P1        the point P          P2    unit tangent D of the curve
 *   i0        sense (< 0 a curve starts, > 0 one ends; 3 collapsed edge)
 *   i1        ff_tan (0 transversal)
 *   uv[0..3]  uvA, uvB, duvA, duvB
 *   i2, i3    revA, revB           te1, te2  teA, teB
 *   d0, d1    tA, tB               i4, i5    onA, onB
 * C-compatible header. */
#ifndef NUX_FFXD_H
#define NUX_FFXD_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Vertex id of a datum as seen from face A (which 0) or face B (1). */
NUXKERNEL_API int nux_ffxd_vid(const NUX_FFXD *d, int which);
NUXKERNEL_API void nux_ffxd_set_vid(NUX_FFXD *d, int which, int id);

/* Files a ring of one under the pair (fA, fB): the pair is found or
 * appended (pairs keep the order in which they were first filed); the
 * datum goes to the end of the pair's ring. 0, -1 for null arguments or a
 * datum that is not a ring of one. */
NUXKERNEL_API int nux_ffxd_add(void *fA, void *fB, NUX_FFXD *datum, NUX_FFXDH *handle);
/* First datum of ring with vertex id (A) V_id, a sense of the sign of sign
 * (zero never matches) and D . dir > 1 - tol; null when none. */
NUXKERNEL_API NUX_FFXD *nux_ffxd_find_dV(int V_id, int sign, const double *dir, NUX_FFXD *ring, double tol);
/* Largest of NUX_tol_dist and the edge and pcurve tolerances of the
 * datum's trimming edges. */
NUXKERNEL_API double nux_ffxd_dtol(const NUX_FFXD *d);
/* The surface of a face record: null when face is not a face or holds no
 * surface. Its normal flip as 0 or 1 (face must be a face). */
NUXKERNEL_API NUX_SURFACE *nux_ffx_face_srf(void *face);
NUXKERNEL_API int nux_ffx_face_flip(void *face);
/* Exchanges the roles of faces A and B in one datum and negates its sense;
 * rev also negates D and both uv tangents. */
NUXKERNEL_API void nux_xff_rev_ffxd(NUX_FFXD *d, int rev);
/* Exchanges fA and fB of a pair and reverses every datum of its ring. */
NUXKERNEL_API void nux_fafbxd_swap(NUX_FAFBXD *pair);
/* Drops every datum lying on a trimming edge of either face whose sense is
 * not +-3; pairs left empty go. */
NUXKERNEL_API void nux_ffxh_rem_eof(NUX_FFXDH *handle);

/* Growable list of points with directions and vertex ids. */
typedef struct nux_ffxpts {
    int n;      /* points counted */
    int cap;    /* slots allocated */
    double *P;  /* 3 per slot */
    double *D;  /* 3 per slot */
    int *id;    /* 1 per slot */
} NUX_FFXPTS;

NUXKERNEL_API void nux_ffxpts_init(NUX_FFXPTS *pts);
NUXKERNEL_API void nux_ffxpts_free(NUX_FFXPTS *pts);
/* Index of a counted point within 1e-6 of P, or -1. */
NUXKERNEL_API int nux_ffxpts_find(const NUX_FFXPTS *pts, const double *P);

/* Appends the pair's points not within 1e-6 of one already listed. */
NUXKERNEL_API void nux_pts_fAfBxd(const NUX_FAFBXD *pair, NUX_FFXPTS *pts);
/* Lists the pair's points from scratch with their D (negated when the
 * faces' flipnorm differ) and V_idA, skipping repeated points. */
NUXKERNEL_API void nux_list_PTVid(const NUX_FAFBXD *pair, NUX_FFXPTS *pts);

/* Evaluator of a curve piece: point and tangent at t. */
typedef int (*nux_ffx_eval_fn)(double t, void *data, double *P, double *T);
/* Vertex ids of the ends of the piece eval over [a, b]: a point already
 * listed keeps its id, a new one gets ++*counter and is listed. Returns
 * *id1. */
NUXKERNEL_API int nux_xff_Vid_calc(double a, double b, nux_ffx_eval_fn eval, void *data, NUX_FFXPTS *pts,
                                   int *counter, int *id0, int *id1);

/* Fitted intersection piece; a list whose head is the last piece pushed. */
typedef struct nux_ffxdl {
    struct nux_ffxdl *next;
    NUX_SPLINE *bs;  /* 3D */
    NUX_SPLINE *bsA; /* on face A's surface */
    NUX_SPLINE *bsB; /* on face B's surface */
    int V_id0, V_id1;
    int ff_tan0, ff_tan1;
    int lhs, rhs; /* side classes for face A; face B takes their negatives */
    int gcon;
    double e_tol;
    double peA_tol, peB_tol;
} NUX_FFXDL;

/* Pushes a piece (taking the splines over) at the head of *list. */
NUXKERNEL_API NUX_FFXDL *nux_ffxdl_add_bs(NUX_SPLINE *bs, NUX_SPLINE *bsA, NUX_SPLINE *bsB, int V_id0, int V_id1,
                                          int ff_tan0, int ff_tan1, int lhs, int rhs, int gcon, double e_tol,
                                          double peA_tol, double peB_tol, NUX_FFXDL **list);
/* Frees every piece with its splines; *list becomes null. */
NUXKERNEL_API void nux_db_ffxdl_list(NUX_FFXDL **list);
/* Joins pieces that continue one another (end id to start id, no tangency
 * at the joint, matching degrees and rational forms, pcurves meeting within
 * 1e-10); returns the new head. */
NUXKERNEL_API NUX_FFXDL *nux_ffxdl_reorder(NUX_FFXDL *list);
/* Twin trimming edges of one piece filed in step into the two lists:
 * A's edge holds the 3D spline and the pcurve bsA, B's edge only bsB (the
 * splines are taken over). tolA, tolB: {e_tol, pe_tol} of each edge; sides
 * {lhs, rhs} of each record. at_head 1 puts the records first in their
 * lists, 0 last. */
NUXKERNEL_API void nux_ffx_tedl_pair(NUX_SPLINE *bs, NUX_SPLINE *bsA, NUX_SPLINE *bsB, const double *tolA,
                                     const double *tolB, int gcon, int V_id0, int V_id1, int ff_tan0, int ff_tan1,
                                     const int *sidesA, const int *sidesB, int at_head, NUX_TEDL **listA,
                                     NUX_TEDL **listB);
/* Turns every piece into twin trimming edges filed at the heads of the
 * two trimming-edge data lists (so they end up in reverse order); the
 * pieces are consumed and *list becomes null. */
NUXKERNEL_API void nux_ffxdl_to_tedl(NUX_FFXDL **list, NUX_TEDL **listA, NUX_TEDL **listB);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFXD_H */
