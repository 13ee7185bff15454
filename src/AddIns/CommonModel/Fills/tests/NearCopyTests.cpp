// Strokes drawn again within the tolerance of themselves: whatever their
// order, direction, first point and how far within it they lie apart,
// they are one stroke, and the faces found are those of the drawing with
// each stroke once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SceneFile.h"
#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace nearcopy {

using Stroke = SceneStroke;
using Scene = StrokeScene;

std::vector<Scene> readScenes(const std::string& path, std::string& error)
{
    return readStrokeScenes(path, error, true);
}

krNUX::nuxCompactSpline splineOf(const Stroke& s)
{
    const int n = static_cast<int>(s.xy.size() / 2);
    if (!s.closed)
        return n == 4 ? cubicSpline(s.xy.data()) : segment(s.xy[0], s.xy[1], s.xy[2], s.xy[3]);
    krNUX::nuxCompactSpline q(n - 1, 1, 1, 3, false);
    q.knot(-1) = 0;
    for (int i = 0; i < n; ++i) {
        q.knot(i) = i;
        q.CV(i)[0] = s.xy[2 * static_cast<size_t>(i)];
        q.CV(i)[1] = s.xy[2 * static_cast<size_t>(i) + 1];
        q.CV(i)[2] = 0;
    }
    q.knot(n) = n - 1;
    q.modified();
    return q;
}

Stroke reversed(Stroke s)
{
    std::vector<double> xy;
    for (size_t i = s.xy.size(); i >= 2; i -= 2) {
        xy.push_back(s.xy[i - 2]);
        xy.push_back(s.xy[i - 1]);
    }
    s.xy = xy;
    return s;
}

struct Found {
    bool region = false;
    double outer = 0;
    std::vector<double> holes;
    bool inRegion = false;
};

// The area a loop walks around, its curves finely sampled and a
// polyline's corners (its whole parameters) taken as they are.
double loopArea(const DirSegVec& loop)
{
    return walkedLoopArea(loop, 400, true);
}

Found lookUp(Layer& l, double x, double y, DirSegVec* loopOut = nullptr, kr::vector<DirSegVec>* innerOut = nullptr)
{
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
    Found f;
    f.region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
    if (!f.region)
        return f;
    f.outer = loopArea(loop);
    for (const DirSegVec& h : inner)
        f.holes.push_back(std::fabs(loopArea(h)));
    std::sort(f.holes.begin(), f.holes.end());
    f.inRegion = l.manager.isPointInRegion(p, loop, inner);
    if (loopOut)
        *loopOut = loop;
    if (innerOut)
        *innerOut = inner;
    return f;
}

double net(const Found& f)
{
    double n = f.outer;
    for (double h : f.holes)
        n -= h;
    return n;
}

// What a probe must find: its face's area less its holes, and its outer
// outline's; probes of one face share its number.
struct Want {
    double net, outer;
    int face;
};

struct SceneCase {
    const char* file;
    const char* scene;
    std::vector<Want> probes;
    // Beyond the rounding: copies nearly the tolerance apart move a face's
    // outline by as much.
    double slack = 0;
};

void drawScene(Layer& l, const Scene& s, bool reverseOrder, bool reverseStrokes)
{
    for (size_t k = 0; k < s.strokes.size(); ++k) {
        const Stroke& given = s.strokes[reverseOrder ? s.strokes.size() - 1 - k : k];
        const Stroke drawn = reverseStrokes ? reversed(given) : given;
        l.curves.push_back(NurbsCurve::create(splineOf(drawn), l.group.get(), 0));
    }
}

void expectScenes(const std::vector<SceneCase>& cases)
{
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    for (const SceneCase& c : cases) {
        std::string error;
        const std::vector<Scene> scenes = readScenes(std::string(dir ? dir : ".") + "/cases/regions/" + c.file, error);
        ASSERT_TRUE(error.empty()) << error;
        const Scene* scene = nullptr;
        for (const Scene& s : scenes)
            if (s.name == c.scene)
                scene = &s;
        ASSERT_NE(scene, nullptr) << c.scene;
        ASSERT_EQ(scene->probes.size(), c.probes.size()) << c.scene;
        for (int way = 0; way < 4; ++way) {
            const bool reverseOrder = way & 1, reverseStrokes = way & 2;
            SCOPED_TRACE(std::string(c.scene) + (reverseOrder ? " in reverse order" : "") +
                         (reverseStrokes ? " every stroke reversed" : ""));
            Layer l;
            drawScene(l, *scene, reverseOrder, reverseStrokes);
            l.enable();
            l.settle();
            for (size_t k = 0; k < c.probes.size(); ++k) {
                DirSegVec loop;
                kr::vector<DirSegVec> inner;
                const Found f = lookUp(l, scene->probes[k].first, scene->probes[k].second, &loop, &inner);
                ASSERT_TRUE(f.region) << "probe " << k;
                const Want& w = c.probes[k];
                EXPECT_NEAR(net(f), w.net, 0.011 + 1e-4 * w.net + c.slack)
                    << "probe " << k << ": outer " << f.outer << ", " << f.holes.size() << " holes";
                EXPECT_NEAR(f.outer, w.outer, 0.011 + 1e-4 * w.outer + c.slack) << "probe " << k;
                EXPECT_TRUE(f.inRegion) << "probe " << k;
                for (size_t j = 0; j < c.probes.size(); ++j) {
                    if (j == k)
                        continue;
                    const bool same = c.probes[j].face == w.face;
                    const krLinear::Point2Flt q(static_cast<float>(scene->probes[j].first),
                                                static_cast<float>(scene->probes[j].second));
                    EXPECT_EQ(l.manager.isPointInRegion(q, loop, inner), same)
                        << "probe " << j << " in the face of probe " << k;
                }
            }
        }
    }
}

}  // namespace nearcopy

TEST(NearCopies, ScenesOfStrokesDrawnAgainFindTheFacesOfOneCopy)
{
    using namespace nearcopy;
    const Want below{5000, 5000, 0}, above{5000, 5000, 1};
    expectScenes({
        // Copies a millionth apart: the cubic still cuts the square in two.
        {"three_jittered_copies_stroke_lost.txt", "three_jittered_copies", {below, above, below, above, below, above}},
        {"three_jittered_copies_stroke_lost.txt", "control_two_jittered_copies",
         {below, above, below, above, below, above}},
    });
}

// Copies a little over a thousandth of the tolerance apart are one
// stroke too: the cubic between the lines still cuts each part of the
// square in two.
TEST(NearCopies, ScenesOfCopiesWithinTheToleranceFindTheFacesOfOneCopy)
{
    using namespace nearcopy;
    const Want leftBelow{1546.68, 1546.68, 0}, leftAbove{1453.32, 1453.32, 1}, middleBelow{2000, 2000, 2},
        middleAbove{2000, 2000, 3}, rightBelow{1453.32, 1453.32, 4}, rightAbove{1546.68, 1546.68, 5};
    expectScenes({
        {"three_copies_jittered_1.1e-4_stroke_lost.txt", "three_copies_jittered_1.1e-4_stroke_lost",
         {leftBelow, leftAbove, middleBelow, middleAbove, rightBelow, rightAbove}},
        {"three_copies_jittered_1.1e-4_stroke_lost.txt", "control_offsets_scaled_by_0.8",
         {leftBelow, leftAbove, middleBelow, middleAbove, rightBelow, rightAbove}},
    });
}

// Copies nearly the tolerance apart crossing a line at about 6 degrees,
// each far along it from the others: the faces either side of the line,
// inside the ring and out, stay apart as with the ring drawn once.
TEST(NearCopies, ScenesOfCopiesCrossingALineShallowlyFindTheFacesOfOneCopy)
{
    using namespace nearcopy;
    const std::vector<Want> faces = {{4928.35, 4928.35, 0}, {987.03, 987.03, 1}, {37.42, 37.42, 2}, {4047.20, 4047.20, 3}};
    // The copies lie up to 0.13 off the first along the ring's 128.
    expectScenes({
        {"ring_copies_crossing_a_line_shallowly_faces_joined.txt", "ring_copies_crossing_a_line_shallowly_faces_joined",
         faces, 17},
        {"ring_copies_crossing_a_line_shallowly_faces_joined.txt", "control_the_first_ring_alone", faces},
    });
}

// A stroke within the tolerance of another only along a little of its
// length is no copy of it: drawn from the same point, it parts from it,
// and the lens between the two is a face of its own, in either order.
TEST(NearCopies, AStrokeNearAnotherAlongPartOfItIsNoCopy)
{
    using namespace nearcopy;
    const double a[8] = {-3, 40, 30, 80, 70, 20, 103, 60}, b[8] = {-3, 40, 30, 80, 70, 24, 103, 68};
    for (const bool bFirst : {false, true}) {
        SCOPED_TRACE(bFirst ? "the parting stroke first" : "the parting stroke last");
        Layer l;
        l.line(-3, 0, 103, 0);
        l.line(100, -3, 100, 103);
        l.line(103, 100, -3, 100);
        l.line(0, 103, 0, -3);
        l.cubic(bFirst ? b : a);
        l.cubic(bFirst ? a : b);
        l.enable();
        l.settle();
        // Below both, between them at x = 50 (50 and 52.5), above both.
        const std::pair<double, double> probes[3] = {{50, 45}, {50, 51.25}, {50, 60}};
        for (int i = 0; i < 3; ++i) {
            DirSegVec loop;
            kr::vector<DirSegVec> inner;
            const Found f = lookUp(l, probes[i].first, probes[i].second, &loop, &inner);
            ASSERT_TRUE(f.region) << "probe " << i;
            for (int j = 0; j < 3; ++j) {
                const krLinear::Point2Flt q(static_cast<float>(probes[j].first), static_cast<float>(probes[j].second));
                EXPECT_EQ(l.manager.isPointInRegion(q, loop, inner), i == j) << "probe " << j << " in the face of " << i;
            }
            // The lens: about 3.5 wide along 100.
            if (i == 1) {
                EXPECT_GT(f.outer, 200.0);
                EXPECT_LT(f.outer, 600.0);
            }
        }
    }
}

// Closed strokes drawn again from another corner, the other way round,
// each a little off the first: one track with it, their seams junctions
// on every copy.
TEST(NearCopies, ScenesOfClosedStrokesDrawnAgainFromAnotherCornerFindTheFacesOfOneCopy)
{
    using namespace nearcopy;
    const Want upperHalf{1397.6, 1397.6, 0}, lowerHalf{1397.6, 1397.6, 1}, upperBeside{3602.4, 3602.4, 2},
        lowerBeside{3602.4, 3602.4, 3};
    // Ten copies of a 24-gon a billionth apart, every second reversed from
    // its last corner, across the square's middle line.
    expectScenes({
        {"closed_copies_1e-9_reversed_elsewhere_face_lost.txt", "s0", {upperHalf, lowerHalf, upperBeside, lowerBeside}},
        {"closed_copies_1e-9_reversed_elsewhere_face_lost.txt", "s4", {upperHalf, lowerHalf, upperBeside, lowerBeside}},
    });
}

// The 4-gon drawn again exactly, the other way round from its last corner,
// a line through it passing its first corner within the tolerance: the
// face around has the island whole as its hole, 0.7484 of it on the
// probe's side of the line. The copy lies on the first all along, and was
// taken to cross it again at the corner beside the line's crossing.
TEST(NearCopies, AnIslandDrawnAgainFromAnotherCornerIsTheHoleOfTheFaceAround)
{
    using namespace nearcopy;
    const Want around{99.1672, 100, 0}, island{0.7484, 0.7484, 1};
    expectScenes({
        {"reversed_closed_copy_with_line_island_claimed.txt", "as_found", {around, island}},
        {"reversed_closed_copy_with_line_island_claimed.txt", "line_first", {around, island}},
    });
}

