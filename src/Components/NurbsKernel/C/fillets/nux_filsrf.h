/* Fillets between two surfaces over the fillet problem record: the spine
 * where the offsets meet, rails pulled onto both surfaces, fillet surfaces
 * by conic or circular cross sections, and the check that unequal radii
 * admit a cross section. C-compatible header. */
#ifndef NUX_FILSRF_H
#define NUX_FILSRF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssxana/nux_filh.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_srfs_list;

/* The fillet surfaces between srf1 and srf2 for radii r1, r2 (null when
 * there is none). rev_v reverses them in v; ang_tol bounds the sine of the
 * angle between fillet and surface normals along the rails; nonrational 0
 * gives rational quadratic, 1 non-rational cubic cross sections. *err the
 * kernel status (0 when none was reported). */
NUXKERNEL_API struct nux_srfs_list *nux_flt_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r1, double r2,
                                                    int rev_v, double fit_tol, double ang_tol, int nonrational,
                                                    int *err);
NUXKERNEL_API struct nux_srfs_list *nux_rbf_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r1, double r2,
                                                    int rev_v, double fit_tol, double ang_tol, int *err);
NUXKERNEL_API struct nux_srfs_list *nux_nrf_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r1, double r2,
                                                    int rev_v, double fit_tol, double ang_tol, int *err);
/* Spine segments of prob (offsets set) without those whose spine turns
 * back, fitted and finished. The result carries no meaning: see *err and
 * prob->segs. */
NUXKERNEL_API int nux_fil_srf_srf(nux_fil_h *prob, int rev_v, double ang_tol, int nonrational, int *err);
/* Fits the spine, rails, parameter-space rails and surface of every
 * segment (circular cross sections where the radii agree at its first
 * point, else conic ones); refine lets spans split until the tolerances
 * hold. The last segment's result: 1 fitted, 0 not (0 without segments). */
NUXKERNEL_API int nux_fil_fit_rails(nux_fil_h *prob, int refine, double ang_tol, int nonrational, int *err);
/* Finishes every segment's surface (nux_fil_blend), its v range made
 * [0, average chord length across]. */
NUXKERNEL_API void nux_fil_fit(nux_fil_h *prob, int rev_v);
/* The segment's surface taken out of it (seg->srf cleared), reversed in v
 * when rev_v is set, its flags recomputed. */
NUXKERNEL_API NUX_SURFACE *nux_fil_blend(NUX_OSEG *seg, int rev_v);
/* Joins segment surfaces that meet along a u edge (the first without a
 * singular u-max edge, the second without a singular u-min edge, the
 * second's v range mapped onto the first's), the joined one's v range the
 * mean of both, until a pass over all pairs joins nothing. */
NUXKERNEL_API void nux_fil_join_segs(nux_fil_h *prob);
/* Moves every segment's surface into list (made on the first when null);
 * the list. */
NUXKERNEL_API struct nux_srfs_list *nux_fil_take_srfs(nux_fil_h *prob, struct nux_srfs_list *list);
/* 0 some sample pair converged and none was invalid, 1 an invalid pair
 * (contact radii overlapping each other's projection), 2 grid1 < 1 or no
 * pair converged. */
NUXKERNEL_API int nux_rbf_srf_srf_chk(NUX_SURFACE *srf1, NUX_SURFACE *srf2, NUX_SURFACE *off1, NUX_SURFACE *off2,
                                      int grid1, int grid2);

/* The segment fitted by circular (equal radii) or conic cross sections:
 * 1 fitted, 0 not. */
NUXKERNEL_API int nux_fil_fit_circ(nux_fil_h *prob, NUX_OSEG *seg, int refine, double ang_tol, int nonrational,
                                   int *err);
NUXKERNEL_API int nux_fil_fit_conic(nux_fil_h *prob, NUX_OSEG *seg, int refine, double ang_tol, int nonrational,
                                    int *err);

/* Deepest split of a fillet span. */
#define NUX_FIL_MAX_DEPTH 10

#ifdef __cplusplus
}
#endif

#endif /* NUX_FILSRF_H */
