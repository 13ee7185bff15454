/* Visible edges of a round: the shell's sharp trimming edges chained into
 * tangent-continuous runs of one kind, each with the vise faces of its two
 * sides. C-compatible header. */
#ifndef NUX_RNDVIS_H
#define NUX_RNDVIS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/rounds/nux_rndrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kind of a trimming edge for a round: 0 open (no twin, with a 3D curve),
 * -2 no twin and no curve, -1 smooth join, 1 concave, 2 convex. */
NUXKERNEL_API int al_rnd_te_kind(struct nux_tedge *te);
/* Fills the header's visible edges from its shell (which should have none
 * yet). Returns 0; a shell without faces gives none. */
NUXKERNEL_API int al_rnd_vis_ed_init(AL_RND_H *round);
/* Reverses a visible edge: end tags swapped, original edges in reverse
 * order on their twins, parameterised again from 0. */
NUXKERNEL_API void al_rnd_vis_ed_reverse(AL_RND_VIS_ED *v);
/* Appends src to dst (src is consumed and cleared). */
NUXKERNEL_API void al_rnd_vis_ed_append(AL_RND_VIS_ED *dst, AL_RND_VIS_ED **src);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDVIS_H */
