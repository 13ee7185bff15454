/* Tessellation mesh (class 33): polygons, edges and vertices in rings,
 * their elements drawn from the mesh's element store. C-compatible
 * header. */
#ifndef NUX_TSSMESH_H
#define NUX_TSSMESH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_tss_edge;
struct nux_tss_vert;

typedef struct nux_tss_poly {
    struct nux_tss_poly *next;
    struct nux_tss_poly *prev;
    int level;  /* subdivision level */
    int index;  /* set when the parts are numbered */
    int nedges;
    struct nux_tss_edge *edge0;
} NUX_TSS_POLY;

/* One end of an edge: where it lies on a surface or face (or nothing). */
typedef struct nux_tss_end {
    void *ob;
    double uv[2];
    double s;
    double t;
} NUX_TSS_END;

typedef struct nux_tss_edge {
    struct nux_tss_edge *next; /* ring of all edges */
    struct nux_tss_edge *prev;
    struct nux_tss_edge *pnext; /* in its polygon */
    struct nux_tss_edge *pprev;
    int index;
    int bnd; /* runs along a boundary */
    NUX_TSS_POLY *owner;
    struct nux_tss_edge *twin;
    struct nux_tss_vert *v0;
    struct nux_tss_vert *v1;
    NUX_TSS_END end[2];
} NUX_TSS_EDGE;

typedef struct nux_tss_vert {
    struct nux_tss_vert *next;
    struct nux_tss_vert *prev;
    int index;
    NUX_TSS_EDGE *edge0; /* first incident edge */
    double P[3];
} NUX_TSS_VERT;

/* Element store: block sizes, then each kind's list of blocks. */
typedef struct nux_tss_store {
    int poly_blk, edge_blk, vert_blk;
    void *poly_blocks;
    void *edge_blocks;
    void *vert_blocks;
} NUX_TSS_STORE;

typedef struct nux_tss_mesh {
    int id;
    int npoly, nedge, nvert;
    int maxlev;
    NUX_TSS_POLY *poly0;
    NUX_TSS_EDGE *edge0;
    NUX_TSS_VERT *vert0;
    NUX_TSS_STORE *store;
    nux_mmbox *box;
} NUX_TSS_MESH;

/* Numbers polygons, edges and vertices 0, 1, ... in ring order (at most
 * the mesh's counts of each). */
NUXKERNEL_API void nux_tss_mesh_number_parts(NUX_TSS_MESH *mesh);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSMESH_H */
