// Shell booleans over families of solids: box pairs on a grid of offsets
// (volumes of union and intersection add up to the operands'), coincident,
// touching and nearly touching boxes (a right result or a clean failure
// with the operands still deletable), and sphere pairs measured against
// the closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/topology/nux_shpred.h"
#include "nux_errTestUtil.h"
#include "nux_shboolTestUtil.h"

namespace {

using namespace nuxshbooltest;

struct NuxShboolProp : ::testing::Test {
    void SetUp() override { nux_init(); }
};

typedef NUX_SHELL* (*ShOp)(NUX_SHELL*, NUX_SHELL*, double, int*);
const ShOp kOps[3] = {nux_sh_union, nux_sh_intsect, nux_sh_diff};

// The boolean of the unit box and the unit box moved by o: *ok false when
// no shell came back (a failure with err set, or, when the solids share
// no volume, no cut at all); the result's volume otherwise.
double box_op(int op, const double* o, bool* ok, int* faces_left)
{
    double common = 1.0;
    for (int k = 0; k < 3; ++k)
        common *= std::fmax(0.0, 1 - std::fabs(o[k]));
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    const double l1[3] = {o[0], o[1], o[2]}, h1[3] = {o[0] + 1, o[1] + 1, o[2] + 1};
    NUX_SHELL *a = box(l0, h0), *b = box(l1, h1);
    int err = 0;
    NUX_SHELL* r = kOps[op](a, b, 1e-6, &err);
    double v = -1.0;
    *ok = r != nullptr;
    if (r) {
        EXPECT_EQ(err, 0);
        EXPECT_EQ(open_edges(r), 0);
        v = volume(r);
        nux_delete(&r);
    } else if (common > 0.0 && common < 1.0) {
        // equal boxes cut no face: null with *err 0 leaves it to the
        // caller's containment test
        EXPECT_NE(err, 0) << "partly overlapping solids: no shell means a failure";
    }
    *faces_left = static_cast<int>(faces_of(a).size() + faces_of(b).size());
    nux_delete(&a);
    nux_delete(&b);
    return v;
}

TEST_F(NuxShboolProp, BoxPairsOnAGridOfOffsets)
{
    const double steps[] = {-0.7, -0.35, 0.15, 0.45, 0.8};
    nuxtest::ErrorCapture quiet;
    for (double x : steps)
        for (double y : steps)
            for (double z : steps) {
                const double o[3] = {x, y, z};
                SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
                const double common = (1 - std::fabs(x)) * (1 - std::fabs(y)) * (1 - std::fabs(z));
                bool ok[3];
                int left;
                const double vu = box_op(0, o, &ok[0], &left), vi = box_op(1, o, &ok[1], &left),
                             vd = box_op(2, o, &ok[2], &left);
                ASSERT_TRUE(ok[0] && ok[1] && ok[2]);
                EXPECT_NEAR(vu + vi, 2.0, 1e-9);
                EXPECT_NEAR(vi, common, 1e-9);
                EXPECT_NEAR(vd, 1.0 - common, 1e-9);
            }
}

// Coincident, touching and nearly touching boxes: either the right volume
// or a reported failure, and in every case operands that can be deleted.
TEST_F(NuxShboolProp, CoincidentTouchingAndTinyCases)
{
    const double t = 10.0 * NUX_tol_dist;
    const double cases[][3] = {
        {0, 0, 0},        // the same box
        {1, 0, 0},        // sharing a whole face
        {0.5, 0, 0},      // sharing parts of four faces
        {0.5, 0.5, 0},    // sharing parts of two faces
        {1, 1, 0},        // along an edge
        {1, 1, 1},        // at a vertex
        {1e-5, 0.5, 0.5}, // faces 1e-5 apart
        {t, 0.5, 0.5},    // ten distance tolerances apart
        {1e-5, 1e-5, 1e-5},
    };
    nuxtest::ErrorCapture quiet;
    for (const auto& o : cases) {
        const double common = std::fmax(0.0, 1 - std::fabs(o[0])) * std::fmax(0.0, 1 - std::fabs(o[1])) *
                              std::fmax(0.0, 1 - std::fabs(o[2]));
        const double want[3] = {2.0 - common, common, 1.0 - common};
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << o[0] << " " << o[1] << " " << o[2] << " op " << op);
            bool ok = false;
            int left = 0;
            const double v = box_op(op, o, &ok, &left);
            if (ok) {
                EXPECT_NEAR(v, want[op], 1e-6);
            }
        }
    }
    // the transversal ones among them are cut, and so are unions and
    // intersections of boxes sharing parts of faces with equal normals
    for (const auto& o : {cases[6], cases[7], cases[8]}) {
        bool ok = false;
        int left = 0;
        box_op(0, o, &ok, &left);
        EXPECT_TRUE(ok);
    }
    for (const auto& o : {cases[2], cases[3]})
        for (int op = 0; op < 2; ++op) {
            SCOPED_TRACE(testing::Message() << o[0] << " " << o[1] << " " << o[2] << " op " << op);
            bool ok = false;
            int left = 0;
            box_op(op, o, &ok, &left);
            EXPECT_TRUE(ok);
            EXPECT_EQ(left, 0) << "both operands emptied into the result";
        }
}

