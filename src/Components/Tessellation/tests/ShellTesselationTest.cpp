#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GridMesh.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/TessFaceTesselator.h"
#include "Tessellation/TessImprint.h"
#include "Tessellation/TessParameterSampling.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessResults.h"
#include "Tessellation/TessShell.h"
#include "Tessellation/TessSurfaceSample.h"
#include <deque>
#include "TessShellTestKit.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

nux_spline* shellLine(const Point& a, const Point& b, double t0, double t1, int dim)
{
    return tessKitLine(a, b, t0, t1, dim);
}

nux_surface* shellPlane(double tilt) { return tessKitPlane(tilt).toNUX(); }

Point shellOn(const Point2& uv, double tilt) { return Point(uv[0], uv[1], tilt * uv[0]); }

// A loop through the corners in order; edge i runs from corner i to i + 1.
// twins[i] (when not null) makes edge i the reversed twin of that edge:
// its (u, v) curve runs over [-1, 0], the 3D parameter negated.
nux_boundary* shellLoop(const std::vector<Point2>& c, double tilt, const std::vector<nux_tedge*>& twins,
                        std::vector<nux_tedge*>* made, int btype = 0, int shortEdge = -1)
{
    nux_tedge* first = nullptr;
    nux_tedge* last = nullptr;
    for (size_t i = 0; i < c.size(); ++i) {
        const Point2& a = c[i];
        const Point2& b = c[(i + 1) % c.size()];
        nux_tedge* twin = i < twins.size() ? twins[i] : nullptr;
        nux_tedge* te;
        if (twin)
            te = nux_bld_te(nullptr, last, nullptr, nullptr, 0, 1, -1, 0,
                            shellLine(Point(a[0], a[1], 0), Point(b[0], b[1], 0), -1, 0, 2), 0, twin);
        else
        {
            // A short parameter range leaves nothing to refine on that edge (-2:
            // on every edge).
            const double t1 = int(i) == shortEdge || shortEdge == -2 ? 2e-6 : 1.0;
            te = nux_bld_te(nullptr, last, nullptr, shellLine(shellOn(a, tilt), shellOn(b, tilt), 0, t1, 3), 0, 0, -1,
                            0, shellLine(Point(a[0], a[1], 0), Point(b[0], b[1], 0), 0, t1, 2), 0, nullptr);
        }
        if (!first)
            first = te;
        last = te;
        if (made)
            made->push_back(te);
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
}

nux_face* shellFace(double tilt, std::vector<nux_boundary*> loops, nux_face* prev)
{
    for (size_t i = 1; i < loops.size(); ++i) {
        loops[i]->prev = loops[i - 1];
        loops[i]->next = loops[0];
        loops[i - 1]->next = loops[i];
        loops[0]->prev = loops[i];
    }
    nux_face* f = nux_bld_face(nullptr, prev, nullptr, shellPlane(tilt), 0, 0, loops[0]);
    for (nux_boundary* b : loops)
        b->owner = f;
    return f;
}

// Two faces on slightly different planes meeting along v = 0.5; face B's
// loop can be cut down to its shared edge and one more.
struct TwoFaceShell {
    explicit TwoFaceShell(bool degenerateB = false)
    {
        std::vector<nux_tedge*> aEdges;
        nux_boundary* la = shellLoop({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.5}, {0.2, 0.5}}, 0.0, {}, &aEdges);
        faceA = shellFace(0.0, {la}, nullptr);
        shared = aEdges[2];  // (0.8, 0.5) -> (0.2, 0.5)
        nux_boundary* lb = degenerateB ? shellLoop({{0.2, 0.5}, {0.8, 0.5}}, 1e-5, {shared}, nullptr)
                                       : shellLoop({{0.2, 0.5}, {0.8, 0.5}, {0.8, 0.8}, {0.2, 0.8}}, 1e-5,
                                                   {shared}, nullptr);
        faceB = shellFace(1e-5, {lb}, faceA);
        shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, faceA);
        faceA->owner = faceB->owner = shell;
    }
    ~TwoFaceShell() { nux_delete(&shell); }
    nux_shell* shell;
    nux_face* faceA;
    nux_face* faceB;
    nux_tedge* shared;
};

}  // namespace

TEST(ShellTesselationTest, SharedCornersAndEdgesEndIdentical)
{
    TwoFaceShell k;
    ShellTesselation st(k.shell, tessKitPerSpan(3));
    TessKitOutCapture capture(1);
    ASSERT_TRUE(st.compute());
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(st.numFaces(), 2);
    EXPECT_TRUE(st.getTessProperties().isAdaptive());  // a general shell
    ShellBoundaryTesselation* a = st.getFaceTesselation(0)->getLoop(0);
    ShellBoundaryTesselation* b = st.getFaceTesselation(1)->getLoop(0);
    ASSERT_TRUE(a->isValid());
    ASSERT_TRUE(b->isValid());
    ShellEdgeTesselation* ea = a->getEdge(2);
    ShellEdgeTesselation* eb = b->getEdge(0);
    ASSERT_EQ(ea->getTwin(), eb);
    ASSERT_EQ(ea->getNumPoints(), eb->getNumPoints());
    for (auto& p : ea->getPoints()) {
        ASSERT_NE(p->getTwin(), nullptr);
        EXPECT_EQ(p->getTwin()->getPoint(), p->getPoint());
    }
    // The corner (0.8, 0.5): A's right edge ends there, both shared edges
    // and B's right edge meet it; all at one position now.
    const Point corner = ea->getFirstPoint()->getPoint();
    EXPECT_EQ(a->getEdge(1)->getLastPoint()->getPoint(), corner);
    EXPECT_EQ(eb->getLastPoint()->getPoint(), corner);
    EXPECT_EQ(b->getEdge(1)->getFirstPoint()->getPoint(), corner);
    EXPECT_GT(corner[2], 0.0);
    EXPECT_LT(corner[2], 8e-6);
    // Kernel records keep what the document stored.
    EXPECT_EQ(k.faceB->ob->te0->revedge, 1);
}

