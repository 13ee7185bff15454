#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AutoStitchTestKit.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/AutoStitch.h"
#include "Tessellation/AutoStitchImpl.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

TEST(AutoStitchTest, AllTwinnedShellNumbersSetsByTwinsOnly)
{
    // Two pillows: each face's edges twin the other's, so nothing is open.
    StitchShell k;
    for (int p = 0; p < 2; ++p) {
        nux_face* a = k.add(stitchRect(k.shell, k.last(), 3 * p, 0, 3 * p + 1, 1));
        nux_face* b = k.add(stitchRect(k.shell, a, 3 * p, 0, 3 * p + 1, 1, 1));
        kr::vector<nux_tedge*> ea = stitchFaceEdges(a), eb = stitchFaceEdges(b);
        for (int i = 0; i < ea.size(); ++i) {
            nux_delete(&eb[i]->edge);
            eb[i]->edge = nullptr;
            eb[i]->twin = ea[i];
            ea[i]->twin = eb[i];
        }
    }
    AutoStitch st(k.shell, -1);
    st.perform();
    EXPECT_EQ(st.getNumFaces(), 4);
    EXPECT_EQ(st.getNumOpenEdges(), 0);
    EXPECT_EQ(st.getNumConnectedSets(), 2);
    EXPECT_EQ(st.getSetNum(0), 0);
    EXPECT_EQ(st.getSetNum(1), 0);
    EXPECT_EQ(st.getSetNum(2), 1);
    EXPECT_EQ(st.getSetNum(3), 1);
    EXPECT_EQ(st.getSetNum(4), -1);
}

TEST(AutoStitchTest, NegativeToleranceComesFromTheShellBox)
{
    // A 120 x 160 plate: a box diagonal of 200.
    StitchShell k;
    k.add(stitchRect(k.shell, nullptr, 0, 0, 120, 160));
    TessKitOutCapture capture(2);
    AutoStitch st(k.shell, -1);
    st.perform();
    EXPECT_NE(capture.text().find("tolerance: 1.000000\n"), std::string::npos) << capture.text();
    EXPECT_EQ(st.getNumOpenEdges(), 4);
    EXPECT_EQ(st.getNumTwinnedEdges(), 0);

    // A null shell and a shell without faces do nothing.
    AutoStitch none(nullptr, 1.0);
    none.perform();
    EXPECT_EQ(none.getNumFaces(), 0);
    StitchShell empty;
    AutoStitch bare(empty.shell, 1.0);
    bare.perform();
    EXPECT_EQ(bare.getNumFaces(), 0);
}

TEST(AutoStitchTest, ShortTangentContinuationsMergeIntoOneEdge)
{
    // A straight edge of length 1 continued straight by one of length L,
    // closed by an arc: the two merge only when one is under a quarter of
    // the other.
    const double parall = NUX_tol_parall;
    for (double L : {5.0, 3.0}) {
        StitchShell k;
        const Point2 end(1 + L, 0);
        nux_face* f = k.add(stitchFace(k.shell, nullptr, Point2(0, 0),
                                       {{Point2(1, 0)}, {end}, {Point2(0, 0), true, Point2((1 + L) / 2, 3)}},
                                       0, 0, Point2(-1, -1), Point2(8, 4)));
        AutoStitch st(k.shell, 0.01);
        st.perform();
        EXPECT_EQ(stitchCountEdges(f), L == 5.0 ? 2 : 3) << L;
        if (L == 5.0) {
            // The merged edge runs from the start to the far end.
            Point from, to;
            stitchEnds(f->ob->te0, from, to);
            EXPECT_LT((from - Point(0, 0, 0)).length(), 1e-9);
            EXPECT_LT((to - Point(end[0], end[1], 0)).length(), 1e-9);
        }
        EXPECT_EQ(NUX_tol_parall, parall); // restored
    }
}

