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

// The same distance as polyline_dist over all segments, bit for bit (and
// the same nearest index, the first of equals), for many points against
// one polyline: runs of consecutive segments in a tree of boxes, a box
// passed over only when it is farther than the nearest segment found by
// more than any rounding of seg_dist2 could make up.
class PolylineNearest {
public:
    PolylineNearest(const Polyline &pts, int dim) : pts_(pts), dim_(dim)
    {
        const size_t nseg = pts.size() > 1 ? pts.size() - 1 : 0;
        if (nseg)
            build(0, nseg);
    }

    double operator()(const double *P, size_t *at = nullptr) const
    {
        double best = 1e300;
        size_t besti = 0;
        if (!nodes_.empty())
            visit(0, P, best, besti);
        if (at && best < 1e300)
            *at = besti;
        return std::sqrt(best);
    }

private:
    struct Node {
        double lo[3], hi[3];
        size_t first, last; // segments first..last-1
        int left, right;    // children, -1 at a leaf
    };
    static constexpr size_t kLeaf = 8;

    int build(size_t first, size_t last)
    {
        const int id = (int)nodes_.size();
        nodes_.push_back(Node{});
        Node n{};
        n.first = first;
        n.last = last;
        n.left = n.right = -1;
        if (last - first > kLeaf) {
            const size_t mid = first + (last - first) / 2;
            n.left = build(first, mid);
            n.right = build(mid, last);
            for (int j = 0; j < dim_; ++j) {
                n.lo[j] = std::fmin(nodes_[(size_t)n.left].lo[j], nodes_[(size_t)n.right].lo[j]);
                n.hi[j] = std::fmax(nodes_[(size_t)n.left].hi[j], nodes_[(size_t)n.right].hi[j]);
            }
        } else {
            for (int j = 0; j < dim_; ++j)
                n.lo[j] = n.hi[j] = pts_[first][(size_t)j];
            for (size_t i = first + 1; i <= last; ++i)
                for (int j = 0; j < dim_; ++j) {
                    n.lo[j] = std::fmin(n.lo[j], pts_[i][(size_t)j]);
                    n.hi[j] = std::fmax(n.hi[j], pts_[i][(size_t)j]);
                }
        }
        nodes_[(size_t)id] = n;
        return id;
    }

    // Whether every segment in the box is certainly no nearer than best,
    // seg_dist2's rounding included: its error stays below a few units in
    // the last place of the squared sizes of P - A and B - A, both within
    // (|P - centre| + diagonal)^2; the margin is a million times that.
    bool farther(const Node &n, const double *P, double best) const
    {
        double gap2 = 0, reach = 0, diag2 = 0;
        for (int j = 0; j < dim_; ++j) {
            const double g = P[j] < n.lo[j] ? n.lo[j] - P[j] : P[j] > n.hi[j] ? P[j] - n.hi[j] : 0.0;
            const double c = P[j] - 0.5 * (n.lo[j] + n.hi[j]);
            gap2 += g * g;
            reach += c * c;
            diag2 += (n.hi[j] - n.lo[j]) * (n.hi[j] - n.lo[j]);
        }
        const double r = std::sqrt(reach) + std::sqrt(diag2);
        return gap2 > best + 1e-9 * r * r;
    }

    void visit(int id, const double *P, double &best, size_t &besti) const
    {
        const Node &n = nodes_[(size_t)id];
        if (farther(n, P, best))
            return;
        if (n.left < 0) {
            for (size_t i = n.first; i < n.last; ++i) {
                const double q = seg_dist2(P, pts_[i].data(), pts_[i + 1].data(), dim_);
                if (q < best || (q == best && i < besti)) {
                    best = q;
                    besti = i;
                }
            }
            return;
        }
        // The nearer child first: its segments prune the other's sooner.
        const int a = n.left, b = n.right;
        if (box_gap2(nodes_[(size_t)b], P) < box_gap2(nodes_[(size_t)a], P)) {
            visit(b, P, best, besti);
            visit(a, P, best, besti);
        } else {
            visit(a, P, best, besti);
            visit(b, P, best, besti);
        }
    }

    double box_gap2(const Node &n, const double *P) const
    {
        double gap2 = 0;
        for (int j = 0; j < dim_; ++j) {
            const double g = P[j] < n.lo[j] ? n.lo[j] - P[j] : P[j] > n.hi[j] ? P[j] - n.hi[j] : 0.0;
            gap2 += g * g;
        }
        return gap2;
    }

    const Polyline &pts_;
    int dim_;
    std::vector<Node> nodes_;
};

} // namespace nuxtest
