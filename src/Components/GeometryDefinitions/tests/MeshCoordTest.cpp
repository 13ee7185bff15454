#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "Base/Linear/Line.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/Polyline.h"
#include "GeometryDefinitions/TopoMeshPoint.h"

using namespace krGeom;
using krLinear::Point;

namespace {

const Point P0(0, 0, 0), P1(1, 0, 0), P2(0, 1, 0);

void expectWeights(const MeshCoordBase& c, double a, double b, double d, double tol = 1e-12)
{
    EXPECT_NEAR(c.w0, a, tol);
    EXPECT_NEAR(c.w1, b, tol);
    EXPECT_NEAR(c.w2, d, tol);
}

// Two triangles over four vertices: (0,1,2) and (1,3,2).
const float kVerts[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0};
const int32_t kTris[6] = {0, 1, 2, 1, 3, 2};

} // namespace

TEST(MeshCoordBase, WeightsOfPoints)
{
    MeshCoordBase c;
    EXPECT_FALSE(c.valid());
    ASSERT_TRUE(c.setFromPointBase(P0, P1, P2, P1));
    EXPECT_EQ(c.w0, 0.0); // exactly, by the corner snap
    EXPECT_EQ(c.w1, 1.0);
    EXPECT_EQ(c.w2, 0.0);
    ASSERT_TRUE(c.setFromPointBase(P0, P1, P2, Point(1.0 / 3, 1.0 / 3, 0)));
    expectWeights(c, 1.0 / 3, 1.0 / 3, 1.0 / 3);
    // Beyond the edge p1-p2 w0 turns negative.
    ASSERT_TRUE(c.setFromPointBase(P0, P1, P2, Point(1, 1, 0)));
    expectWeights(c, -1.0, 1.0, 1.0);
    const Point corners[3] = {P0, P1, P2};
    const Point back = c.evaluateBase(corners);
    EXPECT_NEAR(back[0], 1.0, 1e-12);
    EXPECT_NEAR(back[1], 1.0, 1e-12);
    EXPECT_TRUE(c.valid());
    EXPECT_FALSE(c.setInvalid());
    EXPECT_FALSE(c.valid());
}

TEST(MeshCoordBase, DegenerateTriangle)
{
    MeshCoordBase c(0.2, 0.3, 0.5);
    EXPECT_FALSE(c.setFromPointBase(P0, P1, Point(2, 0, 0), Point(0.5, 0.5, 0)));
    EXPECT_FALSE(c.valid());
    MeshCoordBase d(0.2, 0.3, 0.5);
    EXPECT_FALSE(d.projectBase(P0, P0, P0, Point(1, 1, 1)));
    EXPECT_FALSE(d.valid());
}

TEST(MeshCoordBase, ProjectClampsIntoTheTriangle)
{
    struct Case {
        Point p;
        double w0, w1, w2;
    } cases[] = {
        {Point(-1, 3, 0), 0, 0, 1},              // beyond corner p2
        {Point(3, -1, 0), 0, 1, 0},              // beyond corner p1
        {Point(-1, -1, 0), 1, 0, 0},             // beyond corner p0
        {Point(0.5, -1, 0), 0.5, 0.5, 0},        // beyond the middle of p0-p1
        {Point(1, 1, 0), 0, 0.5, 0.5},           // beyond the middle of p1-p2
        {Point(0.25, 0.25, 7), 0.5, 0.25, 0.25}, // above the plane
    };
    for (const Case& k : cases) {
        MeshCoordBase c;
        ASSERT_TRUE(c.projectBase(P0, P1, P2, k.p));
        expectWeights(c, k.w0, k.w1, k.w2);
    }
}

TEST(MeshCoordBase, ProjectFindsTheNearestPlaceBesideAnObtuseCorner)
{
    // An obtuse corner at b: for points off the long edge near its ends the
    // nearest place is on a short edge, not a corner.
    const Point a(0, 0, 0), b(5, 1, 0), c(10, 0, 0);
    const Point ends[3][2] = {{a, b}, {b, c}, {c, a}};
    for (int i = 0; i < 400; ++i) {
        const Point p(-2 + 14 * (i % 20) / 19.0, -4 + 7 * (i / 20) / 19.0, 0.5);
        MeshCoordBase w;
        ASSERT_TRUE(w.projectBase(a, b, c, p));
        const Point corners[3] = {a, b, c};
        const Point q = w.evaluateBase(corners);
        // The oracle: inside, the plane point itself; else the nearest of
        // the three edges.
        const Point flat(p[0], p[1], 0);
        double best = 1e300;
        for (const auto& e : ends)
            best = std::min(
                best, (flat - krLinear::ParamLine(e[0], e[1]).projectBounded(flat, 0.0, 1.0)).length2());
        if (w.w0 > 1e-12 && w.w1 > 1e-12 && w.w2 > 1e-12)
            best = 0.0;
        EXPECT_NEAR((flat - q).length2(), best, 1e-9) << p[0] << ", " << p[1];
    }
}

