/* Whole-face and whole-shell operations: cached continuity across trimming
 * edges, normal flips, transposition and reversal of a face's parameter
 * directions, boundary reversal, boundaries as one curve, copies of faces
 * and shells, normalised trimming-curve parameters and face rings.
 * C-compatible header. */
#ifndef NUX_FACESH_H
#define NUX_FACESH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* gcon of every edge of the face to -1: mode 1 only edges without a twin,
 * mode 2 every edge whose gcon is not -2, any other mode also the twins. */
NUXKERNEL_API void nux_reset_face_gcon(NUX_FACE *face, int mode);
/* The cached continuity to the twin (computed and stored on both when -1):
 * -1 unknown or no twin, 0 a crease, 1 tangent-plane continuous. */
NUXKERNEL_API int nux_gcon_of_te(NUX_TEDGE *te, int *status);
/* Toggles every face's flipnorm and negates outer; the new outer. */
NUXKERNEL_API int nux_sh_flipnrm(NUX_SHELL *shell);
/* Every face with flipnorm 1 is transposed and gets flipnorm 0, so no
 * face of the shell keeps a flipped normal. */
NUXKERNEL_API void nux_sh_no_flipnrm(NUX_SHELL *shell);
/* Appends face at the end of *ring with the first face's owner. */
NUXKERNEL_API NUX_FACE *nux_f_add_to_loop(NUX_FACE *face, NUX_FACE **ring);
/* Reverses the loop's ring and every pedge (revedge toggled where a 3D edge
 * exists); btype 0 and 1 swap. 0, or 1 for null. */
NUXKERNEL_API int nux_bnd_dir_rev(NUX_BOUNDARY *bnd);
/* Mirrors the face in u (index 0) or v over its domain: surface (when
 * asked), trimming curves and loop boxes; flipnorm toggled. 0, or 1. */
NUXKERNEL_API int nux_face_dir_rev_u_or_v(NUX_FACE *face, int index, int reverse_surface);
/* Swaps u and v of the trimming curves (and of the surface when asked);
 * flipnorm toggled. 0, or 1. */
NUXKERNEL_API int nux_face_transpose_u_and_v(NUX_FACE *face, int transpose_surface);
/* Transposes surface and trimming curves, resets gcon and normalises the
 * trimming parameters; flipnorm kept. 0, -1 for a null face, or a
 * positive value when the parameters could not be normalised (the face is
 * transposed all the same). */
NUXKERNEL_API int nux_face_trns(NUX_FACE *face);
/* The loop's 3D edges (twins' where borrowed) as copies in one curve;
 * reversed edges are turned to run with the loop first. Null when none. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_bnd(NUX_BOUNDARY *bnd);
/* The loop's pedges as copies in one 2D curve. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_bnd_uv(NUX_BOUNDARY *bnd);
/* Monotonicity flags, then every 3D edge starts at 0 and every pedge
 * starts (or, reversed, ends) at 0. */
NUXKERNEL_API void nux_face_re_par(NUX_FACE *face, int *status);
/* A copy of the face (surface always copied); twin pairs inside the face
 * are linked between the copies. With copy_twin_edges an edge borrowing
 * its twin's 3D edge from another face gets a copy of it. */
NUXKERNEL_API NUX_FACE *nux_face_copy(NUX_FACE *face, int copy_twin_edges);
/* A face covering the whole surface, which it takes over: end knots made
 * of full multiplicity over the domain (periodic becomes closed), the
 * natural boundary with 3D edges, flipnorm 0. Null for a non-surface. */
NUXKERNEL_API NUX_FACE *nux_face_srf(void *srf);
/* A copy of the shell as a ring of its own, all twins relinked. */
NUXKERNEL_API NUX_SHELL *nux_sh_copy(NUX_SHELL *shell);
/* Takes the face out of the shell: edges shared with other faces part,
 * each side keeping a 3D edge; the shell's box is dropped and a set outer
 * flag classified again. 1, or 0 when the face is not in the shell or was
 * its only face (the shell is then left without faces). */
NUXKERNEL_API int nux_face_ext(NUX_SHELL *shell, NUX_FACE *face);
/* 1 when the faces form one set connected through twin edges (also with
 * no faces); otherwise the faces not reached from the first face move to a
 * new shell right after this one, both classified, and 0. */
NUXKERNEL_API int nux_sh_conn_f0(NUX_SHELL *shell);
/* Splits the shell into its connected components and orders the shells of
 * its ring by containment (an outer shell inside another gets outer 2 and
 * follows it, a void follows the outer shell holding it or gets -2 at the
 * end): the number of components, 0 for a null shell or one without faces. */
NUXKERNEL_API int nux_sh_conn_comp(NUX_SHELL *shell);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FACESH_H */
