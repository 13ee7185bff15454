// Bundles of one stroke drawn many times, each copy a little beside the one
// before, as tests/cases/regions has them: polylines, B-splines and cubics,
// within the tolerance of the next copy or a little over it. Drawn as
// written, in reverse order and every stroke reversed, each probe finds its
// face, and the probes of other faces lie outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "AddIns/CommonModel/Fills/Tracks.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SceneFile.h"
#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace bundlescene {

// A clamped cubic B-spline through the control points, uniform inside.
krNUX::nuxCompactSpline bSpline(const std::vector<double>& xy, bool closed)
{
    const int n = static_cast<int>(xy.size() / 2);
    krNUX::nuxCompactSpline s(n - 3, 3, closed ? 1 : 0, 3, false);
    for (int k = -3; k <= n; ++k)
        s.knot(k) = std::clamp(k, 0, n - 3);
    for (int i = 0; i < n; ++i) {
        s.CV(i)[0] = xy[2 * static_cast<size_t>(i)];
        s.CV(i)[1] = xy[2 * static_cast<size_t>(i) + 1];
        s.CV(i)[2] = 0;
    }
    s.modified();
    return s;
}

krNUX::nuxCompactSpline polyline(const std::vector<double>& xy, bool closed)
{
    const int n = static_cast<int>(xy.size() / 2);
    krNUX::nuxCompactSpline s(n - 1, 1, closed ? 1 : 0, 3, false);
    s.knot(-1) = 0;
    for (int i = 0; i < n; ++i) {
        s.knot(i) = i;
        s.CV(i)[0] = xy[2 * static_cast<size_t>(i)];
        s.CV(i)[1] = xy[2 * static_cast<size_t>(i) + 1];
        s.CV(i)[2] = 0;
    }
    s.knot(n) = n - 1;
    s.modified();
    return s;
}

krNUX::nuxCompactSpline splineOf(const SceneStroke& s, bool reverse)
{
    std::vector<double> xy = s.xy;
    if (reverse)
        for (size_t i = 0, j = xy.size() - 2; i < j; i += 2, j -= 2) {
            std::swap(xy[i], xy[j]);
            std::swap(xy[i + 1], xy[j + 1]);
        }
    switch (s.kind) {
    case 'C':
        return cubicSpline(xy.data());
    case 'Q':
        return polyline(xy, s.closed);
    case 'B':
        return bSpline(xy, s.closed);
    default:
        return segment(xy[0], xy[1], xy[2], xy[3]);
    }
}

// The height of the S cubic (-3, 40) (30, 80) (70, 20) (103, 60) at x: the
// bundles of these scenes lie along it.
double sHeight(double x)
{
    const double px[4] = {-3, 30, 70, 103}, py[4] = {40, 80, 20, 60};
    auto at = [](const double* c, double t) {
        const double u = 1 - t;
        return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (at(px, mid) < x ? lo : hi) = mid;
    }
    return at(py, (lo + hi) / 2);
}

// Which face of a square cut in three columns (x = 30, 70) and across by
// the S a probe lies in.
int sFace(double x, double y)
{
    return (x < 30 ? 0 : x < 70 ? 2 : 4) + (y > sHeight(x) ? 1 : 0);
}

// Which face of rings about (50, 50) of radius 30 in a square, cut by
// y = 50 where `line`, a probe lies in.
int ringFace(double x, double y, bool line)
{
    const bool inside = std::hypot(x - 50, y - 50) < 30;
    return (inside ? 2 : 0) + (line && y > 50 ? 1 : 0);
}

// What a probe must find: its face's area less its holes (or any where
// net < 0), its outer outline's (or any where < 0) and how many holes (or
// any where < 0).
struct Want {
    size_t probe;
    double net, outer = -1;
    int holes = -1;
};

struct BundleCase {
    const char* file;
    const char* scene;
    std::vector<Want> wants;
    // Beyond the rounding: a bundle's face is bounded by one of its copies,
    // which lie as far apart as the bundle is wide.
    double slack;
    // The face each probe lies in, to see that no face holds another's
    // probe; null where the scene's faces are not told apart.
    int (*faceOf)(double x, double y);
};

