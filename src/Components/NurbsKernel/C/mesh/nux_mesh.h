/* Triangle meshes as kernel objects: a mesh (class 15) owning rings of
 * vertices (16), edges (17, the segment between two vertices) and faces
 * (18, the triangle over barycentric parameters). Vertices may lie on a
 * parametric object with their parameters there. C-compatible header. */
#ifndef NUX_MESH_H
#define NUX_MESH_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_meshedge;
struct nux_meshface;

/* packed: edgecnt bits 0-15, type 16-17 (0 free, 1 on a one-parameter
 * object, 2 on a two-parameter one), singular 18-20, on_seam 21-22, flag
 * 23. A free vertex is allocated without object and param. */
typedef struct nux_meshvertex {
    int id;
    struct nux_meshvertex *next;
    struct nux_meshvertex *prev;
    int label;
    uint32_t packed;
    struct nux_meshedge **edge; /* a loop edge is listed twice */
    double coord[3];
    void *object; /* referenced */
    double param[2];
} NUX_MESHVERTEX;

/* packed: facecnt bits 0-15, radial 16, on_tedge 17, at_end0 18-19,
 * at_end1 20-21, tangent0 22, tangent1 23, flag 24, bits 25-26 carried by
 * copies. */
typedef struct nux_meshedge {
    int id;
    struct nux_meshedge *next;
    struct nux_meshedge *prev;
    int label;
    uint32_t packed;
    NUX_MESHVERTEX *vertex[2];
    struct nux_meshface **face;
    double tangent[2][3];
} NUX_MESHEDGE;

/* flags: reverse0..2 bits 0-2 (the face runs along edge k from its
 * vertex[1] to vertex[0]), flag bit 3. */
typedef struct nux_meshface {
    int id;
    struct nux_meshface *next;
    struct nux_meshface *prev;
    int label;
    uint32_t flags;
    NUX_MESHEDGE *edge[3];
} NUX_MESHFACE;

typedef struct nux_mesh {
    int id;
    NUX_MESHVERTEX *vertex0;
    NUX_MESHEDGE *edge0;
    NUX_MESHFACE *face0;
    nux_mmbox *box;
} NUX_MESH;

/* Packed fields. */
NUXKERNEL_API int nux_meshvertex_edgecnt(const NUX_MESHVERTEX *v);
NUXKERNEL_API int nux_meshvertex_type(const NUX_MESHVERTEX *v);
NUXKERNEL_API int nux_meshedge_facecnt(const NUX_MESHEDGE *e);
NUXKERNEL_API int nux_meshface_reverse(const NUX_MESHFACE *f, int k);

/* Mesh building and maintenance. */
NUXKERNEL_API NUX_MESH *nux_bld_mesh(int nv, int ne, int nf, const double *const *points, const int *edges,
                                     const int *faces);
NUXKERNEL_API int nux_add_meshvertex(NUX_MESHVERTEX *v, int label, NUX_MESH *mesh);
NUXKERNEL_API int nux_add_meshedge(NUX_MESHEDGE *e, int label, NUX_MESH *mesh);
NUXKERNEL_API int nux_add_meshface(NUX_MESHFACE *f, int label, NUX_MESH *mesh);
NUXKERNEL_API int nux_count_mesh(NUX_MESH *mesh, int k);
NUXKERNEL_API int nux_label_mesh(NUX_MESH *mesh, const char *spec);
NUXKERNEL_API int nux_dynamic_array_length(int n, int chunk);
NUXKERNEL_API int nux_mesh_parameter_space(NUX_MESH *mesh);

/* Vertices. */
NUXKERNEL_API NUX_MESHVERTEX *nux_bld_meshvertex(const double *P);
NUXKERNEL_API NUX_MESHVERTEX *nux_bld_meshvertex_one(void *obj, double t);
NUXKERNEL_API NUX_MESHVERTEX *nux_bld_meshvertex_two(void *obj, double u, double v);
NUXKERNEL_API int nux_get_meshvertex_coord(const NUX_MESHVERTEX *v, double *P);
NUXKERNEL_API int nux_set_meshvertex_coord(const double *P, NUX_MESHVERTEX *v);
NUXKERNEL_API int nux_get_meshvertex_object(const NUX_MESHVERTEX *v, void **obj, double *param);
NUXKERNEL_API int nux_set_meshvertex_object(void *obj, const double *param, NUX_MESHVERTEX *v);
NUXKERNEL_API int nux_get_meshvertex_label(const NUX_MESHVERTEX *v);

/* Edges. */
NUXKERNEL_API NUX_MESHEDGE *nux_bld_meshedge(NUX_MESHVERTEX *start, NUX_MESHVERTEX *end);
NUXKERNEL_API NUX_MESHEDGE *nux_get_meshedge(const NUX_MESHVERTEX *v, const NUX_MESHVERTEX *w);
NUXKERNEL_API int nux_get_meshedge_vertex(const NUX_MESHEDGE *e, NUX_MESHVERTEX **start, NUX_MESHVERTEX **end);
NUXKERNEL_API int nux_get_meshedge_coord(const NUX_MESHEDGE *e, double *P0, double *P1);
NUXKERNEL_API int nux_set_meshedge_coord(const double *P0, const double *P1, NUX_MESHEDGE *e);
NUXKERNEL_API int nux_get_meshedge_label(const NUX_MESHEDGE *e);
NUXKERNEL_API int nux_get_meshedge_object(const NUX_MESHEDGE *e, void **obj0, double *param0, void **obj1,
                                          double *param1);
NUXKERNEL_API int nux_get_meshedge_tangent(const NUX_MESHEDGE *e, double *T0, double *T1);
NUXKERNEL_API int nux_get_meshedge_midpoint(const NUX_MESHEDGE *e, double *P, void **obj, double *param);

/* Faces. */
NUXKERNEL_API NUX_MESHFACE *nux_bld_meshface(NUX_MESHEDGE *e0, int r0, NUX_MESHEDGE *e1, int r1, NUX_MESHEDGE *e2,
                                             int r2);
NUXKERNEL_API int nux_get_meshface_edge(const NUX_MESHFACE *f, NUX_MESHEDGE **e0, int *r0, NUX_MESHEDGE **e1,
                                        int *r1, NUX_MESHEDGE **e2, int *r2);
NUXKERNEL_API int nux_get_meshface_vertex(const NUX_MESHFACE *f, NUX_MESHVERTEX **v0, NUX_MESHVERTEX **v1,
                                          NUX_MESHVERTEX **v2);
NUXKERNEL_API int nux_get_meshface_coord(const NUX_MESHFACE *f, double *P0, double *P1, double *P2);
NUXKERNEL_API int nux_set_meshface_coord(const double *P0, const double *P1, const double *P2, NUX_MESHFACE *f);
NUXKERNEL_API int nux_get_meshface_vertex_label(const NUX_MESHFACE *f, int *l0, int *l1, int *l2);
NUXKERNEL_API int nux_get_meshface_label(const NUX_MESHFACE *f);
NUXKERNEL_API int nux_get_meshface_normal(const NUX_MESHFACE *f, double *N0, double *N1, double *N2);
NUXKERNEL_API int nux_reverse_meshface(NUX_MESHFACE *f);
NUXKERNEL_API int rma_get_meshface_uv(const NUX_MESHFACE *f, void **srf, int *flip, double *uv0, double *uv1,
                                      double *uv2);
NUXKERNEL_API int rma_check_meshface_orientation(const NUX_MESHFACE *f);

#ifdef __cplusplus
}
#endif

#endif /* NUX_MESH_H */
