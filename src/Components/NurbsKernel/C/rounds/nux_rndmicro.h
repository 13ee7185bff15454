/* Micro rows of surfaces: spans so thin that the surface barely moves
 * across them, removed row by row (v spans) and column by column (u
 * spans), and the trimming of a face rebuilt on the cleaned surface.
 * Status: 0 nothing micro found, 1 the last step removed a row or column,
 * -1 nothing left to test, 2 a micro span in a direction with one span
 * only (nothing removed; for a face also a failed re-trim).
 * C-compatible header. */
#ifndef NUX_RNDMICRO_H
#define NUX_RNDMICRO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;
struct nux_boundary;
struct nux_tedge;

/* 1 when the v span [vs, ve] (dir 1; the u span for dir 0) moves the
 * surface by at most tol at every sample across it. */
NUXKERNEL_API int as_srf_span_is_micro(NUX_SURFACE *srf, int dir, double s0, double s1, double tol);
/* A new surface without micro rows and columns (the caller's), or null
 * when none was removed or the status is 2. The input is clamped in
 * place and otherwise unchanged. */
NUXKERNEL_API NUX_SURFACE *as_srf_rm_micro_rows(NUX_SURFACE *srf, double tol, int *status);
/* Side of srf's domain a trimming edge's pedge lies along: 1 u_min, 2
 * v_min, 3 u_max, 4 v_max, 0 none. */
NUXKERNEL_API int as_te_pedge_side(NUX_SURFACE *srf, void *pcrv);
/* A face over the whole surface split along the 3D curves of the ring of
 * boundaries from bnd, but for edges along a side of the domain; pieces
 * off the boundaries' left side are dropped. *error is the splits'. */
NUXKERNEL_API struct nux_face *as_face_fix_pedges(NUX_SURFACE *srf, struct nux_boundary *bnd, double tol,
                                                  int *error);
/* A new face on the face's surface cleaned of micro rows, trimmed along
 * the old face's edges; null with the status telling why. */
NUXKERNEL_API struct nux_face *as_face_rm_srf_micro_rows(struct nux_face *face, double tol, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDMICRO_H */
