/* Topology records of trimmed geometry and their builders: assembly, part,
 * shell, face, boundary (trimming loop) and trimming edge, each a kernel
 * object whose members form a circular ring through next/prev with an
 * owner pointer back to the container. Also the pool of spare boundaries
 * and the boundary nesting tree used while trimming shells, and the
 * generic ring records of intersection results. C-compatible header. */
#ifndef NUX_TOPO_H
#define NUX_TOPO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_part;
struct nux_shell;
struct nux_face;
struct nux_boundary;
struct nux_tedge;

/* Assembly, class 30. */
typedef struct nux_assembly {
    int id;
    struct nux_part *part0;
    nux_mmbox *box; /* 3D */
} NUX_ASSEMBLY;

/* Part, class 29. */
typedef struct nux_part {
    int id;
    struct nux_part *next;
    struct nux_part *prev;
    NUX_ASSEMBLY *owner;
    struct nux_shell *oshell;
} NUX_PART;

/* Shell, class 28. outer: 1 bounds a solid, -1 a void, 0 open. */
typedef struct nux_shell {
    int id;
    struct nux_shell *next;
    struct nux_shell *prev;
    NUX_PART *owner;
    int outer;
    struct nux_face *face0;
    nux_mmbox *box; /* 3D */
} NUX_SHELL;

/* Face, class 27: a surface (any two-parameter object, owned) and its
 * loops; ob is the outer loop, the others are holes. */
typedef struct nux_face {
    int id;
    struct nux_face *next;
    struct nux_face *prev;
    NUX_SHELL *owner;
    void *srf;
    int flipnorm; /* 1: outward normal is the negated surface normal */
    int ftype;
    NUX_SUB_STR *sub_str;
    struct nux_boundary *ob;
    nux_mmbox *box; /* 3D */
} NUX_FACE;

/* Boundary (trimming loop), class 26. btype 0 outer (counter-clockwise in
 * the surface's (u, v)), 1 inner (clockwise), -1 fresh from the pool. */
typedef struct nux_boundary {
    int id;
    struct nux_boundary *next;
    struct nux_boundary *prev;
    NUX_FACE *owner;
    int btype;
    struct nux_tedge *te0;
    nux_mmbox *box; /* 2D, in the face's (u, v) */
} NUX_BOUNDARY;

/* Trimming edge, class 25. Its parameter is the pedge's; with revedge 1
 * the 3D edge's parameter is the negated pedge parameter. Of two twins
 * normally only one owns the 3D edge. */
typedef struct nux_tedge {
    int id;
    struct nux_tedge *next;
    struct nux_tedge *prev;
    NUX_BOUNDARY *owner;
    void *edge;   /* 3D curve (owned) or null */
    double e_tol;
    int revedge;
    int gcon;     /* -1 unknown or no twin */
    void *pedge;  /* 2D curve in the face surface's (u, v), owned */
    int mono;     /* 1 once the pedge has been made monotone */
    double pe_tol;
    struct nux_tedge *twin;
} NUX_TEDGE;

/* Node of the boundary nesting tree (not a kernel object). An outer node's
 * children are the holes directly inside it, an inner node's children the
 * islands inside that hole. */
typedef struct nux_bndn {
    struct nux_bndn *next;
    struct nux_bndn *prev;
    int outer;
    NUX_BOUNDARY *bnd;
    struct nux_bndn *children;
} NUX_BNDN;

/* ---- Class services ---- */
/* The face owning a trimming edge through its boundary, or null. */
NUXKERNEL_API NUX_FACE *nux_face_of_te(NUX_TEDGE *te);
/* 1 when te has no curve (nor its twin) and its parameter curve maps to
 * one point of the face's surface within its tolerance: a pole's collapsed
 * side. Else 0. */
NUXKERNEL_API int nux_q_te_pole_side(NUX_FACE *face, const NUX_TEDGE *te);
/* Signed area of a 2D curve (a ring of B-splines or one spline) into *area:
 * n 0 walks the control polygon, n > 0 samples; counter-clockwise is
 * positive. 0, or -1 on a null curve or failed evaluation. */
