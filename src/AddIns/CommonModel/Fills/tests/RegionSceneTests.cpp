// Scenes of strokes read from tests/cases/regions: each probe's face found
// with the outer area and holes the scene's notes give, drawn as written,
// in reverse order and with every stroke the other way round.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SceneFile.h"
#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace regionscene {

// Two points for a line, four for a cubic.
using Stroke = SceneStroke;
using Scene = StrokeScene;

std::vector<Scene> readScenes(const std::string& path, std::string& error)
{
    return readStrokeScenes(path, error, false);
}

// The area a loop walks around, its curves finely sampled.
double sceneLoopArea(const DirSegVec& loop)
{
    return walkedLoopArea(loop, 1000);
}

// What a probe must find: the face's area less its holes, and its outer
// outline's area; a probe the notes give nothing for has net < 0 and is
// looked up only.
struct SceneWant {
    double net, outer;
};

struct SceneDrawing {
    const char* name;
    bool reverseOrder, reverseStrokes;
    double scale, dx, dy;
};

struct SceneCase {
    const char* file;
    const char* scene;
    std::vector<SceneWant> probes;
    std::vector<SceneDrawing> drawings;
    // How far an area may be off, at scale 1: the notes' two decimals.
    double slack = 0.011;
};

const std::vector<SceneDrawing> anyOrder = {
    {"as written", false, false, 1, 0, 0},
    {"in reverse order", true, false, 1, 0, 0},
    {"every stroke reversed", false, true, 1, 0, 0},
    {"in reverse order, every stroke reversed", true, true, 1, 0, 0},
};

const std::vector<SceneDrawing> movedAnyOrder = {
    {"moved by (10^6, -10^6)", false, false, 1, 1e6, -1e6},
    {"moved by (10^6, -10^6) in reverse order", true, false, 1, 1e6, -1e6},
    {"moved by (10^6, -10^6), every stroke reversed", false, true, 1, 1e6, -1e6},
    {"moved by (10^6, -10^6) in reverse order, every stroke reversed", true, true, 1, 1e6, -1e6},
};

template <typename T>
std::vector<T> withMore(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void drawScene(Layer& l, const Scene& s, const SceneDrawing& d)
{
    for (size_t k = 0; k < s.strokes.size(); ++k) {
        std::vector<double> xy = s.strokes[d.reverseOrder ? s.strokes.size() - 1 - k : k].xy;
        for (size_t i = 0; i < xy.size(); i += 2) {
            xy[i] = xy[i] * d.scale + d.dx;
            xy[i + 1] = xy[i + 1] * d.scale + d.dy;
        }
        if (d.reverseStrokes)
            for (size_t i = 0; i < xy.size() / 2; i += 2) {
                std::swap(xy[i], xy[xy.size() - 2 - i]);
                std::swap(xy[i + 1], xy[xy.size() - 1 - i]);
            }
        if (xy.size() == 4)
            l.line(xy[0], xy[1], xy[2], xy[3]);
        else
            l.cubic(xy.data());
    }
}

// Each scene of the cases drawn each way, each probe's face against the
// scene's notes: the area less the holes, and the outer outline's.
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
        for (const SceneDrawing& d : c.drawings) {
            SCOPED_TRACE(std::string(c.scene) + " drawn " + d.name);
            Layer l;
            drawScene(l, *scene, d);
            l.enable();
            l.settle();
            for (size_t k = 0; k < c.probes.size(); ++k) {
                const double x = scene->probes[k].first * d.scale + d.dx, y = scene->probes[k].second * d.scale + d.dy;
                DirSegVec loop;
                kr::vector<DirSegVec> inner;
                CurveSegmentManager::SegmentRefs visited, first;
                const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
                const bool region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
                if (c.probes[k].net < 0)
                    continue;
                EXPECT_TRUE(region) << "probe " << k;
                if (!region)
                    continue;
                const double outer = sceneLoopArea(loop);
                double holes = 0;
                for (const DirSegVec& h : inner)
                    holes += std::fabs(sceneLoopArea(h));
                // The notes give two decimals, or five digits.
                const double s2 = d.scale * d.scale, net = c.probes[k].net * s2, around = c.probes[k].outer * s2;
                EXPECT_NEAR(outer - holes, net, c.slack * s2 + 1e-4 * net)
                    << "probe " << k << ": outer " << outer << ", " << inner.size() << " holes of " << holes;
                EXPECT_NEAR(outer, around, c.slack * s2 + 1e-4 * around) << "probe " << k;
                EXPECT_TRUE(l.manager.isPointInRegion(p, loop, inner)) << "probe " << k;
                // The other probes of the same face lie in it, those of
                // other faces (its holes among them) do not.
                for (size_t j = 0; j < c.probes.size(); ++j) {
                    if (j == k || c.probes[j].net < 0)
                        continue;
                    const bool same = c.probes[j].net == c.probes[k].net && c.probes[j].outer == c.probes[k].outer;
                    const krLinear::Point2Flt q(static_cast<float>(scene->probes[j].first * d.scale + d.dx),
                                                static_cast<float>(scene->probes[j].second * d.scale + d.dy));
                    EXPECT_EQ(l.manager.isPointInRegion(q, loop, inner), same)
                        << "probe " << j << " in the face of probe " << k;
                }
            }
        }
    }
}

}  // namespace regionscene

