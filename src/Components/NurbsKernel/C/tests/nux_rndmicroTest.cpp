// Micro rows and columns: thin first, middle and last spans removed with
// the surface's edges kept and the domain shortened, a single thin span
// refused, and faces re-trimmed on the cleaned surface along their edges
// but for those on the domain's sides.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndmicro.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

class RndMicro : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

const double kMicroEps = 1e-5;

// Biquadratic graph surface z = f(x, y) over (x, y) = (u, v) with the given
// knots along the thin direction (dir 1: v) and two unit spans the other
// way; the control points sit at the Greville abscissae, so a thin span
// is thin in space too.
NUX_SURFACE *microT_srf(int dir, const std::vector<double> &thin)
{
    const std::vector<double> wide = {0, 0, 1, 2, 2};
    const int n = static_cast<int>(thin.size()) - 3; // spans along the thin direction
    const std::vector<double> &uk = dir ? wide : thin, &vk = dir ? thin : wide;
    const int nu = dir ? 2 : n, nv = dir ? n : 2;
    return grid_surface(2, 2, nu, nv, 3, uk, vk, 0, [&](int i, int j, double *P) {
        P[0] = 0.5 * (uk[i] + uk[i + 1]);
        P[1] = 0.5 * (vk[j] + vk[j + 1]);
        P[2] = 0.05 * (P[0] * P[0] + 2 * P[0] * P[1] - P[1] * P[1]);
    });
}

void microT_eval(NUX_SURFACE *s, int dir, double across, double along, double *P)
{
    ASSERT_GE(dir ? nux_eval2_0(across, along, s, P) : nux_eval2_0(along, across, s, P), 0);
}

// Domain length along dir.
double microT_len(NUX_SURFACE *s, int dir)
{
    double d[4];
    EXPECT_EQ(nux_domain(s, d), 0);
    return dir ? d[3] - d[1] : d[2] - d[0];
}

// A thin first, middle or last span, along v and along u: the result is
// shorter by the span's length and keeps both far edges of the input.
TEST_F(RndMicro, ThinSpanIsRemoved)
{
    struct Case {
        const char *name;
        std::vector<double> knots;
        double at; // where the thin span starts
    } cases[] = {
        {"first", {0, 0, kMicroEps, 1, 2, 2}, 0.0},
        {"middle", {0, 0, 1, 1 + kMicroEps, 2, 2}, 1.0},
        {"last", {0, 0, 1, 2, 2 + kMicroEps, 2 + kMicroEps}, 2.0},
    };
    for (int dir : {1, 0})
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " dir " << dir);
            HeldSrf in(microT_srf(dir, c.knots));
            const double len = microT_len(in.s, dir);
            int status = 9;
            HeldSrf out(as_srf_rm_micro_rows(in.s, 1e-3, &status));
            ASSERT_NE(out.s, nullptr);
            EXPECT_NEAR(microT_len(out.s, dir), len - kMicroEps, 1e-12);
            EXPECT_NEAR(microT_len(out.s, 1 - dir), 2.0, 1e-12);
            double d[4];
            nux_domain(out.s, d);
            const double lo = dir ? d[1] : d[0], hi = dir ? d[3] : d[2];
            EXPECT_EQ(lo, 0.0);
            for (double x : {0.0, 0.5, 1.3, 2.0}) {
                double A[3], B[3];
                // Both far edges stay where they were.
                microT_eval(in.s, dir, x, 0.0, A);
                microT_eval(out.s, dir, x, 0.0, B);
                EXPECT_LT(nux_v_dist(A, B, 3), 1e-12) << x;
                microT_eval(in.s, dir, x, len, A);
                microT_eval(out.s, dir, x, hi, B);
                EXPECT_LT(nux_v_dist(A, B, 3), 1e-12) << x;
                // Away from the cut the shape follows the input (the
                // middle joint's interpolated row bends it a little).
                const double y = c.at < 0.5 ? 1.5 : 0.5;
                microT_eval(in.s, dir, x, y + (c.at < 0.5 ? kMicroEps : 0.0), A);
                microT_eval(out.s, dir, x, y, B);
                EXPECT_LT(nux_v_dist(A, B, 3), c.at == 1.0 ? 1e-2 : 1e-9) << x;
            }
        }
}

// The thin middle span's neighbours meet at one row placed between the
// rows next to it: the result is one continuous surface near the input.
TEST_F(RndMicro, MiddleJoinIsInterpolated)
{
    HeldSrf in(microT_srf(1, {0, 0, 1, 1 + kMicroEps, 2, 2}));
    int status = 9;
    HeldSrf out(as_srf_rm_micro_rows(in.s, 1e-3, &status));
    ASSERT_NE(out.s, nullptr);
    for (double u : {0.0, 0.7, 2.0}) {
        double A[3], B[3], C[3];
        microT_eval(in.s, 1, u, 1.0, A);
        microT_eval(out.s, 1, u, 1.0 - 1e-9, B);
        microT_eval(out.s, 1, u, 1.0 + 1e-9, C);
        EXPECT_LT(nux_v_dist(B, C, 3), 1e-6);
        EXPECT_LT(nux_v_dist(A, B, 3), 2e-2);
    }
}