NUXKERNEL_API int nux_get_te_delta_area(void *curve, double *area, int n);
/* Orientation of a loop from its pedges: 1 counter-clockwise, -1 clockwise,
 * 0 undetermined (an area within NUX_tol_knot times the loop's parameter
 * size, that size taken as at most 1), failed or broken. nux_get_bnd_dir
 * samples with n 2. */
NUXKERNEL_API int nux_get_bnd_dir_n(NUX_BOUNDARY *bnd, int n);
NUXKERNEL_API int nux_get_bnd_dir(NUX_BOUNDARY *bnd);
/* Displays the boundaries, then the face as a two-parameter object; 0 or -1. */
NUXKERNEL_API int nux_display_face(NUX_FACE *face);

/* ---- Builders: (next, prev) place the new member: both null a ring of
 * one, next alone before it, prev alone after it, both between them. The
 * members of the ring handed in get the new object as owner. ---- */
NUXKERNEL_API NUX_PART *nux_bld_part(NUX_PART *next, NUX_PART *prev, NUX_ASSEMBLY *owner,
                                     NUX_SHELL *oshell);
NUXKERNEL_API NUX_SHELL *nux_bld_sh(NUX_SHELL *next, NUX_SHELL *prev, NUX_PART *owner, int outer,
                                    NUX_FACE *face0);
NUXKERNEL_API NUX_FACE *nux_bld_face(NUX_FACE *next, NUX_FACE *prev, NUX_SHELL *owner, void *srf,
                                     int flipnorm, int ftype, NUX_BOUNDARY *ob);
NUXKERNEL_API NUX_BOUNDARY *nux_bld_bnd(NUX_BOUNDARY *next, NUX_BOUNDARY *prev, NUX_FACE *owner,
                                        int btype, NUX_TEDGE *te0);
/* A given twin gets the new edge as its twin. */
NUXKERNEL_API NUX_TEDGE *nux_bld_te(NUX_TEDGE *next, NUX_TEDGE *prev, NUX_BOUNDARY *owner,
                                    void *edge, double e_tol, int revedge, int gcon, int mono,
                                    void *pedge, double pe_tol, NUX_TEDGE *twin);

/* ---- Destroyers: the generic delete; the pointer is cleared. The ring
 * forms delete every member, each cut loose from its neighbours first. */
NUXKERNEL_API int nux_db_face(NUX_FACE **face);
NUXKERNEL_API int nux_db_bnd(NUX_BOUNDARY **bnd);
NUXKERNEL_API int nux_db_te(NUX_TEDGE **te);
NUXKERNEL_API void nux_db_face_l(NUX_FACE **ring);
NUXKERNEL_API void nux_db_te_l(NUX_TEDGE **ring);

/* ---- Class slots of the six records: create (zeroed record, gcon -1
 * for a trimming edge) and delete (members deleted, links and owner's
 * first-member pointer kept sound). ---- */
NUXKERNEL_API void *nux__create_topo(int id);
NUXKERNEL_API int nux__del_assembly(void **obj);
NUXKERNEL_API int nux__del_part(void **obj);
NUXKERNEL_API int nux__del_shell(void **obj);
NUXKERNEL_API int nux__del_face(void **obj);
NUXKERNEL_API int nux__del_bnd(void **obj);
NUXKERNEL_API int nux__del_te(void **obj);

/* ---- Field access for callers that hold plain object pointers ----
 * The own 3D edge or else the twin's; the pedge; null for null. */
NUXKERNEL_API void *nux_edge_of_te(void *te);
NUXKERNEL_API void *nux_pedge_of_te(void *te);
/* A trimming edge's own 3D edge, a face's surface, a trimming edge's
 * revedge flag (null / 0 for null). */
NUXKERNEL_API void *nux__te_edge(void *te);
NUXKERNEL_API void *nux__face_srf(void *face);
NUXKERNEL_API int nux__te_revedge(void *te);

