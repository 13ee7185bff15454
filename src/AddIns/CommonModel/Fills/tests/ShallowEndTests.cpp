// Random scenes of a stroke whose end comes in to a line at a few degrees
// or less and stops short of it, on it or past it, at scales from 1 to
// 10^6 and far from the origin, the gap itself not scaled: each probe's
// face against shapely's faces of the same strokes (tests/shapely_faces.py
// closes the gaps below the tolerance as the curve model does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SegmentLayer.h"
#include "ShapelyFaces.h"

using namespace epCommonModel;
using namespace fillstest;

namespace shallowends {

using XY = std::pair<double, double>;
using Polyline = std::vector<XY>;

XY plus(const XY& a, const XY& d, double f = 1.0) { return {a.first + f * d.first, a.second + f * d.second}; }
XY rotated(const XY& v, double a)
{
    return {std::cos(a) * v.first - std::sin(a) * v.second, std::sin(a) * v.first + std::cos(a) * v.second};
}

double distanceToPolyline(const Polyline& s, const XY& p)
{
    double best = HUGE_VAL;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const double ax = s[i].first, ay = s[i].second, dx = s[i + 1].first - ax, dy = s[i + 1].second - ay;
        const double t = std::clamp(((p.first - ax) * dx + (p.second - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(ax + t * dx - p.first, ay + t * dy - p.second));
    }
    return best;
}

struct Scene {
    std::string name;
    // Lines as two points; cubics as their control points, given to shapely
    // sampled, ever more finely towards the end so that its last step runs
    // along the end's direction.
    std::vector<Polyline> lines;
    std::vector<std::vector<double>> cubics;
    std::vector<XY> probes;

    std::vector<Polyline> strokes() const
    {
        std::vector<Polyline> out = lines;
        for (const std::vector<double>& c : cubics) {
            Polyline s;
            for (int k = 0; k <= 600; ++k) {
                const double f = 1 - (1 - k / 600.0) * (1 - k / 600.0), v = 1 - f;
                const double w[4] = {v * v * v, 3 * v * v * f, 3 * v * f * f, f * f * f};
                s.emplace_back(w[0] * c[0] + w[1] * c[2] + w[2] * c[4] + w[3] * c[6],
                               w[0] * c[1] + w[1] * c[3] + w[2] * c[5] + w[3] * c[7]);
            }
            out.push_back(s);
        }
        return out;
    }
};

// A square of 100 (sides running 3 past the corners) and a line across it
// at any angle; a stroke from outside the square, below the line, whose
// end comes in to it at 0.1 to 8 degrees and stops short of it within the
// tolerance, well beyond it, on it or a little past; now and then the line
// ends a little past the end's foot, short of where the end's line run on
// reaches it, or well past there. All but the gap scaled, then moved.
Scene shallowEndScene(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const double scales[3] = {1, 1e3, 1e6};
    const double s = scales[static_cast<size_t>(unit(rng) * 3) % 3];
    const XY moved = unit(rng) < 0.3 ? XY{1e6, -1e6} : XY{0, 0};
    auto at = [&](const XY& q) { return plus(moved, q, s); };
    Scene n;
    const double sides[4][4] = {{-3, 0, 103, 0}, {100, -3, 100, 103}, {103, 100, -3, 100}, {0, 103, 0, -3}};
    for (const auto& a : sides)
        n.lines.push_back({at({a[0], a[1]}), at({a[2], a[3]})});
    const XY c = {in(35, 65), in(35, 65)};
    // Now and then within 25 degrees of upright: a line up from a point
    // below the gap then meets the line well past the gap's foot.
    const XY u = rotated({1, 0}, unit(rng) < 0.3 ? 1.5707963267948966 + in(-0.44, 0.44) : in(0, 3.141592653589793));
    const XY normal = {-u.second, u.first};
    const double r = unit(rng);
    // In page units, not scaled: the tolerance is one length everywhere.
    const double gap = r < 0.1 ? 0 : r < 0.7 ? in(0.005, 0.095) : r < 0.85 ? in(0.15, 0.4) : -in(0.005, 0.095);
    const double a = unit(rng), degrees = a < 0.6 ? in(0.1, 1.5) : a < 0.8 ? in(1.5, 4) : in(4, 8);
    const double radians = degrees * 3.141592653589793 / 180;
    const XY w = rotated(u, radians);
    const double runOn = gap > 0 ? gap / std::tan(radians) : 0;
    // The foot, and the end the gap below it (in the unscaled frame).
    const XY foot = plus(c, u, in(-15, 15));
    const XY end = plus(foot, normal, -gap / s);
    const bool lineEnds = gap > 0 && gap < 0.1 && unit(rng) < 0.3;
    const double past = unit(rng) < 0.5 ? in(0.02, 0.6) * runOn : 1.5 * runOn + in(0.1, 2) * s;
    n.lines.push_back({at(plus(c, u, -150)), lineEnds ? at(plus(foot, u, past / s)) : at(plus(c, u, 150))});
    const XY back = {-w.first, -w.second};
    if (unit(rng) < 0.4) {
        n.lines.push_back({at(plus(end, back, 150)), at(end)});
    } else {
        // Bending away from the line going in, so that it comes in shallow
        // only over its last stretch.
        const double run = in(8, 30);
        const XY p2 = plus(end, back, run * in(0.3, 0.6));
        const XY p1 = plus(plus(p2, back, run * in(0.2, 0.5)), normal, -in(3, 20));
        const XY p0 = plus(plus(p1, back, in(-60, 60)), normal, -150);
        std::vector<double> cubic;
        for (const XY& q : {at(p0), at(p1), at(p2)}) {
            cubic.push_back(q.first);
            cubic.push_back(q.second);
        }
        // The end exactly where the gap puts it, far from the origin too.
        const XY e = plus(plus(moved, foot, s), normal, -gap);
        cubic.push_back(e.first);
        cubic.push_back(e.second);
        n.cubics.push_back(cubic);
    }
    if (n.cubics.empty()) {
        n.lines.back().back() = plus(plus(moved, foot, s), normal, -gap);
    }
    // Probes over the square and a few either side of the end, clear of
    // the strokes.
    const std::vector<Polyline> strokes = n.strokes();
    std::vector<XY> tries;
    for (int i = 0; i < 60; ++i)
        tries.push_back(at({in(1, 99), in(1, 99)}));
    for (int i = 0; i < 20; ++i)
        tries.push_back(at(plus(plus(foot, u, in(-12, 12)), normal, in(-4, 4))));
    // Straight below and above the gap, whose lines up pass between the
    // end and the line.
    const XY gapAt = plus(plus(moved, foot, s), normal, -gap * in(0.2, 0.8));
    for (const double way : {-1.0, 1.0})
        for (int i = 0; i < 3; ++i)
            tries.insert(tries.begin(), {gapAt.first, gapAt.second + way * in(0.5, 6) * s});
    for (const XY& q : tries) {
        bool clear = q.first > moved.first && q.first < moved.first + 100 * s && q.second > moved.second &&
                     q.second < moved.second + 100 * s;
        for (const Polyline& p : strokes)
            clear = clear && distanceToPolyline(p, q) >= 0.4 * s;
        if (clear && n.probes.size() < 16)
            n.probes.push_back(q);
    }
    std::ostringstream name;
    name << "seed " << seed << ": " << degrees << " degrees, " << gap << " short" << (lineEnds ? ", the line ending" : "")
         << (n.cubics.empty() ? ", straight" : ", cubic") << ", at scale " << s << (moved.first != 0 ? ", moved" : "");
    n.name = name.str();
    return n;
}

// Shapely's face area under each probe of each scene, in order (-1 for
// none); false when the interpreter or shapely is missing.
bool shapelyAreas(const std::vector<Scene>& scenes, std::vector<double>& areas, std::string& error)
{
    std::ostringstream text;
    for (const Scene& n : scenes)
        writeShapelyScene(text, n.strokes(), n.probes);
    return fillstest::shapelyAreas(text.str(), areas, error);
}

// Each scene drawn as given and with every stroke the other way round in
// the other order; each probe found where shapely finds a face, with its
// area less its holes, and inside the region found.
void expectShapelyFaces(const std::vector<Scene>& scenes)
{
    std::vector<double> want;
    std::string error;
    if (!shapelyAreas(scenes, want, error))
        GTEST_SKIP() << "/usr/bin/python3 with shapely is missing";
    ASSERT_TRUE(error.empty()) << error;
    size_t at = 0;
    for (const Scene& n : scenes) {
        ASSERT_LE(at + n.probes.size(), want.size());
        for (const bool reversed : {false, true}) {
            Layer l;
            std::vector<std::vector<double>> strokes;
            for (const Polyline& s : n.lines)
                strokes.push_back({s[0].first, s[0].second, s[1].first, s[1].second});
            strokes.insert(strokes.end(), n.cubics.begin(), n.cubics.end());
            if (reversed) {
                std::reverse(strokes.begin(), strokes.end());
                for (std::vector<double>& s : strokes)
                    for (size_t i = 0; i < s.size() / 2; i += 2) {
                        std::swap(s[i], s[s.size() - 2 - i]);
                        std::swap(s[i + 1], s[s.size() - 1 - i]);
                    }
            }
            for (const std::vector<double>& s : strokes) {
                if (s.size() == 4)
                    l.line(s[0], s[1], s[2], s[3]);
                else
                    l.cubic(s.data());
            }
            l.enable();
            l.settle();
            for (size_t k = 0; k < n.probes.size(); ++k) {
                const double area = want[at + k];
                const krLinear::Point2Flt p(static_cast<float>(n.probes[k].first), static_cast<float>(n.probes[k].second));
                DirSegVec loop;
                kr::vector<DirSegVec> inner;
                CurveSegmentManager::SegmentRefs visited, first;
                const bool region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
                double net = region ? walkedLoopArea(loop, 400) : 0;
                for (const DirSegVec& h : inner)
                    net -= std::fabs(walkedLoopArea(h, 400));
                const bool inRegion = region && l.manager.isPointInRegion(p, loop, inner);
                // Shapely closes the gaps with short bridges and the loops
                // are sampled: areas agree to a fraction of a unit.
                const bool same = region == (area >= 0) && (!region || (std::fabs(net - area) < 0.5 + 1e-3 * area && inRegion));
                EXPECT_TRUE(same) << n.name << (reversed ? ", drawn reversed" : "") << ", probe at (" << n.probes[k].first
                                  << ", " << n.probes[k].second << "): shapely " << area << ", found " << region << " of "
                                  << net << " with " << inner.size() << " holes, in region " << inRegion;
            }
        }
        at += n.probes.size();
    }
    EXPECT_EQ(at, want.size());
}

}  // namespace shallowends

// Kept seeds, then seeds 1..12; KR_SHALLOW_ENDS=n walks seeds 1..n
// after the kept ones, KR_SHALLOW_END_SEEDS=a,b,.. those alone.
TEST(ShallowEnds, AnEndComingInShallowFindsTheFacesShapelyFinds)
{
    using namespace shallowends;
    // Ends coming in at a quarter to nearly one degree, their line run on
    // reaching the line 6 to 18 units on, at scales 1, 10^3 and 10^6; and
    // points straight below a gap by an upright line.
    std::vector<unsigned> seeds = {13, 115, 138, 140, 114};
    unsigned count = 12;
    if (const char* more = std::getenv("KR_SHALLOW_ENDS"))
        count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    for (unsigned seed = 1; seed <= count; ++seed)
        if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
            seeds.push_back(seed);
    if (const char* only = std::getenv("KR_SHALLOW_END_SEEDS")) {
        seeds.clear();
        for (const char* at = only; *at;) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(at, &end, 10);
            if (end == at)
                break;
            seeds.push_back(static_cast<unsigned>(v));
            at = *end ? end + 1 : end;
        }
    }
    std::vector<Scene> scenes;
    for (const unsigned seed : seeds)
        scenes.push_back(shallowEndScene(seed));
    expectShapelyFaces(scenes);
}
