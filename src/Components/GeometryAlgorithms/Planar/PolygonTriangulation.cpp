#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

using krLinear::Point;
using krLinear::Vector;

namespace krGeom {

namespace {

struct Cost {
    double area;
    double quality;
};

inline Cost combine(const Cost& a, const Cost& b)
{
    return Cost{a.area + b.area, a.quality < b.quality ? a.quality : b.quality};
}

inline bool better(const Cost& x, const Cost& y)
{
    return x.quality > y.quality || (x.quality == y.quality && x.area < y.area);
}

const Cost kUnset{DBL_MAX, 1.0};
const Cost kEdge{0.0, 1.0};
const Cost kForbidden{DBL_MAX, -1.0};

constexpr double kTableLimit = 256.0 * 1024.0 * 1024.0;
constexpr double kEntryBytes = double(sizeof(Cost) + sizeof(int32_t) + 3 * sizeof(double));

// Packed triangular tables over sub-chains (i, i + span).
class Tables {
public:
    explicit Tables(int n) : m_n(n)
    {
        const size_t entries = size_t(n) * size_t(n - 1) / 2;
        cost.reset(new Cost[entries]);
        split.reset(new int32_t[entries]);
        normal.reset(new Vector[entries]);
        for (size_t k = 0; k < entries; ++k) {
            cost[k] = kUnset;
            split[k] = -1;
            normal[k] = Vector::zero;
        }
    }
    size_t index(int i, int j) const
    {
        const size_t s = size_t(j - i);
        return (s - 1) * size_t(m_n) - (s - 1) * s / 2 + size_t(i);
    }

    std::unique_ptr<Cost[]> cost;
    std::unique_ptr<int32_t[]> split;
    std::unique_ptr<Vector[]> normal;

private:
    int m_n;
};

class Triangulator {
public:
    Triangulator(const kr::vector<Point>& p, BitVector* forbidden, Tables& t)
        : m_p(p), m_n(p.size()), m_forbidden(forbidden), m_t(t)
    {
    }

    bool forbidden(int a, int b, int c) const
    {
        if (!m_forbidden)
            return false;
        const int64_t n = m_n;
        auto banned = [&](int u, int v) {
            const int64_t bit = int64_t(u) * n + v;
            return bit < m_forbidden->size() && m_forbidden->isBitSet(int32_t(bit)) != 0;
        };
        return banned(a, b) || banned(b, c) || banned(c, a);
    }

    // Triangle (a, b, c) closing the sub-chains (a, b) and (b, c).
    Cost triangle(int a, int b, int c, Vector& n) const
    {
        if (forbidden(a, b, c)) {
            n = Vector::zero;
            return kForbidden;
        }
        const Vector twice = krLinear::cross(m_p[a] - m_p[b], m_p[a] - m_p[c]);
        const double len = twice.length();
        const double area = 0.5 * len;
        if (area < krLinear::epsilonTol) {
            n = Vector::zero;
            return Cost{area, -1.0};
        }
        n = twice / len;
        // A single polygon edge has a zero normal: quality at most 0.
        const double qa = krLinear::dot(n, m_t.normal[m_t.index(a, b)]);
        const double qb = krLinear::dot(n, m_t.normal[m_t.index(b, c)]);
        return Cost{area, qa < qb ? qa : qb};
    }

    void emit(int i, int j, kr::vector<int>& out) const
    {
        while (j - i >= 2) {
            if (j == i + 2) {
                out.push_back(i);
                out.push_back(i + 1);
                out.push_back(j);
                return;
            }
            const int k = m_t.split[m_t.index(i, j)];
            if (k > i + 1)
                emit(i, k, out);
            out.push_back(i);
            out.push_back(k);
            out.push_back(j);
            i = k;
        }
    }

    const kr::vector<Point>& m_p;
    int m_n;
    BitVector* m_forbidden;
    Tables& m_t;
};

}  // namespace

double triangulatePolygonTableBytes(int n)
{
    return n < 2 ? 0.0 : double(n) * double(n - 1) / 2.0 * kEntryBytes;
}

double triangulatePolygonTableLimit() { return kTableLimit; }

bool triangulatePolygon(const kr::vector<Point>& polygon, kr::vector<int>& triangles, BitVector* forbiddenEdges,
                        krUtil::Progress* progress)
{
    triangles.clear();
    const int n = polygon.size();
    if (n < 3)
        return true;
    // Three tables of n(n - 1)/2 entries: refuse sizes that would exhaust
    // memory rather than try.
    if (triangulatePolygonTableBytes(n) > kTableLimit)
        return false;
    std::unique_ptr<Tables> tables;
    try {
        tables = std::make_unique<Tables>(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Tables& t = *tables;
    Triangulator tri(polygon, forbiddenEdges, t);

    for (int i = 0; i + 1 < n; ++i)
        t.cost[t.index(i, i + 1)] = kEdge;
    for (int i = 0; i + 2 < n; ++i) {
        const size_t k = t.index(i, i + 2);
        t.cost[k] = tri.triangle(i, i + 1, i + 2, t.normal[k]);
    }

    double total = 0.0;
    for (int m = 2; m <= n - 2; ++m)
        total += double(m) * double(n - 1 - m);
    int64_t evaluations = 0;
    for (int span = 3; span <= n - 1; ++span) {
        for (int i = 0; i + span <= n - 1; ++i) {
            const int j = i + span;
            Cost best = kForbidden;
            int bestSplit = i + 1;
            Vector bestNormal = Vector::zero;
            for (int k = i + 1; k < j; ++k) {
                Vector nk;
                const Cost c = combine(combine(tri.triangle(i, k, j, nk), t.cost[t.index(i, k)]),
                                       t.cost[t.index(k, j)]);
                if (better(c, best)) {
                    best = c;
                    bestSplit = k;
                    bestNormal = nk;
                }
                if (progress && ++evaluations % 1000 == 0) {
                    if (progress->cancelled())
                        return false;
                    progress->set(double(evaluations) / total);
                }
            }
            const size_t idx = t.index(i, j);
            t.cost[idx] = best;
            t.split[idx] = bestSplit;
            t.normal[idx] = bestNormal;
        }
    }
    tri.emit(0, n - 1, triangles);
    return true;
}

}  // namespace krGeom
