/* Closed-form candidates of a Bezier span against a line, a circle, a
 * sphere and a point: the parameters where the span meets the figure and
 * where its distance to it is stationary, from polynomials in power form,
 * with a Newton polish for circles. C-compatible header. */
#ifndef NUX_XBEZ_H
#define NUX_XBEZ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/objects/nux_env.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Real coordinates (three, z 0 in 2D) and weight (w may be null) of the
 * control point at node nd, or of control point i counted from node0. */
NUXKERNEL_API void nux_cnode_real(const NUX_SPLINE *s, const NUX_CNODE *nd, double *P, double *w);
/* The same inline, for loops over many control points. */
static inline void nux_cnode_real_in(const NUX_SPLINE *s, const NUX_CNODE *nd, double *P, double *w)
{
    const double wt = s->rat ? nd->Pw[s->dim] : 1.0;
    int k;
    if (w)
        *w = wt;
    P[0] = P[1] = P[2] = 0.0;
    for (k = 0; k < s->dim && k < 3; ++k)
        P[k] = s->rat == -1 && wt != 0.0 ? nd->Pw[k] / wt : nd->Pw[k];
}
NUXKERNEL_API void nux_bs_cp_real(const NUX_SPLINE *s, int i, double *P, double *w);
/* Box of the real control points (three coordinates), which holds the
 * curve; unbounded when a weight is not positive. */
NUXKERNEL_API void nux_bs_cp_box(const NUX_SPLINE *s, double *lo, double *hi);

/* Room the root lists below need for a span of degree m: a circle's
 * polynomials reach degree 4 m and 8 m - 1. */
NUXKERNEL_API int nux_xbez_roots_cap(int m);

/* Roots u in [0, 1] mapped onto the span's knot interval. */
NUXKERNEL_API void nux_ply_zero_corr(const NUX_SPLINE *span, double *roots, int count);
/* The same after dropping a first root equal to lo and a last one equal to
 * hi unless the polynomial (power form, degree d) has a root within
 * NUX_tol_knot of that end. */
NUXKERNEL_API void nux_ply_zero_corr_x(const NUX_SPLINE *span, const double *poly, int d,
                                       double lo, double hi, double *roots, int *count);

/* Candidates of the span against the line O + x V: count, or -1 when the
 * span lies on the line. roots: nux_xbez_roots_cap(m) doubles. */
NUXKERNEL_API int nux_x_Bez_line_eps1(NUX_SPLINE *span, const double *O, const double *V,
                                      double *roots);
/* Candidates against the circle (C, unit normal n, radius r): count, or -1
 * when the span lies on the circle. */
NUXKERNEL_API int nux_x_Bez_carc_eps1(NUX_SPLINE *span, const double *C, const double *n, double r,
                                      double *roots);
/* Zeros and stationary points of |P - C|^2 - r^2; each count -1 when its
 * polynomial vanishes. */
NUXKERNEL_API void nux_x_Bez_isph_eps(NUX_SPLINE *span, const double *C, double r, double *zeros,
                                      int *nz, double *stat, int *ns);
/* Implicit functions of a plane (origin O, unit normal N), a cylinder
 * (axis point A, unit axis, radius r), a cone (base point B, unit axis
 * towards the apex, base radius a, apex distance b) and a torus (centre,
 * unit axis, radii R and r) along the span: roots in l1 (crossings),
 * stationary points in l2 (touches), both mapped onto the span's interval;
 * a count of -1 says the polynomial vanishes. Lists: nux_xbez_roots_cap. */
NUXKERNEL_API void nux_x_Bez_ipln_eps(NUX_SPLINE *span, const double *O, const double *N, double *l1,
                                      int *n1, double *l2, int *n2);
NUXKERNEL_API void nux_x_Bez_icyl_eps(NUX_SPLINE *span, const double *A, const double *axis, double r,
                                      double *l1, int *n1, double *l2, int *n2);
NUXKERNEL_API void nux_x_Bez_icne_eps(NUX_SPLINE *span, const double *B, const double *axis, double a,
                                      double b, double *l1, int *n1, double *l2, int *n2);
NUXKERNEL_API void nux_x_Bez_itor_eps(NUX_SPLINE *span, const double *C, const double *axis, double R,
                                      double r, double *l1, int *n1, double *l2, int *n2);
/* Newton polish of *u towards the nearest point of the circle. */
NUXKERNEL_API void nux_x_Bez_carc_corr(double *u, NUX_SPLINE *span, const double *C, double r,
                                       const double *n, double cmin, int steps);

/* Closest point of a Bezier span to a point: the nearer end (the start on
 * a tie) and, when found, an interior candidate. */
typedef struct nux_cls_bez {
    double end_t, end_P[3], end_d;
    int found;
    double t, P[3], d;
} NUX_CLS_BEZ;
NUXKERNEL_API int nux_cls_pt_on_Bez_eps(const double *X, NUX_SPLINE *span, NUX_CLS_BEZ *res);

#ifdef __cplusplus
}

/* A root list with room for the candidates of a span of degree m. */
struct NuxXbezRoots {
    double local[64];
    double *v = local;
    int cap;
    explicit NuxXbezRoots(int m) : cap(nux_xbez_roots_cap(m))
    {
        if (cap > 64)
            v = nux_al_dbl(cap);
    }
    ~NuxXbezRoots()
    {
        if (v != local)
            nux_dal_dbl(&v, cap);
    }
    NuxXbezRoots(const NuxXbezRoots &) = delete;
    NuxXbezRoots &operator=(const NuxXbezRoots &) = delete;
};
#endif

#endif /* NUX_XBEZ_H */