// The same island's controls: the copy the same way round, or from the
// first's corner, no line through it, no copy, or the line starting inside.
TEST(NearCopies, ScenesOfClosedStrokesDrawnAgainFindTheFacesOfOneCopy)
{
    using namespace nearcopy;
    const Want around{99.1672, 100, 0}, island{0.7484, 0.7484, 1};
    expectScenes({
        {"reversed_closed_copy_with_line_island_claimed.txt", "no_line", {around, {0.8328, 0.8328, 1}}},
        {"reversed_closed_copy_with_line_island_claimed.txt", "same_direction_copy", {around, island}},
        {"reversed_closed_copy_with_line_island_claimed.txt", "reversed_same_start", {around, island}},
        {"reversed_closed_copy_with_line_island_claimed.txt", "rotated_start_same_dir", {around, island}},
        {"reversed_closed_copy_with_line_island_claimed.txt", "one_square", {around, island}},
        // The start inside lies 0.07 from the side: the line meets it.
        {"reversed_closed_copy_with_line_island_claimed.txt", "line_moved_inside_end",
         {around, {0.6772, 0.6772, 1}}},
    });
}

namespace nearcopy {

// What settling a scene and looking up its probes cost, by the layer's
// counters, and what the look-ups found.
struct SceneWork {
    double candidates = 0, resolution = 0, connections = 0, walks = 0, uses = 0;
    std::vector<Found> found;
};

// The work of settling the layer's curves, and the faces the probes find:
// the look-ups' own connections and walks counted apart.
SceneWork settledWork(Layer& l, const std::vector<std::pair<double, double>>& probes)
{
    l.enable();
    l.settle();
    SceneWork w;
    const uint64_t listedBefore = l.manager.connectionsListed(), walksBefore = l.manager.walksStarted();
    for (const std::pair<double, double>& p : probes)
        w.found.push_back(lookUp(l, p.first, p.second));
    CurveIntersectionManager& m = l.manager.intersectionManager();
    w.candidates = static_cast<double>(m.candidatesExamined());
    w.resolution = static_cast<double>(m.resolutionWork());
    w.connections = static_cast<double>(l.manager.connectionsListed() - listedBefore);
    w.walks = static_cast<double>(l.manager.walksStarted() - walksBefore);
    for (const kr::Reference<NurbsCurve>& c : l.curves)
        if (CurveIntersections* x = l.manager.getIntersections(CurveOcc(l.root.get(), c.get())))
            w.uses += static_cast<double>(x->getNumPoints() + x->getIntersectionUses().size());
    return w;
}

// The scene with only its first `rings` closed strokes, each drawn
// `times` times, every time a ten-billionth further up.
SceneWork workOf(const Scene& scene, size_t rings, int times, bool reverse)
{
    Scene s = scene;
    s.strokes.clear();
    size_t kept = 0;
    for (const nearcopy::Stroke& k : scene.strokes) {
        if (!k.closed) {
            s.strokes.push_back(k);
            continue;
        }
        if (kept++ >= rings)
            continue;
        for (int j = 0; j < times; ++j) {
            nearcopy::Stroke c = k;
            for (size_t i = 1; i < c.xy.size(); i += 2)
                c.xy[i] += 1e-10 * j;
            s.strokes.push_back(c);
        }
    }
    Layer l;
    drawScene(l, s, reverse, reverse);
    return settledWork(l, s.probes);
}

}  // namespace nearcopy

// A 24-gon drawn two hundred times, each copy a millionth from the one
// before (the bundle twice a thousandth of the tolerance wide), or a
// hundred times within a billionth, every second copy from another
// corner, a line across: the faces of one ring, and the settle and each
// look-up cost about what one track costs, however many copies lie on it.
TEST(NearCopies, ARingDrawnManyTimesCostsWhatOneTrackCosts)
{
    using namespace nearcopy;
    const Want upperHalf{1397.6, 1397.6, 0}, lowerHalf{1397.6, 1397.6, 1}, upperBeside{3602.4, 3602.4, 2},
        lowerBeside{3602.4, 3602.4, 3};
    struct WorkCase {
        SceneCase scene;
        // Of the scene's rings the few drawn and how often each, against
        // all of them as often as `manyTimes` says.
        size_t fewRings;
        int fewTimes, manyTimes;
        // Drawn reversed too (every order is tried on the faces above).
        bool reversed;
    };
    const WorkCase cases[] = {
        // A quarter of the copies lie within a thousandth of the
        // tolerance of each other, all of them within twice that.
        {{"closed_24gon_200_copies_1e-6_one_after_another_slow.txt", "closed_24gon_200_copies_1e-6_one_after_another",
          {upperHalf, lowerHalf, upperBeside, lowerBeside}},
         50, 1, 1, true},
        // A copy started at each corner: a junction at every one on
        // every copy, whatever their number.
        {{"closed_24gon_100_copies_from_other_corners_lookups_cubic.txt",
          "closed_24gon_100_copies_from_other_corners_lookups_slow", {upperHalf, lowerHalf, upperBeside, lowerBeside}},
         100, 1, 2, false},
    };
    expectScenes({cases[0].scene, cases[1].scene});
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.scene.file);
        std::string error;
        const std::vector<Scene> scenes =
            readScenes(std::string(dir ? dir : ".") + "/cases/regions/" + c.scene.file, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(scenes.empty());
        const Scene& scene = scenes.front();
        size_t rings = 0;
        for (const nearcopy::Stroke& k : scene.strokes)
            rings += k.closed;
        const double more = static_cast<double>(rings * static_cast<size_t>(c.manyTimes)) /
                            static_cast<double>(c.fewRings * static_cast<size_t>(c.fewTimes));
        ASSERT_GE(more, 2.0);
        for (const bool reverse : {false, true}) {
            if (reverse && !c.reversed)
                continue;
            SCOPED_TRACE(reverse ? "reversed" : "as drawn");
            const SceneWork a = workOf(scene, c.fewRings, c.fewTimes, reverse),
                            b = workOf(scene, rings, c.manyTimes, reverse);
            ASSERT_EQ(a.found.size(), b.found.size());
            for (size_t i = 0; i < a.found.size(); ++i) {
                ASSERT_TRUE(a.found[i].region && b.found[i].region) << "probe " << i;
                EXPECT_NEAR(net(a.found[i]), net(b.found[i]), 0.05) << "probe " << i;
            }
            ASSERT_GT(a.candidates, 0);
            ASSERT_GT(a.connections, 0);
            ASSERT_GT(a.uses, 0);
            // Twice or four times the copies, about as many times the work
            // and the records (the junctions' passes up to twice as many,
            // by the order the copies come in): each crossed with or listed
            // for every other would make four or sixteen.
            const double bound = 1.5 * more;
            EXPECT_LT(b.candidates / a.candidates, bound);
            EXPECT_LT(b.resolution / std::max(1.0, a.resolution), 2 * more);
            EXPECT_LT(b.connections / a.connections, bound);
            EXPECT_LT(b.uses / a.uses, bound);
            EXPECT_LE(b.walks, a.walks);
        }
    }
}

namespace nearcopy {

// A drawing of the class: a square frame and a line across it, and one
// stroke drawn again and again, each copy within a hair of the first.
struct CopiedDrawing {
    std::string name;
    std::vector<krNUX::nuxCompactSpline> others;
    krNUX::nuxCompactSpline copied;
    std::vector<krNUX::nuxCompactSpline> copies;
    double apart = 0;
};

krNUX::nuxCompactSpline ring(const std::vector<std::pair<double, double>>& corners)
{
    Stroke s;
    s.closed = true;
    for (size_t i = 0; i <= corners.size(); ++i) {
        s.xy.push_back(corners[i % corners.size()].first);
        s.xy.push_back(corners[i % corners.size()].second);
    }
    return splineOf(s);
}

// The ring started at corner `start` of its corners, the same outline.
krNUX::nuxCompactSpline startedAt(const krNUX::nuxCompactSpline& r, int start)
{
    const int m = r.getNumCVs() - 1;
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < m; ++i)
        corners.emplace_back(r.CV((start + i) % m)[0], r.CV((start + i) % m)[1]);
    return ring(corners);
}

// The copies of d.copied: jittered (each control point moved at random
// by up to `apart`) or stacked (each moved as a whole a step beyond the
// one before along (ux, uy), the last `apart` from the first), some drawn
// the other way round and, closed, from another corner when `turn`.
void addCopies(CopiedDrawing& d, std::mt19937& rng, bool stacked, int copies, double ux, double uy, bool closed,
               bool turn)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const double apart = d.apart;
    for (int k = 0; k < copies; ++k) {
        krNUX::nuxCompactSpline c = d.copied;
        const int n = c.getNumCVs();
        for (int j = 0; j < n && k > 0; ++j) {
            if (stacked) {
                c.CV(j)[0] += apart * k / (copies - 1) * ux;
                c.CV(j)[1] += apart * k / (copies - 1) * uy;
            } else {
                const double jx = in(-apart, apart), jy = in(-apart, apart);
                const double fit = std::min(1.0, apart / std::max(1e-300, std::hypot(jx, jy)));
                c.CV(j)[0] += jx * fit;
                c.CV(j)[1] += jy * fit;
            }
        }
        if (closed) {
            c.CV(n - 1)[0] = c.CV(0)[0];
            c.CV(n - 1)[1] = c.CV(0)[1];
        }
        c.modified();
        if (closed && k > 0 && unit(rng) < 0.6 && turn)
            c = startedAt(c, static_cast<int>(unit(rng) * (n - 1)));
        if (k > 0 && unit(rng) < 0.5)
            krNUX::reverse(c);
        d.copies.push_back(c);
    }
}

// Copies jittered (each control point moved at random by up to `apart`)
// or stacked (each moved as a whole a step beyond the one before, the last
// `apart` from the first), some drawn the other way round and, closed,
// from another corner. Apart by distance, as the tolerance is.
CopiedDrawing copiedDrawing(unsigned seed, double apart, bool turnRings)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    CopiedDrawing d;
    d.apart = apart;
    d.others = {segment(-3, 0, 103, 0), segment(100, -3, 100, 103), segment(103, 100, -3, 100),
                segment(0, 103, 0, -3)};
    const double y0 = in(20, 80), y1 = in(20, 80);
    d.others.push_back(segment(-3, y0, 103, y1));
    const bool closed = unit(rng) < 0.5;
    if (closed) {
        const int n = 3 + static_cast<int>(unit(rng) * 22);
        const double cx = in(35, 65), cy = in(35, 65), r = in(8, 30), turn = in(0, 6.283185307179586);
        std::vector<std::pair<double, double>> corners;
        for (int i = 0; i < n; ++i) {
            const double a = turn + 6.283185307179586 * i / n;
            corners.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        d.copied = ring(corners);
    } else {
        // Across the frame, its ends outside it.
        double xy[8] = {-3, in(10, 90), in(10, 90), in(-20, 120), in(10, 90), in(-20, 120), 103, in(10, 90)};
        if (unit(rng) < 0.5)
            std::swap(xy[0], xy[1]), std::swap(xy[6], xy[7]);
        d.copied = cubicSpline(xy);
    }
    const bool stacked = unit(rng) < 0.5;
    const int copies = 3 + static_cast<int>(unit(rng) * 6);
    const double dx = in(-1, 1), dy = in(-1, 1), dn = std::max(1e-9, std::hypot(dx, dy));
    std::ostringstream name;
    name << "seed " << seed << (closed ? " ring of " : " cubic, ");
    if (closed)
        name << d.copied.getNumCVs() - 1 << " corners, ";
    name << copies << (stacked ? " copies stacked " : " copies jittered ") << apart << " apart";
    d.name = name.str();
    addCopies(d, rng, stacked, copies, dx / dn, dy / dn, closed, turnRings);
    return d;
}

