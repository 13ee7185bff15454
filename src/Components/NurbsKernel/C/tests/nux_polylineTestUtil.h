// Distance of points from a dense reference polyline: the measure of how
// far a fitted curve strays from the curve it replaces.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace nuxtest {

using Polyline = std::vector<std::array<double, 3>>;

// Squared distance from P to the segment A..B (dim coordinates).
inline double seg_dist2(const double *P, const double *A, const double *B, int dim)
{
    double ab[3] = {0, 0, 0}, ap[3] = {0, 0, 0}, ll = 0, dd = 0;
    for (int j = 0; j < dim; ++j) {
        ab[j] = B[j] - A[j];
        ap[j] = P[j] - A[j];
        ll += ab[j] * ab[j];
        dd += ab[j] * ap[j];
    }
    const double u = ll > 0 ? std::fmin(1.0, std::fmax(0.0, dd / ll)) : 0.0;
    double q = 0;
    for (int j = 0; j < dim; ++j)
        q += (ap[j] - u * ab[j]) * (ap[j] - u * ab[j]);
    return q;
}

// Distance from P to the polyline, the segments from index lo up to hi
// (all by default); *at receives the nearest segment's index.
inline double polyline_dist(const double *P, const Polyline &pts, int dim, size_t lo = 0,
                            size_t hi = ~size_t(0), size_t *at = nullptr)
{
    double best = 1e300;
    if (hi > pts.size() - 1)
        hi = pts.size() - 1;
    for (size_t i = lo; i < hi; ++i) {
        const double q = seg_dist2(P, pts[i].data(), pts[i + 1].data(), dim);
        if (q < best) {
            best = q;
            if (at)
                *at = i;
        }
    }
    return std::sqrt(best);
}

} // namespace nuxtest