TEST(AutoStitchTest, EdgesOfOneFaceMatchOnlyAcrossASeam)
{
    // A thin strip: its long sides lie within the tolerance of each other.
    for (bool seam : {false, true}) {
        StitchShell k;
        const Point2 lo = seam ? Point2(0, 0) : Point2(-1, -1), hi = seam ? Point2(10, 0.001) : Point2(11, 1);
        nux_face* f = k.add(stitchFace(
            k.shell, nullptr, Point2(0, 0),
            {{Point2(10, 0)}, {Point2(10, 0.001)}, {Point2(0, 0.001)}, {Point2(0, 0)}}, 0, 0, lo, hi));
        AutoStitch st(k.shell, 0.01);
        st.perform();
        EXPECT_EQ(st.getNumTwinnedEdges(), seam ? 2 : 0) << seam;
        EXPECT_EQ(stitchTwinsInto(f, f), seam ? 2 : 0) << seam;
    }
}

TEST(AutoStitchTest, TheCheaperClaimKeepsTheSharedStretch)
{
    // A's top edge over x in [0, 3]; B sits 0.005 above it over [0, 2], C
    // 0.01 below it over [1, 3.5]. B and C lie too far apart to match.
    StitchShell k;
    nux_face* a = k.add(stitchRect(k.shell, nullptr, 0, -1, 3, 0));
    nux_face* b = k.add(stitchRect(k.shell, a, 0, 0.005, 2, 1));
    nux_face* c = k.add(stitchRect(k.shell, b, 1, -2, 3.5, -0.01, 1));
    ASSERT_EQ(nux_check(k.shell), 0);
    AutoStitch st(k.shell, 0.012);
    st.perform();
    // The split and twinned edges still form a sound shell.
    EXPECT_EQ(nux_check(k.shell), 0) << nux_message(k.shell, nux_check(k.shell));
    EXPECT_EQ(st.getNumTwinnedEdges(), 3);
    EXPECT_EQ(stitchTwinsInto(a, b), 1);
    EXPECT_EQ(stitchTwinsInto(a, c), 1);
    EXPECT_EQ(stitchTwinsInto(b, c), 0);
    // A's top edge is split at x = 2, C's at 2 and 3 (where A ends); B's
    // edge is whole.
    EXPECT_EQ(stitchCountEdges(a), 5);
    EXPECT_EQ(stitchCountEdges(b), 4);
    EXPECT_EQ(stitchCountEdges(c), 6);
    for (nux_tedge* te : stitchFaceEdges(a))
        if (te->twin) {
            Point from, to;
            stitchEnds(te, from, to);
            const bool toB = nux_face_of_te(te->twin) == b;
            EXPECT_NEAR(from[0], toB ? 2.0 : 3.0, 1e-3);
            EXPECT_NEAR(to[0], toB ? 0.0 : 2.0, 1e-3);
        }
    // What C keeps of its stretch past B's claim stays open: x in [1, 2],
    // beside [3, 3.5] that never met A.
    std::vector<std::pair<double, double>> open;
    for (nux_tedge* te : stitchFaceEdges(c)) {
        Point from, to;
        stitchEnds(te, from, to);
        if (!te->twin && std::fabs(from[1] + 0.01) < 1e-9 && std::fabs(to[1] + 0.01) < 1e-9)
            open.push_back({std::fmin(from[0], to[0]), std::fmax(from[0], to[0])});
    }
    ASSERT_EQ(open.size(), 2u);
    std::sort(open.begin(), open.end());
    EXPECT_NEAR(open[0].first, 1.0, 1e-3);
    EXPECT_NEAR(open[0].second, 2.0, 1e-3);
    EXPECT_NEAR(open[1].first, 3.0, 1e-3);
    EXPECT_NEAR(open[1].second, 3.5, 1e-3);
}