void drawCopied(Layer& l, const CopiedDrawing& d, bool copies, bool copiesFirst)
{
    auto add = [&l](const krNUX::nuxCompactSpline& s) {
        l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    };
    if (!copiesFirst)
        for (const krNUX::nuxCompactSpline& s : d.others)
            add(s);
    if (copies)
        for (const krNUX::nuxCompactSpline& s : d.copies)
            add(s);
    else
        add(d.copied);
    if (copiesFirst)
        for (const krNUX::nuxCompactSpline& s : d.others)
            add(s);
    l.enable();
    l.settle();
}

// Every probe of a grid over the frame finds the face it finds with the
// stroke drawn once, its area and holes as far off as the copies lie.
void expectFacesOfOneCopy(const CopiedDrawing& d)
{
    SCOPED_TRACE(d.name);
    Layer once;
    drawCopied(once, d, false, false);
    for (const bool copiesFirst : {false, true}) {
        SCOPED_TRACE(copiesFirst ? "copies drawn first" : "copies drawn last");
        Layer many;
        drawCopied(many, d, true, copiesFirst);
        // A junction of strokes that pass within the tolerance of a
        // corner may settle a little along them where copies cross there;
        // a sliver between copies would be a face or a hole of its own.
        const double tol = 1e-6 + 2000 * d.apart + 0.02;
        int faces = 0;
        for (double x = 3; x < 100; x += 14.7)
            for (double y = 4; y < 100; y += 14.3) {
                const Found a = lookUp(once, x, y), b = lookUp(many, x, y);
                ASSERT_EQ(a.region, b.region) << "at " << x << ", " << y;
                if (!a.region)
                    continue;
                ++faces;
                EXPECT_NEAR(a.outer, b.outer, tol) << "at " << x << ", " << y;
                ASSERT_EQ(a.holes.size(), b.holes.size()) << "at " << x << ", " << y << ": net " << net(a) << " against " << net(b);
                for (size_t i = 0; i < a.holes.size(); ++i)
                    EXPECT_NEAR(a.holes[i], b.holes[i], tol) << "at " << x << ", " << y;
                EXPECT_EQ(a.inRegion, b.inRegion) << "at " << x << ", " << y;
            }
        EXPECT_GT(faces, 0);
    }
}

}  // namespace nearcopy

// Seeded drawings of the class: cubics and rings drawn three to eight
// times, jittered or stacked up to a thousandth of the tolerance apart,
// some reversed, rings from other corners. KR_NEAR_COPY_SEEDS=N runs N
// seeds at each reach.
TEST(NearCopies, CopiesWithinAHairFindTheFacesOfOneCopy)
{
    using namespace nearcopy;
    const char* deep = std::getenv("KR_NEAR_COPY_SEEDS");
    const unsigned seeds = deep ? static_cast<unsigned>(std::max(1, std::atoi(deep))) : 2;
    // A ring whose copies weave about each other by more than a
    // millionth: the inside is a face of its own.
    expectFacesOfOneCopy(copiedDrawing(2387, 7e-5, true));
    // A cubic's seven copies stacked a millionth apart across the frame
    // beside where the line meets it: their crossings of the frame and of
    // the line are two, the small face between them the stroke's own.
    expectFacesOfOneCopy(copiedDrawing(113095, 1e-6, true));
    for (const double apart : {1e-9, 1e-7, 1e-6, 1e-5, 7e-5})
        for (unsigned seed = 1; seed <= seeds; ++seed)
            expectFacesOfOneCopy(copiedDrawing(seed * 131 + static_cast<unsigned>(-std::log10(apart) * 7), apart, true));
}

namespace nearcopy {

// A ring drawn twice, the second exactly from another corner either way
// round, and a line starting just outside one of its corners that passes
// it within the tolerance and runs on across the ring.
CopiedDrawing ringPassedAtACorner(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    CopiedDrawing d;
    d.others = {segment(-3, 0, 103, 0), segment(100, -3, 100, 103), segment(103, 100, -3, 100),
                segment(0, 103, 0, -3)};
    const int n = 4 + static_cast<int>(unit(rng) * 5);
    const double cx = in(35, 65), cy = in(35, 65), r = in(0.5, 8), turn = in(0, 6.283185307179586);
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < n; ++i) {
        const double a = turn + 6.283185307179586 * i / n;
        corners.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    d.copied = ring(corners);
    const int k = static_cast<int>(unit(rng) * n);
    const double ax = corners[static_cast<size_t>(k)].first, ay = corners[static_cast<size_t>(k)].second;
    // Inward from the corner, turned by up to a third of the way to a side.
    const double ux = (cx - ax) / r, uy = (cy - ay) / r, t = in(-1, 1) * 3.141592653589793 / n / 3;
    const double dx = ux * std::cos(t) - uy * std::sin(t), dy = ux * std::sin(t) + uy * std::cos(t);
    const double off = in(0.02, 0.09) * (unit(rng) < 0.5 ? -1 : 1), back = in(0.05, 0.15);
    const double px = ax - dy * off, py = ay + dx * off;
    d.others.push_back(segment(px - back * dx, py - back * dy, px + (2 * r + 5) * dx, py + (2 * r + 5) * dy));
    const int start = 1 + static_cast<int>(unit(rng) * (n - 1));
    krNUX::nuxCompactSpline copy = startedAt(d.copied, start);
    const bool turned = unit(rng) < 0.5;
    if (turned)
        krNUX::reverse(copy);
    d.copies = {d.copied, copy};
    std::ostringstream name;
    name << "seed " << seed << ": ring of " << n << " corners, radius " << r << ", copy from corner " << start
         << (turned ? " reversed" : "") << ", line " << off << " off corner " << k << " from " << back << " outside";
    d.name = name.str();
    return d;
}

}  // namespace nearcopy

// Seeded drawings of the class: the faces are those of the ring drawn
// once, the island whole in the face around. KR_RING_CORNER_SEEDS=N runs
// N seeds.
TEST(NearCopies, RingsDrawnAgainFromAnotherCornerBesideALineFindTheFacesOfOneRing)
{
    using namespace nearcopy;
    const char* deep = std::getenv("KR_RING_CORNER_SEEDS");
    const unsigned seeds = deep ? static_cast<unsigned>(std::max(1, std::atoi(deep))) : 6;
    // Kept: the copy, lying on the first, was taken to cross it again at
    // the corner the line passes.
    for (const unsigned kept : {34u, 192u})
        expectFacesOfOneCopy(ringPassedAtACorner(kept));
    for (unsigned seed = 1; seed <= seeds; ++seed)
        expectFacesOfOneCopy(ringPassedAtACorner(seed));
}

namespace nearcopy {

// Points along the stroke drawn once: a cubic's Bezier points, a ring's
// corners and the points between them.
std::vector<std::pair<double, double>> pointsAlong(const krNUX::nuxCompactSpline& s, bool closed, int per)
{
    std::vector<std::pair<double, double>> pts;
    const int n = s.getNumCVs();
    if (!closed && n == 4) {
        for (int i = 0; i <= 8 * per; ++i) {
            const double t = double(i) / (8 * per), u = 1 - t;
            const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
            double x = 0, y = 0;
            for (int j = 0; j < 4; ++j)
                x += w[j] * s.CV(j)[0], y += w[j] * s.CV(j)[1];
            pts.emplace_back(x, y);
        }
        return pts;
    }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i < per; ++i) {
            const double t = double(i) / per;
            pts.emplace_back(s.CV(j)[0] + t * (s.CV(j + 1)[0] - s.CV(j)[0]),
                             s.CV(j)[1] + t * (s.CV(j + 1)[1] - s.CV(j)[1]));
        }
    return pts;
}

// How near a point is to the segment.
double distanceTo(const krNUX::nuxCompactSpline& o, const std::pair<double, double>& p)
{
    const double ax = o.CV(0)[0], ay = o.CV(0)[1], bx = o.CV(1)[0] - ax, by = o.CV(1)[1] - ay,
                 l2 = bx * bx + by * by;
    const double t =
        l2 > 0 ? std::max(0.0, std::min(1.0, ((p.first - ax) * bx + (p.second - ay) * by) / l2)) : 0;
    return std::hypot(p.first - ax - t * bx, p.second - ay - t * by);
}

// How near the copy comes to the other strokes of the drawing, sampled
// finely (a ring's corners exactly); with `whereOnceKeepsClear` only
// where the stroke drawn once keeps clear of them by the tolerance within
// four of it: a cubic meets the frame at its ends, and that says nothing
// of where a copy grazes the line.
double nearestToOthers(const CopiedDrawing& d, const krNUX::nuxCompactSpline& copy, bool closed,
                       bool whereOnceKeepsClear, int* meeting = nullptr)
{
    const double tol = CurveIntersectionManager::m_diskTol;
    const std::vector<std::pair<double, double>> once =
        whereOnceKeepsClear ? pointsAlong(d.copied, closed, 64) : std::vector<std::pair<double, double>>();
    auto onceMeets = [&](const krNUX::nuxCompactSpline& o, const std::pair<double, double>& p) {
        for (const std::pair<double, double>& q : once)
            if (std::hypot(q.first - p.first, q.second - p.second) < 4 * tol && distanceTo(o, q) < tol)
                return true;
        return false;
    };
    // With `meeting`, also how many of the copy's points lie so near.
    double nearest = 1e300;
    if (meeting)
        *meeting = 0;
    for (const std::pair<double, double>& p : pointsAlong(copy, closed, 64))
        for (const krNUX::nuxCompactSpline& o : d.others) {
            const double n = distanceTo(o, p);
            if ((n >= nearest && !(meeting && n < tol)) || onceMeets(o, p))
                continue;
            nearest = std::min(nearest, n);
            if (meeting && n < tol)
                ++*meeting;
        }
    return nearest;
}

// The stroke the copies' faces are those of: the stroke drawn once, but
// where a copy comes within the tolerance of another stroke the stroke
// drawn once keeps clear of, the copies meet it there as that copy does.
// Copies within the tolerance of one another are one track wherever the
// stroke meets another; a bundle wider than that is not, and is held to
// the stroke drawn once wherever that meets another stroke. Where the
// stroke drawn once grazes a stroke just beyond the tolerance, the copies
// of a wider bundle that meet it there part the faces either side.
krNUX::nuxCompactSpline referenceStroke(const CopiedDrawing& d, bool closed)
{
    // Of a wider bundle's copies that meet it, the one meeting it along
    // the most of itself: a copy that only touches it stands for no bundle.
    const bool wide = d.apart >= CurveIntersectionManager::m_diskTol;
    const krNUX::nuxCompactSpline* nearest = &d.copied;
    double least = CurveIntersectionManager::m_diskTol;
    int most = 0;
    for (const krNUX::nuxCompactSpline& c : d.copies) {
        int meeting = 0;
        const double n = nearestToOthers(d, c, closed, true, wide ? &meeting : nullptr);
        if (n < CurveIntersectionManager::m_diskTol && (meeting > most || (meeting == most && n < least)))
            least = n, most = meeting, nearest = &c;
    }
    return *nearest;
}

