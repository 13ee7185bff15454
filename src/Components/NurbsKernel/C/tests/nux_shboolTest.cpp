// Shell booleans of box solids: boxes apart, a stop request, overlapping
// boxes (union, intersection, difference), coincident and touching cubes,
// and a box whose top is a bicubic patch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/shells/nux_shtrim.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_errTestUtil.h"
#include "nux_shboolTestUtil.h"

namespace {

using namespace nuxshbooltest;

struct NuxShbool : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct Pair {
    NUX_SHELL *a, *b;
    Pair(const double* la, const double* ha, const double* lb, const double* hb)
        : a(box(la, ha)), b(box(lb, hb))
    {
    }
    ~Pair()
    {
        nux_delete(&a);
        nux_delete(&b);
    }
};

// Asks to stop at the first counted step.
int stop_at_once(int done, int)
{
    return done >= 1;
}

TEST_F(NuxShbool, BoxesApartGiveNullAndLeaveTheOperands)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {3, 0, 0}, h1[3] = {4, 1, 1};
    using Op = NUX_SHELL* (*)(NUX_SHELL*, NUX_SHELL*, double, int*);
    for (Op op : {Op(nux_sh_union), Op(nux_sh_intsect), Op(nux_sh_diff)}) {
        Pair p(l0, h0, l1, h1);
        int err = 0;
        EXPECT_EQ(op(p.a, p.b, 1e-6, &err), nullptr);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(faces_of(p.a).size(), 6u);
        EXPECT_EQ(faces_of(p.b).size(), 6u);
        EXPECT_EQ(flips(p.a), 0) << "normals restored";
        EXPECT_EQ(flips(p.b), 0);
    }
    int err = 0;
    EXPECT_EQ(nux_sh_union(nullptr, nullptr, 1e-6, &err), nullptr);
    EXPECT_EQ(err, 0);
}

TEST_F(NuxShbool, AStopAtTheFirstStepFailsInStageOne)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {0.5, 0.5, 0.5}, h1[3] = {1.5, 1.5, 1.5};
    Pair p(l0, h0, l1, h1);
    nuxtest::ErrorCapture cap;
    nux_register_tick_function(stop_at_once);
    int err = 0;
    NUX_SHELL* res = nux_sh_union(p.a, p.b, 1e-6, &err);
    nux_register_tick_function(nullptr);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(cap.args[0], 6189);
    EXPECT_EQ(cap.args[1], 1);
    EXPECT_EQ(faces_of(p.a).size(), 6u);
}

int stop_step = 0;
int stop_at_step(int done, int)
{
    return done >= stop_step;
}

// Each counted step is a stage's end; once the result exists (the
// eleventh) a stop request no longer throws it away. The second pair
// shares a whole wall, whose run goes on with the operands kept: a stop
// puts them back.
TEST_F(NuxShbool, StopRequestsFailTheStageTheyFollow)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    const struct {
        double lo[3], hi[3], volume;
    } pairs[] = {
        {{0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, 2.0 - 0.125},
        {{1, 0, 0}, {2, 1, 1}, 2.0},
    };
    const int stage_of_step[12] = {0, 1, 1, 2, 3, 4, 4, 5, 5, 6, 6, 0};
    for (const auto& q : pairs)
        for (int step = 1; step <= 11; ++step) {
            SCOPED_TRACE(testing::Message() << "B at " << q.lo[0] << " step " << step);
            Pair p(l0, h0, q.lo, q.hi);
            nuxtest::ErrorCapture cap;
            stop_step = step;
            nux_register_tick_function(stop_at_step);
            int err = 0;
            NUX_SHELL* res = nux_sh_union(p.a, p.b, 1e-6, &err);
            nux_register_tick_function(nullptr);
            if (step == 11) {
                ASSERT_NE(res, nullptr);
                EXPECT_EQ(err, 0);
                EXPECT_NEAR(volume(res), q.volume, 1e-9);
                nux_delete(&res);
                continue;
            }
            EXPECT_EQ(res, nullptr);
            EXPECT_EQ(err, 1);
            EXPECT_EQ(cap.args[0], 6189);
            EXPECT_EQ(cap.args[1], stage_of_step[step]);
            // split edges aside, the operands are whole closed shells
            for (NUX_SHELL* s : {p.a, p.b}) {
                EXPECT_EQ(faces_of(s).size(), 6u);
                EXPECT_EQ(open_edges(s), 0);
                EXPECT_EQ(nux_check(s), 0);
                EXPECT_NEAR(volume(s), 1.0, 1e-9);
            }
        }
}

