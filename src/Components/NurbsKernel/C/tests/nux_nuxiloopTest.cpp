// Procedural interface: faces from loops, loop reversal, p-curves handed
// out and 3D edges rebuilt from p-curves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiloop.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Exercises building a face's loops, reversing them, handing out their p-curves and remaking their
// 3D edges. Small surfaces and polygon loops go through the NUXI calls, and the tests then walk
// the linked loops and trimming edges to compare directions, flags, pointers and positions. The
// helpers collect a face's loops, record a loop's state and measure how far a 3D edge lies from
// the surface along its p-curve. That measurement reads the surface through the face, so a loop
// made on its own is first put into a face. The fixture runs nux_init before each test.
class NuxiLoop : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Bicubic bump over [0, 2] x [0, 2] (x, y) = (u, v).
NUX_SURFACE *nuxiloopT_bump()
{
    return nuxtest::grid_surface(3, 3, 2, 2, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 2, 2, 2}, 0,
                                 [](int i, int j, double *P) {
                                     P[0] = 0.5 * i;
                                     P[1] = 0.5 * j;
                                     // The factors i * (4 - i) and j * (4 - j) vanish at 0 and 4,
                                     // so the rim control points lie at z = 0. The middle one, i =
                                     // j = 2, gets 0.1 * 4 * 4 / 16 = 0.1.
                                     P[2] = 0.1 * i * (4 - i) * j * (4 - j) / 16.0;
                                 });
}

std::vector<NUX_BOUNDARY *> nuxiloopT_loops(NUX_FACE *f)
{
    std::vector<NUX_BOUNDARY *> out;
    // Ends on a null link as well as on the return to the first loop, so both open chains and
    // rings are read once through.
    for (NUX_BOUNDARY *b = f->ob; b; b = b->next) {
        out.push_back(b);
        if (b->next == f->ob)
            break;
    }
    return out;
}

NUX_BOUNDARY *nuxiloopT_ring2(NUX_BOUNDARY *a, NUX_BOUNDARY *b)
{
    // In a ring of two, the next and the previous member are the same loop, so one assignment sets
    // both links.
    a->next = a->prev = b;
    b->next = b->prev = a;
    return a;
}

// Largest distance from the surface along the p-curve to the 3D edge, and
// whether the edge starts where the p-curve does (ends when reversed);
// -1 without a 3D edge.
double nuxiloopT_gap(NUX_TEDGE *te, bool *aligned)
{
    // Two trimming edges that are twins may share one 3D edge stored on just one of them, so the
    // twin is asked when this side has none.
    void *E = te->edge ? te->edge : (te->twin ? te->twin->edge : nullptr);
    NUX_FACE *f = nux_face_of_te(te);
    double pd[2], ed[2];
    // On this early return *aligned is not written; callers set it to false beforehand, so a check
    // on it fails too.
    if (!E || !f || nux_domain(te->pedge, pd) != 0 || nux_domain(E, ed) != 0)
        return -1.0;
    double worst = 0.0;
    for (int k = 0; k <= 8; ++k) {
        double uv[2], S[3], C[3], t = 0.0;
        nux_eval1_0(pd[0] + (pd[1] - pd[0]) * k / 8, te->pedge, uv);
        // The p-curve point is mapped through the surface and then matched with the closest point
        // of the edge, so the two curves need not run at the same speed or in the same direction.
        nux_eval2_0(uv[0], uv[1], f->srf, S);
        if (rma_clspt_crv(E, S, 0, &t) != 0)
            return -1.0;
        nux_eval1_0(t, E, C);
        worst = std::fmax(worst, nuxtest::dist(S, C, 3));
    }
    double uv[2], S[3], C[3];
    // With revedge set, the edge's start belongs to the p-curve's far end, so pd[1] is compared
    // with ed[0].
    nux_eval1_0(te->revedge ? pd[1] : pd[0], te->pedge, uv);
    nux_eval2_0(uv[0], uv[1], f->srf, S);
    nux_eval1_0(ed[0], E, C);
    *aligned = nuxtest::dist(S, C, 3) < 0.01;
    return worst;
}

