/*
 * Drives edge and loop tessellation on small hand-made kernel records over the plane z = 0, where
 * (u, v) equals (x, y) and expected values can be read off directly. Tests that need faces use a
 * fixture with two faces of one loop apiece, and helpers build the trimming edges added to those
 * loops. Twins are linked first, then edges are initialised, then tessellated, because refining
 * and imprinting work on the point lists made there. Results show in the points, their twin links
 * and the loop's own list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/TessMeshRegion.h"
#include "TessShellTestKit.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

// The list lengths must agree, and they are not checked here: c control points take c + degree + 1
// knots, and the span count handed to initialize() is c - degree. Five points of degree 3 give 2
// spans and 9 knots.
nux_spline* edgeTessKernelSpline(int degree, const std::vector<double>& knots, const std::vector<Point>& cvs,
                                 int dim = 3)
{
    krNUX::nuxCompactSpline s;
    s.initialize(int(cvs.size()) - degree, degree, 0, dim, false);
    // Knot indices start at -degree, so for a cubic the first listed knot lands at -3 and the last
    // of nine at 5.
    for (int i = 0; i < int(knots.size()); ++i)
        s.knot(i - degree) = knots[i];
    for (int j = 0; j < int(cvs.size()); ++j)
        for (int k = 0; k < dim; ++k)
            s.CV(j)[k] = cvs[j][k];
    s.modified();
    return s.toNUX();
}

nux_spline* edgeTessUV(const Point2& a, const Point2& b, double t0 = 0, double t1 = 1)
{
    return edgeTessKernelSpline(1, {t0, t0, t1, t1}, {Point(a[0], a[1], 0), Point(b[0], b[1], 0)}, 2);
}

// The plane z = 0 over [0, 1]^2 as a kernel face.
nux_face* edgeTessPlaneFace(int flip = 0)
{
    return nux_bld_face(nullptr, nullptr, nullptr, tessKitPlane().toNUX(), flip, 0, nullptr);
}

// Two faces of one shell, each with one loop; kernel records are freed
// with the fixture.
struct EdgeTessShell {
    explicit EdgeTessShell(const TessellationProperties& props) : shell(nullptr, props)
    {
        for (int i = 0; i < 2; ++i) {
            kfaces[i] = edgeTessPlaneFace();
            faces[i] = new ShellFaceTesselation(&shell, kfaces[i]);
            loops[i] = new ShellBoundaryTesselation(faces[i], nullptr);
        }
    }
    // Edges and loops refer to the faces, and those to kernel records, so the references go first,
    // then the faces, then the kernel faces, and the trimming edges last. Another order would
    // leave objects pointing at freed records while they are torn down.
    ~EdgeTessShell()
    {
        edges.clear();
        for (int i = 0; i < 2; ++i) {
            loops[i] = nullptr;
            delete faces[i];
            nux_db_face(&kfaces[i]);
        }
        for (nux_tedge* te : tedges)
            nux_db_te(&te);
    }
    // The call order is the order of the edges in the loop. The kernel edge is noted for release,
    // and the fixture holds a reference to the new edge, so the plain pointer returned stays valid
    // as long as the fixture does.
    ShellEdgeTesselation* add(int face, nux_tedge* te)
    {
        tedges.push_back(te);
        kr::Reference<ShellEdgeTesselation> e(new ShellEdgeTesselation(loops[face], te));
        loops[face]->addEdge(e);
        edges.push_back(e);
        return e;
    }
    ShellTesselation shell;
    nux_face* kfaces[2];
    ShellFaceTesselation* faces[2];
    kr::Reference<ShellBoundaryTesselation> loops[2];
    std::vector<nux_tedge*> tedges;
    std::vector<kr::Reference<ShellEdgeTesselation>> edges;
};

// The pair of edge and twin decides the kind: a curve of its own makes an ordinary edge, a null
// curve with a twin makes the second side of a shared edge, and a null curve without a twin makes
// a pole edge. A nonzero rev says that the (u, v) curve runs against the 3D one.
nux_tedge* edgeTessTrim(void* edge, void* pedge, int rev, nux_tedge* twin = nullptr)
{
    return nux_bld_te(nullptr, nullptr, nullptr, edge, 0.0, rev, -1, 0, pedge, 0.0, twin);
}

}  // namespace

// The sizes straddle the limit: 5e-7 is dropped, while 1e-6 itself is kept. A dropped edge still
// has a 3D curve, so it must not be taken for a pole.
TEST(ShellEdgeTesselationTest, TinyEdgesAreDroppedWithOneWarning)
{
    struct Case {
        double size;
        bool valid;
    };
    for (const Case& c : {Case{5e-7, false}, Case{1e-6, true}, Case{1e-3, true}}) {
        EdgeTessShell s(tessKitPerSpan(2));
        ShellEdgeTesselation* e = s.add(
            0, edgeTessTrim(edgeTessKernelSpline(1, {0, 0, 1, 1}, {{0, 0.5, 0}, {c.size, 0.5, 0}}),
                            edgeTessUV({0, 0.5}, {c.size, 0.5}), 0));
        TessKitOutCapture capture(2);
        e->initialize();
        EXPECT_EQ(e->isValid(), c.valid) << c.size;
        EXPECT_FALSE(e->isPole());
        EXPECT_EQ(tessCount(capture.text(), "Warning: Tiny edge found in shell, size = "), c.valid ? 0 : 1);
    }
}

// Both edges are initialised, but the points come from the first tesselate() call: it samples the
// shared curve and fills both lists, so the second call must add nothing.
TEST(ShellEdgeTesselationTest, SharedEdgeGivesBothFacesTwinnedPoints)
{
    struct Case {
        int n;
        std::vector<double> params;
    };
    // A cubic of two spans: n = 1 still samples both ends of each span.
    for (const Case& c : {Case{1, {0, 1, 2}}, Case{3, {0, 0.5, 1, 1.5, 2}}}) {
        EdgeTessShell s(tessKitPerSpan(c.n));
        void* curve = edgeTessKernelSpline(3, {0, 0, 0, 0, 1, 2, 2, 2, 2},
                                           {{0.1, 0.5, 0}, {0.3, 0.5, 0}, {0.5, 0.5, 0}, {0.7, 0.5, 0}, {0.9, 0.5, 0}});
        nux_tedge* ta = edgeTessTrim(curve, edgeTessUV({0.1, 0.5}, {0.9, 0.5}, 0, 2), 0);
        // Face B runs the edge the other way.
        nux_tedge* tb = edgeTessTrim(nullptr, edgeTessUV({0.9, 0.5}, {0.1, 0.5}, -2, 0), 1, ta);
        ShellEdgeTesselation* a = s.add(0, ta);
        ShellEdgeTesselation* b = s.add(1, tb);
        a->setTwin(b);
        b->setTwin(a);
        a->initialize();
        b->initialize();
        ASSERT_TRUE(a->isValid());
        ASSERT_TRUE(b->isValid());
        EXPECT_TRUE(b->reversedAgainstTwin());
        a->tesselate();
        b->tesselate();  // already sampled through its twin
        ASSERT_EQ(a->getNumPoints(), int(c.params.size()));
        ASSERT_EQ(b->getNumPoints(), a->getNumPoints());
        // Index i on one side pairs with n - 1 - i on the other. With five points, the second
        // point of a is at 0.5 and its twin is the fourth of b, also at 0.5: points store the 3D
        // parameter, not the negated one of b's (u, v) curve.
        const int n = a->getNumPoints();
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(a->getPoint(i)->getParameter(), c.params[i], 1e-12);
            // The reversed edge comes out in reverse.
            EXPECT_NEAR(b->getPoint(i)->getParameter(), c.params[n - 1 - i], 1e-12);
            BoundaryUVPoint* twin = a->getPoint(i)->getTwin();
            ASSERT_EQ(twin, b->getPoint(n - 1 - i));
            EXPECT_EQ(twin->getPoint(), a->getPoint(i)->getPoint());
            EXPECT_NEAR(twin->getUV()[0], a->getPoint(i)->getUV()[0], 1e-12);
        }
    }
}

TEST(ShellEdgeTesselationTest, RefineInsertsTwinnedMidpointsOrNothing)
{
    EdgeTessShell s(tessKitPerSpan(2));
    void* curve = edgeTessKernelSpline(1, {0, 0, 1, 1}, {{0.1, 0.5, 0}, {0.9, 0.5, 0}});
    nux_tedge* ta = edgeTessTrim(curve, edgeTessUV({0.1, 0.5}, {0.9, 0.5}), 0);
    nux_tedge* tb = edgeTessTrim(nullptr, edgeTessUV({0.1, 0.5}, {0.9, 0.5}), 0, ta);
    ShellEdgeTesselation* a = s.add(0, ta);
    ShellEdgeTesselation* b = s.add(1, tb);
    a->setTwin(b);
    b->setTwin(a);
    a->initialize();
    a->tesselate();
    ASSERT_EQ(a->getNumPoints(), 2);
    int changes = 0;
    struct Counter : krRTB::SignalClient {
        int* n;
        void hit() { ++*n; }
    } counter;
    counter.n = &changes;
    // Connecting after tesselate() leaves the initial sampling out of the count. The signal
    // watched belongs to b although a is refined, so it shows that the neighbour reports the
    // inserted twin, and does so once.
    b->changed.connect(&counter, &Counter::hit);

    BoundaryUVPoint* mid = a->refine(a->getPoint(0), a->getPoint(1));
    ASSERT_NE(mid, nullptr);
    ASSERT_EQ(a->getNumPoints(), 3);
    EXPECT_EQ(a->getPoint(1), mid);
    EXPECT_TRUE(mid->isRefine());
    EXPECT_DOUBLE_EQ(mid->getParameter(), 0.5);
    ASSERT_EQ(b->getNumPoints(), 3);
    EXPECT_EQ(b->getPoint(1), mid->getTwin());
    EXPECT_EQ(changes, 1);

    // Parameters 2e-6 apart are not split.
    a->getPoint(2)->setParameter(a->getPoint(1)->getParameter() + 2e-6);
    EXPECT_EQ(a->refine(a->getPoint(1), a->getPoint(2)), nullptr);

    // A parameter outside the list's range goes nowhere.
    kr::Reference<BoundaryUVPoint> stray(createSamplePoint(7.0, Point(0, 0, 0), Point2(0, 0), krLinear::Normal(0, 0, 1), a));
    // The last parameter was just set to 0.500002, so the list spans 0 to 0.500002 and 7.0 lies
    // past its end.
    insertByParameter(stray, a->getPoints());
    EXPECT_EQ(a->indexOfPoint(stray), -1);
}

// At a pole a whole stretch in (u, v), here v = 1 from u = 0.2 to 0.8, stands for one position.
// The edge therefore needs two points with their own (u, v) but one common mesh vertex.
TEST(ShellEdgeTesselationTest, PoleEdgeGivesTwoPointsOnOneVertex)
{
    for (int rev : {0, 1}) {
        EdgeTessShell s(tessKitPerSpan(2));
        // No twin and no 3D curve of its own: collapsed onto a pole.
        ShellEdgeTesselation* e = s.add(0, edgeTessTrim(nullptr, edgeTessUV({0.2, 1.0}, {0.8, 1.0}, 0, 1), rev));
        e->initialize();
        ASSERT_TRUE(e->isPole());
        ASSERT_TRUE(e->isValid());
        e->tesselate();
        ASSERT_EQ(e->getNumPoints(), 2);
        EXPECT_EQ(e->getPoint(0)->getVertex(), e->getPoint(1)->getVertex());
        EXPECT_TRUE(e->getPoint(0)->isPole());
        EXPECT_NE(e->getPoint(0)->getUV()[0], e->getPoint(1)->getUV()[0]);
        // A reversed edge enters its loop end first.
        EXPECT_EQ(e->getFirstPoint()->getParameter(), rev ? 1.0 : 0.0);
    }
}

TEST(ShellEdgeTesselationTest, CornerClustersMoveToTheirMean)
{
    std::vector<kr::Reference<ShellEdgeTesselation>> edges;
    const Point corners[4] = {{0, 0, 0}, {1e-4, 0, 0}, {0, 2e-4, 0}, {0, 0, 4e-4}};
    for (int i = 0; i < 4; ++i) {
        kr::Reference<ShellEdgeTesselation> e(new ShellEdgeTesselation(nullptr, nullptr));
        const Point far(5, 5, 5);
        const Point pts[2] = {i < 2 ? corners[i] : far, i < 2 ? far : corners[i]};
        for (const Point& p : pts) {
            BoundaryUVPoint* b = new BoundaryUVPoint(e);
            b->setVertex(new tessMeshVertex(0, p, tessMeshVertexBoundary));
            e->getPoints().push_back(b);
        }
        edges.push_back(e);
    }
    ShellVertexCluster ends[2];
    edges[0]->getStartCluster().addStartEdge(edges[0]);
    edges[1]->getStartCluster().addStartEdge(edges[1]);
    ends[0].addEndEdge(edges[2]);
    ends[1].addEndEdge(edges[3]);
    // The first two calls pair edge 0 with 2 and edge 1 with 3, and the third joins the pairs. The
    // repeated one must change nothing: a corner entered twice would weigh double and shift the
    // mean.
    edges[0]->getStartCluster().unite(&ends[0]);
    edges[1]->getStartCluster().unite(&ends[1]);
    edges[0]->getStartCluster().unite(&edges[1]->getStartCluster());
    edges[0]->getStartCluster().unite(&ends[1]);  // already one set
    ShellVertexCluster* root = edges[0]->getStartCluster().root();
    EXPECT_EQ(ends[1].root(), root);
    root->average();
    const Point mean(0.25e-4, 0.5e-4, 1e-4);
    // Doubles near 1e-4 are spaced about 1.4e-20 apart, so the bound leaves room for rounding in
    // double precision but not for a detour through float.
    EXPECT_LT((edges[0]->getFirstPoint()->getPoint() - mean).length(), 1e-18);
    EXPECT_LT((edges[1]->getFirstPoint()->getPoint() - mean).length(), 1e-18);
    EXPECT_LT((edges[2]->getLastPoint()->getPoint() - mean).length(), 1e-18);
    EXPECT_LT((edges[3]->getLastPoint()->getPoint() - mean).length(), 1e-18);
    EXPECT_EQ(edges[0]->getLastPoint()->getPoint(), Point(5, 5, 5));
}

namespace {

// A counter-clockwise square loop of one-span lines on the face's plane;
// its first edge is shared with twinFirst when given.
void edgeTessSquare(EdgeTessShell& s, int face, ShellEdgeTesselation* twinFirst = nullptr)
{
    const Point2 c[4] = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
    for (int i = 0; i < 4; ++i) {
        const Point2& a = c[i];
        const Point2& b = c[(i + 1) % 4];
        // Just the first edge can be shared. It then gets no curve of its own and runs the same
        // way as its twin.
        const bool shared = i == 0 && twinFirst;
        void* curve = shared ? nullptr : edgeTessKernelSpline(1, {0, 0, 1, 1}, {Point(a), Point(b)});
        nux_tedge* te = edgeTessTrim(curve, edgeTessUV(a, b), 0, shared ? twinFirst->getTrimEdge() : nullptr);
        ShellEdgeTesselation* e = s.add(face, te);
        if (shared) {
            e->setTwin(twinFirst);
            twinFirst->setTwin(e);
        }
    }
}

}  // namespace

// Result codes for a point are 0 inside, 1 on the loop and 2 outside. For a box, 1 means that it
// crosses the loop, and 3 that it contains the loop.
TEST(ShellBoundaryTesselationTest, ClassifiesPointsAndBoxes)
{
    EdgeTessShell s(tessKitPerSpan(2));
    edgeTessSquare(s, 0);
    ShellBoundaryTesselation& loop = *s.loops[0];
    loop.initEdges();
    loop.tesselateEdges();
    // Four edges of two points share their corners, and the first point is listed again to close
    // the loop: 4 + 1 = 5.
    ASSERT_EQ(loop.getNumPoints(), 5);
    EXPECT_EQ(loop.getLastPoint(), loop.getFirstPoint());
    EXPECT_EQ(loop.indexOfPoint(loop.getFirstPoint(), true), 4);
    EXPECT_EQ(loop.indexOfPoint(loop.getFirstPoint(), false), 0);
    EXPECT_TRUE(loop.checkArea());

    EXPECT_EQ(loop.classifyPoint(Point2(0.5, 0.5)), 0);
    EXPECT_EQ(loop.classifyPoint(Point2(0.8, 0.5)), 1);
    EXPECT_EQ(loop.classifyPoint(Point2(0.9, 0.5)), 2);

    struct Case {
        Point2 lo, hi;
        int result;
    };
    const Case cases[] = {
        {{0.1, 0.1}, {0.9, 0.9}, 3},  // strictly contains the loop
        {{0.85, 0.1}, {0.95, 0.3}, 2},  // disjoint
        {{0.7, 0.7}, {0.9, 0.9}, 1},  // crosses a corner
        {{0.4, 0.4}, {0.6, 0.6}, 0},  // inside
        {{0.0, 0.1}, {0.19, 0.9}, 2},  // beside it, boxes disjoint
    };
    for (const Case& c : cases) {
        int result = -7;
        const bool notOutside = loop.classifyRange(krLinear::Range2d(c.lo, c.hi), result);
        EXPECT_EQ(result, c.result) << c.lo[0] << " " << c.lo[1];
        EXPECT_EQ(notOutside, c.result != 2);
    }

    // An edge change drops the cached list: a refined edge shows up.
    ShellEdgeTesselation* e0 = loop.getEdge(0);
    ASSERT_NE(e0->refine(e0->getPoint(0), e0->getPoint(1)), nullptr);
    EXPECT_EQ(loop.getNumPoints(), 6);
    EXPECT_EQ(loop.getUVPolyline().size(), 6);
}

// Two edges run along one diagonal, out and back. With shared ends counted once that leaves two
// distinct points, which cannot bound an area.
TEST(ShellBoundaryTesselationTest, TooFewPointsMakeTheLoopInvalid)
{
    EdgeTessShell s(tessKitPerSpan(2));
    for (int i = 0; i < 2; ++i) {
        const Point2 a(0.2, 0.2), b(0.8, 0.8);
        s.add(0, edgeTessTrim(edgeTessKernelSpline(1, {0, 0, 1, 1}, {Point(i ? b : a), Point(i ? a : b)}),
                              edgeTessUV(i ? b : a, i ? a : b), 0));
    }
    ShellBoundaryTesselation& loop = *s.loops[0];
    loop.initEdges();
    // Setting up the edges does not judge the loop. The number of points is known after
    // tesselateEdges(), which here leaves the list empty and the loop invalid.
    EXPECT_TRUE(loop.isValid());
    loop.tesselateEdges();
    EXPECT_EQ(loop.getNumPoints(), 0);
    EXPECT_FALSE(loop.isValid());
}

// imprintPoint() takes a (u, v) position and the end point of the segment it falls on. It either
// reuses that end or splits the segment, and a split on a shared edge has to appear on both faces.
TEST(ShellBoundaryTesselationTest, ImprintPointsSplitSegmentsOnBothFaces)
{
    EdgeTessShell s(tessKitPerSpan(2));
    edgeTessSquare(s, 0);
    edgeTessSquare(s, 1, s.loops[0]->getEdge(0));
    for (auto& loop : s.loops) {
        loop->initEdges();
        loop->tesselateEdges();
    }
    ShellBoundaryTesselation& a = *s.loops[0];
    ShellBoundaryTesselation& b = *s.loops[1];
    ASSERT_EQ(a.getNumPoints(), 5);
    ASSERT_EQ(b.getNumPoints(), 5);
    ASSERT_EQ(a.getPoint(0)->getTwin(), b.getPoint(0));

    // Within 1e-6 of the segment's end: the end itself, nothing inserted.
    BoundaryUVPoint* end = a.getPoint(1);
    EXPECT_EQ(a.imprintPoint(Point2(0.8 - 5e-7, 0.2), end), end);
    EXPECT_EQ(a.getNumPoints(), 5);
    EXPECT_EQ(end->getUV()[0], 0.8 - 5e-7);  // moved onto the imprint

    // The segment now runs from u = 0.2 to 0.8 - 5e-7, so the parameter is 0.15 / 0.5999995, about
    // 0.2500002; the tolerance of 1e-6 below allows for that.
    BoundaryUVPoint* p = a.imprintPoint(Point2(0.35, 0.2), end);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isImprint());
    EXPECT_EQ(a.getNumPoints(), 6);
    EXPECT_EQ(a.getPoint(1), p);
    // Interpolated along the segment, whose end moved by 5e-7.
    EXPECT_NEAR(p->getParameter(), 0.25, 1e-6);
    EXPECT_NEAR(p->getPoint()[0], 0.35, 1e-6);
    // The neighbouring face got the same point on its copy of the edge.
    ASSERT_EQ(b.getNumPoints(), 6);
    ASSERT_NE(p->getTwin(), nullptr);
    EXPECT_EQ(b.getPoint(1), p->getTwin());
    EXPECT_EQ(p->getTwin()->getPoint(), p->getPoint());
    EXPECT_NEAR(p->getTwin()->getUV()[0], 0.35, 1e-6);
    EXPECT_EQ(a.findPointBefore(a.getEdge(0), 0.3), p);
}

TEST(ShellBoundaryTesselationTest, WritesThePointList)
{
    EdgeTessShell s(tessKitPerSpan(2));
    edgeTessSquare(s, 0);
    ShellBoundaryTesselation& loop = *s.loops[0];
    loop.initEdges();
    loop.tesselateEdges();
    for (bool detailed : {false, true}) {
        FILE* f = tmpfile();
        loop.write(f, detailed);
        rewind(f);
        const std::string text = tessReadFile(f);
        fclose(f);
        // With position 0, rfind() can match at the very start alone, so this checks the header as
        // a prefix. The size 5 counts the closing point.
        EXPECT_EQ(text.rfind("tesselation {\n  type { \"curve\" }\n  crv_line_strip {\n    size { 5 }\n", 0), 0u);
        EXPECT_EQ(text.find("0x0x"), std::string::npos);
        EXPECT_NE(text.find(detailed ? "0.200000 0.200000 0 0 ; xyz: 0.20 0.20 0.00 t:0.0000 bndPtr: 0x"
                                     : "0.200000 0.200000 0.000000 0 ; uv: 0.200000 0.200000 bndPtr: 0x"),
                  std::string::npos)
            << text;
    }
}

// When a face already has a working mesh, a point imprinted from its neighbour must also split the
// mesh edge it lands on, or the mesh and the loop would no longer have the same points.
TEST(ShellBoundaryTesselationTest, TwinPointsSplitTheWorkingMeshEdgeTheyLandOn)
{
    EdgeTessShell s(tessKitPerSpan(2));
    edgeTessSquare(s, 0);
    edgeTessSquare(s, 1, s.loops[0]->getEdge(0));
    for (auto& loop : s.loops) {
        loop->initEdges();
        loop->tesselateEdges();
    }
    ShellBoundaryTesselation& a = *s.loops[0];
    ShellBoundaryTesselation& b = *s.loops[1];
    // Face B's mesh so far: one quadrilateral over its loop's corners.
    kr::Reference<tessMeshRegion> region(new tessMeshRegion);
    tessMeshRegion::VertexList verts;
    tessMeshRegion::UVList uvs;
    // The closing point repeats the first, so it is left out. The mesh face is made from the
    // loop's own vertices, which ties its first side to the segment split below.
    for (int i = 0; i + 1 < b.getNumPoints(); ++i) {
        verts.push_back(b.getPoint(i)->getVertex());
        uvs.push_back(b.getPoint(i)->getVertexUV());
    }
    kr::Reference<tessMeshFace> quad = region->createFace(verts, uvs);
    s.faces[1]->setRegion(region);
    ASSERT_EQ(a.getNumPoints(), 5);
    BoundaryUVPoint* p = a.imprintPoint(Point2(0.35, 0.2), a.getPoint(1));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getTwin(), nullptr);
    EXPECT_TRUE(p->getTwin()->isOnMeshEdge());
    EXPECT_EQ(quad->getNumEdges(), 5);
    EXPECT_NE(quad->edgeFrom(p->getTwin()->getVertex()), nullptr);
    EXPECT_FALSE(p->isOnMeshEdge());  // face A has no mesh
    s.faces[1]->setRegion(nullptr);
    quad->unlink();
}

TEST(ShellBoundaryTesselationTest, FaceSurfaceQueries)
{
    EdgeTessShell s(tessKitPerSpan(2));
    ShellFaceTesselation& f = *s.faces[0];
    EXPECT_FALSE(f.isOnUSeam(0.0));
    EXPECT_FALSE(f.isAtUPole(f.getDomain().min()[0]));
    Point p;
    f.evaluatePoint(Point2(0.5, 0.25), p);
    EXPECT_EQ(p, Point(0.5, 0.25, 0));
    // Nearest surface points: straight below a point above the face, and
    // the domain's edge for a point beyond it.
    struct {
        Point at;
        Point2 uv;
    } const nearest[] = {{Point(0.3, 0.6, 2.0), Point2(0.3, 0.6)},
                         {Point(0.7, 0.1, -1.0), Point2(0.7, 0.1)},
                         {Point(0.4, f.getDomain().max()[1] + 3.0, 0.5), Point2(0.4, f.getDomain().max()[1])}};
    for (const auto& c : nearest) {
        Point2 uv(-1, -1);
        ASSERT_TRUE(f.projectPoint(c.at, uv));
        EXPECT_NEAR(uv[0], c.uv[0], 1e-9);
        EXPECT_NEAR(uv[1], c.uv[1], 1e-9);
    }
    ShellFaceTesselation bare;
    Point2 untouched(7, 7);
    EXPECT_FALSE(bare.projectPoint(Point(0, 0, 0), untouched));
    EXPECT_EQ(untouched, Point2(7, 7));
    // mkdtemp() writes the final name into this array, so it must be writable and cannot be a
    // pointer to a literal.
    char dir[] = "/tmp/facewriteXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/face.ag";
    // The answer follows the kernel's writer; the file is made either way.
    f.writeKernelFace(path.c_str());
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // No folder of that name was made, so the file cannot be opened and the answer is certain
    // here, unlike above.
    EXPECT_FALSE(f.writeKernelFace((std::string(dir) + "/missing/face.ag").c_str()));
    unlink(path.c_str());
    rmdir(dir);
}
