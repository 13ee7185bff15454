#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GeometryDefinitions/TopoMesh.h"
#include "GeometryDefinitions/tests/TimeLimit.h"

using namespace krGeom;
using krLinear::Point;

namespace {

#define EXPECT_VALID(m)                                          \
    do {                                                         \
        const char* why_ = (m).validate();                       \
        EXPECT_TRUE(why_ == nullptr) << why_;                    \
    } while (0)

TopoMeshVertex V(TopoMesh& m, double x, double y, double z = 0.0) { return m.allocVertex(Point(x, y, z)); }

std::vector<int> faceSizes(const TopoMesh& m)
{
    std::vector<int> out;
    for (TopoMeshFace f = m.firstFace(); f; f = f.nextInMesh())
        out.push_back(f.numVertices());
    std::sort(out.begin(), out.end());
    return out;
}

int countIterator(TopoMeshVertex v)
{
    int n = 0;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        EXPECT_EQ(it.edge().firstVertex(), v);
        ++n;
    }
    return n;
}

TopoMeshVertex vertexAt(const TopoMesh& m, const Point& p)
{
    for (TopoMeshVertex v = m.firstVertex(); v; v = v.nextInMesh())
        if (v.point() == p)
            return v;
    return TopoMeshVertex();
}

// A closed fan of n triangles about a centre, built in fan order.
struct Fan {
    explicit Fan(int n)
    {
        centre = V(mesh, 0, 0);
        for (int i = 0; i < n; ++i)
            ring.push_back(V(mesh, std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n)));
        for (int i = 0; i < n; ++i)
            mesh.allocTriangle(centre, ring[i], ring[(i + 1) % n]);
    }
    TopoMesh mesh;
    TopoMeshVertex centre;
    std::vector<TopoMeshVertex> ring;
};

// The unit square a, b, c, d as triangles (a, b, c) and (a, c, d).
struct Square {
    Square()
    {
        a = V(mesh, 0, 0);
        b = V(mesh, 1, 0);
        c = V(mesh, 1, 1);
        d = V(mesh, 0, 1);
        f1 = mesh.allocTriangle(a, b, c);
        f2 = mesh.allocTriangle(a, c, d);
    }
    TopoMesh mesh;
    TopoMeshVertex a, b, c, d;
    TopoMeshFace f1, f2;
};

}  // namespace

// ---- navigation ----

TEST(TopoMeshNavigation, FanValenceAndBoundary)
{
    Fan fan(5);
    EXPECT_VALID(fan.mesh);
    EXPECT_EQ(fan.mesh.numVertices(), 6);
    EXPECT_EQ(fan.mesh.numFaces(), 5);
    EXPECT_EQ(fan.mesh.numEdges(), 15);
    EXPECT_EQ(countIterator(fan.centre), 5);
    EXPECT_EQ(fan.centre.valence(), 5);
    EXPECT_FALSE(fan.centre.onBoundary());
    EXPECT_EQ(fan.ring[0].valence(), 2);
    EXPECT_TRUE(fan.ring[0].onBoundary());

    TopoMesh single;
    TopoMeshVertex a = V(single, 0, 0), b = V(single, 1, 0), c = V(single, 0, 1);
    single.allocTriangle(a, b, c);
    EXPECT_EQ(countIterator(a), 1);
    EXPECT_EQ(a.valence(), 1);
    EXPECT_TRUE(a.onBoundary());
    TopoMeshVertex lone = V(single, 5, 5);
    EXPECT_EQ(lone.valence(), 0);
    EXPECT_FALSE(lone.onBoundary());
}