int noLineRings(double x, double y)
{
    return ringFace(x, y, false);
}

int lineRings(double x, double y)
{
    return ringFace(x, y, true);
}

// The scenes of a case file; none, the test failed, where it cannot be
// read.
std::vector<StrokeScene> scenesOf(const std::string& file)
{
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    std::string error;
    std::vector<StrokeScene> scenes =
        readStrokeScenes(std::string(dir ? dir : ".") + "/cases/regions/" + file, error, true);
    EXPECT_TRUE(error.empty()) << error;
    return error.empty() ? scenes : std::vector<StrokeScene>();
}

void expectBundles(const std::vector<BundleCase>& cases)
{
    for (const BundleCase& c : cases) {
        const std::vector<StrokeScene> scenes = scenesOf(c.file);
        ASSERT_FALSE(scenes.empty()) << c.file;
        const StrokeScene* scene = nullptr;
        for (const StrokeScene& s : scenes)
            if (s.name == c.scene)
                scene = &s;
        ASSERT_NE(scene, nullptr) << c.scene;
        for (int way = 0; way < 4; ++way) {
            const bool reverseOrder = way & 1, reverseStrokes = way & 2;
            SCOPED_TRACE(std::string(c.scene) + (reverseOrder ? " in reverse order" : "") +
                         (reverseStrokes ? " every stroke reversed" : ""));
            Layer l;
            for (size_t k = 0; k < scene->strokes.size(); ++k) {
                const SceneStroke& s = scene->strokes[reverseOrder ? scene->strokes.size() - 1 - k : k];
                l.curves.push_back(NurbsCurve::create(splineOf(s, reverseStrokes), l.group.get(), 0));
            }
            l.enable();
            l.settle();
            std::vector<Want> wants = c.wants;
            // Every probe is looked up; those the case says nothing of
            // must find a face all the same.
            for (size_t k = 0; k < scene->probes.size(); ++k)
                if (std::none_of(wants.begin(), wants.end(), [k](const Want& w) { return w.probe == k; }))
                    wants.push_back({k, -1});
            for (const Want& w : wants) {
                ASSERT_LT(w.probe, scene->probes.size());
                const auto [x, y] = scene->probes[w.probe];
                DirSegVec loop;
                kr::vector<DirSegVec> inner;
                CurveSegmentManager::SegmentRefs visited, first;
                const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
                const bool region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
                EXPECT_TRUE(region) << "probe " << w.probe << " (" << x << ", " << y << ")";
                if (!region)
                    continue;
                const double outer = walkedLoopArea(loop, 400, true);
                double holes = 0;
                for (const DirSegVec& h : inner)
                    holes += std::fabs(walkedLoopArea(h, 400, true));
                if (w.net >= 0)
                    EXPECT_NEAR(outer - holes, w.net, c.slack + 1e-4 * w.net)
                        << "probe " << w.probe << " (" << x << ", " << y << "): outer " << outer << ", "
                        << inner.size() << " holes of " << holes;
                if (w.outer >= 0)
                    EXPECT_NEAR(outer, w.outer, c.slack + 1e-4 * w.outer) << "probe " << w.probe;
                if (w.holes >= 0)
                    EXPECT_EQ(static_cast<int>(inner.size()), w.holes) << "probe " << w.probe;
                EXPECT_TRUE(l.manager.isPointInRegion(p, loop, inner)) << "probe " << w.probe;
                if (!c.faceOf)
                    continue;
                for (size_t j = 0; j < scene->probes.size(); ++j) {
                    if (j == w.probe)
                        continue;
                    const auto [qx, qy] = scene->probes[j];
                    const krLinear::Point2Flt q(static_cast<float>(qx), static_cast<float>(qy));
                    EXPECT_EQ(l.manager.isPointInRegion(q, loop, inner), c.faceOf(qx, qy) == c.faceOf(x, y))
                        << "probe " << j << " (" << qx << ", " << qy << ") in the face of probe " << w.probe << " ("
                        << x << ", " << y << ")";
                }
            }
        }
    }
}

}  // namespace bundlescene

