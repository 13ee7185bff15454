// Helpers shared by the spline and curve tests: building splines from
// plain arrays, owning them, a reproducible random source and evaluation
// shorthands.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"

namespace nuxtest {

// Owns one kernel object and deletes it through the class registry.
template <class T> struct Owned {
    T *p = nullptr;
    Owned() = default;
    explicit Owned(T *q) : p(q) {}
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { reset(); }
    void reset(T *q = nullptr)
    {
        if (p)
            nux_delete(&p);
        p = q;
    }
    T *release()
    {
        T *q = p;
        p = nullptr;
        return q;
    }
    T *operator->() const { return p; }
    T *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

using Spline = Owned<NUX_SPLINE>;
using Curve = Owned<NUX_CURVE>;

// Spline from all n + 2m - 1 knots and packed control points (weights last
// when rational, real form).
inline NUX_SPLINE *make_spline(int m, const std::vector<double> &knots,
                               const std::vector<double> &points, int dim, bool rational)
{
    const int n = (int)knots.size() - 2 * m + 1;
    int err = 0;
    return nux_bs_array(m, n, knots.data(), 0, points.data(), dim, rational ? 1 : 0, &err);
}

// Reproducible generator (the same numbers on every platform).
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    uint32_t next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (uint32_t)(s >> 33);
    }
    double uniform(double a, double b) { return a + (b - a) * (next() / 4294967296.0); }
    int below(int k) { return (int)(next() % (uint32_t)k); }
};

// Knots of a random spline of degree m and n spans: sorted interior
// values, some of them repeated up to m times; clamped ends or not.
inline std::vector<double> random_knots(Rng &r, int m, int n, bool clamped)
{
    std::vector<int> mult;
    int sum = 0;
    while (sum < n - 1) {
        int k = 1 + (r.below(4) == 0 ? r.below(m) : 0);
        if (sum + k > n - 1)
            k = n - 1 - sum;
        mult.push_back(k);
        sum += k;
    }
    std::vector<double> knots;
    double v = r.uniform(-2.0, 2.0);
    for (int i = 0; i < m - 1; ++i) {
        knots.push_back(v);
        if (!clamped)
            v += r.uniform(0.2, 1.5);
    }
    knots.push_back(v); // start of the domain
    for (int k : mult) {
        v += r.uniform(0.2, 1.5);
        for (int j = 0; j < k; ++j)
            knots.push_back(v);
    }
    v += r.uniform(0.2, 1.5);
    knots.push_back(v); // end of the domain
    for (int i = 0; i < m - 1; ++i) {
        if (!clamped)
            v += r.uniform(0.2, 1.5);
        knots.push_back(v);
    }
    return knots;
}

inline double dist(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

} // namespace nuxtest