TEST(TopoMeshNavigation, BoundaryFanFromItsMiddle)
{
    // Half a disc about c; the middle face is made first, so c's first edge
    // lies inside the fan.
    TopoMesh m;
    TopoMeshVertex c = V(m, 0, 0);
    std::vector<TopoMeshVertex> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(V(m, std::cos(M_PI * i / 4), std::sin(M_PI * i / 4)));
    m.allocTriangle(c, a[1], a[2]);
    m.allocTriangle(c, a[2], a[3]);
    m.allocTriangle(c, a[0], a[1]);
    m.allocTriangle(c, a[3], a[4]);
    EXPECT_VALID(m);
    std::vector<TopoMeshEdge> seen;
    for (TopoMeshEdgeVertexIterator it(c); it.valid(); it.next())
        seen.push_back(it.edge());
    ASSERT_EQ(seen.size(), 4u);
    std::vector<TopoMeshVertex> ends;
    for (TopoMeshEdge e : seen)
        ends.push_back(e.secondVertex());
    std::sort(ends.begin(), ends.end());
    std::vector<TopoMeshVertex> expected{a[0], a[1], a[2], a[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ends, expected);
    EXPECT_EQ(c.valence(), 4);
    EXPECT_TRUE(c.onBoundary());
}

TEST(TopoMeshNavigation, FindEdgeAndAdjacency)
{
    TopoMesh m;
    TopoMeshVertex a = V(m, 0, 0), b = V(m, 1, 0), c = V(m, 1, 1), d = V(m, 0, 1);
    TopoMeshFace q = m.allocQuad(a, b, c, d);
    TopoMeshEdge ab = TopoMesh::findEdge(a, b);
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab.firstVertex(), a);
    EXPECT_EQ(ab.secondVertex(), b);
    EXPECT_FALSE(TopoMesh::findEdge(b, a));  // no face runs the other way
    EXPECT_FALSE(TopoMesh::findEdge(a, c));  // a diagonal is no edge
    EXPECT_EQ(q.numVertices(), 4);
    EXPECT_EQ(q.adjacent(c), TopoMesh::findEdge(c, d));
    EXPECT_TRUE(ab.adjacent(a));
    EXPECT_FALSE(ab.adjacent(c));
    // Shared vertices of two half-edges, in the documented order.
    EXPECT_EQ(ab.adjacent(TopoMesh::findEdge(b, c)), b);
    EXPECT_EQ(ab.adjacent(TopoMesh::findEdge(d, a)), a);
    EXPECT_FALSE(ab.adjacent(TopoMesh::findEdge(c, d)));
    EXPECT_FALSE(ab.adjacent(ab));
    const Point cen = q.centroid();
    EXPECT_DOUBLE_EQ(cen[0], 0.5);
    EXPECT_DOUBLE_EQ(cen[1], 0.5);
    EXPECT_EQ(a.adjacent(c), q);
}

TEST(TopoMeshNavigation, TwinsAndFaceAdjacency)
{
    Square s;
    EXPECT_VALID(s.mesh);
    TopoMeshEdge ca = TopoMesh::findEdge(s.c, s.a);
    TopoMeshEdge ac = TopoMesh::findEdge(s.a, s.c);
    ASSERT_TRUE(ca && ac);
    EXPECT_EQ(ca.twin(), ac);  // paired without setTwins
    EXPECT_EQ(ca.face(), s.f1);
    EXPECT_FALSE(ca.adjacent(ac));  // twins share both ends, yet count as one edge
    EXPECT_EQ(s.f1.adjacent(s.f2), ca);
    EXPECT_EQ(s.b.adjacent(s.d), TopoMeshFace());
    EXPECT_EQ(s.a.adjacent(s.c), s.a.firstEdge().face());
}

