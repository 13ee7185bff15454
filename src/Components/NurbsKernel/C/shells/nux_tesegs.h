/* New trimming edges of two intersecting shells gathered per face into
 * segment rings (chains of pieces that follow one another), the splitting
 * of the shells' old trimming edges at the points that became vertices of
 * the intersection curves, and the renaming of the chains' old-edge
 * references to the split pieces. C-compatible header. */
#ifndef NUX_TESEGS_H
#define NUX_TESEGS_H

#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both segment rings (*ftesA, *ftesB set to null first) from the face
 * pairs of A and B whose boxes meet (nux_xff_tedls on each pair's data):
 * each face's pieces in chains. *err from a pair's intersection, 1 on a
 * stop request, or 6099 when a pair's pieces do not account for its data
 * (location 1: data but no piece; 2: a piece end on an edge of its face
 * that names no edge); what was built stays. */
NUXKERNEL_API void nux_b_new_te_segs(NUX_SHELL* A, NUX_SHELL* B, NUX_FFXDH* handle, int* counter, double tol,
                                     NUX_FTES** ftesA, NUX_FTES** ftesB, int* err);
/* The face's record of the ring, made (without chains) at the ring's end
 * when absent. */
NUXKERNEL_API NUX_FTES* nux_ftes_find_add(NUX_FACE* face, NUX_FTES** ring);
/* Detaches the records of the ring list and puts them, in ring order, in
 * front of the record's first chain (one chain is made when none). */
NUXKERNEL_API void nux_ftes_add_tedls(NUX_FTES* rec, NUX_TEDL* list);
/* Takes the record's one unordered chain apart and joins the pieces into
 * chains by their end vertex ids; an ambiguous end (several pieces meet
 * there) or an end on an old edge is never joined. */
NUXKERNEL_API void nux_ftes_chains(NUX_FTES* rec);

/* Splits every trimming edge of the collection at its interior points that
 * carry a vertex id (moved onto a near knot first) and records in each such
 * point the piece whose 3D edge ends there (rte; the lowest piece for a
 * point at the start, the edge itself at the end). *err 0, or 6096 when a
 * split failed (earlier splits stay). */
NUXKERNEL_API void nux_te_refine(NUX_TEFXDH* head, int* err);
/* After nux_te_refine: each record's ote0 / ote1 becomes the piece that
 * holds its start / end (the rte of the point of the old edge's entry with
 * the record's vertex id nearest t0 / t1). Error 6358: location 2 no entry,
 * 1 no such point; stops at the first. */
NUXKERNEL_API void nux_te_segs_upd_rte(NUX_TEFXDH* head, NUX_FTES** ring, int* err);

/* The node holding a spline's first (last 0) or last control point: node0,
 * or the (m - 1)-th node after noden. Null for a broken chain. */
NUXKERNEL_API NUX_CNODE* nux_bs_end_cnode(NUX_SPLINE* bs, int last);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TESEGS_H */