// A clockwise outer loop is turned; the holes end clockwise, after the
// outer loop and in their order.
TEST_F(NuxiLoop, TrimmedFacesOrientTheirLoops)
{
    // The outer loop goes up the side u = 0 first, which is clockwise. Of the holes, h1 is
    // counter-clockwise and must be turned, while h2 is clockwise already and must stay as it is.
    NUX_BOUNDARY *outer = nuxfacetest::polygon({0, 0, 0, 2, 2, 2, 2, 0}, 0);
    NUX_BOUNDARY *h1 = nuxfacetest::polygon({0.2, 0.2, 0.6, 0.2, 0.6, 0.6, 0.2, 0.6}, 0);
    NUX_BOUNDARY *h2 = nuxfacetest::polygon({1.2, 1.2, 1.2, 1.6, 1.6, 1.6, 1.6, 1.2}, 1);
    ASSERT_EQ(nux_get_bnd_dir(outer), -1);
    NUX_FACE *f = nullptr;
    ASSERT_EQ(NUXI_makeTrimmedSurface(nuxiloopT_bump(), outer, nuxiloopT_ring2(h1, h2), &f), 0);
    ASSERT_NE(f, nullptr);
    nuxfacetest::HeldFace held(f);
    const std::vector<NUX_BOUNDARY *> loops = nuxiloopT_loops(f);
    ASSERT_EQ(loops.size(), 3u);
    // Comparing pointers shows that the face holds the very loops passed in, not copies of them.
    EXPECT_EQ(loops[0], outer);
    EXPECT_EQ(loops[1], h1);
    EXPECT_EQ(loops[2], h2);
    EXPECT_EQ(nux_get_bnd_dir(outer), 1);
    EXPECT_EQ(outer->btype, 0);
    for (NUX_BOUNDARY *h : {h1, h2}) {
        EXPECT_EQ(nux_get_bnd_dir(h), -1);
        EXPECT_EQ(h->btype, 1);
        EXPECT_EQ(h->owner, f);
    }
    // Without an outer loop the face covers the surface, holes after it.
    NUX_BOUNDARY *h3 = nuxfacetest::polygon({0.5, 0.5, 1, 0.5, 1, 1, 0.5, 1}, 0);
    // Holes are passed as a ring, so a single one links to itself.
    h3->next = h3->prev = h3;
    NUX_FACE *g = nullptr;
    ASSERT_EQ(NUXI_makeTrimmedSurface(nuxiloopT_bump(), nullptr, h3, &g), 0);
    nuxfacetest::HeldFace heldG(g);
    const std::vector<NUX_BOUNDARY *> gl = nuxiloopT_loops(g);
    // The call makes the first loop itself when no outer loop is given; h3 follows as the second.
    ASSERT_EQ(gl.size(), 2u);
    EXPECT_EQ(gl[1], h3);
    EXPECT_EQ(nux_get_bnd_dir(h3), -1);
}

struct NuxiLoopEdgeState {
    NUX_TEDGE *next, *prev;
    int revedge;
    double start[2];
};

std::vector<NuxiLoopEdgeState> nuxiloopT_state(NUX_BOUNDARY *b)
{
    std::vector<NuxiLoopEdgeState> out;
    NUX_TEDGE *te = b->te0;
    do {
        NuxiLoopEdgeState s{te->next, te->prev, te->revedge, {0, 0}};
        double d[2];
        nux_domain(te->pedge, d);
        // The start is taken at the low end of the p-curve's own domain, so a p-curve that runs
        // the other way gives another point.
        nux_eval1_0(d[0], te->pedge, s.start);
        out.push_back(s);
        te = te->next;
    } while (te && te != b->te0);
    return out;
}

