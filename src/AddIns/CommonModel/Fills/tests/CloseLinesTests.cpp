// Random scenes of two long straight lines a little apart (0.02 to 0.5,
// either side of the crossing tolerance), 10^2 to 10^7 long, turned and
// moved up to 10^7 from the origin, with cubic arches from below crossing
// both lines at steep to shallow angles and one another above: each probe's
// face against shapely's faces of the same strokes (tests/shapely_faces.py
// closes the gaps below the tolerance as the curve model does), and the
// other probes inside it exactly where shapely has them in the same face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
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

namespace closelines {

using XY = std::pair<double, double>;
using Polyline = std::vector<XY>;

const double kPi = 3.141592653589793;
// The crossing tolerance: lines nearer than this lie within it of each other.
const double kTol = 0.1;

XY cubicAt(const std::vector<double>& c, double t)
{
    const double v = 1 - t, w[4] = {v * v * v, 3 * v * v * t, 3 * v * t * t, t * t * t};
    return {w[0] * c[0] + w[1] * c[2] + w[2] * c[4] + w[3] * c[6],
            w[0] * c[1] + w[1] * c[3] + w[2] * c[5] + w[3] * c[7]};
}

double distanceToPolyline(const Polyline& s, const XY& p)
{
    double best = HUGE_VAL;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const double ax = s[i].first, ay = s[i].second, dx = s[i + 1].first - ax, dy = s[i + 1].second - ay;
        const double dd = dx * dx + dy * dy;
        const double t = dd > 0 ? std::clamp(((p.first - ax) * dx + (p.second - ay) * dy) / dd, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + t * dx - p.first, ay + t * dy - p.second));
    }
    return best;
}

// A cubic as shapely is given it: uniform in its parameter, and how far at
// most the curve strays from the chords between.
Polyline sampled(const std::vector<double>& c, int n, double* sag)
{
    Polyline s;
    double worst = 0;
    for (int k = 0; k <= n; ++k) {
        s.push_back(cubicAt(c, static_cast<double>(k) / n));
        if (k > 0) {
            const XY m = cubicAt(c, (k - 0.5) / n), a = s[s.size() - 2], b = s.back();
            worst =
                std::max(worst, std::hypot(m.first - (a.first + b.first) / 2, m.second - (a.second + b.second) / 2));
        }
    }
    if (sag)
        *sag = worst;
    return s;
}

struct Scene {
    std::string name;
    // Lines as their two points, cubics as their four, in page units.
    std::vector<std::vector<double>> lines, cubics;
    std::vector<XY> probes;
    // How far shapely's chords of the cubics stray from them at most.
    double sag = 0;

    std::vector<Polyline> strokes() const
    {
        std::vector<Polyline> out;
        for (const std::vector<double>& l : lines)
            out.push_back({{l[0], l[1]}, {l[2], l[3]}});
        for (const std::vector<double>& c : cubics)
            out.push_back(sampled(c, kShapelySamples, nullptr));
        return out;
    }
    static const int kShapelySamples = 1000;
};

