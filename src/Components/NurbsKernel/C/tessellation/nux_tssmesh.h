/* Tessellation mesh (class 33): polygons, edges and vertices in rings,
 * their records handed out in blocks by the mesh's element store and freed
 * only with the whole mesh. C-compatible header. */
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
    int subd_level; /* -1 before the piece is a single grid cell */
    int flag;       /* the polygon's number */
    int num_edge;
    struct nux_tss_edge *edge0;
} NUX_TSS_POLY;

/* One end of an edge: the object it lies on (trimming edge, face or
 * surface, or null), its (u, v), and its trimming-edge parameters s, t (or
 * the grid bookkeeping of interior edges). */
typedef struct nux_tss_end {
    void *obj;
    double uv[2];
    double s;
    double t;
} NUX_TSS_END;

typedef struct nux_tss_edge {
    struct nux_tss_edge *next; /* ring of all edges */
    struct nux_tss_edge *prev;
    struct nux_tss_edge *pnext; /* loop of the owning polygon */
    struct nux_tss_edge *pprev;
    int flag;
    int bnd; /* 1 along a trimming edge that bounds the face */
    NUX_TSS_POLY *owner;
    struct nux_tss_edge *twin;
    struct nux_tss_vert *vert[2]; /* start, end */
    NUX_TSS_END end[2];
} NUX_TSS_EDGE;

typedef struct nux_tss_vert {
    struct nux_tss_vert *next;
    struct nux_tss_vert *prev;
    int flag;
    NUX_TSS_EDGE *edge; /* the last edge the vertex was attached to */
    double xyz[3];
    double reserved_d[6]; /* 0, 0, 0, -1e7, 0, 0 at fetch; never used */
    int reserved_i[2];
} NUX_TSS_VERT;

/* One block of records of one kind, in the ring of that kind's blocks. */
typedef struct nux_tss_block {
    struct nux_tss_block *next;
    struct nux_tss_block *prev;
    void *base;
    int capacity;
    int left;
    void *cursor;
} NUX_TSS_BLOCK;

typedef struct nux_tss_store {
    int poly_block;
    int edge_block;
    int vert_block;
    NUX_TSS_BLOCK *poly_blocks;
    NUX_TSS_BLOCK *edge_blocks;
    NUX_TSS_BLOCK *vert_blocks;
} NUX_TSS_STORE;

typedef struct nux_tss_mesh {
    int id;
    int num_poly;
    int num_edge;
    int num_vert;
    int max_subd_level;
    NUX_TSS_POLY *poly0;
    NUX_TSS_EDGE *edge0;
    NUX_TSS_VERT *vert0;
    NUX_TSS_STORE *store;
    void *attached; /* owned kernel object, deleted with the mesh */
    nux_mmbox *box; /* the class's cached box of the vertices, or null */
} NUX_TSS_MESH;

/* Creation and release. The block sizes must be at least 1 and a block
 * must fit the allocation hook (else null). Returning a mesh deletes
 * `attached`, every block, the store, the box and the mesh, and clears the
 * pointer; 0, or -1 for a null mesh. */
NUXKERNEL_API NUX_TSS_MESH *nux_tss_fetch_mesh(int poly_block, int edge_block, int vert_block);
NUXKERNEL_API int nux_tss_return_mesh(NUX_TSS_MESH **mesh);

/* Fresh records from the mesh's store, in no ring and not counted. */
NUXKERNEL_API NUX_TSS_POLY *nux_tss_fetch_poly(NUX_TSS_MESH *mesh);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_fetch_edge(NUX_TSS_MESH *mesh);
NUXKERNEL_API NUX_TSS_VERT *nux_tss_fetch_vert(NUX_TSS_MESH *mesh);
/* Self-link the record and clear the caller's pointer; the memory stays in
 * its block until the mesh is returned. */
NUXKERNEL_API void nux_tss_return_poly(NUX_TSS_POLY **poly);
NUXKERNEL_API void nux_tss_return_edge(NUX_TSS_EDGE **edge);
NUXKERNEL_API void nux_tss_return_vert(NUX_TSS_VERT **vert);

/* Rings: adds append (just before the first element) and return the
 * element; extracts from a ring take its first element out. */