// Reversal works in place on the loop: the first one flips the type, the direction and the revedge
// flag of te0, the second flips them back. The states are compared index by index from te0, so te0
// has to be the same edge again after two reversals.
TEST_F(NuxiLoop, ReversingTwiceRestoresTheLoop)
{
    NUX_BOUNDARY *b = nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0);
    NUX_FACE *f = nuxfacetest::face(nuxiloopT_bump(), b, {});
    nuxfacetest::HeldFace held(f);
    const std::vector<NuxiLoopEdgeState> before = nuxiloopT_state(b);
    ASSERT_EQ(NUXI_reverseBoundary(b), 0);
    EXPECT_EQ(b->btype, 1);
    EXPECT_EQ(nux_get_bnd_dir(b), -1);
    EXPECT_EQ(b->te0->revedge, 1);
    ASSERT_EQ(NUXI_reverseBoundary(b), 0);
    const std::vector<NuxiLoopEdgeState> after = nuxiloopT_state(b);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].next, before[i].next);
        EXPECT_EQ(after[i].prev, before[i].prev);
        EXPECT_EQ(after[i].revedge, before[i].revedge);
        EXPECT_NEAR(after[i].start[0], before[i].start[0], 1e-12);
        EXPECT_NEAR(after[i].start[1], before[i].start[1], 1e-12);
    }
    EXPECT_EQ(b->btype, 0);
    EXPECT_EQ(NUXI_reverseBoundary(nullptr), -1);
}

// Only p-curves off the domain boundary are handed out, as new splines.
TEST_F(NuxiLoop, ExtractedPCurvesSkipTheDomainBoundary)
{
    // The outer loop runs exactly along the border of the [0, 2] x [0, 2] domain, so its four
    // sides are left out and only the hole's four p-curves are counted.
    NUX_BOUNDARY *outer = nuxfacetest::polygon({0, 0, 2, 0, 2, 2, 0, 2}, 0);
    NUX_BOUNDARY *hole = nuxfacetest::polygon({0.5, 0.5, 0.5, 1, 1, 1, 1, 0.5}, 1);
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxiloopT_bump(), outer, {hole}));
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    ASSERT_EQ(NUXI_extract2dBoundaries(f.f, l), 0);
    EXPECT_EQ(l->length, 4);
    NUX_LINK *k = l->link0;
    for (int i = 0; i < l->length; ++i, k = k->next) {
        EXPECT_EQ(nux_id_object(k->ob), NUX_SPLINE_ID);
        EXPECT_EQ(k->owned, 0);
        NUX_TEDGE *te = hole->te0;
        bool copy = true;
        do {
            // The flag stays true only if the spline differs from the p-curve of each edge of the
            // hole; one shared pointer clears it for good.
            copy = copy && te->pedge != k->ob;
            te = te->next;
        } while (te != hole->te0);
        EXPECT_TRUE(copy);
        // The links do not own their splines (owned is 0), so each spline is deleted here, before
        // the list.
        void *ob = k->ob;
        nux_delete(&ob);
    }
    nux_delete(&l);
    EXPECT_EQ(NUXI_extract2dBoundaries(nullptr, l), -1);
}

// 3D edges removed and rebuilt: along the domain sides from the surface's
// edges, inside by pushing the p-curves forward; each keeps the rule that
// the surface at the p-curve's point lies on it.
TEST_F(NuxiLoop, ThreeDEdgesAreRebuiltFromPCurves)
{
    NUX_FACE *f = nux_face_srf(nuxiloopT_bump());
    ASSERT_NE(f, nullptr);
    nuxfacetest::HeldFace held(f);
    NUX_BOUNDARY *hole = nuxfacetest::polygon({0.5, 0.5, 0.5, 1, 1, 1, 1, 0.5}, 1);
    hole->owner = f;
    // The hole is spliced in by hand as the second member of a ring with the face's own border
    // loop. The owner is needed too, since the edges find their surface through the face.
    hole->next = hole->prev = f->ob;
    f->ob->next = f->ob->prev = hole;
    ASSERT_EQ(NUXI_deleteAll3dBoundaries(f), 0);
    for (NUX_BOUNDARY *b : nuxiloopT_loops(f)) {
        NUX_TEDGE *te = b->te0;
        do {
            EXPECT_EQ(te->edge, nullptr);
            te = te->next;
        } while (te != b->te0);
    }
    EXPECT_EQ(NUXI_update3dBoundaries(f), 0);
    for (NUX_BOUNDARY *b : nuxiloopT_loops(f)) {
        NUX_TEDGE *te = b->te0;
        do {
            bool aligned = false;
            const double gap = nuxiloopT_gap(te, &aligned);
            // The lower bound matters: a missing edge or a failed evaluation gives -1, which would
            // pass the upper bound alone.
            EXPECT_GE(gap, 0.0);
            EXPECT_LT(gap, 1e-3);
            EXPECT_TRUE(aligned);
            te = te->next;
        } while (te != b->te0);
    }
    // Sides are cut exactly: tolerance 0.
    EXPECT_EQ(f->ob->te0->e_tol, 0.0);
    // Only the missing edge is made again; tolerances stay.
    NUX_TEDGE *te = hole->te0->next;
    nux_delete(&te->edge);
    const double tol = te->e_tol;
    EXPECT_EQ(NUXI_updateNull3dBoundaries(f), 0);
    ASSERT_NE(te->edge, nullptr);
    EXPECT_EQ(te->e_tol, tol);
    bool aligned = false;
    EXPECT_LT(nuxiloopT_gap(te, &aligned), 0.01);
    EXPECT_TRUE(aligned);
    // A null face gives 1 here, whereas reversing a null loop or extracting from a null face gives
    // -1.
    EXPECT_EQ(NUXI_deleteAll3dBoundaries(nullptr), 1);
}