// A scene beside each fault, a copy left out or drawn another way: right
// today, and kept so. The others beside them go with the faults below.
TEST(BundleScenes, CopiesBesideTheFaultsFindTheFacesOfOneCopy)
{
    using namespace bundlescene;
    const char* four = "four_copies_0.06_to_0.18_apart_stroke_lost.txt";
    const char* chain = "copies_0.05_one_after_another_every_second_reversed_stroke_lost.txt";
    const char* polylines = "polylines_just_over_the_tolerance_apart_probe_finds_no_region.txt";
    const char* three = "three_polyline_copies_and_a_3deg_line_probe_finds_no_region.txt";
    const char* rings = "ring_drawn_10_times_0.15_apart_inside_found_as_outside.txt";
    const std::vector<Want> fourCopies = {{0, 1545.9}, {1, 1451.8}, {2, 1999.4}, {3, 1452.65}};
    const std::vector<Want> sides = {{0, 1542.13}, {2, 2000}, {3, 1457.87}};
    expectBundles({
        {four, "control_without_copy_3", fourCopies, 8, sFace},
        {chain, "control_23_copies_drawn_one_way", {{0, 1546.69}}, 0.5, sFace},
        {polylines, "control_8_polylines_0.11", sides, 2, sFace},
        {three, "control_without_copy_1", {{0, 1993.73}}, 0.5, nullptr},
        {rings, "control_8_rings_0.15_apart_with_the_line", {}, 2, lineRings},
        // Rings side by side, no copies: the left one of two on one track
        // bounds the face, and the frame's face has the rings' outline for
        // its one hole.
        {rings, "control_8_rings_0.101_apart", {{0, -1, 10000, 1}}, 2, noLineRings},
    });
}

// Copies whose control points lie further from the first's than the
// tolerance, though every point of each lies within it of the first's all
// along: one track, crossed once. Taken for strokes of their own, each
// crossed the others at random places along the bundle, and the faces
// either side of it were one.
TEST(BundleScenes, CopiesWithinTheToleranceOfTheFirstAllAlongDivideTheSquareAsOneStroke)
{
    using namespace bundlescene;
    const char* four = "four_copies_0.06_to_0.18_apart_stroke_lost.txt";
    const std::vector<Want> fourCopies = {{0, 1545.9}, {1, 1451.8}, {2, 1999.4}, {3, 1452.65}};
    expectBundles({
        {four, "four_copies_0.06_to_0.18_apart_stroke_lost", fourCopies, 8, sFace},
        {four, "control_without_copy_0", fourCopies, 8, sFace},
        {four, "control_without_copy_1", fourCopies, 8, sFace},
        {four, "control_without_copy_2", fourCopies, 8, sFace},
    });
}

// A bundle of copies each within the tolerance of the next but wider than
// it meets the frame and the lines across in junctions as wide as the
// bundle; the frame's stretch across the bundle inside such a junction
// led from its lowest copy out along its highest, and the face below the
// bundle took in the column's face above it.
TEST(BundleScenes, CopiesEachWithinTheToleranceOfAnotherDivideTheSquareAsOneStroke)
{
    using namespace bundlescene;
    const std::vector<Want> lowestBounds = {{0, 1546.69}};
    expectBundles({
        {"copies_0.05_one_after_another_every_second_reversed_stroke_lost.txt",
         "copies_0.05_one_after_another_23_every_second_reversed", lowestBounds, 0.5, sFace},
        {"copies_0.05_one_after_another_every_second_reversed_stroke_lost.txt", "also_20_copies_0.06_apart",
         lowestBounds, 0.5, sFace},
        {"copies_0.05_one_after_another_every_second_reversed_stroke_lost.txt", "also_40_copies_0.08_apart",
         lowestBounds, 0.5, sFace},
        {"copies_0.05_one_after_another_every_second_reversed_stroke_lost.txt", "control_22_copies", lowestBounds, 0.5,
         sFace},
    });
}

