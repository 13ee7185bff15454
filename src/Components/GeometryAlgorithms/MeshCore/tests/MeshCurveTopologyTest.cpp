// Curve networks on a half-edge grid: cleaning of the input curves, shared
// point objects where curves end together, and crossings in faces, along
// edges and at vertices.
#include <gtest/gtest.h>

#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCurveTopology.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/TopoMesh.h"

using namespace krGeom;

namespace {

using CurveGrid = krGeomTest::TopoGrid;

std::vector<krLinear::Point> curvePositions(const TopoCurve& c)
{
    // The positions are copied out, so a snapshot stays valid when the curve's point objects are
    // moved later.
    std::vector<krLinear::Point> out;
    for (const TopoCurvePoint& p : c)
        out.push_back(p->point());
    return out;
}

const TopoCurve& curveAt(const TopoCurveList& list, int i)
{
    // The list is walked one step at a time, so i must be less than its size. The result refers to
    // the element itself, which lets tests compare its address.
    auto it = list.begin();
    while (i-- > 0)
        ++it;
    return *it;
}

int degreeAt(MeshCurveTopology& topo, const TopoCurvePoint& p)
{
    // A point without an intersection entry counts as degree 0, so callers can ask about any point
    // of a curve.
    MeshCurveTopology::IPoint* ip = topo.getIPoint(p);
    return ip ? ip->getDegree() : 0;
}

}  // namespace