TEST_F(NuxShbool, OverlappingBoxes)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {0.5, 0.5, 0.5}, h1[3] = {1.5, 1.5, 1.5};
    struct Case {
        const char* name;
        NUX_SHELL* (*op)(NUX_SHELL*, NUX_SHELL*, double, int*);
        double volume;
        int flipped; // faces of the result with flipnorm set
    } cases[] = {
        {"union", nux_sh_union, 2.0 - 0.125, 0},
        {"intersection", nux_sh_intsect, 0.125, 0},
        {"difference", nux_sh_diff, 1.0 - 0.125, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p(l0, h0, l1, h1);
        int err = 0;
        NUX_SHELL* res = c.op(p.a, p.b, 1e-6, &err);
        ASSERT_EQ(err, 0);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(p.a->face0, nullptr) << "the operands are emptied";
        EXPECT_EQ(p.b->face0, nullptr);
        EXPECT_EQ(open_edges(res), 0);
        EXPECT_EQ(nux_check(res), 0) << "a well-formed shell";
        EXPECT_NEAR(volume(res), c.volume, 1e-6);
        // in the difference B's kept faces are reversed
        EXPECT_EQ(flips(res), c.flipped);
        nux_delete(&res);
    }
}

// The unit cube and a box that share a whole face, part of a face or all
// of themselves, or meet along an edge or at a vertex, run A op B and
// B op A. Faces that coincide with opposite normals (the shared wall of a
// union, the side walls of a difference, a wall sitting on part of
// another) get no data, but the other faces at those points still do.
// Where their curves bound the result (a shared whole or partial wall,
// boxes along an edge, the differences of boxes sharing parts of walls)
// it comes out closed and exact with the coincident walls gone; where
// nothing is cut (an empty intersection, a difference that leaves A
// whole, boxes at a vertex) the boolean fails at stage 2 with both
// operands put back whole, since containment cannot tell touching solids
// apart. Where faces coincide with equal normals only, the edges
// bounding the overlap carry data at both ends: one face of each
// coincident pair keeps the overlap and the other is cut along the first
// one's edge, so unions and intersections of boxes sharing parts of faces
// come out right. Where no edge leaves into an overlap (a cube with
// itself, the difference of boxes touching from outside or meeting at a
// vertex) no face is cut: null, *err 0 and both operands as they were,
// for the caller's containment test.
TEST_F(NuxShbool, CoincidentAndTouchingCubes)
{
    using Op = NUX_SHELL* (*)(NUX_SHELL*, NUX_SHELL*, double, int*);
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    const Op ops[3] = {nux_sh_union, nux_sh_intsect, nux_sh_diff};
    const int kShell = -1, kNone = 0;
    struct Case {
        const char* name;
        double lo[3], hi[3];
        int stage[2][3]; // per order (A op B, B op A) and operation: the failing stage, kShell or kNone
    } cases[] = {
        {"whole face", {1, 0, 0}, {2, 1, 1}, {{kShell, kNone, kNone}, {kShell, kNone, kNone}}},
        {"partial face", {1, 0.5, 0}, {2, 1.5, 1}, {{kShell, kNone, kNone}, {kShell, kNone, kNone}}},
        {"four part faces", {0.5, 0, 0}, {1.5, 1, 1}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"two part faces", {0.5, 0.5, 0}, {1.5, 1.5, 1}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"two unequal part faces", {0.25, 0.5, 0}, {1.25, 1.5, 1}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"four part faces along v", {0, 0.5, 0}, {1, 1.5, 1}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"four part faces along z", {0, 0, 0.5}, {1, 1, 1.5}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"two part faces along z", {0.5, 0, 0.5}, {1.5, 1, 1.5}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        // a box reaching out of the top through part of a side wall: the
        // difference is a notch
        {"notch", {0.25, 0.5, 0.5}, {0.75, 1, 1.5}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"slot", {0.25, 0.5, 0}, {0.75, 1.5, 1}, {{kShell, kShell, kShell}, {kShell, kShell, kShell}}},
        {"itself", {0, 0, 0}, {1, 1, 1}, {{kNone, kNone, kNone}, {kNone, kNone, kNone}}},
        {"part of a face from outside", {1, 0.5, 0.5}, {2, 1.5, 1.5}, {{kShell, kNone, kNone}, {kShell, kNone, kNone}}},
        // no edge of the cube meets the box: only the box's corners lie in
        // the cube's wall
        {"a face inside a face from outside", {1, 0.25, 0.25}, {2, 0.75, 0.75}, {{kShell, kNone, kNone}, {kShell, kNone, kNone}}},
        {"touching a face from inside", {0.25, 0.25, 0.5}, {0.75, 0.75, 1}, {{kNone, kShell, kShell}, {kShell, kNone, kNone}}},
        {"edge", {1, 1, 0}, {2, 2, 1}, {{kShell, kNone, kNone}, {kShell, kNone, kNone}}},
        {"part of an edge", {1, 1, 0.25}, {2, 2, 0.75}, {{kShell, kNone, kNone}, {kShell, kNone, kNone}}},
        {"vertex", {1, 1, 1}, {2, 2, 2}, {{kNone, kNone, kNone}, {kNone, kNone, kNone}}},
    };
    for (const Case& c : cases) {
        double common = 1.0, vB = 1.0;
        for (int i = 0; i < 3; ++i) {
            common *= std::fmax(0.0, std::fmin(h0[i], c.hi[i]) - std::fmax(l0[i], c.lo[i]));
            vB *= c.hi[i] - c.lo[i];
        }
        for (int order = 0; order < 2; ++order) {
            const double want[3] = {1.0 + vB - common, common, (order ? vB : 1.0) - common};
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(std::string(c.name) + (order ? " B op A " : " A op B ") + std::to_string(k));
                Pair p(l0, h0, c.lo, c.hi);
                nuxtest::ErrorCapture cap;
                int err = 0;
                NUX_SHELL* res = order ? ops[k](p.b, p.a, 1e-6, &err) : ops[k](p.a, p.b, 1e-6, &err);
                const int stage = c.stage[order][k];
                if (stage == kShell) {
                    EXPECT_EQ(err, 0);
                    ASSERT_NE(res, nullptr);
                    EXPECT_EQ(open_edges(res), 0);
                    EXPECT_EQ(nux_check(res), 0);
                    EXPECT_NEAR(volume(res), want[k], 1e-9);
                    EXPECT_EQ(p.a->face0, nullptr) << "the operands are emptied";
                    EXPECT_EQ(p.b->face0, nullptr);
                    nux_delete(&res);
                    continue;
                }
                EXPECT_EQ(res, nullptr);
                if (stage == kNone) {
                    EXPECT_EQ(err, 0);
                    EXPECT_EQ(cap.calls, 0);
                } else {
                    EXPECT_NE(err, 0);
                    EXPECT_EQ(cap.args[0], 6189);
                    EXPECT_EQ(cap.args[1], stage);
                }
                // nothing was cut: both operands are whole closed boxes, the
                // intersection's and difference's reversed ones turned back
                const double vol[2] = {1.0, vB};
                for (int j = 0; j < 2; ++j) {
                    NUX_SHELL* s = j ? p.b : p.a;
                    EXPECT_EQ(faces_of(s).size(), 6u);
                    EXPECT_EQ(open_edges(s), 0);
                    EXPECT_EQ(nux_check(s), 0);
                    EXPECT_NEAR(volume(s), vol[j], 1e-9);
                    EXPECT_EQ(flips(s), 0);
                }
            }
        }
    }
}

