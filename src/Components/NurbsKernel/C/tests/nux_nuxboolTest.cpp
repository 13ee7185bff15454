// Shell booleans of the Nux interface: argument checks, the codes of
// disjoint solids decided by containment, and a failing boolean, with the
// caller's objects left untouched on every path.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxbool.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tessellation/nux_tsscut.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_shpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_cylSolidTestUtil.h"
#include "nux_shboolTestUtil.h"
#include "nux_tss_shTestUtil.h"

namespace {

typedef int (*NuxBoolFn)(void *, void *, void **);

struct NuxBoolTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SHELL *nuxbooltest_sphere(double cx, double r)
{
    const double C[3] = {cx, 0, 0};
    int status = 0;
    void *srf = nux_srf_sph(C, r, &status);
    if (!srf)
        return nullptr;
    return nux_shell_srf(&srf);
}

void nuxbooltest_free(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

const struct {
    const char *name;
    NuxBoolFn fn;
} nuxbooltest_ops[] = {{"union", Nux_bool_union},
                       {"intersection", Nux_bool_intersection},
                       {"difference", Nux_bool_difference}};

TEST_F(NuxBoolTest, ArgumentsAreCheckedInOrder)
{
    NUX_SHELL *a = nuxbooltest_sphere(0, 1), *b = nuxbooltest_sphere(5, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->outer, 1);
    void *copy = nux_copy(a);
    ASSERT_NE(copy, nullptr);
    const double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0};
    void *line = nux_crv_line_2pt(P0, P1, 3);
    ASSERT_NE(line, nullptr);
    struct Case {
        void *a, *b;
        int code;
    } cases[] = {
        {nullptr, b, -2}, {a, nullptr, -2}, {a, a, -3}, {a, copy, -3}, {line, b, -4}, {a, line, -5},
    };
    for (const auto &op : nuxbooltest_ops) {
        EXPECT_EQ(op.fn(a, b, nullptr), -1) << op.name;
        for (const Case &k : cases) {
            void *res = line; // must be cleared
            EXPECT_EQ(op.fn(k.a, k.b, &res), k.code) << op.name << " expected " << k.code;
            EXPECT_EQ(res, nullptr) << op.name;
        }
    }
    // The inputs are the caller's: still whole.
    EXPECT_EQ(nux_check(a), 0);
    EXPECT_EQ(nux_check(b), 0);
    nuxbooltest_free(a);
    nuxbooltest_free(b);
    nuxbooltest_free(copy);
    nuxbooltest_free(line);
}

TEST_F(NuxBoolTest, DisjointSolidsGiveNoResult)
{
    NUX_SHELL *a = nuxbooltest_sphere(0, 1), *b = nuxbooltest_sphere(5, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int want[] = {-7, -7, -8};
    for (int i = 0; i < 3; ++i) {
        void *res = nullptr;
        EXPECT_EQ(nuxbooltest_ops[i].fn(a, b, &res), want[i]) << nuxbooltest_ops[i].name;
        EXPECT_EQ(res, nullptr);
        res = nullptr;
        EXPECT_EQ(nuxbooltest_ops[i].fn(b, a, &res), want[i]) << nuxbooltest_ops[i].name << " swapped";
        EXPECT_EQ(res, nullptr);
    }
    EXPECT_EQ(nux_check(a), 0);
    EXPECT_EQ(nux_check(b), 0);
    EXPECT_NE(a->face0, nullptr);
    EXPECT_EQ(a->outer, 1);
    EXPECT_EQ(b->outer, 1);
    nuxbooltest_free(a);
    nuxbooltest_free(b);
}

// One sphere inside another: the shell boolean cuts nothing and the
// containment test decides.
TEST_F(NuxBoolTest, SphereInsideSphereIsDecidedByContainment)
{
    NUX_SHELL *outer = nuxbooltest_sphere(0, 3), *inner = nuxbooltest_sphere(0, 1);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    struct Case {
        NuxBoolFn fn;
        NUX_SHELL *a, *b;
        int code;
        double radius; // of the shell kept, 0 for a part
    } cases[] = {
        {Nux_bool_union, outer, inner, 1, 3},     {Nux_bool_union, inner, outer, 2, 3},
        {Nux_bool_intersection, outer, inner, 1, 1}, {Nux_bool_intersection, inner, outer, 2, 1},
        {Nux_bool_difference, outer, inner, 1, 0}, {Nux_bool_difference, inner, outer, -7, -1},
    };
    for (const Case &c : cases) {
        void *res = nullptr;
        EXPECT_EQ(c.fn(c.a, c.b, &res), c.code);
        if (c.radius < 0) {
            EXPECT_EQ(res, nullptr);
            continue;
        }
        ASSERT_NE(res, nullptr);
        if (c.radius == 0) {
            // a part whose shell ring holds the solid and its cavity
            ASSERT_EQ(nux_id_object(res), NUX_PART_ID);
            NUX_SHELL *s = static_cast<NUX_PART *>(res)->oshell;
            ASSERT_NE(s, nullptr);
            EXPECT_NE(s->next, s);
            EXPECT_EQ(s->outer + s->next->outer, 0);
        } else {
            ASSERT_EQ(nux_id_object(res), NUX_SHELL_ID);
            nux_mmbox *bx = nux_box(res);
            ASSERT_NE(bx, nullptr);
            EXPECT_NEAR(bx->max[0], c.radius, 1e-6);
        }
        nuxbooltest_free(res);
    }
    EXPECT_EQ(nux_check(outer), 0);
    EXPECT_EQ(outer->outer, 1);
    EXPECT_EQ(inner->outer, 1);
    nuxbooltest_free(outer);
    nuxbooltest_free(inner);
}

// Overlapping solids are cut by the shell boolean: a shell comes back and
// the caller's solids stay as they were.
TEST_F(NuxBoolTest, OverlappingSolidsGiveTheCombinedShell)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {0.5, 0.5, 0.5}, h1[3] = {1.5, 1.5, 1.5};
    NUX_SHELL *a = nuxshbooltest::box(l0, h0), *b = nuxshbooltest::box(l1, h1);
    ASSERT_EQ(nux_check(a), 0);
    for (const auto &op : nuxbooltest_ops) {
        void *res = nullptr;
        EXPECT_EQ(op.fn(a, b, &res), 0) << op.name;
        ASSERT_NE(res, nullptr) << op.name;
        EXPECT_EQ(nux_id_object(res), NUX_SHELL_ID);
        // a point of each region the operation keeps lies inside
        const double inA[3] = {0.2, 0.2, 0.2}, inBoth[3] = {0.75, 0.75, 0.75}, inB[3] = {1.3, 1.3, 1.3};
        NUX_SHELL *r = static_cast<NUX_SHELL *>(res);
        const bool u = &op == &nuxbooltest_ops[0], i = &op == &nuxbooltest_ops[1];
        EXPECT_EQ(nux_q_pt_in_sh(inA, r, 1e-6) == 1, !i) << op.name;
        EXPECT_EQ(nux_q_pt_in_sh(inBoth, r, 1e-6) == 1, u || i) << op.name;
        EXPECT_EQ(nux_q_pt_in_sh(inB, r, 1e-6) == 1, u) << op.name;
        nuxbooltest_free(res);
    }
    EXPECT_EQ(nux_check(a), 0);
    EXPECT_EQ(nux_check(b), 0);
    EXPECT_EQ(nuxshbooltest::faces_of(a).size(), 6u);
    nuxbooltest_free(a);
    nuxbooltest_free(b);
}

// Boxes touching, sharing walls or nested with shared walls, against the
// unit cube: every answer, a shell cut or the containment code where the
// shell boolean cut nothing, stands for the exact volume of the operation.
TEST_F(NuxBoolTest, TouchingAndCoincidentBoxesAnswerTheExactVolume)
{
    std::vector<std::array<double, 6>> boxes = {
        {1, 0, 0, 2, 1, 1},         {1, 0.5, 0, 2, 1.5, 1},     {0.5, 0, 0, 1.5, 1, 1},
        {0.25, 0.5, 0, 1.25, 1.5, 1}, {0, 0, 0.5, 1, 1, 1.5},   {0.25, 0.5, 0.5, 0.75, 1, 1.5},
        {0.25, 0.5, 0, 0.75, 1.5, 1}, {1, 0.5, 0.5, 2, 1.5, 1.5}, {1, 0.25, 0.25, 2, 0.75, 0.75},
        {0.25, 0.25, 0.5, 0.75, 0.75, 1}, {1, 1, 0, 2, 2, 1},   {1, 1, 0.25, 2, 2, 0.75},
        {1, 1, 1, 2, 2, 2},         {0, 0, 0, 1, 1, 2},         {0, 0, 0, 0.5, 1, 1},
        {0.25, 0.25, 0.25, 0.75, 0.75, 1}, {-1, -1, -1, 2, 2, 1},
    };
    nuxshbooltest::WallGrid wg;
    for (int i = 0; i < 120; ++i) {
        double lo[3], sz[3], hi[3];
        wg.box(i, lo, sz, hi);
        boxes.push_back({lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
    }
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    for (const auto &bx : boxes) {
        const double *lo = bx.data(), *hi = bx.data() + 3;
        double common = 1.0, vB = 1.0;
        for (int k = 0; k < 3; ++k) {
            common *= std::fmax(0.0, std::fmin(h0[k], hi[k]) - std::fmax(l0[k], lo[k]));
            vB *= hi[k] - lo[k];
        }
        NUX_SHELL *a = nuxshbooltest::box(l0, h0), *b = nuxshbooltest::box(lo, hi);
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "B " << lo[0] << " " << lo[1] << " " << lo[2] << " to " << hi[0]
                                                << " " << hi[1] << " " << hi[2] << " order " << order << " op " << op);
                const double v1 = order ? vB : 1.0, v2 = order ? 1.0 : vB;
                const double want[3] = {1.0 + vB - common, common, v1 - common};
                void *res = nullptr;
                const int code =
                    order ? nuxbooltest_ops[op].fn(b, a, &res) : nuxbooltest_ops[op].fn(a, b, &res);
                const double got = nuxshbooltest::answer_volume(op, code, res, v1, v2);
                EXPECT_NEAR(got, want[op], 1e-9 + 1e-7 * want[op]) << "code " << code;
                nuxbooltest_free(res);
            }
        EXPECT_EQ(nuxshbooltest::faces_of(a).size(), 6u);
        EXPECT_EQ(nuxshbooltest::faces_of(b).size(), 6u);
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// Coaxial cylinders of radius 0.5 about z, A from z = 0 to 2 and B inside
// it, over its top end, sharing a cap plane or the same as A, B's seam
// turned: every answer stands for the exact volume, whether the shell
// boolean cuts or leaves containment to decide.
TEST_F(NuxBoolTest, CoaxialCylindersAnswerTheExactVolume)
{
    const struct {
        double b0, b1;
    } spans[] = {{0.5, 1.5}, {1.0, 3.0}, {0.0, 1.0}, {1.0, 2.0}, {0.0, 2.0}};
    const double seams[] = {0.0, 37.0, 90.0, 180.0, 280.0};
    const double r = 0.5, P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    NUX_SHELL *a = nuxcyltest::cylinder(P0, P1, r);
    ASSERT_NE(a, nullptr);
    const double vA = M_PI * r * r * 2.0;
    for (const auto &sp : spans)
        for (double seam : seams) {
            const double Q0[3] = {0, 0, sp.b0}, Q1[3] = {0, 0, sp.b1};
            NUX_SHELL *b = nuxcyltest::cylinder(Q0, Q1, r, seam);
            ASSERT_NE(b, nullptr);
            const double vB = M_PI * r * r * (sp.b1 - sp.b0);
            const double common = M_PI * r * r * (std::fmin(sp.b1, 2.0) - sp.b0);
            for (int order = 0; order < 2; ++order)
                for (int op = 0; op < 3; ++op) {
                    SCOPED_TRACE(testing::Message() << "B " << sp.b0 << " to " << sp.b1 << " seam " << seam
                                                    << " order " << order << " op " << op);
                    const double v1 = order ? vB : vA, v2 = order ? vA : vB;
                    const double want[3] = {vA + vB - common, common, v1 - common};
                    void *res = nullptr;
                    const int code = order ? nuxbooltest_ops[op].fn(b, a, &res) : nuxbooltest_ops[op].fn(a, b, &res);
                    const double got = nuxshbooltest::answer_volume(op, code, res, v1, v2);
                    EXPECT_NEAR(got, want[op], 1e-9 + 1e-7 * want[op]) << "code " << code;
                    nuxbooltest_free(res);
                }
            EXPECT_EQ(nuxshbooltest::faces_of(b).size(), 3u);
            nuxbooltest_free(b);
        }
    EXPECT_EQ(nuxshbooltest::faces_of(a).size(), 3u);
    nuxbooltest_free(a);
}


// The volume the shell holds by point containment over a grid in its box:
// a measure that leans on no integral over its faces.
double nuxbooltest_grid_volume(NUX_SHELL *s, int n)
{
    nux_mmbox *bx = nux_box(s);
    if (!bx)
        return NAN;
    double lo[3], h[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = bx->min[k];
        h[k] = (bx->max[k] - bx->min[k]) / n;
    }
    long in = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const double P[3] = {lo[0] + (i + 0.5) * h[0], lo[1] + (j + 0.5) * h[1], lo[2] + (k + 0.5) * h[2]};
                in += nux_q_pt_in_sh(P, s, 1e-9) == 1;
            }
    return double(in) * h[0] * h[1] * h[2];
}

// The lens of two spheres whose intersection circle runs through a pole
// of the unit sphere's surface (and, equal radii placed so, through the
// other's pole too): the pole's collapsed side is cut where the circle
// meets it. Each operation gives a sound shell holding the closed-form
// volume.
TEST_F(NuxBoolTest, SpheresCutThroughAPoleGiveTheLens)
{
    const struct {
        double c[3], r;
    } cases[] = {{{-0.2592, 0.3456, 0.576}, 1.0}, {{-0.616, 0.48, 0.512}, 0.8}};
    for (const auto &k : cases) {
        const double d = std::sqrt(k.c[0] * k.c[0] + k.c[1] * k.c[1] + k.c[2] * k.c[2]);
        const double r0 = 1.0, r1 = k.r;
        const double lens = M_PI * (r0 + r1 - d) * (r0 + r1 - d) *
                            (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * d);
        const double vA = 4.0 / 3.0 * M_PI, vB = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
        const double want[3] = {vA + vB - lens, lens, vA - lens};
        NUX_SHELL *a = nuxshbooltest::sphere(std::array<double, 3>{0, 0, 0}.data(), r0);
        NUX_SHELL *b = nuxshbooltest::sphere(k.c, r1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << "B at " << k.c[0] << " " << k.c[1] << " " << k.c[2] << " r " << r1
                                            << ", " << nuxbooltest_ops[op].name);
            void *res = nullptr;
            ASSERT_EQ(nuxbooltest_ops[op].fn(a, b, &res), 0);
            ASSERT_NE(res, nullptr);
            ASSERT_EQ(nux_id_object(res), NUX_SHELL_ID);
            NUX_SHELL *s = static_cast<NUX_SHELL *>(res);
            EXPECT_EQ(nux_check(s), 0);
            EXPECT_EQ(nuxshbooltest::open_curved_edges(s), 0);
            EXPECT_NEAR(nuxbooltest_grid_volume(s, 24), want[op], 0.01 * want[op]);
            nuxbooltest_free(res);
        }
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// The volume the shell's faces enclose, by their integrals.
double nuxbooltest_face_volume(NUX_SHELL *sh)
{
    double total = 0.0;
    for (NUX_FACE *f = sh->face0; f;) {
        NUX_VOL_SRF_DATA d{};
        double v = 0.0, e = 0.0;
        if (nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, 1e-8, 1e-8, 1, &v, &e) != 0)
            return NAN;
        total += v;
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return total / 3.0;
}

// Radii 1 and 0.6, B on A's axis at d = 0.799..0.810 about 0.8: the circle
// passes within the fit of both of B's poles, its ends (at A's seam) by
// them; at 0.79999 and 0.80001 it is taken through them, its ends off
// the poles' points by the gap (at 0.79999 crossing B's seam by a pole,
// where the pedges end on the pole's side, not on the seam). At 0.7995
// the pedges end in the pole's corner while the seam is cut 0.0005 from
// it: they end on the seam's cut instead.
// Each operation in either order gives a sound shell holding the
// closed-form volume, up to the fit's share (the fitted circle strays by
// up to fit, the volume by fit times the circle's length over three).
TEST_F(NuxBoolTest, SpheresCutByBothPolesOfOneGiveTheLens)
{
    const double r0 = 1.0, r1 = 0.6, fit = 0.01;
    NUX_SHELL *a = nuxshbooltest::sphere(std::array<double, 3>{0, 0, 0}.data(), r0);
    ASSERT_NE(a, nullptr);
    const double vA = 4.0 / 3.0 * M_PI, vB = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
    for (double d : {0.799, 0.7995, 0.7999, 0.79999, 0.80001, 0.8001, 0.8005, 0.801, 0.802, 0.803, 0.804, 0.805, 0.806, 0.807, 0.808,
                     0.809, 0.810}) {
        const double lens = M_PI * (r0 + r1 - d) * (r0 + r1 - d) *
                            (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * d);
        const double x = (d * d + r0 * r0 - r1 * r1) / (2 * d), length = 2 * M_PI * std::sqrt(r0 * r0 - x * x);
        const double c[3] = {0, 0, d};
        NUX_SHELL *b = nuxshbooltest::sphere(c, r1);
        ASSERT_NE(b, nullptr);
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "d " << d << (order ? " B op A, " : " A op B, ")
                                                << nuxbooltest_ops[op].name);
                const double want[3] = {vA + vB - lens, lens, (order ? vB : vA) - lens};
                void *res = nullptr;
                const int code = order ? nuxbooltest_ops[op].fn(b, a, &res) : nuxbooltest_ops[op].fn(a, b, &res);
                EXPECT_EQ(code, 0);
                if (code != 0 || !res || nux_id_object(res) != NUX_SHELL_ID) {
                    ADD_FAILURE() << "no shell";
                    nuxbooltest_free(res);
                    continue;
                }
                NUX_SHELL *s = static_cast<NUX_SHELL *>(res);
                EXPECT_EQ(nux_check(s), 0);
                EXPECT_EQ(nuxshbooltest::open_curved_edges(s), 0);
                EXPECT_NEAR(nuxbooltest_face_volume(s), want[op], fit * length / 3.0);
                nuxbooltest_free(res);
            }
        nuxbooltest_free(b);
    }
    nuxbooltest_free(a);
}

// Radii 1 and 0.6 at d = 0.8: the circle runs exactly through both of
// B's poles, where A's seam crosses it, so each pole's point lies on an
// edge of both shells. Every operation in either order gives a sound
// shell with the closed-form volume: where B's part across its seam is
// kept (A + B, B - A), its pole sides are cut at both branches of the
// circle and run on in their own sense.
TEST_F(NuxBoolTest, SpheresCutThroughBothPolesOfOneOnTheOthersSeam)
{
    const double r0 = 1.0, r1 = 0.6, d = 0.8, fit = 0.01;
    const double lens = M_PI * (r0 + r1 - d) * (r0 + r1 - d) *
                        (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * d);
    const double length = 2 * M_PI * r1, vA = 4.0 / 3.0 * M_PI, vB = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
    const double c[3] = {0, 0, d};
    NUX_SHELL *a = nuxshbooltest::sphere(std::array<double, 3>{0, 0, 0}.data(), r0);
    NUX_SHELL *b = nuxshbooltest::sphere(c, r1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const struct {
        bool bFirst;
        int op;
        double want;
    } cases[] = {{false, 0, vA + vB - lens}, {false, 1, lens}, {false, 2, vA - lens},
                 {true, 0, vA + vB - lens},  {true, 1, lens},  {true, 2, vB - lens}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << (k.bFirst ? "B op A, " : "A op B, ") << nuxbooltest_ops[k.op].name);
        void *res = nullptr;
        const int code = k.bFirst ? nuxbooltest_ops[k.op].fn(b, a, &res) : nuxbooltest_ops[k.op].fn(a, b, &res);
        ASSERT_EQ(code, 0);
        ASSERT_NE(res, nullptr);
        ASSERT_EQ(nux_id_object(res), NUX_SHELL_ID);
        NUX_SHELL *s = static_cast<NUX_SHELL *>(res);
        EXPECT_EQ(nux_check(s), 0);
        EXPECT_EQ(nuxshbooltest::open_curved_edges(s), 0);
        EXPECT_NEAR(nuxbooltest_face_volume(s), k.want, fit * length / 3.0);
        nuxbooltest_free(res);
    }
    nuxbooltest_free(a);
    nuxbooltest_free(b);
}

} // namespace

