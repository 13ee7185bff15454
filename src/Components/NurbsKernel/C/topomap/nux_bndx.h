/* Crossings of curves with a face's boundaries: rings of crossing records
 * ordered along a curve lying on the face, with what the curve does
 * between them (inside, outside, along the boundary), their merging,
 * classification and snapping onto vertices, and the simpler crossing
 * records of a 3D curve. C-compatible header. */
#ifndef NUX_BNDX_H
#define NUX_BNDX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One crossing of a curve pair (a parameter-space curve pcrv and maybe its
 * 3D curve) with a face's boundary; a ring ordered by pt. e_t and the twin
 * data are 99999.0 when missing. from / to: what the curve does before /
 * after the crossing: 0 runs along the boundary, 1 inside, -1 outside (or
 * a plain crossing not classified yet), 5 the curve's start / end, -4 / 4
 * at the start / end of the trimming edge's curve, -6 / 6 both, -2 / 2 the
 * curve's start / end coincides with the crossing, -3 / 3 the record of the
 * curve's own start / end. */
typedef struct nux_2cvxbnd {
    struct nux_2cvxbnd *next;
    struct nux_2cvxbnd *prev;
    NUX_FACE *face;
    NUX_TEDGE *te;
    double t;
    double P[3];
    double pt;
    double uv[2];
    double e_t;
    double eP[3];
    double pe_t;
    double pe_uv[2];
    double tw_pe_t;
    double tw_uv[2];
    double dist;
    double pdist;
    int to;
    int from;
    int via2d;
} NUX_2CVXBND;

/* A crossing of a 3D curve with a face's boundaries; a ring ordered by t.
 * seg: the stretch to the next record, 0 on the face, 1 along a boundary,
 * 2 off the face. bnd: a boundary attached by its user, freed with the
 * ring. */
typedef struct nux_cvxbnd {
    struct nux_cvxbnd *next;
    struct nux_cvxbnd *prev;
    double t;
    double te_t;
    NUX_TEDGE *te;
    double dist;
    int seg;
    NUX_BOUNDARY *bnd;
} NUX_CVXBND;

/* ---- Crossings with one trimming edge ---- */
/* The crossings of pcrv (a (u, v) curve on te's face, may be null when crv
 * is given) and its 3D curve crv (may be null) with te, found in model and
 * in parameter space, cleaned and merged into one ring ordered by pt; null
 * when there are none, for missing data or boxes that do not meet. */
NUXKERNEL_API NUX_2CVXBND *nux_pcrv_x_te(void *pcrv, void *crv, NUX_TEDGE *te, double tol);

/* ---- Records ---- */
/* A new record linked at the end of *ring (its head when empty). Null
 * points leave zeros. */
NUXKERNEL_API NUX_2CVXBND *nux_bld_2cvxbnd(NUX_2CVXBND **ring, NUX_FACE *face, NUX_TEDGE *te, double t,
                                           const double *P, double pt, const double *uv, double e_t,
                                           const double *eP, double pe_t, const double *pe_uv, double tw_pe_t,
                                           const double *tw_uv, double dist, double pdist, int from, int to,
                                           int via2d);
NUXKERNEL_API void nux_db_2cvxbnd(NUX_2CVXBND **ring);
/* A copy of rec appended to *ring. */
NUXKERNEL_API NUX_2CVXBND *nux_2cvxbnd_copy(const NUX_2CVXBND *rec, NUX_2CVXBND **ring);
NUXKERNEL_API NUX_2CVXBND *nux_2cvxbnd_list_copy(const NUX_2CVXBND *ring);
/* A record linked between prev and next (a null one closes the ring on the
 * record itself); bnd null. */
NUXKERNEL_API NUX_CVXBND *nux_bld_cvxbnd(NUX_CVXBND *next, NUX_CVXBND *prev, double t, double te_t, NUX_TEDGE *te,
                                         double dist, int seg);
/* Frees the ring and each record's bnd; *ring null. */
NUXKERNEL_API void nux_dbl_cvxbnd(NUX_CVXBND **ring);

/* ---- Tolerances ---- */
/* tol on the 3D image turned into a tolerance on pcrv's parameter at t:
 * tol / |d/dt S(pcrv(t))|, or 100 when that exceeds 100. */
NUXKERNEL_API double nux_3d_tol_to_pcrv_tol(double t, double tol, void *pcrv, NUX_SURFACE *srf);
/* A (u, v) tolerance for intersecting in parameter space: tol over the
 * largest surface speed along pcrv, at least NUX_tol_machsqrt; *fail 1
 * (and max(tol, NUX_tol_machsqrt)) without a 2D pcrv, a surface or speed. */
NUXKERNEL_API double nux_2cvxbnd_set_2d_tol(void *pcrv, NUX_SURFACE *srf, double tol, int *fail);

/* ---- Merging and classification ---- */
/* Moves the record onto the vertex at an end of its trimming edge when it
 * lies near one. */
NUXKERNEL_API void nux_2cvxbnd_snap_to_vertex(NUX_2CVXBND *rec, double tol);
/* Merges one crossing (a detached record, taken over; *rec null after)
 * into the ring with tolerance ptol on pt. */
NUXKERNEL_API void nux_2cvxbnd_mrg_cross(NUX_2CVXBND **rec, NUX_2CVXBND **ring, double ptol);
/* Merges one overlap (the detached pair *pair, (*pair)->next, taken over)
 * with tolerances ptol0 / ptol1 at its ends; a single record is left as it
 * is. */
NUXKERNEL_API void nux_2cvxbnd_mrg_ovlp(NUX_2CVXBND **pair, NUX_2CVXBND **ring, double ptol0, double ptol1);
/* Merges every record of *new_ring (emptied) into *ring: crossings alone,
 * overlaps (to 0) with their successors, tol turned into pcrv tolerances. */
NUXKERNEL_API void nux_mrg_2cvxbnd(NUX_2CVXBND **new_ring, NUX_2CVXBND **ring, void *pcrv, NUX_SURFACE *srf,
                                   double tol);
/* Classifies the stretches between neighbours with a non-zero to: 1
 * inside the face, -1 outside. 0; -2 when some stretch could not be
 * decided (marked -1); -1 for a null ring or a ring of one record. */
NUXKERNEL_API int nux_2cvxbnd_set_to_from(NUX_2CVXBND *ring, void *pcrv, NUX_FACE *face);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BNDX_H */