TEST(AutoStitchTest, OrientationClashFlipsTheFaceReachedSecond)
{
    for (bool preserve : {false, true}) {
        StitchShell k;
        nux_face* a = k.add(stitchRect(k.shell, nullptr, 0, 0, 1, 1));
        nux_face* b = k.add(stitchRect(k.shell, a, 1, 0, 2, 1, 1)); // its normal turned against A's
        TessKitOutCapture capture(0);
        AutoStitch st(k.shell, 0.01);
        st.setPreserveSurfaceNormal(preserve);
        EXPECT_EQ(st.isPreserveSurfaceNormal(), preserve);
        st.perform();
        const std::string text = capture.text();
        if (!preserve) {
            EXPECT_EQ(a->flipnorm, 0);
            EXPECT_EQ(b->flipnorm, 0);
            EXPECT_EQ(st.getNumConnectedSets(), 1);
            EXPECT_EQ(stitchTwinsInto(a, b), 1);
            EXPECT_EQ(st.getNumUntwinnedEdges(), 0);
            EXPECT_EQ(text.find("Autostitch:"), std::string::npos);
        } else {
            EXPECT_EQ(a->flipnorm, 0);
            EXPECT_EQ(b->flipnorm, 1);
            EXPECT_EQ(st.getNumConnectedSets(), 2);
            EXPECT_NE(st.getSetNum(0), st.getSetNum(1));
            EXPECT_EQ(stitchTwinsInto(a, b), 0);
            EXPECT_EQ(st.getNumUntwinnedEdges(), 1); // B's one link into A's set
            EXPECT_NE(text.find("Autostitch: 1 edges which were candidates for being twinned were not\n"),
                      std::string::npos)
                << text;
        }
    }
}