TEST(TopoMeshNavigation, BoundaryIteratorWalksTheLoop)
{
    Square s;
    for (bool forward : {true, false}) {
        std::vector<TopoMeshEdge> walked;
        for (TopoMeshBoundaryIterator it(s.a, forward); it.valid(); it.next()) {
            walked.push_back(it.edge());
            ASSERT_LE(walked.size(), 4u);
        }
        ASSERT_EQ(walked.size(), 4u) << forward;
        for (size_t i = 0; i < walked.size(); ++i) {
            EXPECT_FALSE(walked[i].twin());
            const TopoMeshEdge next = walked[(i + 1) % walked.size()];
            if (forward)
                EXPECT_EQ(walked[i].secondVertex(), next.firstVertex());
            else
                EXPECT_EQ(walked[i].firstVertex(), next.secondVertex());
        }
    }
    TopoMeshBoundaryIterator it(TopoMesh::findEdge(s.a, s.b), true);
    EXPECT_EQ(it.nextEdge(), TopoMesh::findEdge(s.b, s.c));
    EXPECT_EQ(it.prevEdge(), TopoMesh::findEdge(s.d, s.a));
    TopoMeshEdge prev, next;
    TopoMeshBoundaryIterator::getPrevNextEdges(s.c, prev, next);
    EXPECT_EQ(prev, TopoMesh::findEdge(s.b, s.c));
    EXPECT_EQ(next, TopoMesh::findEdge(s.c, s.d));
    Fan fan(4);
    EXPECT_FALSE(TopoMeshBoundaryIterator(fan.centre, true).valid());
}

TEST(TopoMeshNavigation, FacesOnAnOverUsedEdgeKeepTheirTwinsMutual)
{
    // Faces over vertices 0 (a), 1 (b), 2 .. 5 all on edge a-b: a closed
    // tetrahedron and one more face; two closed tetrahedra. A new face must
    // not take a half-edge that is already paired.
    const std::vector<std::vector<int>> cases = {
        {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 4, 1},
        {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 4, 1, 0, 1, 5, 0, 5, 4, 1, 4, 5},
    };
    for (const auto& faces : cases) {
        TopoMesh m;
        std::vector<TopoMeshVertex> v = {V(m, 0, 0, 0), V(m, 1, 0, 0), V(m, 0, 1, 0),
                                         V(m, 0, 0, 1), V(m, 0, -1, 0), V(m, 0, 0, -1)};
        krGeomTest::finishWithin("building faces on an over-used edge", [&] {
            for (size_t i = 0; i < faces.size(); i += 3)
                m.allocTriangle(v[size_t(faces[i])], v[size_t(faces[i + 1])], v[size_t(faces[i + 2])]);
            for (TopoMeshVertex u : v)
                countIterator(u);
        });
        EXPECT_VALID(m);
    }
}

TEST(TopoMeshNavigation, WalksEndOnLinksThatCircleWithoutTheirStart)
{
    // A twin set one way only sends the walk round the centre back to its
    // second edge, never to its first.
    Fan fan(6);
    std::vector<TopoMeshEdge> out;
    for (TopoMeshEdgeVertexIterator it(fan.centre); it.valid(); it.next())
        out.push_back(it.edge());
    ASSERT_EQ(out.size(), 6u);
    out[3].prev().data()->twin = out[1].data();
    int walked = 0;
    krGeomTest::finishWithin("walking a broken fan", [&] { walked = countIterator(fan.centre); });
    EXPECT_LE(walked, 6);

    // A bow tie: from the second triangle the boundary walk crosses to
    // the first at the shared corner and circles there.
    TopoMesh m;
    TopoMeshVertex c = V(m, 0, 0);
    TopoMeshVertex a1 = V(m, 1, 0), a2 = V(m, 1, 1), b1 = V(m, -1, 0), b2 = V(m, -1, -1);
    m.allocTriangle(c, a1, a2);
    m.allocTriangle(c, b1, b2);
    size_t steps = 0;
    krGeomTest::finishWithin("walking the boundary of a bow tie", [&] {
        for (TopoMeshBoundaryIterator it(TopoMesh::findEdge(b1, b2), true); it.valid(); it.next())
            ++steps;
    });
    EXPECT_LE(steps, 6u);
}

