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
 * largest distance of a pedge's point (on its surface) from that curve,
 * in the plane across it, sampled along every such pedge (a pair whose
 * surfaces meet at too small an angle, or whose points on the curve cannot
 * be found, is left out). With tol > 0 each such pedge that strays by more
 * than tol / 4 is replaced by a polyline in (u, v) through points of the
 * curve close enough together that the curve leaves their chords by no
 * more than tol / 4, over the same parameter domain, split into pieces
 * monotone in u and v; it keeps its ends (a loop of one closed edge closes
 * on the curve), and the old pedge stays where the new one cannot be made.
 * The shell is changed in place. The largest stray found before any
 * change; 0 for a shell without such edges, -1 for no shell. */
NUXKERNEL_API double nux_tss_refit_cuts(NUX_SHELL *shell, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSCUT_H */
