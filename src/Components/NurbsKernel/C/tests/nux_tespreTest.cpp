// Boundary preparation for tessellation: junction gaps closed or bridged
// along collapsed sides, and pedges split where they turn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

// Runs the boundary preparation on small hand-made loops over planes and a sphere and checks what
// it changes in them. nux_tes_pe_g0 takes two neighbouring edges and answers with a code for how
// their pedge ends were brought together, while nux_tes_pre_bnd takes a first and a last edge,
// splits pedges and sets mono. Both change the loop in place, so the tests read the edges again
// afterwards.
struct NuxTesPre : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_CURVE *tespre_line(double x0, double y0, double x1, double y1)
{
    const double a[2] = {x0, y0}, b[2] = {x1, y1};
    return nux_crv_bs(nuxfacetest::segment(a, b));
}

NUX_SURFACE *tespre_srf(NUX_FACE *f) { return static_cast<NUX_SURFACE *>(f->srf); }

TEST_F(NuxTesPre, ExactLoopsAreLeftAsTheyAre)
{
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1),
                                 nuxfacetest::loop({tespre_line(0, 0, 1, 0), tespre_line(1, 0, 1, 1), tespre_line(1, 1, 0, 0)}, 0), {}));
    NUX_TEDGE *e0 = f->ob->te0;
    // The junction already fits, so the code is 0, and the pass below must leave one spline in
    // each pedge.
    EXPECT_EQ(nux_tes_pe_g0(e0, e0->prev, tespre_srf(f.f), 3), 0);
    int st = -1;
    nux_tes_pre_bnd(e0, e0->prev, tespre_srf(f.f), &st);
    EXPECT_EQ(st, 0);
    for (NUX_TEDGE *te = e0;;) {
        EXPECT_EQ(te->mono, 1);
        EXPECT_EQ(static_cast<NUX_CURVE *>(te->pedge)->nbs, 1);
        te = te->next;
        if (te == e0)
            break;
    }
    EXPECT_EQ(nux_tes_pe_g0(nullptr, e0, tespre_srf(f.f), 0), -1);
}

TEST_F(NuxTesPre, SmallGapsCloseOntoAnIsoLine)
{
    // The first edge ends running in v (its last leg keeps u = 1); the
    // second starts 1e-12 off in u.
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 2),
                                 nuxfacetest::loop({tespre_line(1, 0, 1, 1), tespre_line(1 + 1e-12, 1, 0, 1), tespre_line(0, 1, 1, 0)}, 0), {}));
    NUX_TEDGE *e0 = f->ob->te0;
    // 1e-12 lies between NUX_tol_mach10 and NUX_tol_knot: code 2.
    EXPECT_EQ(nux_tes_pe_g0(e0, e0->next, tespre_srf(f.f), 0), 2);
    double E[2], S[2];
    nux_evalb1_0(1.0, e0->pedge, E);
    nux_eval1_0(0.0, e0->next->pedge, S);
    // Compared without tolerance: the second edge started at u = 1 + 1e-12, and its start has to
    // move onto the line u = 1 that the first edge runs along.
    EXPECT_EQ(S[0], 1.0);
    EXPECT_EQ(E[0], 1.0);
    EXPECT_EQ(S[1], E[1]);
}

TEST_F(NuxTesPre, EndsOnACollapsedSideAreBridged)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    NUX_SURFACE *sph = nux_srf_sph(C, 1.0, &st);
    ASSERT_NE(sph, nullptr);
    double d[4];
    nuxtest::srf_domain(sph, d);
    // The domain comes as umin, vmin, umax, vmax. At v = d[1] the side shrinks to the pole, so the
    // ends at ua and ub are one point in space though 0.4 of the u range lies between them.
    const double ua = d[0] + 0.3 * (d[2] - d[0]), ub = d[0] + 0.7 * (d[2] - d[0]), vm = 0.5 * (d[1] + d[3]);
    // Down to the pole at ua, then from the pole at ub back up.
    HeldFace f(nux_bld_face(nullptr, nullptr, nullptr, sph, 0, 0,
                            nuxfacetest::loop({tespre_line(ua, vm, ua, d[1]), tespre_line(ub, d[1], ub, vm), tespre_line(ub, vm, ua, vm)}, 0)));
    // e1 is taken before the call, since e0->next afterwards is the inserted edge.
    NUX_TEDGE *e0 = f->ob->te0, *e1 = e0->next;
    EXPECT_EQ(nux_tes_pe_g0(e0, e1, sph, 0), 20);
    NUX_TEDGE *mid = e0->next;
    ASSERT_NE(mid, e1);
    EXPECT_EQ(mid->next, e1);
    EXPECT_EQ(mid->edge, nullptr);
    EXPECT_EQ(mid->mono, 1);
    EXPECT_EQ(mid->owner, f->ob);
    double A[2], B[2], dom[2];
    ASSERT_EQ(nux_domain(mid->pedge, dom), 0);
    nux_eval1_0(dom[0], mid->pedge, A);
    nux_evalb1_0(dom[1], mid->pedge, B);
    EXPECT_NEAR(A[0], ua, 1e-12);
    EXPECT_NEAR(B[0], ub, 1e-12);
    EXPECT_NEAR(A[1], d[1], 1e-12);
}

TEST_F(NuxTesPre, ArchesAreSplitAtTheirApex)
{
    // A quadratic arch in v over [0, 2] in u, and an edge without pedge.
    NUX_CURVE *arch = nux_crv_bs(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 2, 2, 0}, 2, false));
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 2), nuxfacetest::loop({arch, tespre_line(2, 0, 0, 0)}, 0), {}));
    NUX_TEDGE *e0 = f->ob->te0;
    int st = -1;
    nux_tes_pre_bnd(e0, e0, tespre_srf(f.f), &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(e0->mono, 1);
    NUX_CURVE *c = static_cast<NUX_CURVE *>(e0->pedge);
    ASSERT_EQ(c->nbs, 2);
    double P[2];
    // The control points (0, 0), (1, 2), (2, 0) give v = 4t(1 - t), highest at t = 0.5, where the
    // curve is at (1, 1); the first piece has to end there.
    nux_evalb1_0(*c->bs0->noden->t, c->bs0, P);
    EXPECT_NEAR(P[0], 1.0, 1e-12);
    EXPECT_NEAR(P[1], 1.0, 1e-12);
    // Each piece is monotone in v.
    for (NUX_SPLINE *s : {c->bs0, c->bs0->next}) {
        double a[2], b[2], m[2];
        nux_eval1_0(*s->node0->t, s, a);
        nux_evalb1_0(*s->noden->t, s, b);
        nux_eval1_0(0.5 * (*s->node0->t + *s->noden->t), s, m);
        // Both halves must rise or both must fall. On the first piece v goes 0, 0.75, 1, giving
        // 0.75 * 0.25, which is positive.
        EXPECT_TRUE((m[1] - a[1]) * (b[1] - m[1]) >= 0.0);
    }
    EXPECT_DOUBLE_EQ(nux_bs_mono_end(c->bs0, &st), *c->bs0->noden->t);
    NUX_TEDGE *bare = e0->next;
    void *pe = bare->pedge;
    nux_delete(&pe);
    bare->pedge = nullptr;
    // mono is cleared first so that the 1 has to come from the call; an edge without a pedge has
    // nothing to split and still gets marked.
    bare->mono = 0;
    nux_tes_pre_bnd(bare, bare, tespre_srf(f.f), &st);
    EXPECT_EQ(bare->mono, 1);
}

} // namespace
