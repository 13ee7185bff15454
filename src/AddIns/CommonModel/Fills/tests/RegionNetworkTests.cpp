// Faces found under a picked point in drawings where strokes only come
// within the crossing tolerance of each other, lie on top of each other,
// or end next to real crossings; and random networks of strokes checked
// against shapely's faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/Transactions.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SegmentLayer.h"
#include "ShapelyFaces.h"

using namespace epCommonModel;
using namespace fillstest;

namespace regionnet {

// The area a loop walks around, from its curves sampled finely (corners of
// polylines included): a loop walked round twice counts twice.
double walkedArea(const DirSegVec& loop)
{
    return walkedLoopArea(loop, 400);
}

struct Found {
    bool region = false;
    double area = 0.0;
    std::vector<double> holes;
    bool inRegion = false;
};

Found lookUp(Layer& l, double x, double y)
{
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
    Found f;
    f.region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
    if (!f.region)
        return f;
    f.area = walkedArea(loop);
    for (const DirSegVec& h : inner)
        f.holes.push_back(std::fabs(walkedArea(h)));
    f.inRegion = l.manager.isPointInRegion(p, loop, inner);
    return f;
}

}  // namespace regionnet

using namespace regionnet;

TEST(RegionLookups, AClickStraightBelowAJunctionFindsTheFace)
{
    // Three pen strokes of a triangle, as the pen tool fits them: each end
    // within 0.05 of the next stroke's, the apex at x = 300 where the left
    // side stops and the right one starts 0.017 further right.
    const double sides[3][8] = {
        {0x1.f3f724p+8, 0x1.4p+6, 0x1.6ea4c2aaaaaabp+8, 0x1.4p+6, 0x1.d2a4c2aaaaaabp+7, 0x1.4p+6, 0x1.9p+6, 0x1.4p+6},
        {0x1.2c046ep+8, 0x1.7bf95cp+8, 0x1.6ead9eaaaaaa8p+8, 0x1.17fb92aaaaaafp+8, 0x1.b156cf555555p+8,
         0x1.67fb92aaaaabbp+7, 0x1.f3ffffffffff8p+8, 0x1.400000000002fp+6},
        {0x1.9011b6p+6, 0x1.401a92p+6, 0x1.4d5b3caaaaaa5p+7, 0x1.6808db555554dp+7, 0x1.d2ad9e555554bp+7,
         0x1.180236d55554dp+8, 0x1.2bffffffffff8p+8, 0x1.7bffffffffff4p+8},
    };
    Layer l;
    for (const double* xy : sides)
        l.cubic(xy);
    // Two lines crossing exactly at (32, 49.69), a third across below.
    l.line(10, 4, 36, 58);
    l.line(54, 4, 28, 58);
    l.line(2, 30, 62, 30);
    l.enable();
    l.settle();
    struct Case {
        const char* name;
        double x, y, area;
    };
    const std::vector<Case> cases = {
        {"below the apex", 300, 150, 60000},
        {"beside the apex", 250, 150, 60000},
        {"below the end that stops short", 299.99, 150, 60000},
        {"below the start that begins further on", 300.02, 150, 60000},
        {"below an exact crossing", 32, 38, 186.712},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Found f = lookUp(l, c.x, c.y);
        EXPECT_TRUE(f.region);
        if (!f.region)
            continue;
        EXPECT_NEAR(f.area, c.area, 20.0);
        EXPECT_TRUE(f.holes.empty());
        // The ray of the point tests passes through the junction too.
        EXPECT_TRUE(f.inRegion);
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        const krLinear::Point2Flt p(static_cast<float>(c.x), static_cast<float>(c.y));
        ASSERT_TRUE(l.manager.findRegionContainingPoint(p, loop, inner, visited, first));
        PlanerRegionFinder::VectorFillNUXContour contour;
        PlanerRegionFinder::csmRegionToNuxRegion(loop, inner, contour);
        EXPECT_TRUE(PlanerRegionFinder::isPointInContour(p, contour));
    }
}

namespace regionnet {

// The closed polyline through the corners, back to the first.
kr::Reference<NurbsCurve> closedPolyline(Layer& l, const std::vector<std::pair<double, double>>& corners)
{
    const int n = static_cast<int>(corners.size());
    krNUX::nuxCompactSpline s(n, 1, 1, 3, false);
    s.knot(-1) = 0;
    for (int i = 0; i <= n; ++i) {
        s.knot(i) = i;
        s.CV(i)[0] = corners[i % n].first;
        s.CV(i)[1] = corners[i % n].second;
        s.CV(i)[2] = 0;
    }
    s.knot(n + 1) = n;
    s.modified();
    l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    return l.curves.back();
}

// The open polyline through the corners.
kr::Reference<NurbsCurve> openPolyline(Layer& l, const std::vector<std::pair<double, double>>& corners)
{
    l.curves.push_back(NurbsCurve::create(polylineSpline(corners), l.group.get(), 0));
    return l.curves.back();
}

}  // namespace regionnet

TEST(RegionLookups, AnIslandDrawnTwiceIsOneHole)
{
    const std::vector<std::pair<double, double>> island = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};
    struct Case {
        const char* name;
        int copies;
        bool reversed;
    };
    for (const Case& c : {Case{"once", 1, false}, Case{"twice", 2, false}, Case{"three times", 3, false},
                          Case{"twice, the second the other way round", 2, true}}) {
        SCOPED_TRACE(c.name);
        Layer l;
        l.line(0, 0, 100, 0);
        l.line(100, 0, 100, 100);
        l.line(100, 100, 0, 100);
        l.line(0, 100, 0, 0);
        for (int k = 0; k < c.copies; ++k) {
            std::vector<std::pair<double, double>> corners = island;
            if (c.reversed && k % 2 == 1)
                std::reverse(corners.begin(), corners.end());
            closedPolyline(l, corners);
        }
        l.enable();
        l.settle();
        const Found around = lookUp(l, 10, 10);
        ASSERT_TRUE(around.region);
        EXPECT_NEAR(around.area, 10000, 1e-6);
        ASSERT_EQ(around.holes.size(), 1u);
        // Where the copies' seams differ, their crossings lie within the
        // parameter tolerance of the corners.
        EXPECT_NEAR(around.holes[0], 1600, 0.05);
        EXPECT_TRUE(around.inRegion);
        // The island's middle is outside the face around it.
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        ASSERT_TRUE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(10.0f, 10.0f), loop, inner, visited, first));
        EXPECT_FALSE(l.manager.isPointInRegion(krLinear::Point2Flt(50.0f, 50.0f), loop, inner));
        // Inside, the island is a face of its own, walked round once.
        const Found inside = lookUp(l, 50, 50);
        ASSERT_TRUE(inside.region);
        EXPECT_NEAR(inside.area, 1600, 0.05);
        EXPECT_TRUE(inside.holes.empty());
        EXPECT_TRUE(inside.inRegion);
    }
}

namespace regionnet {

using Polyline = std::vector<std::pair<double, double>>;

double distanceToPolyline(const Polyline& s, double x, double y)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const double ax = s[i].first, ay = s[i].second, dx = s[i + 1].first - ax, dy = s[i + 1].second - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
}

// A random network in the square 0..100: long strokes across it, strokes
// ending within the crossing tolerance of one of them (stopping short of
// it, or just past where they cross it, at any angle), strokes crossing
// one at a shallow angle, and closed polylines, some drawn twice over;
// curved, a few cubic strokes across them too. Shapely is given the ends
// that stop short drawn on across, as the disk there joins them, and the
// cubic strokes finely sampled.
struct Network {
    std::vector<Polyline> drawn, joined;
    std::vector<bool> closed;
    // The control points of each cubic stroke, none for the others.
    std::vector<std::vector<double>> cubics;
    std::vector<std::pair<double, double>> probes;
    // The strokes made to end near another: index and the one it nears.
    std::vector<std::pair<size_t, size_t>> touches;
};

// The cubic stroke of the control points, finely sampled.
Polyline cubicSamples(const std::vector<double>& xy)
{
    Polyline s;
    for (int k = 0; k <= 400; ++k) {
        const double t = k / 400.0, v = 1 - t;
        const double w[4] = {v * v * v, 3 * v * v * t, 3 * v * t * t, t * t * t};
        s.emplace_back(w[0] * xy[0] + w[1] * xy[2] + w[2] * xy[4] + w[3] * xy[6],
                       w[0] * xy[1] + w[1] * xy[3] + w[2] * xy[5] + w[3] * xy[7]);
    }
    return s;
}

Network randomNetwork(unsigned seed, bool curved = false)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    Network n;
    auto add = [&](const Polyline& drawn, const Polyline& joined, bool closed) {
        n.drawn.push_back(drawn);
        n.joined.push_back(joined);
        n.closed.push_back(closed);
    };
    const int longOnes = 4 + static_cast<int>(unit(rng) * 3);
    for (int i = 0; i < longOnes; ++i) {
        const double x = in(15, 85), y = in(15, 85), a = in(0, 6.283185307179586), r = in(30, 60);
        const Polyline s = {{x - r * std::cos(a), y - r * std::sin(a)}, {x + r * std::cos(a), y + r * std::sin(a)}};
        add(s, s, false);
    }
    auto pointOn = [&](size_t k, double f, double& x, double& y, double& ux, double& uy) {
        const Polyline& to = n.drawn[k];
        const double dx = to[1].first - to[0].first, dy = to[1].second - to[0].second, len = std::hypot(dx, dy);
        ux = dx / len;
        uy = dy / len;
        x = to[0].first + f * dx;
        y = to[0].second + f * dy;
    };
    const int touching = static_cast<int>(unit(rng) * 4);
    for (int i = 0; i < touching; ++i) {
        const size_t k = static_cast<size_t>(unit(rng) * longOnes) % longOnes;
        double px = 0, py = 0, ux = 0, uy = 0;
        pointOn(k, in(0.1, 0.9), px, py, ux, uy);
        // The end, off the stroke by a gap within the tolerance.
        const double side = unit(rng) < 0.5 ? -1.0 : 1.0, off = in(0.005, 0.07);
        const double ex = px - side * uy * off, ey = py + side * ux * off;
        // Away from the stroke on the end's side, or across it.
        const double angle = in(0.2, 2.94), across = unit(rng) < 0.5 ? -1.0 : 1.0, r = in(15, 50);
        const double sx = std::cos(angle) * ux - std::sin(angle) * uy * side * across;
        const double sy = std::cos(angle) * uy + std::sin(angle) * ux * side * across;
        const Polyline s = {{ex, ey}, {ex + r * sx, ey + r * sy}};
        n.touches.emplace_back(n.drawn.size(), k);
        if (across > 0) {
            const double reach = (off + 0.05) / std::sin(angle);
            add(s, Polyline{{ex - reach * sx, ey - reach * sy}, s[1]}, false);
        } else {
            add(s, s, false);
        }
    }
    const int shallow = static_cast<int>(unit(rng) * 3);
    for (int i = 0; i < shallow; ++i) {
        const size_t k = static_cast<size_t>(unit(rng) * longOnes) % longOnes;
        double px = 0, py = 0, ux = 0, uy = 0;
        pointOn(k, in(0.2, 0.8), px, py, ux, uy);
        const double a = (unit(rng) < 0.5 ? -1.0 : 1.0) * in(0.03, 0.25), r0 = in(10, 40), r1 = in(10, 40);
        const double sx = std::cos(a) * ux - std::sin(a) * uy, sy = std::sin(a) * ux + std::cos(a) * uy;
        const Polyline s = {{px - r0 * sx, py - r0 * sy}, {px + r1 * sx, py + r1 * sy}};
        add(s, s, false);
    }
    const int islands = static_cast<int>(unit(rng) * 3);
    for (int i = 0; i < islands; ++i) {
        const double x = in(10, 90), y = in(10, 90), h = in(3, 12), a = in(0, 6.283185307179586);
        const int corners = unit(rng) < 0.5 ? 3 : 4;
        Polyline ring;
        for (int c = 0; c < corners; ++c)
            ring.emplace_back(x + h * std::cos(a + c * 6.283185307179586 / corners),
                              y + h * std::sin(a + c * 6.283185307179586 / corners));
        const int copies = unit(rng) < 0.5 ? 1 : 2;
        for (int c = 0; c < copies; ++c) {
            Polyline drawn = ring;
            if (c == 1 && unit(rng) < 0.5)
                std::reverse(drawn.begin(), drawn.end());
            if (c == 1 && unit(rng) < 0.5)
                std::rotate(drawn.begin(), drawn.begin() + 1, drawn.end());
            Polyline joined = drawn;
            joined.push_back(drawn.front());
            add(drawn, joined, true);
        }
    }
    for (int i = 0; i < 40 && n.probes.size() < 25; ++i) {
        const double x = in(0, 100), y = in(0, 100);
        bool clear = true;
        for (const Polyline& s : n.joined)
            clear = clear && distanceToPolyline(s, x, y) >= 3.0;
        if (clear)
            n.probes.emplace_back(x, y);
    }
    n.cubics.resize(n.drawn.size());
    if (!curved)
        return n;
    // Drawn from a generator of their own: the straight network of a seed
    // stays as it is.
    std::mt19937 more(seed ^ 0x9e3779b9u);
    auto also = [&](double lo, double hi) { return lo + (hi - lo) * unit(more); };
    const int cubics = 1 + static_cast<int>(unit(more) * 3);
    for (int i = 0; i < cubics; ++i) {
        const double x = also(20, 80), y = also(20, 80), a = also(0, 6.283185307179586), r = also(20, 45);
        const double ux = std::cos(a), uy = std::sin(a);
        const double bend0 = also(-15, 15), bend1 = also(-15, 15);
        const std::vector<double> xy = {x - r * ux, y - r * uy,
                                        x - r * ux / 3 - bend0 * uy, y - r * uy / 3 + bend0 * ux,
                                        x + r * ux / 3 - bend1 * uy, y + r * uy / 3 + bend1 * ux,
                                        x + r * ux, y + r * uy};
        const Polyline samples = cubicSamples(xy);
        n.drawn.push_back(samples);
        n.joined.push_back(samples);
        n.closed.push_back(false);
        n.cubics.push_back(xy);
    }
    std::vector<std::pair<double, double>> kept;
    for (const auto& q : n.probes) {
        bool clear = true;
        for (size_t i = 0; i < n.drawn.size(); ++i)
            clear = clear && (n.cubics[i].empty() || distanceToPolyline(n.drawn[i], q.first, q.second) >= 3.0);
        if (clear)
            kept.push_back(q);
    }
    n.probes = kept;
    return n;
}

// Whether two polylines come within the reach of each other somewhere
// without crossing nearby: where the disk tolerance joins what shapely
// keeps apart.
bool nearMiss(const Polyline& a, const Polyline& b, double reach)
{
    auto crosses = [](const std::pair<double, double>& p, const std::pair<double, double>& q,
                      const std::pair<double, double>& r, const std::pair<double, double>& s) {
        auto side = [](const std::pair<double, double>& o, const std::pair<double, double>& u,
                       const std::pair<double, double>& v) {
            return (u.first - o.first) * (v.second - o.second) - (u.second - o.second) * (v.first - o.first);
        };
        return (side(p, q, r) > 0) != (side(p, q, s) > 0) && (side(r, s, p) > 0) != (side(r, s, q) > 0);
    };
    // Only the points of a within the reach of b's box can be near it.
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const auto& q : b) {
        lo[0] = std::min(lo[0], q.first - reach);
        lo[1] = std::min(lo[1], q.second - reach);
        hi[0] = std::max(hi[0], q.first + reach);
        hi[1] = std::max(hi[1], q.second + reach);
    }
    std::vector<std::pair<double, double>> near;
    for (const auto& q : a)
        if (q.first >= lo[0] && q.first <= hi[0] && q.second >= lo[1] && q.second <= hi[1] &&
            distanceToPolyline(b, q.first, q.second) < reach)
            near.push_back(q);
    if (near.empty())
        return false;
    std::vector<std::pair<double, double>> crossings;
    for (size_t i = 0; i + 1 < a.size(); ++i)
        for (size_t j = 0; j + 1 < b.size(); ++j)
            if (crosses(a[i], a[i + 1], b[j], b[j + 1]))
                crossings.push_back(a[i]);
    for (const auto& q : near) {
        bool byCrossing = false;
        for (const auto& c : crossings)
            byCrossing = byCrossing || std::hypot(c.first - q.first, c.second - q.second) < 2.0;
        if (!byCrossing)
            return true;
    }
    return false;
}

// Whether the only stroke ends near other strokes are the first ends of
// the strokes made to touch one, each near just that one.
bool onlyMadeTouches(const Network& n)
{
    for (size_t i = 0; i < n.drawn.size(); ++i)
        for (size_t j = 0; j < n.drawn.size(); ++j)
            if (i != j && !n.cubics[i].empty() && nearMiss(n.drawn[i], n.joined[j], 0.5))
                return false;
    auto sameRing = [&](size_t i, size_t j) {
        if (!n.closed[i] || !n.closed[j] || n.drawn[i].size() != n.drawn[j].size())
            return false;
        for (const auto& c : n.drawn[i])
            if (std::find(n.drawn[j].begin(), n.drawn[j].end(), c) == n.drawn[j].end())
                return false;
        return true;
    };
    for (size_t i = 0; i < n.drawn.size(); ++i) {
        if (n.closed[i]) {
            // Nor the corners of a closed polyline, but on its copies.
            for (const auto& c : n.drawn[i])
                for (size_t j = 0; j < n.drawn.size(); ++j)
                    if (j != i && !sameRing(i, j) && distanceToPolyline(n.joined[j], c.first, c.second) < 0.5)
                        return false;
            continue;
        }
        const Polyline& s = n.drawn[i];
        for (int end = 0; end < 2; ++end) {
            const std::pair<double, double>& e = end == 0 ? s.front() : s.back();
            for (size_t j = 0; j < n.drawn.size(); ++j) {
                bool made = false;
                for (const auto& t : n.touches)
                    made = made || (end == 0 && t.first == i && t.second == j);
                if (j != i && !made && distanceToPolyline(n.joined[j], e.first, e.second) < 0.5)
                    return false;
            }
        }
    }
    return true;
}

// Shapely's face areas for every probe of every network, in order; false
// when the interpreter or shapely is missing.
bool shapelyAreas(const std::vector<Network>& nets, std::vector<double>& areas, std::string& error)
{
    std::ostringstream text;
    for (const Network& n : nets)
        writeShapelyScene(text, n.joined, n.probes);
    return fillstest::shapelyAreas(text.str(), areas, error);
}

void drawNetwork(Layer& l, const Network& n)
{
    for (size_t i = 0; i < n.drawn.size(); ++i) {
        const Polyline& s = n.drawn[i];
        if (n.closed[i])
            closedPolyline(l, s);
        else if (!n.cubics[i].empty())
            l.cubic(n.cubics[i].data());
        else if (s.size() > 2)
            openPolyline(l, s);
        else
            l.line(s[0].first, s[0].second, s[1].first, s[1].second);
    }
}

