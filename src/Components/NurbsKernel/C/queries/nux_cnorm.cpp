// Centres of curvature and the common-normal iteration of two surfaces.
#include "NurbsKernel/C/queries/nux_cnorm.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <cmath>

namespace nux_cnorm_impl {

// Computes centres of curvature from a curve's first two derivatives, and searches two surfaces
// for a pair of points on one common normal line. The search is Newton's method on four
// parameters: a step evaluates both surfaces, solves a 4 by 4 linear system and clamps the new
// parameters to the domains. The driver repeats steps until points and parameters settle. A step
// leaves in P1 and P2 the points at the parameters it began with, so they lag one move behind x.
inline double cn_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/* State of the iteration: parameters (u2, v2, u1, v1) and the domains. */
struct CnState {
    NUX_SURFACE *S1, *S2;
    double x[4];
    double lo[4], hi[4];
    double P1[3], P2[3];

    /* 0 moved, 1 moved and clamped, 2 singular or failed (nothing moved). */
    int step()
    {
        double S1u[3], S1v[3], S1uu[3], S1uv[3], S1vv[3];
        double S2u[3], S2v[3], S2uu[3], S2uv[3], S2vv[3];
        if (nux_eval2_2(x[2], x[3], S1, P1, S1u, S1v, S1uu, S1uv, S1vv) < 0 ||
            nux_eval2_2(x[0], x[1], S2, P2, S2u, S2v, S2uu, S2uv, S2vv) < 0)
            return 2;
        double D[3], N2[3], N2u[3], N2v[3], a[3], b[3];
        for (int c = 0; c < 3; ++c)
            D[c] = P2[c] - P1[c];
        nux_V_AxB(S2u, S2v, N2);
        // N2 = S2u x S2v, so the product rule gives two cross products for each of its
        // derivatives.
        nux_V_AxB(S2uu, S2v, a);
        nux_V_AxB(S2u, S2uv, b);
        for (int c = 0; c < 3; ++c)
            N2u[c] = a[c] + b[c];
        nux_V_AxB(S2uv, S2v, a);
        nux_V_AxB(S2u, S2vv, b);
        for (int c = 0; c < 3; ++c)
            N2v[c] = a[c] + b[c];
        // The equations are D . S1u = 0, D . S1v = 0, N2 . S1u = 0 and N2 . S1v = 0, one row each
        // in that order. Columns follow x, with the second surface's parameters first. N2 needs no
        // unit length, since only its direction matters.
        double r0[4] = {cn_dot(S2u, S1u), cn_dot(S2v, S1u), cn_dot(D, S1uu) - cn_dot(S1u, S1u),
                        cn_dot(D, S1uv) - cn_dot(S1v, S1u)};
        double r1[4] = {cn_dot(S2u, S1v), cn_dot(S2v, S1v), cn_dot(D, S1uv) - cn_dot(S1u, S1v),
                        cn_dot(D, S1vv) - cn_dot(S1v, S1v)};
        double r2[4] = {cn_dot(N2u, S1u), cn_dot(N2v, S1u), cn_dot(N2, S1uu), cn_dot(N2, S1uv)};
        double r3[4] = {cn_dot(N2u, S1v), cn_dot(N2v, S1v), cn_dot(N2, S1uv), cn_dot(N2, S1vv)};
        double *A[4] = {r0, r1, r2, r3};
        double B[4] = {-cn_dot(D, S1u), -cn_dot(D, S1v), -cn_dot(N2, S1u), -cn_dot(N2, S1v)};
        double X[4];
        if (!nux_slv_nxn(A, B, X, 4))
            return 2;
        int clamped = 0;
        for (int i = 0; i < 4; ++i) {
            // With x = 0.1, a change of -0.3 and a lower bound of 0, the parameter stops at 0 and
            // the step reports 1.
            double y = x[i] + X[i];
            if (y < lo[i]) {
                y = lo[i];
                clamped = 1;
            } else if (y > hi[i]) {
                y = hi[i];
                clamped = 1;
            }
            x[i] = y;
        }
        return clamped;
    }
};

} // namespace nux_cnorm_impl

