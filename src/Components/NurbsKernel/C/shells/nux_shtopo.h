/* Shells built from loose faces and surfaces: faces with open edges moved
 * to the front of a shell, shells assembled face by face in the orientation
 * that joins, and surface objects sorted into connected sets.
 * C-compatible header. */
#ifndef NUX_SHTOPO_H
#define NUX_SHTOPO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/shells/nux_shjoin.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Faces with at least one open trimming edge (own 3D curve, no twin, not
 * singular) moved to the front of the shell's ring, the last found first:
 * *first the new face0, *last the first one found. Their number. */
NUXKERNEL_API int nux_sh_edge_notwin(NUX_SHELL *shell, NUX_FACE **first, NUX_FACE **last);

/* Adds face to shell in its best orientation: when the shell has faces,
 * the orientation its trial prefers is set first; then the face is joined
 * with every face of the shell (tol, end_tol, mode and samples handed to
 * the face-face join) and linked at the end of the ring when something
 * joined. The number of trimming-edge pairs joined; -1 when the shell had
 * no face and the face became its only face; 0 when nothing was joined (the
 * face stays the caller's) or for null arguments. *last (may be null) is
 * set to null. */
NUXKERNEL_API int nux_sh_join_face_e(NUX_SHELL *shell, NUX_FACE *face, double tol, double end_tol, int mode,
                                     int samples, NUX_FACE **last);

/* Joins shell b onto shell a along the common edges of their open faces
 * (within max(tol, the distance tolerance)). With something joined, b's
 * faces move into a's ring, b keeps no face (it stays the caller's to
 * delete), a's box becomes the union and a is classified again. The number
 * of trimming-edge pairs joined; 0 (both shells as they were) when none or
 * for null arguments. *last (may be null) is set to null. */
NUXKERNEL_API int nux_sh_join_sh(NUX_SHELL *a, NUX_SHELL *b, double tol, NUX_FACE **last);

/* Adds face to *shell (a new one-face shell when *shell is null). With
 * join set the face is first joined along common edges within ten times
 * the distance tolerance: joined in its own orientation gives 1; joined
 * flipped it is taken out again and, like a face that joins nothing, is
 * appended to the ring without twins. The shell is classified again. 0
 * when added, 1 when the join placed it, -1 for a null face or shell
 * pointer (*status 1, else 0). */
NUXKERNEL_API int nux_f_add_to_sh(NUX_FACE *face, NUX_SHELL **shell, int join, int *status);

/* Abort query (nonzero stops) and progress report (object index, objects
 * placed so far, its face or null) of nux_sh_topology_create. */
typedef int (*nux_sh_abort_fn)(void *data);
typedef void (*nux_sh_progress_fn)(void *data, int index, int placed, NUX_FACE *face);

/* Builds shells in the slots shells[0..] from n objects (faces, or
 * surfaces that get a face covering them): each slot's shell grows face by
 * face, a face that fails being retried only after every face with fewer
 * attempts, until a full round adds nothing; the next slot takes the rest
 * (only the first slot with one set). bestfit tries the candidates in both
 * orientations and takes the smallest gap. created[j]: 2 a new shell, 1 an
 * extended one, 0 nothing placed; index[i]: the slot of object i (-1 not a
 * face or surface, or not placed); flip[i]: 1 when its flipnorm changed.
 * A face made from a surface that no shell took is freed, the caller's
 * surface kept. 1 when any object was placed. */
NUXKERNEL_API int nux_sh_topology_create(int n, void **objects, int bestfit, double tol, double end_tol, int mode,
                                         int samples, int one, NUX_SHELL **shells, int *created, int *index,
                                         int *flip, int *aborted, nux_sh_abort_fn abort_fn,
                                         nux_sh_progress_fn progress, rma_te_overlap_pre_fn pre,
                                         rma_te_overlap_post_fn post, rma_te_split_fn split, void *hook_data);

/* Sorts n surface or face objects into connected sets (joined along edges
 * within tol, or on the same surface): set[i] the 1-based set of object
 * i, flip[i] 1 when it must be reversed to agree with its set. With check,
 * a joined edge along which the faces' normals part by more than angtol
 * (folded back) does not connect. The objects are not changed. The number
 * of sets. */
NUXKERNEL_API int nux_srfobjs_to_connected_sets(int n, void **objects, double tol, int check, double angtol,
                                                int *flip, int *set);

#ifdef __cplusplus
}
#endif

#endif