TEST(MeshCoordBase, NearestCornerAndEdge)
{
    const Point small[3] = {Point(0, 0, 0), Point(0.1, 0, 0), Point(0, 1, 0)};
    MeshCoordBase between(0.5, 0.5, 0.0);
    int i = -1;
    ASSERT_TRUE(between.onVertexBase(small, 0.1, &i));
    EXPECT_EQ(i, 0); // the tie goes to the lower corner
    EXPECT_FALSE(between.onVertexBase(small, 0.01, nullptr));

    const Point c[3] = {P0, P1, P2};
    struct Case {
        MeshCoordBase w;
        bool onEdge;
        int edge;
    } cases[] = {
        {MeshCoordBase(0.5, 0.5, 0), true, 0},
        {MeshCoordBase(0, 0.5, 0.5), true, 1},
        {MeshCoordBase(0.5, 0, 0.5), true, 2},
        {MeshCoordBase(1.0 / 3, 1.0 / 3, 1.0 / 3), false, -1},
    };
    for (const Case& k : cases) {
        int e = -1;
        EXPECT_EQ(k.w.onEdgeBase(c, 0.01, &e), k.onEdge);
        EXPECT_EQ(e, k.edge);
    }
}

TEST(MeshCoord, FlatAndRecordForms)
{
    const MeshVertex* mv = reinterpret_cast<const MeshVertex*>(kVerts);
    const MeshTriangle* mt = reinterpret_cast<const MeshTriangle*>(kTris);
    MeshCoord c;
    EXPECT_EQ(c.triangle, -1);
    ASSERT_TRUE(c.setFromPoint(1, kVerts, kTris, Point(1.5, 1.5, 0)));
    EXPECT_EQ(c.triangle, 1);
    MeshCoord d;
    ASSERT_TRUE(d.setFromPoint(1, mv, mt, Point(1.5, 1.5, 0)));
    EXPECT_EQ(c, d);
    const Point p = c.evaluate(mv, mt);
    EXPECT_NEAR(p[0], 1.5, 1e-12);
    EXPECT_NEAR(p[1], 1.5, 1e-12);
    ASSERT_TRUE(d.project(0, kVerts, kTris, Point(5, 5, 3)));
    expectWeights(d, 0, 0.5, 0.5);
    EXPECT_NE(c, d);
    int corner = -1;
    EXPECT_TRUE(MeshCoord(1, 0.999, 0.0005, 0.0005).onVertex(kVerts, kTris, 0.01, &corner));
    EXPECT_EQ(corner, 0);
    int edge = -1;
    EXPECT_TRUE(MeshCoord(1, 0.5, 0.5, 0).onEdge(mv, mt, 0.01, &edge));
    EXPECT_EQ(edge, 0);
}

TEST(MeshCoord, InteriorAndExterior)
{
    struct Case {
        MeshCoord c;
        bool interior, exterior;
    } cases[] = {
        {MeshCoord(0, 0.3, 0.3, 0.4), true, false},
        {MeshCoord(0, -0.5, 0.75, 0.75), false, true},
        {MeshCoord(0, 0.5, 0.5, 0.0), false, false},        // on an edge: neither
        {MeshCoord(0, 0.5, 0.5005, -0.0005), false, false}, // within tolerance of it
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.c.isInterior(kVerts, kTris, 0.01), k.interior);
        EXPECT_EQ(k.c.isExterior(kVerts, kTris, 0.01), k.exterior);
    }
}