extern "C" {

int nux_cen_rad_der(const double *P, const double *D1, const double *D2, double *C, double *r, int dim)
{
    double a = 0.0, b = 0.0;
    for (int c = 0; c < dim; ++c) {
        a += D1[c] * D1[c];
        b += D1[c] * D2[c];
    }
    // q is a times the part of D2 perpendicular to D1, and the radius is a^2 / |q|. For P = (2,
    // 0), D1 = (0, 2) and D2 = (-2, 0): a = 4, q = (-8, 0), f = 16 / 64, so C = (0, 0) and r = 2.
    double q[3] = {0, 0, 0}, qq = 0.0;
    for (int c = 0; c < dim; ++c) {
        q[c] = a * D2[c] - b * D1[c];
        qq += q[c] * q[c];
    }
    // The squared radius a^4 / qq would exceed 1e15, so the curve counts as straight and C and r
    // are not written.
    if (qq * 1e15 < a * a * a * a)
        return 1;
    if (qq > 0.0) {
        const double f = a * a / qq;
        double len = 0.0;
        for (int c = 0; c < dim; ++c) {
            C[c] = P[c] + f * q[c];
            len += f * q[c] * f * q[c];
        }
        *r = std::sqrt(len);
        return 0;
    }
    *r = 0.0;
    // Reached when D1 vanishes, which makes a and q zero; the point itself stands in as the
    // centre.
    for (int c = 0; c < dim; ++c)
        C[c] = P[c];
    return 2;
}

int nux_cen_rad_bs(NUX_SPLINE *bs, double t, double *C, double *r)
{
    // The local arrays hold three components, hence the limit on dim. Code 3 stays distinct from
    // the 0 to 2 of nux_cen_rad_der().
    if (!bs || !C || !r || bs->dim < 2 || bs->dim > 3)
        return 3;
    double P[3], D1[3], D2[3];
    if (nux_eval1_2(t, bs, P, D1, D2) < 0)
        return 3;
    return nux_cen_rad_der(P, D1, D2, C, r, bs->dim);
}

int nux_cnor_srf_it(NUX_SURFACE *S1, double *u1, double *v1, NUX_SURFACE *S2, double *u2,
                    double *v2, double ptol, double partol, int limit)
{
    using nux_cnorm_impl::CnState;
    if (!S1 || !S2 || !u1 || !v1 || !u2 || !v2 || S1->dim != 3 || S2->dim != 3)
        return -2;
    double d1[4], d2[4];
    if (nux_domain(S1, d1) < 0 || nux_domain(S2, d2) < 0)
        return -2;
    CnState s{S1, S2, {*u2, *v2, *u1, *v1}, {d2[0], d2[1], d1[0], d1[1]}, {d2[2], d2[3], d1[2], d1[3]}, {}, {}};
    auto out = [&]() {
        *u2 = s.x[0];
        *v2 = s.x[1];
        *u1 = s.x[2];
        *v1 = s.x[3];
    };
    int r = s.step();
    if (r == 2)
        return -2;
    bool clamped = r != 0;
    double Q1[3], Q2[3], x0[4];
    for (int n = 1; n < limit; ++n) {
        for (int c = 0; c < 3; ++c) {
            Q1[c] = s.P1[c];
            Q2[c] = s.P2[c];
        }
        for (int i = 0; i < 4; ++i)
            x0[i] = s.x[i];
        r = s.step();
        // One clamped or failed step may still recover; two in a row give up with -1.
        if (r != 0) {
            if (clamped) {
                out();
                return -1;
            }
            clamped = true;
        } else {
            clamped = false;
        }
        double m1 = 0.0, m2 = 0.0, p1 = 0.0, p2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            // The points lag, so m1 and m2 measure the previous step's move, while p1 and p2
            // measure this one's.
            m1 += std::fabs(s.P1[c] - Q1[c]);
            m2 += std::fabs(s.P2[c] - Q2[c]);
        }
        p2 = std::fabs(s.x[0] - x0[0]) + std::fabs(s.x[1] - x0[1]);
        p1 = std::fabs(s.x[2] - x0[2]) + std::fabs(s.x[3] - x0[3]);
        if (m1 < ptol && m2 < ptol && p1 < partol && p2 < partol) {
            // A last step refines the result. Its status is ignored and it is not counted in n +
            // 1.
            s.step();
            out();
            return n + 1;
        }
    }
    out();
    // The limit passed without convergence: a code of its own.
    return -3;
}

} // extern "C"