namespace {

// A unit sphere at the origin, one face with its poles on the x axis or the
// kernel's two-face shell, and a box
// of side 4 about it whose wall square to the axis stands at the offset:
// through the centre (a plane through both poles for y and z, along the
// seam for one of them) or a millionth beside it. Every operation gives a
// sound shell of the volume the caps make, to what fitting the cut at the
// fitting tolerance leaves out.
TEST_F(NuxBoolTest, ABoxWallThroughOrBesideASpheresCentreCutsIt)
{
    struct Case {
        int axis;
        double off;
    };
    for (const Case &c : {Case{0, 0.0}, Case{1, 0.0}, Case{2, 0.0}, Case{0, 1e-6}, Case{1, 1e-6}, Case{2, 1e-6},
                          Case{0, -1e-6}, Case{1, -1e-6}, Case{2, -1e-6}}) {
        for (int faces = 1; faces <= 2; ++faces) {
            for (const auto &op : nuxbooltest_ops) {
                SCOPED_TRACE(testing::Message() << faces << "-face sphere, wall square to axis " << c.axis << " at " << c.off
                                                << ", " << op.name);
                double lo[3] = {-2, -2, -2}, hi[3] = {2, 2, 2};
                hi[c.axis] = c.off;
                const double O[3] = {0, 0, 0};
                NUX_SHELL *sphere = faces == 1 ? nuxbooltest_sphere(0, 1) : nux_sh_sph(O, 1.0);
                NUX_SHELL *box = nuxshbooltest::box(lo, hi);
                ASSERT_NE(sphere, nullptr);
                void *res = nullptr;
                const int code = op.fn(sphere, box, &res);
                // The box holds all but the cap beyond the wall.
                const double h = 1.0 - c.off, cap = M_PI * h * h * (3.0 - h) / 3.0;
                const double ball = 4.0 * M_PI / 3.0, block = 16.0 * (2.0 + c.off);
                const double want = op.fn == Nux_bool_union ? block + cap : op.fn == Nux_bool_intersection ? ball - cap : cap;
                EXPECT_EQ(code, 0);
                ASSERT_NE(res, nullptr);
                EXPECT_EQ(nux_check(res), 0);
                EXPECT_NEAR(nuxshbooltest::volume(static_cast<NUX_SHELL *>(res), 1e-9), want, 1e-3 * ball);
                nuxbooltest_free(res);
                nuxbooltest_free(sphere);
                nuxbooltest_free(box);
            }
        }
    }
}

} // namespace

namespace {

// A box of lo..hi whose wall z = hi_z is turned about C so that +z goes to
// the unit normal n.
NUX_SHELL *nuxbooltest_turned_box(const double *lo, const double *hi, const double *C, const double *n)
{
    NUX_SHELL *box = nuxshbooltest::box(lo, hi);
    const double ax0[3] = {-n[1], n[0], 0.0}, l = std::hypot(ax0[0], ax0[1]);
    if (box && l > 0) {
        const double ax[3] = {ax0[0] / l, ax0[1] / l, 0.0};
        nux_rotate(box, C, ax, std::atan2(l, n[2]) * 180.0 / M_PI);
    }
    return box;
}

// The shell of an answer: the shell itself or a part's outer one.
NUX_SHELL *nuxbooltest_shell_of(void *res)
{
    if (!res)
        return nullptr;
    return nux_id_object(res) == NUX_PART_ID ? static_cast<NUX_PART *>(res)->oshell : static_cast<NUX_SHELL *>(res);
}

// The volume of the shell moved by d, the shell put back.
double nuxbooltest_moved_volume(NUX_SHELL *s, const double *d)
{
    const double back[3] = {-d[0], -d[1], -d[2]};
    nux_translate(s, d);
    const double v = nuxshbooltest::volume(s, 1e-10);
    nux_translate(s, back);
    return v;
}

// A surface of the operands, to check a mesh's polygons against: a ball
// (centre, radius) or a plane (a point on it, its unit normal), with the
// sense the result keeps it in (+1: its outward normal faces out of the
// result).
struct NuxbooltestSurface {
    bool ball = true;
    double c[3] = {0, 0, 0}, r = 0, n[3] = {0, 0, 0};
    double sense = 1;
    double dist(const double *p) const
    {
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        return ball ? std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - r : d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    }
    void normal(const double *p, double *out) const
    {
        if (!ball) {
            for (int i = 0; i < 3; ++i)
                out[i] = sense * n[i];
            return;
        }
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i)
            out[i] = l > 0 ? sense * d[i] / l : 0.0;
    }
};

// Status, closure, polygons without edges, area and volume of the shell's
// mesh at ftol; given the operands' surfaces, also its polygons that lie
// on none of them (a corner farther than 4 ftol + rim from the nearest,
// and the area those cover) and those that face against the surface they
// lie on (folded back). A polygon whose corners all lie within rim of two
// surfaces (the strip the fitted cut strays by, which the faces' chains
// are zipped across) faces either way; of those, the ones lying within
// ftol of one surface and facing against it are counted apart (folded in
// the strip), with their area: slivers there face any way, but at 1e-5 of
// a ball of r 1, the strip a thousand times the tolerance, fans of
// triangles on the ball folded back over a strip 70 tolerances wide.
struct NuxbooltestMesh {
    int status = -1, untwinned = 0, edgeless = 0, off = 0, folded = 0, stripFolded = 0;
    double area = 0.0, volume = 0.0, offArea = 0.0, foldedArea = 0.0, stripFoldedArea = 0.0;
};
NuxbooltestMesh nuxbooltest_mesh(NUX_SHELL *s, double ftol, const std::vector<NuxbooltestSurface> &surfaces = {},
                                 double rim = 0)
{
    NuxbooltestMesh r;
    NUX_TSS_SETUP *st = nux_tss_fetch_setup();
    nux_tss_setup_subd_crit_ftol(st, ftol);
    NUX_TSS_MESH *m = nullptr;
    r.status = nux_tss_shell(s, st, &m);
    if (m) {
        r.untwinned = nuxtssshtest::untwinned(m);
        r.edgeless = nuxtssshtest::edgeless(m);
        r.area = nuxtssshtest::area(m);
        r.volume = nuxtssshtest::volume(m);
        const NUX_TSS_POLY *p = m->poly0;
        for (int i = 0; i < m->num_poly && !surfaces.empty(); ++i, p = p->next) {
            // the polygon's vector area and centre, and its corners'
            // greatest distance from each surface
            double va[3] = {0, 0, 0}, cen[3] = {0, 0, 0}, a = 0;
            std::vector<double> dev(surfaces.size(), 0.0);
            const NUX_TSS_EDGE *e = p->edge0;
            if (!e)
                continue;
            const double *A = e->vert[0]->xyz;
            for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
                const double *B = e->vert[0]->xyz, *C = e->vert[1]->xyz;
                const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, w[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
                const double x[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                for (int c = 0; c < 3; ++c) {
                    va[c] += 0.5 * x[c];
                    cen[c] += B[c] / p->num_edge;
                }
                a += 0.5 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
                for (size_t q = 0; q < surfaces.size(); ++q)
                    dev[q] = std::fmax(dev[q], std::fabs(surfaces[q].dist(B)));
            }
            size_t best = 0;
            for (size_t q = 1; q < surfaces.size(); ++q)
                if (dev[q] < dev[best])
                    best = q;
            if (dev[best] > 4 * ftol + rim) {
                ++r.off;
                r.offArea += a;
                continue;
            }
            bool both = false;
            for (size_t q = 0; q < surfaces.size(); ++q)
                both = both || (q != best && dev[q] <= ftol + rim);
            const double l = std::sqrt(va[0] * va[0] + va[1] * va[1] + va[2] * va[2]);
            if ((both && dev[best] > ftol) || !(l > 0))
                continue;
            double nrm[3];
            surfaces[best].normal(cen, nrm);
            if ((va[0] * nrm[0] + va[1] * nrm[1] + va[2] * nrm[2]) / l < -0.5) {
                ++(both ? r.stripFolded : r.folded);
                (both ? r.stripFoldedArea : r.foldedArea) += a;
            }
        }
        nux_tss_return_mesh(&m);
    }
    nux_tss_return_setup(&st);
    return r;
}

// One sphere and box pair of the seam walk: the two-face sphere of
// centre sc and radius r, and a box whose wall stands (1/sqrt2 + dc) r
// from the centre, where the sphere's seam runs on the plane square to
// z, turned about the centre to face n.
struct NuxbooltestSeamPair {
    double r, sc[3], lo[3], hi[3], n[3], dc;
};

// Each operation of the pair, box first or sphere first: built right (a
// sound shell of the closed-form volume, the same wherever it lies; the
// intersection's mesh closed, of its area) or, where mayRefuse, refused.
// Counts the refusals; false on a wrong answer.
bool nuxbooltest_seam_pair(const NuxbooltestSeamPair &k, bool mayRefuse, int *refused)
{
    const double r = k.r, c = r * (std::sqrt(0.5) + k.dc), h = r - c;
    const double hi[3] = {k.hi[0], k.hi[1], k.sc[2] + c};
    const double cap = M_PI * h * h * (3 * r - h) / 3, ball = 4 * M_PI / 3 * r * r * r;
    const double Vb = (hi[0] - k.lo[0]) * (hi[1] - k.lo[1]) * (hi[2] - k.lo[2]);
    // the intersection's surface: the ball's beside the wall and the disc
    const double area = 4 * M_PI * r * r - 2 * M_PI * r * h + M_PI * (r * r - c * c);
    const double length = 2 * M_PI * std::sqrt(r * r - c * c), fit = 0.01;
    const char *names[] = {"box - sphere", "sphere - box", "union", "intersection"};
    bool good = true;
    for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE(testing::Message() << "r " << r << ", wall facing (" << k.n[0] << ", " << k.n[1] << ", " << k.n[2]
                                        << ") at (1/sqrt2 " << std::showpos << k.dc << std::noshowpos << ") r, "
                                        << names[op]);
        NUX_SHELL *box = nuxbooltest_turned_box(k.lo, hi, k.sc, k.n);
        NUX_SHELL *sph = nux_sh_sph(k.sc, r);
        void *res = nullptr;
        const int code = op == 0   ? Nux_bool_difference(box, sph, &res)
                         : op == 1 ? Nux_bool_difference(sph, box, &res)
                         : op == 2 ? Nux_bool_union(box, sph, &res)
                                   : Nux_bool_intersection(box, sph, &res);
        const double want = op == 0 ? Vb - (ball - cap) : op == 1 ? cap : op == 2 ? Vb + cap : ball - cap;
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        if (code != 0 && mayRefuse && !res) {
            ++*refused;
        } else {
            bool ok = code == 0 && s && nux_check(res) == 0;
            EXPECT_EQ(code, 0);
            EXPECT_EQ(res ? nux_check(res) : -99, 0);
            if (s) {
                const double d[3] = {-k.sc[0], -k.sc[1], -k.sc[2]};
                const double v = nuxshbooltest::volume(s, 1e-10), moved = nuxbooltest_moved_volume(s, d);
                EXPECT_NEAR(v, want, 1e-3 * ball);
                EXPECT_NEAR(moved, v, 1e-3 * ball) << "the volume depends on where the shell lies";
                ok = ok && std::fabs(v - want) <= 1e-3 * ball && std::fabs(moved - v) <= 1e-3 * ball;
                if (op == 0) {
                    // the ball's centre and points half way out lie outside
                    const double P1[3] = {k.sc[0] + 0.5 * r, k.sc[1], k.sc[2]};
                    const double P2[3] = {k.sc[0], k.sc[1] - 0.5 * r, k.sc[2]};
                    EXPECT_EQ(nux_q_pt_in_sh(k.sc, s, 1e-6), 0);
                    EXPECT_EQ(nux_q_pt_in_sh(P1, s, 1e-6), 0);
                    EXPECT_EQ(nux_q_pt_in_sh(P2, s, 1e-6), 0);
                }
                if (op == 3) {
                    const double ftol = 1e-3 * r;
                    const NuxbooltestMesh m = nuxbooltest_mesh(s, ftol);
                    EXPECT_EQ(m.status, 0);
                    EXPECT_EQ(m.untwinned, 0);
                    EXPECT_NEAR(m.area, area, 2 * ftol / r * area + 2 * fit * length);
                    ok = ok && m.status == 0 && m.untwinned == 0 &&
                         std::fabs(m.area - area) <= 2 * ftol / r * area + 2 * fit * length;
                }
            }
            good = good && ok;
        }
        nuxbooltest_free(res);
        nuxbooltest_free(box);
        nuxbooltest_free(sph);
    }
    return good;
}