TEST(TopoMeshNavigation, CopyKeepsCountsOrderAndLinks)
{
    Fan fan(5);
    TopoMesh::CopyData data;
    TopoMesh copy;
    copy.copy(fan.mesh, data);
    EXPECT_VALID(copy);
    EXPECT_EQ(copy.numVertices(), 6);
    EXPECT_EQ(copy.numFaces(), 5);
    EXPECT_EQ(copy.numEdges(), 15);
    TopoMeshVertex w = copy.firstVertex();
    for (TopoMeshVertex v = fan.mesh.firstVertex(); v; v = v.nextInMesh(), w = w.nextInMesh()) {
        ASSERT_TRUE(w);
        EXPECT_EQ(data.vertices[v.data()], w.data());
        EXPECT_EQ(w.point(), v.point());
    }
    TopoMeshEdge g = copy.firstEdge();
    for (TopoMeshEdge e = fan.mesh.firstEdge(); e; e = e.nextInMesh(), g = g.nextInMesh())
        EXPECT_EQ(data.edges[e.data()], g.data());
    EXPECT_EQ(TopoMeshVertex(data.vertices[fan.centre.data()]).valence(), 5);

    TopoMesh assigned;
    assigned = fan.mesh;
    EXPECT_VALID(assigned);
    EXPECT_EQ(assigned.numEdges(), 15);
    TopoMesh constructed(fan.mesh);
    fan.mesh.deleteFace(fan.mesh.firstFace());  // copies are independent
    EXPECT_EQ(constructed.numFaces(), 5);
    EXPECT_VALID(constructed);
    constructed.swap(assigned);
    EXPECT_VALID(fan.mesh);
}

// ---- editing ----

TEST(TopoMeshEdit, DeleteFaceKeepsVertices)
{
    Square s;
    s.mesh.deleteFace(s.f1);
    EXPECT_VALID(s.mesh);
    EXPECT_EQ(s.mesh.numFaces(), 1);
    EXPECT_EQ(s.mesh.numEdges(), 3);
    EXPECT_EQ(s.mesh.numVertices(), 4);
    EXPECT_FALSE(s.b.firstEdge());
    EXPECT_EQ(s.a.firstEdge().face(), s.f2);
    EXPECT_FALSE(TopoMesh::findEdge(s.a, s.c).twin());
}

TEST(TopoMeshEdit, DeleteEdgeMergesFaces)
{
    Square s;
    EXPECT_FALSE(s.mesh.deleteEdge(TopoMesh::findEdge(s.a, s.b)));  // boundary: refused
    EXPECT_EQ(s.mesh.numFaces(), 2);
    EXPECT_EQ(s.mesh.numEdges(), 6);
    EXPECT_TRUE(s.mesh.deleteEdge(TopoMesh::findEdge(s.c, s.a)));
    EXPECT_VALID(s.mesh);
    EXPECT_EQ(faceSizes(s.mesh), std::vector<int>{4});
    EXPECT_EQ(s.mesh.numEdges(), 4);
}

TEST(TopoMeshEdit, SwapEdgeFlipsAndRefuses)
{
    Square s;
    ASSERT_TRUE(s.mesh.swapEdge(TopoMesh::findEdge(s.c, s.a)));
    EXPECT_VALID(s.mesh);
    EXPECT_FALSE(TopoMesh::findEdge(s.a, s.c));
    EXPECT_FALSE(TopoMesh::findEdge(s.c, s.a));
    TopoMeshEdge bd = TopoMesh::findEdge(s.b, s.d);
    TopoMeshEdge db = TopoMesh::findEdge(s.d, s.b);
    ASSERT_TRUE(bd && db);
    EXPECT_EQ(bd.twin(), db);
    EXPECT_EQ(faceSizes(s.mesh), (std::vector<int>{3, 3}));
    ASSERT_TRUE(s.mesh.swapEdge(bd));
    EXPECT_VALID(s.mesh);
    EXPECT_TRUE(TopoMesh::findEdge(s.a, s.c));
    EXPECT_TRUE(TopoMesh::findEdge(s.c, s.a));
    EXPECT_FALSE(TopoMesh::findEdge(s.b, s.d));

    // In a tetrahedron every other diagonal exists already.
    TopoMesh t;
    TopoMeshVertex a = V(t, 0, 0), b = V(t, 1, 0), c = V(t, 0, 1), d = V(t, 0, 0, 1);
    t.allocTriangle(a, b, c);
    t.allocTriangle(a, c, d);
    t.allocTriangle(a, d, b);
    t.allocTriangle(b, d, c);
    EXPECT_VALID(t);
    EXPECT_FALSE(t.swapEdge(TopoMesh::findEdge(a, b)));
    EXPECT_VALID(t);
    EXPECT_TRUE(TopoMesh::findEdge(a, b));
}

