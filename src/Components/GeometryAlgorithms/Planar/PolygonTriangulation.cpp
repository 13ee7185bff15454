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
// Records and normals are kept twice, once per layout below, and the split
// once.
constexpr double kEntryBytes = double(2 * (sizeof(Cost) + sizeof(Vector)) + sizeof(int32_t));

// Tables over sub-chains (i, j), i < j, each n(n - 1)/2 entries. The best
// split of (i, j) reads (i, k) and (k, j) for every k between: the row
// layout keeps (i, k) contiguous in k and the column layout (k, j), so both
// streams run through memory in order.
class Tables {
public:
    explicit Tables(int n) : m_n(n)
    {
        const size_t entries = size_t(n) * size_t(n - 1) / 2;
        rowCost.reset(new Cost[entries]);
        colCost.reset(new Cost[entries]);
        rowNormal.reset(new Vector[entries]);
        colNormal.reset(new Vector[entries]);
        split.reset(new int32_t[entries]);
        for (size_t k = 0; k < entries; ++k) {
            rowCost[k] = colCost[k] = kUnset;
            rowNormal[k] = colNormal[k] = Vector::zero;
            split[k] = -1;
        }
    }
    // (i, j) in row i, which holds j = i + 1 ... n - 1.
    size_t row(int i, int j) const
    {
        const size_t si = size_t(i);
        return si * size_t(m_n - 1) - si * (si - (si > 0 ? 1 : 0)) / 2 + size_t(j - i - 1);
    }
    // (i, j) in column j, which holds i = 0 ... j - 1.
    size_t col(int i, int j) const { return size_t(j) * size_t(j - 1) / 2 + size_t(i); }

    void store(int i, int j, const Cost& c, const Vector& n)
    {
        const size_t r = row(i, j), k = col(i, j);
        rowCost[r] = colCost[k] = c;
        rowNormal[r] = colNormal[k] = n;
    }

    std::unique_ptr<Cost[]> rowCost, colCost;
    std::unique_ptr<Vector[]> rowNormal, colNormal;
    std::unique_ptr<int32_t[]> split;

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

    // Triangle (a, b, c) closing the sub-chains (a, b) and (b, c), whose top
    // normals are given (zero for a single polygon edge, so a triangle on
    // the boundary has quality at most 0).
    Cost triangle(int a, int b, int c, const Vector& nab, const Vector& nbc, Vector& n) const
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
        const double qa = krLinear::dot(n, nab);
        const double qb = krLinear::dot(n, nbc);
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
            const int k = m_t.split[m_t.row(i, j)];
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
    // Tables of n(n - 1)/2 entries each: refuse sizes that would exhaust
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
        t.store(i, i + 1, kEdge, Vector::zero);
    for (int i = 0; i + 2 < n; ++i) {
        Vector normal;
        const Cost c = tri.triangle(i, i + 1, i + 2, Vector::zero, Vector::zero, normal);
        t.store(i, i + 2, c, normal);
    }

    double total = 0.0;
    for (int m = 2; m <= n - 2; ++m)
        total += double(m) * double(n - 1 - m);
    int64_t evaluations = 0;
    for (int span = 3; span <= n - 1; ++span) {
        for (int i = 0; i + span <= n - 1; ++i) {
            const int j = i + span;
            const Cost* left = &t.rowCost[t.row(i, i + 1)];      // (i, k) for k = i + 1 ...
            const Vector* leftN = &t.rowNormal[t.row(i, i + 1)];
            const Cost* right = &t.colCost[t.col(0, j)];         // (k, j) at index k
            const Vector* rightN = &t.colNormal[t.col(0, j)];
            Cost best = kForbidden;
            int bestSplit = i + 1;
            Vector bestNormal = Vector::zero;
            for (int k = i + 1; k < j; ++k) {
                Vector nk;
                const Cost c = combine(combine(tri.triangle(i, k, j, leftN[k - i - 1], rightN[k], nk), left[k - i - 1]),
                                       right[k]);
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
            t.store(i, j, best, bestNormal);
            t.split[t.row(i, j)] = bestSplit;
        }
    }
    tri.emit(0, n - 1, triangles);
    return true;
}

}  // namespace krGeom
