/* Loop surgery for cutting faces: a cut chain travels in a carrier
 * boundary that belongs to no face (its ring of trimming edges is closed
 * even when the chain is open; btype -1 open, 0 closed counter-clockwise,
 * 1 closed clockwise). The primitives put such a chain into a face's loops:
 * the reversed copy that forms the cut's other side, one loop split in two
 * (a new face), two loops joined through a double-sided slit, a slit hung
 * off a loop, a free chain as a hole, and a trimming edge divided (with its
 * twin) so that a cut can end at a point; and faces on one surface merged
 * back across their shared edges. A primitive that takes a
 * carrier's edges leaves its te0 null for the caller to free.
 *
 * gcon -2 marks both sides of one cut while they are in the same loop or
 * face; it becomes 1 once they are apart. C-compatible header. */
#ifndef NUX_FSPLIT_H
#define NUX_FSPLIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A trimming edge and a parameter of its 3D curve, kept current across
 * divisions with nux_texV_te_div_upd. */
typedef struct nux_texv {
    NUX_TEDGE *te;
    double t;
} NUX_TEXV;

/* Moves the start (end 0) or end (end 1) of a curve or spline onto point
 * (the curve's dimension): 1 moved, 0 already within tol. tol 0 forces. */
NUXKERNEL_API int nux_crv_mod_soe(void *crv, int end, double tol, const double *point);
/* New carrier with b's chain reversed: the copies hold no 3D curve, are
 * twinned with the originals, and both sides are marked gcon -2. */
NUXKERNEL_API NUX_BOUNDARY *nux_cpy_rev_bnd_bseg(NUX_BOUNDARY *b);
/* b from X to Y (a its reversed copy) splits the loop holding p (ending at
 * Y) and q (ending at X) into two; the second goes to a new face after F in
 * its shell with a copy of F's surface (trimmed to its loop when trim is
 * set). flag keeps the holes in F and gives the new face F's ring of the
 * two. 1, or 0 when a status was set. */
NUXKERNEL_API int nux_f_spl_bnd_t(int flag, NUX_BOUNDARY *a, NUX_BOUNDARY *b, NUX_TEDGE *p, NUX_TEDGE *q, int trim,
                                  int *status);
NUXKERNEL_API int nux_f_spl_bnd(int flag, NUX_BOUNDARY *a, NUX_BOUNDARY *b, NUX_TEDGE *p, NUX_TEDGE *q,
                                int *status);
/* A closed chain inside F: h (clockwise) becomes a hole of F, o (its
 * counter-clockwise copy) the outer loop of a new face. 1 or 0. */
NUXKERNEL_API int nux_f_spl_new_loop_t(NUX_FACE *F, NUX_BOUNDARY *h, NUX_BOUNDARY *o, int trim, int *status);
NUXKERNEL_API int nux_f_spl_new_loop(NUX_FACE *F, NUX_BOUNDARY *h, NUX_BOUNDARY *o, int *status);
/* b from X (v's end, loop A) to Y (w's end, loop B), a its reverse: A and B
 * become one loop with a slit; B is deleted. 1. */
NUXKERNEL_API int nux_f_jn_bnds(NUX_BOUNDARY *b, NUX_BOUNDARY *a, NUX_TEDGE *v, NUX_TEDGE *w);
/* c1 from X to Y and c2 back, hung into q's loop after q (q ends at X). 1. */
NUXKERNEL_API int nux_f_add_bnd_slot(NUX_BOUNDARY *c1, NUX_BOUNDARY *c2, NUX_TEDGE *q);
/* c1 and c2 as one zero-area hole of F (c1 becomes the boundary). 1. */
NUXKERNEL_API int nux_f_add_slot_loop(NUX_FACE *F, NUX_BOUNDARY *c1, NUX_BOUNDARY *c2);
/* Divides te (and its twin) at the 3D parameter t, the point P there: the
 * piece that ends at P (its next starts there), te itself or its
 * neighbour when t is at an end; null with error 6958 (1 t outside the
 * curve, 2 no 3D curve) or on a failed division. */
NUXKERNEL_API NUX_TEDGE *nux_te_div_at_pt(double t, NUX_TEDGE *te, const double *P, int *status);
/* Re-points rec after te was divided when its parameter left te's range. */
NUXKERNEL_API void nux_texV_te_div_upd(NUX_TEDGE *te, NUX_TEXV *rec);

/* Merges *G into F across their shared tangent-continuous trimming edges
 * (not those on a side of the surface domain): the edges go, the loops are
 * re-formed, G leaves its shell (whose first face moves on to F when it was
 * G) and is deleted with its surface unless F uses the same one. 1 merged
 * (*G null), 0 no such edge (nothing changed). */
NUXKERNEL_API int nux_f_merge_f_srf(NUX_FACE *F, NUX_FACE **G);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FSPLIT_H */