TEST(MeshCurve, AsPolyline)
{
    CompactMesh mesh(4, reinterpret_cast<const MeshVertex*>(kVerts));
    mesh.copyTriangles(2, kTris);
    std::deque<MeshCoord> one{MeshCoord(0, 1, 0, 0)};
    EXPECT_TRUE(MeshCurve(one, false).asPolyline(mesh).isNull());

    std::deque<MeshCoord> three{MeshCoord(0, 1, 0, 0), MeshCoord(0, 0, 1, 0), MeshCoord(1, 0, 0, 1)};
    kr::Reference<Polyline> open = MeshCurve(three, false).asPolyline(mesh);
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(open->getNumVertices(), 3);
    kr::Reference<Polyline> closed = MeshCurve(three, true).asPolyline(mesh);
    ASSERT_FALSE(closed.isNull());
    ASSERT_EQ(closed->getNumVertices(), 4);
    EXPECT_EQ(closed->getVertex(3).point, closed->getVertex(0).point);
    EXPECT_EQ(closed->getVertex(3).t, 3.0);
    EXPECT_EQ(closed->getVertex(2).point, Point(0, 2, 0));

    MeshCurve curve(three, true);
    MeshCurve copy(curve);
    EXPECT_EQ(copy.getCoords().size(), 3u);
    EXPECT_TRUE(copy.isClosed());
    MeshCurve other(one, false);
    other = curve;
    EXPECT_EQ(other.getCoords()[2], three[2]);
}

// ---- points on a topological mesh ----

namespace {
struct TwoTriangles {
    TwoTriangles()
    {
        a = mesh.allocVertex(Point(0, 0, 0));
        b = mesh.allocVertex(Point(1, 0, 0));
        c = mesh.allocVertex(Point(1, 1, 0));
        d = mesh.allocVertex(Point(0, 1, 0));
        f1 = mesh.allocTriangle(a, b, c);
        f2 = mesh.allocTriangle(a, c, d);
    }
    TopoMesh mesh;
    TopoMeshVertex a, b, c, d;
    TopoMeshFace f1, f2;
};
} // namespace

TEST(TopoMeshCoord, CornersAndSides)
{
    TwoTriangles t;
    TopoMeshCoord c;
    ASSERT_TRUE(c.setFromPoint(t.f1, Point(0.75, 0.25, 0)));
    expectWeights(c, 0.25, 0.5, 0.25);
    const Point p = c.evaluate();
    EXPECT_NEAR(p[0], 0.75, 1e-12);
    EXPECT_TRUE(c.isInterior(0.01));
    ASSERT_TRUE(c.project(t.f1, Point(2, 0.5, 4)));
    TopoMeshEdge e;
    ASSERT_TRUE(c.onEdge(0.01, &e));
    EXPECT_EQ(e, TopoMesh::findEdge(t.b, t.c));
    EXPECT_FALSE(c.isInterior(0.01));
    TopoMeshVertex v;
    ASSERT_TRUE(TopoMeshCoord(t.f2, 0, 0.001, 0.999).onVertex(0.01, &v));
    EXPECT_EQ(v, t.d);
    EXPECT_TRUE(TopoMeshCoord(t.f1, -0.5, 0.75, 0.75).isExterior(0.01));
}

TEST(TopoMeshPoint, Classification)
{
    TwoTriangles t;
    TopoMeshPoint vp(TopoMeshCoord(t.f1, 0.999, 0.0005, 0.0005), 0.01);
    ASSERT_TRUE(vp.isVertexPoint());
    EXPECT_EQ(vp.getVertex(), t.a);
    EXPECT_EQ(vp.getCoord().w0, 1.0);
    EXPECT_EQ(vp.getCoord().w1, 0.0);
    EXPECT_EQ(vp.getCoord().w2, 0.0);
    EXPECT_EQ(vp.point(), t.a.point());
    EXPECT_STREQ(vp.typeName(), "vertex");

    TopoMeshPoint ep(TopoMeshCoord(t.f1, 0.5, 0.4995, 0.0005), 0.01);
    ASSERT_TRUE(ep.isEdgePoint());
    EXPECT_EQ(ep.getEdge(), TopoMesh::findEdge(t.a, t.b));
    EXPECT_NEAR(ep.point()[1], 0.0, 1e-15); // moved onto the edge
    double wa = 0, wb = 0;
    ep.getEdgeWeights(wa, wb);
    EXPECT_NEAR(wa, 0.5, 1e-3);
    EXPECT_NEAR(wa + wb, 1.0, 1e-15);
    TopoMeshPoint half(TopoMeshCoord(t.f1, 0.5, 0.5, 0.0), 0.01);
    half.getEdgeWeights(wa, wb);
    EXPECT_NEAR(wa, 0.5, 1e-12);
    EXPECT_NEAR(wb, 0.5, 1e-12);
    EXPECT_STREQ(ep.typeName(), "edge");
    char expected[80];
    std::snprintf(expected, sizeof expected, "edge(%p,%p)", static_cast<void*>(t.a.data()),
                  static_cast<void*>(t.b.data()));
    EXPECT_STREQ(ep.asString().asChar(), expected);

    TopoMeshPoint fp(TopoMeshCoord(t.f1, 0.3, 0.4, 0.3), 0.01);
    EXPECT_TRUE(fp.isFacePoint());
    EXPECT_STREQ(fp.typeName(), "face");
    EXPECT_EQ(std::string(fp.asString().asChar()).rfind("face(", 0), 0u);
    TopoMeshPoint fp2(fp);
    EXPECT_FALSE(fp.equivalent(fp2));
    EXPECT_EQ(fp2.getFace(), t.f1);
}