// Each probe of each network looked up: found where shapely finds a face,
// with its area less its holes, and inside the region found.
void expectShapelyFaces(const std::vector<Network>& nets, const std::vector<std::string>& names)
{
    std::vector<double> want;
    std::string error;
    if (!shapelyAreas(nets, want, error))
        GTEST_SKIP() << "/usr/bin/python3 with shapely is missing";
    ASSERT_TRUE(error.empty()) << error;
    size_t at = 0;
    for (size_t k = 0; k < nets.size(); ++k) {
        const Network& n = nets[k];
        Layer l;
        drawNetwork(l, n);
        l.enable();
        l.settle();
        for (const auto& p : n.probes) {
            ASSERT_LT(at, want.size());
            const double area = want[at++];
            const Found f = lookUp(l, p.first, p.second);
            double net = f.area;
            for (double h : f.holes)
                net -= h;
            // The shapely side closes the gaps with short extensions, and
            // walked loops are sampled: areas agree to a fraction of a unit.
            const bool same = f.region == (area >= 0) &&
                              (!f.region || (std::fabs(net - area) < 0.5 + 1e-3 * area && f.inRegion));
            std::ostringstream holes;
            for (double h : f.holes)
                holes << " " << h;
            EXPECT_TRUE(same) << names[k] << " at (" << p.first << ", " << p.second << "): shapely " << area
                              << ", found " << f.region << " of " << net << " (" << f.area << ") with "
                              << f.holes.size() << " holes (" << holes.str() << " ), in region " << f.inRegion;
        }
    }
    EXPECT_EQ(at, want.size());
}

// A closed stroke through the corners; shapely is given it closed.
void addRing(Network& n, const Polyline& corners)
{
    n.drawn.push_back(corners);
    Polyline joined = corners;
    joined.push_back(corners.front());
    n.joined.push_back(joined);
    n.closed.push_back(true);
    n.cubics.emplace_back();
}

// An open straight or polyline stroke; shapely is given it as drawn.
void addStroke(Network& n, const Polyline& points)
{
    n.drawn.push_back(points);
    n.joined.push_back(points);
    n.closed.push_back(false);
    n.cubics.emplace_back();
}

Network linesWithProbes(const std::vector<std::vector<double>>& lines, const std::vector<std::pair<double, double>>& probes)
{
    Network n;
    for (const std::vector<double>& s : lines) {
        n.drawn.push_back({{s[0], s[1]}, {s[2], s[3]}});
        n.closed.push_back(false);
    }
    n.joined = n.drawn;
    n.cubics.resize(n.drawn.size());
    n.probes = probes;
    return n;
}

}  // namespace regionnet

TEST(RegionLookups, AStrokeEndingBesideACrossingLeavesTheFaceWhole)
{
    const std::vector<Network> nets = {
        // The end of the first stroke lies 0.03 from the second, 0.13 past
        // where it crosses it: the point lies in the face below both.
        linesWithProbes({{45.278, 70.965, 35.271, 65.466},
                         {77.990, 79.376, 16.564, 63.520},
                         {71.174, 63.188, 5.379, 18.089},
                         {68.711, 34.702, 51.517, 93.210},
                         {10.129, 13.933, 28.610, 73.975}},
                        {{49.822, 63.818}, {40, 40}}),
        // The second, fifth and last strokes cross within 0.13 of each
        // other, two of the crossings in one disk; the last goes on free
        // into the face past its crossing with the fifth.
        linesWithProbes({{84.730, 33.906, 73.506, 113.486},
                         {63.101, 76.299, 38.651, 17.349},
                         {31.691, 63.246, 99.824, 72.808},
                         {82.202, 80.578, -11.468, 86.158},
                         {82.381, 85.336, -14.365, 15.697},
                         {59.748, 68.342, 91.362, 35.495},
                         {25.828, 59.374, 67.910, 71.689}},
                        {{76.03, 73.08}, {70, 75}}),
    };
    expectShapelyFaces(nets, {"a stroke ending past a crossing", "three crossings in a tenth"});
}

TEST(RegionLookups, RandomNetworksFindTheFacesShapelyFinds)
{
    // Seeds whose networks once found no face, the wrong one or a hole
    // walked twice, then a run of others.
    std::vector<unsigned> seeds = {54,   289,  350,  467,  519,  566,  594,  607,  636,  731,  743,  779,  782,  898,
                                   1048, 1110, 1196, 1419, 1547, 1566, 1580, 1626, 1642, 1785, 1792, 1814, 1831, 1906,
                                   1987, 2022, 2028, 2042, 2054, 2171, 2264, 2287, 2380, 2406, 2411, 2489, 2524, 2793,
                                   2795, 2849, 3019, 3057, 3295, 3314, 3360, 3475, 3512, 3536, 3669, 3677, 3804};
    for (unsigned s = 1; s <= 100; ++s)
        seeds.push_back(s);
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (unsigned seed : seeds) {
        Network n = randomNetwork(seed);
        if (!onlyMadeTouches(n))
            continue;
        nets.push_back(n);
        names.push_back("seed " + std::to_string(seed));
    }
    expectShapelyFaces(nets, names);
}

TEST(RegionLookups, ACurveTakenOutOfTheGroupLeavesThoughStillHeld)
{
    Layer l(true);
    epKernel::Transaction* t = l.start();
    l.line(-1, 0, 11, 0);
    l.line(-1, 10, 11, 10);
    l.line(0, -1, 0, 11);
    const CurveOcc right = l.line(10, -1, 10, 11);
    l.end(t);
    l.enable();
    l.settle();
    ASSERT_TRUE(lookUp(l, 5, 5).region);
    // Held by the layer's list and by a selection, as the steps to undo
    // and a selection hold a deleted curve.
    kr::Reference<epKernel::SelectionItem> selected(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(right.getOccurrence(), right.getEntity()),
        kr::Reference<epKernel::SelectionSubItem>()));
    l.root->getSelectionSet()->insert(selected.get());
    t = l.start();
    ASSERT_TRUE(l.group->removeEntity(right.getEntity()));
    l.end(t);
    l.settle();
    struct Step {
        const char* name;
        bool held;
    };
    for (const Step& step : {Step{"removed", false}, Step{"undone", true}, Step{"redone", false}}) {
        SCOPED_TRACE(step.name);
        if (step.name[0] == 'u') {
            ASSERT_TRUE(l.undo());
        }
        if (step.name[0] == 'r' && step.name[2] == 'd') {
            ASSERT_TRUE(l.redo());
        }
        l.settle();
        EXPECT_EQ(l.manager.getSegments(right) != nullptr, step.held);
        EXPECT_EQ(l.manager.intersectionManager().containsCurve(right), step.held);
        // Its corners go with it; the left ones stay.
        EXPECT_EQ(l.manager.intersectionManager().getDisks().size(), step.held ? 4u : 2u);
        const Found f = lookUp(l, 5, 5);
        EXPECT_EQ(f.region, step.held);
        if (f.region) {
            EXPECT_NEAR(f.area, 100, 1e-6);
        }
    }
}
TEST(RegionLookups, AStrokeEndingJustPastACrossingMeetsItAtOneJunction)
{
    // The end lies 0.03 from the other stroke, 0.13 past where it crosses
    // it: one place of the two curves, one crossing and one disk.
    struct Case {
        const char* name;
        double turn;
    };
    for (const Case& c : {Case{"at a shallow angle", 0.0}, Case{"the other way round", 3.141592653589793}}) {
        SCOPED_TRACE(c.name);
        Layer l;
        const double a = std::asin(0.03 / 0.13) + c.turn;
        const CurveOcc across = l.line(0, 0, 100, 0);
        const double ex = 50 + 0.13 * std::cos(a), ey = 0.13 * std::sin(a) * (c.turn > 0 ? -1 : 1);
        const CurveOcc ending = l.line(ex, ey, ex - 40 * std::cos(a), ey - 40 * std::sin(a) * (c.turn > 0 ? -1 : 1));
        l.enable();
        l.settle();
        ASSERT_EQ(l.manager.getIntersections(across)->getNumPoints(), 1);
        EXPECT_EQ(l.manager.intersectionManager().getDisks().size(), 1u);
        EXPECT_EQ(l.manager.getIntersections(across)->getIntersectionUses().size(), 1);
        EXPECT_EQ(l.manager.getIntersections(ending)->getIntersectionUses().size(), 1);
    }
}

TEST(RegionLookups, RandomNetworksWithCurvedStrokesFindTheFacesShapelyFinds)
{
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        Network n = randomNetwork(seed, true);
        if (!onlyMadeTouches(n))
            continue;
        nets.push_back(n);
        names.push_back("curved seed " + std::to_string(seed));
    }
    expectShapelyFaces(nets, names);
}

