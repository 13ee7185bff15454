/* The surgery of a shell boolean: each face named by a segment ring gets
 * the chains of new trimming edges spliced into its loops (the old edges
 * between a chain's ends fall away), its loops re-formed, nested and the
 * face rebuilt, possibly as several faces; faces lying wholly on the cut
 * away side are found across the discarded edges and deleted; the rest of
 * both shells becomes one new shell. C-compatible header. */
#ifndef NUX_SHTRIM_H
#define NUX_SHTRIM_H

#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Trims every face of the ring. Failures report error 6125 (location: 1
 * a run could not be prepared, 2 a chain's ends do not fit, 3 / 5 / 6 a
 * loop cannot be nested, 7 the face cannot be rebuilt, 8 a closed chain
 * cannot be classified, 9 a discarded chain starts a kept loop) and stop at
 * the failing face. The records lose their trimming edges to the faces. */
NUXKERNEL_API void nux_sh_trim_t(NUX_FTES** ring, int shrink, int* err);
/* Trims both shells and joins their faces into a new shell (both inputs
 * are left empty for the caller to delete). Null with *err unchanged when
 * both rings are empty; null with error 6124 (location 1 a shell has no
 * face left, 2 a broken face ring) or a trimming error otherwise. */
NUXKERNEL_API NUX_SHELL* nux_sh_new_te_t(NUX_SHELL* A, NUX_SHELL* B, NUX_FTES** ftesA, NUX_FTES** ftesB,
                                         int shrink, int* err);
/* *err 1 when an edge of a discarded chain is the first edge of a kept
 * node, 2 when a discarded chain's links do not point back, else 0. */
NUXKERNEL_API void nux_check_delete_start(NUX_TEL** discard, NUX_TEL** kept, int* err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SHTRIM_H */