TEST(ShellTesselationTest, SingleSurfaceKeepsFixedSamplingAndOneFaceGivesOneRecord)
{
    std::vector<nux_tedge*> edges;
    nux_boundary* loop = shellLoop({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}, 0.0, {}, &edges);
    nux_face* face = shellFace(0.0, {loop}, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    face->owner = shell;
    {
        ShellTesselation st(shell, tessKitPerSpan(3));
        st.setIsSurface(true);
        ASSERT_TRUE(st.compute());
        ASSERT_EQ(st.numFaces(), 1);
        EXPECT_FALSE(st.getTessProperties().isAdaptive());
        ShellBoundaryTesselation* l = st.getFaceTesselation(0)->getLoop(0);
        EXPECT_EQ(l->getNumPoints(), 4 * 2 + 1);  // three samples an edge
    }
    nux_delete(&shell);
}

TEST(ShellTesselationTest, InvalidLoopLosesItsTwinLinks)
{
    TwoFaceShell k(true);
    ShellTesselation st(k.shell, tessKitPerSpan(2));
    TessKitOutCapture capture(1);
    ASSERT_TRUE(st.compute());
    ShellBoundaryTesselation* a = st.getFaceTesselation(0)->getLoop(0);
    ShellBoundaryTesselation* b = st.getFaceTesselation(1)->getLoop(0);
    EXPECT_TRUE(a->isValid());
    EXPECT_FALSE(b->isValid());
    EXPECT_NE(capture.text().find("Face 2 of 2: A boundary self intersects and is being marked invalid.\n"),
              std::string::npos)
        << capture.text();
    for (auto& p : a->getEdge(2)->getPoints())
        EXPECT_EQ(p->getTwin(), nullptr);
}

TEST(ShellFaceTesselationTest, HolesCutPointsAndBoxesOutOfTheFace)
{
    std::vector<nux_tedge*> edges;
    nux_boundary* outer = shellLoop({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 0.0, {}, &edges);
    nux_boundary* hole = shellLoop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}}, 0.0, {}, &edges, 1);
    nux_face* face = shellFace(0.0, {outer, hole}, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    face->owner = shell;
    {
        ShellTesselation st(shell, tessKitPerSpan(2));
        st.setIsSurface(true);
        TessKitOutCapture capture(1);
        ASSERT_TRUE(st.compute());
        EXPECT_EQ(capture.text(), "");
        ShellFaceTesselation* f = st.getFaceTesselation(0);
        ASSERT_EQ(f->getNumLoops(), 2);
        EXPECT_EQ(f->classifyPoint(Point2(0.2, 0.2)), 0);
        EXPECT_EQ(f->classifyPoint(Point2(0.5, 0.5)), 2);  // in the hole
        EXPECT_EQ(f->classifyPoint(Point2(0.6, 0.5)), 1);  // on the hole
        EXPECT_EQ(f->classifyPoint(Point2(0.95, 0.5)), 2);
        struct Case {
            Point2 lo, hi;
            boxBoundaryClassifyType c;
        };
        const Case cases[] = {
            {{0.3, 0.3}, {0.7, 0.7}, boxContainsLoop},
            {{0.45, 0.45}, {0.55, 0.55}, boxOutside},
            {{0.15, 0.15}, {0.3, 0.3}, boxInside},
            {{0.5, 0.5}, {0.7, 0.7}, boxCrossing},
            {{0.0, 0.0}, {1.0, 1.0}, boxContainsLoop},
        };
        for (const Case& c : cases)
            EXPECT_EQ(f->classifyRange(krLinear::Range2d(c.lo, c.hi)), c.c) << c.lo[0];
    }
    nux_delete(&shell);
}

TEST(ShellFaceTesselationTest, HoleOutsideTheOuterLoopIsReported)
{
    std::vector<nux_tedge*> edges;
    // The hole lies inside the triangle's box but beyond its long side.
    nux_boundary* outer = shellLoop({{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}}, 0.0, {}, &edges);
    nux_boundary* hole = shellLoop({{0.7, 0.7}, {0.7, 0.8}, {0.8, 0.8}, {0.8, 0.7}}, 0.0, {}, &edges, 1);
    nux_face* face = shellFace(0.0, {outer, hole}, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    face->owner = shell;
    {
        ShellTesselation st(shell, tessKitPerSpan(2));
        st.setIsSurface(true);
        TessKitOutCapture capture(1);
        ASSERT_TRUE(st.compute());
        EXPECT_NE(capture.text().find("Face 1 of 1: Inner tessellated boundary is outside tessellated outer "
                                      "boundary.\n"),
                  std::string::npos)
            << capture.text();
        // Five refinements of the outer loop were tried; nothing is marked.
        EXPECT_TRUE(st.getFaceTesselation(0)->getLoop(1)->isValid());
        EXPECT_EQ(st.getFaceTesselation(0)->getLoop(0)->getNumPoints(), 4 + 5);
    }
    nux_delete(&shell);
}

TEST(ShellFaceTesselationTest, SurfaceIsCutToTheLoopBoxNearTheKnots)
{
    std::vector<nux_tedge*> edges;
    nux_boundary* loop = shellLoop({{0.5, 0.2}, {0.8, 0.2}, {0.8, 0.99995}, {0.5, 0.99995}}, 0.0, {}, &edges);
    nux_face* face = shellFace(0.0, {loop}, nullptr);
    {
        ShellFaceTesselation f(nullptr, face);
        const krLinear::Range2d& d = f.getDomain();
        // The knots 0 and 1 lie far below / above u: a thousandth of the way.
        EXPECT_NEAR(d.min()[0], 0.4995, 1e-12);
        EXPECT_NEAR(d.max()[0], 0.8002, 1e-12);
        EXPECT_NEAR(d.min()[1], 0.1998, 1e-12);
        // The knot 1 lies within 1e-4 above v: taken as it is.
        EXPECT_NEAR(d.max()[1], 1.0, 1e-12);
        double lo, hi;
        f.getSurface()->getUDomain(lo, hi);
        EXPECT_NEAR(lo, 0.4995, 1e-12);
        Point p;
        krLinear::Normal n;
        f.evaluatePointNormal(Point2(0.6, 0.5), p, n);
        EXPECT_NEAR(p[0], 0.6, 1e-12);
        EXPECT_NEAR(n[2], 1.0, 1e-12);
    }
    nux_db_face(&face);
}

namespace {

// A one-face shell over a loop, tessellated, and a quad tree of hand-made
// quads whose samples take their relation from the face.
struct ImprintFixture {
    explicit ImprintFixture(const std::vector<Point2>& loopCorners)
    {
        std::vector<nux_tedge*> edges;
        nux_face* face = shellFace(0.0, {shellLoop(loopCorners, 0.0, {}, &edges)}, nullptr);
        shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
        face->owner = shell;
        st = new ShellTesselation(shell, tessKitPerSpan(2));
        st->setIsSurface(true);
        st->compute();
        f = st->getFaceTesselation(0);
    }
    ~ImprintFixture()
    {
        delete st;
        nux_delete(&shell);
    }
    SurfaceSample* sample(double u, double v)
    {
        samples.emplace_back();
        SurfaceSample* s = &samples.back();
        s->uv.set(u, v);
        s->classification = f->classifyPoint(s->uv);
        return s;
    }
    SurfaceQuad* quad(SurfaceSample* a, SurfaceSample* b, SurfaceSample* c, SurfaceSample* d)
    {
        quads.emplace_back();
        SurfaceQuad* q = &quads.back();
        q->setSamples(a, b, c, d);
        q->setClassification(f->classifyRange(q->getUVBBox()));
        return q;
    }
    SurfaceQuad* leaf(double u0, double v0, double u1, double v1)
    {
        return quad(sample(u0, v0), sample(u1, v0), sample(u0, v1), sample(u1, v1));
    }
    nux_shell* shell;
    ShellTesselation* st;
    ShellFaceTesselation* f;
    std::deque<SurfaceSample> samples;
    std::deque<SurfaceQuad> quads;
};

const std::vector<Point2> kImprintSquare = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};

}  // namespace

