/* Trimming-edge data lists (rings of NUX_TEDL records, each owning a new
 * trimming edge that belongs to no loop yet), their reversal, and face data
 * lists with which cut-away faces are collected and deleted together with
 * every face joined to them through twin edges. C-compatible header.
 *
 * Field use of NUX_TEDL beyond its names: d0 / d1 hold the parameter of the
 * end on the pedge of ote0 / ote1, w0[0] / w1[0] the parameter on the pedge
 * of that edge's twin and w0[1..2] / w1[1..2] the (u, v) point there. */
#ifndef NUX_TEDL_H
#define NUX_TEDL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Face data list node: a ring; the face is not owned. */
typedef struct nux_fdl {
    struct nux_fdl *next;
    struct nux_fdl *prev;
    NUX_FACE *face;
} NUX_FDL;

/* Trimming-edge list node: the first edge of a chain followed through the
 * edges' own next links. */
typedef struct nux_tel {
    struct nux_tel *next;
    struct nux_tel *prev;
    NUX_TEDGE *te;
} NUX_TEL;

/* A record linked between prev and next (one of them alone serves as both;
 * neither: a ring of one) with the given fields, the others zero. */
NUXKERNEL_API NUX_TEDL *nux_bld_tedl_data(NUX_TEDL *next, NUX_TEDL *prev, int V_id0, int V_id1,
                                          NUX_TEDGE *te, int ff_tan0, int ff_tan1, int lhs, int rhs);
/* Frees every record with its trimming edge; *list is left as it was. */
NUXKERNEL_API void nux_db_tedl(NUX_TEDL **list);
/* The record's edge runs the other way over the same 3D edge (pedge
 * reversed, revedge toggled); its end data swap. */
NUXKERNEL_API void nux_tedl_rev_pe(NUX_TEDL *r);
/* Reverses every piece of a face pair's parallel lists: the 3D edge and
 * both pedges keep their parameter intervals. */
NUXKERNEL_API void nux_xff_tedl_rev(NUX_TEDL *listA, NUX_TEDL *listB);

/* Removes face's node (the list then starts at its predecessor, null when
 * it was the only one). */
NUXKERNEL_API void nux_fdl_rem(NUX_FACE *face, NUX_FDL **list);
/* Frees the nodes, not the faces; *list is left as it was. */
NUXKERNEL_API void nux_db_fdl(NUX_FDL **list);
/* Deletes the listed faces and every face reached from them through twin
 * edges, unlinking each from its shell; the shell's first face never points
 * at a deleted face. The nodes stay for nux_db_fdl. */
NUXKERNEL_API void nux_fdl_del(NUX_FDL **list);
/* For every edge of the chains of tel whose twin lies in another face: that
 * face joins fdl (once) and the twin's link back is cleared. */
NUXKERNEL_API void nux_fdl_add_tdl(NUX_TEL *tel, NUX_FDL **fdl);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEDL_H */