double area(NUX_SHELL* sh)
{
    double total = 0.0;
    for (NUX_FACE* f : faces_of(sh)) {
        double a = 0.0, e = 0.0;
        nux_mp_area_fac(f, 1e-8, 1e-8, &a, &e);
        total += a;
    }
    return total;
}

// Two overlapping balls of radii r0, r1 with centres d apart: the lens
// they share, and the caps of each sphere that lie inside the other.
struct Lens {
    double vol, cap0, cap1;
};

Lens lens(double r0, double r1, double d)
{
    const double h0 = r0 - (d * d + r0 * r0 - r1 * r1) / (2 * d);
    const double h1 = r1 - (d * d + r1 * r1 - r0 * r0) / (2 * d);
    const double vol = M_PI * (r0 + r1 - d) * (r0 + r1 - d) *
                       (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * d);
    return {vol, 2 * M_PI * r0 * h0, 2 * M_PI * r1 * h1};
}

// The boolean results of sphere pairs measured by their face integrals
// against the closed forms, and judged point by point. The intersection
// circle crosses both seams (at two points or at one), or lies inside
// both faces away from the seams.
TEST_F(NuxShboolProp, SpherePairsMatchTheLensFormulas)
{
    const struct {
        double c[3], r1;
    } cases[] = {
        {{0.1, 0.05, 0}, 1}, {{0.5, 0.3, 0}, 1},    {{0.8, 0.5, 0}, 1},   {{1.2, 0.4, 0}, 1},
        {{1.7, 0.6, 0}, 1},  {{0.9, 1.1, 0}, 1},    {{0.6, 0.3, 0.4}, 1}, {{0.7, 0.2, 0}, 0.6},
        {{0.4, 0.9, -0.3}, 1.4},
        // both seams cross the circle at one point (an edge-edge point)
        {{1, 0, 0}, 1},      {{0.5, 0, 0.3}, 1},
        // small lenses: the pieces' faces shrink to surfaces of their own
        {{1.553452, 0.104926, -0.235116}, 1}, {{1.688571, -0.262142, 0.299387}, 1},
        // the circle passes by A's pole: the long arc's parameter curve
        // needs more halvings than the short one's
        {{0.9, 0.6, -0.5}, 0.8}, {{-1.1, 0.5, 0.6}, 0.8},
    };
    const double r0 = 1.0, O[3] = {0, 0, 0};
    for (const auto& k : cases) {
        const double d = std::sqrt(k.c[0] * k.c[0] + k.c[1] * k.c[1] + k.c[2] * k.c[2]);
        const Lens L = lens(r0, k.r1, d);
        const double v0 = 4.0 / 3.0 * M_PI * r0 * r0 * r0, v1 = 4.0 / 3.0 * M_PI * k.r1 * k.r1 * k.r1;
        const double a0 = 4 * M_PI * r0 * r0, a1 = 4 * M_PI * k.r1 * k.r1;
        const double want_vol[3] = {v0 + v1 - L.vol, L.vol, v0 - L.vol};
        const double want_area[3] = {a0 - L.cap0 + a1 - L.cap1, L.cap0 + L.cap1, a0 - L.cap0 + L.cap1};
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << k.c[0] << " " << k.c[1] << " " << k.c[2] << " r " << k.r1
                                            << " op " << op);
            NUX_SHELL *a = sphere(O, r0), *b = sphere(k.c, k.r1);
            int err = 0;
            NUX_SHELL* r = kOps[op](a, b, 1e-6, &err);
            ASSERT_NE(r, nullptr) << "err " << err;
            EXPECT_EQ(err, 0);
            EXPECT_EQ(nux_check(r), 0);
            EXPECT_EQ(open_curved_edges(r), 0);
            EXPECT_NEAR(volume(r, 1e-8), want_vol[op], 1e-6 * want_vol[op]);
            EXPECT_NEAR(area(r), want_area[op], 1e-6 * want_area[op]);
            int n = 0, right = 0;
            for (int i = 0; i < 60; ++i) {
                const double P[3] = {-1.2 + 3.6 * ((i * 37) % 60) / 60.0, -1.2 + 2.8 * ((i * 91) % 60) / 60.0,
                                     -1.1 + 2.2 * ((i * 53) % 60) / 60.0};
                const double da = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
                const double db = std::sqrt((P[0] - k.c[0]) * (P[0] - k.c[0]) + (P[1] - k.c[1]) * (P[1] - k.c[1]) +
                                            (P[2] - k.c[2]) * (P[2] - k.c[2]));
                if (std::fabs(da - r0) < 0.02 || std::fabs(db - k.r1) < 0.02)
                    continue;
                const bool ia = da < r0, ib = db < k.r1;
                const bool in = op == 0 ? (ia || ib) : op == 1 ? (ia && ib) : (ia && !ib);
                ++n;
                right += (nux_q_pt_in_sh(P, r, 1e-6) == 1) == in;
            }
            EXPECT_EQ(right, n);
            nux_delete(&r);
            nux_delete(&a);
            nux_delete(&b);
        }
    }
}

} // namespace