TEST(ShellImprintTest, InteriorQuadsGiveSidesAndADiagonalOnlyWithoutHangingSamples)
{
    ImprintFixture fx(kImprintSquare);
    SurfaceQuad* q = fx.leaf(0.3, 0.3, 0.6, 0.6);
    ASSERT_EQ(q->getClassification(), boxInside);
    tessImprintQuads imprint;
    imprint.initialize(q, fx.f);
    EXPECT_EQ(imprint.imprint(4), 4);
    EXPECT_EQ(imprint.getImprintedLines().size(), 5);  // four sides and the diagonal

    // Split into four; one child split again leaves hanging samples on the
    // sides of its two neighbours.
    ImprintFixture fy(kImprintSquare);
    SurfaceSample* g[3][3];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            g[i][j] = fy.sample(0.3 + 0.15 * i, 0.3 + 0.15 * j);
    SurfaceQuad* root = fy.quad(g[0][0], g[2][0], g[0][2], g[2][2]);
    SurfaceQuad* c[4] = {fy.quad(g[0][0], g[1][0], g[0][1], g[1][1]), fy.quad(g[1][0], g[2][0], g[1][1], g[2][1]),
                         fy.quad(g[0][1], g[1][1], g[0][2], g[1][2]), fy.quad(g[1][1], g[2][1], g[1][2], g[2][2])};
    root->setSubQuads(c[0], c[1], c[2], c[3]);
    for (SurfaceQuad* k : c)
        k->setParent(root);
    SurfaceSample* h[3][3];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            h[i][j] = (i % 2 == 0 && j % 2 == 0) ? g[i / 2][j / 2] : fy.sample(0.3 + 0.075 * i, 0.3 + 0.075 * j);
    SurfaceQuad* gc[4] = {fy.quad(h[0][0], h[1][0], h[0][1], h[1][1]), fy.quad(h[1][0], h[2][0], h[1][1], h[2][1]),
                          fy.quad(h[0][1], h[1][1], h[0][2], h[1][2]), fy.quad(h[1][1], h[2][1], h[1][2], h[2][2])};
    c[0]->setSubQuads(gc[0], gc[1], gc[2], gc[3]);
    for (SurfaceQuad* k : gc)
        k->setParent(c[0]);
    tessImprintQuads split;
    split.initialize(root, fy.f);
    split.imprint(0);
    int diagonals = 0;
    for (const ImprintedLine& l : split.getImprintedLines())
        if (l.from.uv[0] != l.to.uv[0] && l.from.uv[1] != l.to.uv[1])
            ++diagonals;
    // The four grandchildren and the far child; not the two children with
    // hanging samples on a side.
    EXPECT_EQ(diagonals, 5);
}

TEST(ShellImprintTest, SidesAreCutAtTheBoundary)
{
    struct Case {
        const char* name;
        std::vector<Point2> loop;
        double u0, v0, u1, v1;
        bool pole;
        int lines;
    };
    const Case cases[] = {
        // Both ends and the middle outside: nothing.
        {"outside", kImprintSquare, 0.85, 0.3, 0.95, 0.6, false, 0},
        // Two u sides cut at u = 0.8 and the inner v side.
        {"crossing", kImprintSquare, 0.5, 0.3, 1.0, 0.6, false, 3},
        // The sides at a pole sample are never imprinted.
        {"pole", kImprintSquare, 0.5, 0.3, 1.0, 0.6, true, 1},
        // The lower u side meets the slanted top at about 160.4 degrees.
        {"grazing", {{0.2, 0.2}, {0.9, 0.2}, {0.9, 0.45}, {0.2, 0.7}}, 0.5, 0.5, 1.2, 0.9, false, 1},
    };
    for (const Case& c : cases) {
        ImprintFixture fx(c.loop);
        SurfaceQuad* q = fx.leaf(c.u0, c.v0, c.u1, c.v1);
        if (c.pole)
            q->getSample(0)->setUPole();
        tessImprintQuads imprint;
        imprint.initialize(q, fx.f);
        imprint.imprint(0);
        EXPECT_EQ(imprint.getImprintedLines().size(), c.lines) << c.name;
        for (const ImprintedLine& l : imprint.getImprintedLines()) {
            EXPECT_TRUE(l.from.sample || l.from.boundaryPoint) << c.name;
            EXPECT_TRUE(l.to.sample || l.to.boundaryPoint) << c.name;
        }
    }
}

TEST(ShellImprintTest, LinesHoldTheirBoundaryPointsAcrossEdgeChanges)
{
    ImprintFixture fx(kImprintSquare);
    SurfaceQuad* q = fx.leaf(0.5, 0.3, 1.0, 0.6);
    tessImprintQuads imprint;
    imprint.initialize(q, fx.f);
    imprint.imprint(0);
    ShellBoundaryTesselation* loop = fx.f->getLoop(0);
    ASSERT_EQ(loop->getNumPoints(), 5 + 2);
    int boundaryEnds = 0;
    for (const ImprintedLine& l : imprint.getImprintedLines())
        if (l.to.boundaryPoint) {
            ++boundaryEnds;
            EXPECT_TRUE(l.to.boundaryPoint->isImprint());
            EXPECT_NEAR(l.to.boundaryPoint->getUV()[0], 0.8, 1e-12);
        }
    EXPECT_EQ(boundaryEnds, 2);
    // An edge change rebuilds the loop from its edges; the imprinted points
    // leave the loop's list but the lines still hold them.
    ShellEdgeTesselation* bottom = loop->getEdge(0);
    ASSERT_NE(bottom->refine(bottom->getPoint(0), bottom->getPoint(1)), nullptr);
    EXPECT_EQ(loop->getNumPoints(), 6);
    for (const ImprintedLine& l : imprint.getImprintedLines())
        if (l.to.boundaryPoint)
            EXPECT_NEAR(l.to.boundaryPoint->getUV()[0], 0.8, 1e-12);
}