TEST(RegionScenes, EachProbeFindsTheFaceItsSceneNotesGive)
{
    using namespace regionscene;
    const std::vector<SceneCase> cases = {
        // The lens (the second probe) is the hole of the square's face.
        {"island_lens_dangle_on_its_tail.txt", "island_lens_dangle_on_its_tail", {{9760.32, 10000}, {239.68, 239.68}},
         anyOrder},
        {"island_lens_dangle_on_its_tail.txt", "control_without_the_dangle", {{9760.32, 10000}, {239.68, 239.68}},
         anyOrder},
        // The island's four faces, 126.14 + 4.38 + 221.31 + 74.82, are one hole.
        {"island_of_four_faces_one_hole.txt", "island_of_four_faces_one_hole", {{9573.36, 10000}},
         withMore(anyOrder, {{"at 10^6", false, false, 1e6, 0, 0}, {"at 10^6 in reverse order", true, true, 1e6, 0, 0}})},
        // The line's sides kept apart; the sliver of 0.016 where the cubic
        // dips below the line between two junctions is still put on the
        // other side (70.83 and 29.19 found).
        {"line_across_cut_by_tiny_loop.txt", "line_across_cut_by_tiny_loop", {{70.81, 70.81}, {29.16, 29.16}},
         withMore(anyOrder, {{"moved by (10^6, -10^6)", false, false, 1, 1e6, -1e6}}), 0.05},
        {"line_across_cut_by_tiny_loop.txt", "control_without_the_cubic", {{70.83, 70.83}, {29.17, 29.17}}, anyOrder},
        {"row_of_junctions_faces_merged_in_one_order.txt", "row_of_junctions_faces_merged_in_one_order",
         {{566.06, 566.06}}, anyOrder},
        {"row_of_junctions_face_missed_in_one_order.txt", "row_of_junctions_face_missed_in_one_order",
         {{6.6159e10, 6.6159e10}},
         withMore(anyOrder, {{"moved to the origin", false, false, 1, -1.5e6, 5e5}})},
        {"row_of_junctions_face_missed_in_one_order.txt", "control_drawn_in_reverse_order", {{6.6159e10, 6.6159e10}},
         anyOrder},
        // The copy's start lies 0.087 from the stroke it copies, running
        // along it: it starts beside it and closes no sliver there.
        {"island_with_a_shallow_copy_loses_its_hole.txt", "island_with_a_shallow_copy_loses_its_hole",
         {{9947.08, 10000}}, anyOrder},
        // An end coming in shallow to a line and stopping short of it,
        // within the tolerance: it meets the line and cuts the face below.
        {"end_coming_in_shallow_short_of_a_line_meets_nothing.txt", "end_5deg_0.03_short_of_the_line",
         {{2207.36, 2207.36}, {2792.64, 2792.64}, {5000, 5000}},
         withMore(anyOrder, {{"moved by (10^6, -10^6)", false, false, 1, 1e6, -1e6}})},
        {"end_coming_in_shallow_short_of_a_line_meets_nothing.txt", "control_7deg_0.03_short",
         {{2213.10, 2213.10}, {2786.90, 2786.90}, {5000, 5000}}, anyOrder},
        {"end_coming_in_shallow_short_of_a_line_meets_nothing.txt", "control_5deg_ending_on_the_line",
         {{2213.78, 2213.78}, {2786.22, 2786.22}, {5000, 5000}}, anyOrder},
        {"end_coming_in_shallow_short_of_a_line_meets_nothing.txt", "control_5deg_0.03_past_the_line",
         {{2220.20, 2220.20}, {2779.80, 2779.80}, {5000, 5000}}, anyOrder},
        {"end_coming_in_shallow_short_of_a_line_meets_nothing.txt", "end_3deg_0.01_short_of_the_line",
         {{2206.55, 2206.55}, {2793.45, 2793.45}, {5000, 5000}},
         withMore(anyOrder, {{"moved by (10^6, -10^6)", false, false, 1, 1e6, -1e6}})},
        // The wedge between the line and a straight stroke stopping short
        // of it, closed across the gap: (0, 44.72), (60, 49.97), (60, 50),
        // (0, 50) bound it, 159.28 (not the 155.7 of the scene's note, the
        // wedge of the stroke moved up to end 0.03 past the line).
        {"end_coming_in_shallow_short_of_a_line_meets_nothing.txt", "straight_stroke_5deg_0.03_short_wedge_lost",
         {{159.28, 159.28}, {4840.72, 4840.72}},
         withMore(anyOrder, {{"moved by (10^6, -10^6)", false, false, 1, 1e6, -1e6}}), 0.05},
        // A cubic whose end comes in at 7 degrees and stops 0.06 short of a
        // line: the probe straight below the end, its line up passing
        // between the end and the line, lies in the face below the cubic.
        // The gap being below the tolerance, the cubic meets the line and
        // cuts the face of 3,288.23 the two lines and the sides bound into
        // 1,613.93 below and 1,674.28 above, as the outside check of the
        // networks gives.
        {"end_short_at_7deg_probe_finds_no_region.txt", "end_0.06_short_at_7deg_face_not_found", {{1613.93, 1613.93}},
         withMore(anyOrder, movedAnyOrder)},
        // A looped cubic and its reverse: one loop, one hole, in either order.
        {"looped_cubic_reversed_copy_first_hole_twice.txt", "reversed_copy_first_hole_counted_twice",
         {{9970.34, 10000}, {29.66, 29.66}}, anyOrder},
        {"looped_cubic_reversed_copy_first_hole_twice.txt", "control_as_given_first", {{9970.34, 10000}, {29.66, 29.66}},
         anyOrder},
        {"looped_cubic_reversed_copy_first_hole_twice.txt", "control_twice_the_same_way",
         {{9970.34, 10000}, {29.66, 29.66}}, anyOrder},
        {"looped_cubic_reversed_copy_first_hole_twice.txt", "looped_cubic_then_its_reverse_at_1e6",
         {{9.94654e11, 1e12}}, anyOrder, 1e5},
        {"looped_cubic_reversed_copy_first_hole_twice.txt", "the_same_in_a_square_of_100", {{9946.54, 10000}}, anyOrder},
        // Both faces of an island of two crossing cubics are the hole of
        // the face around it.
        {"island_of_two_cubics_hole_is_the_small_loop.txt", "island_of_two_cubics_face_around_takes_the_loop_as_hole",
         {{9.95843e11, 1e12}, {4.1569e9, 4.1569e9}, {3.8477e5, 3.8477e5}}, anyOrder, 100},
        {"island_of_two_cubics_hole_is_the_small_loop.txt", "the_same_scaled_by_1e-2",
         {{9.95843e7, 1e8}, {4.1569e5, 4.1569e5}, {38.477, 38.477}}, anyOrder, 0.02},
        // A thin lens of a line over a cubic it crosses twice is a hole.
        {"lens_of_a_line_and_a_cubic_not_a_hole.txt", "lens_of_a_line_and_a_cubic_not_a_hole",
         {{9992.52, 10000}, {2.71, 2.71}, {4.77, 4.77}}, anyOrder},
        // The whole scene it came from: the face around holds three holes
        // (241, 113.7, 38.65); the notes give no other probe's face.
        {"lens_of_a_line_and_a_cubic_not_a_hole.txt", "the_whole_scene",
         withMore({{9606.6, 10000}}, std::vector<SceneWant>(31, SceneWant{-1, -1})), anyOrder, 0.05},
    };
    expectScenes(cases);
}