// In the frame of the lines (along x, the lower one at y = 0, the upper at
// y = d), an arch from below the lower line, rising through both lines at
// one angle, coming down through them at another; its ends well clear of
// the lines. Empty where the arch crosses a line other than twice or too
// near along it.
std::vector<double> archInFrame(std::mt19937& rng, double length, double d)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    auto angle = [&]() {
        const double a = unit(rng);
        const double degrees = a < 0.55 ? in(25, 90) : a < 0.85 ? in(8, 25) : in(3, 8);
        return degrees * kPi / 180;
    };
    const double size = length * in(0.08, 0.3);
    const double c1 = in(-0.35, 0.35) * length;
    const double way = unit(rng) < 0.5 ? -1.0 : 1.0;
    const double c2 = c1 + way * size * in(0.3, 1.0);
    const double t1 = angle(), t2 = angle();
    // Now and then leaning back over its own foot.
    const double s1 = unit(rng) < 0.85 ? way : -way, s2 = unit(rng) < 0.85 ? way : -way;
    const XY u1 = {s1 * std::cos(t1), std::sin(t1)}, u2 = {s2 * std::cos(t2), -std::sin(t2)};
    // The ends below the lower line by a few tolerances to a twentieth of
    // the arch.
    const double m1 = 3 * kTol + in(0, 0.05) * size, m2 = 3 * kTol + in(0, 0.05) * size;
    const double r1 = (d / 2 + m1) / std::sin(t1), r2 = (d / 2 + m2) / std::sin(t2);
    const double l1 = size * in(0.3, 1.2), l2 = size * in(0.3, 1.2);
    const std::vector<double> c = {c1 - u1.first * r1,     d / 2 - u1.second * r1, c1 + u1.first * l1,
                                   d / 2 + u1.second * l1, c2 - u2.first * l2,     d / 2 - u2.second * l2,
                                   c2 + u2.first * r2,     d / 2 + u2.second * r2};
    // Twice through each line, each time at 2 degrees or more, and inside
    // the lines' length.
    const int n = 4000;
    int crossings[2] = {0, 0};
    XY prev = cubicAt(c, 0);
    for (int k = 1; k <= n; ++k) {
        const XY q = cubicAt(c, static_cast<double>(k) / n);
        if (std::fabs(q.first) > 0.45 * length)
            return {};
        for (int i = 0; i < 2; ++i) {
            const double y = i == 0 ? 0.0 : d;
            if ((prev.second - y) * (q.second - y) <= 0) {
                ++crossings[i];
                const double dx = q.first - prev.first, dy = q.second - prev.second;
                if (std::fabs(dy) < std::sin(2 * kPi / 180) * std::hypot(dx, dy))
                    return {};
            }
        }
        prev = q;
    }
    if (crossings[0] != 2 || crossings[1] != 2)
        return {};
    return c;
}

