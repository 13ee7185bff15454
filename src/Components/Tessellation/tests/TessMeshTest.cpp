/*
 * Checks mesh faces, vertices and their memory pools on tiny meshes whose answers can be worked
 * out by hand. meshFace builds the vertices, parameter-space vertices, face and edges and links
 * the edges into a closed ring, which the face tests then query, reverse or unlink. The vertex
 * tests instead lay a fan of edges around one vertex, without a face. Results are mostly compared
 * by pointer, so the fixture's references have to outlive the checks. The pool test reads
 * process-wide counters and so also depends on other tests having released their elements.
 */
#include <gtest/gtest.h>

#include "Tessellation/TessMesh.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

// verts[i] and uvs[i] belong to corner i, but edges[k] belongs to step k of the order. The two
// numberings part as soon as a corner repeats or the order starts at another corner.
struct MeshFixtureFace {
    kr::vector<kr::Reference<tessMeshVertex>> verts;
    kr::vector<kr::Reference<tessMeshVertexUV>> uvs;
    kr::Reference<tessMeshFace> face;
    kr::vector<kr::Reference<tessMeshEdge>> edges;
};

// A face over the given corners in order; corner indices may repeat to make
// zero-length edges.
MeshFixtureFace meshFace(const kr::vector<Point2>& corners, const kr::vector<int>& order)
{
    // The order needs at least one entry, since edges[0] is handed to the face at the end, and its
    // entries must be valid indices into corners.
    MeshFixtureFace f;
    for (int i = 0; i < corners.size(); ++i) {
        f.verts.append(kr::Reference<tessMeshVertex>(new tessMeshVertex(i, Point(corners[i][0], corners[i][1], 0), 0)));
        f.uvs.append(kr::Reference<tessMeshVertexUV>(new tessMeshVertexUV(corners[i])));
    }
    f.face = new tessMeshFace(0);
    const int n = order.size();
    for (int k = 0; k < n; ++k) {
        // The last step wraps round to close the ring: order {0, 1, 2} gives edges 0 to 1, 1 to 2
        // and 2 to 0.
        const int a = order[k], b = order[(k + 1) % n];
        kr::Reference<tessMeshEdge> e(new tessMeshEdge(k, f.verts[a], f.verts[b], f.face));
        e->setVertexUV(f.uvs[a], f.uvs[b]);
        // An edge is entered at its start vertex and not at its end, so a vertex's edge count is
        // the number of edges leaving it.
        f.verts[a]->addEdge(e);
        f.edges.append(e);
    }
    // Linking takes a second pass because an edge's successor does not exist yet in the first.
    // Adding n before the modulo keeps the previous index from going negative: k = 0 with n = 3
    // gives 2.
    for (int k = 0; k < n; ++k) {
        f.edges[k]->setNext(f.edges[(k + 1) % n]);
        f.edges[k]->setPrev(f.edges[(k + n - 1) % n]);
    }
    f.face->setEdge(f.edges[0]);
    return f;
}

}  // namespace

TEST(TessMeshFace, faceWithoutEdges)
{
    kr::Reference<tessMeshFace> face(new tessMeshFace(3));
    // -1 marks a face without edges, the state unlink also leaves behind. A bare face still passes
    // isValid but not isFaceValid.
    EXPECT_EQ(face->getNumEdges(), -1);
    EXPECT_TRUE(face->isIn());
    EXPECT_TRUE(face->isValid());
    EXPECT_FALSE(face->isFaceTriangle());
    EXPECT_FALSE(face->isFaceValid());
    kr::vector<kr::Reference<tessMeshEdge>> edges;
    face->getEdges(edges);
    EXPECT_TRUE(edges.empty());
    face->unlink();
    EXPECT_TRUE(face->isValid());
}