// The second cubic comes in along the stretch the first runs out and back
// along, within the tolerance of its near pass, and ends on it: it meets
// it there alone, not across the gap to the far pass on the way in, and
// the lens between the passes is part of the face.
TEST(RegionScenes, StrokesOverThemselves)
{
    using namespace regionscene;
    expectScenes({
        {"overlapping_cubic_ends_face_missed.txt", "overlapping_cubic_ends_face_missed", {{27.89, 27.89}}, anyOrder},
    });
}

// Two cubics arching over two long lines 0.15 apart, far out: the probe
// under the arch above the upper line. Where the cubic crosses both lines
// in one junction, the segment coming in is read where it leaves the circle
// about the junction, a few millionths of its parameter along a stroke of
// 10^6. Shapely's face of the cubics finely sampled is 4.247126e10 (the
// notes, of coarser samples, 4.24703e10).
TEST(RegionScenes, TwoLinesALittleApartFarOutUnderAnArch)
{
    using namespace regionscene;
    const char* file = "two_lines_0.15_apart_at_1e6_probe_finds_no_region.txt";
    expectScenes({
        {file, "parallel_pair_at_1e6_probe_finds_no_region", {{4.247126e10, 4.247126e10}},
         withMore(anyOrder, movedAnyOrder), 1e6},
        {file, "gap_0.05_probe_finds_no_region", {{4.247130e10, 4.247130e10}}, withMore(anyOrder, movedAnyOrder),
         1e6},
        {file, "control_without_cubic_1", {{7.241403e10, 7.241403e10}}, anyOrder, 1e6},
        {file, "control_without_the_lower_line", {{4.247126e10, 4.247126e10}}, anyOrder, 1e6},
        {file, "control_lines_0.3_apart", {{4.247119e10, 4.247119e10}}, anyOrder, 1e6},
        {file, "control_scaled_1e-3_lines_0.15_apart", {{42407.43, 42407.43}}, anyOrder, 0.05},
    });
}