// Copies a thousandth of the tolerance to nearly the tolerance apart: a
// probe away from the copies finds the face it finds with the stroke
// drawn once (or with the copy that meets a stroke it keeps clear of),
// as far off as the band between the copies; a probe among the copies
// finds one of the faces beside the stroke drawn once, with
// its holes: no sliver of its own, and no face lost or joined.
// Returns whether all held.
bool expectNoSlivers(const CopiedDrawing& d)
{
    SCOPED_TRACE(d.name);
    const bool closed = d.name.find(" ring ") != std::string::npos;
    std::vector<std::pair<double, double>> along = pointsAlong(d.copied, closed, 16);
    // A ring's points stop short of its last corner: the stretch back to
    // the first point closes it.
    std::vector<std::pair<double, double>> path = along;
    if (closed && !along.empty())
        path.push_back(along.front());
    double length = 0;
    for (size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].first - path[i - 1].first, path[i].second - path[i - 1].second);
    const double reach = 1.5 * d.apart;
    // The band the copies sweep, and then some for junctions that settle
    // along them where the copies cross the line and the frame.
    const double band = 2 * reach * length + 0.05;
    auto nearStroke = [&](double x, double y) {
        for (size_t i = 1; i < path.size(); ++i) {
            const double ax = path[i - 1].first, ay = path[i - 1].second, bx = path[i].first - ax,
                         by = path[i].second - ay, l2 = bx * bx + by * by;
            const double t = l2 > 0 ? std::max(0.0, std::min(1.0, ((x - ax) * bx + (y - ay) * by) / l2)) : 0;
            if (std::hypot(x - ax - t * bx, y - ay - t * by) < 2 * reach + 1e-3)
                return true;
        }
        return false;
    };
    // Where the copies meet another stroke, within the tolerance of the
    // junction, any face about it may hold a probe.
    auto nearOthers = [&](double x, double y) {
        for (const krNUX::nuxCompactSpline& o : d.others) {
            const double ax = o.CV(0)[0], ay = o.CV(0)[1], bx = o.CV(1)[0] - ax, by = o.CV(1)[1] - ay,
                         l2 = bx * bx + by * by;
            const double t = l2 > 0 ? std::max(0.0, std::min(1.0, ((x - ax) * bx + (y - ay) * by) / l2)) : 0;
            if (std::hypot(x - ax - t * bx, y - ay - t * by) < 0.1 + 2 * reach)
                return true;
        }
        return false;
    };
    bool ok = true;
    CopiedDrawing reference = d;
    reference.copied = referenceStroke(d, closed);
    Layer once;
    drawCopied(once, reference, false, false);
    Layer many;
    drawCopied(many, d, true, false);
    for (double x = 3; x < 100; x += 14.7)
        for (double y = 4; y < 100; y += 14.3) {
            if (nearStroke(x, y))
                continue;
            const Found a = lookUp(once, x, y), b = lookUp(many, x, y);
            ok &= a.region == b.region;
            EXPECT_EQ(a.region, b.region) << "at " << x << ", " << y;
            if (!a.region || !b.region)
                continue;
            ok &= std::fabs(a.outer - b.outer) <= band && a.holes.size() == b.holes.size();
            EXPECT_NEAR(a.outer, b.outer, band) << "at " << x << ", " << y;
            EXPECT_EQ(a.holes.size(), b.holes.size()) << "at " << x << ", " << y;
            for (size_t i = 0; i < a.holes.size() && i < b.holes.size(); ++i) {
                ok &= std::fabs(a.holes[i] - b.holes[i]) <= band;
                EXPECT_NEAR(a.holes[i], b.holes[i], band) << "at " << x << ", " << y;
            }
        }
    // Among the copies: just off the stroke on either side, at points
    // along it inside the frame.
    const std::vector<std::pair<double, double>> among = pointsAlong(d.copied, closed, 2);
    for (size_t i = 1; i + 1 < among.size(); ++i) {
        const double tx = among[i + 1].first - among[i - 1].first, ty = among[i + 1].second - among[i - 1].second,
                     tl = std::hypot(tx, ty);
        if (tl <= 0)
            continue;
        for (const double side : {-0.5, 0.5}) {
            const double x = among[i].first - ty / tl * side * d.apart, y = among[i].second + tx / tl * side * d.apart;
            if (x < 0.2 || x > 99.8 || y < 0.2 || y > 99.8 || nearOthers(x, y))
                continue;
            const Found b = lookUp(many, x, y);
            if (!b.region)
                continue;
            // The face is one of those beside the stroke drawn once,
            // small ones too: a ring's cap cut off by the line is a face,
            // and so is a loop of a cubic narrower than the bundle, found
            // only between the sides.
            const double off = 2 * reach + 0.01;
            std::vector<double> acrossAt = {0.0, -off, off};
            for (int j = 1; j < 8; ++j)
                acrossAt.insert(acrossAt.end(), {-off * j / 8, off * j / 8});
            bool matched = false;
            auto sameAt = [&](double ax, double ay) {
                const Found a = lookUp(once, ax, ay);
                bool same = a.region && std::fabs(a.outer - b.outer) <= band && a.holes.size() == b.holes.size();
                for (size_t h = 0; same && h < a.holes.size(); ++h)
                    same = std::fabs(a.holes[h] - b.holes[h]) <= band;
                return same;
            };
            for (size_t at = 0; at < acrossAt.size() && !matched; ++at)
                matched = sameAt(x - ty / tl * acrossAt[at], y + tx / tl * acrossAt[at]);
            // Where the stroke folds back on itself the way across is no
            // way off it: the faces beside it lie all round the probe.
            for (int k = 0; k < 8 && !matched; ++k)
                matched = sameAt(x + off * std::cos(k * 0.7853981633974483),
                                 y + off * std::sin(k * 0.7853981633974483));
            // A loop of the stroke narrower than the bundle is a face the
            // ring of probes steps over: the copies' loops lie anywhere
            // within their reach of it.
            for (int i = -16; i <= 16 && !matched; ++i)
                for (int j = -16; j <= 16 && !matched; ++j)
                    if (i * i + j * j <= 256)
                        matched = sameAt(x + off * i / 16, y + off * j / 16);
            ok &= matched;
            EXPECT_TRUE(matched) << "a face of " << b.outer << " with " << b.holes.size() << " holes at " << x << ", "
                                 << y << " beside none of the stroke drawn once";
        }
    }
    return ok;
}

}  // namespace nearcopy

// Seeded drawings of the class: cubics and rings drawn three to eight
// times, jittered or stacked a thousandth of the tolerance to nearly the
// tolerance apart, some reversed, rings from other corners.
// KR_SLIVER_SEEDS=N runs N seeds at each gap, the failures printed by gap.
TEST(NearCopies, CopiesWithinTheToleranceLeaveNoSliverFacesOrHoles)
{
    using namespace nearcopy;
    // KR_SLIVER_DRAWING=seed,apart draws that one drawing alone; a list
    // of them ("seed,apart seed,apart ...") draws them in turn in one
    // process.
    if (const char* one = std::getenv("KR_SLIVER_DRAWING")) {
        std::istringstream list(one);
        std::string item;
        int drawn = 0;
        while (list >> item) {
            ++drawn;
            unsigned seed = 0;
            double apart = 0;
            ASSERT_EQ(std::sscanf(item.c_str(), "%u,%lf", &seed, &apart), 2) << item;
            if (!expectNoSlivers(copiedDrawing(seed, apart, true)))
                std::printf("drawing %u,%g failed\n", seed, apart);
        }
        EXPECT_GT(drawn, 0) << "KR_SLIVER_DRAWING names no drawing";
        return;
    }
    const char* deep = std::getenv("KR_SLIVER_SEEDS");
    const unsigned seeds = deep ? static_cast<unsigned>(std::max(1, std::atoi(deep))) : 3;
    // Kept: a ring's cap beside the line, bounded by other copies than the
    // face above it, was taken for a hole of that face.
    expectNoSlivers(copiedDrawing(10370, 0.09, true));
    // Kept: copies of a ring all from one corner and no other junction,
    // each another's loop listed twice as a way on: the inside walked
    // round two copies, a face of twice its area joined with the outside.
    expectNoSlivers(copiedDrawing(81145, 0.01, true));
    expectNoSlivers(copiedDrawing(69856, 0.03, true));
    // Kept: the line cuts a ring's corner a little beyond the tolerance of
    // its tip; the corner's side was taken for one track with the line,
    // read only at fractions of its stretch, and the cap was lost.
    expectNoSlivers(copiedDrawing(120296, 1e-4, true));
    // Kept: a jittered copy comes within the tolerance of the line the
    // ring drawn once keeps clear of; and a cubic folds back on itself
    // where a probe among its copies lies beyond the fold's tip.
    expectNoSlivers(copiedDrawing(46401, 0.09, true));
    expectNoSlivers(copiedDrawing(47662, 0.03, true));
    // Kept: a cubic's copies graze the line within the tolerance where
    // the cubic drawn once keeps clear of it, while it meets the frame at
    // its ends: the copies' faces are those of the grazing copy.
    expectNoSlivers(copiedDrawing(199019, 0.09, true));
    // Kept: a 19-gon's six copies stacked 0.09 apart, where two junctions
    // merged kept a copy's use by the middle of the two rather than where
    // it meets the other curve: a face beside the ring was found nowhere.
    expectNoSlivers(copiedDrawing(273273, 0.09, true));
    // Kept: a cubic's six copies stacked 0.001 apart whose loop crosses the
    // line, each copy's crossings at the loop's two ends near each other:
    // two crossings, the loop's cap a face of its own.
    expectNoSlivers(copiedDrawing(32569, 0.001, true));
    // Kept: cubics' five copies jittered a ten-thousandth and stacked a
    // thousandth apart about a loop: back from a copy's loop, the walk took
    // that copy's own loop for the track rather than the left one of copies
    // within the tolerance, and joined the faces either side of the stroke.
    expectNoSlivers(copiedDrawing(15628, 1e-4, true));
    expectNoSlivers(copiedDrawing(3251, 1e-3, true));
    for (const double apart : {1e-4, 1e-3, 1e-2, 0.03, 0.09}) {
        int failed = 0;
        for (unsigned seed = 1; seed <= seeds; ++seed)
            failed += !expectNoSlivers(copiedDrawing(seed * 137 + static_cast<unsigned>(apart * 1e5), apart, true));
        if (deep)
            std::printf("apart %g: %d of %u seeds failed\n", apart, failed, seeds);
    }
}

namespace nearcopy {

// The layer's stretches as numbers, curve by curve in the manager's
// order: each stretch's parameters and its junctions' points.
std::vector<double> networkOf(Layer& l)
{
    std::vector<double> out;
    for (CurveSegmentManager::Iterator it = l.manager.getIterator(); it.valid(); it.next())
        for (const kr::Reference<UseUseCurveSegmentData>& g : (*it)->getUseUseSegments()) {
            out.insert(out.end(), {g->getParam0(), g->getParam1()});
            for (const CurveIntersection* disk : {g->getIntersection0(), g->getIntersection1()})
                out.insert(out.end(), {disk ? disk->getPoint()[0] : -1.0, disk ? disk->getPoint()[1] : -1.0});
        }
    return out;
}

}  // namespace nearcopy