TEST(TopoMeshPoint, ConstructedPoints)
{
    TwoTriangles t;
    TopoMeshPoint v(t.b, TopoMeshFace());
    EXPECT_EQ(v.getFace(), t.b.firstEdge().face());
    EXPECT_TRUE(v.isVertexPoint());
    EXPECT_EQ(v.getCoord().w1, 1.0); // b is corner 1 of its face

    TopoMeshEdge bc = TopoMesh::findEdge(t.b, t.c); // side 1 of f1
    TopoMeshPoint e(bc, t.f1, 0.25, 0.75);
    expectWeights(e.getCoord(), 0, 0.25, 0.75);
    EXPECT_NEAR(e.point()[1], 0.75, 1e-12);
    double wa = 0, wb = 0;
    e.getEdgeWeights(wa, wb);
    EXPECT_DOUBLE_EQ(wa, 0.25);
    TopoMeshEdge ca = TopoMesh::findEdge(t.c, t.a); // side 2 of f1
    TopoMeshPoint e2(ca, t.f1, 0.25, 0.75);
    expectWeights(e2.getCoord(), 0.75, 0, 0.25);
    TopoMeshPoint assigned = v;
    assigned = e2;
    EXPECT_TRUE(assigned.isEdgePoint());
    EXPECT_EQ(assigned.refs(), 0);
}

TEST(TopoMeshPoint, EquivalenceBoundaryAndAdjacency)
{
    TwoTriangles t;
    TopoMeshEdge ca = TopoMesh::findEdge(t.c, t.a);
    TopoMeshPoint onDiag1(ca, t.f1, 0.5, 0.5);
    TopoMeshPoint onDiag2(ca.twin(), t.f2, 0.5, 0.5);
    EXPECT_TRUE(onDiag1.equivalent(onDiag2));
    EXPECT_FALSE(onDiag1.adjacent(onDiag2)); // twins share no face
    EXPECT_FALSE(onDiag1.onBoundary());
    EXPECT_TRUE(onDiag1.adjacent(t.f2));
    EXPECT_EQ(onDiag1.adjacent(onDiag1), t.f1);

    TopoMeshPoint pa(t.a, TopoMeshFace()), pb(t.b, TopoMeshFace()), pd(t.d, TopoMeshFace());
    EXPECT_TRUE(pa.onBoundary());
    EXPECT_FALSE(pa.equivalent(pb));
    EXPECT_TRUE(pa.equivalent(TopoMeshPoint(t.a, t.f2)));
    EXPECT_EQ(pb.adjacent(pd), TopoMeshFace());
    EXPECT_EQ(pa.adjacent(pb), t.f1);
    // A vertex point and an edge point, either way round.
    EXPECT_EQ(pd.adjacent(onDiag1), t.f2);
    EXPECT_EQ(onDiag1.adjacent(pb), t.f1);
    EXPECT_TRUE(pd.adjacent(t.f2));
    EXPECT_FALSE(pd.adjacent(t.f1));

    // Two edge points on half-edges that meet at a vertex.
    TopoMeshPoint ab(TopoMesh::findEdge(t.a, t.b), t.f1, 0.5, 0.5);
    TopoMeshPoint cd(TopoMesh::findEdge(t.c, t.d), t.f2, 0.5, 0.5);
    EXPECT_EQ(ab.adjacent(onDiag2), t.f1);
    EXPECT_EQ(cd.adjacent(onDiag1), t.f2);
    EXPECT_EQ(ab.adjacent(cd), TopoMeshFace());
    EXPECT_TRUE(ab.onBoundary());

    // Face points.
    TopoMeshPoint f1(TopoMeshCoord(t.f1, 0.3, 0.4, 0.3), 0.01);
    EXPECT_EQ(f1.adjacent(pb), t.f1);
    EXPECT_EQ(pb.adjacent(f1), t.f1);
    EXPECT_EQ(f1.adjacent(pd), TopoMeshFace());
    EXPECT_EQ(f1.adjacent(onDiag2), t.f1);
    EXPECT_TRUE(f1.adjacent(t.f1));
    EXPECT_FALSE(f1.onBoundary());
}