NUXKERNEL_API NUX_TSS_POLY *nux_tss_poly_add_to_loop(NUX_TSS_POLY **first, NUX_TSS_POLY *poly);
NUXKERNEL_API NUX_TSS_POLY *nux_tss_mesh_add_poly(NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_edge_add_to_gen_loop(NUX_TSS_EDGE **first, NUX_TSS_EDGE *edge);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_mesh_add_edge(NUX_TSS_MESH *mesh, NUX_TSS_EDGE *edge);
NUXKERNEL_API NUX_TSS_VERT *nux_tss_vert_add_to_loop(NUX_TSS_VERT **first, NUX_TSS_VERT *vert);
NUXKERNEL_API NUX_TSS_VERT *nux_tss_mesh_add_vert(NUX_TSS_MESH *mesh, NUX_TSS_VERT *vert);
NUXKERNEL_API NUX_TSS_POLY *nux_tss_poly_extract_from_loop(NUX_TSS_POLY **first);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_edge_extract_from_loop(NUX_TSS_EDGE **first);
NUXKERNEL_API NUX_TSS_VERT *nux_tss_vert_extract_from_loop(NUX_TSS_VERT **first);
NUXKERNEL_API void nux_tss_poly_extract_from_mesh(NUX_TSS_POLY *poly, NUX_TSS_MESH *mesh);
NUXKERNEL_API void nux_tss_edge_extract_from_mesh(NUX_TSS_EDGE *edge, NUX_TSS_MESH *mesh);
NUXKERNEL_API void nux_tss_vert_extract_from_mesh(NUX_TSS_VERT *vert, NUX_TSS_MESH *mesh);

/* Polygon loops. */
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_edge_add_to_poly_loop(NUX_TSS_EDGE **first, NUX_TSS_EDGE *edge);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_poly_add_edge(NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge,
                                                  NUX_TSS_EDGE *before);
NUXKERNEL_API int nux_tss_edge_extract_from_poly(NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge);

/* Accessors. */
NUXKERNEL_API NUX_TSS_POLY *nux_tss_mesh_first_poly(const NUX_TSS_MESH *mesh);
NUXKERNEL_API NUX_TSS_POLY *nux_tss_mesh_next_poly(const NUX_TSS_POLY *poly);
NUXKERNEL_API NUX_TSS_POLY *nux_tss_mesh_prev_poly(const NUX_TSS_POLY *poly);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_mesh_first_edge(const NUX_TSS_MESH *mesh);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_mesh_next_edge(const NUX_TSS_EDGE *edge);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_mesh_prev_edge(const NUX_TSS_EDGE *edge);
NUXKERNEL_API int nux_tss_mesh_get_num_poly(const NUX_TSS_MESH *mesh);
NUXKERNEL_API int nux_tss_mesh_get_num_edge(const NUX_TSS_MESH *mesh);
NUXKERNEL_API int nux_tss_mesh_get_num_vert(const NUX_TSS_MESH *mesh);
NUXKERNEL_API int nux_tss_poly_get_num_edge(const NUX_TSS_POLY *poly);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_poly_first_edge(const NUX_TSS_POLY *poly);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_poly_next_edge(const NUX_TSS_EDGE *edge);
NUXKERNEL_API NUX_TSS_EDGE *nux_tss_poly_prev_edge(const NUX_TSS_EDGE *edge);
NUXKERNEL_API int nux_tss_poly_set_flag(NUX_TSS_POLY *poly, int flag);
NUXKERNEL_API int nux_tss_poly_get_flag(const NUX_TSS_POLY *poly);
NUXKERNEL_API int nux_tss_edge_set_flag(NUX_TSS_EDGE *edge, int flag);
NUXKERNEL_API int nux_tss_edge_get_flag(const NUX_TSS_EDGE *edge);
NUXKERNEL_API int nux_tss_vert_set_flag(NUX_TSS_VERT *vert, int flag);
NUXKERNEL_API int nux_tss_vert_get_flag(const NUX_TSS_VERT *vert);
NUXKERNEL_API void nux_tss_vert_set_xyz(NUX_TSS_VERT *vert, const double *xyz);
NUXKERNEL_API void nux_tss_vert_get_xyz(const NUX_TSS_VERT *vert, double *xyz);
NUXKERNEL_API void nux_tss_edge_set_vert(NUX_TSS_EDGE *edge, int i, NUX_TSS_VERT *vert);
NUXKERNEL_API NUX_TSS_VERT *nux_tss_edge_get_vert(const NUX_TSS_EDGE *edge, int i);
NUXKERNEL_API void nux_tss_edge_set_twin(NUX_TSS_EDGE *edge, NUX_TSS_EDGE *twin);
NUXKERNEL_API void nux_tss_edge_copy_vert_data(NUX_TSS_EDGE *src, int i, NUX_TSS_EDGE *dst, int j);

/* The trimming edge both ends of an edge lie on, with their parameters;
 * the ends' (u, v) are always copied out. Result: the edge's bnd when both
 * ends lie on one trimming edge, else 0. */
NUXKERNEL_API int nux_tss_edge_get_te_data(const NUX_TSS_EDGE *edge, void **te, double *s0,
                                           double *t0, double *s1, double *t1, double *uv0,
                                           double *uv1);
/* Face and surface of a surface or face object; the object's class id. */
NUXKERNEL_API int nux_tss_get_srf_face(void *obj, void **face, void **srf);

/* Numbers polygons, edges and vertices 0, 1, ... in ring order (at most
 * the mesh's counts of each) into their flags. */
NUXKERNEL_API void nux_tss_mesh_number_parts(NUX_TSS_MESH *mesh);

/* Removes *edge by merging its vertex 1-k into its vertex k; polygons left
 * with two edges dissolve (where one of them is a boundary edge without
 * twin, the other's twin takes its place on the boundary), and one left
 * with no edge, or with one without twin, leaves the mesh with it. The ends moved
 * to vertex k take the object of *edge's end there, except boundary edges'
 * ends on a trimming edge, which keep theirs. When *edge runs along a
 * trimming edge and vertex 1-k is that edge's end, the boundary edges on
 * it at vertex k take the end's record. Number of edges removed from the
 * mesh. */
NUXKERNEL_API int nux_tss_edge_contract(NUX_TSS_EDGE **edge, int k, NUX_TSS_MESH *mesh);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSMESH_H */