TEST_F(RndMicro, NothingThinOrOnlyOneSpan)
{
    int status = 9;
    HeldSrf wide(microT_srf(1, {0, 0, 1, 2, 2}));
    EXPECT_EQ(as_srf_rm_micro_rows(wide.s, 1e-3, &status), nullptr);
    EXPECT_EQ(status, 0);
    // One thin span in v cannot go: 2, and no result even though a thin
    // column would have been removable.
    HeldSrf single(grid_surface(2, 2, 3, 1, 3, {0, 0, 1, 1 + kMicroEps, 2, 2}, {0, 0, kMicroEps, kMicroEps}, 0,
                                [](int i, int j, double *P) {
                                    P[0] = i;
                                    P[1] = 1e-6 * j;
                                    P[2] = 0.0;
                                }));
    status = 9;
    EXPECT_EQ(as_srf_rm_micro_rows(single.s, 1e-3, &status), nullptr);
    EXPECT_EQ(status, 2);
}

// Plane z = 0 over [0, 1]^2 with (x, y) = (u, v); edges get straight 3D
// curves over their pedges.
NUX_FACE *microT_face(const std::vector<double> &xy)
{
    NUX_FACE *f = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon(xy, 0), {});
    NUX_TEDGE *te = f->ob->te0;
    do {
        double d[2], a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        nux_domain(te->pedge, d);
        nux_eval1_0(d[0], te->pedge, a);
        nux_eval1_0(d[1], te->pedge, b);
        a[2] = b[2] = 0.0;
        te->edge = nux_bs_line_2pt(a, b, 3);
        te = te->next;
    } while (te != f->ob->te0);
    return f;
}

TEST_F(RndMicro, PedgeSides)
{
    HeldSrf s(nuxfacetest::plane(0, 1, 0, 1));
    struct Case {
        double a[2], b[2];
        int side;
    } cases[] = {{{0, 1}, {0, 0}, 1}, {{0, 0}, {1, 0}, 2}, {{1, 0}, {1, 1}, 3},
                 {{1, 1}, {0, 1}, 4}, {{1, 0}, {0, 1}, 0}, {{0.5, 0}, {0.5, 1}, 0}};
    for (const Case &c : cases) {
        nuxtest::Spline pe(nuxfacetest::segment(c.a, c.b));
        EXPECT_EQ(as_te_pedge_side(s.s, pe.get()), c.side) << c.a[0] << "," << c.a[1];
    }
}

// The lower-left triangle of the square: its edges along v = 0 and u = 0
// split nothing, the diagonal does, and the new face keeps the triangle.
// An untrimmed face's edges all lie on sides: the face stays whole.
TEST_F(RndMicro, FaceTrimmingFollowsTheOldEdges)
{
    nuxfacetest::HeldFace tri(microT_face({0, 0, 1, 0, 0, 1}));
    HeldSrf s(nuxfacetest::plane(0, 1, 0, 1));
    int err = 0;
    NUX_FACE *f = as_face_fix_pedges(nux_srf_copy(s.s, nullptr), tri.f->ob, 1e-6, &err);
    ASSERT_NE(f, nullptr);
    nuxfacetest::HeldFace held(f);
    EXPECT_EQ(err, 0);
    int doubt = 0;
    EXPECT_EQ(nux_q_f_uv_act(f, 0.2, 0.2, &doubt), 1);
    EXPECT_EQ(nux_q_f_uv_act(f, 0.8, 0.8, &doubt), 0);
    EXPECT_EQ(f->next, f);

    nuxfacetest::HeldFace sq(microT_face({0, 0, 1, 0, 1, 1, 0, 1}));
    NUX_FACE *g = as_face_fix_pedges(nux_srf_copy(s.s, nullptr), sq.f->ob, 1e-6, &err);
    ASSERT_NE(g, nullptr);
    nuxfacetest::HeldFace held2(g);
    EXPECT_EQ(nux_q_f_uv_act(g, 0.8, 0.8, &doubt), 1);
    EXPECT_EQ(g->ob->next, g->ob);
}

// A trimmed face on a surface with a thin middle row: a new face on the
// cleaned surface, still trimmed to the triangle; without a thin row none.
TEST_F(RndMicro, FaceOnCleanedSurface)
{
    NUX_SURFACE *thin = grid_surface(2, 2, 2, 3, 3, {0, 0, 0.5, 1, 1}, {0, 0, 0.5, 0.5 + kMicroEps, 1, 1}, 0,
                                     [](int i, int j, double *P) {
                                         // Greville abscissae: (x, y) = (u, v).
                                         const double u[4] = {0, 0.25, 0.75, 1};
                                         const double v[5] = {0, 0.25, 0.5 + 0.5 * kMicroEps,
                                                              0.75 + 0.5 * kMicroEps, 1};
                                         P[0] = u[i];
                                         P[1] = v[j];
                                         P[2] = 0.0;
                                     });
    NUX_FACE *tri = microT_face({0, 0, 1, 0, 0, 1});
    nux_delete(&tri->srf);
    tri->srf = thin;
    nuxfacetest::HeldFace old(tri);
    int status = 9;
    NUX_FACE *f = as_face_rm_srf_micro_rows(tri, 1e-3, &status);
    ASSERT_NE(f, nullptr);
    nuxfacetest::HeldFace held(f);
    EXPECT_NE(f->srf, tri->srf);
    EXPECT_NE(status, 2);
    int doubt = 0;
    EXPECT_EQ(nux_q_f_uv_act(f, 0.2, 0.2, &doubt), 1);
    EXPECT_EQ(nux_q_f_uv_act(f, 0.8, 0.8, &doubt), 0);

    nuxfacetest::HeldFace plain(microT_face({0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(as_face_rm_srf_micro_rows(plain.f, 1e-3, &status), nullptr);
    EXPECT_EQ(status, 0);
}

} // namespace