TEST(ShellFaceTesselationTest, HoleOutsideIsReportedEvenWhenNothingCanBeRefined)
{
    std::vector<nux_tedge*> edges;
    nux_boundary* outer = shellLoop({{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}}, 0.0, {}, &edges, 0, 1);
    nux_boundary* hole = shellLoop({{0.7, 0.7}, {0.7, 0.8}, {0.8, 0.8}, {0.8, 0.7}}, 0.0, {}, &edges, 1);
    nux_face* face = shellFace(0.0, {outer, hole}, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    face->owner = shell;
    {
        ShellTesselation st(shell, tessKitPerSpan(2));
        st.setIsSurface(true);
        TessKitOutCapture capture(1);
        ASSERT_TRUE(st.compute());
        EXPECT_NE(capture.text().find("Inner tessellated boundary is outside tessellated outer boundary."),
                  std::string::npos)
            << capture.text();
        EXPECT_EQ(st.getFaceTesselation(0)->getLoop(0)->getNumPoints(), 4);
    }
    nux_delete(&shell);
}

TEST(ShellTesselationTest, DebugFilesGoToTheNamedFolderOnly)
{
    TwoFaceShell k;
    ShellTesselation st(k.shell, tessKitPerSpan(2));
    ASSERT_TRUE(st.compute());
    char dir[] = "/tmp/tessdebugXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const char* names[] = {"tess_boundary_1_2d.tt", "tess_boundary_1_3d.tt", "tess_boundary_1_2d.ag",
                           "tess_face_1_3d.ag"};
    unsetenv("KR_TESS_DEBUG_DIR");
    st.writeDebugFiles();
    for (const char* n : names)
        EXPECT_NE(access(n, F_OK), 0) << n;  // nothing in the current folder
    setenv("KR_TESS_DEBUG_DIR", dir, 1);
    st.writeDebugFiles();
    unsetenv("KR_TESS_DEBUG_DIR");
    const std::string uv = tessReadFile(std::string(dir) + "/tess_boundary_1_2d.tt");
    EXPECT_EQ(uv.rfind("tesselation {\n", 0), 0u);
    EXPECT_EQ(uv.find("0x0x"), std::string::npos);
    // The last face's shared edge: its mapped curve and its twin's.
    const std::string twins = std::string(dir) + "/tess_face_twins.ag";
    EXPECT_FALSE(tessReadFile(twins).empty());
    unlink(twins.c_str());
    // Every edge of a face has a 3D edge, so its mapped curves follow the face.
    const std::string alone = std::string(dir) + "/alone.ag";
    FILE* fp = std::fopen(alone.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    nux_write(k.faceA, fp);
    std::fclose(fp);
    EXPECT_GT(tessReadFile(std::string(dir) + "/tess_face_0_2d.ag").size(), tessReadFile(alone).size());
    unlink(alone.c_str());
    for (int face = 0; face < 2; ++face)
        for (const char* pattern : {"tess_boundary_%d_2d.tt", "tess_boundary_%d_3d.tt", "tess_boundary_%d_2d.ag",
                                    "tess_face_%d_3d.ag", "tess_face_%d_2d.ag"}) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, face);
            const std::string path = std::string(dir) + "/" + name;
            EXPECT_EQ(access(path.c_str(), F_OK), 0) << name;
            unlink(path.c_str());
        }
    rmdir(dir);
}

TEST(ShellTesselationTest, PoleEdgesRunForwardWithoutTouchingTheKernelEdge)
{
    std::vector<nux_tedge*> edges;
    nux_boundary* loop = shellLoop({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}, 0.0, {}, &edges);
    // The last edge loses its 3D curve and runs reversed: a pole edge.
    nux_delete(&edges[3]->edge);
    edges[3]->edge = nullptr;
    edges[3]->revedge = 1;
    nux_face* face = shellFace(0.0, {loop}, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    face->owner = shell;
    {
        ShellTesselation st(shell, tessKitPerSpan(2));
        st.setIsSurface(true);
        ASSERT_TRUE(st.compute());
        ShellEdgeTesselation* pole = st.getFaceTesselation(0)->getLoop(0)->getEdge(3);
        EXPECT_TRUE(pole->isPole());
        EXPECT_FALSE(pole->isReversed());
        EXPECT_EQ(pole->getNumPoints(), 2);
    }
    EXPECT_EQ(edges[3]->revedge, 1);
    nux_delete(&shell);
}

namespace {

// Vertices carrying (u, v) in the channel "grid".
struct ParamPoints {
    explicit ParamPoints(const std::vector<Point2>& uvs)
    {
        std::vector<krGeom::MeshVertex> v(uvs.size());
        for (auto& p : v)
            p.set(9.0f, 9.0f, 9.0f);
        mesh.copyVertices(int32_t(v.size()), v.data());
        krGeom::MeshUV* w = mesh.allocAttributes("grid", 2)->asMeshUV();
        for (size_t i = 0; i < uvs.size(); ++i)
            w[i].set(float(uvs[i][0]), float(uvs[i][1]));
    }
    // (u, v, z) as the float channel holds them.
    static Point on(double u, double v, double z = 0) { return Point(float(u), float(v), float(z)); }
    Point at(int i) const
    {
        const krGeom::MeshVertex& v = mesh.getVertices()[i];
        return Point(v.x, v.y, v.z);
    }
    krGeom::PointMesh mesh;
};

}  // namespace

TEST(TessParameterSamplingTest, SurfacesEvaluateEveryVertexAndMarkTheDomain)
{
    // S(u, v) = (u, v, 0.5 u) over [0, 1]^2; (1.5, 0.5) lies beyond it.
    const krNUX::nuxCompactSurface plane = tessKitPlane(0.5);
    ParamPoints p({{0.25, 0.5}, {1.5, 0.5}, {1.0, 0.0}});
    krGeom::BitVector bits;
    sampleSurface(plane, p.mesh, "grid", true, true, &bits);
    EXPECT_EQ(p.at(0), Point(0.25, 0.5, 0.125));
    EXPECT_NE(p.at(1), Point(9, 9, 9));  // evaluated all the same
    ASSERT_EQ(bits.size(), 3);
    EXPECT_TRUE(bits.isBitSet(0));
    EXPECT_FALSE(bits.isBitSet(1));
    EXPECT_TRUE(bits.isBitSet(2));  // the domain's corner is in it
    // Flipped: the normal points against (-0.5, 0, 1).
    const krGeom::MeshNormal& n = p.mesh.getNormals()[0];
    EXPECT_GT(n.x, 0.0f);
    EXPECT_LT(n.z, 0.0f);

    // The kernel form agrees; a null surface leaves the points alone.
    ParamPoints q({{0.25, 0.5}});
    nux_surface* k = plane.toNUX();
    sampleSurface(k, q.mesh, "grid", false, false, nullptr);
    EXPECT_EQ(q.at(0), Point(0.25, 0.5, 0.125));
    EXPECT_EQ(q.mesh.getNormals(), nullptr);
    nux_delete(&k);
    ParamPoints r({{0.25, 0.5}});
    sampleSurface(static_cast<const nux_surface*>(nullptr), r.mesh, "grid", true, false, nullptr);
    EXPECT_EQ(r.at(0), Point(9, 9, 9));
}

TEST(TessParameterSamplingTest, FacesPlaceOnlyWhatLiesInTheTrimmedRegion)
{
    // Face A: [0.2, 0.8] x [0.2, 0.5]; face B above it up to v = 0.8.
    TwoFaceShell k;
    // (0.5, 0.5) lies on A's shared edge exactly, also as a float.
    ParamPoints p({{0.5, 0.3}, {0.5, 0.7}, {0.1, 0.1}, {0.5, 0.5}});
    krGeom::BitVector bits;
    EXPECT_EQ(sampleFace(k.faceA, p.mesh, "grid", true, false, &bits), 2);
    EXPECT_EQ(p.at(0), ParamPoints::on(0.5, 0.3));
    EXPECT_EQ(p.at(1), Point(0, 0, 0));
    EXPECT_EQ(p.mesh.getNormals()[1].z, -1.0f);
    EXPECT_EQ(p.at(3), ParamPoints::on(0.5, 0.5));  // on the trim counts as in
    EXPECT_TRUE(bits.isBitSet(0));
    EXPECT_FALSE(bits.isBitSet(1));
    EXPECT_FALSE(bits.isBitSet(2));
    EXPECT_TRUE(bits.isBitSet(3));

    // Without bits every vertex is evaluated.
    ParamPoints all({{0.5, 0.7}, {0.1, 0.1}});
    EXPECT_EQ(sampleFace(k.faceA, all.mesh, "grid", false, false, nullptr), 2);
    EXPECT_EQ(all.at(0), ParamPoints::on(0.5, 0.7));

    // A face outside a shell asks the faces of its ring: B's region counts.
    k.faceA->owner = k.faceB->owner = nullptr;
    ParamPoints ring({{0.5, 0.7}, {0.1, 0.1}});
    EXPECT_EQ(sampleFace(k.faceA, ring.mesh, "grid", false, false, &bits), 1);
    EXPECT_TRUE(bits.isBitSet(0));
    EXPECT_EQ(ring.at(0), ParamPoints::on(0.5, 0.7));  // on A's own surface
    k.faceA->owner = k.faceB->owner = k.shell;

    EXPECT_EQ(sampleFace(nullptr, p.mesh, "grid", false, false, &bits), 0);
}

TEST(TessParameterSamplingTest, MeshGridsTakeTheLargestCoveringTriangle)
{
    // A large triangle at z = 1 and a small one at z = 2 over its corner.
    const krGeom::MeshVertex v[6] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 2}, {0.5f, 0, 2}, {0, 0.5f, 2}};
    const krGeom::MeshUV uv[6] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {0.5f, 0}, {0, 0.5f}};
    const krGeom::MeshNormal nm[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    krGeom::CompactMesh source(6, v, nm, uv);
    source.resizeTriangleArray(2);
    source.getTriangles()[0] = krGeom::MeshTriangle{{3, 4, 5}};
    source.getTriangles()[1] = krGeom::MeshTriangle{{0, 1, 2}};
    std::vector<krGeom::MeshVertex> start(16, krGeom::MeshVertex{9, 9, 9});
    krGeom::GridMesh grid(4, 4, start.data());
    krGeom::BitVector covered;
    const int n = sampleMesh(&source, grid, "uvs", true, true, &covered);
    EXPECT_GE(n, 6);
    EXPECT_EQ(covered.numSet(), n);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int k = grid.vertexNum(i, j);
            const krGeom::MeshVertex& g = grid.getVertices()[k];
            if (i + j <= 2) {
                ASSERT_TRUE(covered.isBitSet(k)) << i << " " << j;
                EXPECT_EQ(g.z, 1.0f);
                EXPECT_NEAR(g.x, (i + 0.5f) / 4, 1e-6);
                EXPECT_EQ(grid.getNormals()[k].z, -1.0f);
            } else if (!covered.isBitSet(k)) {
                EXPECT_EQ(g.z, 9.0f);
            }
        }

    // Triangles without area in parameter space place nothing.
    const krGeom::MeshUV flat[6] = {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 1}, {0, 0.5f}};
    krGeom::CompactMesh thin(6, v, nm, flat);
    thin.resizeTriangleArray(2);
    thin.getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
    thin.getTriangles()[1] = krGeom::MeshTriangle{{3, 4, 5}};
    krGeom::GridMesh untouched(4, 4, start.data());
    EXPECT_EQ(sampleMesh(&thin, untouched, "uvs", false, false, &covered), 0);
    EXPECT_EQ(covered.numSet(), 0);
    EXPECT_EQ(untouched.getVertices()[5].z, 9.0f);
    // No UVs on the source: nothing to sample by.
    krGeom::CompactMesh bare(6, v);
    EXPECT_EQ(sampleMesh(&bare, untouched, "uvs", false, false, nullptr), 0);
}