// Strokes just over the tolerance apart come within it where they run
// steeply, all ten meeting in one junction whose uses lie farther off its
// point than the circle its ways were read on: the highest stroke's way on
// read as the way back, the walk turned back along the strokes below.
TEST(BundleScenes, StrokesJustOverTheToleranceApartKeepTheFacesEitherSideOfTheBundle)
{
    using namespace bundlescene;
    const std::vector<Want> sides = {{0, 1542.13}, {2, 2000}, {3, 1457.87}};
    expectBundles({
        {"polylines_just_over_the_tolerance_apart_probe_finds_no_region.txt",
         "polylines_10_each_0.11_above_the_last_probe_finds_no_region", sides, 2, sFace},
        {"polylines_just_over_the_tolerance_apart_probe_finds_no_region.txt",
         "polylines_12_each_0.101_above_the_last_probe_finds_no_region", sides, 2, sFace},
        {"polylines_just_over_the_tolerance_apart_probe_finds_no_region.txt",
         "polylines_15_each_0.101_above_faces_merged", sides, 2, sFace},
        {"polylines_just_over_the_tolerance_apart_probe_finds_no_region.txt", "control_10_polylines_0.15", sides, 2,
         sFace},
    });
}

// Three polyline copies up to 0.12 apart, crossed by a line at three
// degrees through the first.
TEST(BundleScenes, CopiesCrossedByAShallowLineKeepTheFacesOfOneCopy)
{
    using namespace bundlescene;
    const char* three = "three_polyline_copies_and_a_3deg_line_probe_finds_no_region.txt";
    expectBundles({
        {three, "three_polyline_copies_0.06_to_0.12_apart_line_at_3deg_probe_finds_no_region", {{0, 1993.7}}, 0.5,
         nullptr},
        {three, "control_without_the_3deg_line", {{0, 1997.33}}, 0.5, sFace},
        {three, "control_without_copy_2", {{0, 1995.13}}, 0.5, nullptr},
        {three, "control_one_copy", {{0, 1995.12}}, 0.5, nullptr},
    });
}

// Copies within the tolerance of one another, one track, crossed by a
// line at three degrees: each curve's pass of a junction is measured
// against the other strokes there, not against its hundreds of copies
// (which took seconds a settle), and the faces are those of one copy.
TEST(BundleScenes, ACurvesPassOfAJunctionIsNotMeasuredAgainstItsCopies)
{
    using namespace bundlescene;
    const char* file = "polyline_300_copies_1e-4_apart_3deg_line_settle_slow.txt";
    expectBundles({{file, "opoly_s3_chain_same_0.0001_300", {}, 0, nullptr}});
    const std::vector<StrokeScene> scenes = scenesOf(file);
    ASSERT_FALSE(scenes.empty());
    for (const bool reverseOrder : {false, true}) {
        Layer l;
        uint64_t others = 0;
        for (size_t k = 0; k < scenes[0].strokes.size(); ++k) {
            const SceneStroke& s = scenes[0].strokes[reverseOrder ? scenes[0].strokes.size() - 1 - k : k];
            others += s.kind == 'Q' ? 0 : 1;
            l.curves.push_back(NurbsCurve::create(splineOf(s, false), l.group.get(), 0));
        }
        l.enable();
        l.settle();
        const CurveIntersectionManager& m = l.manager.intersectionManager();
        ASSERT_GT(m.passesMeasured(), 0u);
        // The strokes that are no copy, and the curve's own uses.
        EXPECT_LE(m.passStrokesMeasured(), m.passesMeasured() * (others + 2))
            << (reverseOrder ? "in reverse order" : "");
    }
}