namespace regionnet {

Network polylinesWithProbes(const std::vector<Polyline>& strokes, const std::vector<std::pair<double, double>>& probes)
{
    Network n;
    n.drawn = strokes;
    n.joined = strokes;
    n.closed.assign(strokes.size(), false);
    n.cubics.resize(strokes.size());
    n.probes = probes;
    return n;
}

// The square 0..100 of four lines.
std::vector<Polyline> square100()
{
    return {{{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}, {{100, 100}, {0, 100}}, {{0, 100}, {0, 0}}};
}

std::vector<Polyline> with(std::vector<Polyline> a, const std::vector<Polyline>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace regionnet

TEST(RegionLookups, AShortStrokeStartingJustOutsideASideIsADangle)
{
    std::vector<Network> nets;
    std::vector<std::string> names;
    struct Case {
        double gap, length;
    };
    for (const Case& c : {Case{0.05, 3}, Case{0.02, 3}, Case{0.09, 3}, Case{0.05, 0.5}, Case{0.05, 4.24},
                          Case{0.09, 10}, Case{0.0, 3}, Case{0.12, 3}}) {
        const double d = c.length / std::sqrt(2.0);
        nets.push_back(polylinesWithProbes(with(square100(), {{{50, 100 + c.gap}, {50 + d, 100 + c.gap - d}}}),
                                           {{30, 30}, {50.2 + d / 2, 99 - d / 2}}));
        names.push_back("gap " + std::to_string(c.gap) + ", length " + std::to_string(c.length));
    }
    expectShapelyFaces(nets, names);
}

TEST(RegionLookups, AnIslandOfCrossingStrokesWithABranchKeepsItsHole)
{
    // A triangle of three lines running 10 past its corners, a fourth line
    // across an arm of its base.
    const double r = 10 / std::sqrt(5.0);
    const std::vector<Polyline> triangle = {{{30, 40}, {70, 40}},
                                            {{40 - r, 40 - 2 * r}, {50 + r, 60 + 2 * r}},
                                            {{60 + r, 40 - 2 * r}, {50 - r, 60 + 2 * r}}};
    std::vector<Network> nets;
    for (const Polyline& branch : {Polyline{{35, 30}, {35, 45}}, Polyline{{65, 30}, {65, 45}}, Polyline{}}) {
        std::vector<Polyline> strokes = with(square100(), triangle);
        if (!branch.empty())
            strokes.push_back(branch);
        nets.push_back(polylinesWithProbes(strokes, {{10, 10}, {50, 45}, {90, 90}}));
    }
    expectShapelyFaces(nets, {"across the left arm", "across the right arm", "no branch"});
}

TEST(RegionLookups, APolylineCornerBesideALineItCrossesKeepsTheLine)
{
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (double off : {0.06, 0.07, 0.08, 0.09, 0.05, 0.10, 0.12, 0.02, 0.03}) {
        const std::vector<Polyline> frame = with(square100(), {{{50, -3}, {50, 103}}});
        nets.push_back(polylinesWithProbes(with(frame, {{{60, 55}, {50 + off, 60}, {45, 50}}}), {{80, 80}, {20, 20}, {53, 58}}));
        names.push_back("a corner " + std::to_string(off) + " from the line");
        nets.push_back(polylinesWithProbes(with(frame, {{{60, 55}, {50 + off, 60}}, {{50 + off, 60}, {45, 50}}}),
                                           {{80, 80}, {20, 20}, {53, 58}}));
        names.push_back("two lines meeting " + std::to_string(off) + " from the line");
    }
    expectShapelyFaces(nets, names);
}

TEST(RegionLookups, DanglesEndingByAJunctionLeaveTheFaceWhole)
{
    // The square 0..10 with its sides running 0.3 past the corners.
    const std::vector<Polyline> frame = {{{-0.3, 0}, {10.3, 0}},
                                         {{10, -0.3}, {10, 10.3}},
                                         {{10.3, 10}, {-0.3, 10}},
                                         {{0, 10.3}, {0, -0.3}}};
    std::vector<Network> nets;
    // One stroke ending on the corner, one crossing the left side's
    // overshoot and ending 0.01 short of the bottom's, both by the corner.
    nets.push_back(polylinesWithProbes(with(frame, {{{-3, -2}, {0, 0}}, {{3, -3.06}, {-0.0489, -0.0106}}}),
                                       {{8.11, 9.15}, {1, 1}}));
    // Two strokes from outside across the left side and each other, ending
    // 0.1 and 0.2 inside.
    nets.push_back(polylinesWithProbes(with(frame, {{{-2, 5.2}, {0.1, 6.9}}, {{-2, 7.4}, {0.2, 6.6}}}),
                                       {{2.30, 6.79}, {5, 5}}));
    nets.push_back(polylinesWithProbes(with(frame, {{{-2, 6.6}, {0.1, 6.8}}, {{-2, 7.0}, {0.2, 6.7}}}),
                                       {{2.30, 6.79}, {5, 5}}));
    // A closed octagon drawn twice, the copy reversed from another corner,
    // in a box of 10^4; a line across it that two more cross outside it.
    {
        Polyline ring, copy;
        for (int c = 0; c < 8; ++c)
            ring.emplace_back(5000 + 1630 * std::cos(0.3 + c * 0.7853981633974483),
                              5000 + 1630 * std::sin(0.3 + c * 0.7853981633974483));
        copy = ring;
        std::reverse(copy.begin(), copy.end());
        std::rotate(copy.begin(), copy.begin() + 3, copy.end());
        Network n = polylinesWithProbes({{{0, 0}, {10000, 0}},
                                         {{10000, 0}, {10000, 10000}},
                                         {{10000, 10000}, {0, 10000}},
                                         {{0, 10000}, {0, 0}},
                                         {{2000, 5100}, {8000, 5300}},
                                         {{2500, 4000}, {2600, 6000}},
                                         {{7500, 4000}, {7300, 6000}}},
                                        {{1000, 1000}, {5000, 4000}, {9000, 9000}});
        for (const Polyline& r : {ring, copy})
            addRing(n, r);
        nets.push_back(n);
    }
    expectShapelyFaces(nets, {"two dangles by a corner", "two dangles crossing by a side",
                              "two dangles crossing closer by a side", "an octagon drawn twice, crossed"});
}

namespace regionnet {

using XY = std::pair<double, double>;

XY plus(const XY& a, const XY& b, double k = 1.0)
{
    return {a.first + k * b.first, a.second + k * b.second};
}

// The open two-point strokes of a network, in drawing order.
std::vector<size_t> straightStrokes(const Network& n)
{
    std::vector<size_t> straight;
    for (size_t i = 0; i < n.drawn.size(); ++i)
        if (n.cubics[i].empty() && !n.closed[i] && n.drawn[i].size() == 2)
            straight.push_back(i);
    return straight;
}

// The point a fraction f along the straight stroke k, and its direction.
XY pointAlong(const Network& n, size_t k, double f)
{
    return plus(n.drawn[k][0], plus(n.drawn[k][1], n.drawn[k][0], -1), f);
}

XY directionOf(const Network& n, size_t k)
{
    const XY d = plus(n.drawn[k][1], n.drawn[k][0], -1);
    const double len = std::hypot(d.first, d.second);
    return XY{d.first / len, d.second / len};
}

XY rotated(const XY& u, double a)
{
    return {std::cos(a) * u.first - std::sin(a) * u.second, std::sin(a) * u.first + std::cos(a) * u.second};
}

// Where the segments pq and rs cross, as a fraction along pq; false when
// they do not.
bool segmentsCross(const XY& p, const XY& q, const XY& r, const XY& s, double& f)
{
    const double dx = q.first - p.first, dy = q.second - p.second, ex = s.first - r.first, ey = s.second - r.second;
    const double den = dx * ey - dy * ex;
    if (den == 0)
        return false;
    const double wx = r.first - p.first, wy = r.second - p.second;
    f = (wx * ey - wy * ex) / den;
    const double g = (wx * dy - wy * dx) / den;
    return f > 0 && f < 1 && g > 0 && g < 1;
}

// A frame of four lines at a size from 10 to 10^5, often far from the
// origin, with random straight and cubic strokes across it, and features
// at the absolute distances a hand leaves: ends on, or a few hundredths
// short of, a stroke beside a crossing; strokes crossing at shallow
// angles and ending just past; polyline corners beside a line; islands of
// crossing strokes with a branch; closed strokes drawn over again; short
// strokes starting just outside a side. Shapely is given the gaps the
// disks close drawn on across.
struct HandNetwork {
    Network net;
    double size = 0;
    XY origin;
    // The features drawn, by name.
    std::string features;
};

// The crossings of two straight strokes inside the frame.
struct Crossing {
    size_t a, b;
    XY p;
};

// Whether a stroke keeps half a unit from the network's strokes but the
// partners, or crosses them away from where it comes near.
bool clearOfOthers(const Network& n, const Polyline& s, const std::vector<size_t>& partners)
{
    for (size_t j = 0; j < n.drawn.size(); ++j) {
        if (std::find(partners.begin(), partners.end(), j) != partners.end())
            continue;
        if (nearMiss(s, n.joined[j], 0.5) || nearMiss(n.joined[j], s, 0.5) || nearMiss(s, n.drawn[j], 0.5) ||
            nearMiss(n.drawn[j], s, 0.5))
            return false;
    }
    return true;
}

// The control points of a cubic arch through p, heading along u there,
// reaching r either way and bowing by b to the side.
std::vector<double> archThrough(const XY& p, const XY& u, double r, double b)
{
    const XY n = {-u.second, u.first};
    const XY p0 = plus(plus(p, u, -r), n, b), p1 = plus(plus(p, u, -r / 3), n, -b / 3);
    const XY p2 = plus(plus(p, u, r / 3), n, -b / 3), p3 = plus(plus(p, u, r), n, b);
    return {p0.first, p0.second, p1.first, p1.second, p2.first, p2.second, p3.first, p3.second};
}

// The features of a widened network, drawn from their own stream after
// the others.
void moreFeatures(HandNetwork& h, std::mt19937& extra, const std::vector<Crossing>& crossings)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(extra); };
    auto either = [&]() { return unit(extra) < 0.5 ? -1.0 : 1.0; };
    const double pi = 3.141592653589793;
    const double S = h.size;
    const XY o = h.origin;
    Network& n = h.net;
    auto at = [&](double fx, double fy) { return XY{o.first + fx * S, o.second + fy * S}; };
    // A point of the frame drawn between lo and hi each way. Draws passed
    // side by side to one call are taken in an order each compiler picks:
    // drawn one at a time, y first, every build makes the same networks.
    auto drawnAt = [&](double lo, double hi) {
        const double fy = in(lo, hi);
        return at(in(lo, hi), fy);
    };
    auto add = [&](const Polyline& drawn, bool closed, const std::vector<double>& cubic = {}) {
        n.drawn.push_back(drawn);
        Polyline joined = drawn;
        if (closed)
            joined.push_back(drawn.front());
        n.joined.push_back(joined);
        n.closed.push_back(closed);
        n.cubics.push_back(cubic);
    };
    const std::vector<size_t> straight = straightStrokes(n);
    auto pick = [&]() { return straight[static_cast<size_t>(unit(extra) * straight.size()) % straight.size()]; };
    auto ring = [&](const XY& c, double r, int m, double a0) {
        Polyline out;
        for (int j = 0; j < m; ++j)
            out.push_back(plus(c, {std::cos(a0 + 2 * pi * j / m), std::sin(a0 + 2 * pi * j / m)}, r));
        return out;
    };
    const int count = 1 + static_cast<int>(unit(extra) * 3);
    for (int i = 0, tries = 0; i < count && tries < 40; ++tries) {
        const int kind = static_cast<int>(unit(extra) * 8);
        if (kind == 0) {
            // A stroke laid along a stretch of a line, exactly on it or a
            // few hundredths beside it, coming in and leaving at corners,
            // or running on past the line's end.
            const size_t k = pick();
            const XY u = directionOf(n, k), nrm = {-u.second, u.first};
            const double f0 = in(0.1, 0.6), f1 = unit(extra) < 0.3 ? in(1.0, 1.2) : in(f0 + 0.1, 0.95);
            const double off = unit(extra) < 0.5 ? 0.0 : either() * in(0.0, 0.04), side = either();
            const XY a = plus(pointAlong(n, k, f0), nrm, off), b = plus(pointAlong(n, k, f1), nrm, off);
            Polyline s;
            if (unit(extra) < 0.5) {
                const double reach = in(0.1, 0.3) * S, turn = in(0.4, 1.4);
                s.push_back(plus(a, rotated(u, pi - side * turn), reach));
            }
            s.push_back(a);
            s.push_back(b);
            if (f1 < 1.0 && unit(extra) < 0.5) {
                const double reach = in(0.1, 0.3) * S, turn = in(0.4, 1.4);
                s.push_back(plus(b, rotated(u, side * turn), reach));
            }
            if (unit(extra) < 0.5)
                std::reverse(s.begin(), s.end());
            if (!clearOfOthers(n, s, {k}))
                continue;
            add(s, false);
            h.features += " along";
        } else if (kind == 1) {
            // Two cubic arches through one point, 1-12 degrees apart there.
            const XY p = drawnAt(0.25, 0.75);
            const double a = in(0, 2 * pi), t = either() * in(1.0, 12.0) * pi / 180;
            const double bow0 = in(-0.15, 0.15) * S, half0 = in(0.15, 0.35) * S;
            const std::vector<double> c0 = archThrough(p, {std::cos(a), std::sin(a)}, half0, bow0);
            const double bow1 = in(-0.15, 0.15) * S, half1 = in(0.15, 0.35) * S;
            const std::vector<double> c1 = archThrough(p, rotated({std::cos(a), std::sin(a)}, t), half1, bow1);
            const Polyline s0 = cubicSamples(c0), s1 = cubicSamples(c1);
            if (!clearOfOthers(n, s0, {}) || !clearOfOthers(n, s1, {}))
                continue;
            add(s0, false, c0);
            add(s1, false, c1);
            h.features += " tangent-cubics";
        } else if (kind == 2) {
            // An open ring whose end comes back within the gap of its
            // start, or runs on across its first side.
            const double turn = in(0, 2 * pi);
            const int corners = 3 + static_cast<int>(unit(extra) * 4);
            const double radius = in(0.04, 0.15) * S;
            const Polyline r = ring(drawnAt(0.2, 0.8), radius, corners, turn);
            Polyline s = r;
            const XY d = plus(r[1], r[0], -1);
            const double len = std::hypot(d.first, d.second);
            const XY u = {d.first / len, d.second / len}, nrm = {-u.second, u.first};
            const bool crossing = unit(extra) < 0.5;
            if (crossing) {
                // From the last corner across the first side, out past it
                // by a fraction of it.
                const XY c = plus(r[0], u, in(0.2, 0.6) * len);
                s.push_back(plus(c, nrm, -in(0.05, 0.2) * len));
            } else {
                const double beside = in(-0.06, 0.06), along = in(-0.05, 0.05);
                s.push_back(plus(plus(r[0], u, along), nrm, beside));
            }
            if (!clearOfOthers(n, s, {}))
                continue;
            add(s, false);
            h.features += crossing ? " self-cross" : " self-close";
        } else if (kind == 3) {
            // Many more long strokes across the frame.
            const int many = 12 + static_cast<int>(unit(extra) * 12);
            int made = 0;
            for (int j = 0, t = 0; j < many && t < 150; ++t) {
                const double cx = in(0.1, 0.9), cy = in(0.1, 0.9), a = in(0, 2 * pi), r = in(0.3, 0.8);
                const Polyline s = {at(cx - r * std::cos(a), cy - r * std::sin(a)), at(cx + r * std::cos(a), cy + r * std::sin(a))};
                if (!clearOfOthers(n, s, {}))
                    continue;
                add(s, false);
                ++j;
                ++made;
            }
            h.features += " many-" + std::to_string(made);
        } else if (kind == 4) {
            // A stroke shorter than the gap or about it: alone, across a
            // line, or from a line.
            const size_t k = pick();
            const XY u = directionOf(n, k), nrm = {-u.second, u.first};
            const double l = in(0.005, 0.3), side = either();
            const int where = static_cast<int>(unit(extra) * 3);
            const XY foot = pointAlong(n, k, in(0.2, 0.8));
            const XY d = rotated(u, in(0.2, pi - 0.2));
            Polyline s;
            if (where == 0)
                s = {plus(foot, nrm, side * in(0.6, 3.0)), plus(plus(foot, nrm, side * in(0.6, 3.0)), d, l)};
            else if (where == 1)
                s = {plus(foot, d, -l / 2), plus(foot, d, l / 2)};
            else
                s = {foot, plus(foot, d, side * l)};
            if (!clearOfOthers(n, s, {k}))
                continue;
            add(s, false);
            h.features += where == 0 ? " tiny-alone" : where == 1 ? " tiny-across" : " tiny-from";
        } else if (kind == 5 && !crossings.empty()) {
            // A stroke ending on a crossing of two others, or passing
            // through it.
            const Crossing& c = crossings[static_cast<size_t>(unit(extra) * crossings.size()) % crossings.size()];
            const double a = in(0, 2 * pi), len = in(0.15, 0.4) * S;
            const XY d = {std::cos(a), std::sin(a)};
            const bool through = unit(extra) < 0.4;
            const Polyline s = {through ? plus(c.p, d, -len) : c.p, plus(c.p, d, len)};
            // Kept off the two lines but where it meets them.
            bool apart = true;
            for (size_t k : {c.a, c.b}) {
                const XY u = directionOf(n, k);
                apart = apart && std::fabs(u.first * d.second - u.second * d.first) > 0.3;
            }
            if (!apart || !clearOfOthers(n, s, {c.a, c.b}))
                continue;
            add(s, false);
            h.features += through ? " through-crossing" : " end-at-crossing";
        } else if (kind == 6) {
            // Rings inside rings, the innermost sometimes crossed by a
            // line that stays inside its parent.
            const XY c = drawnAt(0.3, 0.7);
            double r = in(0.1, 0.25) * S;
            const int levels = 2 + static_cast<int>(unit(extra) * 2);
            std::vector<Polyline> rings;
            XY centre = c;
            for (int j = 0; j < levels; ++j) {
                const int m = 3 + static_cast<int>(unit(extra) * 6);
                rings.push_back(ring(centre, r, m, in(0, 2 * pi)));
                // The next inside the inscribed circle of this one.
                const double inscribed = r * std::cos(pi / m);
                const double next = inscribed * in(0.3, 0.6);
                const double shift = (inscribed - next) * in(0.0, 0.6), sa = in(0, 2 * pi);
                centre = plus(centre, {std::cos(sa), std::sin(sa)}, shift);
                r = next;
            }
            std::vector<Polyline> closedOnes;
            for (const Polyline& g : rings) {
                Polyline q = g;
                q.push_back(g.front());
                closedOnes.push_back(q);
            }
            bool clear = true;
            for (const Polyline& q : closedOnes)
                clear = clear && clearOfOthers(n, q, {});
            for (size_t j = 0; j < closedOnes.size(); ++j)
                for (size_t k = 0; k < j; ++k)
                    clear = clear && !nearMiss(closedOnes[j], closedOnes[k], 0.5) && !nearMiss(closedOnes[k], closedOnes[j], 0.5);
            if (!clear)
                continue;
            for (const Polyline& g : rings)
                add(g, true);
            h.features += " nested-" + std::to_string(levels);
        } else {
            // A stroke retraced over part of its length, from a point on
            // it, the other way or the same way.
            const size_t k = pick();
            const double f0 = in(0.1, 0.5), f1 = in(f0 + 0.1, 0.9);
            Polyline s = {pointAlong(n, k, f0), pointAlong(n, k, f1)};
            if (unit(extra) < 0.5)
                std::reverse(s.begin(), s.end());
            if (!clearOfOthers(n, s, {k}))
                continue;
            add(s, false);
            h.features += " retraced";
        }
        ++i;
    }
}

// The features of the widest networks, from a third stream after the
// others: cubics crossing themselves in a loop with two tails, cubics
// poking out through a line and back, lines at a few degrees to a frame
// side starting by it at a corner, straight strokes drawn again the
// other way, stars of strokes from one point, strokes beside a line a
// few hundredths off for a long run, and triangles of shared ends.
void widestFeatures(HandNetwork& h, std::mt19937& third)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(third); };
    auto either = [&]() { return unit(third) < 0.5 ? -1.0 : 1.0; };
    const double pi = 3.141592653589793;
    const double S = h.size;
    const XY o = h.origin;
    Network& n = h.net;
    auto at = [&](double fx, double fy) { return XY{o.first + fx * S, o.second + fy * S}; };
    auto drawnAt = [&](double lo, double hi) {
        const double fy = in(lo, hi);
        return at(in(lo, hi), fy);
    };
    auto add = [&](const Polyline& drawn, const std::vector<double>& cubic = {}) {
        n.drawn.push_back(drawn);
        n.joined.push_back(drawn);
        n.closed.push_back(false);
        n.cubics.push_back(cubic);
    };
    const std::vector<size_t> straight = straightStrokes(n);
    auto pick = [&]() { return straight[static_cast<size_t>(unit(third) * straight.size()) % straight.size()]; };
    // In the frame's own measure: a unit cubic placed at c, turned by a
    // and scaled by r.
    auto placed = [&](const XY& c, double a, double r, const std::vector<double>& unitXY) {
        std::vector<double> xy;
        for (size_t j = 0; j + 1 < unitXY.size(); j += 2) {
            const XY q = plus(c, rotated({unitXY[j], unitXY[j + 1]}, a), r);
            xy.push_back(q.first);
            xy.push_back(q.second);
        }
        return xy;
    };
    const int count = 1 + static_cast<int>(unit(third) * 3);
    for (int i = 0, tries = 0; i < count && tries < 40; ++tries) {
        const int kind = static_cast<int>(unit(third) * 7);
        if (kind == 0) {
            // A loop with two tails: the control polygon crosses itself.
            const XY c = drawnAt(0.25, 0.75);
            const double a = in(0, 2 * pi), r = in(0.1, 0.3) * S, w = in(0.2, 0.6), lean = in(-0.2, 0.2);
            const std::vector<double> xy =
                placed(c, a, r, {-0.1, 1.0, lean, -w - 0.8, -0.8, -0.1, 0.3, 0.0});
            const Polyline s = cubicSamples(xy);
            if (!clearOfOthers(n, s, {}))
                continue;
            add(s, xy);
            h.features += " cubic-loop";
        } else if (kind == 1) {
            // A cubic from inside a line's face out through it and back,
            // its two crossings 0.02-2 apart.
            const size_t k = pick();
            const XY u = directionOf(n, k), nrm = {-u.second, u.first};
            const double side = either(), reach = in(0.15, 0.4) * S, poke = in(0.002, 0.2) * S;
            const XY foot = pointAlong(n, k, in(0.3, 0.7));
            // One draw at a time: arguments are taken in each compiler's order.
            const double deep = in(0.1, 0.4), shift = in(-0.02, 0.02), back = in(0.02, 0.1);
            const double out0 = in(0.0, 0.4), out1 = in(0.2, 0.6);
            const XY p0 = plus(plus(foot, u, -reach), nrm, -side * deep * S);
            const XY p3 = plus(plus(foot, u, shift * S), nrm, -side * back * S);
            const XY p1 = plus(plus(foot, u, -reach * out0), nrm, side * poke);
            const XY p2 = plus(plus(foot, u, reach * out1), nrm, side * poke);
            const std::vector<double> xy = {p0.first, p0.second, p1.first, p1.second,
                                            p2.first, p2.second, p3.first, p3.second};
            const Polyline s = cubicSamples(xy);
            if (!clearOfOthers(n, s, {k}))
                continue;
            add(s, xy);
            h.features += " lobe";
        } else if (kind == 2) {
            // A line at 1-5 degrees to a frame side, starting a few
            // hundredths by it at the corner, out past the other side.
            const int corner = static_cast<int>(unit(third) * 4) % 4;
            const XY c = at(corner == 1 || corner == 2 ? 1 : 0, corner >= 2 ? 1 : 0);
            const XY along = {corner == 1 || corner == 2 ? -1.0 : 1.0, 0.0};
            const XY up = {0.0, corner >= 2 ? -1.0 : 1.0};
            const bool vertical = unit(third) < 0.5;
            const XY u = vertical ? up : along, v = vertical ? along : up;
            const double t = in(1.0, 5.0) * pi / 180, start = in(0.0, 0.08), beside = in(-0.03, 0.03);
            const XY e = plus(plus(c, u, start), v, beside);
            const XY d = {-std::cos(t) * u.first - std::sin(t) * v.first, -std::cos(t) * u.second - std::sin(t) * v.second};
            const Polyline s = {e, plus(e, d, in(0.05, 0.3) * S)};
            if (!clearOfOthers(n, s, {0, 1, 2, 3}))
                continue;
            add(s);
            h.features += " corner-dangle";
        } else if (kind == 3) {
            // A straight stroke drawn again, the other way or the same.
            const size_t k = straight[static_cast<size_t>(unit(third) * straight.size()) % straight.size()];
            Polyline s = n.drawn[k];
            if (unit(third) < 0.7)
                std::reverse(s.begin(), s.end());
            add(s);
            h.features += " again";
        } else if (kind == 4) {
            // Three to six strokes from one point, some through it.
            const XY c = drawnAt(0.2, 0.8);
            const int m = 3 + static_cast<int>(unit(third) * 4);
            const double a0 = in(0, 2 * pi);
            std::vector<Polyline> arms;
            for (int j = 0; j < m; ++j) {
                const double a = a0 + 2 * pi * (j + in(-0.25, 0.25)) / m;
                const XY d = {std::cos(a), std::sin(a)};
                const bool through = unit(third) < 0.3;
                arms.push_back({through ? plus(c, d, -in(0.05, 0.2) * S) : c, plus(c, d, in(0.1, 0.3) * S)});
            }
            bool clear = true;
            for (const Polyline& s : arms)
                clear = clear && clearOfOthers(n, s, {});
            if (!clear)
                continue;
            for (const Polyline& s : arms)
                add(s);
            h.features += " star-" + std::to_string(m);
        } else if (kind == 5) {
            // A stroke beside a line for a long run, 0.01-0.2 off it.
            const size_t k = pick();
            const XY u = directionOf(n, k), nrm = {-u.second, u.first};
            const double f0 = in(0.1, 0.4), f1 = in(f0 + 0.2, 0.9), off = either() * in(0.01, 0.2);
            const Polyline s = {plus(pointAlong(n, k, f0), nrm, off), plus(pointAlong(n, k, f1), nrm, off)};
            if (!clearOfOthers(n, s, {k}))
                continue;
            add(s);
            h.features += " beside";
        } else {
            // A triangle of three strokes sharing their ends.
            const XY c = drawnAt(0.2, 0.8);
            const double r = in(0.03, 0.15) * S, a0 = in(0, 2 * pi);
            std::vector<XY> p;
            for (int j = 0; j < 3; ++j) {
                const double a = a0 + 2 * pi * j / 3 + in(-0.4, 0.4);
                p.push_back(plus(c, {std::cos(a), std::sin(a)}, r));
            }
            std::vector<Polyline> sides;
            for (int j = 0; j < 3; ++j) {
                Polyline s = {p[j], p[(j + 1) % 3]};
                if (unit(third) < 0.5)
                    std::reverse(s.begin(), s.end());
                sides.push_back(s);
            }
            bool clear = true;
            for (const Polyline& s : sides)
                clear = clear && clearOfOthers(n, s, {});
            if (!clear)
                continue;
            for (const Polyline& s : sides)
                add(s);
            h.features += " shared-ends";
        }
        ++i;
    }
}