// A drawing drawn again after others, while some of them stay and where
// others went, is cut and finds its faces to the last bit as drawn first:
// nothing kept from earlier work or the place its records land decides.
TEST(NearCopies, FacesDoNotDependOnWhatWasDrawnBefore)
{
    using namespace nearcopy;
    for (const std::pair<unsigned, double>& drawing : {std::make_pair(273273u, 0.09), std::make_pair(10370u, 0.09)}) {
        const CopiedDrawing d = copiedDrawing(drawing.first, drawing.second, true);
        SCOPED_TRACE(d.name);
        Layer first;
        drawCopied(first, d, true, false);
        std::vector<std::unique_ptr<Layer>> between;
        for (const unsigned seed : {81145u, 69856u, 47662u}) {
            between.push_back(std::make_unique<Layer>());
            drawCopied(*between.back(), copiedDrawing(seed, 0.03, true), true, false);
        }
        between.erase(between.begin() + 1);
        Layer again;
        drawCopied(again, d, true, false);
        const std::vector<double> network = networkOf(first);
        ASSERT_FALSE(network.empty());
        EXPECT_EQ(network, networkOf(again));
        int faces = 0;
        for (double x = 3; x < 100; x += 14.7)
            for (double y = 4; y < 100; y += 14.3) {
                const Found a = lookUp(first, x, y), b = lookUp(again, x, y);
                faces += a.region;
                EXPECT_EQ(a.region, b.region) << "at " << x << ", " << y;
                EXPECT_EQ(a.outer, b.outer) << "at " << x << ", " << y;
                EXPECT_EQ(a.holes, b.holes) << "at " << x << ", " << y;
            }
        EXPECT_GT(faces, 0);
    }
}

