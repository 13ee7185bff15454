/* Span context of the fillet fits and the exact middle cross section of a
 * span on the two offsets. C++ only, inside the kernel. */
#ifndef NUX_FILSPAN_H
#define NUX_FILSPAN_H

#include "NurbsKernel/C/ssxana/nux_filh.h"

/* A cross section: centre and its direction, contacts and the rails'
 * directions, parameters and their directions on both surfaces. */
struct nux_fil_xs {
    double center[3], tangent[3];
    double contact1[3], dir1[3], contact2[3], dir2[3];
    double uv1[2], duv1[2], uv2[2], duv2[2];
};

struct nux_fil_span {
    int cls[5];
    double t0, tmid, t1;
    nux_fil_xs a, mid, b;
    /* Partials of off1, off2 (off) and srf1, srf2 (base) at the middle's
     * parameters, as the solve evaluated them last. */
    double off_u[2][3], off_v[2][3], base_u[2][3], base_v[2][3];
};

/* The cross section of a spine point. */
void nux_fil_xs_of(const NUX_XOOD *p, nux_fil_xs *x);
/* The five curves (spine, rails, parameter-space rails, in the slot order
 * of the segment) and the surface stored in the segment in place of what
 * it held, their cached boxes dropped. */
void nux_fil_seg_store(NUX_OSEG *seg, NUX_SPLINE *const *bs, NUX_SURFACE *srf);
/* The middle cross section of the span in the plane through P normal to
 * D: 2 exact, 1 approximate (a warning reported, status cleared), 0 failed
 * (reported through the hook into *err). */
int nux_fil_mid_solve(nux_fil_h *prob, nux_fil_span *sp, const double *P, const double *D, int *err);

/* The unit normal of srf at uv from its partials there, the way the
 * evaluator forms it (evaluating again at a pole or where the partials
 * are parallel); false where it has none. */
bool nux_fil_unit_normal(NUX_SURFACE *srf, const double *uv, const double *Su, const double *Sv, double *N);

/* Nearest point of srf to Q from the start uv, as as_clsp_srf with a start
 * (1 found, uv and *dist set): Newton steps on the foot-point conditions
 * first, the general search when they leave the domain, meet a saddle or
 * do not settle. */
int nux_fil_clsp_srf(NUX_SURFACE *srf, const double *Q, double *uv, double *dist);

/* What the Newton steps of nux_fil_clsp_srf evaluated on the way: the
 * point at the start uv (have_start), and the point with its partials at
 * the uv returned (have_foot; not where the general search or a last
 * step without evaluation gave the answer). A caller that already holds
 * the point and partials at the start sets seed and fills them in. */
struct nux_fil_clsp_ev {
    int seed;
    double seedP[3], seedSu[3], seedSv[3];
    int have_start, have_foot;
    double start[3], P[3], Su[3], Sv[3];
};
int nux_fil_clsp_srf_ev(NUX_SURFACE *srf, const double *Q, double *uv, double *dist, nux_fil_clsp_ev *ev);

#endif /* NUX_FILSPAN_H */
