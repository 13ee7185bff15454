// Helpers of the stroke-fitting tests: point builders, comparisons and the
// NumPy oracle that minimises a stated quadratic energy directly (least
// squares over stacked difference rows, held points moved to the right-hand
// side), independent of how the library assembles its systems.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "QltOracle.h"

namespace stroketest {

using krLinear::Point;
using krLinear::Point2;

inline kr::vector<Point2> pts2(std::initializer_list<std::pair<double, double>> list)
{
    kr::vector<Point2> v;
    for (auto [x, y] : list)
        v.append(Point2(x, y));
    return v;
}

// A wavy open curve of n points.
inline kr::vector<Point2> wave2(int n, double amp = 0.3)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i)
        v.append(Point2(0.1 * i, amp * std::sin(0.7 * i) + 0.05 * ((i * 7919) % 13) / 13.0));
    return v;
}

inline kr::vector<Point> wave3(int n)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(0.1 * i, 0.3 * std::sin(0.7 * i), 0.2 * std::cos(0.4 * i) + 0.01 * ((i * 31) % 7)));
    return v;
}

inline double maxDist(const kr::vector<Point2>& a, const kr::vector<Point2>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double m = 0;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        m = std::max(m, (a[i] - b[i]).length());
    return m;
}

inline double maxDist(const kr::vector<Point>& a, const kr::vector<Point>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double m = 0;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        m = std::max(m, (a[i] - b[i]).length());
    return m;
}

// One term of an energy: Σ over its rows (coefficients on point indices)
// weight · |Σ coef·x − target|².
struct EnergyRow {
    std::vector<std::pair<int, double>> coefs;
    double weight;
    std::vector<double> target; // d entries; empty means 0
};

// Minimises Σ rows with the points in `held` fixed; returns N×d values
// (row-major) or nothing when NumPy is missing or failed.
inline std::vector<double> minimise(int N, int d, const std::vector<EnergyRow>& rows,
                                    const std::vector<std::pair<int, std::vector<double>>>& held)
{
    std::string s =
        "import numpy as np\nN=" + std::to_string(N) + "\nd=" + std::to_string(d) + "\nrows=[]\nrhs=[]\n";
    for (const EnergyRow& r : rows) {
        std::vector<double> idx, c;
        for (auto [i, v] : r.coefs) {
            idx.push_back(i);
            c.push_back(v);
        }
        std::vector<double> t =
            r.target.empty() ? std::vector<double>(static_cast<size_t>(d), 0.0) : r.target;
        s += "rows.append((" + qlttest::list(idx) + "," + qlttest::list(c) + "," +
             qlttest::list({std::sqrt(r.weight)}) + "[0]," + qlttest::list(t) + "))\n";
    }
    std::vector<double> hidx, hval;
    for (const auto& [i, v] : held) {
        hidx.push_back(i);
        for (double x : v)
            hval.push_back(x);
    }
    s += "hidx=[int(i) for i in " + qlttest::list(hidx) + "]\nhval=np.array(" + qlttest::list(hval) +
         ").reshape((len(hidx),d))\n"
         "M=np.zeros((len(rows),N)); T=np.zeros((len(rows),d))\n"
         "for r,(idx,c,sw,t) in enumerate(rows):\n"
         "    for i,v in zip(idx,c): M[r,int(i)]+=sw*v\n"
         "    T[r,:]=sw*np.array(t)\n"
         "free=[i for i in range(N) if i not in hidx]\n"
         "X=np.zeros((N,d))\n"
         "for k,i in enumerate(hidx): X[i,:]=hval[k]\n"
         "rhs=T-M[:,hidx]@hval if hidx else T\n"
         "sol=np.linalg.lstsq(M[:,free],rhs,rcond=None)[0]\n"
         "X[free,:]=sol\n"
         "for v in X.flatten(): print(repr(float(v)))\n";
    std::vector<double> out = qlttest::run_python(s);
    if (out.size() != static_cast<size_t>(N * d))
        return {};
    return out;
}

// Third-difference rows over windows f = 0 … count−1 (indices mod N),
// weight w[f+1] + w[f+2].
inline void thirdDifferenceRows(int N, int windows, const std::vector<double>& w,
                                std::vector<EnergyRow>& rows)
{
    for (int f = 0; f < windows; ++f) {
        EnergyRow r;
        const double v[4] = {1, -3, 3, -1};
        for (int k = 0; k < 4; ++k)
            r.coefs.push_back({(f + k) % N, v[k]});
        r.weight = w[static_cast<size_t>(f + 1)] + w[static_cast<size_t>((f + 2) % N)];
        rows.push_back(r);
    }
}

// Tension rows t·|x_{i+1} − x_i|², open path or closed ring.
inline void tensionRows(int N, bool ring, double t, std::vector<EnergyRow>& rows)
{
    for (int i = 0; i < (ring ? N : N - 1); ++i)
        rows.push_back(EnergyRow{{{i, -1.0}, {(i + 1) % N, 1.0}}, t, {}});
}

} // namespace stroketest