// Two lines d apart, 1 to 3 arches over them, probes all over the arches
// and just either side of the lines and between them; the whole turned and
// moved. Probes are taken as the single-precision points the look-up is
// given, clear of every stroke.
Scene closeLinesScene(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const double gaps[] = {0.02, 0.05, 0.08, 0.12, 0.15, 0.2, 0.3, 0.5};
    const double d = unit(rng) < 0.6 ? gaps[static_cast<size_t>(unit(rng) * 8) % 8]
                                     : (unit(rng) < 0.4 ? in(0.02, 0.09) : in(0.11, 0.5));
    const double length = std::pow(10.0, in(2, 7));
    const double r = unit(rng);
    const double turn = r < 0.5 ? 0.0 : r < 0.65 ? kPi : in(0, 2 * kPi);
    auto far = [&]() {
        const double f = unit(rng), sign = unit(rng) < 0.5 ? -1.0 : 1.0;
        return f < 0.3 ? 0.0 : f < 0.6 ? sign * in(0, 1e3) : f < 0.8 ? sign * in(1e5, 1e6) : sign * in(1e6, 1e7);
    };
    const double ox = far(), oy = far();
    const double ct = std::cos(turn), st = std::sin(turn);
    auto place = [&](double x, double y) { return XY{ox + ct * x - st * y, oy + st * x + ct * y}; };
    Scene n;
    for (const double y : {0.0, d}) {
        const XY a = place(-length / 2, y), b = place(length / 2, y);
        n.lines.push_back({a.first, a.second, b.first, b.second});
    }
    const double a = unit(rng);
    const int arches = a < 0.3 ? 1 : a < 0.8 ? 2 : 3;
    std::vector<std::vector<double>> frame;
    for (int tries = 0; static_cast<int>(frame.size()) < arches && tries < 200; ++tries) {
        std::vector<double> c = archInFrame(rng, length, d);
        if (c.empty())
            continue;
        // Arches meet each other above the lines: a crossing among the line
        // crossings is a cluster of junctions, another matter.
        bool clear = true;
        const Polyline pc = sampled(c, 400, nullptr);
        for (const std::vector<double>& o : frame) {
            const Polyline po = sampled(o, 400, nullptr);
            for (const XY& q : pc)
                if (std::fabs(q.second - d / 2) < 2 + 0.01 * length && distanceToPolyline(po, q) < 2 + 0.01 * length)
                    clear = false;
        }
        if (clear)
            frame.push_back(c);
    }
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const std::vector<double>& c : frame) {
        std::vector<double> w;
        for (size_t i = 0; i < 8; i += 2) {
            const XY q = place(c[i], c[i + 1]);
            w.push_back(q.first);
            w.push_back(q.second);
            lo[0] = std::min(lo[0], c[i]);
            hi[0] = std::max(hi[0], c[i]);
            lo[1] = std::min(lo[1], c[i + 1]);
            hi[1] = std::max(hi[1], c[i + 1]);
        }
        double sag = 0;
        sampled(w, Scene::kShapelySamples, &sag);
        n.sag = std::max(n.sag, sag);
        n.cubics.push_back(w);
    }
    // The fine samples of each cubic, to keep the probes clear of it.
    std::vector<Polyline> fine;
    for (const std::vector<double>& c : n.cubics)
        fine.push_back(sampled(c, 8000, nullptr));
    const double clearance = 0.03 + 2 * n.sag + 1e-6 * length;
    // A probe in the frame, taken where it is clear; false where not.
    auto probe = [&](const XY& t) {
        const XY w = place(t.first, t.second);
        const XY q = {static_cast<double>(static_cast<float>(w.first)),
                      static_cast<double>(static_cast<float>(w.second))};
        // Between the lines only where they are more than the tolerance
        // apart: nearer, a point there lies within it of both. Taken where
        // the single-precision point lies.
        const double across = -st * (q.first - ox) + ct * (q.second - oy);
        if (across > 0 && across < d && d < kTol)
            return false;
        // Nor within the tolerance of an arch and of another stroke: where
        // an arch crosses shallow, shapely's bridges cut the wedge between
        // them into slivers, which the curve model keeps in the face.
        int within = 0;
        bool nearArch = false;
        for (const std::vector<double>& l : n.lines) {
            const double at = distanceToPolyline({{l[0], l[1]}, {l[2], l[3]}}, q);
            if (!(at >= clearance))
                return false;
            within += at < kTol ? 1 : 0;
        }
        for (const Polyline& f : fine) {
            const double at = distanceToPolyline(f, q);
            if (!(at >= clearance + 1e-6 * length))
                return false;
            within += at < kTol ? 1 : 0;
            nearArch = nearArch || at < kTol;
        }
        if (nearArch && within > 1)
            return false;
        n.probes.push_back(q);
        return true;
    };
    // Over the arches' box; then at points along the lines just below,
    // between and just above them.
    for (int i = 0, taken = 0; i < 40 && taken < 10; ++i)
        taken += probe({in(lo[0], hi[0]), in(std::max(lo[1], -0.3 * (hi[1] - lo[1])), hi[1])}) ? 1 : 0;
    for (int i = 0, taken = 0; i < 60 && taken < 14; ++i) {
        const double x = in(lo[0], hi[0]), near = std::pow(10.0, in(-1.3, 0.5));
        const int k = i % 3;
        if (k == 1 && d < kTol)
            continue;
        taken += probe({x, k == 0 ? -near : k == 1 ? d * in(0.3, 0.7) : d + near}) ? 1 : 0;
    }
    std::ostringstream name;
    name << "seed " << seed << ": lines " << d << " apart, " << length << " long, " << n.cubics.size()
         << " arches, turned " << turn << ", at (" << ox << ", " << oy << ")";
    n.name = name.str();
    return n;
}

bool shapelyAreas(const std::vector<Scene>& scenes, std::vector<double>& areas, std::string& error)
{
    std::ostringstream text;
    for (const Scene& n : scenes)
        writeShapelyScene(text, n.strokes(), n.probes);
    return fillstest::shapelyAreas(text.str(), areas, error);
}

struct Drawing {
    const char* name;
    bool reverseOrder, reverseStrokes;
};

const Drawing kDrawings[] = {
    {"", false, false},
    {", in reverse order", true, false},
    {", every stroke reversed", false, true},
    {", in reverse order, every stroke reversed", true, true},
};