// A pocket: the cube minus a box touching its top wall from inside. The
// top walls coincide with opposed normals and get no data, the box's side
// walls cut the cube's top; B's five kept faces come out reversed.
TEST_F(NuxShbool, ACubeMinusAnInnerTouchingBoxKeepsItsFacesReversed)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {0.25, 0.25, 0.5}, h1[3] = {0.75, 0.75, 1};
    Pair p(l0, h0, l1, h1);
    int err = 0;
    NUX_SHELL* res = nux_sh_diff(p.a, p.b, 1e-6, &err);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(open_edges(res), 0);
    EXPECT_EQ(nux_check(res), 0);
    EXPECT_NEAR(volume(res), 1.0 - 0.125, 1e-9);
    EXPECT_EQ(flips(res), 5);
    EXPECT_EQ(p.a->face0, nullptr);
    EXPECT_EQ(p.b->face0, nullptr);
    nux_delete(&res);
}

// Boxes overlapping in a prism 1e-5 x 1e-5 across: the prism's end faces
// enclose a parameter area of 1e-10, once taken for none (their direction
// undecided, the shell check failed, and the intersection and the
// difference failed at stage 7). Every operation, either way round, comes
// out closed and of its volume.
TEST_F(NuxShbool, BoxesOverlappingInAThinPrismGiveEveryResult)
{
    const double e = 1e-5, l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    const double lo[3] = {1 - e, 1 - e, 0.3}, hi[3] = {2 - e, 2 - e, 1.3};
    const double common = e * e * 0.7;
    const struct {
        NUX_SHELL* (*op)(NUX_SHELL*, NUX_SHELL*, double, int*);
        const char* name;
        double volume, within;
    } ops[] = {{nux_sh_union, "union", 2.0 - common, 1e-9},
               {nux_sh_intsect, "intersection", common, 1e-6 * common},
               {nux_sh_diff, "difference", 1.0 - common, 1e-9}};
    for (int order = 0; order < 2; ++order)
        for (const auto& k : ops) {
            SCOPED_TRACE(testing::Message() << k.name << (order ? ", B op A" : ", A op B"));
            Pair p(l0, h0, lo, hi);
            int err = 0;
            NUX_SHELL* res = order ? k.op(p.b, p.a, 1e-6, &err) : k.op(p.a, p.b, 1e-6, &err);
            ASSERT_NE(res, nullptr);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(open_edges(res), 0);
            EXPECT_EQ(nux_check(res), 0);
            EXPECT_NEAR(volume(res), k.volume, k.within);
            nux_delete(&res);
        }
}