TEST(MeshCurveTopology, CurvesRepeatingAnEndSegmentLoseTheEarlierOne)
{
    CurveGrid g;
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> curves;
        int left;
        krLinear::Point firstOfSurvivor;
    };
    // Each curve call makes its own point objects, so the repeated segments can be matched only by
    // place. The second case repeats (2, 2)-(3, 3) at the start of one curve and at the end of the
    // other, in opposite directions, and the survivor starting at (0, 0) is the later curve.
    const Case cases[] = {
        {"first two agree", {{{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {2, 2}}}, 1, {1, 1, 0}},
        {"first two against the last two", {{{3, 3}, {2, 2}, {1, 1}}, {{0, 0}, {2, 2}, {3, 3}}}, 1, {0, 0, 0}},
        {"three pairwise", {{{1, 1}, {2, 1}}, {{2, 1}, {1, 1}}, {{1, 1}, {2, 1}, {3, 2}}}, 1, {1, 1, 0}},
        {"apart", {{{1, 1}, {2, 1}}, {{1, 3}, {2, 3}}}, 2, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        TopoCurveList curves;
        for (const auto& xy : c.curves)
            curves.push_back(g.curve(xy));
        // The constructor edits the caller's list in place, which is why the checks below look at
        // curves and not at a result.
        MeshCurveTopology topo(g.mesh, curves, CurveGrid::kTol);
        ASSERT_EQ(curves.size(), c.left) << c.name;
        EXPECT_EQ(curves.front().front()->point(), c.firstOfSurvivor) << c.name;
    }
}

TEST(MeshCurveTopology, ShortCurvesWithEquivalentEndsGoAndLongerOnesClose)
{
    CurveGrid g;
    TopoCurveList curves;
    curves.push_back(g.curve({{1, 1}}));
    curves.push_back(g.curve({{3, 3}, {3, 3}}));
    curves.push_back(TopoCurve());
    // The ends are equivalent as in the curves above, but the points between them enclose
    // something, so this one is kept as a closed loop.
    curves.push_back(g.curve({{1, 2}, {2, 2}, {2, 3}, {1, 2}}));
    MeshCurveTopology topo(g.mesh, curves, CurveGrid::kTol);
    ASSERT_EQ(curves.size(), 1);
    const TopoCurve& loop = curves.front();
    EXPECT_EQ(loop.size(), 4);
    // The two ends began as separate objects at one place and are now a single one. Its entry has
    // degree 2 because both ends of the same curve meet there, and the inner points get no
    // entries.
    EXPECT_EQ(loop.front().get(), loop.back().get());
    EXPECT_EQ(degreeAt(topo, loop.front()), 2);
    EXPECT_EQ(topo.getIPoints().size(), 1);
}

TEST(MeshCurveTopology, TouchingEndsShareOnePointObject)
{
    CurveGrid g;
    TopoCurveList curves;
    curves.push_back(g.curve({{0, 2}, {1, 2}, {2, 2}}));
    curves.push_back(g.curve({{2, 2}, {2, 3}, {2, 4}}));
    // Within the tolerance in position but in faces that share only a
    // corner: not the same place.
    curves.push_back(g.curve({{3.3, 0.5}, {3.6, 0.8}}));
    // The start lies 1e-7 from the previous curve's start, far inside the tolerance of 1e-3, and
    // in the same face.
    curves.push_back(g.curve({{3.3, 0.5000001}, {3.1, 0.9}}));
    MeshCurveTopology loose(g.mesh, curves, 1e-3);
    const TopoCurve& a = curveAt(curves, 0);
    const TopoCurve& b = curveAt(curves, 1);
    EXPECT_EQ(a.back().get(), b.front().get());
    MeshCurveTopology::IPoint* joint = loose.getIPoint(a.back());
    ASSERT_NE(joint, nullptr);
    ASSERT_EQ(joint->getDegree(), 2);
    // Incidences follow the order of the curves and hold the addresses of the caller's list
    // elements, not of copies.
    EXPECT_EQ(joint->curves.front().curve, &a);
    EXPECT_EQ(joint->curves.back().curve, &b);
    // Same face, agreeing positions: one object.
    EXPECT_EQ(curveAt(curves, 2).front().get(), curveAt(curves, 3).front().get());

    TopoCurveList apart;
    // This start lies in the square below and left of the vertex (1, 1), the next curve's start in
    // the square above and right of it. They are about 0.22 apart, less than the tolerance of 0.3,
    // yet stay separate, so four ends make four entries.
    apart.push_back(g.curve({{0.95, 0.9}, {0.6, 0.3}}));
    apart.push_back(g.curve({{1.05, 1.1}, {1.5, 1.7}}));
    MeshCurveTopology topo(g.mesh, apart, 0.3);
    EXPECT_NE(curveAt(apart, 0).front().get(), curveAt(apart, 1).front().get());
    EXPECT_EQ(topo.getIPoints().size(), 4);
}

TEST(MeshCurveTopology, IteratorSkipsEmptyCurves)
{
    TopoCurveList none;
    EXPECT_FALSE(MeshCurveTopologyIterator(none).valid());
    TopoCurveList empties;
    empties.push_back(TopoCurve());
    empties.push_back(TopoCurve());
    // A list of nothing but empty curves must behave like an empty list: the iterator has to pass
    // over all of them before it can say that it is at the end.
    EXPECT_FALSE(MeshCurveTopologyIterator(empties).valid());

    CurveGrid g;
    TopoCurveList some;
    some.push_back(TopoCurve());
    some.push_back(g.curve({{1, 1}, {2, 1}}));
    some.push_back(TopoCurve());
    some.push_back(g.curve({{3, 3}}));
    int n = 0;
    for (MeshCurveTopologyIterator it(some); it.valid(); it.next())
        ++n;
    // The iterator steps through points, not curves: two from the second curve and one from the
    // fourth. No topology is built here, so the one-point curve has not been removed.
    EXPECT_EQ(n, 3);
}

TEST(MeshCurveTopology, SegmentsInOneFaceCrossAtOneSharedPoint)
{
    CurveGrid g;
    // All inside the triangle (0,0), (1,0), (1,1).
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> a, b;
        int crossings;
        krLinear::Point at;
    };
    // The first segment lies on y = x - 0.4 and meets y = 0.2 at x = 0.6. The parallel one lies on
    // y = x - 0.5, and the last stays at y = 0.05, below the first segment's lowest point.
    const Case cases[] = {
        {"crossing", {{0.5, 0.1}, {0.9, 0.5}}, {{0.9, 0.2}, {0.5, 0.2}}, 1, {0.6, 0.2, 0}},
        {"end on the other's middle", {{0.5, 0.1}, {0.9, 0.5}}, {{0.9, 0.2}, {0.6, 0.2}}, 1, {0.6, 0.2, 0}},
        {"parallel", {{0.5, 0.1}, {0.9, 0.5}}, {{0.6, 0.1}, {0.95, 0.45}}, 0, {}},
        {"apart", {{0.5, 0.1}, {0.9, 0.5}}, {{0.9, 0.05}, {0.8, 0.05}}, 0, {}},
    };
    for (const Case& c : cases) {
        TopoCurveList curves;
        curves.push_back(g.curve(c.a));
        curves.push_back(g.curve(c.b));
        MeshCurveTopology topo(g.mesh, curves, CurveGrid::kTol);
        const TopoCurve& a = curveAt(curves, 0);
        const TopoCurve& b = curveAt(curves, 1);
        if (c.crossings == 0) {
            EXPECT_EQ(a.size() + b.size(), 4) << c.name;
            // Without a crossing just the four curve ends have entries.
            EXPECT_EQ(topo.getIPoints().size(), 4) << c.name;
            continue;
        }
        // The first curve gains a point in both crossing cases, even where the second merely ends
        // on it.
        ASSERT_EQ(a.size(), 3) << c.name;
        const TopoCurvePoint x = *++a.begin();
        EXPECT_TRUE(krLinear::equivalent(x->point(), c.at, 1e-9)) << c.name;
        // The second curve holds the shared object in its middle when the two cross and at its end
        // when it only touches, so it is searched instead of read at a fixed position.
        int held = 0;
        for (const TopoCurvePoint& p : b)
            held += p.get() == x.get() ? 1 : 0;
        EXPECT_EQ(held, 1) << c.name;
        EXPECT_EQ(degreeAt(topo, x), 2) << c.name;
    }
}