TEST(TopoMeshEdit, SubdivideFaceAboutAPoint)
{
    TopoMesh m;
    TopoMeshVertex a = V(m, 0, 0), b = V(m, 1, 0), c = V(m, 1, 1), d = V(m, 0, 1);
    TopoMeshFace q = m.allocQuad(a, b, c, d);
    TopoMeshVertex v = m.subdivideFace(q, Point(0.5, 0.5, 0));
    EXPECT_VALID(m);
    EXPECT_EQ(v.valence(), 4);
    EXPECT_FALSE(v.onBoundary());
    EXPECT_EQ(faceSizes(m), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(q.numVertices(), 3);
    EXPECT_EQ(q.adjacent(v).firstVertex(), v);
}

TEST(TopoMeshEdit, SubdivideEdgeMakesQuads)
{
    Square s;
    TopoMeshVertex v = s.mesh.subdivideEdge(TopoMesh::findEdge(s.c, s.a), Point(0.5, 0.5, 0));
    EXPECT_VALID(s.mesh);
    EXPECT_EQ(v.valence(), 2);
    EXPECT_FALSE(v.onBoundary());
    EXPECT_EQ(faceSizes(s.mesh), (std::vector<int>{4, 4}));
    EXPECT_EQ(TopoMesh::findEdge(s.c, v).twin(), TopoMesh::findEdge(v, s.c));
    // On a boundary edge only one face grows.
    TopoMeshVertex w = s.mesh.subdivideEdge(TopoMesh::findEdge(s.a, s.b), Point(0.5, 0, 0));
    EXPECT_VALID(s.mesh);
    EXPECT_EQ(w.valence(), 1);
    EXPECT_TRUE(w.onBoundary());
}

TEST(TopoMeshEdit, DeleteVertex)
{
    // A triangle with a neighbour on each side, its inside fanned about c.
    TopoMesh m;
    TopoMeshVertex x = V(m, 0, 0), y = V(m, 2, 0), z = V(m, 1, 2);
    TopoMeshVertex u = V(m, 1, -1), v = V(m, 2, 2), w = V(m, 0, 2);
    TopoMeshFace t = m.allocTriangle(x, y, z);
    m.allocTriangle(y, x, u);
    m.allocTriangle(z, y, v);
    m.allocTriangle(x, z, w);
    TopoMeshVertex c = m.subdivideFace(t, Point(1, 0.7, 0));
    ASSERT_EQ(c.valence(), 3);
    EXPECT_VALID(m);
    TopoMeshFace f = m.deleteVertex(c);
    EXPECT_VALID(m);
    ASSERT_TRUE(f);
    EXPECT_EQ(f.numVertices(), 3);
    EXPECT_EQ(m.numVertices(), 6);
    EXPECT_EQ(m.numFaces(), 4);
    TopoMeshEdge e = f.firstEdge();
    for (int i = 0; i < 3; ++i, e = e.next())
        EXPECT_TRUE(e.twin()) << i;  // every outer neighbour is linked again

    TopoMesh single;
    TopoMeshVertex a = V(single, 0, 0);
    single.allocTriangle(a, V(single, 1, 0), V(single, 0, 1));
    EXPECT_FALSE(single.deleteVertex(a));
    EXPECT_VALID(single);
    EXPECT_EQ(single.numFaces(), 0);
    EXPECT_EQ(single.numEdges(), 0);
    EXPECT_EQ(single.numVertices(), 2);
}

TEST(TopoMeshEdit, DeleteValenceTwoVertex)
{
    // Two triangles a-q-p and b-p-q whose shared side has a middle vertex m.
    TopoMesh mesh;
    TopoMeshVertex a = V(mesh, -1, 0.5), b = V(mesh, 1, 0.5), q = V(mesh, 0, 0), p = V(mesh, 0, 1);
    TopoMeshVertex m = V(mesh, 0, 0.5);
    mesh.allocQuad(a, q, m, p);
    mesh.allocQuad(b, p, m, q);
    ASSERT_EQ(m.valence(), 2);
    mesh.deleteValenceTwoVertex(m);
    EXPECT_VALID(mesh);
    EXPECT_EQ(mesh.numVertices(), 4);
    EXPECT_EQ(faceSizes(mesh), (std::vector<int>{3, 3}));
    EXPECT_EQ(TopoMesh::findEdge(q, p).twin(), TopoMesh::findEdge(p, q));

    // A corner of a lone triangle, and a vertex whose removal would leave a
    // two-sided face, stay.
    TopoMesh single;
    TopoMeshVertex c = V(single, 0, 0);
    single.allocTriangle(c, V(single, 1, 0), V(single, 0, 1));
    single.deleteValenceTwoVertex(c);
    EXPECT_EQ(single.numVertices(), 3);
    EXPECT_EQ(single.numEdges(), 3);
    EXPECT_VALID(single);
}

TEST(TopoMeshEdit, ContractBoundaryEdge)
{
    TopoMesh m;
    TopoMeshVertex a = V(m, 0, 0), b = V(m, 1, 0), c = V(m, 0.5, 1);
    TopoMeshVertex d = V(m, 1.5, 1), e = V(m, -0.5, 1);
    m.allocTriangle(a, b, c);
    m.allocTriangle(c, b, d);
    m.allocTriangle(a, c, e);
    TopoMeshVertex kept = m.contractEdge(TopoMesh::findEdge(a, b));
    EXPECT_EQ(kept, b);
    EXPECT_VALID(m);
    EXPECT_EQ(m.numVertices(), 4);
    EXPECT_EQ(m.numFaces(), 2);
    EXPECT_EQ(m.numEdges(), 6);
    TopoMeshEdge bc = TopoMesh::findEdge(b, c);
    ASSERT_TRUE(bc);
    EXPECT_EQ(bc.twin(), TopoMesh::findEdge(c, b));
    EXPECT_EQ(b.valence(), 2);
}

TEST(TopoMeshEdit, CutFaceAlongNewEdges)
{
    TopoMesh m;
    TopoMeshVertex a = V(m, 0, 0), b = V(m, 1, 0), c = V(m, 1, 1), d = V(m, 0, 1);
    TopoMeshFace q = m.allocQuad(a, b, c, d);
    TopoMeshEdge ac = m.subdivideFace(q, a, c);
    EXPECT_VALID(m);
    EXPECT_EQ(ac.firstVertex(), a);
    EXPECT_EQ(ac.secondVertex(), c);
    EXPECT_EQ(ac.face(), q);
    EXPECT_EQ(faceSizes(m), (std::vector<int>{3, 3}));

    TopoMesh m2;
    TopoMeshVertex a2 = V(m2, 0, 0), b2 = V(m2, 1, 0), c2 = V(m2, 1, 1), d2 = V(m2, 0, 1);
    TopoMeshFace q2 = m2.allocQuad(a2, b2, c2, d2);
    m2.splitFace(TopoMesh::findEdge(a2, b2), TopoMesh::findEdge(c2, d2));
    EXPECT_VALID(m2);
    EXPECT_EQ(faceSizes(m2), (std::vector<int>{3, 3}));
    EXPECT_TRUE(TopoMesh::findEdge(c2, a2));
    EXPECT_EQ(q2.firstEdge().firstVertex(), a2);

    // A cut needs two corners of the face: one corner twice, or a vertex
    // off the face, is refused and leaves the face as it was.
    TopoMesh m4;
    TopoMeshVertex a4 = V(m4, 0, 0), b4 = V(m4, 1, 0), c4 = V(m4, 1, 1), d4 = V(m4, 0, 1);
    TopoMeshVertex off = V(m4, 5, 5);
    TopoMeshFace q4 = m4.allocQuad(a4, b4, c4, d4);
    krGeomTest::finishWithin("cutting a face at one corner", [&] {
        EXPECT_FALSE(m4.subdivideFace(q4, c4, c4));
        EXPECT_FALSE(m4.subdivideFace(q4, a4, off));
        EXPECT_FALSE(m4.subdivideFace(q4, a4, a4, kr::vector<Point>{Point(0.5, 0.5, 0)}));
    });
    EXPECT_VALID(m4);
    EXPECT_EQ(faceSizes(m4), (std::vector<int>{4}));

    TopoMesh m3;
    TopoMeshVertex a3 = V(m3, 0, 0), b3 = V(m3, 1, 0);
    TopoMeshFace t = m3.allocTriangle(a3, b3, V(m3, 0.5, 1));
    TopoMeshVertex v = m3.subdivideFace(t, TopoMesh::findEdge(a3, b3), Point(0.5, -0.5, 0));
    EXPECT_VALID(m3);
    EXPECT_EQ(faceSizes(m3), (std::vector<int>{3, 4}));
    EXPECT_EQ(TopoMesh::findEdge(a3, b3).face().numVertices(), 3);
    EXPECT_EQ(TopoMesh::findEdge(a3, v).twin(), TopoMesh::findEdge(v, a3));
}

TEST(TopoMeshEdit, SubdivideFaceAlongAPath)
{
    const kr::vector<Point> pts{Point(0.3, 0.4, 0), Point(0.5, 0.5, 0), Point(0.7, 0.4, 0)};
    // The face holds u to w, holds w to u, or neither.
    for (int shape = 0; shape < 3; ++shape) {
        TopoMesh m;
        TopoMeshVertex u = V(m, 0, 0), w = V(m, 1, 0);
        TopoMeshFace f;
        if (shape == 0)
            f = m.allocTriangle(u, w, V(m, 0.5, 1));
        else if (shape == 1)
            f = m.allocTriangle(w, u, V(m, 0.5, -1));
        else
            f = m.allocQuad(u, V(m, 0.5, -1), w, V(m, 0.5, 1));
        TopoMeshFace g = m.subdivideFace(f, u, w, pts);
        EXPECT_VALID(m);
        ASSERT_TRUE(g) << shape;
        EXPECT_NE(g, f);
        std::vector<TopoMeshVertex> path{u};
        for (const Point& p : pts)
            path.push_back(vertexAt(m, p));
        path.push_back(w);
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            ASSERT_TRUE(path[i + 1]) << shape;
            TopoMeshEdge e = TopoMesh::findEdge(path[i], path[i + 1]);
            TopoMeshEdge t = TopoMesh::findEdge(path[i + 1], path[i]);
            ASSERT_TRUE(e && t) << shape << " step " << i;
            EXPECT_EQ(e.twin(), t);
            // f and g lie on the two sides of the path.
            EXPECT_TRUE((e.face() == f && t.face() == g) || (e.face() == g && t.face() == f)) << shape;
        }
    }
}