void draw(Layer& l, const Scene& n, const Drawing& how)
{
    std::vector<std::vector<double>> strokes = n.lines;
    strokes.insert(strokes.end(), n.cubics.begin(), n.cubics.end());
    if (how.reverseOrder)
        std::reverse(strokes.begin(), strokes.end());
    for (std::vector<double>& s : strokes) {
        if (how.reverseStrokes)
            for (size_t i = 0; i < s.size() / 2; i += 2) {
                std::swap(s[i], s[s.size() - 2 - i]);
                std::swap(s[i + 1], s[s.size() - 1 - i]);
            }
        if (s.size() == 4)
            l.line(s[0], s[1], s[2], s[3]);
        else
            l.cubic(s.data());
    }
}

// Each scene drawn each way; each probe found where shapely finds a face,
// with its area less its holes, and with it inside the region found; the
// other probes inside that region exactly where shapely puts them in the
// same face (the same area), which tells a face bounded by one line from
// the same face bounded by the other.
void expectShapelyFaces(const std::vector<Scene>& scenes, size_t ways)
{
    std::vector<double> want;
    std::string error;
    if (!shapelyAreas(scenes, want, error))
        GTEST_SKIP() << "/usr/bin/python3 with shapely is missing";
    ASSERT_TRUE(error.empty()) << error;
    size_t at = 0;
    for (const Scene& n : scenes) {
        ASSERT_LE(at + n.probes.size(), want.size());
        const double* area = want.data() + at;
        for (size_t w = 0; w < ways; ++w) {
            const Drawing& how = kDrawings[w];
            Layer l;
            draw(l, n, how);
            l.enable();
            l.settle();
            for (size_t k = 0; k < n.probes.size(); ++k) {
                const krLinear::Point2Flt p(static_cast<float>(n.probes[k].first),
                                            static_cast<float>(n.probes[k].second));
                DirSegVec loop;
                kr::vector<DirSegVec> inner;
                CurveSegmentManager::SegmentRefs visited, first;
                const bool region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
                double net = region ? walkedLoopArea(loop, 2000) : 0;
                for (const DirSegVec& h : inner)
                    net -= std::fabs(walkedLoopArea(h, 2000));
                const bool inRegion = region && l.manager.isPointInRegion(p, loop, inner);
                std::ostringstream others;
                for (size_t j = 0; region && j < n.probes.size(); ++j) {
                    if (j == k)
                        continue;
                    const krLinear::Point2Flt q(static_cast<float>(n.probes[j].first),
                                                static_cast<float>(n.probes[j].second));
                    if (l.manager.isPointInRegion(q, loop, inner) != (area[j] >= 0 && area[j] == area[k]))
                        others << " " << j;
                }
                // Shapely's chords and the walked loops are samples: areas
                // agree to their sag along the arches; and where an arch
                // crosses a line shallow, shapely's bridges cut the wedge
                // within the tolerance between them into slivers of their
                // own (a tenth of a unit at 3 degrees).
                const double slack = 0.5 + 1e-5 * std::fabs(area[k]) + 10 * n.sag * std::sqrt(std::fabs(area[k]));
                const bool same =
                    region == (area[k] >= 0) && (!region || (std::fabs(net - area[k]) < slack && inRegion));
                EXPECT_TRUE(same && others.str().empty())
                    << n.name << how.name << ", probe " << k << " at (" << n.probes[k].first << ", "
                    << n.probes[k].second << "): shapely " << area[k] << ", found " << region << " of " << net
                    << " with " << inner.size() << " holes, in region " << inRegion
                    << "; probes placed wrongly beside it:" << others.str();
            }
        }
        at += n.probes.size();
    }
    EXPECT_EQ(at, want.size());
}

std::vector<unsigned> seedsFrom(const std::vector<unsigned>& kept, unsigned count)
{
    std::vector<unsigned> seeds = kept;
    if (const char* more = std::getenv("KR_CLOSE_LINES"))
        count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    for (unsigned seed = 1; seed <= count; ++seed)
        if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
            seeds.push_back(seed);
    if (const char* only = std::getenv("KR_CLOSE_LINE_SEEDS")) {
        seeds.clear();
        for (const char* p = only; *p;) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(p, &end, 10);
            if (end == p)
                break;
            seeds.push_back(static_cast<unsigned>(v));
            p = *end ? end + 1 : end;
        }
    }
    return seeds;
}

}  // namespace closelines

