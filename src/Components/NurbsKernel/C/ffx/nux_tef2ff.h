/* Small operations of the conversion of trimming-edge/face meeting points
 * into face-face data: whether a parameter lies at a curve's or trimming
 * edge's ends, the direction of two faces' transversal intersection, a 3D
 * direction expressed in a surface's parameters, the points of one vertex
 * id made to coincide, and the data of trimming edges lying on a face of
 * the other shell. C-compatible header. */
#ifndef NUX_TEF2FF_H
#define NUX_TEF2FF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 2 for a null curve (or one without a domain); -1 when t is within
 * NUX_tol_knot of the start of the default domain or before it, 1 likewise
 * at the end, else 0. */
NUXKERNEL_API int nux_at_V_edge(double t, void *crv);
/* nux_at_V_edge on te's 3D curve (own or twin's), else on its pcurve. */
NUXKERNEL_API int nux_at_V_tedge(double t, NUX_TEDGE *te);
/* D = unit(N1 x N2), 0. With parallel normals D is zero and the result +1
 * (N1 . N2 > 0) or -1; with a normal negligible against the other, D zero
 * and 2. */
NUXKERNEL_API int nux_set_dir_ffx(const double *N1, const double *N2, double *D);
/* Unit (du, dv) whose image du Su + dv Sv best matches V, negated when rev
 * is set: 0, or 1 (V has no component in the tangent plane) / 2 (both
 * partials vanish). *err becomes 0. */
NUXKERNEL_API int nux_set_pdir_ffx(int rev, const double *V, const double *Su, const double *Sv, double *out,
                                   int *err);
/* Every datum of the handle (all pairs) sharing a vertex id V_idA gets the
 * mean P of them all; every id present is visited, gaps or not. Returns the
 * number of ids visited. */
NUXKERNEL_API int nux_ffxh_vid_coincide(NUX_FFXDH *handle);
/* Face-face data from the two collections of meeting points (A: A's
 * edges on B's faces, B the reverse): one datum per intersection curve
 * starting (sense -2) or ending (+2) at a point, filed under (face of A,
 * face of B), the points' vertex ids shared by both shells (*counter the
 * last id given), then the points of each id made to coincide. both 1
 * treats the faces on both sides of an edge, 0 only the edge's own face
 * (both on a seam). Faces crossing, touching (the tangent edge tests
 * decide) or overlapping at the point are handled; a collapsed edge gives
 * a datum of sense -3 / +3 per branch of the surface intersection through
 * its pole. Result: 0, -1 for a missing argument, else the case of the
 * last point that could not be handled (the others are still written): 1
 * an edge's interior through a face, 5 an edge's vertex inside a face, 3 an
 * edge crossing an edge, 4 an edge through a vertex of the other shell, 6
 * vertex on vertex, 7 a collapsed edge (a failed step or missing data). */
NUXKERNEL_API int nux_tef_to_ff(NUX_TEFXDH *A, NUX_TEFXDH *B, int *counter, NUX_FFXDH *handle, int both);
/* nux_tef_to_ff, with *opposed 1 when every point that could not be
 * handled failed only on faces coinciding with opposed normals (contact
 * -2), whose data no routine writes (the point's other faces still get
 * theirs); 0 otherwise. */
NUXKERNEL_API int nux_tef_to_ff_opp(NUX_TEFXDH *A, NUX_TEFXDH *B, int *counter, NUX_FFXDH *handle, int both,
                                    int *opposed);
/* Data for the pieces of A's trimming edges that lie on a face of the other
 * shell (run code 3 after a point and before the next one, or 4 along an
 * edge with flag 0): a datum at each end of the piece, with the edge as teA
 * and onA 1, vertex ids shared with every point of A and B at the spot.
 * flag 0 files under (edge's face, other face), 1 turns the data over and
 * files under (other face, edge's face). Null with *err 1 when a direction
 * cannot be formed, else the handle's first pair. */
NUXKERNEL_API NUX_FAFBXD *nux_tef_to_ff_eof(NUX_TEFXDH *A, NUX_TEFXDH *B, int *counter, NUX_FFXDH *handle,
                                            int flag, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEF2FF_H */