TEST(TopoMeshEdit, SplitAndMergeAlongEdges)
{
    // Cut the diagonal open, then glue it again.
    Square s;
    TopoMeshEdge ca = TopoMesh::findEdge(s.c, s.a);
    TopoMeshEdge ac2 = ca.twin();
    s.mesh.splitEdge(ca);
    EXPECT_VALID(s.mesh);
    EXPECT_EQ(s.mesh.numVertices(), 6);
    EXPECT_FALSE(ca.twin());
    EXPECT_FALSE(s.f2.adjacent(s.a));  // the second face has copies of both ends
    EXPECT_FALSE(s.f2.adjacent(s.c));
    EXPECT_EQ(ac2.firstVertex().point(), s.a.point());
    s.mesh.mergeVertices(ca, ac2);
    EXPECT_VALID(s.mesh);
    EXPECT_EQ(s.mesh.numVertices(), 4);
    EXPECT_EQ(ca.twin(), ac2);
    EXPECT_EQ(s.a.valence(), 2);

    // Already sharing both ends: only the twins change.
    Square t;
    TopoMeshEdge tca = TopoMesh::findEdge(t.c, t.a);
    TopoMeshEdge tac = TopoMesh::findEdge(t.a, t.c);
    tca.data()->twin = nullptr;
    tac.data()->twin = nullptr;
    t.mesh.mergeVertices(tca, tac);
    EXPECT_VALID(t.mesh);
    EXPECT_EQ(tca.twin(), tac);

    // Sharing one end: the vertex at the other end goes.
    TopoMesh m;
    TopoMeshVertex a = V(m, 0, 0), b = V(m, 1, 0), c = V(m, 0.5, -1);
    TopoMeshVertex x = V(m, 1, 0), d = V(m, 0.5, 1);
    m.allocTriangle(a, c, b);
    TopoMeshEdge ba = TopoMesh::findEdge(b, a);
    // a's two faces meet only at a, so find the edge through its face.
    TopoMeshEdge ax = m.allocTriangle(x, d, a).adjacent(a);
    ASSERT_TRUE(ax);
    m.mergeVertices(ba, ax);
    EXPECT_VALID(m);
    EXPECT_EQ(m.numVertices(), 4);
    EXPECT_EQ(ba.twin(), ax);
    EXPECT_EQ(ax.secondVertex(), b);
}