namespace regionscene {

// The square of the scene of an end coming in shallow, its line across at
// y = 50 and a cubic from below whose end comes in to that line at the
// angle, stopping the gap short of it where its line run on would reach it
// at x = 60; all but the gap scaled, then moved.
struct ShallowEnd {
    double degrees, gap, scale, dx, dy;

    std::vector<double> cubic() const
    {
        const double t = degrees * 3.141592653589793 / 180, s = scale;
        const double ex = 60 * s - gap / std::tan(t), ey = 50 * s - gap;
        return {40 * s, -3 * s, 40 * s, 20 * s, ex - 15 * s * std::cos(t), ey - 15 * s * std::sin(t), ex, ey};
    }
    void draw(Layer& l) const
    {
        const double s = scale;
        const double lines[5][4] = {{-3, 0, 103, 0}, {100, -3, 100, 103}, {103, 100, -3, 100}, {0, 103, 0, -3}, {-3, 50, 103, 50}};
        for (const auto& a : lines)
            l.line(a[0] * s + dx, a[1] * s + dy, a[2] * s + dx, a[3] * s + dy);
        std::vector<double> c = cubic();
        for (size_t i = 0; i < c.size(); i += 2) {
            c[i] += dx;
            c[i + 1] += dy;
        }
        l.cubic(c.data());
    }
    // The face left of the cubic below the line, closed straight up from
    // the end: from the bottom where the cubic crosses it, up the cubic,
    // across to the line, along it to the left side and down.
    double leftFace() const
    {
        const std::vector<double> c = cubic();
        auto at = [&](double u, int k) {
            const double v = 1 - u;
            return v * v * v * c[k] + 3 * v * v * u * c[k + 2] + 3 * v * u * u * c[k + 4] + u * u * u * c[k + 6];
        };
        double a = 0, b = 1;
        for (int i = 0; i < 100; ++i)
            (at((a + b) / 2, 1) < 0 ? a : b) = (a + b) / 2;
        std::vector<std::pair<double, double>> poly = {{0, 0}};
        for (int i = 0; i <= 4000; ++i) {
            const double u = a + (1 - a) * i / 4000;
            poly.emplace_back(at(u, 0), at(u, 1));
        }
        poly.emplace_back(c[6], 50 * scale);
        poly.emplace_back(0, 50 * scale);
        double twice = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& p = poly[i];
            const auto& q = poly[(i + 1) % poly.size()];
            twice += p.first * q.second - q.first * p.second;
        }
        return twice / 2;
    }
};

