#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

nux_spline* shellLine(const Point& a, const Point& b, double t0, double t1, int dim)
{
    krNUX::nuxCompactSpline s;
    s.initialize(1, 1, 0, dim, false);
    s.knot(-1) = t0;
    s.knot(0) = t0;
    s.knot(1) = t1;
    s.knot(2) = t1;
    for (int k = 0; k < dim; ++k) {
        s.CV(0)[k] = a[k];
        s.CV(1)[k] = b[k];
    }
    s.modified();
    return s.toNUX();
}

// S(u, v) = (u, v, tilt u) over [0, 1]^2.
nux_surface* shellPlane(double tilt)
{
    krNUX::nuxCompactSurface s;
    s.initialize(1, 1, 1, 1, 0, 0, 3, false);
    const double k[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        s.knotU(i - 1) = k[i];
        s.knotV(i - 1) = k[i];
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            s.CV(i, j)[0] = i;
            s.CV(i, j)[1] = j;
            s.CV(i, j)[2] = tilt * i;
        }
    s.modified();
    return s.toNUX();
}

Point shellOn(const Point2& uv, double tilt) { return Point(uv[0], uv[1], tilt * uv[0]); }

// A loop through the corners in order; edge i runs from corner i to i + 1.
// twins[i] (when not null) makes edge i the reversed twin of that edge:
// its (u, v) curve runs over [-1, 0], the 3D parameter negated.
nux_boundary* shellLoop(const std::vector<Point2>& c, double tilt, const std::vector<nux_tedge*>& twins,
                        std::vector<nux_tedge*>* made, int btype = 0)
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
            te = nux_bld_te(nullptr, last, nullptr, shellLine(shellOn(a, tilt), shellOn(b, tilt), 0, 1, 3), 0, 0, -1,
                            0, shellLine(Point(a[0], a[1], 0), Point(b[0], b[1], 0), 0, 1, 2), 0, nullptr);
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

struct ShellOutCapture {
    ShellOutCapture()
    {
        char dir[] = "/tmp/shelltessXXXXXX";
        m_dir = mkdtemp(dir);
        m_path = m_dir + "/out.txt";
        out().open(krString::IString(m_path.c_str(), krString::UTF8Encoding), false);
        out().setLevel(1);
    }
    ~ShellOutCapture()
    {
        out().setLevel(0);
        out().close();
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    static krOS::AppOutputStream& out() { return krOS::AppOutput::getInstance().out; }
    std::string text() const { return tessReadFile(m_path); }
    std::string m_dir, m_path;
};

TessellationProperties shellPerSpan(int n)
{
    TessellationProperties p;
    p.setIsAdaptive(false);
    p.setSampleType(TessellationProperties::samplePerSpan);
    p.setNumSamples(n);
    return p;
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
    ShellTesselation st(k.shell, shellPerSpan(3));
    ShellOutCapture capture;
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
        ShellTesselation st(shell, shellPerSpan(3));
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
    ShellTesselation st(k.shell, shellPerSpan(2));
    ShellOutCapture capture;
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
        ShellTesselation st(shell, shellPerSpan(2));
        st.setIsSurface(true);
        ShellOutCapture capture;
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
        ShellTesselation st(shell, shellPerSpan(2));
        st.setIsSurface(true);
        ShellOutCapture capture;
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
