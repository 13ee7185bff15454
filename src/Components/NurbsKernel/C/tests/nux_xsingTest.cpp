// Branches of surface intersections through collapsed sides: the side's
// cone of tangents, central projection, the branch records, and the
// branches at a cone apex or sphere pole against a plane or another cone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxsing.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct XSing : ::testing::Test {
    void SetUp() override { nux_init(); }
};

double xsing_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void xsing_unit(double *a)
{
    const double l = std::sqrt(xsing_dot(a, a));
    for (int k = 0; k < 3; ++k)
        a[k] /= l;
}

NUX_SURFACE *xsing_cone(const double *apex, const double *top, double r)
{
    int st = 0;
    return nux_srf_cne(apex, top, 0.0, r, &st);
}

// The collapsed side of a surface, -1 when none.
int xsing_side(NUX_SURFACE *s)
{
    for (int e = 0; e < 4; ++e)
        if (nux_q_srf_sing(s, e))
            return e;
    return -1;
}

// Plane through P0 spanned by P1 - P0 (u) and P2 - P0 (v).
NUX_SURFACE *xsing_plane(const double *P0, const double *P1, const double *P2) { return nux_srf_pln(P0, P1, P2); }

struct XsingList {
    NUX_XSS_SING_PT *p = nullptr;
    ~XsingList()
    {
        void *v = p;
        nux_db_xss_sing_pt_lst(&v);
    }
    std::vector<NUX_XSS_SING_PT *> all() const
    {
        std::vector<NUX_XSS_SING_PT *> r;
        for (NUX_XSS_SING_PT *x = p; x; x = x->next)
            r.push_back(x);
        return r;
    }
};

// ---- Records ----

