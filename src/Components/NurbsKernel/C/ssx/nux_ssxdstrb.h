/* Distribution of the common normals of a surface/surface run: the
 * common normals of every leaf pair, each kept once per span pair and
 * copied into every span pair whose bispans hold it; touching ones
 * classified by the directions in which the intersection leaves them,
 * isolated touching points made reference points and the others the
 * start of four tangent points. C-compatible header. */
#ifndef NUX_SSXDSTRB_H
#define NUX_SSXDSTRB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where c's parameter boxes (made when missing) lie against the two
 * bispans, at NUX_tol_knot: 0 neither meets its bispan, 1 only A's, 2
 * only B's, 3 both meet and one is not strictly inside, 4 both strictly
 * inside. */
NUXKERNEL_API int nux_q_cnorm_nodes_overlap(NUX_CNORMD *c, const NUX_SNODE *nodeA, const NUX_SNODE *nodeB);

/* (du, dv) with du Su + dv Sv the tangential part of V: 1, 0 for a
 * degenerate tangent plane. */
NUXKERNEL_API int nux_dV_to_dpV_xyz(const double *Su, const double *Sv, const double *V, double *dpV);
/* The same from an evaluation grid of order 1 or more (nux_set_sp1,
 * nux_set_sp2); with normalise set a unit 2D vector. *status 1 for a
 * degenerate plane or a vanishing result to normalise. */
NUXKERNEL_API void nux_dV_to_dpV(NUX_SNODE *grid, const double *V, double *dpV, int normalise, int *status);

/* Directions in which the intersection of two surfaces with parallel
 * normals leaves their common point, from order-2 grids of both: -1 no
 * curvature information, 0 an isolated touching point, 1 or 2 with unit
 * d1, d2 (d2 = d1 for one); zero vectors for -1 and 0. 0 with *status set
 * when A's normal vanishes. */
NUXKERNEL_API int nux_dir_xsrf_tan(NUX_SNODE *gridA, NUX_SNODE *gridB, double *d1, double *d2, int *status);

/* Four tangent points at a touching common normal, along +d1, -d1, +d2,
 * -d2 (s_e_i 2, 2, -2, -2), held in the ring order +d1, -d2, +d2, -d1;
 * null with *status set when a direction has no parameter image. */
NUXKERNEL_API NUX_XSSD *nux_bld_xssd_tan4(const NUX_CNORMD *c, NUX_SURFACE *srfA, NUX_SURFACE *srfB,
                                          NUX_SNODE *gridA, NUX_SNODE *gridB, const double *d1,
                                          const double *d2, int *status);

/* Class of a common normal: 0 not touching (or no curvature information,
 * or not close enough for tangent points), 1 an isolated touching point,
 * 2 touching with intersection directions; class 2 hands its tangent
 * points out in *tan. */
NUXKERNEL_API int nux_xss_cnl_tan(const NUX_CNORMD *c, NUX_XSS_HSPSP *Hspsp, NUX_XSSD **tan, int *status);

/* Copies c into the span pair of every bispan of A holding its pVa with
 * every bispan of B holding its pVb, with the parameters of those bispans. */
NUXKERNEL_API void nux_xss_dstrb_cnl_spans(const NUX_CNORMD *c, NUX_XSS_HSPSP *Hspsp);

/* Distributes one list found for spAspB: 0, or the class of the last
 * common normal treated; duplicates of the pair's ring are skipped. */
NUXKERNEL_API int nux_xss_dstrb_cnl(NUX_CNORMD *list, NUX_XSS_SPASPB *spAspB, NUX_XSS_HSPSP *Hspsp,
                                    NUX_XSS_HEADER *Hsegs, double dupdist, int *status);

/* The pass over every leaf pair of the run: status -1 when the abort hook
 * asks to stop (polled once per leaf of tree A), else that of the searches. */
NUXKERNEL_API void nux_xss_dstrb_cnorm(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, double eps, int *counter,
                                       int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXDSTRB_H */