namespace nearcopy {

// A bundle wider than the tolerance: the stroke of a drawing of the class
// drawn again, each copy a step beyond the one before along one way, the
// last `width` from the first, each control point jittered by a little of
// the step, every copy within `step` of the one before; some reversed,
// rings from other corners, and the copies shuffled or in order.
CopiedDrawing wideBundle(unsigned seed, double width, double step)
{
    CopiedDrawing d = copiedDrawing(seed, width, true);
    std::mt19937 rng(seed * 7919u + 17u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const bool closed = d.name.find(" ring ") != std::string::npos;
    const int copies = 1 + static_cast<int>(std::ceil(width / (0.7 * step)));
    const double turn = in(0, 6.283185307179586), dx = std::cos(turn), dy = std::sin(turn);
    d.copies.clear();
    for (int k = 0; k < copies; ++k) {
        krNUX::nuxCompactSpline c = d.copied;
        const int n = c.getNumCVs();
        for (int j = 0; j < n && k > 0; ++j) {
            c.CV(j)[0] += width * k / (copies - 1) * dx + in(-0.1, 0.1) * step;
            c.CV(j)[1] += width * k / (copies - 1) * dy + in(-0.1, 0.1) * step;
        }
        if (closed) {
            c.CV(n - 1)[0] = c.CV(0)[0];
            c.CV(n - 1)[1] = c.CV(0)[1];
        }
        c.modified();
        if (closed && k > 0 && unit(rng) < 0.5)
            c = startedAt(c, static_cast<int>(unit(rng) * (n - 1)));
        if (k > 0 && unit(rng) < 0.5)
            krNUX::reverse(c);
        d.copies.push_back(c);
    }
    const bool shuffled = unit(rng) < 0.5;
    if (shuffled)
        std::shuffle(d.copies.begin(), d.copies.end(), rng);
    std::ostringstream name;
    name << d.name.substr(0, d.name.find(", ", d.name.find(closed ? "corners" : "cubic")) + 2) << copies
         << " copies a bundle " << width << " wide, " << width / (copies - 1) << " a step"
         << (shuffled ? ", shuffled" : "");
    d.name = name.str();
    return d;
}

}  // namespace nearcopy

namespace nearcopy {

// Where the line through p along u leaves the square [-3, 103]: the
// parameters along u either way.
std::pair<double, double> acrossTheFrame(double px, double py, double ux, double uy)
{
    double lo = -1e300, hi = 1e300;
    for (const double a : {0, 1}) {
        const double p = a == 0 ? px : py, u = a == 0 ? ux : uy;
        if (std::fabs(u) < 1e-12)
            continue;
        const double t0 = (-3 - p) / u, t1 = (103 - p) / u;
        lo = std::max(lo, std::min(t0, t1));
        hi = std::min(hi, std::max(t0, t1));
    }
    return {lo, hi};
}

// A stroke drawn 2 to 5 times, the copies up to `apart` of each other,
// that crosses a line across the frame at `degrees`: an open cubic across
// the frame, bent gently enough that it crosses the line once at between
// half and one and a half times that, or a ring one of whose sides does.
// Each copy crosses the line the gap over the sine along it from the
// others: at half a degree and nearly the tolerance apart, ten units.
CopiedDrawing shallowCrossing(unsigned seed, double degrees, double apart, bool closed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    CopiedDrawing d;
    d.apart = apart;
    d.others = {segment(-3, 0, 103, 0), segment(100, -3, 100, 103), segment(103, 100, -3, 100),
                segment(0, 103, 0, -3)};
    const double pi = 3.141592653589793, angle = degrees * pi / 180 * (unit(rng) < 0.5 ? -1 : 1);
    std::ostringstream name;
    name << "seed " << seed << ", " << degrees << " degrees,";
    double px = 0, py = 0, lineDir = 0;
    if (closed) {
        const int n = 3 + static_cast<int>(unit(rng) * 6);
        const double cx = in(35, 65), cy = in(35, 65), r = in(10, 30), turn = in(0, 2 * pi);
        std::vector<std::pair<double, double>> corners;
        for (int i = 0; i < n; ++i) {
            const double a = turn + 2 * pi * i / n;
            corners.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        d.copied = ring(corners);
        // The line crosses side k part of the way along it.
        const size_t k = static_cast<size_t>(unit(rng) * n) % static_cast<size_t>(n);
        const std::pair<double, double> a = corners[k], b = corners[(k + 1) % static_cast<size_t>(n)];
        const double f = in(0.3, 0.7);
        px = a.first + f * (b.first - a.first);
        py = a.second + f * (b.second - a.second);
        lineDir = std::atan2(b.second - a.second, b.first - a.first) + angle;
        name << " ring of " << n << " corners, side " << k;
    } else {
        px = in(30, 70);
        py = in(30, 70);
        lineDir = in(-0.5, 0.5);
        const double dir = lineDir - angle, ux = std::cos(dir), uy = std::sin(dir);
        const std::pair<double, double> span = acrossTheFrame(px, py, ux, uy);
        // Through p at its middle, bent as an S either side of it: its
        // direction strays by under half the angle from the chord's.
        const double half = std::max(-span.first, span.second) + 2;
        const double bend = in(-1, 1) * 2 * half * std::tan(std::fabs(angle) / 2) / 3;
        const double x0 = px - half * ux, y0 = py - half * uy;
        double xy[8] = {x0,
                        y0,
                        x0 + 2 * half / 3 * ux - bend * uy,
                        y0 + 2 * half / 3 * uy + bend * ux,
                        x0 + 4 * half / 3 * ux + bend * uy,
                        y0 + 4 * half / 3 * uy - bend * ux,
                        px + half * ux,
                        py + half * uy};
        d.copied = cubicSpline(xy);
        name << " cubic,";
    }
    const double lx = std::cos(lineDir), ly = std::sin(lineDir);
    const std::pair<double, double> across = acrossTheFrame(px, py, lx, ly);
    d.others.push_back(segment(px + across.first * lx, py + across.first * ly, px + across.second * lx,
                               py + across.second * ly));
    const bool stacked = unit(rng) < 0.5;
    const int copies = 2 + static_cast<int>(unit(rng) * 4);
    const double dx = in(-1, 1), dy = in(-1, 1), dn = std::max(1e-9, std::hypot(dx, dy));
    name << " " << copies << (stacked ? " copies stacked " : " copies jittered ") << apart << " apart";
    d.name = name.str();
    addCopies(d, rng, stacked, copies, dx / dn, dy / dn, closed, true);
    return d;
}

}  // namespace nearcopy

// The kept seed whose ring's two copies (one from the next corner) run
// along a line at half a degree between two junctions, the line within the
// tolerance of one copy there and not of the other: drawn the other copy
// first, the line's stretch was measured against that one alone, apart from
// both, and the face below the line was found nowhere along y = 4.
TEST(NearCopies, CopiesCrossingALineShallowlyFindTheSameFacesDrawnTheOtherCopyFirst)
{
    using namespace nearcopy;
    CopiedDrawing d = shallowCrossing(44255, 0.5, 0.09, true);
    std::reverse(d.copies.begin(), d.copies.end());
    expectNoSlivers(d);
}

// Seeded drawings of the class: bundles of cubics and rings wider than the
// tolerance, each copy within it of the next. To a person the bundle is one
// stroke, however wide: no sliver face or hole between copies, no face lost
// or joined. KR_BUNDLE_SEEDS=N runs N seeds at each width.
TEST(NearCopies, BundlesWiderThanTheToleranceLeaveNoSliverFacesOrHoles)
{
    using namespace nearcopy;
    // KR_BUNDLE_DRAWING=seed,width,step draws that one drawing alone.
    if (const char* one = std::getenv("KR_BUNDLE_DRAWING")) {
        unsigned seed = 0;
        double width = 0, step = 0;
        ASSERT_EQ(std::sscanf(one, "%u,%lf,%lf", &seed, &width, &step), 3) << one;
        expectNoSlivers(wideBundle(seed, width, step));
        return;
    }
    // Kept: faces outside a ring joined to their neighbours by a walk that
    // left a junction back along the bundle on a copy from a junction beside
    // it (a 17-gon's six copies 0.03 apart, a 10-gon's nineteen 0.033 apart;
    // an 8-gon's 173 copies 3.5 thousandths apart showed it first; a
    // square's nineteen, whose way back shows only read past a corner).
    // Kept too: faces joined by a walk that took a copy's stretch leaving a
    // ring's seam junction and coming back to it, then turned back along the
    // bundle (an 8-gon's 44 copies, an 18-gon's 44 shuffled, a 13-gon's 23);
    // and by a walk that went on along the bundle where it crosses another
    // stroke, every way there read along one chord from the junction's point
    // (cubics' 44 and 23 copies, one crossing the line at 14 degrees; a
    // 19-gon's 19). And rings whose copy's two ends lay in two junctions of
    // its first corner a quarter to a half apart, the walk taking its short
    // last stretch into the one beside and turning back along the bundle
    // there (a triangle's 44 copies, a 14-gon's 44, an 8-gon's 10). And a
    // ring whose island walk set out on a copy's corner tip below a wide
    // junction, a stretch inside it the walk cannot come back along (a
    // 21-gon's 44 shuffled); and copies' stretches from a corner on their
    // seams to a line crossing beside it, taken for several tracks as the
    // copy drawn from the seam lay nearest the others just before it (an
    // 8-gon's 44). And a 12-gon's 44 whose corner on a line was one junction
    // with the line's crossings beside it, its ways read close about its
    // point as if the copies lay within the tolerance, the way in read
    // towards a copy's own place in it.
    // And a 14-gon's 44 copies and an 18-gon's 44 crossing the line
    // beside a corner, the stretch of the copy on the bundle's far side
    // between the corner's junction and the line's read halfway to the
    // other, no farther than its own use lies off the junction's point:
    // the way in taken for the line's (an 18-gon's too, the line 0.45
    // below a corner). And a 5-gon's 44 shuffled and a square's 44, whose
    // island walks set out on a copy's corner tip inside its seam's
    // junction. And cubics' ten copies 0.067 apart crossing the line at
    // some forty degrees, whose crossings split into two junctions a
    // little more than the tolerance apart and were not joined, no one
    // copy keeping beside the line between them: the walk went along the
    // line inside the bundle and back along a copy. And a cubic's twelve
    // copies 0.15 wide about its loop a tenth wide, the loop of one copy
    // a probe's face that the stroke drawn once has only between the
    // probes either side. And rings whose corner splits into two junctions
    // a tenth apart, a copy's short stretch between them stopping just
    // short of the corner: read by its own side, the way back along the
    // bundle past the corner was taken for a way on (a 13-gon's 44, an
    // 11-gon's, a 5-gon's shuffled). And cubics' 44 and 23 copies crossing
    // themselves about a small loop, where the two arms' tangents at the
    // junction lie within a few degrees but the arms leave it far apart:
    // the way on was dropped as the way back, and the walk found no face.
    // And copies within the tolerance of the way in, on one track with it,
    // that pass by the junction beside the one it ends at and head back
    // along the bundle from there (a 7-gon's 44 shuffled about a corner, a
    // cubic's 44). And a cubic's 44 copies 0.6 wide crossing themselves
    // at 22 degrees, their crossings in three junctions of the one track
    // that were never joined: the walk went along the short stretches
    // between them and joined the faces either side of the bundle; and its
    // copies' loops, narrower than the bundle, lie farther from the
    // stroke's own loop than the probes' ring steps. And a cubic's twelve
    // copies 0.15 wide crossing themselves about a loop narrower than the
    // bundle, the face below going round one copy's loop and another
    // copy's loop hanging off the walk taken for a hole of it: read at
    // fractions along the curves, two copies' loops were no one track.
    // And rings whose copies' corners split into two junctions, the way in
    // a copy's short stretch between them: ending at its seam (a 16-gon's
    // 19 copies, a 5-gon's 19 shuffled, the stretch as long as the copies
    // lie apart) or stopping a little short of its corner beyond the
    // circle the ways are read on (a 9-gon's 10 shuffled), the way back
    // past the corner was taken for a way on; and a copy on one track with
    // the way in that heads back along the bundle past where the way back
    // goes on through its seam (a 16-gon's 10 shuffled). And a 12-gon's
    // 23 copies 0.3 wide shuffled, a line crossing both sides of a corner
    // beside it, and a square's 19 copies 0.6 wide shuffled, whose corner
    // splits into two junctions: a track's stretch between two junctions
    // was read by the mean middle of all the copies on it, the bundle's
    // parts running either side of the line or of the chord among them, and
    // the bundle lay on one side at one junction and on the other, or in
    // another order, at the next. And a cubic's ten copies 0.067 apart
    // crossing the line at some sixty degrees, all in one junction with
    // it: their crossings lay out to twice as far off its point as the
    // copies' uses, past the circle the ways were read on, the line's way
    // read beside the edge copy's way back, and the walk went on along the
    // copy, joining the faces above and below the line.
    // And a 21-gon's 19 copies shuffled crossing the line at three and a
    // half degrees by a corner, a copy within the tolerance of the line
    // between two of the crossings' junctions: the line's stretch there
    // was one way with the copy's, dropped with it as the way back along
    // the bundle, and the faces below the line never closed. And its ten
    // copies: from a seam below, the copies that cross the line beside
    // the corner and those that only touch its junction at the corner
    // left as two ways, read by their offsets at the seam, where the
    // bundle's copies lie in the other order across it than where they
    // part: the walk went up between them and joined the ring's inside
    // with the faces outside. And a 23-gon's 44 copies 0.6 wide
    // shuffled, crossing the line beside a corner that holds copies'
    // seams: a copy's one crossing, its uses in junctions either side of
    // where it goes across, was taken for a second, and the crossing
    // stayed in three junctions; with one copy left out as the way
    // back, the faces either side of the line were walked as one. And a
    // cubic's 44 copies 0.6 wide whose end crosses the line at the left
    // frame, where the line meets the frame among them: their crossings of
    // the line and the frame stayed in three junctions, each split off as a
    // crossing of its own, and the walk lost the face above the line.
    // And triangles' bundles 0.6 wide: one's copies' uses at a corner lie
    // as far up the side as the bundle is wide, the chord from one past
    // its corner heading half up that side, and the way back along the
    // bottom was taken for a way on, joining the cap inside the triangle
    // to the face outside (19 copies shuffled); another's corner lies by
    // the line, its copies' sides crossing it at five degrees a step and a
    // half from the junction's point, below the sine their crossings were
    // read at: the ways read nearer, the edge copy's way back lay on the
    // far side of the line and the cap below it was lost (10 shuffled).
    // And a cubic's six copies 0.15 wide about its small loop, all crossing
    // themselves at one junction: back from one copy's loop the walk took
    // another's, ranked by where the copies lie rather than how they turn, and
    // left along another copy's arm; and a walk set out on one copy's loop came
    // back by another's and did not close. And a cubic's ten copies 0.6 wide
    // crossing the line twice at under two degrees, in two junctions far apart:
    // between them the line's stretch was one track with some copies' and not
    // with others'. The search line met first copies whose track the junction
    // offers by the line's stretch; the walk set out along the next copy it
    // offers instead, a track of its own, and came round along the line's
    // stretch, no way back to its start.
    // And a cubic's 44 copies 0.6 wide grazing the line, the stroke drawn once
    // keeping clear of it by a little more than the tolerance and nearly every
    // copy meeting it there: the copies part the face beside the graze as a
    // copy that meets the line does, and were held to the stroke drawn once;
    // and a cubic's 19 copies 0.6 wide, two of which meet the line where the
    // stroke drawn once keeps 0.4 clear, one crossing it and one only touching
    // it: the faces are the crossing copy's.
    // And a cubic's 44 copies 0.6 wide and its twelve 0.15 wide about a loop
    // narrower than the bundle, all the copies' loops one track between the
    // stretches of one junction: taking the track's first copy's loop, the
    // walk came back where that copy lies in the junction and went on down
    // the bundle's far side, joining the faces either side of the stroke.
    for (const auto& [seed, width, step] :
         {std::tuple<unsigned, double, double>{4471, 0.15, 0.05}, {1643, 0.6, 0.05}, {1345, 0.6, 0.02},
          {1494, 0.6, 0.02}, {598, 0.3, 0.02}, {2239, 0.6, 0.02}, {3131, 0.3, 0.02}, {5815, 0.6, 0.02},
          {5219, 0.6, 0.05}, {1196, 0.6, 0.05}, {9391, 0.6, 0.02}, {10583, 0.6, 0.02}, {1345, 0.6, 0.1},
          {3431, 0.6, 0.02}, {10732, 0.6, 0.02}, {14755, 0.6, 0.02}, {16990, 0.6, 0.02}, {33827, 0.6, 0.02},
          {22205, 0.6, 0.02}, {38297, 0.6, 0.02}, {35317, 0.6, 0.02}, {10285, 0.6, 0.1}, {7454, 0.6, 0.1},
          {26821, 0.15, 0.02}, {46939, 0.6, 0.02}, {78676, 0.6, 0.02}, {56326, 0.6, 0.02}, {86871, 0.6, 0.02},
          {62284, 0.3, 0.02}, {86424, 0.6, 0.02}, {78080, 0.6, 0.02}, {43512, 0.6, 0.02},
          {124118, 0.15, 0.02}, {88659, 0.6, 0.05}, {31592, 0.6, 0.05}, {47237, 0.6, 0.1}, {21609, 0.6, 0.1},
          {28312, 0.3, 0.02}, {5666, 0.6, 0.05}, {45449, 0.6, 0.1},
          {50813, 0.6, 0.05}, {50813, 0.6, 0.1}, {129038, 0.6, 0.02}, {128144, 0.6, 0.02},
          {138127, 0.6, 0.05}, {124270, 0.6, 0.1}, {26821, 0.15, 0.05}, {18331, 0.6, 0.1},
          {200111, 0.6, 0.02}, {57667, 0.6, 0.05}})
        expectNoSlivers(wideBundle(seed, width, step));
    const char* deep = std::getenv("KR_BUNDLE_SEEDS");
    const unsigned seeds = deep ? static_cast<unsigned>(std::max(1, std::atoi(deep))) : 1;
    const char* deepStep = std::getenv("KR_BUNDLE_STEP");
    const double step = deepStep ? std::atof(deepStep) : 0.02;
    for (const double width : {0.15, 0.3, 0.6}) {
        int failed = 0;
        for (unsigned seed = 1; seed <= seeds; ++seed)
        {
            const CopiedDrawing d = wideBundle(seed * 149 + static_cast<unsigned>(width * 1e3), width, step);
            failed += !expectNoSlivers(d);
        }
        if (deep)
            std::printf("width %g, step %g: %d of %u seeds failed\n", width, step, failed, seeds);
    }
}

namespace nearcopy {

// A stretch named by its stroke's place in the drawing and its ends along
// the stroke, the same whatever order the strokes were drawn in.
using StretchName = std::tuple<size_t, long long, long long>;

// The stretches between each pair of junctions, in classes of "one track"
// by their names, each class with its members' directions against its
// first; and whether the answer was one: every pair of a class one track,
// no pair of two classes, each pair's direction that of the two against
// their class's first.
struct StretchClasses {
    std::vector<std::vector<std::pair<StretchName, bool>>> classes;
    bool equivalence = true;
};

StretchClasses stretchClassesOf(const CopiedDrawing& d, const std::vector<size_t>& order)
{
    Layer l;
    for (const krNUX::nuxCompactSpline& s : d.others)
        l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    std::vector<size_t> strokeOf(d.others.size());
    for (size_t k = 0; k < d.others.size(); ++k)
        strokeOf[k] = k;
    for (const size_t k : order) {
        l.curves.push_back(NurbsCurve::create(d.copies[k], l.group.get(), 0));
        strokeOf.push_back(d.others.size() + k);
    }
    l.enable();
    l.settle();
    std::map<std::pair<const void*, const void*>, std::vector<std::pair<UseUseCurveSegmentData*, StretchName>>> between;
    for (size_t k = 0; k < l.curves.size(); ++k) {
        CurveSegments* segments = l.manager.getSegments(CurveOcc(l.root.get(), l.curves[k].get()));
        if (!segments)
            continue;
        for (const kr::Reference<UseUseCurveSegmentData>& g : segments->getUseUseSegments()) {
            const void* a = g->getIntersection0();
            const void* b = g->getIntersection1();
            if (!a || !b)
                continue;
            const StretchName name{strokeOf[k], std::llround(g->getParam0() * 1e5), std::llround(g->getParam1() * 1e5)};
            between[{std::min(a, b), std::max(a, b)}].push_back({g.get(), name});
        }
    }
    StretchClasses out;
    for (auto& [ends, stretches] : between) {
        const size_t n = stretches.size();
        std::vector<int> classOf(n, -1);
        std::vector<char> against(n, 0);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < i && classOf[i] < 0; ++j) {
                bool reversed = false;
                if (l.manager.sameTrack(stretches[i].first, stretches[j].first, reversed)) {
                    classOf[i] = classOf[j];
                    against[i] = reversed != (against[j] != 0);
                }
            }
            if (classOf[i] < 0)
                classOf[i] = static_cast<int>(i);
        }
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j) {
                bool reversed = false;
                const bool same = l.manager.sameTrack(stretches[i].first, stretches[j].first, reversed);
                out.equivalence &= same == (classOf[i] == classOf[j]);
                out.equivalence &= !same || reversed == ((against[i] != 0) != (against[j] != 0));
            }
        std::map<int, std::vector<std::pair<StretchName, bool>>> classes;
        for (size_t i = 0; i < n; ++i)
            classes[classOf[i]].push_back({stretches[i].second, against[i] != 0});
        for (auto& [first, members] : classes) {
            // Named by its least member, its directions against that one.
            std::sort(members.begin(), members.end());
            if (members.front().second)
                for (std::pair<StretchName, bool>& m : members)
                    m.second = !m.second;
            out.classes.push_back(members);
        }
    }
    std::sort(out.classes.begin(), out.classes.end());
    return out;
}

}  // namespace nearcopy

