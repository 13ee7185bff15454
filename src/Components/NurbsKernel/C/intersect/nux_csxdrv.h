/* Curve/surface intersection within a tolerance: the driver that prunes
 * by boxes, sends curves against planes, cylinders, cones, spheres and
 * tori span by span through their implicit equations and other surfaces
 * through a joint walk of the curve's and the surface's subdivision trees
 * down to single span/patch pairs. C-compatible header. */
#ifndef NUX_CSXDRV_H
#define NUX_CSXDRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_scv_tr;
struct nux_spa_tr;
struct nux_ply;
struct nux_biply;

/* nux_x_crv_srf_dat without tree holders. */
NUXKERNEL_API void nux_x_crv_srf_eps(NUX_XCS_HEADER *h, int *status);
/* Adds a record for every place where the header's curve comes within eps
 * of its surface (records already in the ring take part in merging);
 * after it every side mark is -2, -1, 0, 1 or 2. *status 0, 1 when a span
 * of the analytic road failed, 2 when the subdivision road failed (the
 * records found stay). A holder that holds a tree has it reused, one that
 * holds null receives the tree built; the caller frees held trees. */
NUXKERNEL_API void nux_x_crv_srf_dat(NUX_XCS_HEADER *h, int *status, struct nux_scv_tr **ctree,
                                     struct nux_spa_tr **stree);
/* The subdivision road; keep flags 1 when the matching holder was given. */
NUXKERNEL_API void nux_crvsrf_x_eps(NUX_XCS_HEADER *h, struct nux_scv_tr **ctree, struct nux_spa_tr **stree,
                                    int keepc, int keeps, int *status);
/* One pair of tree nodes and, recursively, their children: 0 on success,
 * nonzero at the first failing span/patch pair. */
NUXKERNEL_API int nux_crvsrf_x_tree(NUX_XCS_HEADER *h, struct nux_scv_tr *cn, struct nux_spa_tr *sn);
/* One span against one patch within r into *ring: 0 on success. */
NUXKERNEL_API int nux_x_sp_patch_eps(NUX_XCS_HEADER *h, struct nux_scv_tr *cn, struct nux_spa_tr *sn, double r,
                                     NUX_CSXD_EPS **ring);
/* 0 when a straight, plain piece cannot come within d of the patch: the
 * patch's control net lies wholly on one side of the piece's line in one
 * of two directions across it; 1 otherwise (pass). */
NUXKERNEL_API int nux_q_line_biply_hull(struct nux_ply *piece, struct nux_biply *patch, double d);
/* The same against a curve's control polygon (both 3D, neither procedural). */
NUXKERNEL_API int nux_q_line_bs_hull(struct nux_ply *piece, NUX_SPLINE *curve, double d);

/* Casts the ray (line 0, from P on) or line (line 1) P + t D, D of unit
 * length, at the surface within eps: *ring receives the records (t the
 * ray parameter), which the caller frees. The line curve and the surface
 * tree stay in their holders for the next ray; the caller frees them.
 * Result: the driver's status; 0 with no ring when the ray misses the
 * surface's grown box, 2 when no line could be made. */
NUXKERNEL_API int nux_x_ray_srf_eps(const double *P, const double *D, NUX_SURFACE *srf, int line, double eps,
                                    struct nux_spa_tr **stree, struct NUX_CURVE **lcrv, NUX_CSXD_EPS **ring);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXDRV_H */