// A ring's thirty copies within the tolerance of one another crossed by a
// line at three degrees: the copies cross it as far along it as their
// bundle is wide over that sine, and the junction's ways, read nearer,
// put the copy on the left of the line where it leaves the bundle.
TEST(BundleScenes, ABundleCrossedByAShallowLineKeepsTheFacesOfOneCopy)
{
    using namespace bundlescene;
    expectBundles({
        // The probe of (58.97, 93.23) above the ring, right of the line.
        {"closed_cubic_30_copies_0.01_apart_3deg_line_probe_finds_no_region.txt", "ccubic_s3_chain_same_0.01_30",
         {{23, 1516.83}}, 0.5, nullptr},
    });
}

// Rings drawn again each a little above the last meet at their seams in
// junctions side by side, a ring running from one to the next at one
// place of it: that stretch is no piece of the ring at all. Read as the
// whole ring in the outline of the frame's hole, it put the bundle's
// inside out of the hole, in the frame's face.
TEST(BundleScenes, AStretchIsNoLongerThanItsPlacesOnTheCurve)
{
    using namespace bundlescene;
    const std::vector<StrokeScene> scenes = scenesOf("ring_drawn_10_times_0.15_apart_inside_found_as_outside.txt");
    ASSERT_FALSE(scenes.empty());
    const StrokeScene& scene = scenes[0];
    for (int way = 0; way < 4; ++way) {
        const bool reverseOrder = way & 1, reverseStrokes = way & 2;
        SCOPED_TRACE(way);
        Layer l;
        for (size_t k = 0; k < scene.strokes.size(); ++k) {
            const SceneStroke& s = scene.strokes[reverseOrder ? scene.strokes.size() - 1 - k : k];
            l.curves.push_back(NurbsCurve::create(splineOf(s, reverseStrokes), l.group.get(), 0));
        }
        l.enable();
        l.settle();
        size_t pieces = 0;
        for (const auto& [x, y] : scene.probes) {
            DirSegVec loop;
            kr::vector<DirSegVec> inner;
            CurveSegmentManager::SegmentRefs visited, first;
            if (!l.manager.findRegionContainingPoint(krLinear::Point2Flt(static_cast<float>(x), static_cast<float>(y)),
                                                     loop, inner, visited, first))
                continue;
            inner.push_back(loop);
            for (const DirSegVec& walked : inner)
                for (const DirectedSegment& s : walked) {
                    const krNUX::nuxCompactSpline& whole = s.getUseUseCurveSegmentData()->getBaseCurve()->getSpline();
                    double lo = 0, hi = 0, a = 0, b = 0;
                    whole.getDomain(lo, hi);
                    const krNUX::nuxCompactSpline piece = s.getSpline();
                    if (piece.numSpans <= 0)
                        continue;
                    piece.getDomain(a, b);
                    // Over a ring's seam the piece is shorter still.
                    const double span = std::fabs(s.endParam() - s.startParam());
                    EXPECT_LE(b - a, span + 1e-9 * (hi - lo))
                        << "a stretch of [" << s.startParam() << ", " << s.endParam() << "] near (" << x << ", " << y
                        << ")";
                    ++pieces;
                }
        }
        EXPECT_GT(pieces, 0u);
    }
}

// The fault: rings drawn again each a little above the last. Not yet
// found right in every order and direction; run with
// --gtest_also_run_disabled_tests. The rings lie 0.15 to 0.2 apart at the
// top and bottom, no copies of one another, but within the tolerance of
// one another along the sides, where each pair crosses at a fraction of a
// degree and the seams lie: at x = 80 the 45 crossings of ten rings and
// their seams make a chain of junctions 1.35 long. Ten rings 0.15 apart,
// given in either order: the walk round their outside comes down the right
// side on one ring, takes a seam's short stretch and its loop below,
// and goes back up the side on another ring, its way leaving within a
// degree of the way back; the outline closes through stretches inside the
// rings, and the frame's face keeps no hole. Twenty 0.2 apart, and ten
// with the line, fail with every stroke reversed.