// Which stretches between two junctions are one track is one answer for
// the drawing: an equivalence (copies each within reach of the next are
// one track, however far the first lies from the last), and the same
// whatever order the strokes came in. Measured pair by pair against the
// first of a track, a copy beside two tracks' members joined one or none
// by the order the stretches were listed in, and a pair on two tracks was
// still called one track when measured alone: the copies' loops of a
// cubic drawn 44 times over a bundle 0.6 wide, its loop narrower.
TEST(NearCopies, StretchesBetweenTwoJunctionsAreOneTrackByOneRuleInAnyOrder)
{
    using namespace nearcopy;
    for (const auto& [seed, width, step] :
         {std::tuple<unsigned, double, double>{43512, 0.6, 0.02}, {26821, 0.15, 0.02}}) {
        const CopiedDrawing d = wideBundle(seed, width, step);
        SCOPED_TRACE(d.name);
        std::vector<size_t> order(d.copies.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const StretchClasses want = stretchClassesOf(d, order);
        EXPECT_TRUE(want.equivalence);
        for (const uint32_t shuffle : {1u, 2u}) {
            SCOPED_TRACE("shuffled " + std::to_string(shuffle));
            std::vector<size_t> shuffled = order;
            std::mt19937 random(shuffle);
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            const StretchClasses got = stretchClassesOf(d, shuffled);
            EXPECT_TRUE(got.equivalence);
            EXPECT_TRUE(got.classes == want.classes) << got.classes.size() << " classes for " << want.classes.size();
        }
    }
}

namespace nearcopy {

// The work of settling a square frame, a line across and a stroke drawn
// `copies` times, each copy `step` above the one before, and the faces
// probes either side of the bundle find.
SceneWork bundleWork(bool closed, int copies, double step)
{
    Layer l;
    for (const krNUX::nuxCompactSpline& s : {segment(-3, 0, 103, 0), segment(100, -3, 100, 103),
                                             segment(103, 100, -3, 100), segment(0, 103, 0, -3),
                                             segment(-3, 50.5, 103, 50.5)})
        l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < 24; ++i)
        corners.emplace_back(50 + 30 * std::cos(6.283185307179586 * i / 24), 50 + 30 * std::sin(6.283185307179586 * i / 24));
    const double xy[8] = {-3, 20, 30, 90, 70, -10, 103, 70};
    for (int k = 0; k < copies; ++k) {
        krNUX::nuxCompactSpline c = closed ? ring(corners) : cubicSpline(xy);
        for (int j = 0; j < c.getNumCVs(); ++j)
            c.CV(j)[1] += step * k;
        c.modified();
        if (k % 2 == 1)
            krNUX::reverse(c);
        l.curves.push_back(NurbsCurve::create(c, l.group.get(), 0));
    }
    return settledWork(l, closed ? std::vector<std::pair<double, double>>{{50, 60}, {50, 40}, {50, 90}, {50, 10}}
                                  : std::vector<std::pair<double, double>>{{20, 20}, {20, 80}, {80, 20}, {80, 80}});
}

}  // namespace nearcopy

// A cubic or a 24-gon drawn 40 times, each copy 2.5 thousandths above the
// one before (the bundle within the tolerance), against 160 times (four
// times the tolerance wide): the same faces either side, and about four
// times the work and the records, not sixteen as copies on parts of the
// bundle crossed pair by pair made.
TEST(NearCopies, ABundleWiderThanTheToleranceCostsWhatOneTrackCosts)
{
    using namespace nearcopy;
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "24-gon" : "cubic");
        const SceneWork a = bundleWork(closed, 40, 2.5e-3), b = bundleWork(closed, 160, 2.5e-3);
        ASSERT_EQ(a.found.size(), b.found.size());
        for (size_t i = 0; i < a.found.size(); ++i) {
            ASSERT_TRUE(a.found[i].region && b.found[i].region) << "probe " << i;
            EXPECT_NEAR(net(a.found[i]), net(b.found[i]), 0.4 * 110) << "probe " << i;
            EXPECT_EQ(a.found[i].holes.size(), b.found[i].holes.size()) << "probe " << i;
        }
        ASSERT_GT(a.candidates, 0);
        ASSERT_GT(a.uses, 0);
        const double bound = 1.5 * 4;
        EXPECT_LT(b.candidates / a.candidates, bound);
        EXPECT_LT(b.resolution / std::max(1.0, a.resolution), 2 * 4);
        EXPECT_LT(b.connections / std::max(1.0, a.connections), bound);
        EXPECT_LT(b.uses / a.uses, bound);
    }
}

// Two bundles of a line across a square, each copy 5 thousandths above the
// one before, each bundle 0.145 wide and the two 0.15 apart: two strokes
// with a strip between them that is a face of its own (100 by 0.15). A copy
// drawn in the gap, within the tolerance of both, makes them one stroke
// with no sliver between; moved away again, the strip is back.
TEST(NearCopies, BundlesFartherApartThanTheToleranceKeepTheStripBetween)
{
    using namespace nearcopy;
    Layer l;
    for (const krNUX::nuxCompactSpline& s : {segment(-3, 0, 103, 0), segment(100, -3, 100, 103),
                                             segment(103, 100, -3, 100), segment(0, 103, 0, -3)})
        l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    auto across = [](double up) { return segment(-3, 40 + up, 103, 60 + up); };
    for (const double start : {0.0, 0.295})
        for (int k = 0; k < 30; ++k)
            l.curves.push_back(NurbsCurve::create(across(start + 0.005 * k), l.group.get(), 0));
    l.enable();
    l.settle();
    // The middle of the gap, at x = 50.
    const double gap = 50 + 0.145 + 0.075;
    Found f = lookUp(l, 50, gap);
    ASSERT_TRUE(f.region);
    EXPECT_NEAR(f.outer, 15.0, 1.0);
    EXPECT_TRUE(f.holes.empty());
    l.curves.push_back(NurbsCurve::create(across(0.22), l.group.get(), 0));
    l.settle();
    for (const double y : {gap - 0.03, gap + 0.03, 50.1, 50.4}) {
        f = lookUp(l, 50, y);
        if (f.region)
            EXPECT_GT(f.outer, 1000.0) << "a sliver at 50, " << y;
    }
    const Found below = lookUp(l, 50, 30), above = lookUp(l, 50, 70);
    ASSERT_TRUE(below.region && above.region);
    // Beside the lowest copy and the highest, 0.44 above it.
    EXPECT_NEAR(below.outer, 5000, 2);
    EXPECT_NEAR(above.outer, 5000 - 44, 2);
    l.curves.back()->replaceSpline(across(-20));
    l.settle();
    f = lookUp(l, 50, gap);
    ASSERT_TRUE(f.region);
    EXPECT_NEAR(f.outer, 15.0, 1.0);
}

// Seeded drawings of the class: a cubic or a ring drawn 2 to 5 times up
// to the tolerance apart, crossing a line at half a degree to 15: each
// copy meets the line far along it from the others, and no face among
// them is a sliver, none is lost or joined. KR_SHALLOW_SEEDS=N runs N
// seeds at each angle, open and closed, the failures printed by angle.
TEST(NearCopies, CopiesCrossingALineShallowlyLeaveNoSliverFacesOrHoles)
{
    using namespace nearcopy;
    // KR_SHALLOW_DRAWING=seed,degrees,gap,closed draws that one drawing alone.
    if (const char* one = std::getenv("KR_SHALLOW_DRAWING")) {
        unsigned seed = 0;
        double degrees = 0, gap = 0;
        int closed = 0;
        ASSERT_EQ(std::sscanf(one, "%u,%lf,%lf,%d", &seed, &degrees, &gap, &closed), 4) << one;
        expectNoSlivers(shallowCrossing(seed, degrees, gap, closed != 0));
        return;
    }
    const char* deep = std::getenv("KR_SHALLOW_SEEDS");
    const unsigned seeds = deep ? static_cast<unsigned>(std::max(1, std::atoi(deep))) : 1;
    const double gaps[4] = {0.01, 0.03, 0.06, 0.09};
    // Kept: half a degree, the walk read the copies' order about their one
    // junction inside the stretch where they still cross the line; a line
    // along a side within the tolerance crossing a ring in and out at its
    // corners, taken for one crossing; a corner of one copy within the
    // tolerance of the line beside where the copies cross it, after it
    // along the line and before it; a ring's corners either end of a side
    // along the line, one crossed by two copies, the other touched; a
    // copy passing the others' junction a little beyond the tolerance, and
    // the junction taken for a touch again at the next update; a ring's
    // corner just beside the line before a side it crosses, the cap
    // between them as wide as the tolerance at the corner, and one copy
    // within it of the line there where the first is not, at one and at
    // two degrees; half a degree, the line passing a ring's seam within
    // the tolerance a little before the side it crosses, and the seam's
    // junction gone into the crossing's; a ring's corner within the
    // tolerance of the line, the copies crossing or touching it there at
    // two junctions (one a copy's seam) and only some of them crossing
    // again along the side, at half a degree to two. And probes among a
    // ring's copies on the side back to its first corner, which are no
    // probes away from the stroke (at 15 degrees). And a cubic's copies
    // crossing at two degrees, and a ring's at half a degree, whose ways
    // out of their one junction were read just past the last of their
    // crossings, where the copies' offsets outweigh their turn. And a
    // triangle's copies, three drawn from the corner where the line
    // crossing them shallowly meets them a fifth away, whose seams'
    // junction stood apart from that crossing: the walk went in along a
    // copy's short stretch and turned back along the bundle. And rings
    // whose line crosses a side 0.14 to 0.19 from a corner where a copy's
    // seam lies, at one degree and at half: the seam's junction and the
    // crossing's were one, some copies passing it at their corner, and the
    // face beyond the line took in their stretch across it to the corner.
    // And a triangle's copies at half a degree, one joined to the others'
    // crossing as it passes near and crossing the line halfway on to the
    // next junction: read by that copy's middle, the bundle's stretch tied
    // with the line's and the walk round the face inside never closed.
    // And a square's four copies at one degree: the rule for a wider
    // bundle's copy whose one crossing lies in two junctions either side
    // of it, applied to copies within the tolerance, lost the face above
    // the line.
    const struct {
        unsigned seed;
        double degrees, gap;
        bool closed;
    } kept[] = {{1364, 0.5, 0.01, false}, {1376, 1, 0.01, true}, {8322, 1, 0.06, true},
                {6963, 1, 0.09, true},    {2579, 0.5, 0.09, true}, {6359, 1, 0.09, true},
                {44255, 0.5, 0.09, true}, {17382, 1, 0.06, true},  {41250, 2, 0.06, true},
                {34596, 1, 0.01, true},   {42911, 2, 0.09, true},  {23719, 0.5, 0.09, true},
                {76267, 0.5, 0.09, true}, {49243, 1, 0.09, true},  {76131, 2, 0.09, true},
                {109783, 15, 0.09, true}, {114162, 15, 0.06, true}, {146490, 2, 0.06, false},
                {95595, 0.5, 0.09, true}, {149351, 0.5, 0.09, true}, {244184, 1, 0.01, true},
                {352144, 0.5, 0.01, true}, {257467, 0.5, 0.09, true}, {77631, 1, 0.09, true}};
    for (const auto& k : kept)
        expectNoSlivers(shallowCrossing(k.seed, k.degrees, k.gap, k.closed));
    for (const double degrees : {0.5, 1.0, 2.0, 4.0, 7.0, 10.0, 15.0}) {
        int failed = 0;
        for (unsigned seed = 1; seed <= seeds; ++seed)
            for (const bool closed : {false, true}) {
                const unsigned s = seed * 151 + static_cast<unsigned>(degrees * 10) + (closed ? 7 : 0);
                failed += !expectNoSlivers(shallowCrossing(s, degrees, gaps[s % 4], closed));
            }
        if (deep)
            std::printf("%g degrees: %d of %u drawings failed\n", degrees, failed, 2 * seeds);
    }
}