namespace {

// A one-face shell over the square [0.2, 0.8]^2 of the plane z = 0.
struct OneFaceShell {
    explicit OneFaceShell(int flip = 0)
    {
        nux_boundary* loop = shellLoop({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}, 0.0, {}, nullptr);
        face = shellFace(0.0, {loop}, nullptr);
        face->flipnorm = flip;
        shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
        face->owner = shell;
    }
    ~OneFaceShell() { nux_delete(&shell); }
    nux_shell* shell;
    nux_face* face;
};

// Twice the signed (u, v) area of each triangle.
std::vector<double> shellUVAreas(const krGeom::CompactMesh& m)
{
    std::vector<double> out;
    for (int t = 0; t < m.getNumTriangles(); ++t) {
        const krGeom::MeshUV* w = m.getUVs();
        const int* v = m.getTriangles()[t].v;
        out.push_back((w[v[1]].u - w[v[0]].u) * (w[v[2]].v - w[v[0]].v) -
                      (w[v[2]].u - w[v[0]].u) * (w[v[1]].v - w[v[0]].v));
    }
    return out;
}

// The 3D positions of a mesh's vertices on the line v = 0.5 in (u, v).
std::set<std::vector<float>> shellSeamPoints(const krGeom::CompactMesh& m)
{
    std::set<std::vector<float>> out;
    for (int i = 0; i < m.getNumVertices(); ++i)
        if (std::fabs(m.getUVs()[i].v - 0.5f) < 1e-6f) {
            const krGeom::MeshVertex& p = m.getVertices()[i];
            out.insert({p.x, p.y, p.z});
        }
    return out;
}

TessellationProperties shellMeshSettings(bool adaptive)
{
    TessellationProperties p = tessKitPerSpan(4);
    p.setIsAdaptive(adaptive);
    p.setChordalDeviation(0.01);
    p.setMaxChordLength(0.2);
    p.setGenerateStrips(false);
    return p;
}

}  // namespace