// A closed teardrop loop over [1, 1.8]^2 as one Bezier span, in (u, v) or
// on the plane z = 0 (x, y) = (u, v); counter-clockwise unless reversed.
NUX_CURVE *nuxiloopT_drop(int dim, double dx, bool reversed)
{
    // First and last control points coincide at (1, 1), which closes the loop. Swapping the two
    // middle points keeps the shape and turns its direction.
    std::vector<double> pts = {1, 1, 1.8, 1.0, 1.0, 1.8, 1, 1};
    if (reversed)
        pts = {1, 1, 1.0, 1.8, 1.8, 1.0, 1, 1};
    std::vector<double> cps;
    for (size_t i = 0; i < 4; ++i) {
        cps.push_back(pts[2 * i] + dx);
        cps.push_back(pts[2 * i + 1]);
        if (dim == 3)
            cps.push_back(0.0);
    }
    return nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, cps, dim, false));
}

double nuxiloopT_start_x(void *c)
{
    // P has room for three coordinates so that the same helper reads a p-curve (u) and a 3D curve
    // (x).
    double d[2], P[3];
    nux_domain(c, d);
    nux_eval1_0(d[0], c, P);
    return P[0];
}

// Runs NUXI_makeBoundary with a p-curve, a 3D curve or both, and checks which side wins when they
// disagree. Whichever is missing or overruled has to be made from the other, so both must exist
// afterwards and fit together on the surface.
TEST_F(NuxiLoop, BoundariesFromCurvesKeepOrMakeEachSide)
{
    struct Case {
        const char *what;
        bool pc, c3;
        double shift;
        int prefer3d;
        double pStartX, eStartX;
    };
    // A shift of 0.5 moves the 3D drop's start from x = 1 to 1.5. With the 3D curve preferred both
    // sides must start at 1.5; otherwise the p-curve wins and both start at 1.
    const Case cases[] = {
        {"both agree", true, true, 0.0, 0, 1.0, 1.0},
        {"p-curve only", true, false, 0.0, 0, 1.0, 1.0},
        {"3D curve only", false, true, 0.0, 0, 1.0, 1.0},
        {"disagree, 3D preferred", true, true, 0.5, 1, 1.5, 1.5},
        {"disagree, p-curve kept", true, true, 0.5, 0, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nuxtest::HeldSrf srf(nuxfacetest::plane(0, 3, 0, 3));
        NUX_CURVE *pc = c.pc ? nuxiloopT_drop(2, 0.0, false) : nullptr;
        NUX_CURVE *c3 = c.c3 ? nuxiloopT_drop(3, c.shift, false) : nullptr;
        NUX_BOUNDARY *b = nullptr;
        ASSERT_EQ(NUXI_makeBoundary(srf.s, &pc, &c3, c.prefer3d, &b), 0);
        // Both pointers come back null, whether or not the curve was used, so the test has nothing
        // of its own to delete.
        EXPECT_EQ(pc, nullptr);
        EXPECT_EQ(c3, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->btype, 0);
        NUX_TEDGE *te = b->te0;
        ASSERT_NE(te, nullptr);
        ASSERT_NE(te->edge, nullptr);
        ASSERT_NE(te->pedge, nullptr);
        EXPECT_NEAR(nuxiloopT_start_x(te->pedge), c.pStartX, 1e-3);
        EXPECT_NEAR(nuxiloopT_start_x(te->edge), c.eStartX, 1e-3);
        // The gap helper needs a face to reach the surface. The face gets a copy because srf still
        // holds the original.
        NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nux_copy(srf.s), 0, 0, b);
        nuxfacetest::HeldFace held(f);
        bool aligned = false;
        EXPECT_LT(nuxiloopT_gap(te, &aligned), 0.01);
        EXPECT_TRUE(aligned);
    }
}