TEST_F(XSing, RecordsLinkOnlyBetweenNeighbours)
{
    NUX_XSS_SING_PT *a = nux_bld_xss_sing_pt(nullptr, nullptr);
    NUX_XSS_SING_PT *c = nux_bld_xss_sing_pt(a, nullptr);
    NUX_XSS_SING_PT *b = nux_bld_xss_sing_pt(a, c);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    // a and c are no longer neighbours.
    EXPECT_EQ(nux_bld_xss_sing_pt(a, c), nullptr);
    // Freeing the middle one relinks the others.
    void *v = b;
    EXPECT_EQ(nux_db_xss_sing_pt(&v), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(nux_db_xss_sing_pt(&v), 1);
    // The list is freed from any of its records.
    v = c;
    EXPECT_EQ(nux_db_xss_sing_pt_lst(&v), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(nux_db_xss_sing_pt_lst(&v), 1);
}

// ---- Cone of tangents and projection ----

TEST_F(XSing, SideTangentsSpanTheConeOfTangents)
{
    // A cone's apex (equal weights across the side) and a sphere's pole
    // (weights differ across it): every tangent direction makes the cone's
    // half angle with the axis, or lies in the pole's tangent plane.
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 2}, C[3] = {0, 0, 0};
    int st = 0;
    HeldSrf cone(xsing_cone(apex, top, 2.0));
    HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    struct Case {
        NUX_SURFACE *s;
        double cosang;
    } cases[] = {{cone.s, std::sqrt(0.5)}, {sph.s, 0.0}};
    for (const Case &c : cases) {
        double axis[3];
        {
            // The axis through the collapsed side's point.
            double d[4], uv[2], P[4];
            nuxtest::srf_domain(c.s, d);
            const int e = xsing_side(c.s);
            uv[0] = e == 1 ? d[2] : (e == 3 ? d[0] : 0.5 * (d[0] + d[2]));
            uv[1] = e == 2 ? d[3] : (e == 0 ? d[1] : 0.5 * (d[1] + d[3]));
            nux_eval_srf_0(uv[0], uv[1], c.s, P);
            const double *from = c.s == cone.s ? top : C;
            for (int k = 0; k < 3; ++k)
                axis[k] = P[k] - from[k];
            xsing_unit(axis);
        }
        const int side = xsing_side(c.s);
        ASSERT_GE(side, 0);
        NUX_SPLINE *T = nux_bs_srf_side_tan(c.s, side);
        ASSERT_TRUE(T);
        EXPECT_EQ(T->dim, 3);
        EXPECT_EQ(T->rat, 0);
        const double a = *T->node0->t, b = *T->noden->t;
        for (int i = 0; i <= 40; ++i) {
            double P[4];
            nux_eval_bs_0(a + (b - a) * i / 40.0, T, P);
            ASSERT_GT(xsing_dot(P, P), 1e-12);
            xsing_unit(P);
            EXPECT_NEAR(std::fabs(xsing_dot(P, axis)), c.cosang, 1e-9) << i;
        }
        nux_db_bs(&T);
    }
    EXPECT_EQ(nux_bs_srf_side_tan(cone.s, 4), nullptr);
    EXPECT_EQ(nux_bs_srf_side_tan(nullptr, 0), nullptr);
}

TEST_F(XSing, CentralProjectionKeepsDirectionsAndPositiveWeight)
{
    // A line from (1, 2, -1) to (3, -1, -2): coordinate 2 is negative.
    const double k[2] = {0, 1};
    const double P[6] = {1, 2, -1, 3, -1, -2};
    int err = 0;
    NUX_SPLINE *bs = nux_bs_array(1, 1, k, 3, P, 3, 0, &err);
    ASSERT_TRUE(bs) << err;
    NUX_SPLINE *p = nux_bs_proj(bs, 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->dim, 2);
    EXPECT_EQ(p->rat, -1);
    EXPECT_GT(p->node0->Pw[2], 0.0);
    for (double t : {0.0, 0.3, 1.0}) {
        double X[4], Y[4];
        nux_eval_bs_0(t, bs, X);
        nux_eval_bs_0(t, p, Y);
        EXPECT_NEAR(Y[0], X[0] / X[2], 1e-12);
        EXPECT_NEAR(Y[1], X[1] / X[2], 1e-12);
    }
    nux_db_bs(&p);
    EXPECT_EQ(nux_bs_proj(bs, 3), nullptr);
    EXPECT_EQ(nux_bs_proj(bs, -1), nullptr);
    nux_db_bs(&bs);
}

// ---- One collapsed surface ----

struct XsingPlaneCase {
    const char *name;
    double n[3];    // plane normal; the plane holds the apex
    int branches;   // records
    bool crossing;  // opposite non-zero senses, else all 0
};

TEST_F(XSing, ConeApexAgainstPlane)
{
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 2};
    HeldSrf cone(xsing_cone(apex, top, 2.0));
    const int side = xsing_side(cone.s);
    ASSERT_GE(side, 0);
    const XsingPlaneCase cases[] = {
        {"through the axis", {1, 0, 0}, 2, true},
        {"tilted, cutting", {1, 0, -0.4}, 2, true},
        {"touching along a ruling", {1, 0, -1}, 1, false},
    };
    for (const XsingPlaneCase &c : cases) {
        double n[3] = {c.n[0], c.n[1], c.n[2]};
        xsing_unit(n);
        // Two in-plane directions; the apex sits at u = 1 (the domain end)
        // and v = 0.5.
        double e1[3] = {0, 1, 0}, e2[3] = {n[1] * e1[2] - n[2] * e1[1], n[2] * e1[0] - n[0] * e1[2],
                                          n[0] * e1[1] - n[1] * e1[0]};
        double P0[3], P1[3], P2[3];
        for (int k = 0; k < 3; ++k) {
            P0[k] = -2 * e1[k] - e2[k];
            P1[k] = -e2[k];
            P2[k] = -2 * e1[k] + e2[k];
        }
        HeldSrf pl(xsing_plane(P0, P1, P2));
        ASSERT_TRUE(pl.s);
        double d[4];
        nuxtest::srf_domain(pl.s, d);
        const double u = d[2], v = 0.5 * (d[1] + d[3]);
        double S[4];
        nux_eval_srf_0(u, v, pl.s, S);
        ASSERT_NEAR(std::sqrt(xsing_dot(S, S)), 0.0, 1e-12) << c.name;
        nux_find_snode(u, v, pl.s);
        NUX_SNODE *before = cone->node;
        int code = -1;
        XsingList l;
        l.p = nux_xss_at_singA(cone.s, side, pl.s, u, v, &code);
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(cone->node, before) << c.name;
        const auto recs = l.all();
        ASSERT_EQ(static_cast<int>(recs.size()), c.branches) << c.name;
        int sum = 0;
        for (NUX_XSS_SING_PT *r : recs) {
            EXPECT_EQ(r->kind, 1);
            EXPECT_EQ(r->degen, 0);
            // On the plane and on the cone, pointing into the cone.
            EXPECT_NEAR(xsing_dot(r->dir, n), 0.0, 1e-9) << c.name;
            EXPECT_NEAR(r->dir[2], std::sqrt(0.5), 1e-9) << c.name;
            // The parameter direction on the plane maps onto it.
            double Q[4], Pu[4], Pv[4];
            nux_eval_srf_1(u, v, pl.s, Q, Pu, Pv);
            double m[3];
            for (int k = 0; k < 3; ++k)
                m[k] = r->duvB[0] * Pu[k] + r->duvB[1] * Pv[k];
            xsing_unit(m);
            EXPECT_NEAR(xsing_dot(m, r->dir), 1.0, 1e-9) << c.name;
            EXPECT_EQ(r->pos[2], 2) << c.name;
            EXPECT_EQ(r->pos[3], 0) << c.name;
            double A[4];
            nux_eval_srf_0(r->uvA[0], r->uvA[1], cone.s, A);
            EXPECT_NEAR(std::sqrt(xsing_dot(A, A)), 0.0, 1e-12);
            if (c.crossing) {
                EXPECT_NE(r->sense, 0) << c.name;
                EXPECT_EQ(r->sgn_before, -r->sgn_after) << c.name;
            } else {
                EXPECT_EQ(r->sense, 0) << c.name;
            }
            sum += r->sense;
        }
        EXPECT_EQ(sum, 0) << c.name;
    }
}