TEST(MeshCurveTopology, ThreeMutuallyCrossingSegmentsConverge)
{
    CurveGrid g;
    TopoCurveList curves;
    curves.push_back(g.curve({{0.3, 0.1}, {0.95, 0.15}}));
    curves.push_back(g.curve({{0.4, 0.05}, {0.9, 0.8}}));
    curves.push_back(g.curve({{0.95, 0.05}, {0.5, 0.45}}));
    MeshCurveTopology topo(g.mesh, curves, CurveGrid::kTol);
    // The crossings lie near (0.44, 0.11), (0.85, 0.14) and (0.60, 0.36). Inserting one splits
    // both segments, so a later one falls on a piece of the original segment. In the end each
    // curve has its two ends and two crossings, four points.
    int crossings = 0;
    for (auto& [key, ip] : topo.getIPoints()) {
        EXPECT_TRUE(ip.getDegree() == 1 || ip.getDegree() == 2);
        crossings += ip.getDegree() == 2 ? 1 : 0;
    }
    EXPECT_EQ(crossings, 3);
    for (const TopoCurve& c : curves)
        EXPECT_EQ(c.size(), 4);
}

TEST(MeshCurveTopology, CurvesMeetOnEdgesAndVertices)
{
    CurveGrid g;
    TopoCurveList curves;
    // Along the grid line y = 2 through vertices, and across it at x = 1.
    curves.push_back(g.curve({{0, 2}, {1, 2}, {2, 2}}));
    curves.push_back(g.curve({{1, 1}, {1, 2}, {1, 3}}));
    // Along the edge (2,1)-(3,1), crossed by a run through its middle.
    curves.push_back(g.curve({{2, 1}, {3, 1}}));
    curves.push_back(g.curve({{2.4, 0.5}, {2.5, 1}, {2.6, 1.3}}));
    MeshCurveTopology topo(g.mesh, curves, CurveGrid::kTol);
    const TopoCurve& row = curveAt(curves, 0);
    const TopoCurve& column = curveAt(curves, 1);
    // Both curves already have a point at the vertex (1, 2), so nothing is inserted; the two
    // objects become one.
    const TopoCurvePoint middle = *++row.begin();
    EXPECT_EQ(middle.get(), (*++column.begin()).get());
    EXPECT_EQ(degreeAt(topo, middle), 2);

    const TopoCurve& edge = curveAt(curves, 2);
    const TopoCurve& across = curveAt(curves, 3);
    // The edge curve had points only at its two ends and gains one at (2.5, 1), where the crossing
    // curve already had its own.
    ASSERT_EQ(edge.size(), 3);
    const TopoCurvePoint x = *++edge.begin();
    EXPECT_TRUE(krLinear::equivalent(x->point(), krLinear::Point(2.5, 1, 0), 1e-9));
    EXPECT_EQ(x.get(), (*++across.begin()).get());
    EXPECT_EQ(degreeAt(topo, x), 2);
    const std::vector<krLinear::Point> expected{{2, 1, 0}, {2.5, 1, 0}, {3, 1, 0}};
    EXPECT_EQ(curvePositions(edge), expected);
}