// A loop given only in 3D on a sphere, a circle passing its pole at
// delta: the p-curve pulled back for it strayed from the circle (0.0105 at
// 0.01 with delta 1e-4). It keeps within the fitting tolerance of the
// circle (closed form) inside the domain.
TEST_F(NuxiLoop, LoopPassingASpheresPoleKeepsItsPCurves)
{
    // The bound is the kernel's own fitting tolerance, so the check follows that setting.
    double tol = 0.0;
    NUXI_getFittingTolerance(&tol);
    for (double delta : {1e-4, 0.004}) {
        SCOPED_TRACE(testing::Message() << "delta " << delta);
        nuxrmatest::PoleCircle c(delta);
        // the circle in two halves, the first past the pole
        NUX_CURVE *c3 = nux_bld_crv(3);
        // Each half starts at a, has its middle point a quarter turn on and ends half a turn on:
        // -90 to 90 degrees, then 90 to 270. The second starts where the first ends, and its end
        // closes the circle.
        for (double a : {-M_PI / 2, M_PI / 2}) {
            double P0[3], M[3], P1[3];
            c.point(a, P0);
            c.point(a + M_PI / 2, M);
            c.point(a + M_PI, P1);
            int err = 0;
            NUX_SPLINE *half = nux_bs_carc_3pt(P0, M, P1, 3, &err);
            ASSERT_NE(half, nullptr);
            // The half is linked to itself, a ring of one, before it is appended to the curve.
            half->next = half->prev = half;
            nux_crv_app_bs(c3, half);
        }
        c3->form = 1;
        NUX_CURVE *pc = nullptr;
        NUX_BOUNDARY *b = nullptr;
        ASSERT_EQ(NUXI_makeBoundary(c.sph.s, &pc, &c3, 1, &b), 0);
        ASSERT_NE(b, nullptr);
        NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nux_copy(c.sph.s), 0, 0, b);
        nuxfacetest::HeldFace held(f);
        int n = 0;
        // The step turns te into null once the next edge is te0 again, so each edge is visited
        // once and n counts them.
        for (NUX_TEDGE *te = b->te0; te; te = te->next == b->te0 ? nullptr : te->next, ++n) {
            ASSERT_NE(te->pedge, nullptr);
            const double g = c.gap(static_cast<NUX_SPLINE *>(te->pedge));
            EXPECT_GE(g, 0.0) << "left the domain, edge " << n;
            EXPECT_LE(g, tol) << "edge " << n;
        }
        // Without an edge the loop above would check nothing, so at least one is required.
        EXPECT_GE(n, 1);
    }
}

// The same drop traced clockwise must come back with type 1, and its missing 3D edge must follow
// the bump. Without either curve the call fails with -1.
TEST_F(NuxiLoop, ClockwiseCurvesGiveInnerLoops)
{
    nuxtest::HeldSrf srf(nuxiloopT_bump());
    NUX_CURVE *pc = nuxiloopT_drop(2, 0.0, true), *c3 = nullptr;
    NUX_BOUNDARY *b = nullptr;
    ASSERT_EQ(NUXI_makeBoundary(srf.s, &pc, &c3, 0, &b), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->btype, 1);
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nux_copy(srf.s), 0, 0, b);
    nuxfacetest::HeldFace held(f);
    bool aligned = false;
    EXPECT_LT(nuxiloopT_gap(b->te0, &aligned), 0.02);
    NUX_CURVE *none = nullptr;
    EXPECT_EQ(NUXI_makeBoundary(srf.s, &none, &none, 0, &b), -1);
    // b still pointed to the loop now in the face, so a failing call clears the output instead of
    // leaving the old pointer.
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(NUXI_makeBoundary(nullptr, &pc, &c3, 0, &b), -1);
}

} // namespace
