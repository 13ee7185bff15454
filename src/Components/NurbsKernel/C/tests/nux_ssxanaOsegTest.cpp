// Overlap segments of the fillet pipeline: chain points carried onto the
// base surfaces, and chains cut where they turn at a shared point.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxoseg.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxAnaOseg : ::testing::Test {
    void SetUp() override { nux_init(); }
};

constexpr double ssxoseg_deg = 3.14159265358979323846 / 180.0;

// Base surfaces: the plane z = 0 over [-4, 4]^2 and the same plane lifted
// to z = 1, both with one parameter map.
NUX_SURFACE *ssxoseg_plane(double z)
{
    const double P0[3] = {-4, -4, z}, P1[3] = {4, -4, z}, P2[3] = {-4, 4, z};
    return nux_srf_pln(P0, P1, P2);
}

// The bases' domain, (umin, vmin, umax, vmax).
double ssxoseg_dom[4] = {0, 0, 1, 1};

// A point record at (x, y) running along angle a (degrees) in the plane.
NUX_XSSD *ssxoseg_pt(NUX_XSSD *ring, int V_id, int sei, double x, double y, double a)
{
    NUX_XSSD *p = nux_bld_xssd(ring);
    p->V_id = V_id;
    p->s_e_i = sei;
    p->V[0] = x, p->V[1] = y;
    p->dV[0] = std::cos(a * ssxoseg_deg), p->dV[1] = std::sin(a * ssxoseg_deg);
    for (NUX_XSS_PTDAT *d : {&p->A, &p->B}) {
        d->pV[0] = ssxoseg_dom[0] + (x + 4) / 8 * (ssxoseg_dom[2] - ssxoseg_dom[0]);
        d->pV[1] = ssxoseg_dom[1] + (y + 4) / 8 * (ssxoseg_dom[3] - ssxoseg_dom[1]);
        d->dpV[0] = p->dV[0], d->dpV[1] = p->dV[1];
        d->lhs = 10;
    }
    return p;
}

int ssxoseg_count(const NUX_OSEG *r)
{
    int n = 0;
    for (const NUX_OSEG *o = r; o; o = o->next == r ? nullptr : o->next)
        ++n;
    return n;
}

int ssxoseg_len(const NUX_OSEG *o)
{
    int n = 0;
    for (const NUX_XOOD *x = o->first; x; x = x == o->last ? nullptr : x->next)
        ++n;
    return n;
}

TEST_F(SsxAnaOseg, ChainPointsOnTheBaseSurfaces)
{
    HeldSrf A(ssxoseg_plane(0.0)), B(ssxoseg_plane(1.0));
    nuxtest::srf_domain(A.s, ssxoseg_dom);
    NUX_XSSD *ring = ssxoseg_pt(nullptr, 7, -1, 1.0, 2.0, 90.0);
    ring->ss_tan = 2;
    NUX_XOOD *x = nux_xssd_to_xood(A.s, B.s, ring, 3);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->next, x);
    EXPECT_EQ(x->tag, 3);
    EXPECT_EQ(x->V_id, 7);
    EXPECT_EQ(x->ss_tan, 2);
    EXPECT_EQ(x->s_e_i, -1);
    EXPECT_EQ(x->A.lhs, 10);
    // Each base point and direction at the record's parameters.
    EXPECT_NEAR(x->A.P[0], 1.0, 1e-12);
    EXPECT_NEAR(x->A.P[1], 2.0, 1e-12);
    EXPECT_NEAR(x->A.P[2], 0.0, 1e-12);
    EXPECT_NEAR(x->B.P[2], 1.0, 1e-12);
    EXPECT_NEAR(x->A.D[1], 1.0, 1e-12);
    EXPECT_NEAR(x->B.D[1], 1.0, 1e-12);
    EXPECT_NE(x->A.node, nullptr);
    // Rings join at the tail.
    NUX_XOOD *y = nux_xssd_to_xood(A.s, B.s, ring, 0);
    NUX_XOOD *r = x;
    nux_xood_insert(&r, y);
    EXPECT_EQ(r, x);
    EXPECT_EQ(x->next, y);
    EXPECT_EQ(y->next, x);
    NUX_XOOD *empty = nullptr;
    NUX_XOOD *z = nux_xssd_to_xood(A.s, B.s, ring, 0);
    nux_xood_insert(&empty, z);
    EXPECT_EQ(empty, z);
    nux_db_xoodl(&empty);
    nux_db_xoodl(&r);
    EXPECT_EQ(r, nullptr);
    nux_db_xssdl(&ring);
}

