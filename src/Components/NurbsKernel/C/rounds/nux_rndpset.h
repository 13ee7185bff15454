/* Point sets for the free-form surface fit and a surface fitted to a chain
 * of them through the kernel's free-form fitting engine, by passes of fit,
 * check and refinement under span limits. C-compatible header. */
#ifndef NUX_RNDPSET_H
#define NUX_RNDPSET_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/fitting/nux_sample.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A point set of n points (borrowed), normals (borrowed, or null) and
 * parameters (taken over by the fit that consumes the set, or null), all
 * weights 1.0, no deviation array. */
NUXKERNEL_API NUX_PNT_SET *as_buildPointSet(int n, double **pts, double **nrms, double **uvs, double pt_tol,
                                            double nrm_tol, double frac);
/* Links set behind the last record of *chain: 0; 1 refused (no set, or an
 * empty chain: a chain starts by storing its first record directly). */
NUXKERNEL_API int as_addPointSet(NUX_PNT_SET *set, NUX_PNT_SET **chain);

/* Options of the fit; without a record: 20 passes, 1200 spans each way,
 * refinement only where the fit fails. */
typedef struct as_psets_opts {
    int iterations;
    int max_u_spans, max_v_spans;
    int u_refine, v_refine; /* > 0 every span, < 0 never, 0 where the fit fails */
} AS_PSETS_OPTS;

/* Points and normals of the chain interpolated exactly: a set's count once
 * for a point tolerance below NUX_tol_mach, once more for such a normal
 * tolerance. */
NUXKERNEL_API int as_psets_hard_count(const NUX_PNT_SET *first);
/* Fits a surface to nset point sets from first, parameterised by
 * projection onto base (copied), starting from init (copied) or the base.
 * The chain is consumed. Results: 0 with *srf (the caller's), *dev the
 * largest point distance of the last check (0 when no pass ran) and *fit
 * its flag; an engine step's non-zero code (outputs -1, 0, null); -20 when
 * only the final clean-up failed (the surface still returned). */
NUXKERNEL_API int as_srf_from_psets_uv(int nset, NUX_PNT_SET *first, double tol, NUX_SURFACE *base,
                                       NUX_SURFACE *init, int *cond, const AS_PSETS_OPTS *opts, double *dev,
                                       int *fit, NUX_SURFACE **srf);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RNDPSET_H */