TEST(BundleScenes, DISABLED_RingsDrawnAgainALittleAboveTheLastKeepTheirInside)
{
    using namespace bundlescene;
    const char* rings = "ring_drawn_10_times_0.15_apart_inside_found_as_outside.txt";
    expectBundles({
        {rings, "ring_drawn_10_times_each_0.15_above_the_last_inside_found_as_the_frame_face",
         {{0, -1, 10000, 1}, {2, 2714.37}}, 2, noLineRings},
        {rings, "ring_drawn_20_times_each_0.2_above_frame_face_without_a_hole", {{0, -1, 10000, 1}, {2, 2568.2}}, 2,
         noLineRings},
        {rings, "the_same_10_with_a_line_y50_outside_face_merged", {{1, 3521.39}}, 2, lineRings},
        {rings, "the_same_20_with_the_line_probe_finds_no_region", {{1, 3374.43}}, 2, lineRings},
    });
}

// A hundred copies, each control point moved by up to 0.099 along each
// axis, most within the tolerance of another all along: the faces of one
// copy, settled in bounded memory in well under a second (taken pair by
// pair for strokes of their own, some twenty seconds a settle).
TEST(BundleScenes, AHundredJitteredCopiesFindTheFacesOfOneCopy)
{
    using namespace bundlescene;
    expectBundles({
        {"hundred_copies_jittered_0.099_memory_runs_away_abort.txt", "cubic_steep_jit_same_0.099_100", {{0, 1546.7}}, 8,
         sFace},
    });
}

// A bundle's crossings along another curve make chains, and each chain
// lists the copies that cross there as one stroke: each copy once, not once
// for every crossing of the chain, which drove the hundred jittered copies
// past 6 GB. Their first dozen, the frame and the lines across, each copy
// moved from the first half as far again as drawn: as drawn they lie
// within the tolerance of the first all along, one track crossed once.
TEST(BundleScenes, AChainOfABundlesCrossingsListsEachCopyOnce)
{
    using namespace bundlescene;
    const std::vector<StrokeScene> scenes = scenesOf("hundred_copies_jittered_0.099_memory_runs_away_abort.txt");
    ASSERT_EQ(scenes.size(), 1u);
    const size_t copies = 12;
    Layer l;
    size_t kept = 0;
    const SceneStroke* first = nullptr;
    for (const SceneStroke& s : scenes[0].strokes) {
        if (s.kind != 'C') {
            l.curves.push_back(NurbsCurve::create(splineOf(s, false), l.group.get(), 0));
            continue;
        }
        if (kept++ >= copies)
            continue;
        if (!first)
            first = &s;
        SceneStroke wider = s;
        for (size_t i = 0; i < wider.xy.size(); ++i)
            wider.xy[i] = first->xy[i] + 1.5 * (s.xy[i] - first->xy[i]);
        l.curves.push_back(NurbsCurve::create(splineOf(wider, false), l.group.get(), 0));
    }
    l.enable();
    l.settle();
    const CurveIntersectionManager& m = l.manager.intersectionManager();
    ASSERT_GT(m.chainsListed(), 0u);
    EXPECT_LE(m.chainCopiesListed(), m.chainsListed() * copies);
}

namespace bundlescene {

// What a drawing settles to, its strokes in the given order with only the
// first `copies` cubics: its junctions' points and how many curves pass
// each, in order of place, and the area of the face each probe finds (-1
// where none).
struct Settled {
    std::vector<std::pair<std::pair<double, double>, int>> junctions;
    std::vector<double> faces;
};

// The area of the face each of the scene's probes finds (-1 where none).
std::vector<double> facesOf(Layer& l, const StrokeScene& scene)
{
    std::vector<double> faces;
    for (const auto& [x, y] : scene.probes) {
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
        faces.push_back(l.manager.findRegionContainingPoint(p, loop, inner, visited, first)
                            ? walkedLoopArea(loop, 400, true)
                            : -1);
    }
    return faces;
}

Settled settledOf(const StrokeScene& scene, size_t copies, bool reverseOrder)
{
    std::vector<const SceneStroke*> strokes;
    size_t kept = 0;
    for (const SceneStroke& s : scene.strokes)
        if (s.kind != 'C' || kept++ < copies)
            strokes.push_back(&s);
    if (reverseOrder)
        std::reverse(strokes.begin(), strokes.end());
    Layer l;
    for (const SceneStroke* s : strokes)
        l.curves.push_back(NurbsCurve::create(splineOf(*s, false), l.group.get(), 0));
    l.enable();
    l.settle();
    Settled out;
    for (const kr::Reference<CurveIntersection>& disk : l.manager.intersectionManager().getDisks())
        if (disk && disk->getUses().size() > 1)
            out.junctions.push_back({{disk->getPoint()[0], disk->getPoint()[1]}, static_cast<int>(disk->getUses().size())});
    std::sort(out.junctions.begin(), out.junctions.end());
    out.faces = facesOf(l, scene);
    return out;
}

}  // namespace bundlescene