TEST_F(SsxAnaOseg, ChainsCutWhereTheyTurnAtASharedPoint)
{
    HeldSrf A(ssxoseg_plane(0.0)), B(ssxoseg_plane(1.0));
    nuxtest::srf_domain(A.s, ssxoseg_dom);
    struct Case {
        double turn; // degrees at the shared point
        int segs;
    } cases[] = {{0.0, 1}, {0.1, 1}, {1.0, 2}, {30.0, 2}};
    for (const Case &c : cases) {
        // Two pieces meeting at point 2: (0,0) -> (1,0) and on from there.
        NUX_XSSD *ring = ssxoseg_pt(nullptr, 1, -1, 0, 0, 0);
        ssxoseg_pt(ring, 2, 1, 1, 0, 0);
        ssxoseg_pt(ring, 2, -1, 1, 0, c.turn);
        ssxoseg_pt(ring, 3, 1, 1 + std::cos(c.turn * ssxoseg_deg), std::sin(c.turn * ssxoseg_deg), c.turn);
        NUX_XSS_PSEG pseg{};
        pseg.ssxd0 = ring;
        pseg.ssxd1 = ring->prev;
        pseg.lhsA = 10, pseg.rhsB = -10;
        NUX_OSEG *o = nux_pseg_to_oseg(A.s, B.s, &pseg);
        ASSERT_TRUE(o);
        EXPECT_EQ(ssxoseg_count(o), c.segs) << c.turn;
        if (c.segs == 2) {
            EXPECT_EQ(ssxoseg_len(o), 2);
            EXPECT_EQ(ssxoseg_len(o->next), 2);
            EXPECT_EQ(o->last->s_e_i, 1);
            EXPECT_EQ(o->next->first->s_e_i, -1);
            EXPECT_EQ(o->next->lhsA, 10);
            EXPECT_EQ(o->next->rhsB, -10);
            // Each segment's points form their own ring.
            EXPECT_EQ(o->last->next, o->first);
            EXPECT_EQ(o->next->last->next, o->next->first);
        } else {
            EXPECT_EQ(ssxoseg_len(o), 4);
        }
        nux_db_xoo_segl(&o);
        EXPECT_EQ(o, nullptr);
        nux_db_xssdl(&ring);
    }
}

TEST_F(SsxAnaOseg, JoinTest)
{
    // Points of different ids, or not an end followed by a start, never cut.
    NUX_XOOD p{}, q{};
    p.next = &q, q.next = &p, p.prev = &q, q.prev = &p;
    p.V_id = 1, q.V_id = 2, p.s_e_i = 1, q.s_e_i = -1;
    EXPECT_EQ(nux_xood_q_join(&p, &q), 1);
    q.V_id = 1;
    p.dV[0] = 1, q.dV[1] = 1;
    p.A.D[0] = q.A.D[0] = p.B.D[0] = q.B.D[0] = 1;
    // The successor is the chain's start.
    EXPECT_EQ(nux_xood_q_join(&p, &q), 1);
    NUX_XOOD s{};
    EXPECT_EQ(nux_xood_q_join(&p, &s), 0);
    p.s_e_i = 0;
    EXPECT_EQ(nux_xood_q_join(&p, &s), 1);
    p.s_e_i = 1, q.s_e_i = 0;
    EXPECT_EQ(nux_xood_q_join(&p, &s), 1);
    q.s_e_i = -1;
    q.dV[0] = 1, q.dV[1] = 0;
    EXPECT_EQ(nux_xood_q_join(&p, &s), 1);
    // A turn on one base surface alone cuts too.
    q.B.D[0] = 0, q.B.D[1] = 1;
    EXPECT_EQ(nux_xood_q_join(&p, &s), 0);
}

TEST_F(SsxAnaOseg, SegmentsOwnTheirSplines)
{
    // Freeing a segment frees what its slots hold (the sanitizer sees a
    // leak otherwise) and leaves the rest of the ring linked.
    const double k[2] = {0, 1}, P[6] = {0, 0, 0, 1, 0, 0};
    int err = 0;
    NUX_SPLINE *bs = nux_bs_array(1, 1, k, 3, P, 3, 0, &err);
    ASSERT_TRUE(bs);
    NUX_OSEG *r = nux_bld_xoo_seg(nullptr, nullptr, nullptr, 0, 0, 0, 0, bs, nullptr, nullptr, nullptr, nullptr);
    NUX_OSEG *b = nux_bld_xoo_seg(r, nullptr, nullptr, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(r->next, b);
    EXPECT_EQ(b->next, r);
    r->srf = ssxoseg_plane(0.0);
    NUX_OSEG *h = r;
    nux_db_xoo_seg(&h);
    EXPECT_EQ(h, b);
    EXPECT_EQ(b->next, b);
    nux_db_xoo_segl(&h);
    EXPECT_EQ(h, nullptr);
}

} // namespace