TEST(TopoMeshEdit, SplitVertexCutsFans)
{
    // Through an interior vertex along two of its edges.
    Fan fan(6);
    TopoMeshEdge e1 = TopoMesh::findEdge(fan.ring[1], fan.centre);
    TopoMeshEdge e2 = TopoMesh::findEdge(fan.centre, fan.ring[3]);
    fan.mesh.splitVertex(e1, e2);
    EXPECT_VALID(fan.mesh);
    EXPECT_EQ(fan.mesh.numVertices(), 8);
    TopoMeshVertex nv = fan.mesh.getImpl()->lastVertex;
    EXPECT_EQ(nv.point(), fan.centre.point());
    EXPECT_EQ(fan.centre.valence(), 4);
    EXPECT_EQ(nv.valence(), 2);
    EXPECT_TRUE(fan.centre.onBoundary());
    EXPECT_TRUE(nv.onBoundary());

    // At a boundary vertex along one edge.
    TopoMesh m;
    TopoMeshVertex c = V(m, 0, 0);
    std::vector<TopoMeshVertex> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(V(m, std::cos(M_PI * i / 4), std::sin(M_PI * i / 4)));
    for (int i = 0; i < 4; ++i)
        m.allocTriangle(c, a[i], a[i + 1]);
    TopoMeshVertex n = m.splitVertex(c, TopoMesh::findEdge(c, a[2]));
    EXPECT_VALID(m);
    ASSERT_TRUE(n);
    EXPECT_EQ(c.valence(), 2);
    EXPECT_EQ(n.valence(), 2);
    EXPECT_EQ(TopoMesh::findEdge(n, a[0]).firstVertex(), n);
}
