// Helpers of the construction tests (lines, circles, conics, cubic fits,
// arc length): reading splines back as arrays and evaluating them.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "nux_splineTestUtil.h"

namespace nuxcvtest {

using namespace nuxtest;

constexpr double kPi = 3.14159265358979323846;

inline std::vector<const NUX_CNODE *> cnodes(const NUX_SPLINE *bs)
{
    std::vector<const NUX_CNODE *> v;
    for (const NUX_CNODE *p = bs->node0; p; p = p->next)
        v.push_back(p);
    return v;
}

// Control point i in real coordinates (weight dropped).
inline std::vector<double> cpoint(const NUX_SPLINE *bs, int i)
{
    const NUX_CNODE *p = cnodes(bs)[(size_t)i];
    std::vector<double> P(p->Pw, p->Pw + bs->dim);
    if (bs->rat == -1)
        for (double &x : P)
            x /= p->Pw[bs->dim];
    return P;
}

inline double weight(const NUX_SPLINE *bs, int i)
{
    return bs->rat ? cnodes(bs)[(size_t)i]->Pw[bs->dim] : 1.0;
}

inline int ncp(const NUX_SPLINE *bs)
{
    return (int)cnodes(bs).size();
}

inline double t0(const NUX_SPLINE *bs)
{
    return *bs->node0->t;
}

inline double t1(const NUX_SPLINE *bs)
{
    return *bs->noden->t;
}

// All knots from the leftmost node.
inline std::vector<double> knots(const NUX_SPLINE *bs)
{
    const NUX_CNODE *p = bs->node0;
    while (p->prev)
        p = p->prev;
    std::vector<double> v;
    for (; p; p = p->next)
        v.push_back(*p->t);
    return v;
}

inline std::vector<double> at(void *obj, double t, int dim)
{
    std::vector<double> P((size_t)dim);
    nux_eval1_0(t, obj, P.data());
    return P;
}

inline std::vector<double> der(void *obj, double t, int dim)
{
    std::vector<double> P((size_t)dim), D((size_t)dim);
    nux_eval1_1(t, obj, P.data(), D.data());
    return D;
}

inline double norm(const std::vector<double> &v)
{
    double s = 0.0;
    for (double x : v)
        s += x * x;
    return std::sqrt(s);
}

inline double dist(const std::vector<double> &a, const std::vector<double> &b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// Parameter of the sample nearest to P among n + 1 even samples.
inline double nearest_t(void *obj, const std::vector<double> &P, double a, double b, int n)
{
    double best = a, bd = 1e300;
    for (int i = 0; i <= n; ++i) {
        const double t = a + (b - a) * i / n;
        const double d = dist(at(obj, t, (int)P.size()), P);
        if (d < bd) {
            bd = d;
            best = t;
        }
    }
    return best;
}

// Golden-section refinement of the nearest parameter within [t - h, t + h].
inline double refine_t(void *obj, const std::vector<double> &P, double t, double h)
{
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = t - h, b = t + h;
    auto f = [&](double x) { return dist(at(obj, x, (int)P.size()), P); };
    for (int i = 0; i < 200 && b - a > 1e-15 * (1.0 + std::fabs(t)); ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (f(c) < f(d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

} // namespace nuxcvtest
