/* Two faces cut along ready intersection curves: each curve comes as a
 * triple (3D curve, its curves in the (u, v) of faces A and B), its
 * crossings with both faces' boundaries are merged into one classified
 * chain per face, and the stretches kept become trimming-edge data. Also
 * the pieces of a trimming edge that lie on another surface.
 * C-compatible header. */
#ifndef NUX_FFXBND_H
#define NUX_FFXBND_H

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/topomap/nux_bndx.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An intersection curve triple; a ring, the list pointing at its first
 * triple. The list owns the curves. */
typedef struct nux_xcrv {
    NUX_CURVE* crv3d;
    NUX_CURVE* pcrvA;
    NUX_CURVE* pcrvB;
    struct nux_xcrv* next;
    struct nux_xcrv* prev;
} NUX_XCRV;

/* Appends a triple of the given curves (taken over) at the end of *list;
 * the new triple. */
NUXKERNEL_API NUX_XCRV* nux_ff_add_xcrv(NUX_XCRV** list, NUX_CURVE* crv3d, NUX_CURVE* pcrvA,
                                        NUX_CURVE* pcrvB);
/* Moves the curves of every result curve of the surface/surface header
 * into a new list in ring order, then frees the header's segments. Null
 * for a null header or no result curve. */
NUXKERNEL_API NUX_XCRV* nux_ff_xss_to_crvl(NUX_XSS_HEADER* h);
/* Deletes every triple with its curves; *list null. */
NUXKERNEL_API void nux_ff_db_xcrvl(NUX_XCRV** list);
/* Adds to *list the pieces of a trimming edge's 3D curve crv3d (pcrv its
 * curve on the own surface) that lie on the other surface, as triples
 * (piece, own pcurve piece, pulled-back piece on other). *status: the
 * number added; -1 a missing argument, -2 the intersection failed, -3 a
 * pullback or closest point failed (pieces added before stay). */
NUXKERNEL_API void nux_ff_crv_face_x(NUX_CURVE* crv3d, NUX_CURVE* pcrv, NUX_SURFACE* own, NUX_SURFACE* other,
                                     double tol, NUX_XCRV** list, int* status);
/* A chain of two records for a curve running along its face's boundary
 * from end to end: its start (from -2, to 0) and its end (from 0, to 2).
 * Null without a parameter-space curve or face. */
NUXKERNEL_API NUX_2CVXBND* nux_ff_crv_cvxbnd(NUX_CURVE* pcrv, NUX_FACE* face, NUX_CURVE* crv3d);
/* Merges *chainB (crossings of the triple's curve with face B) into
 * *chainA (with face A), copies the merged crossings into *chainB, and
 * classifies chain A by typeA and chain B by typeB: each record's `to`
 * becomes 1 keep, 0 along, -1 drop. Nothing happens when either chain is
 * null. */
NUXKERNEL_API void nux_ff_add_cvxbnd(NUX_2CVXBND** chainA, int typeA, int typeB, double tol, NUX_XCRV* triple,
                                     NUX_2CVXBND** chainB);
/* A contact curve (crv3d, pcrvA on A, pcrvB on B; the caller keeps them)
 * cut by both faces: the trimming-edge data on A of its stretches inside
 * A (within or along B) in *inside, and of its stretches along A's
 * boundary as the result. *err 1 when some piece failed. */
NUXKERNEL_API NUX_TEDL* nux_3cvs_to_fa_tedls(NUX_FACE* A, NUX_FACE* B, NUX_CURVE* crv3d, NUX_CURVE* pcrvA,
                                             NUX_CURVE* pcrvB, double tol, NUX_TEDL** inside, int* err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFXBND_H */