// With more, the frame may take the smallest or largest size, or lie
// 10^6 from the origin, and features from a stream of their own follow
// the others: strokes laid along a stretch of another, cubic strokes
// crossing nearly tangentially, strokes closing on themselves within the
// gap or crossing themselves, many strokes, strokes shorter than the gap
// or about it, strokes ending on or passing through a crossing of two
// others, and islands nested inside islands. Without it a seed's network
// is what it always was. With widest, the features of widestFeatures
// follow those.
HandNetwork handNetwork(unsigned seed, bool more = false, bool widest = false)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    auto either = [&]() { return unit(rng) < 0.5 ? -1.0 : 1.0; };
    const double pi = 3.141592653589793;
    HandNetwork h;
    h.size = std::pow(10.0, in(1.0, 5.0));
    double far = unit(rng) < 0.5 ? 0.0 : std::pow(10.0, in(3.0, 5.0));
    std::mt19937 extra(seed ^ 0x85ebca6bu);
    auto also = [&](double lo, double hi) { return lo + (hi - lo) * unit(extra); };
    if (more) {
        const double scale = also(0, 1);
        if (scale < 0.15)
            h.size = 10.0;
        else if (scale < 0.3)
            h.size = 1e5;
        if (also(0, 1) < 0.25)
            far = 1e6;
    }
    h.origin = {far * in(-1, 1), far * in(-1, 1)};
    const double S = h.size;
    const XY o = h.origin;
    Network& n = h.net;
    auto at = [&](double fx, double fy) { return XY{o.first + fx * S, o.second + fy * S}; };
    // A point of the frame drawn between lo and hi each way. Draws passed
    // side by side to one call are taken in an order each compiler picks:
    // drawn one at a time, y first, every build makes the same networks.
    auto drawnAt = [&](double lo, double hi) {
        const double fy = in(lo, hi);
        return at(in(lo, hi), fy);
    };
    auto add = [&](const Polyline& drawn, const Polyline& joined, bool closed) {
        n.drawn.push_back(drawn);
        n.joined.push_back(joined);
        n.closed.push_back(closed);
        n.cubics.emplace_back();
    };
    auto clearOf = [&](const Polyline& s, const std::vector<size_t>& partners) { return clearOfOthers(n, s, partners); };
    const double over = unit(rng) < 0.5 ? 0.0 : in(0.3, 0.05 * S);
    add({at(0, 0), plus(at(1, 0), {over, 0})}, {at(0, 0), plus(at(1, 0), {over, 0})}, false);
    add({plus(at(1, 0), {0, -over}), at(1, 1)}, {plus(at(1, 0), {0, -over}), at(1, 1)}, false);
    add({at(1, 1), plus(at(0, 1), {-over, 0})}, {at(1, 1), plus(at(0, 1), {-over, 0})}, false);
    add({plus(at(0, 1), {0, over}), at(0, 0)}, {plus(at(0, 1), {0, over}), at(0, 0)}, false);
    const int strokes = 3 + static_cast<int>(unit(rng) * 7);
    for (int i = 0, tries = 0; i < strokes && tries < 60; ++tries) {
        const double cx = in(0.1, 0.9), cy = in(0.1, 0.9), a = in(0, 2 * pi), r = in(0.3, 0.8);
        const XY u = {std::cos(a), std::sin(a)};
        const XY p = at(cx - r * u.first, cy - r * u.second), q = at(cx + r * u.first, cy + r * u.second);
        Polyline s;
        std::vector<double> xy;
        if (unit(rng) < 0.3) {
            const double b0 = in(-0.2, 0.2) * S, b1 = in(-0.2, 0.2) * S;
            const XY n0 = {-u.second, u.first};
            const XY c1 = plus(plus(p, plus(q, p, -1), 1.0 / 3), n0, b0), c2 = plus(plus(p, plus(q, p, -1), 2.0 / 3), n0, b1);
            xy = {p.first, p.second, c1.first, c1.second, c2.first, c2.second, q.first, q.second};
            s = cubicSamples(xy);
        } else {
            s = {p, q};
        }
        if (!clearOf(s, {}))
            continue;
        add(s, s, false);
        n.cubics.back() = xy;
        ++i;
    }
    // Straight strokes, the frame's sides first.
    std::vector<size_t> straight;
    for (size_t i = 0; i < n.drawn.size(); ++i)
        if (n.cubics[i].empty())
            straight.push_back(i);
    auto pick = [&]() { return straight[static_cast<size_t>(unit(rng) * straight.size()) % straight.size()]; };
    auto dirOf = [&](size_t k) {
        const Polyline& s = n.drawn[k];
        const double dx = s[1].first - s[0].first, dy = s[1].second - s[0].second, len = std::hypot(dx, dy);
        return XY{dx / len, dy / len};
    };
    std::vector<Crossing> crossings;
    for (size_t i = 0; i < straight.size(); ++i)
        for (size_t j = i + 1; j < straight.size(); ++j) {
            const Polyline& s = n.drawn[straight[i]];
            const Polyline& t = n.drawn[straight[j]];
            double f = 0;
            if (segmentsCross(s[0], s[1], t[0], t[1], f))
                crossings.push_back({straight[i], straight[j], plus(s[0], plus(s[1], s[0], -1), f)});
        }
    const int features = 1 + static_cast<int>(unit(rng) * 4);
    for (int i = 0, tries = 0; i < features && tries < 40; ++tries) {
        const int kind = static_cast<int>(unit(rng) * 7);
        const double len = in(0.15, 0.4) * S;
        if (kind <= 1 && !crossings.empty()) {
            // An end on, or 0.03-0.06 short of, a stroke beside where it
            // crosses another.
            const Crossing& c = crossings[static_cast<size_t>(unit(rng) * crossings.size()) % crossings.size()];
            const size_t k = unit(rng) < 0.5 ? c.a : c.b;
            const XY u = dirOf(k), nrm = {-u.second, u.first};
            const double side = either(), gap = kind == 0 ? 0.0 : in(0.03, 0.06);
            const XY e = plus(plus(c.p, u, either() * in(0.02, 0.3)), nrm, side * gap);
            const double a = in(0.35, pi - 0.35);
            const XY d = rotated(u, side * a);
            const Polyline s = {e, plus(e, d, len)};
            const Polyline joined = {plus(e, d, -(gap + 0.05) / std::sin(a)), s[1]};
            if (!clearOf(s, {c.a, c.b}) || !clearOf(joined, {c.a, c.b}))
                continue;
            add(s, joined, false);
            h.features += kind == 0 ? " end-on" : " end-short";
        } else if (kind == 2) {
            // A stroke across another at 2-45 degrees, ending or starting
            // 0.02-0.3 past the crossing.
            const size_t k = pick();
            const Polyline& t = n.drawn[k];
            const XY p = plus(t[0], plus(t[1], t[0], -1), in(0.2, 0.8));
            const XY d = rotated(dirOf(k), either() * in(2.0, 45.0) * pi / 180);
            const double past = in(0.02, 0.3);
            Polyline s = {plus(p, d, -len), plus(p, d, past)};
            if (unit(rng) < 0.5)
                std::reverse(s.begin(), s.end());
            if (!clearOf(s, {k}))
                continue;
            add(s, s, false);
            h.features += " shallow";
        } else if (kind == 3) {
            // A polyline whose corner comes 0.02-0.12 from a line, touching
            // it from one side or crossing it just after.
            const size_t k = pick();
            const Polyline& t = n.drawn[k];
            const XY u = dirOf(k), nrm = {-u.second, u.first};
            double h0 = in(0.02, 0.12);
            if (std::fabs(h0 - 0.1) < 0.004)
                continue;
            const double side = either();
            const XY foot = plus(t[0], plus(t[1], t[0], -1), in(0.2, 0.8));
            const XY corner = plus(foot, nrm, side * h0);
            const XY in0 = rotated(u, side * in(0.3, pi - 0.3));
            const bool crossing = unit(rng) < 0.5;
            const XY in1 = crossing ? rotated(u, -side * in(0.3, pi - 0.3)) : rotated(u, side * in(0.3, pi - 0.3));
            const Polyline s = {plus(corner, in0, len), corner, plus(corner, in1, len)};
            // Within the tolerance the corner meets the line: shapely is
            // given a spike from the corner across it.
            Polyline joined = s;
            if (h0 < 0.1)
                joined = {s[0], s[1], plus(foot, nrm, -side * 0.01), s[1], s[2]};
            if (!clearOf(s, {k}) || !clearOf(joined, {k}))
                continue;
            add(s, joined, false);
            h.features += crossing ? " corner-across" : " corner-touch";
        } else if (kind == 4) {
            // An island of three or four lines running past its corners,
            // one more across an arm.
            const double r = in(0.03, 0.12) * S, a0 = in(0, 2 * pi);
            const XY c = drawnAt(0.2, 0.8);
            const int m = unit(rng) < 0.5 ? 3 : 4;
            std::vector<XY> corners;
            for (int j = 0; j < m; ++j)
                corners.push_back(plus(c, {std::cos(a0 + 2 * pi * j / m), std::sin(a0 + 2 * pi * j / m)}, r));
            const double past = in(0.1, 0.4) * r;
            std::vector<Polyline> sides;
            for (int j = 0; j < m; ++j) {
                const XY p = corners[j], q = corners[(j + 1) % m];
                const double dx = q.first - p.first, dy = q.second - p.second, l = std::hypot(dx, dy);
                sides.push_back({plus(p, {dx / l, dy / l}, -past), plus(q, {dx / l, dy / l}, past)});
            }
            const int arm = static_cast<int>(unit(rng) * m) % m;
            const XY ad = plus(sides[arm][1], sides[arm][0], -1);
            const XY an = XY{-ad.second, ad.first};
            const double al = std::hypot(ad.first, ad.second);
            const XY ap = plus(sides[arm][0], ad, in(0.3, 0.7) * past / al);
            const double reach = in(0.3, 0.6) * r;
            sides.push_back({plus(ap, an, -reach / al), plus(ap, an, 0.5 * reach / al)});
            bool clear = true;
            for (size_t j = 0; j < sides.size(); ++j) {
                clear = clear && clearOf(sides[j], {});
                for (size_t k = 0; k < j; ++k)
                    clear = clear && !nearMiss(sides[j], sides[k], 0.5) && !nearMiss(sides[k], sides[j], 0.5);
            }
            if (!clear)
                continue;
            for (const Polyline& s : sides)
                add(s, s, false);
            h.features += " island";
        } else if (kind == 5) {
            // A closed stroke drawn two or three times, reversed, from
            // another corner.
            const double r = in(0.03, 0.2) * S, a0 = in(0, 2 * pi);
            const XY c = drawnAt(0.15, 0.85);
            const int m = 3 + static_cast<int>(unit(rng) * 6);
            Polyline ring;
            for (int j = 0; j < m; ++j)
                ring.push_back(plus(c, {std::cos(a0 + 2 * pi * j / m), std::sin(a0 + 2 * pi * j / m)}, r));
            Polyline closedRing = ring;
            closedRing.push_back(ring.front());
            if (!clearOf(closedRing, {}))
                continue;
            const int copies = 2 + static_cast<int>(unit(rng) * 2);
            for (int j = 0; j < copies; ++j) {
                Polyline drawn = ring;
                if (j > 0 && unit(rng) < 0.6)
                    std::reverse(drawn.begin(), drawn.end());
                if (j > 0 && unit(rng) < 0.6)
                    std::rotate(drawn.begin(), drawn.begin() + 1 + static_cast<int>(unit(rng) * (m - 1)), drawn.end());
                Polyline joined = drawn;
                joined.push_back(drawn.front());
                add(drawn, joined, true);
            }
            h.features += " ring-x" + std::to_string(copies);
        } else {
            // A T-junction, or a short stroke starting 0-0.09 outside a
            // stroke and crossing it.
            const size_t k = pick();
            const Polyline& t = n.drawn[k];
            const XY u = dirOf(k), nrm = {-u.second, u.first};
            const XY foot = plus(t[0], plus(t[1], t[0], -1), in(0.2, 0.8));
            const double side = either(), a = in(0.35, pi - 0.35);
            const bool shortOne = unit(rng) < 0.6;
            const double gap = shortOne ? in(0.0, 0.09) : 0.0;
            const XY e = plus(foot, nrm, side * gap);
            // Short ones head across, T-junctions away.
            const XY d = rotated(u, (shortOne ? -side : side) * a);
            const double l = shortOne ? in(0.5, std::min(10.0, 0.1 * S)) : len;
            const Polyline s = {e, plus(e, d, l)};
            const Polyline joined = {plus(e, d, -(gap + 0.05) / std::sin(a)), s[1]};
            if (!clearOf(s, {k}) || !clearOf(joined, {k}))
                continue;
            add(s, joined, false);
            h.features += shortOne ? " short-start" : " tee";
        }
        ++i;
    }
    if (more)
        moreFeatures(h, extra, crossings);
    if (widest) {
        std::mt19937 third(seed ^ 0x27d4eb2fu);
        widestFeatures(h, third);
    }
    // Probes clear of every stroke by half a unit, and by a hundredth of
    // the frame.
    const double clear = std::max(0.5, 0.01 * S);
    for (int i = 0; i < 60 && n.probes.size() < 12; ++i) {
        const XY q = drawnAt(0, 1);
        bool ok = true;
        for (size_t j = 0; j < n.drawn.size() && ok; ++j)
            ok = distanceToPolyline(n.joined[j], q.first, q.second) >= clear &&
                 distanceToPolyline(n.drawn[j], q.first, q.second) >= clear &&
                 (!n.closed[j] || distanceToPolyline({n.drawn[j].back(), n.drawn[j].front()}, q.first, q.second) >= clear);
        if (ok)
            n.probes.push_back(q);
    }
    return h;
}

// Networks of the seeds from..to; KR_REGION_NETWORKS raises the count for
// a deeper run.
void expectHandNetworks(const std::vector<unsigned>& kept, unsigned count, bool more = false, bool widest = false)
{
    if (const char* more = std::getenv("KR_REGION_NETWORKS"))
        count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    std::vector<unsigned> seeds = kept;
    for (unsigned s = 1; s <= count; ++s)
        seeds.push_back(s);
    // KR_REGION_SEEDS=a,b,... looks at those networks alone.
    if (const char* only = std::getenv("KR_REGION_SEEDS")) {
        seeds.clear();
        for (std::istringstream list(only); list.good();) {
            unsigned s = 0;
            char comma = 0;
            if (list >> s)
                seeds.push_back(s);
            list >> comma;
        }
    }
    std::vector<Network> nets;
    std::vector<std::string> names;
    size_t probes = 0;
    for (unsigned seed : seeds) {
        const HandNetwork h = handNetwork(seed, more, widest);
        nets.push_back(h.net);
        probes += h.net.probes.size();
        std::ostringstream name;
        name << (widest ? "widest" : more ? "widened" : "hand") << " seed " << seed << " (size " << h.size << " at " << h.origin.first << ", " << h.origin.second
             << ";" << h.features << ")";
        names.push_back(name.str());
    }
    std::printf("%zu networks, %zu probes\n", nets.size(), probes);
    // In batches, so that one interpreter run is not the whole of it.
    for (size_t from = 0; from < nets.size(); from += 500) {
        const size_t to = std::min(nets.size(), from + 500);
        expectShapelyFaces(std::vector<Network>(nets.begin() + from, nets.begin() + to),
                           std::vector<std::string>(names.begin() + from, names.begin() + to));
    }
}

}  // namespace regionnet

TEST(RegionLookups, HandDrawnNetworksFindTheFacesShapelyFinds)
{
    // Seeds whose networks once found no face, the wrong one or lost a
    // hole, then a run of others.
    expectHandNetworks({56,   174,  483,  496,  607,  651,  882,  940,  1036, 1066, 1124, 1200, 1286, 1334, 1358,
                        1471, 1546, 1605, 1778, 2091, 2172, 2176, 2207, 2274, 2435, 2525, 2622, 2626, 2731, 2736,
                        2773, 2940, 2962, 3048, 3077, 3107, 3110, 3146, 3148, 3507, 3520, 3607, 3647, 3717, 3740,
                        3745, 3882, 3934, 4121, 4135, 4184, 4222, 4238, 4293, 4513, 4818, 4828, 4871, 4949, 502,
                        920,  1276, 1699, 2617, 4763, 5935, 6390, 6717, 7541, 8959, 9238, 9801, 9831, 9836,
                        9890, 4334, 5895, 7814, 3737, 4715, 8574, 9949, 325,  1017, 2084, 2927},
                       200);
}

TEST(RegionLookups, HandDrawnNetworksWithOverlapsTangentsAndNestingFindTheFacesShapelyFinds)
{
    // Seeds whose networks once found no face or the wrong one, then a
    // short run of others; a longer one with KR_REGION_NETWORKS.
    expectHandNetworks({18,   29,   52,   74,   101,  116,  148,  314,  352,  573,  614,  695,  789,  954,  955,  1261, 1326,
                        1356, 1408, 1448, 1768, 1783, 1889, 2052, 2338, 2411, 2583, 2584, 2622, 2679, 2896, 2982,
                        943,  441,  1301, 2328, 1428, 2627, 2670, 2927, 2473, 3078, 6995, 8813},
                       20, true);
}

TEST(RegionLookups, HandDrawnNetworksWithLoopsLobesStarsAndRunsFindTheFacesShapelyFinds)
{
    // The widened networks with cubic loops and lobes, dangles through
    // corners, strokes drawn again, stars, runs beside lines and shared
    // ends; a longer run with KR_REGION_NETWORKS. Seeds whose networks
    // once lost a hole or found no face come first.
    expectHandNetworks({18, 1629, 1754, 1408, 2558, 2597, 3196, 4600, 8026, 8507, 2927, 723}, 8, true, true);
}

TEST(RegionLookups, AWidenedNetworkIsDrawnAlikeInEveryBuild)
{
    // Draws passed side by side to one call came in each compiler's order,
    // so the sanitizer build looked at other networks than the optimised
    // one: the nested rings of this seed lie where both builds draw them.
    const HandNetwork h = handNetwork(38, true);
    ASSERT_GT(h.net.drawn.size(), 11u);
    const double corners[2][3] = {{8, 11539.629206966081, 78032.922709648599},
                                  {11, -625.79826829812407, 71822.754013735146}};
    for (const auto& c : corners) {
        const auto& p = h.net.drawn[static_cast<size_t>(c[0])].front();
        EXPECT_NEAR(p.first, c[1], 1e-6);
        EXPECT_NEAR(p.second, c[2], 1e-6);
    }
}

TEST(RegionLookups, ATipThroughALineAndBackCrossesItTwice)
{
    // A polyline whose corner lies 0.08 beside one line, its arms crossing
    // a side 0.09 apart, 0.28 short of the tip: the two crossings fall in
    // one junction, yet the tip leaves it and comes back.
    auto tipped = [](const std::vector<std::vector<double>>& lines, const Polyline& tip,
                     const std::vector<std::pair<double, double>>& probes) {
        Network n = linesWithProbes(lines, probes);
        addStroke(n, tip);
        return n;
    };
    const std::vector<Network> nets = {
        tipped({{-806.57549216541906, -319.83684779555745, -816.60718117263934, -319.83684779555745},
                {-816.60718117263934, -319.83684779555745, -816.60718117263934, -329.86853680277778},
                {-808.98048768589308, -324.88367052799106, -817.10343887259717, -317.15864112877188},
                {-808.20708535458391, -328.77690824814511, -817.97367931045687, -323.66510297283082},
                {-810.6854195715282, -320.58063321468046, -812.79011324853707, -327.74760215334845}},
               {{-812.46779211895648, -316.49480281513729},
                {-813.93368657083545, -320.0642243596335},
                {-813.81487938687178, -316.20734718251185}},
               {{-813.7323499254436, -321.3692404918138}, {-814.36637817550104, -321.65621381593343}}),
    };
    expectShapelyFaces(nets, {"a tip through a side, onto a crossing line"});
}

