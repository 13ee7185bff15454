/* Triangle strips of a tessellation mesh: the triangles reordered into
 * runs that each share an edge with the one before, growing towards
 * increasing u and zigzagging in v; the strips are ordered by v.
 * C-compatible header. */
#ifndef NUX_TSSSTRIP_H
#define NUX_TSSSTRIP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rewrites the polygon ring into strips of at most max_len triangles
 * before single triangles are attached to neighbouring strips: numbers
 * (flag) run 1, 2, ... within a strip and skip one between strips, and
 * every triangle after the first of its strip is entered by its first edge
 * (the twin of the previous triangle's exit edge). Every polygon must be
 * a triangle. The number of strips; 0 for an empty mesh, -1 when a polygon
 * is not a triangle (nothing changed). */
NUXKERNEL_API int nux_tss_tri_strip_sort(NUX_TSS_MESH *mesh, int max_len);

/* The next strip of a sorted mesh: with *first null the first strip, else
 * the one after *last. Its number of triangles with *first and *last set;
 * 0 when there is none. */
NUXKERNEL_API int nux_tss_get_next_strip(NUX_TSS_MESH *mesh, NUX_TSS_POLY **first, NUX_TSS_POLY **last);

#ifdef __cplusplus
}
#endif

#endif
