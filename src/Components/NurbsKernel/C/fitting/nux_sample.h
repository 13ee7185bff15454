/* Sample points for fitting: arrays of point pointers over one block,
 * point sets and their chains, a sample grid on a surface whose density
 * follows the surface's size, corner samples, and corresponding parameters
 * of two splines. C-compatible header. */
#ifndef NUX_SAMPLE_H
#define NUX_SAMPLE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nux_pnt_set {
    int npt;
    double **pts;
    double **nrm; /* or null */
    double **uv;  /* or null */
    int mark;
    double wt;
    double *pwt;  /* [npt] */
    double *nwt;  /* [npt] or null */
    double *dev;  /* [npt], -99 until computed */
    double ptol;
    double ntol;
    double wt2;   /* fraction of points that must lie within ptol */
    struct nux_pnt_set *next;
} NUX_PNT_SET;

/* n pointers to k doubles each, all in one block. */
NUXKERNEL_API double **nux_al_pdps(int n, int k);
NUXKERNEL_API int nux_dal_pdps(double ***p, int n, int k);
/* Takes over the caller's arrays. */
NUXKERNEL_API NUX_PNT_SET *nux_bld_pnt_set(int n, double **pts, double **nrm, double **uv,
                                           double wt, double ptol, double ntol, double wt2);
NUXKERNEL_API int nux_add_pnt_set(NUX_PNT_SET *set, NUX_PNT_SET *first);
/* Grid points planned but not generated (0 on success); *count in: the
 * requested count (0 for none), out: the count generated. */
NUXKERNEL_API int nux_generatePointsOnSurface(NUX_SURFACE *srf, double x, int b, int *count,
                                              double ***pts, double ***uvs);
NUXKERNEL_API int nux_generate_pnts_on_corners(NUX_SURFACE *srf, double ***pts, double ***nrms,
                                               double ***uvs);
NUXKERNEL_API int nux_corsp_pts_bs(NUX_SPLINE *A, NUX_SPLINE *B, int n, double ***pairs,
                                   int *count);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SAMPLE_H */