TEST(TessMeshFace, triangleCountsDistinctCorners)
{
    const kr::vector<Point2> corners{{0, 0}, {1, 0}, {0, 1}};
    MeshFixtureFace tri = meshFace(corners, {0, 1, 2});
    EXPECT_EQ(tri.face->getNumEdges(), 3);
    EXPECT_TRUE(tri.face->isFaceTriangle());
    EXPECT_TRUE(tri.face->isFaceValid());
    // edgeTo finds the edge ending at a vertex, edgeFrom the edge starting at a point: vertex 1
    // ends edge 0, and (1, 1e-9) is within 1e-6 of the start of edge 1. nextVertex wraps from the
    // last corner to the first.
    EXPECT_EQ(tri.face->edgeTo(tri.verts[1].get()), tri.edges[0].get());
    EXPECT_EQ(tri.face->edgeFrom(Point2(1.0, 1e-9), 1e-6), tri.edges[1].get());
    EXPECT_EQ(tri.face->nextVertex(tri.verts[2]), tri.verts[0].get());

    // One extra zero-length edge: still a triangle.
    MeshFixtureFace degenerate = meshFace(corners, {0, 1, 1, 2});
    // The edges run 0 to 1, 1 to 1, 1 to 2 and 2 to 0. getNumEdges counts the zero-length one; the
    // triangle test looks past it.
    EXPECT_EQ(degenerate.face->getNumEdges(), 4);
    EXPECT_TRUE(degenerate.edges[1]->isEdgeDegenerate());
    EXPECT_TRUE(degenerate.face->isFaceTriangle());

    // A cycle whose next edge starts elsewhere is broken.
    MeshFixtureFace broken = meshFace(corners, {0, 1, 2});
    // Edge 0 still ends at vertex 1 while edge 1 now starts at vertex 0, so the links close the
    // ring but the vertices do not.
    broken.edges[1]->setStartVert(broken.verts[0]);
    EXPECT_FALSE(broken.face->isFaceTriangle());
    EXPECT_FALSE(broken.face->isValid());

    // A vertex that is not on the face has no edge to it.
    kr::Reference<tessMeshVertex> stranger(new tessMeshVertex(9, Point(5, 5, 0), 0));
    EXPECT_EQ(tri.face->edgeTo(stranger.get()), nullptr);
}