TEST(MeshCurveTopology, TrimmingCutsDanglingEndsBackToCrossings)
{
    CurveGrid g;
    // This column runs from border to border of the grid, so neither of its ends counts as
    // dangling.
    const std::vector<std::pair<double, double>> column{{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}};
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> curves;
        // Curves left, the first's positions, and the degree at (2, 2)
        // where it holds an intersection point.
        int left;
        std::vector<krLinear::Point> first;
        int degreeAtCrossing;
    };
    // A cut runs back from an interior end to the next crossing: the row from (1, 2) to (4, 2)
    // loses its first segment and starts at (2, 2). A row with both ends inside goes entirely, and
    // the column keeps its point there with degree 1. In the chain, each piece has an end that
    // nothing else holds, so removal goes on until none is left.
    const Case cases[] = {
        {"lone curve inside", {{{1, 1}, {1, 2}, {2, 3}}}, 0, {}, 0},
        {"from inside across to the boundary", {{{1, 2}, {2, 2}, {3, 2}, {4, 2}}, column}, 2,
         {{2, 2, 0}, {3, 2, 0}, {4, 2, 0}}, 2},
        {"inside on both sides of the crossing", {{{1, 2}, {2, 2}, {3, 2}}, column}, 1,
         {{2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {2, 4, 0}}, 1},
        {"both ends on the boundary", {column}, 1, {{2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {2, 4, 0}}, 1},
        {"closed", {{{1, 1}, {2, 1}, {2, 2}, {1, 1}}}, 1, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 1, 0}}, 0},
        {"chain of dangling pieces", {{{1, 1}, {1, 2}}, {{1, 2}, {1, 3}}, {{3, 1}, {3, 3}}}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        TopoCurveList curves;
        for (const auto& xy : c.curves)
            curves.push_back(g.curve(xy));
        MeshCurveTopology topo(g.mesh, curves, CurveGrid::kTol);
        // Construction leaves interior ends alone; trimming is a separate step that works on the
        // entries the constructor made.
        topo.trimInteriorEndPoints();
        ASSERT_EQ(curves.size(), c.left) << c.name;
        // An empty list has no front curve, so these cases end here, after checking that no
        // entries outlived their curves.
        if (c.left == 0) {
            EXPECT_EQ(topo.getIPoints().size(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(curvePositions(curves.front()), c.first) << c.name;
        // Every end keeps its intersection point; a closed curve's has two.
        for (const TopoCurve& curve : curves)
            EXPECT_GE(degreeAt(topo, curve.front()), 1) << c.name;
        if (curves.front().front().get() == curves.front().back().get()) {
            EXPECT_EQ(degreeAt(topo, curves.front().front()), 2) << c.name;
        }
        for (const TopoCurve& curve : curves) {
            for (const TopoCurvePoint& p : curve) {
                MeshCurveTopology::IPoint* ip = topo.getIPoint(p);
                if (!ip || p->point() != krLinear::Point(2, 2, 0))
                    continue;
                EXPECT_EQ(ip->getDegree(), c.degreeAtCrossing) << c.name;
                // Trimming erases points from the curves, so each remaining incidence must still
                // refer to the position in its curve that holds this very object.
                for (const MeshCurveTopology::Incidence& inc : ip->curves)
                    EXPECT_EQ((*inc.position).get(), p.get()) << c.name;
            }
        }
    }
}

namespace {

TopoMeshCoord curveCoordAt(const CurveGrid& g, double x, double y)
{
    // The place must lie on the grid, since point returns null elsewhere. The coordinate comes
    // back already snapped to a vertex or edge within kTol.
    return g.point(x, y)->getCoord();
}

}  // namespace

TEST(MeshCurveTopology, ConversionSplitsAtJumpsAndDropsRepeatedPlaces)
{
    CurveGrid g;
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> xy;
        std::vector<int> sizes;
    };
    // Consecutive places stay in one curve while they share a face; (0.8, 0.3) and (3.5, 3.2)
    // share none, so the run is split into 2 and 2. The repeated places are 1e-7 apart, below the
    // tolerance of 1e-4, and count once. Empty input still yields a curve, with no points.
    const Case cases[] = {
        {"adjacent faces", {{0.6, 0.2}, {1, 0.5}, {1.3, 0.4}, {1.5, 0.5}}, {4}},
        {"jump", {{0.6, 0.2}, {0.8, 0.3}, {3.5, 3.2}, {3.6, 3.3}}, {2, 2}},
        {"same vertex twice", {{1, 1}, {1.0000001, 1}, {1.5, 1.2}}, {2}},
        {"same face place twice", {{0.6, 0.2}, {0.6000001, 0.2}, {0.9, 0.3}}, {2}},
        {"same edge place twice", {{0.6, 0.2}, {1, 0.5}, {1, 0.5000001}, {1.3, 0.4}}, {3}},
        {"empty", {}, {0}},
    };
    for (const Case& c : cases) {
        std::deque<TopoMeshCoord> coords;
        for (auto [x, y] : c.xy)
            coords.push_back(curveCoordAt(g, x, y));
        TopoCurveList curves;
        // The list starts with a curve in it to show that conversion appends, hence the + 1 in the
        // size and index below.
        curves.push_back(g.curve({{2, 2}}));
        EXPECT_TRUE(MeshCurveTopology::convert(curves, coords, 1e-4)) << c.name;
        ASSERT_EQ(curves.size(), int(c.sizes.size()) + 1) << c.name;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(curveAt(curves, int(i) + 1).size(), c.sizes[i]) << c.name;
    }
    // The jumping point starts the second curve.
    CurveGrid h;
    // Two places without a common face give two curves of one point each; neither place is lost.
    std::deque<TopoMeshCoord> jump{curveCoordAt(h, 0.6, 0.2), curveCoordAt(h, 3.5, 3.2)};
    TopoCurveList two;
    MeshCurveTopology::convert(two, jump, 1e-4);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(krLinear::equivalent(curveAt(two, 1).front()->point(), krLinear::Point(3.5, 3.2, 0), 1e-12));
    // A coordinate without face has no place.
    std::deque<TopoMeshCoord> faceless{curveCoordAt(h, 0.6, 0.2), TopoMeshCoord(), curveCoordAt(h, 0.8, 0.3)};
    TopoCurveList broken;
    // Failure is reported by the return value and the list is not rolled back: the place before
    // the faceless one remains as a curve of its own.
    EXPECT_FALSE(MeshCurveTopology::convert(broken, faceless, 1e-4));
    ASSERT_EQ(broken.size(), 2);
    EXPECT_EQ(broken.front().size(), 1);
}

TEST(MeshCurveTopology, LoneFaceEndsMoveToTheEdgeTheyPointAt)
{
    CurveGrid g;
    TopoCurveList curves;
    // Inside the triangle (0,0), (1,0), (1,1): leaves it through x = 1
    // forwards and through y = 0 backwards.
    curves.push_back(g.curve({{0.5, 0.2}, {0.7, 0.3}}));
    // These handles keep hold of the point objects, so the checks below can tell a point moved in
    // place from one that was replaced.
    const TopoCurvePoint first = curves.front().front();
    const TopoCurvePoint last = curves.front().back();
    // Its end meets the other curve's end: neither moves.
    curves.push_back(g.curve({{2.5, 1.2}, {2.7, 1.3}}));
    curves.push_back(g.curve({{2.7, 1.3}, {2.9, 1.5}}));
    curves.push_back(g.curve({{3.5, 3.2}}));
    // The positions are saved beforehand because extension changes the points themselves.
    std::vector<std::vector<krLinear::Point>> positions;
    for (const TopoCurve& c : curves)
        positions.push_back(curvePositions(c));
    MeshCurveTopology::extend(curves, 1e-6);
    EXPECT_EQ(curves.front().front().get(), first.get());
    EXPECT_EQ(curves.front().back().get(), last.get());
    EXPECT_TRUE(first->isEdgePoint());
    EXPECT_TRUE(last->isEdgePoint());
    // The segment has direction (0.2, 0.1). Backwards from (0.5, 0.2) it reaches y = 0 at x = 0.1;
    // forwards from (0.7, 0.3) it reaches x = 1 at y = 0.45.
    EXPECT_TRUE(krLinear::equivalent(first->point(), krLinear::Point(0.1, 0.0, 0), 1e-9));
    EXPECT_TRUE(krLinear::equivalent(last->point(), krLinear::Point(1.0, 0.45, 0), 1e-9));
    // The end at (2.7, 1.3) meets another curve's end by position alone, as the two are separate
    // objects here. The free start of the same curve still moves, back along slope 0.5 to y = 1 at
    // x = 2.1.
    EXPECT_TRUE(krLinear::equivalent(curveAt(curves, 1).back()->point(), krLinear::Point(2.7, 1.3, 0), 1e-12));
    EXPECT_TRUE(krLinear::equivalent(curveAt(curves, 1).front()->point(), krLinear::Point(2.1, 1.0, 0), 1e-9));
    // A curve of one point has no segment to give a direction, so it stays where it was.
    EXPECT_EQ(curvePositions(curveAt(curves, 3)), positions[3]);

    // Two ends at one place have no direction to leave by: they stay.
    TopoCurveList still;
    still.push_back(g.curve({{0.6, 0.2}, {0.6, 0.2}}));
    const auto held = curvePositions(still.front());
    MeshCurveTopology::extend(still, 1e-6);
    EXPECT_EQ(curvePositions(still.front()), held);
}