/* ---- Loops ---- */
/* The i-th edge of the loop gets the surface's i-th side as its 3D edge
 * (e_tol 0, revedge 0); returns that curve. Meant for natural loops that
 * have no 3D edges yet: a previous edge pointer is overwritten. */
NUXKERNEL_API void *nux_bnd_add_e(int i, NUX_BOUNDARY *bnd, void *srf);
NUXKERNEL_API void nux_set_face_tol(NUX_FACE *face, double e_tol, double pe_tol);
/* Monotone pedges for every edge with mono 0; the number processed, 0 as
 * soon as *err is set. */
NUXKERNEL_API int nux_set_bnd_mono(NUX_BOUNDARY *bnd, int *err);
NUXKERNEL_API int nux_set_face_mono(NUX_FACE *face, int *err);
/* Spans of all B-splines of all pedges of the loop. */
NUXKERNEL_API int nux_n_sp_in_bnd(NUX_BOUNDARY *bnd);
/* 1 (2 with a pedge tolerance) when the loop is the domain rectangle
 * counter-clockwise, -1 (-2) clockwise, else 0. */
NUXKERNEL_API int nux_q_bnd_nat(NUX_BOUNDARY *bnd);
/* 1 when loop a lies inside loop b. */
NUXKERNEL_API int nux_q_bnd_ins_bnd(NUX_BOUNDARY *a, NUX_BOUNDARY *b, int *err);

/* ---- Pool of spare boundaries (a ring addressed through *pool) ---- */
NUXKERNEL_API NUX_BOUNDARY *nux_bnd_get(NUX_TEDGE *te0, NUX_BOUNDARY **pool);
NUXKERNEL_API NUX_BOUNDARY *nux_bnd_put(NUX_BOUNDARY *bnd, NUX_BOUNDARY **pool);
/* Removes bnd from the ring at first and parks it (te0 cleared); the new
 * first member. */
NUXKERNEL_API NUX_BOUNDARY *nux_bnd_del(NUX_BOUNDARY *bnd, NUX_BOUNDARY *first,
                                        NUX_BOUNDARY **pool);
/* Deletes the pooled boundaries, never their former trimming edges. */
NUXKERNEL_API void nux_bnd_ret(NUX_BOUNDARY **pool);

/* ---- Nesting tree. tel is the address of a trimming-edge list. ---- */
NUXKERNEL_API NUX_BNDN *nux_bld_bndn(NUX_BNDN *next, NUX_BNDN *prev, int outer, NUX_BOUNDARY *bnd,
                                     NUX_BNDN *children);
NUXKERNEL_API void nux_bndn_add(NUX_BNDN *node, NUX_BNDN *root, int *err);
NUXKERNEL_API void nux_bndn_addin(NUX_BOUNDARY *first, NUX_BNDN *root, NUX_BOUNDARY **pool,
                                  void **tel, int *err);
NUXKERNEL_API NUX_BNDN *nux_bndn_last_bnd(NUX_BNDN *node);
NUXKERNEL_API NUX_BNDN *nux_bndn_last_rem(NUX_BNDN *node, int keep_edges, NUX_BOUNDARY **pool,
                                          void **tel);
/* Turns the ring of outer nodes at node into faces of face's shell: the
 * last one into face itself (at level 0), the others into new faces after
 * it. The nodes are freed. Always null; *err 1 to 3 for a malformed tree. */
NUXKERNEL_API NUX_FACE *nux_face_bndn_t(NUX_FACE *face, NUX_BNDN *node, int shrink, int level,
                                        int *err);

/* ---- Generic ring records: the first two words are next and prev ---- */
typedef void (*nux_loop_release_fn)(void **rec);
NUXKERNEL_API void *nux_al_loop(void *next, void *prev, int size);
NUXKERNEL_API void nux_db_loop(void **ring, nux_loop_release_fn release);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TOPO_H */