// A one-face ball of r 1 and one of r 1.1 whose circle's plane passes
// 1e-7 beside both poles: every operation is built, but the result has a
// seam's piece a hair long beside a pole, and fails after the surgery
// (stage 7) with the result deleted; the operands stay shells to delete.
TEST_F(NuxShbool, ResultsWithAHairBesideAPoleFailAtStageSeven)
{
    const double rB = 1.1, plane = 1e-7, D = plane + std::sqrt(plane * plane + rB * rB - 1.0);
    const double ca[3] = {0, 0, 0}, cb[3] = {0, D, 0};
    for (auto op : {nux_sh_union, nux_sh_intsect, nux_sh_diff}) {
        NUX_SHELL *a = sphere(ca, 1.0), *b = sphere(cb, rB);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        nuxtest::ErrorCapture cap;
        int err = 0;
        EXPECT_EQ(op(a, b, 0.01, &err), nullptr);
        EXPECT_NE(err, 0);
        EXPECT_EQ(cap.args[0], 6189);
        EXPECT_EQ(cap.args[1], 7);
        nux_delete(&a);
        nux_delete(&b);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
}

// Boxes reaching out of the unit cube through faces while sharing parts
// of others with it: the faces trimmed last move the ends of the straight
// edges the earlier ones borrow by roundings, and the result's loops must
// still close within their edges' tolerances. The last is a slab 1e-5
// thick lying on A's side face and reaching out through two others.
TEST_F(NuxShbool, BoxesThroughFacesSharingOthersGiveClosedResults)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    const struct {
        double lo[3], hi[3];
    } cases[] = {
        {{0.5, 0, -0.5}, {1, 1, 1}},
        {{-0.5, 0.25, 0}, {1, 1, 0.25}},
        {{0, 0.5, -0.5}, {0.25, 0.75, 0.25}},
        {{0, -0.5, 1e-5}, {1e-5, 1.5, 1}},
    };
    using Op = NUX_SHELL* (*)(NUX_SHELL*, NUX_SHELL*, double, int*);
    const Op ops[2] = {nux_sh_union, nux_sh_intsect};
    for (const auto& c : cases) {
        double common = 1.0, vb = 1.0;
        for (int i = 0; i < 3; ++i) {
            common *= std::fmin(h0[i], c.hi[i]) - std::fmax(l0[i], c.lo[i]);
            vb *= c.hi[i] - c.lo[i];
        }
        const double want[2] = {1.0 + vb - common, common};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << c.lo[0] << " " << c.lo[1] << " " << c.lo[2] << " op " << k);
            Pair p(l0, h0, c.lo, c.hi);
            int err = 0;
            NUX_SHELL* res = ops[k](p.a, p.b, 1e-6, &err);
            EXPECT_EQ(err, 0);
            ASSERT_NE(res, nullptr);
            EXPECT_EQ(open_edges(res), 0);
            EXPECT_EQ(nux_check(res), 0);
            EXPECT_NEAR(volume(res), want[k], 1e-9);
            nux_delete(&res);
        }
    }
}

