#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GeometryAlgorithms/MeshSeam/MeshCollar.h"
#include "GeometryAlgorithms/MeshSeam/tests/MeshSeamTestSupport.h"

using krGeom::MeshCollar;
using krSeamTest::coordAt;

namespace {

// 4 x 3 grid of unit squares in z = 0: vertex (x, y) is y * 5 + x, the
// border loop runs 0 -> 1 -> ... -> 4 -> 9 ... along its half-edges.
struct CollarGrid {
    CollarGrid() : mesh(krGeomTest::makeGrid(4, 3)), tables(*mesh) {}
    std::unique_ptr<krGeom::CompactMesh> mesh;
    krSeamTest::Tables tables;
    MeshCollar collar() const { return MeshCollar(*mesh, tables.tris, tables.boundaries); }
};

void expectVec(const double* v, double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

}  // namespace

TEST(MeshCollar, DistanceAlongLoopBothWays)
{
    CollarGrid g;
    ASSERT_EQ(g.tables.boundaries.size(), 1);
    MeshCollar c(*g.mesh, g.tables.tris, g.tables.boundaries);
    const auto& m = *g.mesh;
    struct Case {
        krGeom::MeshCoord a, b;
        bool forward;
        double length;
    } cases[] = {
        {coordAt(m, 0), coordAt(m, 0), true, 0.0},
        {coordAt(m, 0), coordAt(m, 1), true, 1.0},    // one boundary edge
        {coordAt(m, 0), coordAt(m, 1), false, 13.0},  // the rest of the 14-long loop
        {coordAt(m, 0, 1, 0.5), coordAt(m, 1, 2, 0.5), true, 1.0},
        {coordAt(m, 0, 1, 0.75), coordAt(m, 0, 1, 0.25), true, 0.5},  // one edge, no vertex between
        {coordAt(m, 2), coordAt(m, 14), true, 4.0},  // round the corner at 4
        {coordAt(m, 14), coordAt(m, 2), false, 4.0},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(c.getDistance(k.a, k.b, 0, k.forward), k.length, 1e-9);
    // A copy shares the state and answers the same.
    MeshCollar copy(c);
    EXPECT_NEAR(copy.getDistance(coordAt(m, 0), coordAt(m, 1), 0, false), 13.0, 1e-9);
}

TEST(MeshCollar, PlacesOffTheLoopEndTheWalk)
{
    // A grid with a hole: a walk from the border towards a place on the
    // hole's loop never meets it and ends within the loop's size.
    std::vector<float> pos;
    std::vector<int32_t> tris;
    auto at = [](int x, int y) { return int32_t(y * 5 + x); };
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
            pos.insert(pos.end(), {float(x), float(y), 0.0f});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (!((x == 1 || x == 2) && (y == 1 || y == 2)))
                tris.insert(tris.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    auto mesh = krGeomTest::makeMesh(pos, tris);
    krSeamTest::Tables t(*mesh);
    ASSERT_EQ(t.boundaries.size(), 2);
    MeshCollar c(*mesh, t.tris, t.boundaries);
    EXPECT_EQ(c.getDistance(coordAt(*mesh, 0), coordAt(*mesh, at(2, 1)), 0, true), 0.0);
    kr::vector<MeshCollar::Point> pts;
    c.getPoints(coordAt(*mesh, 0), coordAt(*mesh, at(2, 1)), MeshCollar::Params(), 0, true, pts);
    EXPECT_EQ(pts.size(), 0);
}

TEST(MeshCollar, ResamplesIntoEqualSteps)
{
    CollarGrid g;
    MeshCollar c = g.collar();
    kr::vector<MeshCollar::Point> pts;
    MeshCollar::Params p;
    // Five walk points 0..4 become six points 0.8 apart.
    c.getPoints(coordAt(*g.mesh, 0), coordAt(*g.mesh, 4), p, 0, true, pts);
    ASSERT_EQ(pts.size(), 6);
    for (int i = 0; i < 6; ++i)
        expectVec(pts[i].position, 0.8 * i, 0, 0);

    p.sameNumPoints = false;
    p.numPoints = 2;
    c.getPoints(coordAt(*g.mesh, 0), coordAt(*g.mesh, 4), p, 0, true, pts);
    ASSERT_EQ(pts.size(), 3);
    expectVec(pts[1].position, 2, 0, 0);

    // Zero or fewer steps keep the walk.
    p.numPoints = 0;
    c.getPoints(coordAt(*g.mesh, 0), coordAt(*g.mesh, 4), p, 0, true, pts);
    EXPECT_EQ(pts.size(), 5);
}

TEST(MeshCollar, FlatFramesPointDownAndIntoTheMesh)
{
    CollarGrid g;
    MeshCollar c = g.collar();
    kr::vector<MeshCollar::Point> pts;
    MeshCollar::Params p;
    p.computeCurvature = true;
    p.sameNumPoints = false;
    p.numPoints = 8;  // steps of 0.5 from (2, 0) round the corner (4, 0) to (4, 2)
    testing::internal::CaptureStdout();
    c.getPoints(coordAt(*g.mesh, 2), coordAt(*g.mesh, 14), p, 0, true, pts);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("curvature"), std::string::npos);  // debug channel only
    ASSERT_EQ(pts.size(), 9);
    for (const auto& q : pts) {
        expectVec(q.down, 0, 0, -1);
        EXPECT_NEAR(q.curvature, 0.0, 1e-12);
    }
    // Along the bottom, also on the edge next to the corner: straight in.
    expectVec(pts[0].position, 2, 0, 0);
    expectVec(pts[0].across, 0, 1, 0);
    expectVec(pts[3].position, 3.5, 0, 0);
    expectVec(pts[3].across, 0, 1, 0);
    // The corner vertex takes its bisector.
    expectVec(pts[4].position, 4, 0, 0);
    expectVec(pts[4].across, -std::sqrt(0.5), std::sqrt(0.5), 0);
    expectVec(pts[5].position, 4, 0.5, 0);
    expectVec(pts[5].across, -1, 0, 0);
    expectVec(pts[8].across, -1, 0, 0);

    // Walking against the half-edges looks into the mesh as well.
    p.numPoints = 0;
    c.getPoints(coordAt(*g.mesh, 3), coordAt(*g.mesh, 1), p, 0, false, pts);
    ASSERT_EQ(pts.size(), 3);
    for (const auto& q : pts)
        expectVec(q.across, 0, 1, 0);
}

TEST(MeshCollar, CurvatureAcrossACylinderEdge)
{
    // Half a cylinder of radius r round the y axis; its straight boundary
    // along y at angle 0 sees the circle across it.
    auto curvatureFor = [](double r) {
        const int na = 16, ny = 4;
        std::vector<float> pos;
        std::vector<int32_t> tris;
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= na; ++i) {
                const double a = 3.14159265358979 * i / na;
                pos.insert(pos.end(), {float(r * std::cos(a)), float(j), float(r * std::sin(a))});
            }
        auto at = [&](int i, int j) { return int32_t(j * (na + 1) + i); };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < na; ++i)
                tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        auto mesh = krGeomTest::makeMesh(pos, tris);
        krSeamTest::Tables t(*mesh);
        MeshCollar c(*mesh, t.tris, t.boundaries);
        MeshCollar::Params p;
        p.computeCurvature = true;
        p.sameNumPoints = false;
        p.numPoints = 2;
        kr::vector<MeshCollar::Point> pts;
        c.getPoints(coordAt(*mesh, at(0, 1)), coordAt(*mesh, at(0, 3)), p, 0, false, pts);
        if (std::fabs(pts[1].position[1] - 2.0) > 1e-9)  // went the long way
            c.getPoints(coordAt(*mesh, at(0, 1)), coordAt(*mesh, at(0, 3)), p, 0, true, pts);
        return pts.size() == 3 && std::fabs(pts[1].position[1] - 2.0) < 1e-9 ? pts[1].curvature : -1.0;
    };
    const double tight = curvatureFor(1.0), wide = curvatureFor(4.0);
    EXPECT_GT(tight, 0.0);
    EXPECT_GT(wide, 0.0);
    EXPECT_GT(tight, 2.0 * wide);  // a wider cylinder bends less
}