TEST(TessFaceTesselatorTest, FaceMeshesNumberBoundaryPointsThenInsideSamples)
{
    for (bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "fixed");
        OneFaceShell k;
        ShellTesselation st(k.shell, shellMeshSettings(adaptive));
        ASSERT_TRUE(st.compute());
        ShellFaceTesselation* face = st.getFaceTesselation(0);
        tessFaceTesselator f(face, shellMeshSettings(adaptive), 25);
        ASSERT_TRUE(f.tesselateFaceAndImprint(0, 1));
        SurfaceQuad* tree = f.getQuadTree();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(f.getGridSizeU() > 0, !adaptive);
        // A second call changes nothing.
        EXPECT_FALSE(f.tesselateFaceAndImprint(0, 1));
        EXPECT_EQ(f.getQuadTree(), tree);

        TessFaceToCompactMeshTriangulator tri;
        krGeom::CompactMesh mesh;
        ASSERT_TRUE(f.computeFaceTriangulation(0, 1, mesh, tri));
        const int boundary = face->getLoop(0)->getNumPoints() - 1;
        EXPECT_EQ(tri.getNumBoundaryPoints(), boundary);
        EXPECT_GT(tri.getNumSamples(), 0);
        EXPECT_EQ(mesh.getNumVertices(), boundary + tri.getNumSamples());
        // The first vertices are the loop's points in loop order.
        for (int i = 0; i < boundary; ++i) {
            const krLinear::Point2& uv = face->getLoop(0)->getPoint(i)->getUV();
            EXPECT_EQ(mesh.getUVs()[i].u, float(uv[0]));
            EXPECT_EQ(mesh.getUVs()[i].v, float(uv[1]));
        }
        // Inside samples only: every vertex lies in the square, and the
        // triangles cover it once, all wound counter-clockwise.
        double area = 0;
        for (double a : shellUVAreas(mesh)) {
            EXPECT_GT(a, 0.0);
            area += a / 2;
        }
        EXPECT_NEAR(area, 0.36, 1e-5);
        for (int i = 0; i < mesh.getNumVertices(); ++i) {
            EXPECT_GE(mesh.getUVs()[i].u, 0.2f - 1e-6f);
            EXPECT_LE(mesh.getUVs()[i].u, 0.8f + 1e-6f);
        }
        f.freeQuadTree();
        EXPECT_EQ(f.getQuadTree(), nullptr);
    }
}

// Seeded bicubic faces of 2 x 2 spans bounded by their border curves,
// meshed by the face tessellator at a chordal deviation of 0.01: every
// triangle centre and edge middle lies within it of the surface, inside
// samples joined to the loop's points included, and the loop's chords
// split where points are imprinted on them.
TEST(TessFaceTesselatorTest, TrianglesOfBicubicFacesHoldTheDeviation)
{
    unsigned seed = 26u;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(testing::Message() << "face " << n);
        Point cv[5][5];
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                cv[i][j] = Point(i / 4.0 + 0.05 * (2 * next() - 1), j / 4.0 + 0.05 * (2 * next() - 1),
                                 0.6 * (2 * next() - 1));
        krNUX::nuxCompactSurface surface;
        surface.initialize(2, 2, 3, 3, 0, 0, 3, false);
        for (int k = 0; k < 9; ++k)
            surface.knotU(k - 3) = surface.knotV(k - 3) = knots[k];
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                for (int d = 0; d < 3; ++d)
                    surface.CV(i, j)[d] = cv[i][j][d];
        surface.modified();
        // The border, counter-clockwise in (u, v): each edge's curve is the
        // surface's border row of control points.
        const Point2 corner[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        auto border = [&](int e, int i) {
            return e == 0 ? cv[i][0] : e == 1 ? cv[4][i] : e == 2 ? cv[4 - i][4] : cv[0][4 - i];
        };
        nux_tedge* last = nullptr;
        nux_tedge* first = nullptr;
        for (int e = 0; e < 4; ++e) {
            krNUX::nuxCompactSpline c;
            c.initialize(2, 3, 0, 3, false);
            for (int k = 0; k < 9; ++k)
                c.knot(k - 3) = knots[k];
            for (int i = 0; i < 5; ++i)
                for (int d = 0; d < 3; ++d)
                    c.CV(i)[d] = border(e, i)[d];
            c.modified();
            const Point2 &a = corner[e], &b = corner[(e + 1) % 4];
            last = nux_bld_te(nullptr, last, nullptr, c.toNUX(), 0, 0, -1, 0,
                              shellLine(Point(a[0], a[1], 0), Point(b[0], b[1], 0), 0, 1, 2), 0, nullptr);
            if (!first)
                first = last;
        }
        nux_boundary* loop = nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
        nux_face* face = nux_bld_face(nullptr, nullptr, nullptr, surface.toNUX(), 0, 0, loop);
        loop->owner = face;
        nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
        face->owner = shell;

        TessellationProperties p;
        p.setIsAdaptive(true);
        p.setChordalDeviation(0.01);
        p.setGenerateStrips(false);
        TesselateShell tess(shell, p);
        ASSERT_TRUE(tess.compute());
        ASSERT_EQ(tess.getNumFaces(), 1);
        const krGeom::CompactMesh* mesh = tess.getMesh(0, false);
        ASSERT_NE(mesh, nullptr);
        ASSERT_GT(mesh->getNumTriangles(), 0);
        const double dom[4] = {0, 1, 0, 1};
        // Slack for the mesh's float coordinates only.
        EXPECT_LE(tessKitMeshDeviation(surface, *mesh, dom), 0.01 + 1e-6);
        // The loop keeps its points, and the face is covered once.
        double area = 0.0;
        EXPECT_EQ(tessKitBrokenEdges(*mesh, dom, area), 0);
        EXPECT_NEAR(area, 1.0, 1e-5);
        nux_delete(&shell);
    }
}

TEST(TessFaceTesselatorTest, FlippedFacesWindTheOtherWay)
{
    std::vector<double> areas[2];
    for (int flip : {0, 1}) {
        OneFaceShell k(flip);
        TesselateShell shell(k.shell, shellMeshSettings(false));
        ASSERT_TRUE(shell.compute());
        ASSERT_EQ(shell.getNumFaces(), 1);
        areas[flip] = shellUVAreas(*shell.getMesh(0, false));
    }
    ASSERT_FALSE(areas[0].empty());
    ASSERT_EQ(areas[0].size(), areas[1].size());
    for (size_t t = 0; t < areas[0].size(); ++t)
        EXPECT_NEAR(areas[1][t], -areas[0][t], 1e-7);
}