// The unit box whose top is the bicubic z = 1 + 2.7 u(1 - u) v(1 - v)
// over x = u, y = v: its edges are the plane faces' top edges, so the
// sides stay planar; volume 1 + 2.7 / 36.
NUX_SHELL* domed_box()
{
    const double c0[3] = {0, 0, 0}, cx[3] = {1, 0, 0}, cy[3] = {0, 1, 0};
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    NUX_SURFACE* dome = nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double* P) {
        P[0] = i / 3.0, P[1] = j / 3.0;
        P[2] = (i == 1 || i == 2) && (j == 1 || j == 2) ? 1.3 : 1.0;
    });
    std::vector<NUX_FACE*> f = {
        nuxshelltest::quad_face(c0, Y, X), nux_face_srf(dome),
        nuxshelltest::quad_face(c0, Z, Y), nuxshelltest::quad_face(cx, Y, Z),
        nuxshelltest::quad_face(c0, X, Z), nuxshelltest::quad_face(cy, Z, X),
    };
    nuxshelltest::link_twins(f);
    share_edges(f);
    return nuxshelltest::shell_of({f}, 1);
}

// A box through the dome: its side planes cut the bicubic along curves the
// closed forms do not give, so the pairs take the general road.
TEST_F(NuxShbool, ABoxThroughABicubicTopGivesClosedResultsOfExactVolume)
{
    const double lo[3] = {0.25, 0.25, 0.5}, hi[3] = {0.75, 0.75, 1.5};
    // the dome over [0.25, 0.75]^2 stands 0.5 above B's floor plus
    // 2.7 (11/96)^2
    const double vA = 1.0 + 2.7 / 36.0, vB = 0.25, common = 0.125 + 2.7 * (11.0 / 96) * (11.0 / 96);
    struct Case {
        const char* name;
        NUX_SHELL* (*op)(NUX_SHELL*, NUX_SHELL*, double, int*);
        double volume;
    } cases[] = {
        {"union", nux_sh_union, vA + vB - common},
        {"intersection", nux_sh_intsect, common},
        {"difference", nux_sh_diff, vA - common},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NUX_SHELL *a = domed_box(), *b = box(lo, hi);
        ASSERT_NEAR(volume(a), vA, 1e-9);
        int err = 0;
        NUX_SHELL* res = c.op(a, b, 1e-6, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(open_edges(res), 0);
        EXPECT_EQ(nux_check(res), 0);
        EXPECT_NEAR(volume(res), c.volume, 1e-7);
        nux_delete(&res);
        nux_delete(&a);
        nux_delete(&b);
    }
}

TEST_F(NuxShbool, EmptyRingsGiveNoShell)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    Pair p(l0, h0, l0, h0);
    NUX_FTES *ra = nullptr, *rb = nullptr;
    int err = 0;
    EXPECT_EQ(nux_sh_new_te_t(p.a, p.b, &ra, &rb, 1, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(faces_of(p.a).size(), 6u);
}

TEST_F(NuxShbool, ShellAndPartConstructors)
{
    EXPECT_EQ(nux_sh_face(nullptr), nullptr);
    EXPECT_EQ(nux_sh_srf(nullptr), nullptr);
    EXPECT_EQ(nux_part_sh(nullptr), nullptr);
    const double C[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    NUX_FACE* f = nuxshelltest::quad_face(C, U, V);
    NUX_SHELL* sh = nux_sh_face(f);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->face0, f);
    EXPECT_EQ(f->owner, sh);
    EXPECT_EQ(sh->outer, 0) << "one open face";
    NUX_PART* part = nux_part_sh(sh);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->oshell, sh);
    EXPECT_EQ(sh->owner, part);
    nux_delete(&part);
}

} // namespace
