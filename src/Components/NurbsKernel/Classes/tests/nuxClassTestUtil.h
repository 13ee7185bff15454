// Shared helpers of the class-layer tests: compact splines and surfaces
// built from plain arrays, and the kernel set up once per test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tests/nux_splineTestUtil.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace nuxclass {

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A compact spline from all n + 2m + 1 stored knots and packed points
// (dim values, then the weight when rational).
inline krNUX::nuxCompactSpline compact_spline(int m, int form, int dim, bool rat, const std::vector<double>& knots,
                                              const std::vector<double>& pts)
{
    const int n = static_cast<int>(knots.size()) - 2 * m - 1;
    krNUX::nuxCompactSpline s(n, m, form, dim, rat);
    for (int i = -m; i <= n + m; ++i)
        s.knot(i) = knots[static_cast<size_t>(i + m)];
    for (int j = 0; j < n + m; ++j)
        for (int q = 0; q < s.dimh; ++q)
            s.CV(j)[q] = pts[static_cast<size_t>(j * s.dimh + q)];
    s.modified();
    return s;
}

// A compact surface with clamped uniform knots on [0, nu] x [0, nv] and
// point (i, j) from fill (dimh values).
template <class F>
krNUX::nuxCompactSurface compact_surface(int mu, int mv, int nu, int nv, int dim, bool rat, F fill)
{
    krNUX::nuxCompactSurface s(nu, nv, mu, mv, 0, 0, dim, rat);
    for (int i = -mu; i <= nu + mu; ++i)
        s.knotU(i) = i < 0 ? 0.0 : (i > nu ? nu : i);
    for (int j = -mv; j <= nv + mv; ++j)
        s.knotV(j) = j < 0 ? 0.0 : (j > nv ? nv : j);
    for (int j = 0; j < nv + mv; ++j)
        for (int i = 0; i < nu + mu; ++i)
            fill(i, j, s.CV(i, j));
    s.modified();
    return s;
}

inline double gap(const double* a, const double* b, int n)
{
    double w = 0.0;
    for (int i = 0; i < n; ++i)
        w = std::fmax(w, std::fabs(a[i] - b[i]));
    return w;
}

} // namespace nuxclass