// Kept seeds, then seeds 1..24; KR_CLOSE_LINES=n walks seeds 1..n after
// the kept ones, KR_CLOSE_LINE_SEEDS=a,b,.. those alone.
TEST(CloseLines, ArchesOverTwoLinesALittleApartFindTheFacesShapelyFinds)
{
    using namespace closelines;
    // Seeds that once found no face or the wrong one: a segment into a
    // junction of an arch and both lines read on the junction's far side
    // (1177, 1781, 2337, 3637); the strip between lines more than the
    // tolerance apart cut across from a junction of both (32, 73, 213);
    // probes beside a long arch, within the sag of a few chords a span, no
    // face (35, 143, 414, 417, 515) or outside the face found (1350); lines
    // 0.12 apart turned some 40 degrees taken for one track (986, 1693,
    // 2336).
    const std::vector<unsigned> seeds =
        seedsFrom({1177, 1781, 2337, 3637, 32, 73, 213, 35, 143, 414, 417, 515, 1350, 986, 1693, 2336}, 24);
    std::vector<Scene> scenes;
    size_t probes = 0;
    for (const unsigned seed : seeds) {
        scenes.push_back(closeLinesScene(seed));
        probes += scenes.back().probes.size();
        if (std::getenv("KR_CLOSE_LINES_LIST"))
            std::printf("%s: %zu probes\n", scenes.back().name.c_str(), scenes.back().probes.size());
    }
    std::printf("%zu scenes, %zu probes\n", scenes.size(), probes);
    expectShapelyFaces(scenes, 4);
}

// A click just under a long arch over a line, near its top, clear of the
// tolerance: the face under the arch, at every scale, whatever the chords
// a span that stand for the arch in the look-up's tests cut off there.
TEST(CloseLines, AProbeJustUnderALongArchFindsTheFaceUnderIt)
{
    using namespace closelines;
    for (const double s : {1e3, 1e5, 1e6})
        for (const XY& at : {XY{0, 0}, XY{1e6, -1e6}}) {
            SCOPED_TRACE("arch of " + std::to_string(s) + " at (" + std::to_string(at.first) + ", " +
                         std::to_string(at.second) + ")");
            const std::vector<double> arch = {-s + at.first,       -0.2 * s + at.second, -0.6 * s + at.first,
                                              1.4 * s + at.second, 0.6 * s + at.first,   1.4 * s + at.second,
                                              s + at.first,        -0.2 * s + at.second};
            Layer l;
            l.line(-1.2 * s + at.first, at.second, 1.2 * s + at.first, at.second);
            l.cubic(arch.data());
            l.enable();
            l.settle();
            // The face: the arch above the line, closed along it.
            auto height = [&](double t) { return cubicAt(arch, t).second - at.second; };
            double a = 0, b = 0.5, c = 0.5, d = 1;
            for (int i = 0; i < 200; ++i) {
                (height((a + b) / 2) < 0 ? a : b) = (a + b) / 2;
                (height((c + d) / 2) < 0 ? d : c) = (c + d) / 2;
            }
            double twice = 0;
            XY prev = cubicAt(arch, a);
            for (int i = 1; i <= 200000; ++i) {
                const XY q = cubicAt(arch, a + (c - a) * i / 200000);
                twice +=
                    (prev.first - at.first) * (q.second - at.second) - (q.first - at.first) * (prev.second - at.second);
                prev = q;
            }
            const double want = std::fabs(twice / 2);
            // 0.3 below the arch near its top, between two of the points a
            // span samples it at (the top is one of them).
            const XY top = cubicAt(arch, 0.53);
            const krLinear::Point2Flt p(static_cast<float>(top.first), static_cast<float>(top.second - 0.3));
            DirSegVec loop;
            kr::vector<DirSegVec> inner;
            CurveSegmentManager::SegmentRefs visited, first;
            ASSERT_TRUE(l.manager.findRegionContainingPoint(p, loop, inner, visited, first));
            EXPECT_NEAR(std::fabs(walkedLoopArea(loop, 4000)), want, 1e-6 * want);
            EXPECT_TRUE(inner.empty());
            EXPECT_TRUE(l.manager.isPointInRegion(p, loop, inner));
        }
}