TEST(TessMeshVertex, edgeListSortingAndLookup)
{
    kr::Reference<tessMeshVertex> v(new tessMeshVertex(0, Point(0, 0, 0), 2));
    // An empty list counts as sorted. Adding the edges below ends that state until getEdgesCCW
    // sorts them.
    EXPECT_TRUE(v->edgesSorted());
    EXPECT_EQ(v->vertexType(), 2);
    kr::Reference<tessMeshVertexUV> centre(new tessMeshVertexUV(0.0, 0.0));
    const Point2 ends[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    kr::vector<kr::Reference<tessMeshEdge>> edges;
    kr::vector<kr::Reference<tessMeshVertex>> others;
    for (int i = 0; i < 4; ++i) {
        kr::Reference<tessMeshVertex> w(new tessMeshVertex(i + 1, ends[i].asPoint(), 0));
        kr::Reference<tessMeshEdge> e(new tessMeshEdge(i, v, w, nullptr));
        e->setVertexUV(centre, kr::Reference<tessMeshVertexUV>(new tessMeshVertexUV(ends[i])));
        v->addEdge(e);
        edges.append(e);
        others.append(w);
    }
    EXPECT_FALSE(v->edgesSorted());
    EXPECT_EQ(v->edgeTo(others[2].get()), edges[2].get());
    // With a second argument the edge must also end at that very parameter-space vertex, so null
    // finds nothing even though the end vertex matches.
    EXPECT_EQ(v->edgeTo(others[2].get(), nullptr), nullptr);
    EXPECT_EQ(v->edgeTo(others[2].get(), edges[2]->endVertUV()), edges[2].get());

    // Angles relative to the first edge (+u): -90, 180, 90 degrees.
    kr::list<tessMeshEdge*> ccw;
    v->getEdgesCCW(ccw);
    EXPECT_TRUE(v->edgesSorted());
    kr::vector<int> ids;
    for (tessMeshEdge* e : ccw)
        ids.append(e->id());
    EXPECT_EQ(ids, (kr::vector<int>{1, 0, 3, 2}));

    kr::vector<tessMeshEdge*> between;
    // The walk runs counterclockwise and wraps at the end of the sorted list: from edge 3 at 90
    // degrees past edge 2 at 180 to edge 1 at -90. Both bounding edges are left out.
    v->getEdgesBetween(edges[3], edges[1], between);
    ASSERT_EQ(between.size(), 1);
    EXPECT_EQ(between[0], edges[2].get());
    // between still holds edge 2 from the previous call, so the empty result also shows that the
    // output is cleared first.
    v->getEdgesBetween(edges[1], edges[0], between);
    EXPECT_TRUE(between.empty());

    v->removeEdge(edges[3]);
    EXPECT_TRUE(v->edgesSorted());
    EXPECT_EQ(v->getNumEdges(), 3);
    // A dying edge leaves its start vertex's list.
    edges[0]->unlinkFromVerts();
    v->removeEdge(edges[0]);
    // Edges 3 and 0 were taken out by hand; edges 1 and 2 are still listed and leave as their last
    // references are dropped.
    edges.clear();
    EXPECT_EQ(v->getNumEdges(), 0);
}

// Edges of equal angle go by id, not by where the pool put them.
TEST(TessMeshVertex, equalAnglesSortByEdgeId)
{
    kr::Reference<tessMeshVertex> v(new tessMeshVertex(0, Point(0, 0, 0), 0));
    kr::Reference<tessMeshVertexUV> centre(new tessMeshVertexUV(0.0, 0.0));
    // The reference edge first, then two along the same direction, the
    // higher id added first.
    const Point2 ends[3] = {{1, 0}, {0, 2}, {0, 1}};
    // Ids 9 and 7 point the same way and 9 is added first, so insertion order would give 5, 9, 7
    // and not the expected 5, 7, 9.
    const int ids[3] = {5, 9, 7};
    kr::vector<kr::Reference<tessMeshEdge>> edges;
    for (int i = 0; i < 3; ++i) {
        kr::Reference<tessMeshVertex> w(new tessMeshVertex(i + 1, ends[i].asPoint(), 0));
        kr::Reference<tessMeshEdge> e(new tessMeshEdge(ids[i], v, w, nullptr));
        e->setVertexUV(centre, kr::Reference<tessMeshVertexUV>(new tessMeshVertexUV(ends[i])));
        v->addEdge(e);
        edges.append(e);
    }
    kr::list<tessMeshEdge*> ccw;
    v->getEdgesCCW(ccw);
    kr::vector<int> order;
    for (tessMeshEdge* e : ccw)
        order.append(e->id());
    EXPECT_EQ(order, (kr::vector<int>{5, 7, 9}));
    for (kr::Reference<tessMeshEdge>& e : edges) {
        e->unlinkFromVerts();
        v->removeEdge(e);
    }
}

TEST(TessMeshFace, reverseAndSeams)
{
    const kr::vector<Point2> corners{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    MeshFixtureFace quad = meshFace(corners, {0, 1, 2, 3});
    // Each edge keeps its place in the fixture but swaps its ends. Edge 0 now runs 1 to 0,
    // followed by edge 3 from 0 to 3, edge 2 from 3 to 2 and edge 1 from 2 to 1.
    quad.face->reverse();
    kr::vector<kr::Reference<tessMeshVertex>> order;
    quad.face->getVerticesCounterClw(order);
    ASSERT_EQ(order.size(), 4);
    // From the first edge's new start, the former order backwards.
    EXPECT_EQ(order[0].get(), quad.verts[1].get());
    EXPECT_EQ(order[1].get(), quad.verts[0].get());
    EXPECT_EQ(order[2].get(), quad.verts[3].get());
    EXPECT_EQ(order[3].get(), quad.verts[2].get());
    // The vertex lists have to follow the swap: vertex 1 used to start edge 1 and now starts edge
    // 0.
    EXPECT_EQ(quad.verts[1]->getNumEdges(), 1);
    EXPECT_EQ(quad.verts[1]->anyEdge(), quad.edges[0].get());
    EXPECT_TRUE(quad.face->isFaceValid());

    // Seam: twins that share no parameter-space vertex.
    MeshFixtureFace a = meshFace(corners, {0, 1, 2});
    MeshFixtureFace b = meshFace(corners, {0, 2, 3});
    EXPECT_FALSE(a.edges[2]->isOnSeam());
    // Each fixture made its own parameter-space vertices, so these twins match in coordinates but
    // share no object. The seam test goes by identity, and sharing a single end, as set below, is
    // enough to leave the seam.
    a.edges[2]->setTwin(b.edges[0]);
    b.edges[0]->setTwin(a.edges[2]);
    EXPECT_TRUE(a.edges[2]->isOnSeam());
    b.edges[0]->setEndVertUV(a.edges[2]->startVertUV());
    EXPECT_FALSE(a.edges[2]->isOnSeam());
    a.edges[2]->setTwin(nullptr);
    b.edges[0]->setTwin(nullptr);
}

TEST(TessMeshFace, unlinkDetachesTwinsAndVertexLists)
{
    const kr::vector<Point2> corners{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    MeshFixtureFace a = meshFace(corners, {0, 1, 2});
    MeshFixtureFace b = meshFace(corners, {0, 2, 3});
    a.edges[2]->setTwin(b.edges[0]);
    b.edges[0]->setTwin(a.edges[2]);
    // Both sides have to be undone here, or the edge in b would keep naming a twin that no longer
    // belongs to a face.
    a.face->unlink();
    EXPECT_EQ(a.face->getNumEdges(), -1);
    EXPECT_EQ(b.edges[0]->twin(), nullptr);
    EXPECT_EQ(a.verts[0]->getNumEdges(), 0);
    EXPECT_EQ(a.edges[0]->face(), nullptr);

    // A one-sided twin stops the unlink and marks the face invalid.
    MeshFixtureFace c = meshFace(corners, {0, 1, 2});
    MeshFixtureFace d = meshFace(corners, {0, 2, 3});
    // d.edges[1] does not name c.edges[0] in return. After the refused unlink the face still has
    // its three edges.
    c.edges[0]->setTwin(d.edges[1]);
    c.face->unlink();
    EXPECT_FALSE(c.face->isValid());
    EXPECT_EQ(c.face->getNumEdges(), 3);
    c.edges[0]->setTwin(nullptr);
}

namespace {
struct DerivedMeshVertex : tessMeshVertex {
    DerivedMeshVertex() : tessMeshVertex(7, Point(1, 2, 3), 0) {}
    double extra[4] = {1, 2, 3, 4};
};
}  // namespace

TEST(TessMeshPools, elementsComeFromCountedPools)
{
    // Counts are taken relative to the value on entry, so vertices alive elsewhere do not disturb
    // the comparison.
    const int before = tessMeshVertex::numAllocated();
    {
        kr::Reference<tessMeshVertex> v(new tessMeshVertex(0, Point(0, 0, 0), 0));
        EXPECT_EQ(tessMeshVertex::numAllocated(), before + 1);
        // A derived class has another size: it lives on the global heap.
        kr::Reference<tessMeshVertex> d(new DerivedMeshVertex());
        EXPECT_EQ(tessMeshVertex::numAllocated(), before + 1);
        EXPECT_EQ(d->id(), 7);
        EXPECT_EQ(static_cast<DerivedMeshVertex*>(d.get())->extra[3], 4.0);
    }
    EXPECT_EQ(tessMeshVertex::numAllocated(), before);
    const int faces = tessMeshFace::numAllocated();
    {
        const kr::vector<Point2> corners{{0, 0}, {1, 0}, {0, 1}};
        MeshFixtureFace f = meshFace(corners, {0, 1, 2});
        EXPECT_EQ(tessMeshFace::numAllocated(), faces + 1);
        EXPECT_GE(tessMeshEdge::numAllocated(), 3);
    }
    // The face's destructor broke the cycle, so every element went.
    EXPECT_EQ(tessMeshFace::numAllocated(), faces);
    // Here the comparison is with 0 and not with a starting value, so an edge or parameter-space
    // vertex still alive from an earlier test in the same process fails this test.
    EXPECT_EQ(tessMeshEdge::numAllocated(), 0);
    EXPECT_EQ(tessMeshVertexUV::numAllocated(), 0);
}

TEST(TessMeshFaceQueries, uvRectangles)
{
    struct Case {
        kr::vector<Point2> corners;
        kr::vector<int> order;
        bool rectangle;
    };
    // The last outline has axis-parallel sides throughout, so edge directions alone would let it
    // pass; its u values 0, 1 and 2 are what rule it out.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3}, true},
        // Starting at the upper right still gives ascending pairs.
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {2, 3, 0, 1}, true},
        // An extra collinear corner on one side.
        {{{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3, 4}, true},
        // A diagonal edge.
        {{{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, false},
        // Three distinct u values.
        {{{0, 0}, {1, 0}, {1, 0.5}, {2, 0.5}, {2, 1}, {0, 1}}, {0, 1, 2, 3, 4, 5}, false},
    };
    for (const Case& c : cases) {
        MeshFixtureFace f = meshFace(c.corners, c.order);
        double u[2] = {-7, -7}, v[2] = {-7, -7};
        EXPECT_EQ(f.face->isUVRectangle(u, v, 1e-9), c.rectangle) << c.corners.size();
        if (c.rectangle) {
            EXPECT_EQ(u[0], 0.0);
            EXPECT_EQ(u[1], 1.0);
            EXPECT_EQ(v[0], 0.0);
            EXPECT_EQ(v[1], 1.0);
            EXPECT_TRUE(f.face->isPointInRectangularFace(Point2(0.5, 0.5), 1e-9));
            EXPECT_FALSE(f.face->isPointInRectangularFace(Point2(1.5, 0.5), 1e-9));
        }
    }
}

TEST(TessMeshFaceQueries, normalCornersAndCounts)
{
    MeshFixtureFace square = meshFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3});
    krLinear::Vector n;
    ASSERT_TRUE(square.face->faceNormal(n));
    // The normal is not unit length: its size is twice the area, 2 for the unit square, and a
    // counterclockwise outline gives negative z.
    EXPECT_EQ(n, krLinear::Vector(0, 0, -2));
    MeshFixtureFace two = meshFace({{0, 0}, {1, 0}}, {0, 1});
    EXPECT_FALSE(two.face->faceNormal(n));

    // Both ends are counted and the walk follows the face's direction: 0 to 1 visits two vertices,
    // while 1 to 0 goes round through 2 and 3 and visits four.
    EXPECT_EQ(square.face->countUniqueVerticesBetween(square.verts[0], square.verts[1]), 2);
    EXPECT_EQ(square.face->countUniqueVerticesBetween(square.verts[1], square.verts[0]), 4);
    // A zero-length edge between them changes nothing.
    MeshFixtureFace repeated = meshFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 0, 1, 2, 3});
    EXPECT_EQ(repeated.face->countUniqueVerticesBetween(repeated.verts[0], repeated.verts[1]), 2);
    kr::vector<kr::Reference<tessMeshVertex>> verts;
    kr::vector<kr::Reference<tessMeshVertexUV>> uvs;
    kr::vector<kr::Reference<tessMeshVertexNormal>> normals;
    repeated.face->getDistinctPoints(verts, uvs, normals);
    EXPECT_EQ(verts.size(), 4);
    kr::vector<Point> pts;
    repeated.face->getPoints(pts);
    EXPECT_EQ(pts.size(), 4);

    EXPECT_NE(square.face->findVertex(1, 1, 1e-9), nullptr);
    EXPECT_EQ(square.face->findVertex(0.5, 1, 1e-9), nullptr);
    EXPECT_EQ(square.face->findEdge(0.5, 1, 1e-9), square.edges[2]);
    kr::Reference<tessMeshVertexNormal> normal(new tessMeshVertexNormal(krLinear::Vector(0, 0, 1)));
    // A point that is no corner changes nothing. At a corner the normal goes to both edges meeting
    // there: (1, 0) starts edge 1 and ends edge 0.
    EXPECT_FALSE(square.face->setEdgeVertexNormal(0.5, 0.5, normal));
    EXPECT_EQ(square.edges[0]->startVertNormal(), nullptr);
    EXPECT_TRUE(square.face->setEdgeVertexNormal(1, 0, normal));
    EXPECT_EQ(square.edges[1]->startVertNormal(), normal);
    EXPECT_EQ(square.edges[0]->endVertNormal(), normal);

    // The codes are 0 for inside, 1 for on the boundary and 2 for outside, so -1 cannot pass for a
    // result.
    int relation = -1;
    square.face->pointClassifyWrtFace(Point2(0.5, 0.5), relation, 1e-9);
    EXPECT_EQ(relation, 0);
    square.face->pointClassifyWrtFace(Point2(1, 0.5), relation, 1e-9);
    EXPECT_EQ(relation, 1);
    square.face->pointClassifyWrtFace(Point2(2, 0.5), relation, 1e-9);
    EXPECT_EQ(relation, 2);
}

