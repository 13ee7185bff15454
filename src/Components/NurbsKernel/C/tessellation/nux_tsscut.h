/* The cuts a shell's faces share, refitted to a mesh tolerance: where two
 * faces meet along a trimming edge, each face's pedge is the boolean's fit
 * of the intersection and may stray from it far more than a fine mesh's
 * polygons are wide. C-compatible header. */
#ifndef NUX_TSSCUT_H
#define NUX_TSSCUT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How far the pedges of the trimming edges twinned across two faces of the
 * shell stray from the curve where the two faces' surfaces meet: the
 * largest distance of a pedge's point (on its surface) from the nearest
 * point of that curve, sampled along every such pedge (a trimming edge
 * whose foot points cannot be found is left out). With tol > 0 each pair
 * whose pedges stray by more than tol / 4 gets new pedges, polylines in
 * (u, v) through one set of points on the meeting curve, close enough
 * together that the curve between two of them leaves their chord by no
 * more than tol / 8; each keeps its ends and its parameter domain (the
 * shell is changed in place). The largest stray found before any change;
 * 0 for a shell without such edges, -1 for no shell. */
NUXKERNEL_API double nux_tss_refit_cuts(NUX_SHELL *shell, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSCUT_H */
