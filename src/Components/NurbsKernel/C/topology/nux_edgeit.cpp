// Newton iterations between trimming edges and points.
#include "NurbsKernel/C/topology/nux_edgeit.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

bool edgeit_eval(void *E, double t, double *P, double *D1, double *D2)
{
    return E && nux_dim(E) == 3 && nux_eval1_2(t, E, P, D1, D2) >= 0;
}

// Clamps t into w: -1 low, 1 high, 0 inside.
int edgeit_clamp(double *t, const double *w)
{
    if (*t < w[0]) {
        *t = w[0];
        return -1;
    }
    if (*t > w[1]) {
        *t = w[1];
        return 1;
    }
    return 0;
}

double edgeit_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

} // namespace

extern "C" {

void nux_md_te_te_it(NUX_TEDGE *teA, NUX_TEDGE *teB, double *tA, double *tB, double *PA, double *PB,
                     int *err)
{
    if (err)
        *err = 0;
    void *A = nux_edge_of_te(teA), *B = nux_edge_of_te(teB);
    double wa[2], wb[2];
    if (!A || !B || !tA || !tB || nux_domain(A, wa) != 0 || nux_domain(B, wb) != 0) {
        if (err)
            *err = 1;
        return;
    }
    const double tol2 = 0.25 * NUX_tol_dist2;
    double step_prev = 5000.0, step = 1000.0;
    double pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
    for (int it = 0; it < 10; ++it) {
        double a[3], a1[3], a2[3], b[3], b1[3], b2[3];
        if (!edgeit_eval(A, *tA, a, a1, a2) || !edgeit_eval(B, *tB, b, b1, b2)) {
            if (err)
                *err = 1;
            return;
        }
        if (it >= 1 && edgeit_d2(a, pa) <= tol2 && edgeit_d2(b, pb) <= tol2 && step >= 0.25 * step_prev)
            break;
        for (int i = 0; i < 3; ++i)
            pa[i] = a[i], pb[i] = b[i];
        double d[3];
        nux_V_AmB(a, b, d, 3);
        const double h11 = nux_v_dot(a1, a1, 3) + nux_v_dot(d, a2, 3);
        const double h12 = -nux_v_dot(a1, b1, 3);
        const double h22 = nux_v_dot(b1, b1, 3) - nux_v_dot(d, b2, 3);
        const double g1 = nux_v_dot(d, a1, 3), g2 = -nux_v_dot(d, b1, 3);
        const double det = h11 * h22 - h12 * h12;
        if (!((std::fabs(h11 * h22) + h12 * h12) * NUX_tol_mach < std::fabs(det)))
            break;
        const double da = (-g1 * h22 + g2 * h12) / det, db = (-g2 * h11 + g1 * h12) / det;
        const double oa = *tA, ob = *tB;
        *tA += da;
        *tB += db;
        edgeit_clamp(tA, wa);
        edgeit_clamp(tB, wb);
        step_prev = step;
        step = std::fabs(*tA - oa) + std::fabs(*tB - ob);
    }
    double d1[3], d2[3];
    if (PA)
        edgeit_eval(A, *tA, PA, d1, d2);
    if (PB)
        edgeit_eval(B, *tB, PB, d1, d2);
}

int nux_md_pt_te_it(const double *P, NUX_TEDGE *te, int nmax, const double *tw, double *t, double *E,
                    int *err)
{
    if (err)
        *err = 0;
    void *C = nux_edge_of_te(te);
    double w[2];
    if (!P || !t || !C || (tw ? (w[0] = tw[0], w[1] = tw[1], false) : nux_domain(C, w) != 0)) {
        if (err)
            *err = 1;
        return 0;
    }
    const double tol2 = NUX_tol_dist2;
    double step_prev = 5000.0, step = 1000.0, prev[3] = {0, 0, 0};
    int side_prev = 0;
    for (int it = 0; it < nmax; ++it) {
        double e[3], e1[3], e2[3];
        if (!edgeit_eval(C, *t, e, e1, e2)) {
            if (err)
                *err = 1;
            return 0;
        }
        if (E)
            E[0] = e[0], E[1] = e[1], E[2] = e[2];
        if (it >= 1 && side_prev == 0 && edgeit_d2(e, prev) <= tol2 && step >= 0.25 * step_prev)
            return 1;
        prev[0] = e[0], prev[1] = e[1], prev[2] = e[2];
        double d[3];
        nux_V_AmB(e, P, d, 3);
        // The Newton denominator is |E'|^2: with |E'| alone the step is off
        // by the tangent's length and swings about the foot once |E'| >= 2.
        const double len2 = nux_v_dot(e1, e1, 3);
        double b = nux_v_dot(d, e2, 3) + len2;
        if (b < 0.5 * len2)
            b = 0.5 * len2;
        if (b == 0.0)
            return 0;
        const double old = *t;
        *t -= nux_v_dot(d, e1, 3) / b;
        const int side = edgeit_clamp(t, w);
        step_prev = step;
        step = std::fabs(*t - old);
        // Held at a window end: that end is the answer.
        if (it >= 1 && side != 0 && side == side_prev && step < 100.0 * NUX_tol_knot) {
            if (E)
                edgeit_eval(C, *t, E, e1, e2);
            return 1;
        }
        side_prev = side;
    }
    return 0;
}

} // extern "C"
