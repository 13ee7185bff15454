/* Least-squares bicubic fits to point functions over a surface's domain:
 * its own points, a constant or variable offset, or the closest points on
 * a list of surfaces, refitted with more knots until a distance (and on
 * request a normal) tolerance is met or stops improving; and the offset
 * point functions handed to the adaptive approximation. C-compatible
 * header. */
#ifndef NUX_SRFLSQFIT_H
#define NUX_SRFLSQFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_srfs_list;

/* Point function: kind 1 surface point, 2 constant offset, 3 offset scaled
 * by the first coordinate of the scale surface, 4 closest point on the
 * surface list. */
typedef struct nux_srf_ptfn {
    int kind;
    NUX_SURFACE *srf;
    NUX_SURFACE *scale;
    struct nux_srfs_list *list;
    double d;
} NUX_SRF_PTFN;

/* Data of the offset point functions. */
typedef struct nux_off_fn_data {
    double d;
    NUX_SURFACE *srf;
} NUX_OFF_FN_DATA;

/* Passes a refit makes at most: without and with the normal test. */
#define NUX_LSQFIT_PASSES 4
#define NUX_LSQFIT_PASSES_NORMAL 6
/* Most samples of the deviation measure. */
#define NUX_LSQFIT_MEASURE_SAMPLES 1000

/* Fit of src's own points. init: the surface to fit into or null; nu, nv:
 * requested span counts (<= 0 derived from src); tol: distance tolerance
 * (<= 0: one fit, no measure); ntol: normal tolerance as a cosine, tested
 * when mincos is given. maxdist, avgdist, count: measures of the last fit;
 * err 1 when a fit failed. */
NUXKERNEL_API NUX_SURFACE *nux_srf_fit_pts_norm_lsq(NUX_SURFACE *src, NUX_SURFACE *init, int nu,
                                                    int nv, double tol, double ntol,
                                                    double *maxdist, double *mincos,
                                                    double *avgdist, int *count, int *err);
/* Fit of src offset by d (scaled by scale's first coordinate when given;
 * src itself for d = 0), with the normal test (cosine 0.99) unless scaled. */
NUXKERNEL_API NUX_SURFACE *nux_srf_off_lsq(NUX_SURFACE *src, NUX_SURFACE *init, NUX_SURFACE *scale,
                                           double d, int nu, int nv, double tol, double *maxdist,
                                           double *avgdist, int *count, int *err);
/* The point function at (u, v) with its unit normal when N is given; 0 on
 * success. */
NUXKERNEL_API int nux_srf_ptfn_eval(const NUX_SRF_PTFN *f, double u, double v, double *P,
                                    double *N);

/* Offset point S + d N / |N| (N = Su x Sv) and its u, v and mixed partials;
 * data is a NUX_OFF_FN_DATA. 0, or the status of the second-order offset
 * data (mixed partial). */
NUXKERNEL_API int nux_off_fn_P(double u, double v, void *data, double *out);
NUXKERNEL_API int nux_off_fn_Pu(double u, double v, void *data, double *out);
NUXKERNEL_API int nux_off_fn_Pv(double u, double v, void *data, double *out);
NUXKERNEL_API int nux_off_fn_Puv(double u, double v, void *data, double *out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFLSQFIT_H */
