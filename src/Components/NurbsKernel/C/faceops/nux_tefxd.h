/* The meeting points of one shell's trimming edges with the faces of
 * another (one collection per shell), trimming-edge lists and the segment
 * rings in which a boolean gathers the new trimming edges of each face.
 * C-compatible header.
 *
 * The collection's records are those of NurbsKernel/C/intersect/nux_xrec.h.
 * Their neutral fields carry, here:
 *   NUX_TEFXDE: tefxdp0 the first point of the ring, ascending t;
 *   NUX_TEFXDP: i0 the vertex id (0 none), P the point, z3 a second vector
 *     that travels with P, R (u, v) on the face of te then on its twin's,
 *     a the parameter on te's 3D edge (own or twin's), b / c the pedge
 *     parameter of te / of its twin, tefxd0 the data;
 *   NUX_TEFXD: ob the face of the other shell, uv on its surface, ip0 the
 *     contact with the face of te / of its twin (0 transversal, +-1
 *     tangent, +-2 overlapping), ip1 how te runs before / after the point,
 *     te the face's trimming edge holding the point (null inside), x the
 *     crossing measure, d the parameter on that edge's 3D edge.
 * Entries are kept in the order they were made, so a collection walks the
 * same way on every run and in every build. */
#ifndef NUX_TEFXD_H
#define NUX_TEFXD_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A chain of new trimming edges of one face: a plain list (null ends).
 * first..last are linked through their next / prev; the first record's
 * prev and the last record's next are null. */
typedef struct nux_tesegl {
    struct nux_tesegl *next;
    struct nux_tesegl *prev;
    NUX_TEDL *first;
    NUX_TEDL *last;
} NUX_TESEGL;

/* The new trimming edges of one face; a ring per shell. */
typedef struct nux_ftes {
    struct nux_ftes *next;
    struct nux_ftes *prev;
    NUX_FACE *face;
    NUX_TESEGL *segl;
} NUX_FTES;

/* Merges the ring *ring (points of te on one face, ascending t) into te's
 * entry of head; points within 1000 NUX_tol_knot of an existing one hand it
 * their data. *ring is null afterwards. No entry (null te or head): error
 * 6896 through the hook, *ring left as it was. */
NUXKERNEL_API void nux_tefxd_add(NUX_TEDGE *te, NUX_TEFXDP **ring, NUX_TEFXDH *head, int *err);
/* te's entry, or its twin's when te has no 3D edge; null when none. */
NUXKERNEL_API NUX_TEFXDE *nux_tefxde_find(NUX_TEDGE *te, NUX_TEFXDH *head);
/* a 0: the point of te's entry nearest te's end in the face's forward
 * sense; a 1: nearest its start. Null when there is none. */
NUXKERNEL_API NUX_TEFXDP *nux_tefxdp_find_end(int a, NUX_TEDGE *te, NUX_TEFXDH *head);
/* The point's first datum on face (on a closed or periodic surface also
 * within NUX_tol_knot of uv), or null. */
NUXKERNEL_API NUX_TEFXD *nux_tefxd_find(NUX_FACE *face, const double *uv, NUX_TEFXDP *point);
/* The point of other's collection recorded on the boundary edge that the
 * point's first datum names, when it names te back (that datum is then made
 * the first of its ring); else null. */
NUXKERNEL_API NUX_TEFXDP *nux_tefxdp_find(NUX_TEDGE *te, NUX_TEFXDP *point, NUX_TEFXDH *other);
/* A vertex id already given at the vertex where p ends and q starts (obj
 * and other their points there), looked for around the vertex; 0 none. */
NUXKERNEL_API int nux_find_V_id(NUX_TEDGE *p, NUX_TEFXDP *obj, NUX_TEDGE *q, NUX_TEFXDP *other,
                                NUX_TEFXDH *head);
/* Snaps the edge parameters of points that the two collections share at
 * vertices onto the edges' ends. Returns 0. */
NUXKERNEL_API int nux_tefxhs_consistent(NUX_TEFXDH *A, NUX_TEFXDH *B);

/* Trimming-edge lists: a node names the first edge of a chain followed
 * through the edges' next until null or back to it. */
NUXKERNEL_API NUX_TEL *nux_tel_add(NUX_TEDGE *te, NUX_TEL **list);
NUXKERNEL_API void nux_tel_delete(NUX_TEDGE *te, NUX_TEL **list);
/* Deletes every listed chain's trimming edges and the nodes; *list null. */
NUXKERNEL_API void nux_tedl_del(NUX_TEL **list);
/* Drops nodes whose edge lies on an earlier node's chain; the first node. */
NUXKERNEL_API NUX_TEL *nux_tes_clean(NUX_TEL **list);

/* Unlinks and frees the chain with its records (and their trimming edges
 * when flag is not 0); *chain null. */
NUXKERNEL_API void nux_db_tesegl(NUX_TESEGL **chain, int flag);
/* Frees a whole segment ring as nux_db_tesegl does; *ring null. */
NUXKERNEL_API void nux_db_ftes(NUX_FTES **ring, int flag);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEFXD_H */
