// The box of a light polyline with bulges: each arc's own extremes, found
// where they lie, not a sampling of the arc that falls short of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

namespace {

// The box of the polyline's path walked densely: its vertices and a million
// points along each arc.
void walkedBox(const KtDbPolyline& p, KtGePoint3d& lo, KtGePoint3d& hi)
{
    bool first = true;
    auto grow = [&](const KtGePoint3d& q) {
        if (first) {
            lo = hi = q;
            first = false;
        }
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    };
    for (unsigned i = 0; i < p.numVerts(); ++i) {
        KtGePoint3d v;
        ASSERT_EQ(p.getPointAt(i, v), Ostd::eOk);
        grow(v);
        KtGePoint3d c, s;
        KtGeVector3d n;
        double r = 0, a0 = 0, a1 = 0;
        if ((p.closed || i + 1 < p.numVerts()) && p.getArcSegAt(i, c, n, r, a0, a1, s) == Ostd::eOk) {
            const KtGeVector3d u = s - c;
            const KtGeVector3d w = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
            for (int k = 0; k <= 1000000; ++k) {
                const double a = a0 + (a1 - a0) * k / 1e6;
                grow(c + u * std::cos(a) + w * std::sin(a));
            }
        }
    }
}

}  // namespace

TEST(PolylineBox, EachArcReachesItsOwnExtremes)
{
    struct Case {
        const char* what;
        std::vector<KtGeVertex2d> vertices;
        bool closed;
    };
    const Case cases[] = {
        {"a shallow arc whose top falls between any even sampling", {{{0, 0}, 0.3}, {{7, 1}, 0}}, false},
        {"a clockwise arc past a half turn", {{{0, 0}, -1.7}, {{3, -2}, 0}}, false},
        {"a closed wave of arcs both ways",
         {{{0, 0}, 0.41}, {{5, 0.5}, -0.23}, {{9, -1}, 0.77}, {{6, 4}, -0.05}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KtDbPolyline p;
        p.vertices = c.vertices;
        p.closed = c.closed;
        KtGePoint3d lo, hi, wlo, whi;
        ASSERT_EQ(p.getGeomExtents(lo, hi), Ostd::eOk);
        walkedBox(p, wlo, whi);
        // The walk's points lie on the arcs: the box holds them all and
        // reaches past them by no more than the walk's step can miss.
        const double tol = 1e-9;
        EXPECT_NEAR(lo.x, wlo.x, tol);
        EXPECT_NEAR(lo.y, wlo.y, tol);
        EXPECT_NEAR(hi.x, whi.x, tol);
        EXPECT_NEAR(hi.y, whi.y, tol);
    }
}