TEST_F(XSing, SpherePoleAgainstPlaneThroughIt)
{
    // The weights of a sphere change across its pole row.
    const double C[3] = {0, 0, 0};
    int st = 0;
    HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    ASSERT_TRUE(sph.s);
    int side = -1;
    double pole[4];
    for (int e = 0; e < 4 && side < 0; ++e)
        if (nux_q_srf_sing(sph.s, e)) {
            double d[4], uv[2];
            nuxtest::srf_domain(sph.s, d);
            uv[0] = e == 1 ? d[2] : (e == 3 ? d[0] : 0.5 * (d[0] + d[2]));
            uv[1] = e == 2 ? d[3] : (e == 0 ? d[1] : 0.5 * (d[1] + d[3]));
            nux_eval_srf_0(uv[0], uv[1], sph.s, pole);
            side = e;
        }
    ASSERT_GE(side, 0);
    // A plane through the axis at an angle off the seams: it meets the
    // pole's tangent plane along e1 = axis x n.
    double ax[3] = {pole[0] - C[0], pole[1] - C[1], pole[2] - C[2]};
    xsing_unit(ax);
    double p1[3] = {ax[1], ax[2], ax[0]}; // any vector off the axis
    double q[3] = {ax[1] * p1[2] - ax[2] * p1[1], ax[2] * p1[0] - ax[0] * p1[2], ax[0] * p1[1] - ax[1] * p1[0]};
    xsing_unit(q);
    double p2[3] = {ax[1] * q[2] - ax[2] * q[1], ax[2] * q[0] - ax[0] * q[2], ax[0] * q[1] - ax[1] * q[0]};
    const double b = 0.35;
    double n[3], e1[3];
    for (int k = 0; k < 3; ++k)
        n[k] = std::cos(b) * q[k] + std::sin(b) * p2[k];
    e1[0] = ax[1] * n[2] - ax[2] * n[1];
    e1[1] = ax[2] * n[0] - ax[0] * n[2];
    e1[2] = ax[0] * n[1] - ax[1] * n[0];
    double P0[3], P1[3], P2[3];
    for (int k = 0; k < 3; ++k) {
        P0[k] = pole[k] - e1[k] - ax[k];
        P1[k] = pole[k] + e1[k] - ax[k];
        P2[k] = pole[k] - e1[k] + ax[k];
    }
    HeldSrf pl(xsing_plane(P0, P1, P2));
    double d[4];
    nuxtest::srf_domain(pl.s, d);
    const double u = 0.5 * (d[0] + d[2]), v = 0.5 * (d[1] + d[3]);
    nux_find_snode(u, v, pl.s);
    int code = -1;
    XsingList l;
    l.p = nux_xss_at_singA(sph.s, side, pl.s, u, v, &code);
    EXPECT_EQ(code, 0);
    const auto recs = l.all();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]->sense, -recs[1]->sense);
    EXPECT_NE(recs[0]->sense, 0);
    for (NUX_XSS_SING_PT *r : recs) {
        // Along the great circle in the plane, tangent to the pole: along e1.
        EXPECT_NEAR(std::fabs(xsing_dot(r->dir, e1)), 1.0, 1e-9);
        EXPECT_EQ(r->pos[2], 0);
        EXPECT_EQ(r->pos[3], 0);
    }
    EXPECT_NEAR(recs[0]->dir[0], -recs[1]->dir[0], 1e-9);
}