// A two-face sphere and a box whose wall lies on the plane of the
// sphere's seam (r / sqrt2 from the centre) turned 1e-5 rad off z (A) or
// off y (B), 1e-9 r inside (A) or 1e-6 r outside (B) of it; C, the wall
// square to z, is the control. Box - sphere came back built with the
// volume 11,941.46 (A) and 11,970.44 moved to the sphere's centre, for
// 11,896.77: one sphere face's integral was not settled and its value
// was handed back unflipped. The fitted cut weaved across the seam's edge
// of the same loop, and the intersection did not mesh (status 2). D, the
// wall of B turned 1e-6 rad off y the other way: the intersection meshed
// with status 0 at four times its area. A vertex where two faces' fans
// only touched was let go by the stitching from each fan, the second time
// emptying the mesh's ring of vertices; the meshing of the solid scaled
// up by two then scaled none back.
TEST_F(NuxBoolTest, ABoxWallOnATwoFaceSpheresSeamPlaneGivesTheSolidWhereverItLies)
{
    const double e = 1e-5;
    const NuxbooltestSeamPair cases[] = {
        {2.9189481743414722, {-1.4297414267422628, 2.6726399527922515, 1.4270942863905853},
         {-13.177945891112099, -9.58009207400919, -13.294777732553513}, {13.452047740418868, 17.2536633863156, 0},
         {std::sin(e) * 0.8, std::sin(e) * 0.6, std::cos(e)}, -1e-9},
        {1.560443829833586, {2.902250757515307, -4.661533669082911, 3.749553464923208},
         {-4.104905007257578, -11.053411641697032, -3.816674420857452}, {10.329024507933976, 3.2425918150157074, 0},
         {std::sin(e) * 0.6, std::cos(e), std::sin(e) * 0.8}, 1e-6},
        {2.9189481743414722, {-1.4297414267422628, 2.6726399527922515, 1.4270942863905853},
         {-13.177945891112099, -9.58009207400919, -13.294777732553513}, {13.452047740418868, 17.2536633863156, 0},
         {0, 0, 1}, -1e-9},
        {1.560443829833586, {2.902250757515307, -4.661533669082911, 3.749553464923208},
         {-4.104905007257578, -11.053411641697032, -3.816674420857452}, {10.329024507933976, 3.2425918150157074, 0},
         {std::sin(1e-6) * -0.8, std::cos(1e-6), std::sin(1e-6) * -0.6}, 1e-6},
    };
    for (const NuxbooltestSeamPair &k : cases) {
        int refused = 0;
        EXPECT_TRUE(nuxbooltest_seam_pair(k, false, &refused));
    }
}

// The same pairs with the wall turned 1e-6, 1e-5 or 1e-4 rad off z or off
// y, towards three directions, 1e-9 and 1e-6 r either side of the seam's
// plane: every operation is built right or refused. The test command
// takes a seeded sample (one pair in 24); NUX_BOOL_SEAM_SWEEP=all
// walks all 288 pairs and prints how many were refused.
TEST_F(NuxBoolTest, BoxWallsTurnedOffATwoFaceSpheresSeamPlaneAreRightOrRefused)
{
    const char *sweep = std::getenv("NUX_BOOL_SEAM_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    const NuxbooltestSeamPair spheres[] = {
        {2.9189481743414722, {-1.4297414267422628, 2.6726399527922515, 1.4270942863905853},
         {-13.177945891112099, -9.58009207400919, -13.294777732553513}, {13.452047740418868, 17.2536633863156, 0}, {}, 0},
        {1.560443829833586, {2.902250757515307, -4.661533669082911, 3.749553464923208},
         {-4.104905007257578, -11.053411641697032, -3.816674420857452}, {10.329024507933976, 3.2425918150157074, 0}, {}, 0},
    };
    const double tilts[3] = {1e-6, 1e-5, 1e-4}, offsets[4] = {-1e-9, 1e-9, -1e-6, 1e-6};
    const double towards[3][2] = {{0.8, 0.6}, {0.6, -0.8}, {-0.8, -0.6}};
    unsigned seed = 20270103u;
    int pairs = 0, refused = 0, wrong = 0;
    for (int c = 0; c < 2 * 2 * 3 * 3 * 4; ++c) {
        seed = seed * 1103515245u + 12345u;
        if (!all && (seed >> 16) % 24 != 0)
            continue;
        const int si = c % 2, wall = c / 2 % 2, ti = c / 4 % 3, di = c / 12 % 3, oi = c / 36;
        NuxbooltestSeamPair k = spheres[si];
        const double s = std::sin(tilts[ti]), co = std::cos(tilts[ti]);
        const double a = towards[di][0], b = towards[di][1];
        // off z: the wall on the seam's plane z = c; off y: the box turned
        // so that its wall faces y, onto the seam's plane y = c
        const double nz[3] = {s * a, s * b, co}, ny[3] = {s * a, co, s * b};
        for (int i = 0; i < 3; ++i)
            k.n[i] = wall == 0 ? nz[i] : ny[i];
        k.dc = offsets[oi];
        ++pairs;
        wrong += !nuxbooltest_seam_pair(k, true, &refused);
    }
    EXPECT_GT(pairs, 0);
    EXPECT_EQ(wrong, 0);
    if (all)
        std::printf("box walls off a two-face sphere's seam plane: %d pairs, %d operations, %d refused, %d pairs wrong\n",
                    pairs, 4 * pairs, refused, wrong);
}

// A closed curve in the parameter plane through the points from..to of P.
NUX_CURVE *nuxbooltest_polyline(const double (*P)[2], int from, int to)
{
    NUX_CURVE *crv = nux_bld_crv(2);
    for (int i = from; i < to; ++i) {
        NUX_CURVE *line = nux_crv_line_t2pt(i, i + 1, P[i], P[i + 1], 2);
        NUX_SPLINE *bs = line->bs0;
        line->bs0 = nullptr;
        line->nbs = 0;
        void *l = line;
        nux_delete(&l);
        nux_crv_app_bs(crv, bs);
    }
    nux_set_form_crv(crv);
    return crv;
}

// A face's volume integral, settled or not, faces as the face does: the
// flipped value is the negated unflipped one on a flipped face. A face
// whose walk over its polygons was left open (its loop ran to and fro
// across one of its own edges, as a fitted cut weaved across a seam)
// came back unflipped, so a cavity's face counted outwards. Here one of
// the two-face sphere's faces gets a loop of two edges: up the side u = 0
// of its domain, and round a strip of it and back down beside the first,
// across it and back, to stop 0.3 short of where the loop began (a walk
// the cells' cuts close across itself is settled; this one is left open).
TEST_F(NuxBoolTest, FaceIntegralsFlipWithTheirFaceSettledOrNot)
{
    const double O[3] = {0, 0, 0};
    NUX_SHELL *sphere = nux_sh_sph(O, 1.0);
    ASSERT_NE(sphere, nullptr);
    NUX_FACE *f = sphere->face0;
    NUX_TEDGE *te = f->ob->te0;
    ASSERT_EQ(te->next, te);
    const double P[][2] = {{0, 1},          {0, 3.3},         {1.5, 3.3},       {1.5, 3.0},       {0.0005, 3.0},
                           {-0.0005, 2.8},  {0.0005, 2.6},    {-0.0005, 2.4},   {0.0005, 2.2},    {-0.0005, 2.0},
                           {0.0005, 1.8},   {-0.0005, 1.6},   {0.0005, 1.4},    {-0.0005, 1.2},   {0, 1.3}};
    const int np = sizeof P / sizeof P[0];
    nux_delete(&te->pedge);
    te->pedge = nuxbooltest_polyline(P, 0, 1);
    ASSERT_NE(nux_bld_te(nullptr, te, f->ob, nullptr, 0.0, 0, -1, 1, nuxbooltest_polyline(P, 1, np - 1), 0.0, nullptr),
              nullptr);
    int unsettled = 0;
    for (double tol : {1e-6, 1e-8}) {
        double v[2] = {0.0, 0.0};
        int st[2] = {0, 0};
        for (int flip = 0; flip < 2; ++flip) {
            f->flipnorm = flip;
            NUX_VOL_SRF_DATA d{};
            double e = 0.0;
            st[flip] = nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, tol, tol, 1, &v[flip], &e);
        }
        EXPECT_EQ(st[0], st[1]);
        EXPECT_NE(v[0], 0.0);
        EXPECT_EQ(v[1], -v[0]) << "tolerance " << tol << ", status " << st[1];
        unsettled += st[1] != 0;
    }
    EXPECT_GT(unsettled, 0);
    nuxbooltest_free(sphere);
}

// A one-face sphere of radius 1 at the origin cut through its centre by a
// wall t rad off the plane y = 0 that holds its poles (the box [-4, 4]^2 x
// [-4, 0] turned so that its wall faces (0.6 sin t, cos t, 0.8 sin t)):
// the half ball is right, and its mesh closed and of its area. At t =
// 1e-5 the mesh came to 11.5, 15.5 and 29.7 for 9.42 at 1e-2, 1e-3 and
// 1e-4, the sphere face alone to 12.38 for 2 pi, and at 1e-4 and 1e-3 rad
// to 11.8 at 1e-4: a triangle's side from a seam's vertex, taken with the
// vertex's parameters across the seam, was halved at its parameter
// midpoint, half a turn round the axis. The test command takes t = 0,
// 1e-5 and 1e-3 at 1e-2 and 1e-3 and t = 1e-5 at 1e-4;
// NUX_BOOL_HALF_BALL_SWEEP=all every t at every tolerance.
TEST_F(NuxBoolTest, AHalfBallCutNearThePlaneOfItsPolesMeshesToItsArea)
{
    const char *sweep = std::getenv("NUX_BOOL_HALF_BALL_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    const double O[3] = {0, 0, 0}, lo[3] = {-4, -4, -4}, hi[3] = {4, 4, 0};
    const double area = 3 * M_PI, fit = 0.01, length = 2 * M_PI;
    for (double t : {0.0, 1e-7, 1e-6, 3e-6, 1e-5, 1e-4, 1e-3}) {
        const bool sampled = t == 0.0 || t == 1e-5 || t == 1e-3;
        if (!all && !sampled)
            continue;
        SCOPED_TRACE(testing::Message() << "t = " << t << " rad");
        const double n[3] = {0.6 * std::sin(t), std::cos(t), 0.8 * std::sin(t)};
        NUX_SHELL *box = nuxbooltest_turned_box(lo, hi, O, n);
        NUX_SHELL *sph = nuxbooltest_sphere(0, 1);
        ASSERT_NE(sph, nullptr);
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_intersection(sph, box, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        EXPECT_NEAR(nuxshbooltest::volume(s, 1e-10), 2.0 / 3 * M_PI, 1e-6);
        for (double ftol : {1e-2, 1e-3, 1e-4}) {
            if (!all && ftol == 1e-4 && t != 1e-5)
                continue;
            const NuxbooltestMesh m = nuxbooltest_mesh(s, ftol);
            EXPECT_EQ(m.status, 0) << "ftol " << ftol;
            EXPECT_EQ(m.untwinned, 0) << "ftol " << ftol;
            EXPECT_NEAR(m.area, area, 2 * ftol * area + 2 * fit * length) << "ftol " << ftol;
        }
        // the sphere's face alone
        for (NUX_FACE *f : nuxshbooltest::faces_of(s)) {
            void *fs = nullptr;
            double d[4];
            if (!f->srf || nux_domain(f->srf, d) != 0 || !(d[2] - d[0] > 1.0))
                continue;
            NUX_TSS_SETUP *st = nux_tss_fetch_setup();
            nux_tss_setup_subd_crit_ftol(st, 1e-3);
            NUX_TSS_MESH *mesh = nullptr;
            EXPECT_EQ(nux_tss_face(f, st, &mesh), 0);
            ASSERT_NE(mesh, nullptr);
            EXPECT_NEAR(nuxtssshtest::area(mesh), 2 * M_PI, 2e-3 * 2 * M_PI + 2 * fit * length) << "the sphere's face";
            fs = mesh;
            nux_delete(&fs);
            nux_tss_return_setup(&st);
        }
        nuxbooltest_free(res);
        nuxbooltest_free(sph);
        nuxbooltest_free(box);
    }
}

// v turned by deg degrees about the unit axis k (right-handed).
void nuxbooltest_turn(const double *k, double deg, const double *v, double *out)
{
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kx[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * c + kx[i] * s + k[i] * kv * (1 - c);
}

// A unit ball, one face with its poles on x or the two-face shell, and a
// box whose wall plane holds axis p (x, y or z) both as it lies and as
// the booleans' first retry turn (37 degrees about (1, 2, 3)) puts it,
// through the centre or 1e-9 or 1e-7 beside it: the wall through the
// one-face ball's poles before the turn still held them after it, and
// every operation was refused. Each is built right now, the turn chosen
// by the walls. The test command takes the offsets 0 and -1e-7;
// NUX_BOOL_TURN_SWEEP=all every one.
TEST_F(NuxBoolTest, AWallHoldingThePoleAxisBeforeAndAfterTheFirstTurnCutsTheBall)
{
    const char *sweep = std::getenv("NUX_BOOL_TURN_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    const double O[3] = {0, 0, 0}, k[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    for (int faces = 1; faces <= 2; ++faces)
        for (int axis = 0; axis < 3; ++axis) {
            double p[3] = {0, 0, 0}, q[3];
            p[axis] = 1;
            nuxbooltest_turn(k, 37.0, p, q);
            double n[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
            const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (double &x : n)
                x /= ln;
            for (double off : {0.0, 1e-9, -1e-9, 1e-7, -1e-7}) {
                if (!all && off != 0.0 && off != -1e-7)
                    continue;
                for (int op = 0; op < 4; ++op) {
                    const char *names[] = {"union", "intersection", "sphere - box", "box - sphere"};
                    SCOPED_TRACE(testing::Message() << faces << "-face ball, wall holding axis " << axis << " at " << off
                                                    << ", " << names[op]);
                    const double lo[3] = {-2, -2, -2}, hi[3] = {2, 2, off};
                    NUX_SHELL *box = nuxbooltest_turned_box(lo, hi, O, n);
                    NUX_SHELL *sph = faces == 1 ? nuxbooltest_sphere(0, 1) : nux_sh_sph(O, 1.0);
                    ASSERT_NE(sph, nullptr);
                    void *res = nullptr;
                    const int code = op == 0   ? Nux_bool_union(sph, box, &res)
                                     : op == 1 ? Nux_bool_intersection(sph, box, &res)
                                     : op == 2 ? Nux_bool_difference(sph, box, &res)
                                               : Nux_bool_difference(box, sph, &res);
                    const double h = 1.0 - off, cap = M_PI * h * h * (3.0 - h) / 3.0, ball = 4.0 * M_PI / 3.0,
                                 block = 16.0 * (2.0 + off);
                    const double want = op == 0 ? block + cap : op == 1 ? ball - cap : op == 2 ? cap : block - (ball - cap);
                    EXPECT_EQ(code, 0);
                    NUX_SHELL *s = nuxbooltest_shell_of(res);
                    EXPECT_NE(s, nullptr);
                    if (s) {
                        EXPECT_EQ(nux_check(res), 0);
                        EXPECT_NEAR(nuxshbooltest::volume(s, 1e-9), want, 1e-3 * ball);
                    }
                    nuxbooltest_free(res);
                    nuxbooltest_free(sph);
                    nuxbooltest_free(box);
                }
            }
        }
}

} // namespace

namespace {

// A face turned the wrong way in a closed shell, by its flag or with its
// loop run backwards too, is found by the shell's check: its edges then
// run with their twins', or its pedges against their 3D edges.
TEST_F(NuxBoolTest, TheShellCheckFindsAFaceFacingTheWrongWay)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "flag flipped" : "flag flipped, loop reversed");
        NUX_SHELL *box = nuxshbooltest::box(lo, hi);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(nux_check(box), 0);
        NUX_FACE *f = box->face0->next;
        f->flipnorm = !f->flipnorm;
        if (how == 1)
            nux_bnd_dir_rev(f->ob);
        EXPECT_NE(nux_check(box), 0);
        nuxbooltest_free(box);
    }
}


// A shell whose second loop of a face starts inside the first loop's
// ring, as a failed surgery left the half ball cut 1e-5 rad off the plane
// of its poles before the boolean refused it: deleting it deletes each
// trimming edge once (loop by loop, the second loop reached the edges the
// first had freed).
TEST_F(NuxBoolTest, AShellWhoseLoopsRunIntoOneAnotherIsDeletedWhole)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    NUX_SHELL *box = nuxshbooltest::box(lo, hi);
    ASSERT_NE(box, nullptr);
    NUX_FACE *f = box->face0;
    ASSERT_NE(f->ob->te0->next, f->ob->te0);
    ASSERT_NE(nux_bld_bnd(nullptr, f->ob, f, 1, f->ob->te0->next), nullptr);
    void *p = box;
    EXPECT_EQ(nux_delete(&p), 0);
    EXPECT_EQ(p, nullptr);
}

} // namespace