TEST(AutoStitchTest, MajorityOfASetKeepsItsOrientation)
{
    // Five unit squares in a row, the last three turned: growth from the
    // first flips those three, and the set turns back so only two change.
    StitchShell k;
    const int flips[5] = {0, 0, 1, 1, 1};
    for (int i = 0; i < 5; ++i)
        k.add(stitchRect(k.shell, k.last(), i, 0, i + 1, 1, flips[i]));
    AutoStitch st(k.shell, 0.01);
    st.perform();
    EXPECT_EQ(nux_check(k.shell), 0) << nux_message(k.shell, nux_check(k.shell));
    EXPECT_EQ(st.getNumConnectedSets(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(k.faces[i]->flipnorm, 1) << i;
        EXPECT_EQ(st.getSetNum(i), 0);
    }
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_EQ(stitchTwinsInto(k.faces[i], k.faces[i + 1]), 1) << i;
    // Stretch ends at the corners snap to the edges' ends: nothing is split.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stitchCountEdges(k.faces[i]), 4) << i;
}

TEST(AutoStitchTest, OnlyTwinnedPiecesAndTheirJointsGainTheGapAsThreeDTolerance)
{
    // Two plates 0.004 apart: the twins span that gap, the two edges meeting
    // the twin that lost its own curve span the gap at their joints; every
    // other edge and every parameter-space tolerance stay as they were.
    StitchShell k;
    nux_face* a = k.add(stitchRect(k.shell, nullptr, 0, 0, 1, 1));
    nux_face* b = k.add(stitchRect(k.shell, a, 1.004, 0, 2, 1));
    AutoStitch st(k.shell, 0.01);
    st.perform();
    ASSERT_EQ(stitchTwinsInto(a, b), 1);
    EXPECT_EQ(nux_check(k.shell), 0) << nux_message(k.shell, nux_check(k.shell));
    int joints = 0;
    for (nux_face* f : {a, b})
        for (nux_tedge* te : stitchFaceEdges(f)) {
            EXPECT_EQ(te->pe_tol, 0.002);
            if (te->twin) {
                EXPECT_GE(te->e_tol, 0.008 - 1e-6);
                EXPECT_LT(te->e_tol, 0.01);
            } else if (te->e_tol != 0.001) {
                ++joints;
                EXPECT_NEAR(te->e_tol, 0.004, 1e-9);
                EXPECT_TRUE(te->next->twin || te->prev->twin);
            }
        }
    EXPECT_EQ(joints, 2);
}

TEST(AutoStitchTest, EqualCostsGoToTheLowerEdgeIndex)
{
    // A's top edge with B 0.005 above it and C 0.005 below it over the same
    // stretch: equal costs, and whichever face comes first in the ring wins.
    for (bool cFirst : {false, true}) {
        StitchShell k;
        nux_face* a = k.add(stitchRect(k.shell, nullptr, -1, -1, 3, 0));
        nux_face* b = nullptr;
        nux_face* c = nullptr;
        for (int i = 0; i < 2; ++i) {
            if ((i == 0) != cFirst)
                b = k.add(stitchRect(k.shell, k.last(), 0, 0.005, 2, 1));
            else
                c = k.add(stitchRect(k.shell, k.last(), 0, -0.5, 2, -0.005, 1));
        }
        AutoStitch st(k.shell, 0.008);
        st.perform();
        EXPECT_EQ(stitchTwinsInto(a, b), cFirst ? 0 : 1) << cFirst;
        EXPECT_EQ(stitchTwinsInto(a, c), cFirst ? 1 : 0) << cFirst;
    }
}

TEST(AutoStitchTest, AOneEdgeLoopIsHalvedBeforeMatching)
{
    // One closed edge around the unit square from (0, 0): its half way lies
    // at (1, 1).
    StitchShell k;
    const double c[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    nux_spline* e[2];
    for (int dim : {2, 3}) {
        krNUX::nuxCompactSpline s;
        s.initialize(4, 1, 0, dim, false);
        s.knot(-1) = 0;
        for (int i = 0; i <= 4; ++i) {
            s.knot(i) = i;
            for (int d = 0; d < dim; ++d)
                s.CV(i)[d] = d < 2 ? c[i][d] : 0.0;
        }
        s.knot(5) = 4;
        s.modified();
        e[dim - 2] = s.toNUX();
    }
    nux_tedge* te = nux_bld_te(nullptr, nullptr, nullptr, e[1], 0.001, 0, -1, 0, e[0], 0.002, nullptr);
    nux_boundary* b = nux_bld_bnd(nullptr, nullptr, nullptr, 0, te);
    nux_face* f = k.add(nux_bld_face(nullptr, nullptr, k.shell, stitchPlane(-1, -1, 2, 2, 0), 0, 0, b));
    b->owner = f;
    AutoStitch st(k.shell, 0.01);
    st.perform();
    EXPECT_EQ(st.getNumOpenEdges(), 2);
    EXPECT_EQ(st.getNumTwinnedEdges(), 0);
    ASSERT_EQ(stitchCountEdges(f), 2);
    Point from, to;
    stitchEnds(f->ob->te0, from, to);
    const Point half(1, 1, 0);
    EXPECT_TRUE((from - half).length() < 1e-6 || (to - half).length() < 1e-6) << from << " " << to;
}

TEST(AutoStitchTest, FacesWithoutLoopsAreSkippedWithAWarning)
{
    StitchShell k;
    nux_face* a = k.add(stitchRect(k.shell, nullptr, 0, 0, 1, 1));
    k.add(nux_bld_face(nullptr, a, k.shell, stitchPlane(0, 0, 1, 1, 0), 0, 0, nullptr));
    nux_face* c = k.add(stitchRect(k.shell, k.last(), 1.001, 0, 2, 1));
    TessKitOutCapture capture(1);
    AutoStitch st(k.shell, 0.01);
    st.perform();
    EXPECT_NE(capture.text().find("Warning: Face 2 of the shell has no trimming loop; it is skipped\n"),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(st.getNumFaces(), 3);
    EXPECT_EQ(stitchTwinsInto(a, c), 1);
}

TEST(AutoStitchTest, ASplitMappingOntoAnEndOfTheUVCurveIsRefused)
{
    // A's top edge runs from x = 3 to 0 in 3D, but its (u, v) curve stops
    // at x = 2 (set after the constructor's clean-up, which would mend it):
    // the split there maps onto that curve's end, so B's claim is left
    // untwinned with a warning.
    StitchShell k;
    nux_face* a = k.add(stitchRect(k.shell, nullptr, 0, -1, 3, 0));
    nux_face* b = k.add(stitchRect(k.shell, a, 0, 0.005, 2, 1));
    TessKitOutCapture capture(2);
    AutoStitch st(k.shell, 0.012);
    nux_tedge* top = stitchFaceEdges(a)[2];
    nux_delete(&top->pedge);
    top->pedge = tessKitLine(Point(3, 0, 0), Point(2, 0, 0), 4, 7, 2);
    st.perform();
    // Indented by the phase's status tab.
    EXPECT_NE(
        capture.text().find("Warning: unsuccessful in twinning edge pair\n        Edge pair between: 2 4\n"),
        std::string::npos)
        << capture.text();
    EXPECT_EQ(stitchTwinsInto(a, b), 0);
    EXPECT_EQ(stitchCountEdges(a), 4);
}
