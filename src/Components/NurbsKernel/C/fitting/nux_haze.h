/* Smoothing samples: evenly spaced parameters inside every span of a
 * B-spline (nux_haze1) or of a surface and its edges (nux_haze2), the soft
 * rows that ask a derivative to vanish at them, and one derivative of a
 * curve or surface by its order array. The field order of nux_haze1 is read
 * by the stroke library. C-compatible header. */
#ifndef NUX_HAZE_H
#define NUX_HAZE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nux_haze1 {
    double t;        /* parameter of the current sample */
    int mode;        /* 1 midpoints of sub-intervals, 2 their starts plus the end */
    int state;       /* -1 first sample pending, 0 running, 1 done */
    NUX_SPLINE *bs;
    NUX_CNODE *node; /* node starting the current span */
    double *tend;    /* knot pointer of noden */
    double step;     /* sub-interval of the current span */
    int count;       /* samples taken in the span, minus one */
    int nper;        /* samples per span */
} NUX_HAZE1;

typedef struct nux_haze_task {
    int mode; /* 1 whole surface; 10 v-min, 11 u-max, 12 v-max, 13 u-min edge */
    int first;
    NUX_SURFACE *srf;
    NUX_SNODE *nd;
    NUX_SNODE *row;
    double ufirst, vfirst;
    double *uend, *vend;
    double du, dv;
    double vrow;
    int iu, iv;
    int nsu, nsv;
} NUX_HAZE_TASK;

enum { NUX_HAZE2_TASKS = 10 };

typedef struct nux_haze2 {
    double u, v;
    int state;
    int cur;
    int last;
    NUX_HAZE_TASK task[NUX_HAZE2_TASKS];
} NUX_HAZE2;

/* n: samples per span (0 default, negative: degree + |n|). Result 0. */
NUXKERNEL_API int nux_haze_bs_init(NUX_SPLINE *bs, int n, NUX_HAZE1 *it, int mode);
/* -1 first sample of a span, 1 a further sample, 0 no more. */
NUXKERNEL_API int nux_haze_bs(NUX_HAZE1 *it);
NUXKERNEL_API int nux_haze_bs_smooth(NUX_MVLS *s, int k, double w, int *status);
/* Index of the task set up, -1 for an unknown mode or a full queue. */
NUXKERNEL_API int nux_haze_srf_init(NUX_SURFACE *srf, int a, int b, NUX_HAZE2 *it, int mode);
/* -2 first sample of a task, -1 of a span or bispan, 1 further, 0 done. */
NUXKERNEL_API int nux_haze_srf(NUX_HAZE2 *it);
NUXKERNEL_API void nux_haze_srf_smooth(NUX_MVLS *s, int k, double w, int *status);
/* One derivative by orders (one per parameter; negative: from the left). */
NUXKERNEL_API int nux_eval_n1(const double *t, void *obj, const int *ord, double *out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_HAZE_H */
