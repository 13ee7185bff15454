/* Procedural interface: round headers of the round engine, their visual
 * edges (the shell edges to be rounded) and profiles, and the fillet
 * surfaces once built. C-compatible header. */
#ifndef NUX_NUXIROUND_H
#define NUX_NUXIROUND_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct al_rnd_h;
struct al_rnd_vis_ed;
struct al_rnd_profil;
struct nux_shell;

/* A header on a new empty outer shell. 0; -1 when nothing could be made. */
NUXKERNEL_API int NUXI_buildRound(struct al_rnd_h **out);
/* Frees the header, its visual edges, profiles, fillets and corners and its
 * shell; clears *round. 0. */
NUXKERNEL_API int NUXI_debuildRound(struct al_rnd_h **round);
/* Finds the visible edges of the round's shell: 0; -1 without a round. */
NUXKERNEL_API int NUXI_buildVisualEdges(struct al_rnd_h *round);
/* A new list, one member per visual edge in ring order: its spline (the
 * round's), null for an edge of kind 0 or less. 0; -1 null. */
NUXKERNEL_API int NUXI_getVisualSplines(struct al_rnd_h *round, NUX_LIST **out);
/* 0; -1 for an index outside 0 .. count - 1 (or null). */
NUXKERNEL_API int NUXI_findVisualEdge(struct al_rnd_h *round, int index, struct al_rnd_vis_ed **out);
/* Per profile three members, none owned by the list: the profile curve
 * (the round's), then new lines (the caller's) from its start and from its
 * end to the visual edge's point at the profile. 0; -1 no edge, no profile
 * header or no profile. */
NUXKERNEL_API int NUXI_getProfiles(struct al_rnd_vis_ed *edge, NUX_LIST **out);
/* 0; -1 without profiles; -2 when none has exactly that parameter. */
NUXKERNEL_API int NUXI_findProfile(struct al_rnd_vis_ed *edge, double t, struct al_rnd_profil **out);
/* Unlinks and frees the profile and updates the varying flag. 0; -1
 * without an edge, profile or profiles. */
NUXKERNEL_API int NUXI_removeProfile(struct al_rnd_vis_ed *edge, struct al_rnd_profil *profile);
/* Rounding a whole shell is the engine's: -1 until it is available. */
NUXKERNEL_API int NUXI_roundShell(void);
/* A new list of the fillet surfaces (the round's) in ring order: each
 * visual edge's blend-face object, a surface or the surface of a face;
 * edges without one are skipped. 0; -1 null. */
NUXKERNEL_API int NUXI_getSurfaces(struct al_rnd_h *round, NUX_LIST **out);
/* The visual edge (counted from first) holding the shell's trimming edge
 * whose 3D middle point lies on the spline's, and the parameter on its
 * curve nearest the spline's point at t. 0; -1 no trimming edge matches;
 * -2 no visual edge holds it (or its twin); -3 null arguments. */
NUXKERNEL_API int NUXI_mapToVisualEdge(struct nux_shell *shell, struct al_rnd_vis_ed *first, NUX_SPLINE *spline,
                                       double t, int *index, double *param);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIROUND_H */
