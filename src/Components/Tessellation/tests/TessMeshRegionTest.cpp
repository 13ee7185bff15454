/*
 * Exercises a region of half-edge faces: creating, splitting, merging and triangulating them, and
 * writing them out as point runs. RegionFixture turns a list of points into index-matched 3D and
 * (u, v) vertices and builds faces from corner indices. A face is a ring of directed edges
 * followed with next(), and neighbouring faces hold opposite edges linked as twins; the operations
 * under test must keep both kinds of link intact. Counted references form cycles here, so faces
 * have to be unlinked before a region is released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <set>
#include <vector>

#include "Tessellation/TessMeshRegion.h"
#include "Tessellation/TessResults.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

// Region vertices at (u, v, 0) with matching (u, v) vertices.
struct RegionFixture {
    kr::Reference<tessMeshRegion> region{new tessMeshRegion};
    // v[i] and w[i] belong to the same input point i. The tests also use i as the vertex id that
    // corners() returns, so vertices must be created in index order, and one added later takes the
    // next number: 3 after three points.
    std::vector<kr::Reference<tessMeshVertex>> v;
    std::vector<kr::Reference<tessMeshVertexUV>> w;
    explicit RegionFixture(const std::vector<Point2>& pts)
    {
        for (const Point2& p : pts) {
            v.push_back(region->createVertex(Point(p[0], p[1], 0), tessMeshVertexInterior));
            w.push_back(region->createUVVertex(p));
        }
    }
    ~RegionFixture()
    {
        // Break the counted cycles before the region goes.
        for (auto& f : region->getFaces())
            f->unlink();
    }
    kr::Reference<tessMeshFace> face(const std::vector<int>& idx)
    {
        tessMeshRegion::VertexList vs;
        tessMeshRegion::UVList ws;
        for (int i : idx) {
            vs.push_back(v[i]);
            ws.push_back(w[i]);
        }
        return region->createFace(vs, ws);
    }
    // Follows next() round the ring until the first edge returns, so the face must be closed and
    // still have edges. The set drops starting corner, direction and repeats: a face over 0, 0, 1,
    // 3 gives {0, 1, 3}.
    std::set<int> corners(tessMeshFace* f) const
    {
        std::set<int> ids;
        const tessMeshEdge* e = f->firstEdge();
        do {
            ids.insert(e->startVert()->id());
            e = e->next();
        } while (e != f->firstEdge());
        return ids;
    }
};

}  // namespace

TEST(TessMeshRegion, facesLinkTwinsAndRelinkCleanly)
{
    RegionFixture r({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    kr::Reference<tessMeshFace> f1 = r.face({0, 1, 2});  // a b c
    kr::Reference<tessMeshFace> f2 = r.face({2, 1, 3});  // c b d
    tessMeshEdge* bc = r.v[1]->edgeTo(r.v[2]);
    tessMeshEdge* cb = r.v[2]->edgeTo(r.v[1]);
    ASSERT_NE(bc, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(bc->twin(), cb);
    EXPECT_EQ(cb->twin(), bc);
    EXPECT_EQ(f1->id(), 0);
    EXPECT_EQ(f2->id(), 1);
    // A third face over c -> b takes b -> c as its twin; the old partner
    // no longer names b -> c.
    kr::Reference<tessMeshFace> f3 = r.face({2, 1, 0});
    // Two edges now run c -> b, one in f2 and one in f3, so the new one is looked up through its
    // face instead of through the vertex.
    tessMeshEdge* cb3 = f3->edgeFrom(r.v[2].get());
    EXPECT_EQ(bc->twin(), cb3);
    EXPECT_EQ(cb->twin(), nullptr);
    // A repeated corner makes a zero-length edge without twin.
    kr::Reference<tessMeshFace> f4 = r.face({0, 0, 1, 3});
    EXPECT_EQ(f4->firstEdge()->twin(), nullptr);
    // 3 + 3 + 3 + 4 edges: twins count separately, and so does the zero-length edge.
    EXPECT_EQ(r.region->getEdgeCount(), 13);
}

TEST(TessMeshRegion, splitFaceAndSwapEdge)
{
    RegionFixture r({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}});
    kr::Reference<tessMeshFace> quad = r.face({0, 1, 2, 3});
    // A chain end that is not a corner: nothing happens.
    EXPECT_EQ(r.region->splitFace(quad, {r.v[0], r.v[4]}, {r.w[0], r.w[4]}), nullptr);
    EXPECT_EQ(r.region->getFaceCount(), 1);
    // The cut runs from corner 0 to corner 2. The old face keeps 2 -> 3 -> 0 and closes with 0 ->
    // 2; the new face gets 0 -> 1 -> 2 and the opposite edge.
    tessMeshFace* cut = r.region->splitFace(quad, {r.v[0], r.v[2]}, {r.w[0], r.w[2]});
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(r.region->getFaceCount(), 2);
    EXPECT_TRUE(quad->isFaceTriangle());
    EXPECT_TRUE(cut->isFaceTriangle());
    EXPECT_EQ(r.corners(quad), (std::set<int>{0, 2, 3}));
    EXPECT_EQ(r.corners(cut), (std::set<int>{0, 1, 2}));
    EXPECT_NE(quad->edgeFrom(r.v[0].get())->endVert(), nullptr);
    EXPECT_EQ(quad->edgeFrom(r.v[0].get())->endVert(), r.v[2].get());

    tessMeshEdge* diagonal = quad->edgeFrom(r.v[0].get());
    // Corners 1 and 3 lie opposite the diagonal 0-2, so the swap connects them instead. The edge
    // object survives the swap, which lets the same pointer drive the second one.
    ASSERT_TRUE(quad->swapEdge(diagonal));
    EXPECT_EQ(r.corners(quad), (std::set<int>{1, 3, 0}));
    EXPECT_EQ(r.corners(cut), (std::set<int>{1, 2, 3}));
    EXPECT_TRUE(r.region->isTriangularMesh());
    // Twice restores the triangles, held by the other face object.
    ASSERT_TRUE(quad->swapEdge(diagonal));
    EXPECT_EQ(r.corners(quad), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(r.corners(cut), (std::set<int>{0, 2, 3}));
    krLinear::Vector n;
    EXPECT_TRUE(quad->faceNormal(n));
}

TEST(TessMeshRegion, earCuttingKeepsTheFirstFace)
{
    RegionFixture r({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    kr::Reference<tessMeshFace> quad = r.face({0, 1, 2, 3});  // A B C D
    r.region->triangulate(true);  // clockwise request: nothing
    EXPECT_EQ(r.region->getFaceCount(), 1);
    r.region->triangulate(false);
    // Stops on a wrong count, since face(1) below needs a second face. The ear cut off is corner
    // 1: the new face gets 0, 1, 2 and the original object keeps the rest.
    ASSERT_EQ(r.region->getFaceCount(), 2);
    EXPECT_EQ(r.corners(quad), (std::set<int>{0, 2, 3}));
    EXPECT_EQ(r.corners(r.region->face(1)), (std::set<int>{0, 1, 2}));

    // A concave pentagon: the reflex corner is never cut off.
    RegionFixture c({{0, 0}, {2, 0}, {1, 0.5}, {2, 2}, {0, 2}});
    c.face({0, 1, 2, 3, 4});
    c.region->triangulate(false);
    EXPECT_EQ(c.region->getFaceCount(), 3);
    EXPECT_TRUE(c.region->isTriangularMesh());
    for (auto& f : c.region->getFaces()) {
        krLinear::Vector n;
        ASSERT_TRUE(f->faceNormal(n));
        // The corners lie in z = 0, so only the z component matters. faceNormal points to -z for a
        // counter-clockwise face, the reverse of the right-hand rule; a positive value would mean
        // a flipped triangle.
        EXPECT_LT(n[2], 0.0);  // every triangle counter-clockwise in (u, v)
    }
}

TEST(TessMeshRegion, triangularMeshChecks)
{
    {
        tessMeshRegion empty;
        EXPECT_FALSE(empty.isTriangularMesh());
    }
    RegionFixture quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    quad.face({0, 1, 2, 3});
    EXPECT_FALSE(quad.region->isTriangularMesh());

    RegionFixture swapped({{0, 0}, {1, 0}, {0, 1}});
    swapped.face({0, 1, 2});
    swapped.face({0, 2, 1});
    // The second face lists the same corners in reverse order, and that pair is rejected. In the
    // next case 1, 2, 0 is the same cyclic order as 0, 1, 2, and the duplicate is accepted.
    EXPECT_FALSE(swapped.region->isTriangularMesh());

    RegionFixture rotated({{0, 0}, {1, 0}, {0, 1}});
    rotated.face({0, 1, 2});
    rotated.face({1, 2, 0});
    EXPECT_TRUE(rotated.region->isTriangularMesh());

    RegionFixture flat({{0, 0}, {1, 0}, {1, 0}});
    flat.face({0, 1, 2});
    // Corners 1 and 2 are separate vertices at the same place (1, 0), so the face has three edges
    // but no area.
    EXPECT_FALSE(flat.region->isTriangularMesh());
}

TEST(TessMeshRegion, mergeFacesLeavesInvalidFacesInPlace)
{
    RegionFixture r({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    kr::Reference<tessMeshFace> a = r.face({0, 1, 2});
    kr::Reference<tessMeshFace> b = r.face({0, 2, 3});
    const int edges = r.region->getEdgeCount();
    // The edge 2 -> 0 of a, whose twin 0 -> 2 belongs to b. Merging takes this pair out of the
    // ring, and the 2 + 2 edges left bound the merged face a.
    tessMeshEdge* diagonal = a->edgeFrom(r.v[2].get());
    ASSERT_TRUE(r.region->mergeFaces(diagonal));
    EXPECT_EQ(a->getNumEdges(), 4);
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(r.region->getFaceCount(), 2);
    // The emptied face stays in the list and the region's counts do not drop, even after this call
    // reports it. Code that walks getFaces() after a merge must test isValid().
    EXPECT_EQ(r.region->removeInvalidFaces(), 1);
    EXPECT_EQ(r.region->getFaceCount(), 2);
    EXPECT_EQ(r.region->getEdgeCount(), edges);
    EXPECT_EQ(r.region->getUVQuad(Point2(0.5, 0.5)), a.get());
    EXPECT_FALSE(r.region->mergeFaces(a->firstEdge()));  // boundary edge
}

TEST(TessMeshRegion, splittingEdgesKeepsTwinsPaired)
{
    RegionFixture r({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    kr::Reference<tessMeshFace> a = r.face({0, 1, 2});
    kr::Reference<tessMeshFace> b = r.face({0, 2, 3});
    // A boundary edge: one new edge, neither half twinned.
    tessMeshEdge* bottom = a->edgeFrom(r.v[0].get());
    tessMeshVertex* m = r.region->createVertex(Point(0.5, 0, 0), tessMeshVertexBoundary);
    // The edge passed in becomes the first half, 0 -> m, and keeps its identity; the returned edge
    // is the second half, m -> 1.
    tessMeshEdge* half = r.region->splitNonSeamEdge(bottom, m, r.region->createUVVertex(Point2(0.5, 0)));
    EXPECT_EQ(bottom->endVert(), m);
    EXPECT_EQ(half->startVert(), m);
    EXPECT_EQ(half->endVert(), r.v[1].get());
    EXPECT_EQ(half->twin(), nullptr);
    EXPECT_EQ(bottom->next(), half);
    EXPECT_EQ(a->getNumEdges(), 4);
    // The shared diagonal: both sides split, twins crossed over.
    tessMeshEdge* diag = a->edgeTo(r.w[0].get());  // C -> A
    tessMeshEdge* other = diag->twin();
    tessMeshVertex* c = r.region->createVertex(Point(0.5, 0.5, 0), tessMeshVertexInterior);
    // Afterwards a runs C -> c -> A as diag, second, and b runs A -> c -> C as other,
    // other->next(). Twins must cover the same piece in opposite directions, so diag pairs with
    // other->next() and second with other.
    tessMeshEdge* second = r.region->splitEdge(diag, c, r.region->createUVVertex(Point2(0.5, 0.5)));
    EXPECT_EQ(diag->endVert(), c);
    EXPECT_EQ(other->endVert(), c);
    EXPECT_EQ(diag->twin(), other->next());
    EXPECT_EQ(other->next()->twin(), diag);
    EXPECT_EQ(second->twin(), other);
    EXPECT_EQ(other->twin(), second);
    EXPECT_EQ(b->getNumEdges(), 4);
}

TEST(TessMeshRegion, seamSplitGivesTheTwinSideItsOwnUV)
{
    // Two faces meeting along u = 0 on one side and u = 1 on the other.
    kr::Reference<tessMeshRegion> region(new tessMeshRegion);
    tessMeshVertex* p0 = region->createVertex(Point(0, 0, 0), tessMeshVertexInterior);
    tessMeshVertex* p1 = region->createVertex(Point(0, 1, 0), tessMeshVertexInterior);
    tessMeshVertex* q0 = region->createVertex(Point(1, 0, 1), tessMeshVertexInterior);
    tessMeshVertex* q1 = region->createVertex(Point(1, 1, 1), tessMeshVertexInterior);
    tessMeshVertexUV* a0 = region->createUVVertex(Point2(0, 0));
    tessMeshVertexUV* a1 = region->createUVVertex(Point2(0, 1));
    tessMeshVertexUV* b0 = region->createUVVertex(Point2(1, 0));
    tessMeshVertexUV* b1 = region->createUVVertex(Point2(1, 1));
    tessMeshVertexUV* c0 = region->createUVVertex(Point2(0.5, 0));
    tessMeshVertexUV* c1 = region->createUVVertex(Point2(0.5, 1));
    // Twins are matched by their 3D vertices, so p1 -> p0 and p0 -> p1 pair up although their UV
    // vertices lie at u = 0 and u = 1.
    region->createTriangle(p1, a1, p0, a0, q0, c0);  // the seam side u = 0 runs p1 -> p0
    region->createTriangle(p0, b0, p1, b1, q1, c1);  // the other side u = 1 runs p0 -> p1
    tessMeshEdge* seam = p1->edgeTo(p0);
    ASSERT_NE(seam->twin(), nullptr);
    ASSERT_TRUE(seam->isOnSeam());
    tessMeshVertex* v = region->createVertex(Point(0, 0.5, 0), tessMeshVertexBoundary);
    // Read before the split: the count then grows by the UV vertex passed in and by one more that
    // the split adds for the twin side.
    const int uvs = region->getVerticesUV().size();
    region->splitEdge(seam, v, region->createUVVertex(Point2(0, 0.5)));
    EXPECT_EQ(region->getVerticesUV().size(), uvs + 2);
    const tessMeshEdge* twinFirst = seam->next()->twin();  // p0 -> V on the u = 1 side
    ASSERT_NE(twinFirst, nullptr);
    EXPECT_EQ(twinFirst->endVert(), v);
    // Halfway from b0 (1, 0) to b1 (1, 1). Reusing (0, 0.5) here would stretch the second face
    // back to u = 0.
    EXPECT_EQ(twinFirst->endVertUV()->point(), Point2(1, 0.5));
    EXPECT_EQ(seam->endVertUV()->point(), Point2(0, 0.5));
    for (auto& f : region->getFaces())
        f->unlink();
}

TEST(TessMeshRegion, triangleSplitsBoundaryVertexRemovalAndSplitFaceSearch)
{
    RegionFixture q({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    kr::Reference<tessMeshFace> quad = q.face({0, 1, 2, 3});
    tessMeshVertex* centre = q.region->createVertex(Point(0.5, 0.5, 0), tessMeshVertexInterior);
    tessMeshVertexUV* cuv = q.region->createUVVertex(Point2(0.5, 0.5));
    EXPECT_FALSE(q.region->splitTriangularFace(quad, centre, cuv, nullptr));
    EXPECT_EQ(q.region->getFaceCount(), 1);
    kr::Reference<tessMeshFace> found;
    // Corners 0 and 1 are already joined by an edge, so there is nothing to cut and found stays
    // null. Corners 0 and 2 face each other, and the quad is returned.
    q.region->findSplitFace(q.v[0], q.w[0], q.v[1], q.w[1], found);
    EXPECT_EQ(found, nullptr);  // adjacent corners
    q.region->findSplitFace(q.v[0], q.w[0], q.v[2], q.w[2], found);
    EXPECT_EQ(found, quad);

    RegionFixture t({{0, 0}, {1, 0}, {0, 1}});
    kr::Reference<tessMeshFace> tri = t.face({0, 1, 2});
    tessMeshVertex* in = t.region->createVertex(Point(0.25, 0.25, 0), tessMeshVertexInterior);
    // The new vertex has id 3 and is joined to the three corners, giving one triangle per old
    // edge. The old face object keeps edge 2 -> 0, the one before its first edge 0 -> 1.
    ASSERT_TRUE(t.region->splitTriangularFace(tri, in, t.region->createUVVertex(Point2(0.25, 0.25)), nullptr));
    EXPECT_EQ(t.region->getFaceCount(), 3);
    EXPECT_EQ(t.corners(tri), (std::set<int>{2, 0, 3}));  // keeps the corner before its first edge
    EXPECT_TRUE(t.region->isTriangularMesh());

    // A vertex in the middle of a straight boundary between two triangles.
    RegionFixture b({{0, 0}, {0.5, 0}, {1, 0}, {0.5, 1}});
    b.face({0, 1, 3});
    b.face({1, 2, 3});
    // Vertex 1 lies on the line from 0 to 2, so dropping it joins the two triangles into 0, 2, 3
    // without changing the outline. An invalid face may remain in the list, so the loop counts
    // only valid ones.
    ASSERT_TRUE(b.region->removeBoundaryVertex(b.v[1]));
    int valid = 0;
    for (auto& f : b.region->getFaces())
        if (f->isValid()) {
            ++valid;
            EXPECT_EQ(b.corners(f), (std::set<int>{0, 2, 3}));
        }
    EXPECT_EQ(valid, 1);
}

TEST(TessMeshRegion, facesInADirectionAndAsCurveData)
{
    // Two unit cells side by side; from the shared corner (1, 0) towards
    // (2, 0.5) lies the right cell, towards (0, 0.5) the left one.
    RegionFixture r({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}});
    kr::Reference<tessMeshFace> left = r.face({0, 1, 4, 3});
    kr::Reference<tessMeshFace> right = r.face({1, 2, 5, 4});
    EXPECT_EQ(r.region->findFaceInDir(r.v[1], Point2(1, 0), Point2(2, 0.5), 1e-9), right.get());
    EXPECT_EQ(r.region->findFaceInDir(r.v[1], Point2(1, 0), Point2(0, 0.5), 1e-9), left.get());
    tessMeshRegion::FaceList faces;
    r.region->getVertexFaces(r.v[1], Point2(1, 0), faces, 1e-9);
    EXPECT_EQ(faces.size(), 2);
    EXPECT_EQ(r.region->getUVQuad(Point2(1, 0.5)), left.get());  // the earlier face

    CurveData data;
    tessRegionToData(r.region, data, true);
    ASSERT_EQ(data.lineStrips.size(), 2);
    const auto& v = data.lineStrips[0]->vertices;
    ASSERT_EQ(v.size(), 5);
    // The run holds the quad's four corners plus the first one repeated to close it. It starts at
    // parameter 4, unlike the run from getPointsAsLine, which starts at 0.
    EXPECT_EQ(v[0].param, 4.0);
    EXPECT_EQ(v[4].point[0], v[0].point[0]);
    EXPECT_EQ(v[4].point[1], v[0].point[1]);
}

TEST(TessMeshRegion, splittingASharedTriangleEdgeMakesFourTriangles)
{
    RegionFixture r({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    kr::Reference<tessMeshFace> f = r.face({0, 2, 3});  // A C D: shared side A -> C
    kr::Reference<tessMeshFace> g = r.face({2, 0, 1});  // C A B
    tessMeshEdge* boundary = g->edgeFrom(r.v[0].get());  // A -> B, no twin
    tessMeshVertex* m = r.region->createVertex(Point(0.5, 0.5, 0), tessMeshVertexInterior);
    tessMeshVertexUV* mw = r.region->createUVVertex(Point2(0.5, 0.5));
    // An edge with no face on its other side is refused, and m and mw remain usable for the next
    // call.
    EXPECT_FALSE(r.region->splitTriangularEdge(boundary, m, mw, nullptr));
    tessMeshEdge* diag = f->edgeFrom(r.v[0].get());
    ASSERT_TRUE(r.region->splitTriangularEdge(diag, m, mw, nullptr));
    EXPECT_EQ(r.region->getFaceCount(), 4);
    EXPECT_TRUE(r.region->isTriangularMesh());
    for (auto& face : r.region->getFaces()) {
        EXPECT_EQ(r.corners(face).count(4), 1u);  // every triangle has the new corner
        const tessMeshEdge* e = face->firstEdge();
        do {
            // Splitting rebuilds the rings, so membership and twin links are checked together: an
            // edge must name the face that holds it, and the twin of its twin must be itself.
            EXPECT_EQ(e->face(), face.get());
            if (e->twin())
                EXPECT_EQ(e->twin()->twin(), e);
            e = e->next();
        } while (e != face->firstEdge());
    }
    // Four spokes, to A, B, C and D. A spoke is two directed edges, one in each neighbouring face,
    // so eight edges touch m and the count takes a spoke once.
    EXPECT_EQ(m->getNumEdges(), 4);
}

TEST(TessMeshRegion, normalFormsOfTheFaceMakers)
{
    RegionFixture r({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    std::vector<kr::Reference<tessMeshVertexNormal>> n;
    // The normals share a direction but are separate objects, and the checks compare pointers, so
    // a mix-up between corners shows.
    for (int k = 0; k < 4; ++k)
        n.push_back(r.region->createVertexNormal(krLinear::Vector(0, 0, k + 1)));
    kr::Reference<tessMeshFace> tri =
        r.region->createTriangle(r.v[0], r.w[0], n[0], r.v[1], r.w[1], n[1], r.v[2], r.w[2], n[2]);
    kr::Reference<tessMeshFace> quad = r.region->createQuad(r.v[0], r.w[0], n[0], r.v[1], r.w[1], n[1], r.v[2],
                                                            r.w[2], n[2], r.v[3], r.w[3], n[3]);
    auto normalOf = [&](const tessMeshVertex* v) {
        for (int k = 0; k < 4; ++k)
            if (r.v[k].get() == v)
                return n[k].get();
        return static_cast<tessMeshVertexNormal*>(nullptr);
    };
    // Every corner keeps the normal given with it, on both edges meeting there.
    for (tessMeshFace* f : {tri.get(), quad.get()}) {
        const tessMeshEdge* e = f->firstEdge();
        int corners = 0;
        do {
            // Comes first, because normalOf returns null for an unknown vertex and a null normal
            // would then match it.
            ASSERT_NE(e->startVertNormal(), nullptr);
            EXPECT_EQ(e->startVertNormal(), normalOf(e->startVert()));
            EXPECT_EQ(e->endVertNormal(), normalOf(e->endVert()));
            ++corners;
            e = e->next();
        } while (e != f->firstEdge());
        EXPECT_EQ(corners, f == tri.get() ? 3 : 4);
    }
}

TEST(TessMeshRegion, faceRunsPrintsAndDumps)
{
    RegionFixture r({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {3, 0}});
    // A repeated corner (a zero-length edge) counts once in the 3D run.
    kr::Reference<tessMeshFace> quad = r.face({0, 1, 1, 2, 3});
    kr::Reference<tessMeshFace> tri = r.face({1, 4, 2});

    CurveData data;
    // An open run over corners 0, 1, 2, 3: the second copy of corner 1 is skipped and the
    // parameters go from 0 to 3 without a gap. The triangle's (u, v) run is closed instead, three
    // corners plus the first again.
    quad->getPointsAsLine(data);
    tri->getUVPointsAsLine(data);
    ASSERT_EQ(data.lineStrips.size(), 2);
    const auto& open = data.lineStrips[0]->vertices;
    ASSERT_EQ(open.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(open[i].param, double(i));
    EXPECT_EQ(open[2].point[0], 2.0f);
    EXPECT_EQ(open[2].point[1], 1.0f);
    const auto& closed = data.lineStrips[1]->vertices;
    ASSERT_EQ(closed.size(), 4);
    EXPECT_EQ(closed[3].param, 3.0);
    EXPECT_EQ(closed[3].point[0], closed[0].point[0]);
    EXPECT_EQ(closed[3].point[1], closed[0].point[1]);
    EXPECT_EQ(closed[1].point[0], 3.0f);

    testing::internal::CaptureStdout();
    tri->printUVPoints();
    tri->printPoints();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string id = std::to_string(tri->id());
    // Searching from position 1 skips the header at 0 and finds the one printPoints writes, so
    // only the output of printUVPoints is compared.
    EXPECT_EQ(out.substr(0, out.find("face #", 1)),
              "face #" + id + "\n0: 2.000000000000000000 0.000000000000000000\n1: 3.000000000000000000 "
              "0.000000000000000000\n2: 2.000000000000000000 1.000000000000000000\n\n");
    EXPECT_NE(out.find("1: id#" + std::to_string(r.v[4]->id()) +
                       " : vtype: 1 : pnt(3.00000000000000, 0.00000000000000, 0.00000000000000) \n"),
              std::string::npos);

    // One closed run per face: in uv the quad's five corners plus the repeat,
    // in 3D its four distinct points plus the repeat.
    for (bool uv : {true, false}) {
        // Both modes must contain the triangle's run of 3 + 1 = 4 vertices. Among the inputs x = 3
        // occurs only at vertex 4, a corner of the triangle alone.
        const std::string text = tessWritten([&](FILE* f) { r.region->dumpTesselation(f, uv); });
        SCOPED_TRACE(uv ? "uv" : "3d");
        EXPECT_NE(text.find(uv ? "    size { 6 }\n" : "    size { 5 }\n"), std::string::npos);
        EXPECT_NE(text.find("    size { 4 }\n"), std::string::npos);
        EXPECT_NE(text.find("      3.000000 0.000000 0.000000"), std::string::npos);
    }
}