namespace {

// A ball of radius r at c: one face with its poles on x (nux_srf_sph) or
// the kernel's two-face shell.
NUX_SHELL *nuxbooltest_ball(const double *c, double r, int faces)
{
    if (faces == 2)
        return nux_sh_sph(c, r);
    int status = 0;
    void *srf = nux_srf_sph(c, r, &status);
    return srf ? nux_shell_srf(&srf) : nullptr;
}

// The volume an answer's shells enclose, taken with the shells moved so
// that c is the origin (the integrals of a fitted cut far from the origin
// stray more), to a tolerance in proportion to scale.
double nuxbooltest_volume_about(void *res, const double *c, double scale)
{
    NUX_SHELL *s0 = nuxbooltest_shell_of(res);
    if (!s0)
        return NAN;
    const double back[3] = {-c[0], -c[1], -c[2]};
    nux_translate(res, back);
    double total = 0.0;
    NUX_SHELL *s = s0;
    do {
        for (NUX_FACE *f : nuxshbooltest::faces_of(s)) {
            NUX_VOL_SRF_DATA d{};
            double v = 0.0, e = 0.0;
            nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, 1e-10 * scale, 1e-10, 1, &v, &e);
            total += v / 3.0;
        }
        s = s->next;
    } while (s && s != s0);
    nux_translate(res, c);
    return total;
}

bool nuxbooltest_flipped(NUX_SHELL *s)
{
    for (NUX_FACE *f : nuxshbooltest::faces_of(s))
        if (f->flipnorm)
            return true;
    return false;
}

// The fitting tolerance a boolean's cut is held to, as a length: the one
// asked for (0.01), in proportion below a smaller operand of unit size.
double nuxbooltest_fit(double smallerSide)
{
    return 0.01 * std::fmin(1.0, smallerSide);
}

// The fitting tolerance a boolean of a and b holds its cut to, as a
// length: 0.01 at the size it cuts at, the smaller operand's largest side
// (of the shell it converts the operand to) brought up to 1 by a power of
// two. A ball's box there is its surfaces' control points', 1.4 times its
// diameter for a two-face ball: the fit is looser than of the diameter.
double nuxbooltest_fit_of(void *a, void *b)
{
    double size = HUGE_VAL;
    for (void *s : {a, b}) {
        void *sh = nullptr;
        nux_mmbox *bx = Nux_convert_to_sh(s, &sh) == 0 && sh ? nux_box(sh) : nullptr;
        double side = 0.0;
        for (int k = 0; bx && k < 3; ++k)
            side = std::fmax(side, bx->max[k] - bx->min[k]);
        if (sh)
            nux_delete(&sh);
        if (!bx)
            return 0.0;
        size = std::fmin(size, side);
    }
    return nuxbooltest_fit(size);
}

