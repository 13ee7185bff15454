/* The surface class and the two container classes of the surface layer:
 * the surface list (class 21) and the point array (class 10).
 *
 * Besides the class records this header carries the small surface services
 * the class slots rest on: the control-point box, the grid copy, the
 * rational-form conversions and the patch and side queries.
 * C-compatible header. */
#ifndef NUX_SRFCLASS_H
#define NUX_SRFCLASS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Surface lists ---- */

/* Element of a surface list; the list owns the element and its surface. */
typedef struct nux_srfs {
    struct nux_srfs *next; /* null after the last element */
    struct nux_srfs *prev; /* null before the first */
    NUX_SURFACE *srf;
} NUX_SRFS;

/* List of surfaces, class 21. */
typedef struct nux_srfs_list {
    int id;
    int n;
    NUX_SRFS *srfs0;
    NUX_SRFS *srfs; /* cursor */
} NUX_SRFS_LIST;

/* A new element holding srf, linked before next and after prev (each only
 * when non-null). */
NUXKERNEL_API NUX_SRFS *nux_bld_srfs(NUX_SRFS *next, NUX_SRFS *prev, NUX_SURFACE *srf);
/* Deletes the element's surface and the element; clears the reference. */
NUXKERNEL_API void nux_db_srfs(NUX_SRFS **element);
/* Deletes the list with its surfaces; clears the reference. */
NUXKERNEL_API int nux_db_srfl(NUX_SRFS_LIST **list);
/* Appends srf after the last element; nothing for a null list or srf. */
NUXKERNEL_API void nux_srfl_app_srf(NUX_SRFS_LIST *list, NUX_SURFACE *srf);
/* A new list, holding srf when it is non-null. */
NUXKERNEL_API NUX_SRFS_LIST *nux_bld_srfl(NUX_SURFACE *srf);

/* ---- Surface services ---- */

/* Creates the box when missing and sets it to the box of the control
 * points (weights divided out); nothing for a null surface. */
NUXKERNEL_API void nux_set_box_srf(NUX_SURFACE *srf);
/* A copy with its own nodes, knots (shared as in srf) and control points
 * (dst null), or srf's flags, knots and points copied into dst's grid of
 * the same shape. The result's box is srf's when that is valid. */
NUXKERNEL_API NUX_SURFACE *nux_srf_copy(NUX_SURFACE *srf, NUX_SURFACE *dst);
/* Weight 1.0 appended to every point of a non-rational surface (both
 * flags become 1); others unchanged. */
NUXKERNEL_API NUX_SURFACE *nux_srf_to_rat(NUX_SURFACE *srf);
/* Flag 1 to premultiplied form (-1); the box is invalidated in every case
 * and the release's result returned (0 for a null surface). */
NUXKERNEL_API int nux_srf_to_hom(NUX_SURFACE *srf);
/* Flag -1 to real coordinates (1); an existing box is invalidated. */
NUXKERNEL_API void nux_srf_to_real(NUX_SURFACE *srf);
/* 1 when the surface is a single bi-Bezier patch. */
NUXKERNEL_API int nux_q_biBez(const NUX_SURFACE *srf);
/* 1 when side k (0 v = vmin, 1 u = umax, 2 v = vmax, 3 u = umin), not
 * marked singular by the pole flags, has consecutive coincident points. */
NUXKERNEL_API int nux_q_srf_sing_e(NUX_SURFACE *srf, int k);

/* The active slot of surfaces: 1 inside the domain, 2 on an edge within
 * the knot tolerance, 3 just outside within it, 0 farther out; -1 when
 * the domain is unknown. */
NUXKERNEL_API int nux_srf_active(NUX_SURFACE *srf, double u, double v);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFCLASS_H */