// Which copy of a bundle crosses the others, and which it is measured
// against, is chosen by place: the three polylines' copies, with the 3-degree
// line and without it, settle to the same junctions drawn in either order and
// their probes find the same faces (with the first copy by key crossing the
// others, their junctions parted and two probes found other faces).
TEST(BundleScenes, CopiesSettleAlikeDrawnInEitherOrder)
{
    using namespace bundlescene;
    const std::vector<StrokeScene> scenes = scenesOf("three_polyline_copies_and_a_3deg_line_probe_finds_no_region.txt");
    ASSERT_FALSE(scenes.empty());
    for (const StrokeScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const Settled a = settledOf(scene, scene.strokes.size(), false), b = settledOf(scene, scene.strokes.size(), true);
        ASSERT_EQ(a.junctions.size(), b.junctions.size());
        for (size_t i = 0; i < a.junctions.size(); ++i) {
            EXPECT_NEAR(a.junctions[i].first.first, b.junctions[i].first.first, 1e-9) << "junction " << i;
            EXPECT_NEAR(a.junctions[i].first.second, b.junctions[i].first.second, 1e-9) << "junction " << i;
            EXPECT_EQ(a.junctions[i].second, b.junctions[i].second) << "junction " << i;
        }
        ASSERT_EQ(a.faces.size(), b.faces.size());
        for (size_t i = 0; i < a.faces.size(); ++i)
            EXPECT_NEAR(a.faces[i], b.faces[i], 1e-6) << "probe " << i;
    }
}

namespace bundlescene {

// What a drawing's strokes settle to, given in the order of `order` all at
// once or one at a time, each settled before the next comes: which strokes
// are one track (each stroke's first stroke on its track, by the scene's
// numbering), how far apart each pair of strokes on one track may lie, and
// the face each probe finds.
struct Partitioned {
    std::vector<size_t> firstOnTrack;
    std::vector<double> apart;
    std::vector<double> faces;
};

Partitioned partitionedOf(const StrokeScene& scene, const std::vector<size_t>& order, bool oneAtATime)
{
    Layer l;
    std::vector<CurveOcc> curves(scene.strokes.size());
    if (!oneAtATime)
        for (const size_t k : order) {
            l.curves.push_back(NurbsCurve::create(splineOf(scene.strokes[k], false), l.group.get(), 0));
            curves[k] = CurveOcc(l.root.get(), l.curves.back().get());
        }
    l.enable();
    l.settle();
    if (oneAtATime)
        for (const size_t k : order) {
            l.curves.push_back(NurbsCurve::create(splineOf(scene.strokes[k], false), l.group.get(), 0));
            curves[k] = CurveOcc(l.root.get(), l.curves.back().get());
            l.settle();
        }
    CurveIntersectionManager& m = l.manager.intersectionManager();
    CurveTracks& tracks = m.tracks();
    Partitioned out;
    std::vector<CurveIntersections*> records;
    for (const CurveOcc& c : curves)
        records.push_back(m.getIntersections(c));
    for (size_t i = 0; i < records.size(); ++i) {
        size_t first = i;
        for (size_t j = 0; j < i && first == i; ++j)
            if (records[i] && records[j] && tracks.oneTrack(*records[i], *records[j]))
                first = j;
        out.firstOnTrack.push_back(first);
        for (size_t j = 0; j < i; ++j)
            out.apart.push_back(records[i] && records[j] ? tracks.apart(*records[i], *records[j]) : -1);
    }
    out.faces = facesOf(l, scene);
    return out;
}

}  // namespace bundlescene