TEST_F(XSing, OneCollapsedSideRefusals)
{
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 2};
    HeldSrf cone(xsing_cone(apex, top, 2.0));
    const int side = xsing_side(cone.s);
    ASSERT_GE(side, 0);
    const double P0[3] = {0, -1, -1}, P1[3] = {0, 1, -1}, P2[3] = {0, -1, 1};
    HeldSrf pl(xsing_plane(P0, P1, P2));
    double d[4];
    nuxtest::srf_domain(pl.s, d);
    const double u = 0.5 * (d[0] + d[2]), v = 0.5 * (d[1] + d[3]);
    nux_find_snode(u, v, pl.s);
    int code = -1;
    // A side that does not collapse.
    const int open = (side + 2) % 4;
    EXPECT_EQ(nux_xss_at_singA(cone.s, open, pl.s, u, v, &code), nullptr);
    EXPECT_EQ(code, 1);
    // A point outside B's current span.
    EXPECT_EQ(nux_xss_at_singA(cone.s, side, pl.s, d[2] + 1.0, v, &code), nullptr);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(nux_xss_at_singA(cone.s, side, nullptr, u, v, &code), nullptr);
    EXPECT_EQ(code, 5);
}

// ---- Two collapsed surfaces ----

TEST_F(XSing, TwoConesSharingAnApex)
{
    // A: axis z, half angle 45 degrees.
    const double O[3] = {0, 0, 0}, zA[3] = {0, 0, 2};
    HeldSrf A(xsing_cone(O, zA, 2.0));
    const int sideA = xsing_side(A.s);
    ASSERT_GE(sideA, 0);
    struct Case {
        const char *name;
        double axis[3];
        double tan_half; // tan of B's half angle
        int n;           // common directions
    } cases[] = {
        // Both cones above z = 0: the projected route.
        {"tilted axis", {0.3, 0, 1}, std::tan(0.6), 2},
        // Cone B straddles every coordinate plane with A: the circle route.
        {"axis x, 60 degrees", {1, 0, 0}, std::sqrt(3.0), 2},
        // Opposite sides of z = 0: no common direction.
        {"opposite", {0, 0, -1}, std::tan(0.5), 0},
    };
    for (const Case &c : cases) {
        double ax[3] = {c.axis[0], c.axis[1], c.axis[2]};
        xsing_unit(ax);
        const double topB[3] = {2 * ax[0], 2 * ax[1], 2 * ax[2]};
        HeldSrf B(xsing_cone(O, topB, 2 * c.tan_half));
        const int sideB = xsing_side(B.s);
        ASSERT_GE(sideB, 0) << c.name;
        int code = -1;
        XsingList l;
        l.p = nux_xss_at_singAB(A.s, sideA, B.s, sideB, &code);
        EXPECT_EQ(code, 0) << c.name;
        const auto recs = l.all();
        ASSERT_EQ(static_cast<int>(recs.size()), c.n) << c.name;
        const double cosB = 1.0 / std::sqrt(1.0 + c.tan_half * c.tan_half);
        for (NUX_XSS_SING_PT *r : recs) {
            EXPECT_EQ(r->kind, 2);
            EXPECT_EQ(r->zkind, 99);
            EXPECT_EQ(r->degen, 0);
            // On both cones.
            EXPECT_NEAR(r->dir[2], std::sqrt(0.5), 1e-6) << c.name;
            EXPECT_NEAR(xsing_dot(r->dir, ax), cosB, 1e-6) << c.name;
            EXPECT_NE(r->sense, 0) << c.name;
            EXPECT_EQ(r->sgn_before, -r->sgn_after);
            EXPECT_EQ(r->sgnB_before, -r->sgnB_after);
            double P[4];
            nux_eval_srf_0(r->uvA[0], r->uvA[1], A.s, P);
            EXPECT_NEAR(std::sqrt(xsing_dot(P, P)), 0.0, 1e-9);
            nux_eval_srf_0(r->uvB[0], r->uvB[1], B.s, P);
            EXPECT_NEAR(std::sqrt(xsing_dot(P, P)), 0.0, 1e-9);
        }
        if (c.n == 2) {
            EXPECT_GT(std::fabs(recs[0]->dir[1] - recs[1]->dir[1]), 0.1) << c.name;
        }
    }
    // Sides that do not collapse.
    int code = -1;
    EXPECT_EQ(nux_xss_at_singAB(A.s, (sideA + 2) % 4, A.s, sideA, &code), nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(nux_xss_at_singAB(A.s, sideA, A.s, (sideA + 2) % 4, &code), nullptr);
    EXPECT_EQ(code, 2);
}

} // namespace