TEST(MeshCollar, CurveFramesAndSections)
{
    CollarGrid g;
    MeshCollar c = g.collar();
    const auto& m = *g.mesh;
    std::deque<krGeom::MeshCoord> coords;
    for (int x = 0; x <= 3; ++x)
        coords.push_back(coordAt(m, 5 + x));  // the row y = 1
    krGeom::MeshCurve curve(coords, false);
    MeshCollar::Params p;
    kr::vector<MeshCollar::Point> pts;
    c.getPoints(p, curve, pts);
    ASSERT_EQ(pts.size(), 4);
    for (const auto& q : pts) {
        expectVec(q.down, 0, 0, -1);
        expectVec(q.across, 0, 1, 0);
    }
    // Appends without clearing; the section between two points of the
    // curve's interior cuts both ends.
    c.getPoints(coordAt(m, 5, 6, 0.5), coordAt(m, 7, 8, 0.5), p, curve, pts);
    ASSERT_EQ(pts.size(), 4 + 4);
    expectVec(pts[4].position, 0.5, 1, 0);
    expectVec(pts[5].position, 1, 1, 0);
    expectVec(pts[6].position, 2, 1, 0);
    expectVec(pts[7].position, 2.5, 1, 0);
    // Given in reverse, the same section.
    kr::vector<MeshCollar::Point> rev;
    c.getPoints(coordAt(m, 7, 8, 0.5), coordAt(m, 5, 6, 0.5), p, curve, rev);
    ASSERT_EQ(rev.size(), 4);
    expectVec(rev[0].position, 0.5, 1, 0);
    // Two places on one point give nothing.
    kr::vector<MeshCollar::Point> none;
    c.getPoints(coordAt(m, 6), coordAt(m, 6), p, curve, none);
    EXPECT_EQ(none.size(), 0);
}