// Which strokes are one track is found for the drawing as it stands, not
// for the order its strokes came in: bundles of copies each a little
// beside another, given in shuffled orders all at once or one at a time,
// settle to the same tracks as drawn in the scene's order, their copies
// grouped alike, and their probes find the same faces. Placed a copy at a
// time, each joined the first track it came near, and a copy near two
// tracks' firsts landed on the one drawn earlier.
TEST(BundleScenes, ShuffledStrokesSettleToTheSameTracksAndFaces)
{
    using namespace bundlescene;
    // Each scene with how far its faces may lie from one another's settled
    // a stroke at a time (see below), and whether its strokes are copies.
    struct Case {
        const char* file;
        const char* scene;
        double slack;
        bool copies;
    };
    const std::vector<Case> cases = {
        {"four_copies_0.06_to_0.18_apart_stroke_lost.txt", "four_copies_0.06_to_0.18_apart_stroke_lost", 8, true},
        {"copies_0.05_one_after_another_every_second_reversed_stroke_lost.txt",
         "copies_0.05_one_after_another_23_every_second_reversed", 0.5, true},
        {"polylines_just_over_the_tolerance_apart_probe_finds_no_region.txt",
         "polylines_10_each_0.11_above_the_last_probe_finds_no_region", 2, false},
        {"three_polyline_copies_and_a_3deg_line_probe_finds_no_region.txt",
         "three_polyline_copies_0.06_to_0.12_apart_line_at_3deg_probe_finds_no_region", 0.5, true},
    };
    for (const Case& c : cases) {
        const char* name = c.scene;
        const std::vector<StrokeScene> scenes = scenesOf(c.file);
        const StrokeScene* scene = nullptr;
        for (const StrokeScene& s : scenes)
            if (s.name == name)
                scene = &s;
        ASSERT_NE(scene, nullptr) << name;
        std::vector<size_t> order(scene->strokes.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const Partitioned want = partitionedOf(*scene, order, false);
        // The copies make one track with more than one stroke on it.
        size_t onAnother = 0;
        for (size_t k = 0; k < want.firstOnTrack.size(); ++k)
            onAnother += want.firstOnTrack[k] != k ? 1 : 0;
        EXPECT_EQ(onAnother > 0, c.copies) << name;
        for (const uint32_t seed : {1u, 2u, 3u, 4u})
            for (const bool oneAtATime : {false, true}) {
                SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed) +
                             (oneAtATime ? " one at a time" : " all at once"));
                std::vector<size_t> shuffled = order;
                std::mt19937 random(seed);
                std::shuffle(shuffled.begin(), shuffled.end(), random);
                const Partitioned got = partitionedOf(*scene, shuffled, oneAtATime);
                EXPECT_EQ(got.firstOnTrack, want.firstOnTrack);
                ASSERT_EQ(got.apart.size(), want.apart.size());
                for (size_t i = 0; i < got.apart.size(); ++i)
                    EXPECT_EQ(got.apart[i], want.apart[i]) << "pair " << i;
                // Settled a stroke at a time, the crossings come in another
                // order and a face of a bundle can be bounded by another of
                // its copies: the same face within the bundle's width.
                const double slack = oneAtATime ? c.slack : 1e-9;
                ASSERT_EQ(got.faces.size(), want.faces.size());
                for (size_t i = 0; i < got.faces.size(); ++i)
                    EXPECT_NEAR(got.faces[i], want.faces[i], 1e-6 * std::fabs(want.faces[i]) + slack) << "probe " << i;
            }
    }
}