// Two two-face spheres of radius 0.108, the second's centre r/2 along
// (0, 1, 1)/sqrt2, and the same pair 10 and 100 times larger: the union
// was built right at every size, but the small one did not mesh at 1e-3 r
// (status 2): its cut was fitted at 0.01, a tenth of its radius, where
// the larger ones' were fitted at a hundredth and a thousandth of theirs.
// Each meshes closed at every tolerance, its volume the closed form's to
// the fit. The test command takes 1e-2 and 1e-3 r; NUX_BOOL_SMALL_SWEEP=all
// also 1e-4 and 3e-5 r.
TEST_F(NuxBoolTest, ASmallSpheresUnionMeshesWhereItsLargerCopiesMesh)
{
    const char *sweep = std::getenv("NUX_BOOL_SMALL_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    for (double k : {1.0, 10.0, 100.0}) {
        const double r = 0.10816460044262023 * k, d = r / 2, s2 = std::sqrt(0.5);
        SCOPED_TRACE(testing::Message() << "r " << r);
        const double c1[3] = {0, 0, 0}, c2[3] = {0, d * s2, d * s2};
        NUX_SHELL *a = nux_sh_sph(c1, r), *b = nux_sh_sph(c2, r);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_union(a, b, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        // two equal balls d apart: 2 V - lens, lens = pi (4 r + d)(2 r - d)^2 / 12
        const double V = 4.0 / 3 * M_PI * r * r * r, lens = M_PI * (4 * r + d) * (2 * r - d) * (2 * r - d) / 12;
        const double length = 2 * M_PI * r * std::sqrt(1 - 1.0 / 16), area = 8 * M_PI * r * r;
        const double want = 2 * V - lens, fit = nuxbooltest_fit(2 * r) * length * r;
        EXPECT_NEAR(nuxbooltest_volume_about(res, c1, V), want, fit);
        for (double f : {1e-2, 1e-3, 1e-4, 3e-5}) {
            if (!all && f < 1e-3)
                continue;
            const NuxbooltestMesh m = nuxbooltest_mesh(s, f * r);
            EXPECT_EQ(m.status, 0) << "at " << f << " r";
            EXPECT_EQ(m.untwinned, 0) << "at " << f << " r";
            EXPECT_NEAR(m.volume, want, 2 * f * r * area + fit) << "at " << f << " r";
        }
        nuxbooltest_free(res);
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// The same pair 2^-3 and 2^-10 times as large (radii 0.0135 and 1.06e-4):
// the boolean does what it does at unit size, so each union is the one
// above to the bit, scaled (its volume in proportion to a rounding), and
// meshes (at 1e-4 the cut fitted at 0.01 strayed by a hundred radii).
TEST_F(NuxBoolTest, ASmallSpheresUnionIsTheSameSolidAtEverySmallerSize)
{
    const double r0 = 0.10816460044262023, s2 = std::sqrt(0.5);
    double v0 = 0.0;
    for (int j : {0, 3, 10}) {
        const double r = std::ldexp(r0, -j), d = r / 2;
        SCOPED_TRACE(testing::Message() << "r " << r);
        const double c1[3] = {0, 0, 0}, c2[3] = {0, d * s2, d * s2};
        NUX_SHELL *a = nux_sh_sph(c1, r), *b = nux_sh_sph(c2, r);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_union(a, b, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        const double v = std::ldexp(nuxbooltest_volume_about(res, c1, 4.0 / 3 * M_PI * r * r * r), 3 * j);
        if (j == 0)
            v0 = v;
        EXPECT_NEAR(v, v0, 1e-9 * v0);
        const NuxbooltestMesh m = nuxbooltest_mesh(s, 1e-2 * r);
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.untwinned, 0);
        nuxbooltest_free(res);
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// The intersection of a box and a one-face sphere (poles on x) of r 3.47,
// the box's wall square to y at r / sqrt2 from the centre: the circle's
// ends in u lie on the middles of the first cells, where they were cut;
// such a cut only touches the hole's loop, its cell's ring did not close
// and the face did not mesh (status 2 at 1e-2 ... 1e-4 r; the wall 1e-6 r
// nearer or farther meshed). Cells are cut off the turns of their
// trimming curves as the first isolines are. The test command takes 1e-2
// and 1e-3 r; NUX_BOOL_SMALL_SWEEP=all also 1e-4 r.
TEST_F(NuxBoolTest, ABoxWallWhereAOneFaceSpheresCircleTurnsInACellsMiddleMeshes)
{
    const char *sweep = std::getenv("NUX_BOOL_SMALL_SWEEP");
    const bool all = sweep && std::string(sweep) == "all";
    const double r = 3.4745161204836057, at[3] = {4.7837934780524982, -4.7528840014067679, -1.5800324468000273};
    const struct {
        const char *name;
        bool origin;
        double dc;
    } rows[] = {{"as found", false, 0.0}, {"the wall 1e-6 r nearer", false, -1e-6},
                {"the wall 1e-6 r farther", false, 1e-6}, {"the sphere at the origin", true, 0.0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const double O[3] = {0, 0, 0}, *sc = row.origin ? O : at;
        const double lo[3] = {sc[0] - 14.198676540135, sc[1] - 15.857039489569681, sc[2] - 16.267819260747727};
        const double hi[3] = {sc[0] + 15.635575306007663, sc[1] + r * (std::sqrt(0.5) + row.dc),
                              sc[2] + 16.171704734260807};
        NUX_SHELL *box = nuxshbooltest::box(lo, hi), *sph = nuxbooltest_ball(sc, r, 1);
        ASSERT_NE(sph, nullptr);
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_intersection(box, sph, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        const double c = r * (std::sqrt(0.5) + row.dc), h = r - c, ball = 4.0 / 3 * M_PI * r * r * r;
        const double want = ball - M_PI * h * h * (3 * r - h) / 3;
        const double v = nuxshbooltest::volume(s, 1e-10);
        EXPECT_NEAR(v, want, 1e-3 * ball);
        const double area = 4 * M_PI * r * r - 2 * M_PI * r * h + M_PI * (r * r - c * c);
        for (double f : {1e-2, 1e-3, 1e-4}) {
            if (!all && f == 1e-4)
                continue;
            const NuxbooltestMesh m = nuxbooltest_mesh(s, f * r);
            EXPECT_EQ(m.status, 0) << "at " << f << " r";
            EXPECT_EQ(m.untwinned, 0) << "at " << f << " r";
            EXPECT_NEAR(m.volume, v, f * r * area) << "at " << f << " r";
        }
        nuxbooltest_free(res);
        nuxbooltest_free(sph);
        nuxbooltest_free(box);
    }
}

// One-face balls a few radii from the origin and a box wall through the
// centre or 1e-9 or 1e-7 r beside it, holding the pole axis (x) or the
// axis z turned near the seam's plane: refused (-6). The ball was not
// taken for one: its volume, integrated to a millionth, came out 1.4e-6
// to 2.2e-6 short, so no turned retry was made. Found by walking walls
// through or beside the centre; each is built right.
TEST_F(NuxBoolTest, ABallAFewRadiiFromTheOriginIsTurnedOffAWallThroughItsPoles)
{
    const struct {
        int axis;
        double turn, r, c[3], off;
        int op; // union, intersection, ball - box, box - ball
    } rows[] = {
        {0, 0.90204807712069024, 1.1630427181136489, {-0.56958187130297988, 0.04532363162068398, 2.5444363698530781}, -1e-9, 1},
        {2, 1.6014183085683191, 1.2116020645210193, {1.5015845229411184, 4.8731885960705643, 4.6004033902301895}, -1e-9, 1},
        {0, 1.8912764311610917, 0.89365651405042568, {0.59001507533364972, -4.1967440272021026, 1.0050033736972197}, 1e-9, 3},
        {0, 1.2655817061155927, 0.7285150012774807, {-0.91458922354626382, 1.802355415482001, 4.0512867566690964}, 0.0, 3},
        {0, 2.4052426298727188, 1.1024150382112641, {0.85661441862446508, 3.567722743624735, 0.99905936138678486}, 1e-9, 3},
        {2, 1.8449271342812785, 2.4576343159052012, {0.84147577756373493, -3.4376768592059106, 4.1336411004334455}, -1e-7, 1},
        {0, 2.1852356095068295, 2.6029780265925258, {1.4761920149515073, -1.9499410237124404, -4.50632888222398}, -1e-7, 0},
        {0, 2.8894021065224949, 1.8285151174671825, {-1.5166335912416007, 4.9110785395782761, 3.9198308459542042}, 1e-9, 1},
    };
    for (const auto &k : rows) {
        SCOPED_TRACE(testing::Message() << "r " << k.r << " at (" << k.c[0] << ", " << k.c[1] << ", " << k.c[2]
                                        << "), wall holding axis " << k.axis << " turned " << k.turn << ", "
                                        << k.off << " r off, op " << k.op);
        const double r = k.r, off = k.off * r;
        double n[3] = {0, 0, 0};
        n[(k.axis + 1) % 3] = std::cos(k.turn);
        n[(k.axis + 2) % 3] = std::sin(k.turn);
        const double lo[3] = {k.c[0] - 2 * r, k.c[1] - 2 * r, k.c[2] - 2 * r};
        const double hi[3] = {k.c[0] + 2 * r, k.c[1] + 2 * r, k.c[2] + off};
        NUX_SHELL *box = nuxbooltest_turned_box(lo, hi, k.c, n), *sph = nuxbooltest_ball(k.c, r, 1);
        ASSERT_NE(sph, nullptr);
        void *res = nullptr;
        const int code = k.op == 0   ? Nux_bool_union(sph, box, &res)
                         : k.op == 1 ? Nux_bool_intersection(sph, box, &res)
                         : k.op == 2 ? Nux_bool_difference(sph, box, &res)
                                     : Nux_bool_difference(box, sph, &res);
        const double h = r - off, cap = M_PI * h * h * (3 * r - h) / 3, ball = 4.0 / 3 * M_PI * r * r * r;
        const double block = 16 * r * r * (2 * r + off);
        const double want = k.op == 0 ? block + cap : k.op == 1 ? ball - cap : k.op == 2 ? cap : block - (ball - cap);
        EXPECT_EQ(code, 0);
        if (nuxbooltest_shell_of(res)) {
            EXPECT_EQ(nux_check(res), 0);
            EXPECT_NEAR(nuxbooltest_volume_about(res, k.c, ball), want, 1e-3 * ball);
        }
        nuxbooltest_free(res);
        nuxbooltest_free(sph);
        nuxbooltest_free(box);
    }
}

// One case of the walk over sizes: a sphere pair or a box wall near the
// sphere's tangency, the operation, the closed form and what bounds the
// cut's share of the volume.
struct NuxbooltestSized {
    int faces[2] = {1, 1}, op = 0; // op: union, intersection, first - second, second - first
    bool wall = false;
    double r = 1, c0[3] = {0, 0, 0}, r1 = 1, c1[3] = {0, 0, 0}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    double want = 0, ball = 0, length = 0, small = 0, area = 0;
    double meshSize = 0; // the length the mesh tolerances are of, if not small
    int axis = 0;         // a wall's: square to axis, off r beyond the centre
    double off = 0;
    double turn[3] = {0, 0, 0}; // if not 0: the box turned about c0, +z to this
    bool fine = false;          // meshed at 1e-5 too (a seed a walk keeps)
};

// The unit vector the turn that takes +z to n (as nuxbooltest_turned_box
// turns a box) takes v to.
void nuxbooltest_turned(const double *n, const double *v, double *out)
{
    const double l = std::hypot(n[0], n[1]);
    if (!(l > 0)) {
        for (int i = 0; i < 3; ++i)
            out[i] = v[i];
        return;
    }
    const double ax[3] = {-n[1] / l, n[0] / l, 0.0};
    nuxbooltest_turn(ax, std::atan2(l, n[2]) * 180.0 / M_PI, v, out);
}

// The sizes walk's case of seed: its size 1e-3 ... 1e3 by the seed (each
// in eight seeds running), a wall for odd seeds, the rest drawn.
NuxbooltestSized nuxbooltest_sized(unsigned seed)
{
    uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
    auto rnd = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return double(x >> 11) * (1.0 / 9007199254740992.0);
    };
    for (int i = 0; i < 4; ++i)
        rnd();
    static const double sizes[] = {1e-3, 1e-2, 0.1, 0.3, 1, 10, 100, 1e3};
    NuxbooltestSized k;
    k.wall = seed % 2 == 1;
    const double size = sizes[seed * 3 % 8] * (0.7 + 0.6 * rnd());
    for (double &c : k.c0)
        c = (rnd() - 0.5) * 10 * size;
    k.faces[0] = 1 + (rnd() < 0.5);
    k.faces[1] = 1 + (rnd() < 0.5);
    k.op = static_cast<int>(rnd() * 3);
    const double r = k.r = size;
    k.ball = 4.0 / 3 * M_PI * r * r * r;
    if (!k.wall) {
        const double r1 = k.r1 = r * (rnd() < 0.5 ? 1.0 : 0.4 + 0.8 * rnd());
        const double d = std::fabs(r - r1) + (r + r1 - std::fabs(r - r1)) * (0.02 + 0.96 * rnd());
        double u[3] = {rnd() - 0.5, rnd() - 0.5, rnd() - 0.5};
        if (rnd() < 0.3)
            u[0] = 0, u[1] = u[2] = 1;
        const double l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (int i = 0; i < 3; ++i)
            k.c1[i] = k.c0[i] + d * u[i] / l;
        const double lens = M_PI * (r + r1 - d) * (r + r1 - d) *
                            (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r + 6 * r * r1 - 3 * r * r) / (12 * d);
        const double vb = 4.0 / 3 * M_PI * r1 * r1 * r1;
        k.want = k.op == 0 ? k.ball + vb - lens : k.op == 1 ? lens : k.ball - lens;
        const double xc = (d * d + r * r - r1 * r1) / (2 * d);
        k.length = 2 * M_PI * std::sqrt(std::fmax(0.0, r * r - xc * xc));
        k.small = std::fmin(r, r1);
        k.area = 4 * M_PI * (r * r + r1 * r1);
    } else {
        static const double ks[] = {0.9, 0.99, 0.999, 0.9999, 1 - 1e-6, -0.9, -0.99, -0.999, 0.5, 0.7071067811865476, 0};
        const int axis = static_cast<int>(rnd() * 3);
        const double kk = ks[static_cast<int>(rnd() * 11)] * (1 + (rnd() - 0.5) * 1e-3 * (rnd() < 0.5));
        for (int a = 0; a < 3; ++a) {
            k.lo[a] = k.c0[a] - (2 + rnd()) * r;
            k.hi[a] = k.c0[a] + (2 + rnd()) * r;
        }
        k.hi[axis] = k.c0[axis] + kk * r;
        k.axis = axis, k.off = kk;
        const double h = r - kk * r, cap = M_PI * h * h * (3 * r - h) / 3;
        const double vb = (k.hi[0] - k.lo[0]) * (k.hi[1] - k.lo[1]) * (k.hi[2] - k.lo[2]);
        k.want = k.op == 0 ? vb + cap : k.op == 1 ? k.ball - cap : cap;
        k.length = 2 * M_PI * r * std::sqrt(std::fmax(0.0, 1 - kk * kk));
        k.small = r;
        k.area = 6 * M_PI * r * r;
    }
    return k;
}

// The operands' surfaces in the senses the operation keeps them in: the
// first ball, and the second ball or the box's six walls.
std::vector<NuxbooltestSurface> nuxbooltest_surfaces(const NuxbooltestSized &k)
{
    const double sa = k.op == 3 ? -1 : 1, sb = k.op == 2 ? -1 : 1;
    std::vector<NuxbooltestSurface> v;
    NuxbooltestSurface a;
    for (int i = 0; i < 3; ++i)
        a.c[i] = k.c0[i];
    a.r = k.r, a.sense = sa;
    v.push_back(a);
    if (!k.wall) {
        NuxbooltestSurface b;
        for (int i = 0; i < 3; ++i)
            b.c[i] = k.c1[i];
        b.r = k.r1, b.sense = sb;
        v.push_back(b);
        return v;
    }
    const bool turned = k.turn[0] != 0 || k.turn[1] != 0 || k.turn[2] != 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            NuxbooltestSurface w;
            w.ball = false, w.sense = sb;
            for (int i = 0; i < 3; ++i)
                w.c[i] = side ? k.hi[i] : k.lo[i];
            w.n[axis] = side ? 1 : -1;
            if (turned) {
                const double d[3] = {w.c[0] - k.c0[0], w.c[1] - k.c0[1], w.c[2] - k.c0[2]}, n[3] = {w.n[0], w.n[1], w.n[2]};
                double dt[3];
                nuxbooltest_turned(k.turn, d, dt);
                nuxbooltest_turned(k.turn, n, w.n);
                for (int i = 0; i < 3; ++i)
                    w.c[i] = k.c0[i] + dt[i];
            }
            v.push_back(w);
        }
    return v;
}

// The closed form of the result's area and the share of it each surface
// keeps (first ball, second ball or box), NAN where the operands do not
// cut.
double nuxbooltest_area(const NuxbooltestSized &k, double *ofA = nullptr, double *ofB = nullptr)
{
    const double r = k.r, SA = 4 * M_PI * r * r;
    double keptA = NAN, keptB = NAN;
    if (!k.wall) {
        const double r1 = k.r1;
        const double d = std::sqrt((k.c1[0] - k.c0[0]) * (k.c1[0] - k.c0[0]) + (k.c1[1] - k.c0[1]) * (k.c1[1] - k.c0[1]) +
                                   (k.c1[2] - k.c0[2]) * (k.c1[2] - k.c0[2]));
        if (d > std::fabs(r - r1) && d < r + r1) {
            // the caps of each ball inside the other
            const double x0 = (d * d + r * r - r1 * r1) / (2 * d);
            const double inA = 2 * M_PI * r * (r - x0), inB = 2 * M_PI * r1 * (r1 - (d - x0)), SB = 4 * M_PI * r1 * r1;
            keptA = k.op == 0 || k.op == 2 ? SA - inA : inA;
            keptB = k.op == 0 || k.op == 3 ? SB - inB : inB;
        }
    } else if (std::fabs(k.off) < 1) {
        const double cap = 2 * M_PI * r * r * (1 - k.off), disc = M_PI * r * r * (1 - k.off * k.off);
        const double a = k.hi[0] - k.lo[0], b = k.hi[1] - k.lo[1], c = k.hi[2] - k.lo[2];
        const double box = 2 * (a * b + b * c + c * a);
        keptA = k.op == 0 || k.op == 2 ? cap : SA - cap;
        keptB = k.op == 0 || k.op == 3 ? box - disc : disc;
    }
    if (ofA)
        *ofA = keptA;
    if (ofB)
        *ofB = keptB;
    return keptA + keptB;
}

// What a mesh of the case at ftol may stray from the closed form's area
// by: its flat polygons' share on each ball (all of a ball far below the
// tolerance), and along the cut the strip the fitted cut strays by and the
// one the two faces' chains are zipped across.
double nuxbooltest_area_allow(const NuxbooltestSized &k, double ftol)
{
    double ofA = 0, ofB = 0;
    nuxbooltest_area(k, &ofA, &ofB);
    double allow = std::fmin(1.0, 2 * ftol / k.r) * ofA + (nuxbooltest_fit(2 * k.small) + ftol) * k.length;
    if (!k.wall)
        allow += std::fmin(1.0, 2 * ftol / k.r1) * ofB;
    return allow;
}

// A mesh of the case at ftol lies on its operands' surfaces, its area the
// closed form's, none of it folded back against the surface it lies on.
// The chains of two faces along a cut were zipped with up to a dozen
// slivers folded back, and later a few: a thin triangle by the chain
// split by the other chain's vertex as judged by a sliver split off
// before; a vertex moved onto the other chain's, turning a thin triangle
// of its fan; and, where the chains lie on one circle (a two-face ball's
// seam), a vertex on the arc past a thin triangle's far side. In the strip
// between the chains, what lies on one surface folded back covers no more
// than a strip 4 ftol wide along the cut.
void nuxbooltest_expect_mesh(const NuxbooltestSized &k, const NuxbooltestMesh &m, double ftol)
{
    EXPECT_EQ(m.off, 0) << "polygons off the surfaces, of area " << m.offArea;
    EXPECT_EQ(m.folded, 0) << "polygons folded back, of area " << m.foldedArea;
    EXPECT_LE(m.stripFoldedArea, 4 * ftol * k.length) << m.stripFolded << " polygons folded back in the strip";
    const double area = nuxbooltest_area(k);
    if (!std::isnan(area))
        EXPECT_NEAR(m.area, area, nuxbooltest_area_allow(k, ftol));
}

// The case built, its volume checked against its closed form and, where
// no face is turned inside out (the shell tessellation refuses those), its
// mesh at 1e-2 and 1e-3 of the smaller radius (NUX_BOOL_SIZES_TOLS=n: down
// to 10^-n of it). Containment and disjoint answers stand for the volumes
// they say.
void nuxbooltest_expect_sized(const NuxbooltestSized &k)
{
    int finest = 3;
    if (const char *tols = std::getenv("NUX_BOOL_SIZES_TOLS"))
        finest = static_cast<int>(std::strtol(tols, nullptr, 10));
    NUX_SHELL *a = nuxbooltest_ball(k.c0, k.r, k.faces[0]);
    const bool turned = k.turn[0] != 0 || k.turn[1] != 0 || k.turn[2] != 0;
    NUX_SHELL *b = !k.wall ? nuxbooltest_ball(k.c1, k.r1, k.faces[1])
                   : turned ? nuxbooltest_turned_box(k.lo, k.hi, k.c0, k.turn)
                            : nuxshbooltest::box(k.lo, k.hi);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    void *res = nullptr;
    const int code = k.op == 0   ? Nux_bool_union(a, b, &res)
                     : k.op == 1 ? Nux_bool_intersection(a, b, &res)
                     : k.op == 2 ? Nux_bool_difference(a, b, &res)
                                 : Nux_bool_difference(b, a, &res);
    // The fit's share, and the few billionths of a result far larger than
    // the first ball that its integrals stray by.
    const double allow =
        1e-3 * k.ball + nuxbooltest_fit(2 * k.small) * k.length * k.small + 3e-9 * std::fabs(k.want);
    NUX_SHELL *s = nuxbooltest_shell_of(res);
    if (code == 0 || (code > 0 && s)) {
        ASSERT_NE(s, nullptr) << "code " << code;
        EXPECT_EQ(nux_check(res), 0);
        const double v = nuxbooltest_volume_about(res, k.c0, k.ball);
        EXPECT_NEAR(v, k.want, allow) << "code " << code;
        if (code == 0 && !nuxbooltest_flipped(s))
            for (int e = 2; e <= finest; ++e) {
                const double f = std::pow(10.0, -e);
                const double size = k.meshSize > 0 ? k.meshSize : k.small;
                // the strip the two faces' chains are zipped across: each
                // strays from the cut by up to the fit the boolean held it to
                const double rim = std::fmax(nuxbooltest_fit(2 * k.small), nuxbooltest_fit_of(a, b));
                const NuxbooltestMesh m = nuxbooltest_mesh(s, f * size, nuxbooltest_surfaces(k), rim);
                SCOPED_TRACE(testing::Message() << "at " << f << " r");
                EXPECT_EQ(m.status, 0);
                EXPECT_EQ(m.untwinned, 0);
                EXPECT_EQ(m.edgeless, 0);
                EXPECT_NEAR(m.volume, k.want, allow + 2 * f * size * k.area);
                if (m.status == 0)
                    nuxbooltest_expect_mesh(k, m, f * size);
            }
        // Far finer than the cut was fitted: a mesh with nothing folded
        // back, or a status that says it cannot be made right.
        if (code == 0 && !nuxbooltest_flipped(s) && k.fine) {
            const double f = 1e-5, size = k.meshSize > 0 ? k.meshSize : k.small;
            const double rim = std::fmax(nuxbooltest_fit(2 * k.small), nuxbooltest_fit_of(a, b));
            const NuxbooltestMesh m = nuxbooltest_mesh(s, f * size, nuxbooltest_surfaces(k), rim);
            SCOPED_TRACE(testing::Message() << "at " << f << " r");
            if (m.status == 0) {
                EXPECT_EQ(m.untwinned, 0);
                EXPECT_EQ(m.edgeless, 0);
                EXPECT_NEAR(m.volume, k.want, allow + 2 * f * size * k.area);
                nuxbooltest_expect_mesh(k, m, f * size);
            } else {
                EXPECT_TRUE(m.status == -4 || m.status == -3) << "status " << m.status;
            }
        }
    } else {
        // apart within the tolerance: nothing, or the first operand whole
        EXPECT_EQ(code, -7);
        EXPECT_NEAR(k.op == 2 ? 0.0 : NAN, k.want, allow);
    }
    nuxbooltest_free(res);
    nuxbooltest_free(a);
    nuxbooltest_free(b);
}

// What the walk over sizes found, kept: spheres of radius 8e-4 and 1.3e-3
// whose meshes did not stitch (an edge shorter than the distance
// tolerance, 1e-6, was contracted away with the end of its trimming edge),
// and spheres of radius 0.32 and 0.34 whose union's face had two trimming
// edges crossing 0.002 beyond the corner they leave at a narrow angle
// (built, not meshable at 1e-3 r, status 2), and one-face spheres of
// radius 106 whose difference's face integrals came out 2 % of the ball
// over (its hole's loop crossed a knot line of the surface on a knot of
// its own, at its widest, and was taken wholly on one side of it), and
// one-face spheres of radius 8.5e-4 whose intersection did not mesh at
// 1e-3 r (status 2, at 2048 times the size too): a cell was cut 1.25e-10
// beside a boundary vertex, under a millionth of the cell's side but just
// over the tolerance the cut's ends meet at; and two-face spheres of
// radius 0.11 and 0.10 whose union did not mesh at 2e-3 r or closer
// (status 2): the cut circle and the seam's piece leave their corner at a
// narrow angle and, as fitted, cross 0.004 in u beyond it, where the loop
// runs the other way round; a cell cut between the corner and the
// crossing left a piece of two edges open; and one-face spheres of radius
// 9.9e-4 and 5.8e-4 whose difference was refused (-99): cut at unit size
// and scaled back, a piece of the cut whose ends came within the distance
// tolerance kept its open form, which the check took for wrong.
TEST_F(NuxBoolTest, SpheresTheSizesWalkFoundAreBuiltRightAndMesh)
{
    const struct {
        int fa, fb, op;
        double r, c0[3], r1, c1[3];
    } found[] = {
        {2, 1, 0, 0.00079313373618715443, {0.0025097709894374431, -0.0030056654146683758, -0.001267528041380012},
         0.00075599970359541428, {0.0027317241350401341, -0.0028862480911154456, -0.0011276684791205179}},
        {1, 2, 1, 0.0012923115044162674, {-0.0026387418080365136, -0.00032619242097030185, 0.0011440625055444736},
         0.0012000576601335319, {-0.0013650228696141966, -0.00010626674068328707, 0.00013997879111587769}},
        {1, 2, 0, 0.31598443704567952, {-0.62205936165726472, -0.87247768407234771, -0.78738090946269335},
         0.34219219465364109, {-0.58369011766925039, -0.96814637272174675, -0.87878134945238495}},
        {1, 1, 2, 106.0260096620102, {388.91024553440673, -528.67217754842773, -332.03058932244613},
         106.0260096620102, {388.91024553440673, -407.4276095312926, -210.78602130531101}},
        {1, 1, 1, 0.00084695810996286095, {-0.0038271864651800817, -0.00017644103277737085, 0.0018227667491509422},
         0.00084695810996286095, {-0.004308040892926808, -0.00014267990091465464, 0.0007449520970740464}},
        {2, 2, 0, 0.10970335814047996, {0.19270583777285646, 0.24751606637527712, 0.050594172562458919},
         0.10229875201994218, {0.19270583777285646, 0.26421306106613418, 0.067291167253315992}},
        {1, 1, 2, 0.00098825446684053784, {-0.0032682889799360683, -0.00064125712499555081, 0.0040786667737482147},
         0.00058337065632540488, {-0.0038099478055157194, -0.00064099336787356773, 0.0039638783765093234}},
    };
    const int count = static_cast<int>(sizeof found / sizeof found[0]);
    std::vector<NuxbooltestSized> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto &f = found[i];
        NuxbooltestSized &k = rows[static_cast<size_t>(i)];
        k.faces[0] = f.fa, k.faces[1] = f.fb, k.op = f.op, k.r = f.r, k.r1 = f.r1;
        double d2 = 0;
        for (int j = 0; j < 3; ++j) {
            k.c0[j] = f.c0[j];
            k.c1[j] = f.c1[j];
            d2 += (f.c1[j] - f.c0[j]) * (f.c1[j] - f.c0[j]);
        }
        const double r = f.r, r1 = f.r1, d = std::sqrt(d2);
        const double lens = M_PI * (r + r1 - d) * (r + r1 - d) *
                            (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r + 6 * r * r1 - 3 * r * r) / (12 * d);
        k.ball = 4.0 / 3 * M_PI * r * r * r;
        const double vb = 4.0 / 3 * M_PI * r1 * r1 * r1;
        k.want = k.op == 0 ? k.ball + vb - lens : k.op == 1 ? lens : k.ball - lens;
        const double xc = (d * d + r * r - r1 * r1) / (2 * d);
        k.length = 2 * M_PI * std::sqrt(std::fmax(0.0, r * r - xc * xc));
        k.small = std::fmin(r, r1);
        k.area = 4 * M_PI * (r * r + r1 * r1);
        k.fine = i == 0;
        SCOPED_TRACE(testing::Message() << "found " << i << ": r " << r << " and " << r1);
        nuxbooltest_expect_sized(k);
    }
}

// Sphere pairs and box walls square to an axis near the sphere's tangency
// (r k from its centre, k 0.9 ... 1 - 1e-6, and through and across it),
// of sizes 1e-3 to 1e3, both sphere kinds, every operation: each built
// result is the closed form's solid and meshes. The test command takes
// seed 12 (balls of r 1.1 whose mesh kept a triangle turned as its corner
// was moved onto the other chain's) and seeds 1..8 (one of each size);
// NUX_BOOL_SIZES=n seeds 1..n, from NUX_BOOL_SIZES_FROM on if given.
TEST_F(NuxBoolTest, SpheresAndBoxWallsOfEverySizeAreBuiltRightAndMesh)
{
    unsigned first = 1, count = 8;
    if (const char *more = std::getenv("NUX_BOOL_SIZES"))
        count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    if (const char *from = std::getenv("NUX_BOOL_SIZES_FROM"))
        first = static_cast<unsigned>(std::strtoul(from, nullptr, 10));
    std::vector<unsigned> seeds = {12};
    for (unsigned seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    for (unsigned seed : seeds) {
        NuxbooltestSized k = nuxbooltest_sized(seed);
        k.fine = seed == 12;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (k.wall ? ": wall" : ": spheres") << ", r " << k.r
                                        << ", op " << k.op);
        nuxbooltest_expect_sized(k);
    }
}

} // namespace

namespace {

// A sphere pair of the walks: balls of faces fa and fb, radii r and r1 at
// c0 and c1, operation op, with the lens's closed forms.
NuxbooltestSized nuxbooltest_pair(int fa, int fb, int op, double r, const double *c0, double r1, const double *c1)
{
    NuxbooltestSized k;
    k.faces[0] = fa, k.faces[1] = fb, k.op = op, k.r = r, k.r1 = r1;
    double d2 = 0;
    for (int j = 0; j < 3; ++j) {
        k.c0[j] = c0[j];
        k.c1[j] = c1[j];
        d2 += (c1[j] - c0[j]) * (c1[j] - c0[j]);
    }
    const double d = std::sqrt(d2);
    // the caps of each ball beyond the circle's plane, the plane x0 from c0
    const double x0 = (d * d + r * r - r1 * r1) / (2 * d), h0 = r - x0, h1 = r1 - (d - x0);
    const double lens = M_PI * h0 * h0 * (3 * r - h0) / 3 + M_PI * h1 * h1 * (3 * r1 - h1) / 3;
    k.ball = 4.0 / 3 * M_PI * r * r * r;
    const double vb = 4.0 / 3 * M_PI * r1 * r1 * r1;
    k.want = op == 0 ? k.ball + vb - lens : op == 1 ? lens : op == 2 ? k.ball - lens : vb - lens;
    k.length = 2 * M_PI * std::sqrt(std::fmax(0.0, r * r - x0 * x0));
    k.small = std::fmin(r, r1);
    k.area = 4 * M_PI * (r * r + r1 * r1);
    return k;
}

// A ball of radius r at c and a box whose wall square to axis lies off r
// beyond the centre, the box reaching 2 r to 3 r past the ball elsewhere.
NuxbooltestSized nuxbooltest_wall(int faces, int op, double r, const double *c, int axis, double off, double reach)
{
    NuxbooltestSized k;
    k.wall = true;
    k.faces[0] = faces, k.op = op, k.r = r, k.small = r;
    for (int a = 0; a < 3; ++a) {
        k.c0[a] = c[a];
        k.lo[a] = c[a] - reach * r;
        k.hi[a] = c[a] + reach * r;
    }
    k.hi[axis] = c[axis] + off * r;
    k.axis = axis, k.off = off;
    k.ball = 4.0 / 3 * M_PI * r * r * r;
    const double h = r - off * r, cap = M_PI * h * h * (3 * r - h) / 3;
    const double vb = (k.hi[0] - k.lo[0]) * (k.hi[1] - k.lo[1]) * (k.hi[2] - k.lo[2]);
    k.want = op == 0 ? vb + cap : op == 1 ? k.ball - cap : op == 2 ? cap : vb - (k.ball - cap);
    k.length = 2 * M_PI * r * std::sqrt(std::fmax(0.0, 1 - off * off));
    k.area = 6 * M_PI * r * r;
    return k;
}

// A stream of doubles in [0, 1) from a seed.
struct NuxbooltestRng {
    uint64_t x;
    explicit NuxbooltestRng(unsigned seed) : x(0x9E3779B97F4A7C15ull * (seed + 1))
    {
        for (int i = 0; i < 4; ++i)
            next();
    }
    double next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return double(x >> 11) * (1.0 / 9007199254740992.0);
    }
};

// Seeds first .. first + count - 1, or as many as the variable asks for
// (from NAME_FROM on if given).
void nuxbooltest_seeds(const char *name, unsigned *first, unsigned *count)
{
    if (const char *more = std::getenv(name))
        *count = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    const std::string from = std::string(name) + "_FROM";
    if (const char *f = std::getenv(from.c_str()))
        *first = static_cast<unsigned>(std::strtoul(f, nullptr, 10));
}

// A ball of r1 0.0925 and a one-face ball of half its radius whose circle
// lies 1e-9 of the small radius inside r / sqrt2 of its centre, and the
// same pair 8 times as large: the unions were built right, but did not
// mesh (status -2 at 1e-2 ... 1e-4 r1). The loop the circle makes in the
// small ball's face is one trimming edge that starts and ends at one
// vertex; a contraction there gave the edge's end the record of its
// start, and the stitching found no mesh edge at its end. Each meshes.
TEST_F(NuxBoolTest, ASmallPairBesideTheSeamPlaneMeshes)
{
    const double R1 = 0.092488067341435137, C1[3] = {-0.22446950304123897, 0.1114533779112019, -0.25018039889274435};
    const double D = 0.11921413482339241;
    const struct {
        int fa;
        double scale;
    } rows[] = {{2, 1}, {1, 1}, {2, 8}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.fa << "-face ball, scaled by " << row.scale);
        const double r1 = R1 * row.scale, d = D * row.scale;
        const double c1[3] = {C1[0] * row.scale, C1[1] * row.scale, C1[2] * row.scale}, c2[3] = {c1[0], c1[1] + d, c1[2]};
        nuxbooltest_expect_sized(nuxbooltest_pair(row.fa, 1, 0, r1, c1, r1 / 2, c2));
    }
}

// Sphere pairs of sizes 1e-4 to 1e2, the second ball of half the first's
// radius, whose circle lies at r / sqrt2 of the second ball's centre or
// 1e-9 or 1e-7 of its radius beside that,
// the centres along y or z, both kinds of ball, union and intersection
// (whose faces all face outwards, so that the shell meshes): each is the
// closed form's solid and meshes. The test command takes seeds 1..8;
// NUX_BOOL_SEAM_PAIRS=n seeds 1..n (from
// NUX_BOOL_SEAM_PAIRS_FROM on).
TEST_F(NuxBoolTest, PairsBesideTheSeamPlaneOfEverySizeAreBuiltRightAndMesh)
{
    unsigned first = 1, count = 8;
    nuxbooltest_seeds("NUX_BOOL_SEAM_PAIRS", &first, &count);
    static const double offs[] = {1e-9, -1e-9, 1e-9, -1e-9, 1e-7, -1e-7, 0};
    for (unsigned seed = first; seed < first + count; ++seed) {
        NuxbooltestRng g(seed);
        const double size = std::pow(10.0, -4 + 6 * g.next());
        const double r1 = size, r2 = size / 2;
        const double a2 = (std::sqrt(0.5) + offs[static_cast<int>(g.next() * 7)]) * r2;
        const double d = a2 + std::sqrt(a2 * a2 + r1 * r1 - r2 * r2);
        double c1[3];
        for (double &c : c1)
            c = (g.next() - 0.5) * 6 * size;
        const int axis = 1 + (g.next() < 0.5), fa = 1 + (g.next() < 0.5), op = g.next() < 0.5 ? 0 : 1;
        double c2[3] = {c1[0], c1[1], c1[2]};
        c2[axis] += d;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": r " << r1 << " and " << r2 << ", plane "
                                        << a2 / r2 - std::sqrt(0.5) << " off, axis " << axis << ", op " << op);
        nuxbooltest_expect_sized(nuxbooltest_pair(fa, 1, op, r1, c1, r2, c2));
    }
}

// A one-face ball of r 1.27e-4 just inside a two-face ball 1e4 times as
// large, and one of 2.8e-3 by one of 28: the intersections were built
// but did not mesh at 1e-3 (and 1e-4) of the small radius, and at 1e-4
// the first grew past 13 GB. The faces took their distance tolerance from
// the surfaces' boxes (the large ball's), far above the face tolerance:
// the small face's boundary was contracted away. Each meshes to the
// lens's area; NUX_BOOL_TINY_BALL=all also at 1e-4, and at 1e-7 of the
// small radius, which ends with a status (the polygons the solid's size
// needs at that tolerance run out) and no mesh.
TEST_F(NuxBoolTest, ATinyBallOnABigBallsSurfaceMeshesItsIntersection)
{
    const char *sweep = std::getenv("NUX_BOOL_TINY_BALL");
    const bool all = sweep && std::string(sweep) == "all";
    const struct {
        double r1, r2, d, c1[3], dir[3];
    } rows[] = {
        {0.00012712828959931578, 1.271282895993158, 1.2712066190193982,
         {0.9483832968100054, 3.5624299626664673, 2.0600997411907858}, {0.6091769245535333, -0.737420057672418, 0.2917449796207407}},
        {0.0028355012205156334, 28.355012205156335, 28.353310904424024,
         {-73.89172827271979, -43.816619349986425, 18.98364453386008}, {-0.6113268903592771, -0.7873908196506085, -0.07934185688272781}},
    };
    for (const auto &k : rows) {
        SCOPED_TRACE(testing::Message() << "r " << k.r1 << " on r " << k.r2);
        const double c2[3] = {k.c1[0] + k.d * k.dir[0], k.c1[1] + k.d * k.dir[1], k.c1[2] + k.d * k.dir[2]};
        NUX_SHELL *a = nuxbooltest_ball(k.c1, k.r1, 1), *b = nuxbooltest_ball(c2, k.r2, 2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_intersection(a, b, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        const NuxbooltestSized lens = nuxbooltest_pair(1, 2, 1, k.r1, k.c1, k.r2, c2);
        EXPECT_NEAR(nuxbooltest_volume_about(res, k.c1, lens.ball), lens.want,
                    1e-3 * lens.ball + nuxbooltest_fit(2 * k.r1) * lens.length * k.r1);
        const double h1 = (k.r2 - k.r1 + k.d) * (k.r2 + k.r1 - k.d) / (2 * k.d);
        const double h2 = (k.r1 - k.r2 + k.d) * (k.r1 + k.r2 - k.d) / (2 * k.d);
        const double area = 2 * M_PI * k.r1 * h1 + 2 * M_PI * k.r2 * h2;
        for (double f : {1e-2, 1e-3, 1e-4}) {
            if (!all && f < 1e-3)
                continue;
            const NuxbooltestMesh m = nuxbooltest_mesh(s, f * k.r1);
            EXPECT_EQ(m.status, 0) << "at " << f << " r";
            EXPECT_EQ(m.untwinned, 0) << "at " << f << " r";
            // the flat polygons' share, and the strip the fitted cut strays by
            EXPECT_NEAR(m.area, area, 4 * f * area + 2 * nuxbooltest_fit(2 * k.r1) * lens.length)
                << "at " << f << " r";
        }
        if (all) {
            const NuxbooltestMesh m = nuxbooltest_mesh(s, 1e-7 * k.r1);
            EXPECT_EQ(m.status, -3);
        }
        nuxbooltest_free(res);
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// The intersection of a one-face ball and a two-face ball 1e4 times as
// large, the small one centred just inside the large one's surface (r
// 1.57e-4 by 1.57, and the tiny-ball case of 2.8e-3 by 28 scaled by 1e3),
// and balls of 3 and 30 by balls 1e4 times larger: each was built right,
// but meshed at 1e-4 of the small radius with status 0 and polygons
// folded back, to 9.5e4, 1.044, 1.11 and 1.8 times the lens's area. The
// large ball's face is a cut a ten-thousandth of its surface across, its
// cells a millionth across at parameters of order 1: a cell's piece fanned
// from its centroid took it about the parameter origin, where the
// piece's area lost its digits, and the centroid landed far outside.
// Controls: the first case scaled by 10 to 1000, and balls 1e4 and 1e3
// apart at radius 1 and 30 (NUX_BOOL_LENS=all; they meshed right). Later
// r 30 / 3e5 kept two triangles folded back: its large ball's face had
// boundary edges 1e-10 long at points 3e5 from that ball's centre (the
// rounding of its size), one doubling back on the next, and the zip made
// a triangle and its copy facing the other way; and the first case and
// its copies meshed 1.6e-3 over the area: the two faces' fitted cuts
// strayed past the rim by up to a third of the fitting tolerance, and the
// faces overlapped there. Each meshes to the lens's area within 1e-3, on
// its surfaces, none of it folded back.
TEST_F(NuxBoolTest, ALensOfASmallBallInALargeOneMeshesToItsArea)
{
    const char *sweep = std::getenv("NUX_BOOL_LENS");
    const bool all = sweep && std::string(sweep) == "all";
    const double cA[3] = {0.4371753098694877, 1.9162850393983228, 3.087717241723705};
    const double dA[3] = {-0.5276268975489733, 0.4854057269983437, 0.6971306457042715};
    const double cB[3] = {0.9483832968100054, 3.5624299626664673, 2.0600997411907858};
    const double dB[3] = {0.6091769245535333, -0.737420057672418, 0.2917449796207407};
    const double cC[3] = {-73.89172827271979, -43.816619349986425, 18.98364453386008};
    const double dC[3] = {-0.6113268903592771, -0.7873908196506085, -0.07934185688272781};
    const struct {
        const char *name;
        double r1, r2, d, S;
        const double *c1, *dir;
    } rows[] = {
        {"shared B x1e3", 0.0028355012205156334, 28.355012205156335, 28.353310904424024, 1e3, cC, dC},
        {"r 1.57e-4 / 1.57", 0.00015673714126260283, 1.5673714126260283, 1.5674968023390383, 1, cA, dA},
        {"control: the same x10", 0.00015673714126260283, 1.5673714126260283, 1.5674968023390383, 10, cA, dA},
        {"control: the same x100", 0.00015673714126260283, 1.5673714126260283, 1.5674968023390383, 100, cA, dA},
        {"control: the same x1000", 0.00015673714126260283, 1.5673714126260283, 1.5674968023390383, 1000, cA, dA},
        {"control: r 1 / 1e4", 1, 1e4, 1e4 - 0.6, 1, cB, dB},
        {"r 3 / 3e4", 3, 3e4, 3e4 - 1.8, 1, cB, dB},
        {"r 30 / 3e5", 30, 3e5, 3e5 - 18, 1, cB, dB},
        {"control: r 30 / 3e4", 30, 3e4, 3e4 - 18, 1, cB, dB},
    };
    for (const auto &k : rows) {
        if (!all && std::string(k.name).rfind("control", 0) == 0)
            continue;
        SCOPED_TRACE(k.name);
        const double r1 = k.r1 * k.S, r2 = k.r2 * k.S, d = k.d * k.S;
        double c1[3], c2[3];
        for (int i = 0; i < 3; ++i)
            c1[i] = k.c1[i] * k.S, c2[i] = c1[i] + d * k.dir[i];
        NUX_SHELL *a = nuxbooltest_ball(c1, r1, 1), *b = nuxbooltest_ball(c2, r2, 2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_intersection(a, b, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        const NuxbooltestSized lens = nuxbooltest_pair(1, 2, 1, r1, c1, r2, c2);
        EXPECT_NEAR(nuxbooltest_volume_about(res, c1, lens.ball), lens.want,
                    1e-3 * lens.ball + nuxbooltest_fit(2 * r1) * lens.length * r1);
        const double area = nuxbooltest_area(lens), ftol = 1e-4 * r1;
        const NuxbooltestMesh m = nuxbooltest_mesh(s, ftol, nuxbooltest_surfaces(lens), nuxbooltest_fit(2 * r1));
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.untwinned, 0);
        EXPECT_EQ(m.off, 0) << "polygons off the surfaces, of area " << m.offArea;
        EXPECT_EQ(m.folded, 0) << "polygons folded back, of area " << m.foldedArea;
        EXPECT_NEAR(m.area, area, 1e-3 * area);
        nuxbooltest_free(res);
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// The lens of a one-face ball of r 1 and a two-face ball of r 1e4, the
// small one's centre 0.6 inside the large one's surface, meshed at 3e-5
// (and 1e-5) of the small radius: status 0, 0.8e-3 (1.1e-3) over the
// lens's area, with fans of triangles on the small ball folded back by its
// rim (316 and 859). Each face's chain lay on the cut its face fitted, at
// 0.01 of unit size, up to 1.7e-3 from the other's: far wider than the
// polygons there, and the zip folded them back across the strip (later
// refused with -4). With the cuts refitted to the tolerance the mesh lies
// on the balls, closed, nothing folded back, its area the lens's within
// what an inscribed mesh at the tolerance loses.
TEST_F(NuxBoolTest, ALensMeshedFarFinerThanItsCutsFitLiesFlat)
{
    const double c1[3] = {0.9483832968100054, 3.5624299626664673, 2.0600997411907858};
    const double dir[3] = {0.6091769245535333, -0.737420057672418, 0.2917449796207407};
    const double r1 = 1, r2 = 1e4, d = r2 - 0.6;
    const double c2[3] = {c1[0] + d * dir[0], c1[1] + d * dir[1], c1[2] + d * dir[2]};
    NUX_SHELL *a = nuxbooltest_ball(c1, r1, 1), *b = nuxbooltest_ball(c2, r2, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    void *res = nullptr;
    EXPECT_EQ(Nux_bool_intersection(a, b, &res), 0);
    NUX_SHELL *s = nuxbooltest_shell_of(res);
    ASSERT_NE(s, nullptr);
    const NuxbooltestSized lens = nuxbooltest_pair(1, 2, 1, r1, c1, r2, c2);
    const double area = nuxbooltest_area(lens);
    for (const double f : {1e-4, 3e-5}) {
        SCOPED_TRACE(testing::Message() << "at " << f << " r");
        const NuxbooltestMesh m = nuxbooltest_mesh(s, f * r1, nuxbooltest_surfaces(lens), nuxbooltest_fit(2 * r1));
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.untwinned, 0);
        nuxbooltest_expect_mesh(lens, m, f * r1);
        EXPECT_EQ(m.stripFolded, 0) << "of area " << m.stripFoldedArea;
        // an inscribed mesh's share of the tolerance, not the fit's strip
        EXPECT_NEAR(m.area, area, 2 * f * area);
    }
    // The cuts themselves (the meshing left the shell as it was): refitted
    // to a tolerance, every pedge lies within a quarter of it of where the
    // balls meet, and the shell stays sound.
    EXPECT_EQ(nux_tss_refit_cuts(nullptr, 1e-5), -1.0);
    const double before = nux_tss_refit_cuts(s, 0);
    EXPECT_GT(before, 1e-3);
    EXPECT_EQ(nux_tss_refit_cuts(s, 0), before) << "measured only";
    for (const double tol : {1e-4, 1e-5}) {
        SCOPED_TRACE(testing::Message() << "refitted at " << tol);
        nux_tss_refit_cuts(s, tol);
        EXPECT_LE(nux_tss_refit_cuts(s, 0), 0.25 * tol);
        EXPECT_EQ(nux_check(res), 0);
    }
    nuxbooltest_free(res);
    nuxbooltest_free(a);
    nuxbooltest_free(b);
}

// Balls of 1e-4 to 1 by balls 10 to 1e4 times larger, the small one's
// centre within 0.95 of its radius of the large one's surface, either
// side, both kinds, every operation: each built result is the closed
// form's solid and meshes at tolerances of its own size (the union and
// the large ball less the small one: of the large radius), however
// coarse against the small ball. Unions were refused (-6): the volume
// check's play, a thousandth of the smaller ball, was below what the
// integrals of the larger one stray by. The test command takes seeds 8,
// 56 and 87 (intersections meshed with slivers folded back at the cut: a
// thin triangle split as a sliver split off before it faced; a vertex on
// a two-face ball's seam past a thin triangle's far side; and on such a
// seam a vertex the shares of the chains' lengths put first, 1.5e-6
// past the other chain's next one, zipped into the edge beyond it), 65
// (slivers across the strip between the faces' chains, 0.0039 from the
// other surface, were taken for folded: the strip was taken as wide as
// the fit at the ball's diameter, 0.0036, where the boolean cut the
// two-face ball of r 0.18 at twice its size, its fit 0.005), 237 (a
// union of a two-face ball of r 0.03 on a one-face ball of r 4.76, meshed
// at 4.8e-3, kept two triangles folded back on the small ball's seam: the
// large face's chain spanned three edges of the cap's in one, the cap's
// chain bowed into the large face across it, and its vertices went into
// slivers that lay flat in the seam's plane facing inwards) and 1..4;
// NUX_BOOL_RATIOS=n seeds 1..n (from NUX_BOOL_RATIOS_FROM on).
TEST_F(NuxBoolTest, BallsOnBallsUpToTenThousandTimesLargerAreBuiltRightAndMesh)
{
    unsigned first = 1, count = 4;
    nuxbooltest_seeds("NUX_BOOL_RATIOS", &first, &count);
    std::vector<unsigned> seeds = {8, 56, 65, 87, 237};
    for (unsigned seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    for (unsigned seed : seeds) {
        NuxbooltestRng g(seed);
        const double r1 = std::pow(10.0, -4 + 4 * g.next()), ratio = std::pow(10.0, 1 + 3 * g.next());
        const double r2 = r1 * ratio, d = r2 - (g.next() * 1.9 - 0.95) * r1;
        double u[3], l = 0;
        do {
            l = 0;
            for (double &x : u) {
                x = 2 * g.next() - 1;
                l += x * x;
            }
        } while (l > 1 || l < 1e-4);
        l = std::sqrt(l);
        double c1[3], c2[3];
        for (int i = 0; i < 3; ++i) {
            c1[i] = (g.next() - 0.5) * 10 * r1;
            c2[i] = c1[i] + d * u[i] / l;
        }
        const int fa = 1 + (g.next() < 0.5), fb = 1 + (g.next() < 0.5), op = static_cast<int>(g.next() * 4);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": r " << r1 << " (" << fa << " faces) on r " << r2 << " ("
                                        << fb << " faces), centre " << (r2 - d) / r1 << " r inside, op " << op);
        NuxbooltestSized k = nuxbooltest_pair(fa, fb, op, r1, c1, r2, c2);
        k.meshSize = op == 0 || op == 3 ? r2 : r1;
        k.fine = seed == 8;
        nuxbooltest_expect_sized(k);
    }
}

// Unions of two one-face balls 1e4 apart in radius, the small one on the
// large one's surface, meshed at tolerances of the result's size: built
// right, but most did not mesh (status -2). The small ball's hole in the
// large ball's face, far smaller than the tolerance, was one mesh edge
// from the circle's vertex back to it; the contraction took it away, and
// the stitching found no edge of the hole. Three the walk found (at 1e-4
// of the large radius) and three placements of a ball of r 0.15 on one of
// 404 (at every tolerance); seeds 55, 181 and 235 of the walk (r 1.8e-3
// on 18.3, 0.069 on 686, 2.5e-3 on 25), whose unions were refused (-6):
// the circle cut the small ball's seam 0.034, 0.0072 and 0.016 of its
// radius from a pole, and the check for hairs beside a pole took a
// millionth of the whole shell, the large ball's size, as the least
// length there; seeds 125, 234 and 270 (r 1.1e-5 to 1.4e-5 on 0.11 to
// 0.14), refused too: the small ball's parameters follow its arc length,
// its loops span a few millionths, and the check of the loops'
// orientation took their areas, below 1e-10, for none; then seeds 1..4
// of the walk at 1e-2 and 1e-3 of it;
// NUX_BOOL_FAR_UNIONS=n seeds 1..n (from NUX_BOOL_FAR_UNIONS_FROM on),
// NUX_BOOL_SIZES_TOLS=4 down to 1e-4.
TEST_F(NuxBoolTest, UnionsOfBallsTenThousandTimesApartMeshAtTheirOwnSize)
{
    const struct {
        double r2, c2[3], r1, c1[3];
    } found[] = {
        {1.4785151681703008, {0.21036238057469697, -2.1080667300497971, -1.7012030749585814}, 0.00014785151681703009,
         {0.19042622441151963, -0.77289115197387037, -2.3359435491845333}},
        {0.16935233503953612, {0.14271630303993743, 0.01978935991136677, 0.054149571672453926}, 1.6935233503953613e-05,
         {0.13164784205015195, 0.0052406252712077495, -0.11420508480585467}},
        {814.8461421802956, {-729.88715063857239, -193.17924714198313, 821.71115291452622}, 0.081484614218029564,
         {-635.64538870614115, -4.1711999292364226, 34.768875877452388}},
        // a ball of r 0.15 on one of 404: 3 of 20 placements did not mesh
        {404, {350.97275437476088, 91.254924334423251, 478.00091712231261}, 0.15000018564379411,
         {168.67221792784082, -76.094414136522531, 797.36800248618943}},
        {404, {340.45817209827271, 47.208687157019284, 129.17700219819366}, 0.15000018564379411,
         {314.05713463320876, 12.506329832131897, -272.39080358832223}},
        {404, {391.67586717106866, 550.52727424084708, 687.97204583277471}, 0.15000018564379411,
         {39.338883031032708, 684.30725013048527, 833.72057143824986}},
        // refused: seeds 55, 181 and 235
        {18.32422798858887, {-1.4341508645670864, 35.62021892399108, 0.8319020580532799}, 0.001832422798858887,
         {-1.3419753925506077, 22.17700136236421, -11.620003306972396}},
        {685.5411314942752, {73.97532267418008, 1161.5142273448037, -633.5496110017422}, 0.06855411314942753,
         {580.2387014470296, 1009.7960272677833, -1070.1004544933537}},
        {25.011034097768587, {11.844903106257147, 30.401161892659857, -47.503949459950434}, 0.0025011034097768585,
         {26.47988445386387, 24.929305258046046, -67.03229405862366}},
        // refused: seeds 125, 234 and 270
        {0.14422615064683134, {0.14040079208997616, -0.1858102187784157, -0.040964695290757386}, 1.4422615064683133e-05,
         {0.027461850981070693, -0.10949087253142369, 0.0061289899184413035}},
        {0.10658703459163481, {-0.14417690831561816, -0.06592979443129612, 0.10986711138006408}, 1.065870345916348e-05,
         {-0.20313181528381297, -0.022324434979240033, 0.18720817578183369}},
        {0.12429891560214738, {0.2415516871849668, -0.17767091531974832, 0.12795832472130914}, 1.2429891560214738e-05,
         {0.3225981000440582, -0.1961741378897123, 0.03556561147633859}},
    };
    for (const auto &f : found) {
        SCOPED_TRACE(testing::Message() << "found: r " << f.r1 << " on r " << f.r2);
        NuxbooltestSized k = nuxbooltest_pair(1, 1, 0, f.r2, f.c2, f.r1, f.c1);
        k.meshSize = f.r2;
        nuxbooltest_expect_sized(k);
    }
    unsigned first = 1, count = 4;
    nuxbooltest_seeds("NUX_BOOL_FAR_UNIONS", &first, &count);
    for (unsigned seed = first; seed < first + count; ++seed) {
        NuxbooltestRng g(seed);
        const double r2 = std::pow(10.0, -1 + 4 * g.next()), r1 = r2 / 1e4, d = r2 - (g.next() * 1.9 - 0.95) * r1;
        double u[3], l = 0;
        do {
            l = 0;
            for (double &x : u) {
                x = 2 * g.next() - 1;
                l += x * x;
            }
        } while (l > 1 || l < 1e-4);
        l = std::sqrt(l);
        double c1[3], c2[3];
        for (int i = 0; i < 3; ++i) {
            c2[i] = (g.next() - 0.5) * 4 * r2;
            c1[i] = c2[i] + d * u[i] / l;
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": r " << r1 << " on r " << r2 << ", centre "
                                        << (r2 - d) / r1 << " r inside");
        NuxbooltestSized k = nuxbooltest_pair(1, 1, 0, r2, c2, r1, c1);
        k.meshSize = r2;
        nuxbooltest_expect_sized(k);
    }
}

// A one-face ball of r 100 whose centre lies 60 inside the surface of a
// two-face ball of r 1e6: the intersection meshed at 1e-4 of the small
// radius, and the union at 1e-4 of the large one, came back with status 0
// and polygons without edges (2 and 1). The large ball's face crossed a
// cell's side and back 1e-10 apart, at points 1e6 from the origin: the
// cell's piece left one boundary edge from a point back to itself, split
// off as a polygon of its own, and the shell's contraction of edges a few
// units in the last place long took that edge and left the polygon
// empty. Every polygon of each mesh has its edges; the mesh lies on the
// balls, to their area.
TEST_F(NuxBoolTest, ABallOnAMillionBallMeshesEveryPolygonWithItsEdges)
{
    const double c1[3] = {0.9483832968100054, 3.5624299626664673, 2.0600997411907858};
    const double dir[3] = {0.6091769245535333, -0.737420057672418, 0.2917449796207407};
    const double r1 = 100, r2 = 1e6, d = r2 - 60;
    const double c2[3] = {c1[0] + d * dir[0], c1[1] + d * dir[1], c1[2] + d * dir[2]};
    for (const int op : {1, 0}) {
        SCOPED_TRACE(op ? "intersection" : "union");
        NUX_SHELL *a = nuxbooltest_ball(c1, r1, 1), *b = nuxbooltest_ball(c2, r2, 2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        void *res = nullptr;
        EXPECT_EQ(op ? Nux_bool_intersection(a, b, &res) : Nux_bool_union(a, b, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        const NuxbooltestSized k = nuxbooltest_pair(1, 2, op, r1, c1, r2, c2);
        const double ftol = 1e-4 * (op ? r1 : r2);
        const NuxbooltestMesh m = nuxbooltest_mesh(s, ftol, nuxbooltest_surfaces(k), nuxbooltest_fit(2 * r1));
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.edgeless, 0);
        EXPECT_EQ(m.untwinned, 0);
        if (m.status == 0)
            nuxbooltest_expect_mesh(k, m, ftol);
        // each face's own mesh: no piece that bounds nothing
        for (NUX_FACE *f : nuxshbooltest::faces_of(s)) {
            NUX_TSS_SETUP *st = nux_tss_fetch_setup();
            nux_tss_setup_subd_crit_ftol(st, ftol);
            NUX_TSS_MESH *fm = nullptr;
            if (nux_tss_face(f, st, &fm) == 0 && fm) {
                int thin = 0;
                const NUX_TSS_POLY *p = fm->poly0;
                for (int i = 0; i < fm->num_poly; ++i, p = p->next)
                    thin += p->num_edge < 3;
                EXPECT_EQ(thin, 0) << "polygons of fewer than three edges in a face's mesh";
            }
            if (fm)
                nux_tss_return_mesh(&fm);
            nux_tss_return_setup(&st);
        }
        nuxbooltest_free(res);
        nuxbooltest_free(a);
        nuxbooltest_free(b);
    }
}

// A box less a one-face ball of r 29.09 whose centre lies 1e-7 r outside
// the box's wall (square to y): the cut found nothing, and the box came
// back whole as the difference of solids apart (-8). Neither holding the
// other, the ball reaches into the box: the cut was missed, and is tried
// again turned. Scaled by 0.1, and with the two-face ball, it was right.
// The same moved 1e3 r and more from the origin was called disjoint
// again: the ball's centre, fitted to points of its faces, lost its
// digits in their squares, the ball was taken for none, and nothing was
// tried again.
TEST_F(NuxBoolTest, ABoxLessABigBallBesideItsWallIsNotCalledDisjoint)
{
    const double R = 29.091867193144438, C = -2.9091867193144434e-06;
    const double SC[3] = {26.861269694394938, 44.431165059514015, 10.76412061215871};
    const double LO[3] = {-113.7023492556491, 44.431167968700734, -121.66814900565427},
                 HI[3] = {157.69649564163717, 166.16518133375223, 157.1927832571408};
    const struct {
        double k;
        int faces;
        double shift;
    } rows[] = {{1, 1, 0}, {0.1, 1, 0}, {1, 2, 0}, {1, 1, 1e3}, {1, 1, 3e4}, {0.1, 1, 1e4}, {1, 2, 1e4}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.faces << "-face ball, scaled by " << row.k << ", moved " << row.shift
                                        << " r");
        const double r = R * row.k, c = C * row.k;
        double sc[3], lo[3], hi[3];
        const double sh[3] = {row.shift * r * 0.6, -row.shift * r * 0.48, row.shift * r * 0.64};
        for (int q = 0; q < 3; ++q)
            sc[q] = SC[q] * row.k + sh[q], lo[q] = LO[q] * row.k + sh[q], hi[q] = HI[q] * row.k + sh[q];
        NUX_SHELL *box = nuxshbooltest::box(lo, hi), *sph = nuxbooltest_ball(sc, r, row.faces);
        ASSERT_NE(sph, nullptr);
        const double vb = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
        const double h = r - c, cap = M_PI * h * h * (3 * r - h) / 3, ball = 4.0 / 3 * M_PI * r * r * r;
        void *res = nullptr;
        EXPECT_EQ(Nux_bool_difference(box, sph, &res), 0);
        NUX_SHELL *s = nuxbooltest_shell_of(res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(res), 0);
        EXPECT_NEAR(nuxbooltest_volume_about(res, sc, ball), vb - (ball - cap), 1e-3 * ball);
        nuxbooltest_free(res);
        nuxbooltest_free(sph);
        nuxbooltest_free(box);
    }
}

// One-face balls of radius 1e-3 to 1e2 and box walls square to an axis
// through the centre or at r / sqrt2 from it (where a seam's plane may
// lie), or 1e-9 ... 1e-3 of the radius beside either, every operation
// both ways: each is built right and meshes (never called disjoint). The
// test command takes seeds 1..6; NUX_BOOL_WALLS=n seeds
// 1..n (from NUX_BOOL_WALLS_FROM on).
TEST_F(NuxBoolTest, WallsThroughBallsOfEverySizeAreBuiltRightAndMesh)
{
    unsigned first = 1, count = 6;
    nuxbooltest_seeds("NUX_BOOL_WALLS", &first, &count);
    static const double offs[] = {0, 1e-9, -1e-9, 1e-7, -1e-7, 1e-5, -1e-5, 1e-3, -1e-3};
    // and what the walk found: an intersection and a union of balls of r
    // 2.7e-3 and 3.9e-3 with walls 1e-9 and 1e-7 r beside r / sqrt2, built
    // but not meshed (-2)
    std::vector<unsigned> seeds = {66, 162};
    for (unsigned seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    for (unsigned seed : seeds) {
        NuxbooltestRng g(seed);
        const double r = std::pow(10.0, -3 + 5 * g.next());
        double c[3];
        for (double &x : c)
            x = (g.next() - 0.5) * 10 * r;
        const int axis = static_cast<int>(g.next() * 3), op = static_cast<int>(g.next() * 4);
        const double place = g.next() < 0.5 ? 0.0 : g.next() < 0.5 ? std::sqrt(0.5) : -std::sqrt(0.5);
        const double off = place + offs[static_cast<int>(g.next() * 9)], reach = 2 + g.next();
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": r " << r << ", wall square to axis " << axis << " at "
                                        << off << " r, op " << op);
        nuxbooltest_expect_sized(nuxbooltest_wall(1, op, r, c, axis, off, reach));
    }
}

// Unions of a one-face ball and a box whose wall passes 1e-9 to 1e-6 r
// beside its centre, the wall's normal 1e-5 rad off x, y or z, at a
// thousandth of unit size (r 5e-4 to 2e-3): each is built right and
// meshes, on its surfaces, to its area. Meshed at their own size, 9 of
// 100 did not stitch (-2; walls through the poles, off y) and 2 came to
// 6.6e-3 and 6.1e-3 of their area too much: the kernel's 3D tolerances
// are lengths for solids of about unit size. And where the cut leaves
// the ball's seam at its crossing at 1e-5 rad, the sliver between them
// was contracted away with the cut's first piece, the seam's far side
// left neither boundary nor twinned: 106 and 258 (walls 1e-6 and 1e-7 r
// off) did not stitch (-2); handed the cut's place, that side took the
// near side's (u, v), and 273 (1e-8 r off) meshed with 13 triangles
// folded back about a polygon's centre put a domain's width away. At a
// ten-thousandth of unit size (r 5e-5 to 2e-4, the ball's parameters
// lengths at its radius) a wall turned 1e-5 rad off y lies within the
// knot tolerance of the ball's quarter-turn knot line along a fifteenth
// of its meridian: a cell cut along the line took the cut's edges there
// for lying on it (76, 106, 213, status 2) or merged two of its
// crossings (292, status 2; 91 did not stitch, -2, or left 4 edges
// untwinned). Meshed right, the result's volume by face integrals was
// still off: 797 at 1e-4 (wall along z, the ball's seam) by 3.4e-3 of
// it, and 20 of 300 at 1e-5 by 0.18 to 1.4 % (off y under, along z
// over): the integrals' walk compared the ball's parameters with the
// knot tolerance and with lengths for parameters of about 1. The test
// command takes seeds 22, 48, 56, 106, 258 and 273 of those and 1..8,
// 76, 91, 106, 213, 292 and 797 at 1e-4, and 129, 138, 212 and 279 at
// 1e-5; NUX_BOOL_SMALL_WALLS=n seeds 1..n
// (from NUX_BOOL_SMALL_WALLS_FROM on), NUX_BOOL_SMALL_WALLS_SCALE=s at s
// times unit size.
TEST_F(NuxBoolTest, SmallBallsCutByWallsTurnedOffAnAxisBesideTheirCentresMesh)
{
    unsigned first = 1, count = 8;
    nuxbooltest_seeds("NUX_BOOL_SMALL_WALLS", &first, &count);
    double walk = 1e-3;
    if (const char *sc = std::getenv("NUX_BOOL_SMALL_WALLS_SCALE"))
        walk = std::strtod(sc, nullptr);
    struct Row {
        unsigned seed;
        double scale;
    };
    std::vector<Row> rows = {{22, 1e-3},  {48, 1e-3},  {56, 1e-3},  {106, 1e-3}, {258, 1e-3}, {273, 1e-3},
                             {76, 1e-4},  {91, 1e-4},  {106, 1e-4}, {213, 1e-4}, {292, 1e-4}, {797, 1e-4},
                             {129, 1e-5}, {138, 1e-5}, {212, 1e-5}, {279, 1e-5}};
    for (unsigned seed = first; seed < first + count; ++seed)
        rows.push_back({seed, walk});
    static const double offs[] = {1e-9, -1e-9, 1e-8, -1e-8, 1e-7, -1e-7, 1e-6, -1e-6};
    for (const Row &row : rows) {
        const unsigned seed = row.seed;
        const double scale = row.scale;
        NuxbooltestRng g(seed);
        const double r = (0.5 + 1.5 * g.next()) * scale;
        double c[3];
        for (double &x : c)
            x = (g.next() - 0.5) * 10 * scale;
        const double off = offs[static_cast<int>(g.next() * 8)];
        const int axis = static_cast<int>(g.next() * 3);
        const double t = 1e-5, ph = 2 * M_PI * g.next(), reach = 2 + g.next();
        double n[3] = {0, 0, 0};
        n[axis] = std::cos(t);
        n[(axis + 1) % 3] = std::sin(t) * std::cos(ph);
        n[(axis + 2) % 3] = std::sin(t) * std::sin(ph);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " at " << scale << ": r " << r << ", wall " << off
                                        << " r off the centre, 1e-5 rad off axis " << axis);
        NuxbooltestSized k = nuxbooltest_wall(1, 0, r, c, 2, off, reach);
        for (int i = 0; i < 3; ++i)
            k.turn[i] = n[i];
        nuxbooltest_expect_sized(k);
    }
}

} // namespace
