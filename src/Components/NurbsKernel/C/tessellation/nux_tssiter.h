/* Iterators for face integrals: over the polygons of a face's tessellation
 * (telling parameter rectangles apart) and over one polygon's edges, each
 * with its parameter-space curve and interval. C-compatible header. */
#ifndef NUX_TSSITER_H
#define NUX_TSSITER_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

typedef struct nux_tss_face_iter {
    NUX_TSS_MESH *mesh; /* owned until done */
    NUX_TSS_POLY *polygon;
    int is_rect;
    int first;
} nux_tss_face_iter;

typedef struct nux_tss_poly_iter {
    NUX_TSS_POLY *polygon;
    void *curve; /* the trimming edge's pedge, or line (also along a seam) */
    double t0;
    double t1;
    int first;
    NUX_TSS_EDGE *edge;
    struct NUX_CURVE *line; /* the iterator's own straight 2D line */
} nux_tss_poly_iter;

/* The face's polygons on a 3 x 3 isoline grid, not refined to triangles;
 * null when the face cannot be tessellated. */
NUXKERNEL_API NUX_TSS_MESH *nux_tss_face_isomesh(void *face);
NUXKERNEL_API void nux_tss_face_iter_init(nux_tss_face_iter *it, void *face);
NUXKERNEL_API void nux_tss_face_iter_reset(nux_tss_face_iter *it);
NUXKERNEL_API int nux_tss_face_iter_next(nux_tss_face_iter *it);
NUXKERNEL_API void nux_tss_face_iter_done(nux_tss_face_iter *it);
/* (umin, vmin, umax, vmax) of the polygon. */
NUXKERNEL_API void nux_tss_poly_uv_rect(const NUX_TSS_POLY *poly, double *rect);
/* 1 for four edges running counter-clockwise round the polygon's extent. */
NUXKERNEL_API int nux_tss_q_poly_uv_rect(const NUX_TSS_POLY *poly);
NUXKERNEL_API void nux_tss_poly_iter_init(nux_tss_poly_iter *it, NUX_TSS_POLY *poly);
NUXKERNEL_API void nux_tss_poly_iter_reset(nux_tss_poly_iter *it);
NUXKERNEL_API int nux_tss_poly_iter_next_edge(nux_tss_poly_iter *it);
NUXKERNEL_API void nux_tss_poly_iter_set_crv(nux_tss_poly_iter *it);
NUXKERNEL_API void nux_tss_poly_iter_done(nux_tss_poly_iter *it);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSITER_H */