TEST(TessMeshFaceQueries, segmentIntersections)
{
    MeshFixtureFace square = meshFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3});
    kr::vector<Point2> points;
    kr::vector<double> params;
    kr::vector<kr::Reference<tessMeshEdge>> edges;
    kr::vector<bool> atVertex;
    // Through the corner (1, 1): once for each edge meeting there.
    ASSERT_EQ(square.face->findIntersections(Point2(0.5, 0.5), Point2(1.5, 1.5), points, params, edges, atVertex), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(points[i], Point2(1, 1));
        EXPECT_TRUE(atVertex[i]);
        // Edge 1 ends at this corner and edge 2 starts there, yet both hits name edge 2, the one
        // that starts at the corner.
        EXPECT_EQ(edges[i], square.edges[2]);
    }
    // Along the bottom edge: the overlap's two ends are among the hits.
    const int n = square.face->findIntersections(Point2(0.25, 0), Point2(0.75, 0), points, params, edges, atVertex);
    ASSERT_GE(n, 2);
    bool sawLow = false, sawHigh = false;
    for (const Point2& p : points) {
        sawLow = sawLow || p == Point2(0.25, 0);
        sawHigh = sawHigh || p == Point2(0.75, 0);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // A crossing in the middle of an edge.
    ASSERT_EQ(square.face->findIntersections(Point2(0.5, 0.5), Point2(0.5, 2), points, params, edges, atVertex), 1);
    // Index 0 is the new hit, so the lists are refilled by each call and not appended to.
    EXPECT_FALSE(atVertex[0]);
    EXPECT_EQ(edges[0], square.edges[2]);
    // The parameter runs along the query segment: v goes from 0.5 to 2 and meets the edge at 1, so
    // it is 0.5 / 1.5.
    EXPECT_NEAR(params[0], 1.0 / 3.0, 1e-12);
}