TEST(RegionLookups, AStrokeStartingBetweenASideAndALineAcrossItLeavesTheFaceWhole)
{
    // A line crosses the right side; 0.29 above the crossing a stroke
    // starts between them, 0.09 from the side and 0.06 from the line, and
    // heads across the side into the square. The two curves run from the
    // crossing to the stroke's junction, shorter than the circle where
    // directions are read.
    const std::vector<Network> nets = {
        linesWithProbes({{0, 0, 81.106300534306939, 0},
                         {79.413182288939026, -1.6931182453679172, 79.413182288939026, 79.413182288939026},
                         {79.413182288939026, 79.413182288939026, -1.6931182453679172, 79.413182288939026},
                         {0, 81.106300534306939, 0, 0},
                         {33.1982624419147, -26.556244263702165, 88.15323492564373, 76.801402895331847},
                         {79.500566926019715, 60.647582334237946, 53.565324238016714, 61.806581283022005}},
                        {{37.445875109429501, 40.140491287333383}, {14.229612994678405, 67.881133824933741}}),
    };
    expectShapelyFaces(nets, {"a stroke between a side and a line across it"});
}

TEST(RegionLookups, ALinePastACornerOfARingWithinTheToleranceTouchesIt)
{
    // A corner of an octagon pokes 0.04 across a line: the line crosses
    // both sides by the corner within one junction, which the ring passes
    // once, and the ring stays on one side of the line.
    Network n = linesWithProbes({{-397.33265052753472, -929.89910287904388, -374.05722659259391, -929.89910287904388},
                                 {-374.05722659259391, -929.89910287904388, -374.05722659259391, -906.62367894410306},
                                 {-374.05722659259391, -906.62367894410306, -397.33265052753472, -906.62367894410306},
                                 {-386.06065938419073, -929.93028030545599, -378.45954065014274, -904.61801125837428}},
                                {{-379.28546530445709, -912.49502516374423},
                                 {-385.44028848401939, -910.77696771233775},
                                 {-384.42827630601681, -928.31567292746684}});
    const Polyline ring = {{-383.79462851569417, -913.85948949753049}, {-381.63868891503131, -913.34515983442122},
                           {-380.47789539612404, -911.45699433041386}, {-380.99222505923336, -909.30105472975106},
                           {-382.88039056324067, -908.14026121084373}, {-385.03633016390353, -908.654590873953},
                           {-386.1971236828108, -910.54275637796036},  {-385.68279401970148, -912.69869597862316}};
    addRing(n, ring);
    expectShapelyFaces({n}, {"a line past a corner of an octagon"});
}

TEST(RegionLookups, StrokesLaidAlongASideOrClosedByHandKeepTheFaces)
{
    auto withStroke = [](const Polyline& stroke, const std::vector<std::pair<double, double>>& probes,
                         std::vector<std::vector<double>> lines = {}) {
        for (const std::vector<double>& side : {std::vector<double>{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100},
                                                {0, 100, 0, 0}})
            lines.push_back(side);
        Network n = linesWithProbes(lines, probes);
        addStroke(n, stroke);
        return n;
    };
    const std::vector<Network> nets = {
        // In from outside, along the left side exactly, and out again.
        withStroke({{-30, 20}, {0, 30}, {0, 60}, {-20, 80}}, {{50, 50}, {-5, 45}}),
        // The same around an island.
        [&] {
            Network n = withStroke({{-30, 20}, {0, 30}, {0, 60}, {-20, 80}}, {{20, 50}, {-5, 45}, {60, 60}});
            addRing(n, {{50, 40}, {70, 45}, {65, 70}, {45, 65}});
            return n;
        }(),
        // Along the side over where a line crosses it.
        withStroke({{-30, 20}, {0, 30}, {0, 60}, {-20, 80}}, {{50, 80}, {50, 20}, {-5, 45}}, {{-40, 40, 60, 50}}),
        // The same, a hundredth beside the side, inside.
        withStroke({{-30, 20}, {0.01, 30}, {0.01, 60}, {-20, 80}}, {{50, 50}, {-5, 45}}),
        // A triangle drawn as one stroke, its end 0.05 short of its start.
        withStroke({{20, 20}, {60, 20}, {40, 50}, {20.03, 20.04}}, {{40, 30}, {70, 70}}),
    };
    expectShapelyFaces(nets, {"along a side", "along a side around an island", "along a side a line crosses",
                              "a hundredth beside a side", "closed by hand"});
}

TEST(RegionLookups, AStrokeAlongASideWhoseArmCrossesALineOutsideKeepsTheFace)
{
    // A polyline comes in from outside across a line that crosses the left
    // side below, then runs exactly along the side from a corner on it: at
    // that corner the side goes on where the polyline turns back out.
    Network n = linesWithProbes({{-92840.641476491233, 6350.6489741856467, -91218.230996503611, 6350.6489741856467},
                                 {-91218.230996503611, 6350.6489741856467, -91218.230996503611, 7973.0594541732662},
                                 {-91218.230996503611, 7973.0594541732662, -92840.641476491233, 7973.0594541732662},
                                 {-92840.641476491233, 7973.0594541732662, -92840.641476491233, 6350.6489741856467},
                                 {-91487.015859152118, 6164.0455593790748, -93325.223374966648, 6885.8486435320583}},
                                {{-92451.106352117073, 7947.4625893873663}, {-91909.630398456255, 6613.7843587218567}});
    const Polyline along = {{-93179.21233091013, 6801.0291405677281},
                            {-92840.641476491233, 7051.4462957423129},
                            {-92840.641476491233, 7481.2815602442979},
                            {-92970.013154542961, 7705.8219671303614}};
    addStroke(n, along);
    expectShapelyFaces({n}, {"along a side, its arm across a line outside"});
}

TEST(RegionLookups, AStrokeStartingOutsideASideAStrokeLiesOnCrossesBothAtOneJunction)
{
    // A line starts 0.07 outside the right side and crosses it 0.16 further
    // on; a polyline lies exactly on the side there. The line meets the
    // side at the crossing and the polyline at its start: one junction.
    Network n = linesWithProbes({{0, 0, 104776.4037521343, 0},
                                 {100000, -4776.4037521343043, 100000, 100000},
                                 {100000, 100000, -4776.4037521343043, 100000},
                                 {0, 104776.4037521343, 0, 0},
                                 {100000.07300977925, 44011.910824188082, 87746.836156901642, 19618.778967484555}},
                                {{4457.0946531091149, 85438.407686056627}, {98303.174438664137, 43005.191233871963}});
    const Polyline along = {{122689.38467083478, 103071.57632606619}, {100000, 90679.521852313992},
                            {100000, 18428.314222028235}};
    addStroke(n, along);
    expectShapelyFaces({n}, {"a stroke from just outside a side a stroke lies on"});
}

namespace regionnet {

// The four sides of the square lo..hi, each running past its corners.
Network squareOfLines(double lo, double hi, double past, const std::vector<std::pair<double, double>>& probes)
{
    return linesWithProbes({{lo - past, lo, hi + past, lo},
                            {hi, lo - past, hi, hi + past},
                            {hi + past, hi, lo - past, hi},
                            {lo, hi + past, lo, lo - past}},
                           probes);
}

void addCubic(Network& n, const std::vector<double>& xy)
{
    n.drawn.push_back(cubicSamples(xy));
    n.joined.push_back(n.drawn.back());
    n.closed.push_back(false);
    n.cubics.push_back(xy);
}

}  // namespace regionnet

TEST(RegionLookups, ASelfCrossingCubicBesideAChordKeepsItsLoopAsAHole)
{
    // A cubic with two tails crosses itself in a loop at x 34.5-59; a
    // vertical chord splits the square, touching nothing else. Wherever
    // the chord stands, and drawn as a polyline too, the loop is a hole of
    // the face right of the chord.
    const std::vector<double> loop = {46.39, 92.75, 49.21, 8.06, 10.55, 47.80, 59.22, 50.15};
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (double chord : {20.0, 28.0, 30.0, 31.5, 33.07, 34.3}) {
        Network n = squareOfLines(0, 100, 0, {{73.15, 80.64}, {10, 10}});
        addStroke(n, {{chord, 0}, {chord, 100}});
        addCubic(n, loop);
        nets.push_back(n);
        names.push_back("a chord at x " + std::to_string(chord));
    }
    Network n = squareOfLines(0, 100, 0, {{73.15, 80.64}});
    addStroke(n, {{33.07, 0}, {33.07, 100}});
    Polyline samples = cubicSamples(loop);
    Polyline coarse;
    for (size_t i = 0; i < samples.size(); i += 4)
        coarse.push_back(samples[i]);
    addStroke(n, coarse);
    nets.push_back(n);
    names.push_back("the loop as a polyline");
    expectShapelyFaces(nets, names);
}

TEST(RegionLookups, ACubicPokingOutThroughASideAndBackLeavesTheFaceWhole)
{
    // The cubic leaves through x = 100 at y 58.825 and comes back at
    // 58.771: two crossings 0.054 apart, in one junction.
    Network n = squareOfLines(0, 100, 3, {{47.28, 37.37}, {20, 80}});
    addCubic(n, {3.02, 53.80, -12.32, 68.95, 126.69, 56.78, 96.83, 59.00});
    expectShapelyFaces({n}, {"a lobe through a side"});
}

TEST(RegionLookups, ADangleAtASmallAngleThroughACornerLeavesTheFaceWhole)
{
    // A line at 2 degrees to the bottom side starts just inside it by the
    // corner and runs out past the left side: its crossings with both
    // sides and the corner lie in one disk.
    Network n = squareOfLines(0, 10, 0.3, {{5.81, 3.76}, {2, 8}});
    addStroke(n, {{0.2998, -0.0105}, {-7.14, 0.249}});
    expectShapelyFaces({n}, {"a dangle through a corner"});
}

TEST(RegionLookups, AnIslandSideDrawnAgainReversedIsOneHoleAtEveryScale)
{
    // Three lines crossing in a triangle inside a frame of 10^5, one drawn
    // a second time, the same way or the other; the scene at 100 too.
    const std::vector<std::vector<double>> island = {
        {59019.190559200462, 32120.015486652665, 75306.528175189844, 17529.755738910881},
        {72721.57105066962, 16682.562119546485, 77213.333021342041, 38082.962128018728},
        {79239.50692913463, 36267.907740015537, 58460.407342472827, 29457.767479285085}};
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (double scale : {1.0, 1e-3}) {
        for (bool reversed : {false, true}) {
            auto s = [&](double v) { return v * scale; };
            Network n = squareOfLines(0, s(1e5), 0, {{s(33328.4306), s(891.268)}, {s(86278.06), s(79762.39)}, {s(70000), s(28000)}});
            for (const std::vector<double>& l : island)
                addStroke(n, {{s(l[0]), s(l[1])}, {s(l[2]), s(l[3])}});
            const std::vector<double>& again = island[1];
            if (reversed)
                addStroke(n, {{s(again[2]), s(again[3])}, {s(again[0]), s(again[1])}});
            else
                addStroke(n, {{s(again[0]), s(again[1])}, {s(again[2]), s(again[3])}});
            nets.push_back(n);
            names.push_back(std::string(reversed ? "reversed" : "same way") + " at frame " + std::to_string(s(1e5)));
        }
    }
    expectShapelyFaces(nets, names);
}