struct FoundFace {
    bool region = false;
    double net = 0;
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
};

FoundFace faceAt(Layer& l, double x, double y)
{
    FoundFace f;
    CurveSegmentManager::SegmentRefs visited, first;
    const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
    f.region = l.manager.findRegionContainingPoint(p, f.loop, f.inner, visited, first);
    if (f.region) {
        f.net = sceneLoopArea(f.loop);
        for (const DirSegVec& h : f.inner)
            f.net -= std::fabs(sceneLoopArea(h));
    }
    return f;
}

// Each cell drawn: within the tolerance the two probes below the line lie
// in faces either side of the cubic, the left one as the cubic closed up to
// the line bounds it; farther short they share the one face of 5,000.
void expectShallowEnds(const std::vector<ShallowEnd>& cells, bool meets)
{
    for (const ShallowEnd& e : cells) {
        SCOPED_TRACE(std::to_string(e.degrees) + " degrees, " + std::to_string(e.gap) + " short, at scale " +
                     std::to_string(e.scale) + ", moved by (" + std::to_string(e.dx) + ", " + std::to_string(e.dy) + ")");
        Layer l;
        e.draw(l);
        l.enable();
        l.settle();
        const double s = e.scale, s2 = s * s;
        auto P = [&](double x, double y) { return std::make_pair(x * s + e.dx, y * s + e.dy); };
        const auto left = P(20, 25), right = P(80, 25), above = P(50, 75);
        const FoundFace a = faceAt(l, left.first, left.second);
        const FoundFace b = faceAt(l, right.first, right.second);
        const FoundFace c = faceAt(l, above.first, above.second);
        ASSERT_TRUE(a.region && b.region && c.region);
        EXPECT_NEAR(c.net, 5000 * s2, 0.05 * s2 + 1e-6 * 5000 * s2);
        const krLinear::Point2Flt q(static_cast<float>(right.first), static_cast<float>(right.second));
        const bool together = l.manager.isPointInRegion(q, a.loop, a.inner);
        if (!meets) {
            EXPECT_TRUE(together) << "the end meets the line";
            EXPECT_NEAR(a.net, 5000 * s2, 0.05 * s2 + 1e-6 * 5000 * s2);
            continue;
        }
        if (together) {
            ADD_FAILURE() << "the end meets nothing: one face of " << a.net;
            continue;
        }
        // Between closing the gap straight up and along the end's line run
        // on, and the sliver beside the line where the cubic runs within
        // the tolerance of it; beyond scale 1 the gap is a speck.
        const double t = e.degrees * 3.141592653589793 / 180;
        const double slack = 0.1 * 0.1 / std::tan(t) + 0.05 * s2 + 1e-6 * 5000 * s2;
        const double want = e.leftFace();
        EXPECT_NEAR(a.net, want, slack);
        EXPECT_NEAR(b.net, 5000 * s2 - want, slack);
    }
}

}  // namespace regionscene

// An end coming in to a line at a degree or less, its line run on reaching
// the line far past it (tens of units at a quarter degree): within the
// tolerance it meets it at every angle and scale, and 0.15 or more short
// it meets nothing. The cells of the end coming in shallow's scene.
TEST(RegionScenes, AnEndComingInShallowWithinTheToleranceMeetsTheLineAtEveryAngleAndScale)
{
    using namespace regionscene;
    const std::vector<double> degrees = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5};
    const std::vector<double> gaps = {0.02, 0.025, 0.03, 0.035, 0.04, 0.045, 0.05, 0.06, 0.07, 0.08, 0.09, 0.095, 0.099};
    std::vector<ShallowEnd> within, beyond;
    for (const double scale : {1.0, 1e3, 1e6})
        for (const double d : degrees) {
            for (const double g : gaps)
                within.push_back({d, g, scale, 0, 0});
            // Its last control point kept inside the square.
            for (const double g : {0.15, 0.2, 0.3})
                if (ShallowEnd{d, g, scale, 0, 0}.cubic()[4] > 2 * scale)
                    beyond.push_back({d, g, scale, 0, 0});
        }
    for (const double d : degrees)
        for (const double g : {0.02, 0.06, 0.099, 0.15})
            (g < 0.1 ? within : beyond).push_back({d, g, 1, 1e6, -1e6});
    expectShallowEnds(within, true);
    expectShallowEnds(beyond, false);
}