TEST(TessFaceTesselatorTest, FailuresWarnAndLeaveTheMeshEmpty)
{
    TessKitOutCapture capture(1);
    // No surface to sample: a warning, no quadtree, nothing triangulated.
    ShellFaceTesselation bare;
    tessFaceTesselator f(&bare, shellMeshSettings(true), 25);
    EXPECT_FALSE(f.tesselateFaceAndImprint(2, 5));
    EXPECT_EQ(f.getQuadTree(), nullptr);
    EXPECT_FALSE(f.isTessellated());
    EXPECT_FALSE(f.tesselateFaceAndImprint(2, 5));  // no second warning
    TessFaceToCompactMeshTriangulator tri;
    krGeom::CompactMesh mesh;
    EXPECT_FALSE(f.computeFaceTriangulation(2, 5, mesh, tri));
    EXPECT_EQ(mesh.getNumVertices(), 0);
    EXPECT_EQ(capture.text(), "Warning: Surface sampling failed on face 3 of 5\n"
                              "Warning: CDT failed on face 3 of 5 due to zero boundaries\n");

    // An outer loop marked invalid that still has its points is meshed after
    // a warning.
    {
        OneFaceShell k;
        ShellTesselation st(k.shell, shellMeshSettings(false));
        st.compute();
        st.getFaceTesselation(0)->getLoop(0)->setInvalid();
        tessFaceTesselator g(st.getFaceTesselation(0), shellMeshSettings(false), 25);
        ASSERT_TRUE(g.tesselateFaceAndImprint(0, 1));
        krGeom::CompactMesh meshed;
        EXPECT_TRUE(g.computeFaceTriangulation(0, 1, meshed, tri));
        EXPECT_GT(meshed.getNumTriangles(), 0);
        EXPECT_NE(capture.text().find("Warning: CDT on face 1 of 1 with a bad outer boundary\n"), std::string::npos);
    }

    // An outer loop of two points that no refinement can mend.
    nux_boundary* two = shellLoop({{0.2, 0.5}, {0.8, 0.5}}, 0.0, {}, nullptr, 0, -2);
    nux_face* face = shellFace(0.0, {two}, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
    face->owner = shell;
    {
        // Sampled as one surface, each edge gives its two ends alone.
        ShellTesselation st(shell, tessKitPerSpan(1));
        st.setIsSurface(true);
        st.compute();
        EXPECT_FALSE(st.getFaceTesselation(0)->getLoop(0)->isValid());
        tessFaceTesselator g(st.getFaceTesselation(0), shellMeshSettings(false), 25);
        EXPECT_FALSE(g.computeFaceTriangulation(1, 2, mesh, tri));
        EXPECT_NE(capture.text().find("Warning: CDT failed on face 2 of 2 due to bad outer boundary\n"),
                  std::string::npos)
            << capture.text();
        EXPECT_EQ(mesh.getNumVertices(), 0);
    }
    nux_delete(&shell);
}

TEST(TessShellTest, SharedEdgesCarryTheSamePointsInBothMeshes)
{
    for (bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "fixed");
        TwoFaceShell k;
        TesselateShell shell(k.shell, shellMeshSettings(adaptive));
        ASSERT_TRUE(shell.compute());
        ASSERT_EQ(shell.getNumFaces(), 2);
        kr::Reference<krGeom::CompactMesh> a = shell.getMesh(0, false), b = shell.getMesh(1, false);
        ASSERT_GT(a->getNumTriangles(), 0);
        ASSERT_GT(b->getNumTriangles(), 0);
        const auto seamA = shellSeamPoints(*a), seamB = shellSeamPoints(*b);
        EXPECT_GE(seamA.size(), 3u);
        EXPECT_EQ(seamA, seamB);
        // The face data follow the meshes; a face beyond the shell has none.
        const FaceData* data = shell.getFaceData(0);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->triangles.size(), a->getNumTriangles());
        EXPECT_EQ(shell.getFaceData(0), data);
        EXPECT_EQ(shell.getFaceData(5), nullptr);
    }
}

TEST(TessShellTest, StripsBadFacesAndTolerances)
{
    {
        // A face with a bad outer loop is reported and stays empty; the
        // shell still succeeds.
        TwoFaceShell k(true);
        TessellationProperties p = shellMeshSettings(false);
        p.setGenerateStrips(true);
        TesselateShell shell(k.shell, p);
        TessKitOutCapture capture(2);
        ASSERT_TRUE(shell.compute());
        // Handed over twice: as face 1's neighbour and in its own turn.
        EXPECT_EQ(tessCount(capture.text(), "Tessellation of face 2 failed, as it has a bad outer boundary\n"), 2);
        EXPECT_EQ(shell.getMesh(1, false)->getNumVertices(), 0);
        kr::Reference<krGeom::CompactMesh> a = shell.getMesh(0, false);
        ASSERT_GT(a->getNumTriangles(), 0) << capture.text();
        EXPECT_GT(a->getNumTriStrips(), 0);
        // One 0x before the address digits.
        EXPECT_EQ(capture.text().find("0x0x"), std::string::npos);
        EXPECT_NE(capture.text().find("Tessellating shell 0x"), std::string::npos);
        // A copy shares the meshes and owns nothing.
        {
            TesselateShell copy(shell);
            EXPECT_EQ(copy.getMesh(0, false).get(), a.get());
        }
        EXPECT_EQ(shell.getMesh(0, false).get(), a.get());
    }
    {
        // Unset tolerances come from the shell: 1 % of its box diagonal, 45 degrees.
        OneFaceShell k;
        TessellationProperties p = shellMeshSettings(true);
        p.setChordalDeviation(0.0);
        p.setNormalTolerance(0.0);
        TesselateShell owner(k.shell, p);
        tessShellVelisk impl(owner, k.shell);
        EXPECT_EQ(impl.getFaceData(0), nullptr);  // never meshed
        ASSERT_TRUE(impl.compute());
        double lo[3], hi[3];
        ASSERT_GE(nux_box_get(k.shell, lo, hi), 0);
        const double diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                          (hi[2] - lo[2]) * (hi[2] - lo[2]));
        EXPECT_GT(diagonal, 0.5);
        EXPECT_NEAR(impl.getTessProperties().getChordalDeviation(), 0.01 * diagonal, 1e-12);
        EXPECT_EQ(impl.getTessProperties().getNormalTolerance(), 45.0);
    }
}

TEST(TessShellTest, AStandAloneFaceIsMeshedAloneAndKeepsItsRing)
{
    TwoFaceShell k;
    tessFaceTesselator alone(k.faceA, shellMeshSettings(false), 25);
    ASSERT_TRUE(alone.compute());
    kr::Reference<krGeom::CompactMesh> mesh = alone.getFaceMesh();
    EXPECT_GT(mesh->getNumTriangles(), 0);
    // Every vertex is face A's: v in [0.2, 0.5].
    for (int i = 0; i < mesh->getNumVertices(); ++i)
        EXPECT_LE(mesh->getUVs()[i].v, 0.5f + 1e-6f);
    EXPECT_EQ(k.faceA->next, k.faceB);
    EXPECT_EQ(k.faceA->prev, k.faceB);
    EXPECT_EQ(k.faceA->owner, k.shell);
    EXPECT_EQ(k.faceA->flipnorm, 0);
    EXPECT_EQ(k.shell->face0, k.faceA);
    // Sampling at given parameters still reads the face's real shell.
    ParamPoints p({{0.5, 0.7}});
    krGeom::BitVector bits;
    EXPECT_EQ(sampleFace(k.faceA, p.mesh, "grid", false, false, &bits), 0);
}