namespace regionnet {

// The network with its strokes in another order, some of them drawn the
// other way round (a ring keeps its first corner, where its seam lies).
Network redrawnNetwork(const Network& n, std::mt19937& pick, bool reverseAll)
{
    std::vector<size_t> order(n.drawn.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (reverseAll)
        std::reverse(order.begin(), order.end());
    else
        std::shuffle(order.begin(), order.end(), pick);
    Network out;
    out.probes = n.probes;
    for (size_t i : order) {
        const bool back = reverseAll || (pick() & 1u) != 0;
        Polyline drawn = n.drawn[i];
        std::vector<double> cubic = n.cubics[i];
        if (back) {
            if (n.closed[i])
                std::reverse(drawn.begin() + 1, drawn.end());
            else
                std::reverse(drawn.begin(), drawn.end());
            for (size_t k = 0; k + 1 < cubic.size() / 2; k += 2) {
                std::swap(cubic[k], cubic[cubic.size() - 2 - k]);
                std::swap(cubic[k + 1], cubic[cubic.size() - 1 - k]);
            }
        }
        out.drawn.push_back(drawn);
        out.joined.push_back(n.joined[i]);
        out.closed.push_back(n.closed[i]);
        out.cubics.push_back(cubic);
    }
    return out;
}

struct DrawnGraph {
    std::vector<std::pair<double, double>> vertices;
    std::vector<Found> found;
};

DrawnGraph drawnGraph(const Network& n)
{
    Layer l;
    drawNetwork(l, n);
    l.enable();
    l.settle();
    DrawnGraph g;
    for (const kr::Reference<CurveIntersection>& disk : l.manager.intersectionManager().getDisks())
        if (disk)
            g.vertices.emplace_back(disk->getPoint()[0], disk->getPoint()[1]);
    std::sort(g.vertices.begin(), g.vertices.end());
    for (const auto& p : n.probes)
        g.found.push_back(lookUp(l, p.first, p.second));
    return g;
}

// Whether every vertex of a lies within reach of one of b's, and back.
bool sameVertices(const DrawnGraph& a, const DrawnGraph& b, double reach, std::string& why)
{
    for (int pass = 0; pass < 2; ++pass) {
        const DrawnGraph& x = pass == 0 ? a : b;
        const DrawnGraph& y = pass == 0 ? b : a;
        for (const auto& v : x.vertices) {
            bool near = false;
            for (const auto& w : y.vertices)
                near = near || std::hypot(v.first - w.first, v.second - w.second) <= reach;
            if (!near) {
                std::ostringstream s;
                s.precision(12);
                s << "vertex (" << v.first << ", " << v.second << ") only when drawn " << (pass == 0 ? "first" : "again");
                why = s.str();
                return false;
            }
        }
    }
    return true;
}

}  // namespace regionnet

TEST(RegionLookups, ANetworkDrawnInAnyOrderAndDirectionHasOneGraphAndOneSetOfFaces)
{
    // Events within the tolerance of each other are resolved once, whatever
    // order the strokes came in: as many junctions, each where it was to
    // within half the tolerance, and the same faces with as many holes
    // (their areas to what a stretch inside one junction's disk can add).
    // Seed 147: near places went into the junction of the place of their
    // curves recorded first, as the pairs were crossed; the face beside
    // them differed by 0.03. Seeds 8 and 11: a curve crossing two others
    // at either end of a junction kept the use of the crossing that came
    // first, as near the junction's mean as the other; the junction moved
    // by 0.06. Seed 155: the same along a line parallel to an axis at
    // 700,000, its two crossings a rounding apart in x. A deep run,
    // KR_REGION_ORDERS=n: seeds 1..n besides.
    const std::vector<unsigned> kept = {147, 8, 11, 155};
    std::vector<unsigned> seeds = kept;
    if (const char* more = std::getenv("KR_REGION_ORDERS"))
        for (unsigned seed = 1, count = static_cast<unsigned>(std::strtoul(more, nullptr, 10)); seed <= count; ++seed)
            if (std::find(kept.begin(), kept.end(), seed) == kept.end())
                seeds.push_back(seed);
    for (unsigned seed : seeds) {
        const HandNetwork h = handNetwork(seed, true, true);
        const DrawnGraph first = drawnGraph(h.net);
        std::mt19937 pick(seed);
        for (int variant = 0; variant < 3; ++variant) {
            const DrawnGraph again = drawnGraph(redrawnNetwork(h.net, pick, variant == 0));
            std::string why;
            EXPECT_EQ(first.vertices.size(), again.vertices.size()) << "seed " << seed << " variant " << variant;
            EXPECT_TRUE(sameVertices(first, again, 0.05, why))
                << "seed " << seed << " variant " << variant << ": " << why;
            ASSERT_EQ(first.found.size(), again.found.size());
            for (size_t k = 0; k < first.found.size(); ++k) {
                const Found& a = first.found[k];
                const Found& b = again.found[k];
                double na = a.area, nb = b.area;
                for (double x : a.holes)
                    na -= x;
                for (double x : b.holes)
                    nb -= x;
                const bool same = a.region == b.region &&
                                  (!a.region || (std::fabs(std::fabs(na) - std::fabs(nb)) < 1e-6 * std::fabs(na) + 0.02 &&
                                                 a.holes.size() == b.holes.size()));
                EXPECT_TRUE(same)
                    << "seed " << seed << " variant " << variant << " probe " << k << ": " << a.region << " " << na << " / "
                    << b.region << " " << nb;
            }
        }
    }
}

TEST(RegionLookups, CrossingsATenthToAFifthApartInOneToleranceDiskAreOneJunction)
{
    // Three lines crossing each other in a triangle of sides 0.04-0.15
    // inside a square: one junction, within a fifth of the tolerance of one
    // place whatever order and
    // direction the lines came in, and the faces about it whole.
    const std::vector<std::vector<double>> lines = {
        {-20, 50.0, 120, 50.0}, {40.0, -20, 60.0, 120}, {-20, 70.277, 120, 29.636}};
    std::vector<size_t> order = {0, 1, 2};
    std::vector<std::pair<double, double>> where;
    do {
        for (unsigned flip = 0; flip < 8; ++flip) {
            Network n = squareOfLines(0, 100, 0, {{25, 75}, {75, 25}, {75, 75}, {25, 25}});
            for (size_t i : order) {
                std::vector<double> s = lines[i];
                if (flip & (1u << i))
                    s = {s[2], s[3], s[0], s[1]};
                addStroke(n, {{s[0], s[1]}, {s[2], s[3]}});
            }
            const DrawnGraph g = drawnGraph(n);
            int inside = 0;
            for (const auto& v : g.vertices)
                if (std::hypot(v.first - 50.0, v.second - 50.0) < 1.0) {
                    ++inside;
                    where.push_back(v);
                }
            EXPECT_EQ(inside, 1) << "order " << order[0] << order[1] << order[2] << " flip " << flip;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    for (const auto& v : where) {
        EXPECT_NEAR(v.first, where[0].first, 0.02);
        EXPECT_NEAR(v.second, where[0].second, 0.02);
    }
    Network n = squareOfLines(0, 100, 0, {{25, 75}, {75, 25}, {75, 75}, {25, 25}, {52, 52}, {48, 48}});
    for (const std::vector<double>& s : lines)
        addStroke(n, {{s[0], s[1]}, {s[2], s[3]}});
    expectShapelyFaces({n}, {"three crossings in one disk"});
}

TEST(RegionLookups, AStrokeBesideASideWithinTheToleranceLeavesItsStripOutOfTheFace)
{
    // A stroke 0.01-0.09 inside or outside a side of a square of 10 for
    // most of its length, drawn either way, before or after the side, with
    // or without a line crossing both: the strip between the two is a face
    // of its own, never part of the square's (the line made the stroke and
    // the side one track between two junctions, walked along the side).
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (double off : {0.09, 0.05, 0.01, -0.05}) {
        for (int way = 0; way < 8; ++way) {
            Network n;
            Polyline s = {{10 - off, 0.8}, {10 - off, 9.2}};
            if (way & 1)
                std::reverse(s.begin(), s.end());
            if (way & 2)
                addStroke(n, s);
            const Network square = squareOfLines(0, 10, 0.3, {{8, 3}, {2, 2}, {8, 8.5}});
            for (const Polyline& side : square.drawn)
                addStroke(n, side);
            n.probes = square.probes;
            if (way & 4)
                addStroke(n, {{5, 7}, {12, 7}});
            if (!(way & 2))
                addStroke(n, s);
            nets.push_back(n);
            names.push_back("off " + std::to_string(off) + " way " + std::to_string(way));
        }
    }
    expectShapelyFaces(nets, names);
}

TEST(RegionLookups, AnIslandOfARingAndASelfCrossingCubicThroughItIsOneHole)
{
    // The cubic crosses the ring twice and itself once further on: the
    // island is the ring and the cubic's loop joined by a stretch of the
    // cubic, walked both ways round the island's outside. Both blobs are
    // holes of the face, whichever the walk set out from.
    const double x0 = -410125.68280672882, y0 = 314183.7256269413;
    std::vector<regionnet::Network> nets;
    std::vector<std::string> names;
    for (double at : {0.0, 1.0}) {
        auto P = [&](double x, double y) { return std::make_pair(x + at * x0, y + at * y0); };
        regionnet::Network n;
        const double side = 342.95615;
        regionnet::addStroke(n, {P(0, 0), P(side, 0)});
        regionnet::addStroke(n, {P(side, 0), P(side, side)});
        regionnet::addStroke(n, {P(side, side), P(0, side)});
        regionnet::addStroke(n, {P(0, side), P(0, 0)});
        regionnet::addRing(n, {P(72.1283, 129.1244), P(83.2848, 117.3499), P(71.5104, 106.1934), P(60.3539, 117.9678)});
        std::vector<double> c = {30.3128, 143.3042, 203.5253, 46.3533, 75.3085, 37.9897, 122.6393, 122.6790};
        for (size_t i = 0; i < c.size(); i += 2) {
            const auto q = P(c[i], c[i + 1]);
            c[i] = q.first;
            c[i + 1] = q.second;
        }
        regionnet::addCubic(n, c);
        n.probes = {P(93.0, 213.1), P(300, 20)};
        nets.push_back(n);
        names.push_back(at == 0 ? "by the origin" : "at 4e5 from it");
    }
    regionnet::expectShapelyFaces(nets, names);
}

TEST(RegionLookups, ALineCuttingTheTipOfAPolylineCornerTurnsOntoTheSideBeyondIt)
{
    // The line crosses both sides of the ring's corner within 0.13 of it,
    // one junction; the side past the corner leaves it downward, not back
    // towards the corner the junction stands beside, so the faces either
    // side of the ring stay apart. The ring closes by hand, 0.03 short.
    regionnet::Network n;
    regionnet::addStroke(n, {{354.9326, -13.7383}, {354.9326, 354.9326}});
    regionnet::addStroke(n, {{180.44198541120801, 237.94597499268963}, {103.1480732011257, 35.696581621228695}});
    regionnet::addStroke(n, {{489.2191, 381.4560}, {12.3789, 216.9874}});
    regionnet::addStroke(n, {{-12.4254, 405.4683}, {241.4938, 12.3627}});
    regionnet::addStroke(n, {{50.9804, -50.8857}, {367.9040, 281.2869}});
    regionnet::addStroke(n, {{216.65300192065479, 187.71838280217622},
                             {240.29675282927334, 210.70605178247334},
                             {232.21072297285778, 242.67597520023702},
                             {200.48094220782363, 251.65822963770353},
                             {176.8371912992051, 228.67056065740641},
                             {184.92322115562067, 196.70063723964273},
                             {216.68001108056455, 187.72026817101036}});
    regionnet::addStroke(n, {{265.6332, 157.1811}, {219.5526, 228.8135}});
    n.probes = {{277.49, 243.72}, {200, 160}, {208, 220}, {150, 260}};
    regionnet::expectShapelyFaces({n}, {"a line through a corner's tip"});
}

TEST(RegionLookups, ALineCuttingTheCornerOfARingDrawnTwiceMeetsBothCopiesAtOneJunction)
{
    // The line crosses both sides of the ring's corner 0.23 and 0.29 from
    // it, 0.26 apart: one junction, whether the ring is drawn once, twice
    // or twice the other way round; the face left of the line is whole.
    const Polyline ring = {{-2036.6985431564278, 442.1400677948867},
                           {-2032.4925845571493, 435.46557404875006},
                           {-2028.8152827152339, 442.44528791605921}};
    const Polyline back = {ring[0], ring[2], ring[1]};
    std::vector<regionnet::Network> nets;
    std::vector<std::string> names;
    for (int copies = 0; copies < 3; ++copies) {
        regionnet::Network n;
        regionnet::addStroke(n, {{-1997.0323350923411, 450.96466886655662}, {-2044.1292982613049, 450.96466886655662}});
        regionnet::addStroke(n, {{-2043.4005843618179, 451.69338276604356}, {-2043.4005843618179, 404.59641959707989}});
        regionnet::addStroke(n, {{-2024.593772726615, 479.52555631916289}, {-2046.1769321777715, 411.5956059754082}});
        regionnet::addRing(n, ring);
        if (copies > 0)
            regionnet::addRing(n, copies == 1 ? ring : back);
        n.probes = {{-2039.74, 440.91}, {-2032.5, 440}, {-2020, 430}};
        nets.push_back(n);
        names.push_back(copies == 0 ? "the ring once" : copies == 1 ? "twice" : "twice, the other way round");
    }
    regionnet::expectShapelyFaces(nets, names);
}

TEST(RegionLookups, ASmallLoopAtACrossingLeavesTheWalkOnTheCurveItCrosses)
{
    // A cubic's loop 0.5 across, its knot 0.16 from where the cubic
    // crosses another: one junction. The walk round the face goes round
    // the loop and on along the other cubic, not back the way it came.
    regionnet::Network n;
    regionnet::addStroke(n, {{10, 10}, {-0.34518893217500157, 10}});
    regionnet::addCubic(n, {7.9493034196220265, 5.3914965314182517, 5.4492674274001685, 7.3827290888464301,
                            2.2379175654791919, 8.4345743859387934, 0.30744422450925846, 11.17799233063556});
    regionnet::addCubic(n, {9.7717924970449133, 14.437587034521005, 10.847485324424229, 10.157349647695975,
                            6.9639854317253906, 6.6652570951962531, 7.8608427002766401, 2.4134413345994901});
    regionnet::addCubic(n, {7.5972811319533706, 7.239810103156409, 2.8326699016706849, 6.6916572831523569,
                            5.2033027239484637, 8.38784729974466, 5.6726783680271184, 6.1881954655545091});
    n.probes = {{7.6261, 7.8680}, {5.7206, 8.7474}, {6.7969, 9.4744}};
    regionnet::expectShapelyFaces({n}, {"a small loop at a crossing"});
}

namespace regionnet {

// The network with every coordinate times the scale.
Network scaledNetwork(const Network& n, double scale)
{
    Network out = n;
    for (std::vector<Polyline>* lines : {&out.drawn, &out.joined})
        for (Polyline& s : *lines)
            for (auto& q : s)
                q = {q.first * scale, q.second * scale};
    for (std::vector<double>& c : out.cubics)
        for (double& v : c)
            v *= scale;
    for (auto& q : out.probes)
        q = {q.first * scale, q.second * scale};
    return out;
}

// Each network at scale 1 and 10^6, drawn as given, every stroke the
// other way round in the other order, and in shuffled orders with
// strokes turned at random; its faces against shapely's.
void expectShapelyFacesDrawnAnyWay(const std::vector<Network>& nets, const std::vector<std::string>& names,
                                   unsigned shuffles)
{
    std::vector<Network> all;
    std::vector<std::string> allNames;
    for (size_t k = 0; k < nets.size(); ++k) {
        for (double scale : {1.0, 1e6}) {
            const Network n = scaledNetwork(nets[k], scale);
            std::mt19937 pick(static_cast<unsigned>(k) + 1);
            for (unsigned v = 0; v < shuffles + 2; ++v) {
                all.push_back(v == 0 ? n : redrawnNetwork(n, pick, v == 1));
                allNames.push_back(names[k] + " at scale " + (scale == 1.0 ? "1" : "1e6") + " drawing " +
                                   std::to_string(v));
            }
        }
    }
    expectShapelyFaces(all, allNames);
}

// How often two polylines cross.
int crossings(const Polyline& a, const Polyline& b)
{
    int n = 0;
    double f = 0;
    for (size_t i = 0; i + 1 < a.size(); ++i)
        for (size_t j = 0; j + 1 < b.size(); ++j)
            n += segmentsCross(a[i], a[i + 1], b[j], b[j + 1], f);
    return n;
}

// The cubic of y = p(x) for x in x0..x1, p the cubic polynomial of the
// values at the thirds of the run, in the frame turned by the angle about
// the origin, then scaled by the size and moved to the centre.
std::vector<double> cubicGraph(const XY& centre, double angle, double size, double x0, double x1, const double (&at)[4])
{
    // The Bezier points of a cubic with these values at t = 0, 1/3, 2/3, 1.
    const double y[4] = {at[0], (-5 * at[0] + 18 * at[1] - 9 * at[2] + 2 * at[3]) / 6,
                         (2 * at[0] - 9 * at[1] + 18 * at[2] - 5 * at[3]) / 6, at[3]};
    std::vector<double> xy;
    for (int i = 0; i < 4; ++i) {
        const XY q = plus(centre, rotated({x0 + (x1 - x0) * i / 3.0, y[i]}, angle), size);
        xy.push_back(q.first);
        xy.push_back(q.second);
    }
    return xy;
}

void addCubicThrough(Network& n, const XY& a, const XY& b, const XY& c, const XY& d)
{
    addCubic(n, {a.first, a.second, b.first, b.second, c.first, c.second, d.first, d.second});
}

// Probes inside lo..hi at least the clearance from every stroke.
void addProbes(Network& n, std::mt19937& rng, double lo, double hi, size_t count, double clearance)
{
    std::uniform_real_distribution<double> in(lo, hi);
    for (int i = 0; i < 400 && n.probes.size() < count; ++i) {
        const double x = in(rng), y = in(rng);
        bool clear = true;
        for (const Polyline& s : n.joined)
            clear = clear && distanceToPolyline(s, x, y) >= clearance;
        if (clear)
            n.probes.emplace_back(x, y);
    }
}

enum class IslandKind {
    // Two cubics crossing three times and a line crossing both, three
    // times or more in all: an island of several faces.
    severalFaces,
    // A lens of two cubics, one running on into a tail that a cubic
    // starting just beside it crosses once.
    crossedTail,
    // Two cubics bowing apart whose ends run along one line over each
    // other, a line across both arms: the face above the overlap.
    endsOverEachOther,
    // The same in a square of 10, the arms running out through its top.
    endsOverEachOtherInTen,
};

// A network of the kind in the square of side 100 whose sides run 3 past
// its corners (of 10, sides 0.3 past); empty when no draw of the seed
// gave the kind.
Network islandNetwork(unsigned seed, IslandKind kind)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    for (int attempt = 0; attempt < 200; ++attempt) {
        Network n = squareOfLines(0, 100, 3, {});
        const XY centre = {in(40, 60), in(40, 60)};
        const double angle = in(0, 6.283185307179586), size = in(0.6, 1.8);
        switch (kind) {
        case IslandKind::severalFaces: {
            // y = k (x - r0)(x - r1)(x - r2) against a gentle bow.
            const double r0 = in(-12, -4), r1 = in(-3, 3), r2 = in(4, 12);
            const double k = in(0.006, 0.03) * (unit(rng) < 0.5 ? -1 : 1);
            auto p = [&](double x) { return k * (x - r0) * (x - r1) * (x - r2); };
            const double x0 = in(-17, -14), x1 = in(14, 17);
            const double ya[4] = {p(x0), p(x0 + (x1 - x0) / 3), p(x0 + 2 * (x1 - x0) / 3), p(x1)};
            const double yb[4] = {in(-2, 2), in(-2, 2), in(-2, 2), in(-2, 2)};
            addCubic(n, cubicGraph(centre, angle, size, x0, x1, ya));
            addCubic(n, cubicGraph(centre, angle, size, x0 - 2, x1 + 2, yb));
            if (crossings(n.drawn[4], n.drawn[5]) != 3)
                continue;
            addStroke(n, {plus(centre, {in(-20, 20), in(-20, 20)}, size), plus(centre, {in(-20, 20), in(-20, 20)}, size)});
            const int na = crossings(n.drawn[6], n.drawn[4]), nb = crossings(n.drawn[6], n.drawn[5]);
            if (na + nb < 3 || na == 0 || nb == 0)
                continue;
            // Often the line stops 0.3-4 past its first and last crossings.
            if (unit(rng) < 0.5) {
                const XY p = n.drawn[6][0], q = n.drawn[6][1];
                const double length = std::hypot(q.first - p.first, q.second - p.second);
                double lo = 1, hi = 0, f = 0;
                for (size_t k : {size_t(4), size_t(5)})
                    for (size_t i = 0; i + 1 < n.drawn[k].size(); ++i)
                        if (segmentsCross(p, q, n.drawn[k][i], n.drawn[k][i + 1], f)) {
                            lo = std::min(lo, f);
                            hi = std::max(hi, f);
                        }
                const XY u = {(q.first - p.first) / length, (q.second - p.second) / length};
                const XY from = plus(p, u, lo * length - in(0.3, 4)), to = plus(p, u, hi * length + in(0.3, 4));
                n.drawn[6] = {from, to};
                n.joined[6] = n.drawn[6];
            }
            break;
        }
        case IslandKind::crossedTail: {
            const double len = in(14, 22), h = in(3, 8), tail = in(2, 15) / size;
            const double ya[4] = {-in(0.5, 2), h, h, -in(0.5, 2)};
            const double yb[4] = {in(-1, 1), in(-1, 1), in(-1, 1), in(-1, 1)};
            addCubic(n, cubicGraph(centre, angle, size, -len, len, ya));
            addCubic(n, cubicGraph(centre, angle, size, -len - 3, len + tail, yb));
            if (crossings(n.drawn[4], n.drawn[5]) != 2)
                continue;
            // The dangle: from 0.3-3 beside a point of the tail, across it.
            const Polyline& b = n.drawn[5];
            const double back = in(0.02, 0.9) * tail / (2 * len + tail + 3);
            const size_t at = b.size() - 2 - static_cast<size_t>(back * static_cast<double>(b.size() - 2));
            const XY along = {b[at + 1].first - b[at].first, b[at + 1].second - b[at].second};
            const double l = std::hypot(along.first, along.second);
            const double turn = in(0.3, 2.8), start = in(0.3, 3.0), reach = in(4, 20);
            const XY d = rotated({along.first / l, along.second / l}, turn);
            const XY end = rotated({along.first / l, along.second / l}, turn + in(-0.5, 0.5));
            const XY s0 = plus(b[at], d, -start);
            addCubicThrough(n, s0, plus(s0, d, reach / 3), plus(s0, d, 2 * reach / 3), plus(b[at], end, reach));
            if (crossings(n.drawn[6], n.drawn[5]) != 1 || crossings(n.drawn[6], n.drawn[4]) != 0)
                continue;
            break;
        }
        case IslandKind::endsOverEachOther:
        case IslandKind::endsOverEachOtherInTen: {
            const bool ten = kind == IslandKind::endsOverEachOtherInTen;
            const double overlap = in(0.2, 0.8), run = ten ? in(0.8, 2) : in(1.5, 3);
            const double span = ten ? in(2.5, 4.5) : in(6, 12);
            const double tilt = ten ? in(-0.3, 0.3) : angle;
            const XY u = rotated({1, 0}, tilt), v = rotated({0, 1}, tilt);
            const XY m = ten ? XY{in(4, 6), in(1.5, 4)} : centre;
            const double h = ten ? 10.5 - m.second : in(3, 8);
            auto P = [&](double x, double y) { return plus(plus(m, u, x), v, y); };
            if (ten)
                n = squareOfLines(0, 10, 0.3, {});
            const XY a[4] = {P(-span, h), P(-span / 2, 0), P(overlap / 2 - run, 0), P(overlap / 2, 0)};
            if (unit(rng) < 0.5)
                addCubicThrough(n, a[0], a[1], a[2], a[3]);
            else
                addCubicThrough(n, a[3], a[2], a[1], a[0]);
            addCubicThrough(n, P(-overlap / 2, 0), P(run - overlap / 2, 0), P(span / 2, 0), P(span, h));
            if (ten) {
                addProbes(n, rng, 0.2, 9.8, 8, 0.3);
                return n;
            }
            const double y = in(1.5, h - 1);
            addStroke(n, {P(-span - 3, y), P(span + 3, y)});
            break;
        }
        }
        addProbes(n, rng, 1, 99, 10, 0.8);
        return n;
    }
    return Network();
}

// The networks of the kind from seeds 1..count (KR_ISLANDS=n: n seeds).
void expectIslandNetworks(IslandKind kind, unsigned count, const char* what)
{
    if (const char* more = std::getenv("KR_ISLANDS"))
        count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (unsigned seed = 1; seed <= count; ++seed) {
        Network n = islandNetwork(seed, kind);
        if (n.drawn.empty())
            continue;
        nets.push_back(n);
        names.push_back(std::string(what) + " seed " + std::to_string(seed));
    }
    EXPECT_GE(nets.size(), count / 2) << "most seeds draw the kind";
    expectShapelyFacesDrawnAnyWay(nets, names, 2);
}

}  // namespace regionnet

TEST(RegionLookups, AnIslandOfSeveralFacesIsOneHoleOfTheFaceAroundIt)
{
    // Two cubics crossing three times and a line crossing one twice and
    // the other once: an island of four faces, 3.8 to 64 across. The face
    // around it has the island's whole outline as its hole.
    Network n = squareOfLines(0, 100, 3, {{10, 10}, {19, 50}, {41.075, 46.332}, {43.5, 53.9}, {56.45, 46.52}});
    addCubic(n, {35.0, 35.42, 45.3333, 101.264, 55.6667, -5.872, 66.0, 71.504});
    addCubic(n, {33.0, 50.017, 44.3333, 49.4277, 55.6667, 49.9943, 67.0, 51.717});
    addStroke(n, {{59.71, 52.09}, {27.91, 39.56}});
    expectShapelyFacesDrawnAnyWay({n}, {"two cubics and a line"}, 6);
}

TEST(RegionLookups, IslandsOfSeveralFacesAreOneHole)
{
    expectIslandNetworks(IslandKind::severalFaces, 10, "island of several faces");
}

TEST(RegionLookups, ALensWhoseTailADangleCrossesIsAHole)
{
    expectIslandNetworks(IslandKind::crossedTail, 10, "lens with a crossed tail");
}

TEST(RegionLookups, CubicsWhoseEndsRunOverEachOtherKeepTheFaceBeside)
{
    expectIslandNetworks(IslandKind::endsOverEachOther, 6, "ends over each other");
    expectIslandNetworks(IslandKind::endsOverEachOtherInTen, 6, "ends over each other in a square of 10");
}

namespace regionnet {

enum class ClusterKind {
    // Lines crossing one line at points 0.1-0.2 apart, each pair of
    // crossings nearer than two tolerances, and lines across them.
    rowOfJunctions,
    // A line across a square of 10 and a cubic whose control points lie
    // within 0.8 of a point of the line, crossing it twice or more.
    tinyLoopOnALine,
    // An island whose lowest point is the tip of a sharp bend of a cubic,
    // crossed by a second cubic and a line.
    sharpBendIsland,
    // A lens of two cubics, one running on into a tail that a dangle
    // crosses, turned so that the tail is the lowest part of the island.
    tailBelowTheLens,
    // Two cubics closing an island, and a copy of the second turned by a
    // fraction of a degree about a point on it.
    islandWithANearCopy,
    // In the corner of two lines, a cubic running out along a line and
    // back over itself, a second ending on the doubled stretch, a third
    // across the side: the face beside them.
    strokeOverItself,
    // A line across the square, or one ending a little past where a
    // stroke comes in to it, and a cubic or a line coming in to it at 1 to
    // 8 degrees and ending within the tolerance of it, short, on or past.
    endShallowBesideALine,
    // A cubic with a loop of its own, drawn again with its control points
    // the other way round.
    loopedCubicAndItsReverse,
    // Two cubics with a loop each, their tails crossing: an island of two
    // blobs and a bridge between them.
    twoLoopsJoinedByTheirTails,
};

// A cubic with a loop: control points zigzagging across, each moved a
// little, turned by the angle, scaled by the size about the centre.
std::vector<double> loopedCubic(const XY& centre, double angle, double size, const std::function<double(double, double)>& in)
{
    const XY at[4] = {{-1 + in(-0.2, 0.2), in(-0.2, 0.2)},
                      {1.5 + in(-0.3, 0.3), 1 + in(-0.3, 0.3)},
                      {-1.5 + in(-0.3, 0.3), 1 + in(-0.3, 0.3)},
                      {1 + in(-0.2, 0.2), in(-0.2, 0.2)}};
    std::vector<double> xy;
    for (const XY& q : at) {
        const XY r = plus(centre, rotated(q, angle), size);
        xy.push_back(r.first);
        xy.push_back(r.second);
    }
    return xy;
}

// A network of the kind; empty when no draw of the seed gave it.
Network clusterNetwork(unsigned seed, ClusterKind kind)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    for (int attempt = 0; attempt < 200; ++attempt) {
        switch (kind) {
        case ClusterKind::rowOfJunctions: {
            Network n = squareOfLines(0, 100, 3, {});
            const XY c = {in(30, 70), in(30, 70)};
            const double a = in(0, 3.141592653589793);
            const XY u = rotated({1, 0}, a);
            addStroke(n, {plus(c, u, -150), plus(c, u, 150)});
            // Consecutive crossings 0.1-0.2 apart along the base line.
            // Most of them near one direction, so that they cross each
            // other within the row too.
            const int count = 3 + static_cast<int>(unit(rng) * 3);
            const double common = in(0.5, 2.6);
            double along = in(-10, 10);
            for (int i = 0; i < count; ++i) {
                const XY at = plus(c, u, along);
                const XY d = rotated(u, unit(rng) < 0.6 ? common + in(-0.25, 0.25) : in(0.35, 2.8));
                addStroke(n, {plus(at, d, -150), plus(at, d, 150)});
                along += in(0.08, 0.2);
            }
            for (int i = 0, more = static_cast<int>(unit(rng) * 3); i < more; ++i) {
                const XY at = {in(20, 80), in(20, 80)};
                const XY d = rotated({1, 0}, in(0, 3.141592653589793));
                addStroke(n, {plus(at, d, -150), plus(at, d, 150)});
            }
            // Cut to the square's sides, 3 past them, as the cases draw.
            for (size_t k = 4; k < n.drawn.size(); ++k) {
                const XY p = n.drawn[k][0], q = n.drawn[k][1];
                double lo = 0, hi = 1;
                for (int axis = 0; axis < 2; ++axis) {
                    const double p0 = axis ? p.second : p.first, d = (axis ? q.second : q.first) - p0;
                    if (std::fabs(d) < 1e-12)
                        continue;
                    const double t0 = (-3 - p0) / d, t1 = (103 - p0) / d;
                    lo = std::max(lo, std::min(t0, t1));
                    hi = std::min(hi, std::max(t0, t1));
                }
                n.drawn[k] = {plus(p, plus(q, p, -1), lo), plus(p, plus(q, p, -1), hi)};
                n.joined[k] = n.drawn[k];
            }
            addProbes(n, rng, 1, 99, 12, 0.8);
            return n;
        }
        case ClusterKind::tinyLoopOnALine: {
            Network n = squareOfLines(0, 10, 0.3, {});
            const XY c = {in(3, 7), in(3, 7)};
            const XY u = rotated({1, 0}, in(0.3, 1.3) + (unit(rng) < 0.5 ? 0.0 : 1.5707963267948966));
            // Both ends 0.3 past the sides the line crosses.
            double lo = -1e9, hi = 1e9;
            for (int axis = 0; axis < 2; ++axis) {
                const double p0 = axis ? c.second : c.first, d = axis ? u.second : u.first;
                if (std::fabs(d) < 1e-12)
                    continue;
                const double t0 = (-0.3 - p0) / d, t1 = (10.3 - p0) / d;
                lo = std::max(lo, std::min(t0, t1));
                hi = std::min(hi, std::max(t0, t1));
            }
            const XY at = plus(c, u, in(-1, 1));
            std::vector<double> xy;
            for (int i = 0; i < 4; ++i) {
                const XY q = plus(at, {in(-0.4, 0.4), in(-0.4, 0.4)});
                xy.push_back(q.first);
                xy.push_back(q.second);
            }
            const bool cubicFirst = unit(rng) < 0.5;
            const Polyline line = {plus(c, u, lo), plus(c, u, hi)};
            if (cubicFirst)
                addCubic(n, xy);
            addStroke(n, line);
            if (!cubicFirst)
                addCubic(n, xy);
            // Crossing it three times, or twice with an end within the
            // tolerance of it.
            const Polyline samples = cubicSamples(xy);
            const int across = crossings(samples, line);
            const double endGap = std::min(distanceToPolyline(line, xy[0], xy[1]), distanceToPolyline(line, xy[6], xy[7]));
            if (across < 3 && !(across == 2 && endGap < 0.1))
                continue;
            addProbes(n, rng, 0.2, 9.8, 8, 0.3);
            return n;
        }
        case ClusterKind::sharpBendIsland: {
            Network n = squareOfLines(0, 100, 3, {});
            const XY tip = {in(40, 60), in(35, 50)};
            const double s = in(0.6, 1.5);
            // Arms up to either side, the inner control points below the
            // tip and crossed over, as a stroke turned sharply back.
            const XY p0 = plus(tip, rotated({in(25, 40) * s, 0}, in(0.3, 1.2)));
            const XY p3 = plus(tip, rotated({in(25, 45) * s, 0}, in(0.9, 1.8)));
            const XY p1 = plus(tip, {in(-30, -10) * s, in(-8, 2) * s});
            const XY p2 = plus(tip, {in(-10, 5) * s, in(-14, -4) * s});
            addCubicThrough(n, p0, p1, p2, p3);
            const Polyline& bent = n.drawn[4];
            // Its lowest point lies inside its arc: the other strokes cross
            // above it. Sharp there: the points either side lie to one side.
            size_t tipAt = 0;
            for (size_t i = 0; i < bent.size(); ++i)
                if (bent[i].second < bent[tipAt].second)
                    tipAt = i;
            // (Read a twentieth of the curve away, as coarsely as a walk
            // samples it.)
            const size_t w = bent.size() / 20;
            if (tipAt < w || tipAt + w >= bent.size() ||
                (bent[tipAt - w].first - bent[tipAt].first) * (bent[tipAt + w].first - bent[tipAt].first) <= 0)
                continue;
            const double low = bent[tipAt].second;
            const XY m = {tip.first + in(-3, 8) * s, low + in(4, 12) * s};
            const double ya[4] = {in(-2, 2), in(-6, 6), in(-6, 6), in(-2, 2)};
            addCubic(n, cubicGraph(m, in(-0.4, 0.4), s, -25, 25, ya));
            if (crossings(n.drawn[4], n.drawn[5]) < 2)
                continue;
            const XY d = rotated({1, 0}, in(0.3, 2.8));
            const XY at = plus(m, {in(-4, 4) * s, in(-3, 6) * s});
            addStroke(n, {plus(at, d, -in(12, 30) * s), plus(at, d, in(12, 30) * s)});
            if (crossings(n.drawn[6], n.drawn[4]) + crossings(n.drawn[6], n.drawn[5]) < 2)
                continue;
            // Lowest of the island's strokes: the bend's tip.
            double others = 1e9;
            for (size_t k : {size_t(5), size_t(6)})
                for (const XY& q : n.drawn[k])
                    others = std::min(others, q.second);
            if (others < low + 1)
                continue;
            addProbes(n, rng, 1, 99, 10, 0.8);
            return n;
        }
        case ClusterKind::islandWithANearCopy: {
            Network n = squareOfLines(0, 100, 3, {});
            const XY centre = {in(40, 60), in(40, 60)};
            const double angle = in(0, 6.283185307179586), size = in(0.6, 1.4);
            auto L = [&](double x, double y) { return plus(centre, rotated({x, y}, angle), size); };
            // A bow and a stroke with an S across it, crossing it twice or more.
            addCubicThrough(n, L(-20, in(-3, 3)), L(-8, in(8, 16)), L(8, in(8, 16)), L(20, in(-3, 3)));
            addCubicThrough(n, L(in(-24, -18), in(-6, 0)), L(-6, in(-12, -4)), L(6, in(14, 24)),
                            L(in(18, 24), in(2, 8)));
            if (crossings(n.drawn[4], n.drawn[5]) < 2)
                continue;
            // The copy, turned about a point of the second stroke.
            const std::vector<double> b = n.cubics[5];
            const XY pivot = n.drawn[5][static_cast<size_t>(in(0.1, 0.9) * 400)];
            const double turn = (unit(rng) < 0.5 ? -1 : 1) * in(0.2, 1.0) * 3.141592653589793 / 180;
            std::vector<double> copy;
            for (size_t i = 0; i < b.size(); i += 2) {
                const XY q = plus(pivot, rotated(plus({b[i], b[i + 1]}, pivot, -1), turn));
                copy.push_back(q.first);
                copy.push_back(q.second);
            }
            addCubic(n, copy);
            addProbes(n, rng, 1, 99, 10, 0.8);
            return n;
        }
        case ClusterKind::endShallowBesideALine: {
            Network n = squareOfLines(0, 100, 3, {});
            const XY c = {in(35, 65), in(35, 65)};
            const XY u = rotated({1, 0}, in(0, 3.141592653589793));
            const XY normal = {-u.second, u.first};
            // Where the stroke comes in, and how far short of the line (or
            // past it) its end stops; now and then the line itself ends a
            // little past there, or before.
            const double along = in(-15, 15);
            const XY foot = plus(c, u, along);
            const bool lineEnds = unit(rng) < 0.3;
            const double r = unit(rng);
            const double gap = r < 0.1 ? 0 : r < 0.75 ? in(0.005, 0.098) : -in(0.005, 0.098);
            // Clear of the six degrees where an end starts to run along
            // the line.
            const double degrees = unit(rng) < 0.75 ? in(1, 5.2) : in(6.2, 8), radians = degrees * 3.141592653589793 / 180;
            const XY w = rotated(u, radians);
            // A line ending past the foot reaches the end's line run on
            // this far past it; it ends well short of there or well past.
            const double runOn = gap > 0 ? gap / std::tan(radians) : 0;
            const double past = unit(rng) < 0.5 ? in(-0.3, 0.6 * runOn) : 1.4 * runOn + in(0.1, 2);
            addStroke(n, {plus(c, u, -150), lineEnds ? plus(foot, u, past) : plus(c, u, 150)});
            // Coming in from below the line (the normal's far side), along
            // w, from outside the square: it closes a face there.
            const XY end = plus(foot, normal, -gap);
            const XY back = {-w.first, -w.second};
            if (unit(rng) < 0.4) {
                addStroke(n, {plus(end, back, 150), end});
            } else {
                const double run = in(8, 30);
                const XY p2 = plus(end, back, run * in(0.3, 0.6));
                const XY p1 = plus(plus(p2, back, run * in(0.2, 0.5)), normal, -in(3, 20));
                const XY p0 = plus(plus(p1, back, in(-60, 60)), normal, -150);
                addCubicThrough(n, p0, p1, p2, end);
            }
            addProbes(n, rng, 1, 99, 10, 0.5);
            return n;
        }
        case ClusterKind::loopedCubicAndItsReverse: {
            Network n = squareOfLines(0, 100, 3, {});
            const std::vector<double> c =
                loopedCubic({in(30, 70), in(30, 70)}, in(0, 6.283185307179586), in(5, 25), in);
            addCubic(n, c);
            std::vector<double> back;
            for (size_t i = c.size(); i >= 2; i -= 2) {
                back.push_back(c[i - 2]);
                back.push_back(c[i - 1]);
            }
            addCubic(n, back);
            addProbes(n, rng, 1, 99, 10, 0.5);
            return n;
        }
        case ClusterKind::twoLoopsJoinedByTheirTails: {
            Network n = squareOfLines(0, 100, 3, {});
            const XY centre = {in(35, 65), in(35, 65)};
            // Upright now and then: the tails and the bridge between the
            // loops are the lowest part of the island.
            const double angle = unit(rng) < 0.5 ? in(-0.4, 0.4) : in(0, 6.283185307179586), size = in(5, 20);
            const XY u = rotated({1, 0}, angle);
            addCubic(n, loopedCubic(centre, angle + in(-0.3, 0.3), size, in));
            addCubic(n, loopedCubic(plus(centre, u, size * in(1.4, 1.9)), angle + in(-0.3, 0.3), size * in(0.3, 1.2), in));
            if (crossings(n.drawn[4], n.drawn[5]) < 1)
                continue;
            addProbes(n, rng, 1, 99, 10, 0.5);
            return n;
        }
        case ClusterKind::strokeOverItself: {
            Network n;
            for (const std::vector<double>& s : {std::vector<double>{10, -0.3, 10, 10.3}, std::vector<double>{10.3, 10, -0.3, 10}})
                addStroke(n, {{s[0], s[1]}, {s[2], s[3]}});
            const double y = in(9.0, 9.85), turnAt = in(0.5, 2), back = in(3, 6);
            // Out from above the line to turnAt and back along it to back;
            // the last three control points on the line.
            addCubic(n, {in(3.5, 5), y + in(0.1, 0.4), in(3, 4.5), y, turnAt, y, back, y});
            // Ending on the doubled stretch, coming up from below.
            const double end = in(turnAt + 1.5, back - 0.3);
            addCubic(n, {in(7, 9), in(3, 6), in(3, 6), in(6, 8.5), in(0, 1.5), y, end, y});
            addCubic(n, {in(10.5, 12), in(2.5, 4.5), in(10, 11.5), in(3, 4.5), in(4.5, 6), in(5, 6.5), in(4, 5.5),
                         in(5.5, 7)});
            if (crossings(n.drawn[4], n.drawn[0]) != 1 || crossings(n.drawn[4], n.drawn[3]) < 1 ||
                crossings(n.drawn[3], n.drawn[2]) > 0)
                continue;
            addProbes(n, rng, 0.2, 9.8, 8, 0.3);
            return n;
        }
        case ClusterKind::tailBelowTheLens: {
            Network n = squareOfLines(0, 100, 3, {});
            const XY centre = {in(40, 60), in(45, 65)};
            // The tail runs along +x before the turn: turned by about -90
            // degrees it points down.
            // The lens above, the tail hooking down past it and back up.
            const double angle = in(-0.5, 0.5), size = in(0.6, 1.4);
            const double len = in(14, 22), h = in(3, 8), tail = in(6, 15);
            auto L = [&](double x, double y) { return plus(centre, rotated({x, y}, angle), size); };
            const double ya[4] = {-in(0.5, 2), h, h, -in(0.5, 2)};
            addCubic(n, cubicGraph(centre, angle, size, -len, len, ya));
            addCubicThrough(n, L(-len - 3, in(-1, 1)), L(0, in(-2, 0)), L(len + 1.4 * tail, -in(4, 10)),
                            L(len + 0.6 * tail, in(1, 5)));
            if (crossings(n.drawn[4], n.drawn[5]) != 2)
                continue;
            const Polyline& b = n.drawn[5];
            size_t bottom = 0;
            for (size_t i = 0; i < b.size(); ++i)
                if (b[i].second < b[bottom].second)
                    bottom = i;
            if (bottom + 20 >= b.size())
                continue;
            const size_t at = bottom + 5 + static_cast<size_t>(in(0.2, 0.7) * static_cast<double>(b.size() - bottom - 10));
            const XY along = plus(b[at + 1], b[at], -1);
            const double l = std::hypot(along.first, along.second);
            const XY d = rotated({along.first / l, along.second / l}, in(0.4, 2.7));
            const XY s0 = plus(b[at], d, -in(0.3, 3.0));
            const double reach = in(4, 16);
            addCubicThrough(n, s0, plus(s0, d, reach / 3), plus(s0, d, 2 * reach / 3), plus(s0, d, reach));
            if (crossings(n.drawn[6], n.drawn[5]) != 1 || crossings(n.drawn[6], n.drawn[4]) != 0)
                continue;
            // The island's lowest point on the tail, between the lens and
            // the dangle's crossing.
            auto crossedAt = [&](const Polyline& other) {
                std::vector<size_t> at;
                double f = 0;
                for (size_t i = 0; i + 1 < b.size(); ++i)
                    for (size_t j = 0; j + 1 < other.size(); ++j)
                        if (segmentsCross(b[i], b[i + 1], other[j], other[j + 1], f))
                            at.push_back(i);
                return at;
            };
            const std::vector<size_t> lens = crossedAt(n.drawn[4]), dangle = crossedAt(n.drawn[6]);
            size_t lowest = 0;
            for (size_t i = 0; i < b.size(); ++i)
                if (b[i].second < b[lowest].second)
                    lowest = i;
            bool below = lens.size() == 2 && dangle.size() == 1 && lowest > lens[1] + 1 && lowest < dangle[0];
            for (size_t k : {size_t(4), size_t(6)})
                for (const XY& q : n.drawn[k])
                    below = below && q.second > b[lowest].second;
            if (!below)
                continue;
            addProbes(n, rng, 1, 99, 10, 0.8);
            return n;
        }
        }
    }
    return Network();
}

// The networks of the kind from the kept seeds and seeds 1..count
// (KR_CLUSTERS=n: n seeds; KR_CLUSTER_SEEDS=a,b,..: those alone), each drawn
// in several orders and directions and at 10^6.
void expectClusterNetworks(ClusterKind kind, unsigned count, const char* what, const std::vector<unsigned>& kept = {})
{
    if (const char* more = std::getenv("KR_CLUSTERS"))
        count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    std::vector<unsigned> seeds = kept;
    for (unsigned seed = 1; seed <= count; ++seed)
        if (std::find(kept.begin(), kept.end(), seed) == kept.end())
            seeds.push_back(seed);
    if (const char* only = std::getenv("KR_CLUSTER_SEEDS")) {
        seeds.clear();
        for (const char* at = only; *at;) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(at, &end, 10);
            if (end == at)
                break;
            seeds.push_back(static_cast<unsigned>(v));
            at = *end ? end + 1 : end;
        }
        count = static_cast<unsigned>(seeds.size());
    }
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (unsigned seed : seeds) {
        Network n = clusterNetwork(seed, kind);
        if (n.drawn.empty())
            continue;
        nets.push_back(n);
        names.push_back(std::string(what) + " seed " + std::to_string(seed));
    }
    EXPECT_GE(nets.size(), count / 2) << "most seeds draw the kind";
    expectShapelyFacesDrawnAnyWay(nets, names, 2);
}

}  // namespace regionnet

