/* Newton polish of polynomial-piece intersections. */
#include "NurbsKernel/C/intersect/nux_plyit.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

/* Point and derivatives up to k (3 doubles each, z 0 in 2D). */
bool plyit_eval(NUX_SPLINE *pow, double t, int k, double out[3][3])
{
    for (int i = 0; i < 3; ++i)
        out[i][0] = out[i][1] = out[i][2] = 0.0;
    // Chains the first k + 1 entries so that one call fills the point and its derivatives; k may
    // be at most 2.
    NUX_CPOINT c[3];
    for (int i = 0; i <= k; ++i) {
        c[i].P = out[i];
        c[i].next = i < k ? &c[i + 1] : nullptr;
        c[i].prev = i > 0 ? &c[i - 1] : nullptr;
    }
    return pow && nux_eval_pow(t, k, pow, c) >= 0;
}

double plyit_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void plyit_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double plyit_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

/* The shared iteration; touching selects the parallel-tangent system. */
int plyit_run(NUX_PLY *Yp, NUX_PLY *Xp, int nmax, double ylo, double yhi, double xlo, double xhi,
              double y0, double x0, double *yo, double *xo, bool touching)
{
    NUX_SPLINE *Y = nux_pow_ply(Yp), *X = nux_pow_ply(Xp);
    double y = y0, x = x0;
    *yo = y;
    *xo = x;
    if (!X || !Y)
        return 0;
    const int k = touching ? 2 : 1;
    double EX[3][3], EY[3][3], PXprev[3] = {0, 0, 0}, PYprev[3] = {0, 0, 0};
    double prev_change = 1.0, last_change = 0.0;
    bool stopped = false, singular = false;
    for (int step = 0; step < nmax; ++step) {
        if (!plyit_eval(X, x, k, EX) || !plyit_eval(Y, y, k, EY))
            return 0;
        // Stops only when both points moved by at most a quarter of NUX_tol_dist2 in squared
        // distance and the parameter change no longer falls below a quarter of the one before:
        // 0.08 then 0.02 stops, 0.08 then 0.001 goes on. Both points are then already evaluated at
        // the current parameters.
        if (step > 0 && plyit_d2(EX[0], PXprev) <= 0.25 * NUX_tol_dist2 &&
            plyit_d2(EY[0], PYprev) <= 0.25 * NUX_tol_dist2 && 4.0 * last_change >= prev_change) {
            stopped = true;
            break;
        }
        double D[3];
        for (int i = 0; i < 3; ++i)
            D[i] = EX[0][i] - EY[0][i];
        double a11, a12, a21, a22, b1, b2;
        if (!touching) {
            /* Unknowns (dx, dy) of the closest pair. */
            const double g = plyit_dot(EX[1], EX[1]), h = plyit_dot(EX[1], EY[1]),
                         kk = plyit_dot(EY[1], EY[1]);
            // Normal equations of the linearised distance. With X' (1, 0, 0), Y' (0, 1, 0) and D
            // (0.2, -0.1, 0) they give dx -0.2 and dy -0.1, which closes the gap in one step.
            a11 = g, a12 = -h, a21 = -h, a22 = kk;
            b1 = -plyit_dot(D, EX[1]);
            b2 = plyit_dot(D, EY[1]);
        } else {
            // The first row asks that D be normal to X'. The second asks that the cross product c
            // of the tangents vanish, linearised and dotted with c itself so that the vector
            // condition becomes one equation; both its sides carry a reversed sign.
            double c[3], Yc[3], Xc[3];
            plyit_cross(EY[1], EX[1], c);
            plyit_cross(EY[1], c, Yc);
            plyit_cross(EX[1], c, Xc);
            a11 = plyit_dot(D, EX[2]) + plyit_dot(EX[1], EX[1]);
            a12 = -plyit_dot(EX[1], EY[1]);
            b1 = -plyit_dot(D, EX[1]);
            a21 = plyit_dot(EX[2], Yc);
            a22 = -plyit_dot(EY[2], Xc);
            b2 = plyit_dot(EY[1], Xc);
        }
        const double det = a11 * a22 - a12 * a21;
        // Compares the determinant with the rounding level of its own two products, so the test
        // does not depend on the parameter scale; the >= also catches a matrix of zeros.
        if ((std::fabs(a12 * a21) + std::fabs(a11 * a22)) * NUX_tol_mach >= std::fabs(det)) {
            singular = true;
            break;
        }
        const double dx = (b1 * a22 - a12 * b2) / det, dy = (a11 * b2 - a21 * b1) / det;
        for (int i = 0; i < 3; ++i) {
            PXprev[i] = EX[0][i];
            PYprev[i] = EY[0][i];
        }
        // The change is measured after clamping, so a parameter held at its bound counts as still.
        const double ny = nux_fn_rlimit(y + dy, ylo, yhi), nx = nux_fn_rlimit(x + dx, xlo, xhi);
        prev_change = last_change == 0.0 && step == 0 ? 1.0 : last_change;
        last_change = std::fabs(nx - x) + std::fabs(ny - y);
        x = nx;
        y = ny;
    }
    *yo = y;
    *xo = x;
    // Exactly parallel tangents make c and the whole second row zero, so a singular touching
    // system may mean that the goal is reached, and the distance test decides. For a transversal
    // crossing it is a failure.
    if (singular && !touching)
        return 0;
    if (!stopped) {
        /* Points at the final parameters. */
        if (!plyit_eval(X, x, 0, EX) || !plyit_eval(Y, y, 0, EY))
            return 0;
    }
    return plyit_d2(EX[0], EY[0]) <= NUX_tol_dist2 ? 1 : 0;
}

} // namespace

extern "C" {

int nux_x_ply_it(NUX_PLY *Y, NUX_PLY *X, int nmax, double ylo, double yhi, double xlo, double xhi,
                 double y0, double x0, double *y, double *x)
{
    return plyit_run(Y, X, nmax, ylo, yhi, xlo, xhi, y0, x0, y, x, false);
}

int nux_ext_ply_it(NUX_PLY *Y, NUX_PLY *X, int nmax, double ylo, double yhi, double xlo,
                   double xhi, double y0, double x0, double *y, double *x)
{
    return plyit_run(Y, X, nmax, ylo, yhi, xlo, xhi, y0, x0, y, x, true);
}

} // extern "C"