TEST(TessShellTest, FacesWithoutLoopsAndLoopsWithoutEdgesAreSkipped)
{
    // Face 1: a square with an empty hole record; face 2: no loop at all.
    nux_boundary* outer = shellLoop({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}, 0.0, {}, nullptr);
    nux_boundary* empty = nux_bld_bnd(nullptr, nullptr, nullptr, 1, nullptr);
    nux_face* a = shellFace(0.0, {outer, empty}, nullptr);
    nux_face* b = nux_bld_face(nullptr, a, nullptr, shellPlane(0.0), 0, 0, nullptr);
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, a);
    a->owner = b->owner = shell;
    {
        TessKitOutCapture capture(2);
        TesselateShell ts(shell, shellMeshSettings(false));
        ASSERT_TRUE(ts.compute());
        const std::string text = capture.text();
        EXPECT_NE(text.find("Warning: Loop 2 of face 1 has no trimming edge; it is skipped\n"), std::string::npos);
        EXPECT_NE(text.find("Warning: Face 2 of the shell has no trimming loop; it is skipped\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Tessellation of face 2 failed, as it has a bad outer boundary\n"), std::string::npos);
        ASSERT_EQ(ts.getNumFaces(), 2);
        EXPECT_GT(ts.getMesh(0, false)->getNumTriangles(), 0);
        EXPECT_EQ(ts.getMesh(1, false)->getNumVertices(), 0);
    }
    nux_delete(&shell);
}

TEST(TessShellTest, NoTriangleOfAConeFaceHasTwoApexPoints)
{
    // A cone: the row v = 0 collapses into the apex (0, 0, 2). The face's
    // loop runs around the whole domain; its side v = 0 is a pole edge.
    krNUX::nuxCompactSurface cone;
    cone.initialize(2, 1, 2, 1, 0, 0, 3, false);
    const double uk[7] = {0, 0, 0, 0.5, 1, 1, 1}, vk[4] = {0, 0, 1, 1};
    for (int i = 0; i < 7; ++i)
        cone.knotU(i - 2) = uk[i];
    for (int j = 0; j < 4; ++j)
        cone.knotV(j - 1) = vk[j];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const double a = i * M_PI / 3.0;
            const Point p = j == 0 ? Point(0, 0, 2) : Point(std::cos(a), std::sin(a), 0);
            for (int c = 0; c < 3; ++c)
                cone.CV(i, j)[c] = p[c];
        }
    cone.modified();

    for (bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "fixed");
        std::vector<nux_tedge*> edges;
        nux_boundary* loop = shellLoop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.0, {}, &edges);
        nux_delete(&edges[0]->edge);
        edges[0]->edge = nullptr;
        nux_face* face = nux_bld_face(nullptr, nullptr, nullptr, cone.toNUX(), 0, 0, loop);
        loop->owner = face;
        nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
        face->owner = shell;
        {
            TessellationProperties p = shellMeshSettings(adaptive);
            TesselateShell ts(shell, p);
            ts.setIsSurface();
            ASSERT_TRUE(ts.compute());
            kr::Reference<krGeom::CompactMesh> m = ts.getMesh(0, false);
            ASSERT_GT(m->getNumTriangles(), 4);
            int apexVertices = 0;
            auto atApex = [&](int v) {
                const krGeom::MeshVertex& q = m->getVertices()[v];
                return std::fabs(q.x) < 1e-5f && std::fabs(q.y) < 1e-5f && std::fabs(q.z - 2.0f) < 1e-5f;
            };
            for (int v = 0; v < m->getNumVertices(); ++v)
                apexVertices += atApex(v);
            EXPECT_GE(apexVertices, 1);
            for (int t = 0; t < m->getNumTriangles(); ++t) {
                const int* v = m->getTriangles()[t].v;
                EXPECT_LE(int(atApex(v[0])) + int(atApex(v[1])) + int(atApex(v[2])), 1) << t;
            }
        }
        nux_delete(&shell);
    }
}

TEST(ShellImprintTest, DebugWritersAndTheLineCrossingCheck)
{
    ImprintFixture fx(kImprintSquare);
    SurfaceQuad* q = fx.leaf(0.3, 0.3, 0.6, 0.6);
    tessImprintQuads imprint;
    imprint.initialize(q, fx.f);
    imprint.imprint(0);
    const kr::vector<ImprintedLine>& lines = imprint.getImprintedLines();
    ASSERT_EQ(lines.size(), 5);

    EXPECT_EQ(tessCount(tessWritten([&](FILE* f) { imprint.writeLines(f); }), "    size { 2 }\n"), 5);
    const std::string quads = tessWritten([&](FILE* f) { imprint.writeQuads(f); });
    EXPECT_EQ(tessCount(quads, "    size { 5 }\n"), 1);
    EXPECT_NE(quads.find("      0.600000 0.300000 0.000000"), std::string::npos);
    const std::string inside = tessWritten([&](FILE* f) { imprint.writeInsideSamples(f); });
    EXPECT_EQ(tessCount(inside, "    size { 2 }\n"), 4);
    EXPECT_EQ(tessCount(inside, "      0.600000 0.600000 0.000000"), 2);  // one point twice
    const std::string loops = tessWritten([&](FILE* f) { imprint.writeLoops(f); });
    EXPECT_EQ(tessCount(loops, "tesselation {"), 1);
    EXPECT_NE(loops.find("      0.800000 0.200000 0.000000"), std::string::npos);

    // Lines meeting at their ends do not cross; a line through a side of the
    // quad or out through the loop does.
    for (const ImprintedLine& l : lines)
        EXPECT_FALSE(imprint.checkLineCrossings(l));
    const ImprintedLine across(LinePoint(fx.sample(0.45, 0.25)), LinePoint(fx.sample(0.45, 0.35)));
    const ImprintedLine out(LinePoint(fx.sample(0.31, 0.45)), LinePoint(fx.sample(0.9, 0.45)));
    const ImprintedLine apart(LinePoint(fx.sample(0.65, 0.7)), LinePoint(fx.sample(0.7, 0.7)));
    EXPECT_TRUE(imprint.checkLineCrossings(across));
    EXPECT_TRUE(imprint.checkLineCrossings(out));
    EXPECT_FALSE(imprint.checkLineCrossings(apart));
}

TEST(TessShellTest, SurfaceModeKeepsTheFixedEdgeSampling)
{
    // Straight edges sampled adaptively keep their ends (and the points the
    // imprint adds); as the edges of one surface they take the six samples
    // a span asks for, so the bottom edge has one at u = 0.32.
    bool sampled[2] = {false, false};
    for (bool surface : {false, true}) {
        OneFaceShell k;
        TesselateShell ts(k.shell, tessKitPerSpan(6));
        if (surface)
            ts.setIsSurface();
        EXPECT_EQ(ts.isSurface(), surface);
        ASSERT_TRUE(ts.compute());
        kr::Reference<krGeom::CompactMesh> m = ts.getMesh(0, false);
        ASSERT_GT(m->getNumTriangles(), 0);
        for (int i = 0; i < m->getNumVertices(); ++i)
            sampled[surface] = sampled[surface] ||
                               (std::fabs(m->getUVs()[i].v - 0.2f) < 1e-6f && std::fabs(m->getUVs()[i].u - 0.32f) < 1e-6f);
    }
    EXPECT_FALSE(sampled[0]);
    EXPECT_TRUE(sampled[1]);
}