TEST(RegionLookups, RowsOfJunctionsAlongALineKeepTheFacesInAnyDrawingOrder)
{
    // Seed 574: junctions of the row 0.5 to 0.6 apart, the stretches from
    // one read where they leave the turn circle, beside the next, where
    // they come together to meet there: in three of four drawings three
    // probes of a face of 2,077 found none.
    expectClusterNetworks(ClusterKind::rowOfJunctions, 8, "row of junctions", {574});
}

TEST(RegionLookups, ALineThroughAJunctionOfCrossingsEitherSideOfItJoinsIt)
{
    // Seed 86 of the rows: six lines crossing within 0.7 of one point make
    // junctions of several crossings each, one of them 0.04 off a line that
    // crosses none of its crossings but passes between them. Left out of
    // that junction, the line ran across the stretches drawn to it, and the
    // face below the row took in the one of 182.5 beside it.
    Network n = squareOfLines(0, 100, 3,
                              {{90.508617596694506, 72.460303721269185}, {53.540826503372102, 73.95908203085159},
                               {64.353441039520447, 7.4724245728804517}, {97.792756544191391, 43.791926787900294},
                               {30.257751187753623, 31.196027520981072}, {1.7229907379712386, 51.165279123268135},
                               {68.017692793098732, 45.292438890324107}, {96.478457857231277, 7.0685473428525345},
                               {19.581338071492635, 32.308861106193795}, {6.2490944711951917, 24.440182744985353},
                               {91.95081609588739, 31.838879851335179}, {68.313148791680831, 34.877085233847666},
                               {82.35, 52.9}});
    addStroke(n, {{-3, 39.552867129421159}, {103, 78.774233271067345}});
    addStroke(n, {{103, 65.654587523593392}, {-3.0000000000000284, 66.388166505337765}});
    addStroke(n, {{103, 50.01372702781574}, {-3, 98.787020060614068}});
    addStroke(n, {{103, 43.92488313063766}, {10.604408539374987, 103}});
    addStroke(n, {{103, 25.658099380947647}, {37.048566737117625, 102.99999999999999}});
    addStroke(n, {{103, 38.243009524602712}, {23.131297668620221, 103.00000000000001}});
    expectShapelyFacesDrawnAnyWay({n}, {"row of junctions seed 86"}, 6);
}