namespace nearcopy {

// A probe's face as numbers: whether found, its outline's and holes'
// areas, and each loop's stretches as curve (its place in the drawing),
// parameters and direction.
std::vector<double> faceOf(Layer& l, double x, double y)
{
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    const Found f = lookUp(l, x, y, &loop, &inner);
    std::vector<double> out = {f.region ? 1.0 : 0.0, f.outer};
    out.insert(out.end(), f.holes.begin(), f.holes.end());
    auto stretches = [&](const DirSegVec& walked) {
        out.push_back(static_cast<double>(walked.size()));
        for (const DirectedSegment& s : walked) {
            const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
            const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
            double curve = -1;
            for (size_t i = 0; i < l.curves.size(); ++i)
                if (l.curves[i].get() == c)
                    curve = static_cast<double>(i);
            out.insert(out.end(), {curve, s.startParam(), s.endParam(), s.isForward() ? 1.0 : 0.0});
        }
    };
    stretches(loop);
    for (const DirSegVec& h : inner)
        stretches(h);
    return out;
}

// The probes of expectNoSlivers: a grid over the frame and points just
// off the stroke either side, among its copies.
std::vector<std::pair<double, double>> lookUpProbes(const CopiedDrawing& d)
{
    const bool closed = d.name.find(" ring ") != std::string::npos;
    std::vector<std::pair<double, double>> probes;
    for (double x = 3; x < 100; x += 14.7)
        for (double y = 4; y < 100; y += 14.3)
            probes.emplace_back(x, y);
    const std::vector<std::pair<double, double>> among = pointsAlong(d.copied, closed, 2);
    for (size_t i = 1; i + 1 < among.size(); ++i) {
        const double tx = among[i + 1].first - among[i - 1].first, ty = among[i + 1].second - among[i - 1].second,
                     tl = std::hypot(tx, ty);
        if (tl <= 0)
            continue;
        for (const double side : {-0.5, 0.5})
            probes.emplace_back(among[i].first - ty / tl * side * d.apart, among[i].second + tx / tl * side * d.apart);
    }
    return probes;
}

// Each probe's face the same to the last bit whatever look-ups came
// before it on the settled drawing: in the probes' order, reversed, a
// seeded shuffle, and `alone` of them (chosen by the seed) each the only
// look-up on a drawing settled afresh.
bool expectFacesWhateverTheLookUpOrder(const CopiedDrawing& d, unsigned seed, size_t alone)
{
    SCOPED_TRACE(d.name);
    const std::vector<std::pair<double, double>> probes = lookUpProbes(d);
    const size_t n = probes.size();
    std::vector<size_t> inOrder(n);
    for (size_t i = 0; i < n; ++i)
        inOrder[i] = i;
    std::vector<size_t> backwards(inOrder.rbegin(), inOrder.rend()), shuffled = inOrder;
    std::mt19937 rng(seed);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    auto facesIn = [&](const std::vector<size_t>& order) {
        Layer l;
        drawCopied(l, d, true, false);
        std::vector<std::vector<double>> faces(n);
        for (const size_t i : order)
            faces[i] = faceOf(l, probes[i].first, probes[i].second);
        return faces;
    };
    const std::vector<std::vector<double>> first = facesIn(inOrder);
    bool ok = true;
    auto expectSame = [&](const std::vector<std::vector<double>>& other, const char* how) {
        for (size_t i = 0; i < n; ++i)
            if (!other[i].empty() && other[i] != first[i]) {
                ok = false;
                ADD_FAILURE() << how << ": at " << probes[i].first << ", " << probes[i].second << " a face of "
                              << other[i][1] << ", in the probes' order " << first[i][1];
            }
    };
    expectSame(facesIn(backwards), "looked up last to first");
    expectSame(facesIn(shuffled), "looked up shuffled");
    for (size_t k = 0; k < alone && k < n; ++k) {
        std::vector<std::vector<double>> one(n);
        const size_t i = shuffled[k];
        Layer l;
        drawCopied(l, d, true, false);
        one[i] = faceOf(l, probes[i].first, probes[i].second);
        expectSame(one, "looked up alone");
    }
    return ok;
}

}  // namespace nearcopy

// The face a person fills does not depend on the faces filled before it:
// the drawings of the copies' walks, each probe's face the same in any
// order of look-ups and alone. KR_LOOKUP_ORDER_SEEDS=N runs N drawings of
// each kind, KR_LOOKUP_ORDER_ALONE=M looks M probes of each up alone.
TEST(NearCopies, FacesDoNotDependOnTheOrderOfTheLookUps)
{
    using namespace nearcopy;
    const char* aloneEnv = std::getenv("KR_LOOKUP_ORDER_ALONE");
    const size_t alone = aloneEnv ? static_cast<size_t>(std::max(0, std::atoi(aloneEnv))) : 3;
    // KR_LOOKUP_ORDER_BUNDLE=seed,width,step checks that bundle alone.
    if (const char* one = std::getenv("KR_LOOKUP_ORDER_BUNDLE")) {
        unsigned seed = 0;
        double width = 0, step = 0;
        ASSERT_EQ(std::sscanf(one, "%u,%lf,%lf", &seed, &width, &step), 3) << one;
        expectFacesWhateverTheLookUpOrder(wideBundle(seed, width, step), seed, alone);
        return;
    }
    // Kept: a cubic's six copies crossing themselves about a small loop,
    // stretches one track with a third joined as the look-ups asked: the
    // face beside the bundle walked along another copy.
    expectFacesWhateverTheLookUpOrder(wideBundle(26821, 0.15, 0.05), 26821, alone);
    const char* deep = std::getenv("KR_LOOKUP_ORDER_SEEDS");
    const unsigned seeds = deep ? static_cast<unsigned>(std::max(1, std::atoi(deep))) : 2;
    const double gaps[4] = {0.01, 0.03, 0.06, 0.09};
    int failed[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        const double width = seed % 3 == 0 ? 0.15 : seed % 3 == 1 ? 0.3 : 0.6;
        const double step = seed / 3 % 3 == 0 ? 0.02 : seed / 3 % 3 == 1 ? 0.05 : 0.1;
        failed[0] += !expectFacesWhateverTheLookUpOrder(
            wideBundle(seed * 149 + static_cast<unsigned>(width * 1e3), width, step), seed, alone);
        const double apart = seed % 2 ? 0.09 : 0.03;
        failed[1] += !expectFacesWhateverTheLookUpOrder(
            copiedDrawing(seed * 137 + static_cast<unsigned>(apart * 1e5), apart, true), seed, alone);
        const unsigned s = seed * 151 + 10 + (seed % 2 ? 7 : 0);
        failed[2] += !expectFacesWhateverTheLookUpOrder(shallowCrossing(s, 1.0, gaps[s % 4], seed % 2 != 0), seed,
                                                        alone);
    }
    if (deep)
        std::printf("look-up order: bundles %d, copies %d, shallow %d of %u drawings failed\n", failed[0], failed[1],
                    failed[2], seeds);
}

// A cubic dipping to a line across the frame, its lowest point moved to
// `by` above the line (below it where negative: it crosses twice, close
// together): within the tolerance, touching or crossing, it meets the line
// in one junction. The face below the line, the pocket between the line
// and the cubic, and the face above stay apart and are found each side.
TEST(NearCopies, ACubicGrazingALineKeepsTheFacesOnBothSides)
{
    using namespace nearcopy;
    const double cubic[8] = {102.97311526219988, 63.359865207194417, 88.388084465112314,  -15.114040266202251,
                             40.619587948461735, 102.59638127296222, -3.0302906595838666, 24.537229512883751};
    const double ax = -3, ay = 53.860757252637406, bx = 103, by = 30.346992673438571;
    const double len = std::hypot(bx - ax, by - ay), nx = -(by - ay) / len, ny = (bx - ax) / len;
    // How far above the line the cubic lies at t, and where it dips most.
    auto above = [&](double t) {
        const double v = 1 - t, w[4] = {v * v * v, 3 * v * v * t, 3 * v * t * t, t * t * t};
        double x = 0, y = 0;
        for (int i = 0; i < 4; ++i)
            x += w[i] * cubic[2 * i], y += w[i] * cubic[2 * i + 1];
        return (x - ax) * nx + (y - ay) * ny;
    };
    double lo = 0.25, hi = 0.4;
    for (int i = 0; i < 200; ++i) {
        const double m0 = lo + (hi - lo) / 3, m1 = hi - (hi - lo) / 3;
        if (above(m0) < above(m1))
            hi = m1;
        else
            lo = m0;
    }
    const double dip = above(lo);
    ASSERT_LT(std::fabs(dip), 1e-3);
    // Below the line, near and far from the dip; in the pocket; above all.
    const double below[][2] = {{91.2, 4}, {91.2, 18.3}, {91.2, 32.6}, {79.9, 35.3}, {50, 33.3}, {30, 10}};
    const double pocket[2] = {91.2, 33.3}, top[2] = {50, 90};
    auto drawn = [&](double offset, bool reversed, bool lineFirst) {
        std::ostringstream name;
        name << "lowest point " << offset << " above the line" << (reversed ? ", cubic reversed" : "")
             << (lineFirst ? ", line drawn first" : ", line drawn last");
        SCOPED_TRACE(name.str());
        double xy[8];
        for (int i = 0; i < 4; ++i) {
            const int j = reversed ? 3 - i : i;
            xy[2 * i] = cubic[2 * j] + (offset - dip) * nx;
            xy[2 * i + 1] = cubic[2 * j + 1] + (offset - dip) * ny;
        }
        CopiedDrawing d;
        d.others = {segment(-3, 0, 103, 0), segment(100, -3, 100, 103), segment(103, 100, -3, 100),
                    segment(0, 103, 0, -3)};
        if (lineFirst)
            d.others.push_back(segment(ax, ay, bx, by));
        d.copies = {cubicSpline(xy)};
        if (!lineFirst)
            d.copies.push_back(segment(ax, ay, bx, by));
        Layer l;
        drawCopied(l, d, true, false);
        const Found under = lookUp(l, below[0][0], below[0][1]);
        ASSERT_TRUE(under.region);
        // Bounded by the frame, the line and the cubic's far end
        // under it: some 4019, moved by the cubic's offset.
        EXPECT_NEAR(net(under), 4018.9, 2.5);
        for (const auto& p : below) {
            const Found f = lookUp(l, p[0], p[1]);
            ASSERT_TRUE(f.region) << "at " << p[0] << ", " << p[1];
            EXPECT_TRUE(f.inRegion) << "at " << p[0] << ", " << p[1];
            EXPECT_NEAR(f.outer, under.outer, 1e-6) << "at " << p[0] << ", " << p[1];
        }
        const Found inPocket = lookUp(l, pocket[0], pocket[1]), over = lookUp(l, top[0], top[1]);
        ASSERT_TRUE(inPocket.region);
        ASSERT_TRUE(over.region);
        EXPECT_TRUE(inPocket.inRegion);
        EXPECT_TRUE(over.inRegion);
        EXPECT_NEAR(net(inPocket), 106.7, 2.5);
        EXPECT_NEAR(net(over), 5409.4, 10);
    };
    for (const double offset :
         {1e-7, 1e-5, 1e-3, 0.05, 0.099, 0.0, -1e-7, -1e-5, -1e-4, -3e-4, -1e-3, -0.05, -0.099})
        for (const bool reversed : {false, true})
            for (const bool lineFirst : {false, true})
                drawn(offset, reversed, lineFirst);
}
