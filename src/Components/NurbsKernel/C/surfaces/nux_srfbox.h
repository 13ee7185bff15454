/* Boxes of surfaces and of their bispans, and sampled boxes over parameter
 * rectangles: a fixed pattern of samples refined on a grid until the box
 * stops growing, then widened by a margin from the last growth. The
 * samplers run on any function of (u, v) and can check every sample
 * against per-coordinate limits. C-compatible header. */
#ifndef NUX_SRFBOX_H
#define NUX_SRFBOX_H

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sampling function: writes its n coordinates at (u, v) into out. */
typedef int (*nux_srf_sample_fn)(NUX_SURFACE *srf, double u, double v, void *data, double *out);

/* Sampling data, as far as the function needs it. */
typedef struct nux_srf_sample_data {
    const double *ref;    /* reference point or direction */
    const double *axis_u; /* tangent axes */
    const double *axis_v;
    const double *normal;
    const double *dual_u; /* dual axes of the oblique frame */
    const double *dual_v;
} NUX_SRF_SAMPLE_DATA;

/* Limits of a checked sampling (n entries each); null: no check. */
typedef struct nux_srf_box_lim {
    const int *check_min, *check_max;
    const double *min, *max;
} NUX_SRF_BOX_LIM;

/* Box of the current bispan (procedural surfaces: from their definition),
 * in box or a new one. */
NUXKERNEL_API nux_mmbox *nux_box_spsp(NUX_SURFACE *srf, nux_mmbox *box);

/* Distance from data->ref to the surface point: 1, or 0 (out 0) when the
 * point does not evaluate. */
NUXKERNEL_API int nux_eval_srf_dist(NUX_SURFACE *srf, double u, double v, void *data, double *out);
/* N . ref and 1 - (N . ref)^2 (not below 0) for the unit normal N: 1
 * ((0, 1) when there is no normal). */
NUXKERNEL_API int nux_eval_srf_ang(NUX_SURFACE *srf, double u, double v, void *data, double *out);
/* Oblique coordinates of P - ref in (axis_u, axis_v, normal) through the
 * dual axes: 1. */
NUXKERNEL_API int nux_eval_srf_cake(NUX_SURFACE *srf, double u, double v, void *data, double *out);

/* One sample into box (init: the box becomes it). 1 when a checked limit
 * is violated, else 0. A null function samples the point (n = dim). */
NUXKERNEL_API int nux_srf_box_upd(NUX_SURFACE *srf, double u, double v, int n, nux_srf_sample_fn f, void *data,
                                  nux_mmbox *box, int init, const NUX_SRF_BOX_LIM *lim);
/* count intervals along a line of the rectangle (0 v = va, 1 u = ub, 2
 * v = vb, 3 u = ua, 4 v middle, other u middle); ends 0 samples 0..count-1,
 * 1 1..count, 2 0..count, 3 1..count-1. 0, or 1 at the first violation. */
NUXKERNEL_API int nux_srf_box_ini_e(NUX_SURFACE *srf, int line, double ua, double va, double ub, double vb, int count,
                                    int ends, int n, nux_srf_sample_fn f, void *data, nux_mmbox *box,
                                    const NUX_SRF_BOX_LIM *lim);
/* The (g + 1)^2 grid without the points of the grid of g / 2 (all for
 * g = 2); *change the largest move of a box bound. */
NUXKERNEL_API int nux_srf_box_pwr_2(NUX_SURFACE *srf, double ua, double va, double ub, double vb, int g, int n,
                                    nux_srf_sample_fn f, void *data, nux_mmbox *box, double *change,
                                    const NUX_SRF_BOX_LIM *lim);
/* Sampled box of a rectangle with margin tolerance e: 0, or 1 when a limit
 * was violated (the box then holds the samples so far). */
NUXKERNEL_API int nux_srf_sub_boxf(NUX_SURFACE *srf, double ua, double va, double ub, double vb, int n,
                                   nux_srf_sample_fn f, void *data, double e, nux_mmbox *box,
                                   const NUX_SRF_BOX_LIM *lim);
/* Sampled box of the whole surface (mode 0) or its current bispan (1). */
NUXKERNEL_API int nux_srf_box_gen(NUX_SURFACE *srf, int mode, nux_mmbox *box);
/* The procedural record's box when it has one, else nux_srf_box_gen. */
NUXKERNEL_API int nux_srf_box_prc(NUX_SURFACE *srf, int mode, nux_mmbox *box);
/* Cake of a procedural patch: 0, or 2 for a degenerate centre. */
NUXKERNEL_API int nux_cake_prc_Bez(NUX_SURFACE *srf, NUX_CAKE *cake);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFBOX_H */