TEST(RegionLookups, ATinyLoopedCubicOnALineKeepsTheLinesSidesApart)
{
    // Seeds 573, 676, 918 and 961: a cubic within 0.07 of the line, which
    // the kernel's near places of the pair, and the cubic's own crossings,
    // put in other junctions as the curves came in another order or ran
    // the other way. Seed 720: the cubic touches the line, a lens 0.003
    // high, then ends 0.05 below it half a unit on; where the stretches to
    // the touch leave the circle about the end's junction, the cubic is in
    // the lens, above the line, and the sliver below took in both sides.
    // Seed 297: the cubic's loop crosses itself 0.065 beside the line and
    // keeps within half a unit of there; the two passes of that crossing
    // went into one use, and the stretch from the cubic's start passed the
    // junction without meeting it: the line's two sides were one face.
    // Seeds 4613 and 8815: loops whose knots lie on the line and which keep
    // within 0.19 of them, inside the junction; taken as two passes, the
    // face below the line was lost. Seed 1426: two junctions of the line
    // and the cubic 0.04 apart, five stretches between them; the loop and
    // the short stretch beside it, each further off the chord than the
    // chord is long, were read as one way out, and in some drawings the
    // walk took the wrong one and found no face below the line.
    expectClusterNetworks(ClusterKind::tinyLoopOnALine, 10, "tiny loop on a line",
                          {573, 676, 918, 961, 720, 297, 4613, 8815, 1426});
}

TEST(RegionLookups, ATinyLensOfACubicOverALineKeepsTheLinesSidesApartInAnyDrawingOrder)
{
    // Seed 80 of the tiny loops: the cubic crosses the line twice 0.1
    // apart and keeps within 0.03 of it between, a lens too thin to stray
    // from the line. The junction took the crossing recorded first and
    // left the cubic there across the line; drawn the other way round, the
    // line's two sides were one face.
    Network n = squareOfLines(0, 10, 0.3, {{3.7873425845821878, 3.2462796441651767},
                                           {4.11508020226713, 4.5949319013492476},
                                           {2.2291834926758543, 4.2299686844414142},
                                           {9.6758518568729013, 1.6811013755359214},
                                           {8.5404933849239146, 7.1684470179998199},
                                           {9.2242662949202359, 4.9262085555801152},
                                           {6.0054289697496497, 5.7527764471523319},
                                           {5.848023433105487, 7.9093329770854437}});
    addStroke(n, {{-0.29999999999999982, -0.056623680522925657}, {10.300000000000001, 5.8752782844249332}});
    addCubic(n, {5.6563498356661146, 3.4467846493186372, 5.1162972079003763, 2.7476985902488282, 5.1839589199170435,
                 3.1016352313370104, 5.7018110139380749, 3.4156643268923039});
    expectShapelyFacesDrawnAnyWay({n}, {"a tiny lens of a cubic over a line"}, 6);
}

TEST(RegionLookups, ACubicLoopingBackToItsStartOnALineKeepsTheLinesSidesApart)
{
    // The cubic starts on the line and loops back to that junction from
    // across it, 0.3 across in all: the loop's two ends lie either side
    // of the line, read by their tangents.
    Network n = squareOfLines(0, 10, 0.3, {{4.7313820895475338, 2.2502894728207261},
                                           {8.4455498021116959, 6.4492224327353149},
                                           {3.0354417830504112, 5.4036835008167117},
                                           {7.4191489608959342, 8.008965464342138}});
    addStroke(n, {{7.4497837307637162, -0.3}, {2.3382638947112886, 10.3}});
    addCubic(n, {3.9502642175455702, 6.9619194322561837, 3.9957289008905752, 7.171627747002562, 3.5098767800197979,
                 6.8144837819749533, 4.0222119631517357, 7.0204129789505689});
    expectShapelyFacesDrawnAnyWay({n}, {"a cubic looping back to its start on a line"}, 2);
}

TEST(RegionLookups, AnIslandWhoseLowestPointIsASharpBendIsOneHole)
{
    expectClusterNetworks(ClusterKind::sharpBendIsland, 8, "island with a sharp bend lowest");
}

TEST(RegionLookups, ALensWhoseTailIsItsLowestPartIsAHole)
{
    expectClusterNetworks(ClusterKind::tailBelowTheLens, 8, "lens with its tail lowest");
}

TEST(RegionLookups, AnIslandWhoseStrokeHasANearCopyIsOneHole)
{
    expectClusterNetworks(ClusterKind::islandWithANearCopy, 8, "island with a near copy");
}

// Seed 5 in other orders: the second cubic runs in along the first pass to
// end on it, and meets it at that end alone.
TEST(RegionLookups, AStrokeRunningBackOverItselfKeepsTheFaceBeside)
{
    expectClusterNetworks(ClusterKind::strokeOverItself, 8, "stroke over itself");
}

TEST(RegionLookups, ACubicRunningBackOverItselfHasBothPassesInTheJunctionOnTheStretch)
{
    // The first cubic runs out along y = 9.6 and back over itself; the
    // second ends on the doubled stretch, meeting it by the tip. Each pass
    // of the first is in that junction, so the walk round the face beside
    // them turns onto the second there, not back along the other pass.
    Network n;
    addStroke(n, {{10, -0.3}, {10, 10.3}});
    addStroke(n, {{10.3, 10}, {-0.3, 10}});
    addCubic(n, {4.2772288225913613, 9.9680810080360516, 4.2437203663498888, 9.6085749343807425, 1.7041362551861425,
                 9.6085749343807425, 3.2784024309227879, 9.6085749343807425});
    addCubic(n, {7.5460999547685752, 3.1777295913802206, 5.0115841242099242, 7.4826637920331827, 1.0074811376704977,
                 9.6085749343807425, 3.016866715048196, 9.6085749343807425});
    addCubic(n, {11.117681818766714, 2.8951017873050482, 10.434444465916096, 3.2131801994920881, 5.6749717090348133,
                 5.6188082679295768, 4.0512569650373029, 6.4360449752130586});
    n.probes = {{6.0938078572767633, 9.3827423247994375}, {8.9403044466934247, 3.0697290649985081},
                {1.0027808510199943, 9.0018688112769336}};
    expectShapelyFacesDrawnAnyWay({n}, {"a cubic back over itself, a second ending by its tip"}, 2);
}

TEST(RegionLookups, APassBackAlongAStretchIsReadBesideTheCurveEndingOnIt)
{
    // Seeds 19 and 172 of the strokes over themselves: the first cubic
    // starts within the gap of the top side and runs out along y = 9.68
    // and back; the second ends on the doubled stretch. The junction there
    // holds both passes, its point 0.02 above the lower one and the end:
    // the pass back, a loop to that junction, is read where it leaves the
    // same circle as the end, so the walk round the face below turns onto
    // the end before the pass back. In seed 41 the second ends on the pass
    // back 0.006 short of the first's end, which lies within the gap of
    // the first pass.
    std::vector<Network> nets;
    const std::vector<std::vector<std::vector<double>>> cubics = {
        {{4.2520662114143031, 9.9145015083834824, 3.6188142739123563, 9.6831785161933475, 0.54253096943111001,
          9.6831785161933475, 3.5014990768825935, 9.6831785161933475},
         {7.2216254344030562, 4.8729702852420722, 3.9759615008534479, 7.8522481770255759, 0.003032139656928078,
          9.6831785161933475, 2.9963130019227169, 9.6831785161933475},
         {10.668181061324614, 4.4771735571241198, 10.875657047842665, 3.5625290556119937, 4.9177995723010737,
          6.311915572207873, 5.1153693186175433, 6.5779508133652271}},
        {{4.65871533156644, 9.9426177408919933, 3.6915602116587651, 9.6806062942924047, 1.1730346681531172,
          9.6806062942924047, 4.7967030732717832, 9.6806062942924047},
         {8.6245707509380658, 3.816428464536477, 5.640176726390207, 7.8827422524183683, 0.21478114773698748,
          9.6806062942924047, 3.6630005896772966, 9.6806062942924047},
         {10.958990627414632, 2.6417586074257677, 10.215083842893518, 3.1262892316851034, 5.2964569289600281,
          5.6733636789229793, 4.7660074566778201, 6.5736372717296705}},
        {{4.5393634267828951, 10.038034847185003, 3.5558530010571689, 9.7733782669982467, 1.8105220544576299,
          9.7733782669982467, 3.2992137724211803, 9.7733782669982467},
         {8.6041759885262561, 3.258358750126396, 4.2440287395939738, 7.6008713390475426, 0.368653703097088,
          9.7733782669982467, 3.2934065067592413, 9.7733782669982467},
         {11.056844875077644, 4.026005809517482, 10.248824623395663, 3.9312659491353577, 5.1984956913475022,
          5.2543943290355806, 4.7969241245682852, 6.6780604822612322}},
    };
    const std::vector<std::vector<std::pair<double, double>>> probes = {
        {{9.3952953653058717, 6.9416160000379978}, {8.4156972044972793, 7.7118440029156217},
         {3.4183832063958342, 6.6229998999328901}},
        {{4.8487066679746267, 8.6588185228083354}, {3.8819999014454214, 7.1400473176075749},
         {9.4362299216853405, 2.8487185543931037}},
        {{8.0955890822691892, 7.6058102458449151}, {5.0748359346247858, 7.3273205747714565},
         {2.6101469819165386, 6.3722450813163229}},
    };
    for (size_t k = 0; k < cubics.size(); ++k) {
        Network n;
        addStroke(n, {{10, -0.3}, {10, 10.3}});
        addStroke(n, {{10.3, 10}, {-0.3, 10}});
        for (const std::vector<double>& c : cubics[k])
            addCubic(n, c);
        n.probes = probes[k];
        nets.push_back(n);
    }
    expectShapelyFacesDrawnAnyWay(nets, {"stroke over itself seed 19", "stroke over itself seed 172", "stroke over itself seed 41"}, 2);
}

TEST(RegionLookups, AnEndStartingBesideADoubledStretchMeetsItNowhereOnTheWayIn)
{
    // Seed 91 of the strokes over themselves: the second cubic runs in
    // along y = 9.84 under the first one's pass back and ends 0.002 below
    // it, drawing away from it going in: it starts beside the stretch and
    // closes no face. On the way in it comes within the tolerance of the
    // first by the first's tip, where a junction closed the face.
    Network n;
    addStroke(n, {{10, -0.3}, {10, 10.3}});
    addStroke(n, {{10.3, 10}, {-0.3, 10}});
    addCubic(n, {4.8940908250259234, 10.079679602214782, 3.8083048414177805, 9.8421664761544321, 1.2171211977241398,
                 9.8421664761544321, 4.7104955531865125, 9.8421664761544321});
    addCubic(n, {8.4997091426071005, 3.8596466607046294, 4.183783646645538, 6.4915186873359412, 0.69015662281638523,
                 9.8421664761544321, 3.2603782057505821, 9.8421664761544321});
    addCubic(n, {10.651234197433553, 3.1750400561405976, 10.692753294032372, 3.7899951331494321, 5.2779637074846217,
                 5.9845411677598603, 4.907722941686691, 5.5585269607845218});
    n.probes = {{6.4361923405425072, 7.5293807731714946}, {5.0312119510802713, 9.5013452388560999},
                {1.6354783848136845, 1.5160564290477188}};
    expectShapelyFacesDrawnAnyWay({n}, {"stroke over itself seed 91"}, 2);
}

TEST(RegionLookups, AnEndComingInShallowToALineWithinTheToleranceMeetsIt)
{
    expectClusterNetworks(ClusterKind::endShallowBesideALine, 20, "end shallow beside a line");
}

TEST(RegionLookups, ALoopedCubicDrawnAgainReversedIsOneHole)
{
    expectClusterNetworks(ClusterKind::loopedCubicAndItsReverse, 10, "looped cubic and its reverse");
}

TEST(RegionLookups, AnIslandOfTwoLoopsJoinedByTheirTailsIsAHoleWhole)
{
    expectClusterNetworks(ClusterKind::twoLoopsJoinedByTheirTails, 10, "two loops joined by their tails");
}

TEST(RegionLookups, AnEndOnALineFarFromTheOriginMeetsIt)
{
    // A cubic ending on a line, 2e-15 off it, at 5.8 degrees: at 10^6 the
    // end lies a few units of the last place off the line, and the check
    // bridged it along a direction made of rounding, missing the line.
    Network n = squareOfLines(0, 100, 3, {{93.485585922720581, 6.5718180852563251}, {72.762613206279844, 63.914062581288338},
                                          {30.5, 20.5}});
    addStroke(n, {{42.467180777783263, -87.730313944665951}, {39.963061984081044, 52.724975556807621}});
    addCubic(n, {211.47726303083587, 23.232843549223201, 58.373641369079643, 45.22547782534965, 40.393227620588135,
                 48.28908795398025, 39.984702630411242, 51.511158044255254});
    expectShapelyFacesDrawnAnyWay({n}, {"an end on a line"}, 2);
}

TEST(RegionLookups, AStrokeStartingBesideALineMeetsItWhereTheLineItRunsOutAlongReachesIt)
{
    // A line across the square and a stroke starting 0.08 above it, out
    // through the right side. At 3 degrees the line the stroke's start runs
    // out along reaches the line 1.5 further on: the stroke stops short of
    // it there, and the gap closes the sliver between them, as at 20
    // degrees. Where the line begins only 0.5 before the stroke's start,
    // the stroke starts beside it: the sliver is open at its start and
    // part of the face above.
    std::vector<Network> nets;
    std::vector<std::string> names;
    for (const double degrees : {3.0, 20.0}) {
        for (const bool lineBeginsBeside : {false, true}) {
            if (degrees > 10 && lineBeginsBeside)
                continue;
            const double slope = std::tan(degrees * 3.141592653589793 / 180);
            const double x0 = 100 - 3.5 / slope;
            Network n = squareOfLines(0, 100, 3, {{50, 80}, {99, 50.5}, {50, 20}});
            addStroke(n, {{lineBeginsBeside ? x0 - 0.5 : -3, 50}, {103, 50}});
            addStroke(n, {{x0, 50.08}, {103, 50.08 + (103 - x0) * slope}});
            nets.push_back(n);
            names.push_back("a stroke starting beside a line at " + std::to_string(degrees) + " degrees" +
                            (lineBeginsBeside ? ", the line beginning beside it" : ""));
        }
    }
    expectShapelyFacesDrawnAnyWay(nets, names, 2);
}
