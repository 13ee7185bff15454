/* Piecewise-planar evaluation of a finished tessellation mesh: a grid of
 * cells over the surface's parameter domain lists the polygons reaching
 * each cell, and every polygon carries a planar map of (u, v) into model
 * space. C-compatible header. */
#ifndef NUX_TSSMEVAL_H
#define NUX_TSSMEVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Overflow block of a cell: 8 polygon indices, -1 where unused. */
typedef struct nux_tss_cell_blk {
    struct nux_tss_cell_blk *next;
    struct nux_tss_cell_blk *prev;
    int cap;
    int idx[8];
} NUX_TSS_CELL_BLK;

typedef struct nux_tss_cell_more {
    int nblocks;
    NUX_TSS_CELL_BLK *first;
    NUX_TSS_CELL_BLK *last;
} NUX_TSS_CELL_MORE;

typedef struct nux_tss_cell {
    int count;
    int first8[8];
    int covered; /* 1 when a polygon covers the whole cell (mode 1) */
    double corner_u;
    double corner_v;
    NUX_TSS_CELL_MORE *more;
} NUX_TSS_CELL;

typedef struct nux_tss_mesh_eval {
    void *face;
    void *srf;
    double umin, umax, vmin, vmax;
    double du, dv;
    int nu, nv;
    int npoly;
    int cap;  /* indices held in a cell itself: 8 */
    int nrec; /* doubles per polygon map: 13 */
    int mode; /* 0 first polygon of the cell, 1 by extent, 2 by extent and containment */
    NUX_TSS_POLY **polys;
    NUX_TSS_CELL *cells; /* cell (i, j) at j nu + i */
    double **maps;       /* P0, Du, Dv, then umin, umax, vmin, vmax */
} NUX_TSS_MESH_EVAL;

/* The evaluation over the mesh's polygons; obj is the face or surface
 * that was tessellated. Null for a null or empty mesh, an object without
 * surface or a mode outside 0..2. The mesh must outlive the record. */
NUXKERNEL_API NUX_TSS_MESH_EVAL *nux_tss_init_mesh_eval(NUX_TSS_MESH *mesh, void *obj, int mode);
/* P = the approximation at uv; 0, or -1 when no polygon of the cell
 * accepts the point. */
NUXKERNEL_API int nux_tss_poly_uv_eval(const NUX_TSS_MESH_EVAL *eval, const double *uv, double *P);
/* Frees the record with everything it owns and clears the pointer. */
NUXKERNEL_API void nux_tss_dealloc_mesh_eval(NUX_TSS_MESH_EVAL **eval);

#ifdef __cplusplus
}
#endif

#endif
