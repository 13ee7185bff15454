// Resolution of surface/surface points into point segments: the depth
// budget, patch splits and the points they divide, the split choice, the
// Newton search and interior common normals, the chaining decision of a
// patch pair, the recursion, the leftover pass and the edge ordering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/ssx/nux_ssxchain.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;
using nuxtest::ring_vec;

int ssxres_test_err_routine = 0;
void ssxres_test_err(int routine, int, int, int, int *status)
{
    ssxres_test_err_routine = routine;
    if (status)
        *status = routine;
}
int ssxres_test_abort_yes() { return 1; }

// Catches the error hook for one scope.
struct SsxresErrHook {
    nux_error_fn keep;
    SsxresErrHook()
    {
        ssxres_test_err_routine = 0;
        keep = nux_error; // the installer returns the new hook, not the old
        nux_error_init_func(ssxres_test_err);
    }
    ~SsxresErrHook() { nux_error_init_func(keep); }
};

struct SsxresAbort {
    nux_check_abort_fn keep = nux_check_abort_func;
    SsxresAbort() { nux_check_abort_func = ssxres_test_abort_yes; }
    ~SsxresAbort() { nux_check_abort_func = keep; }
};

// z = 0 over [0, w] x [0, 1] (u = x, v = y), one span.
NUX_SURFACE *ssxres_test_flat(double w = 2.0)
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, w}, {0, 1}, 0,
                                 [w](int i, int j, double *P) { P[0] = w * i, P[1] = j, P[2] = 0; });
}

// Biquadratic z = h + a (x^2 + y^2) over [-1, 1]^2 (u = x, v = y); with
// saddle set z = h + a (x^2 - y^2).
NUX_SURFACE *ssxres_test_bowl(double h, double a, bool saddle = false)
{
    return nuxtest::grid_surface(2, 2, 1, 1, 3, {-1, -1, 1, 1}, {-1, -1, 1, 1}, 0, [=](int i, int j, double *P) {
        // Control net of x^2 over [-1, 1]: 1, -1, 1 at -1, 0, 1.
        const double q[3] = {1, -1, 1}, x[3] = {-1, 0, 1};
        P[0] = x[i], P[1] = x[j];
        P[2] = h + a * (q[i] + (saddle ? -q[j] : q[j]));
    });
}

// Cubic Bezier in the plane and its derivative.
struct SsxresCubic {
    double x[4], y[4];
    void at(double s, double *P, double *D) const
    {
        const double b[4] = {(1 - s) * (1 - s) * (1 - s), 3 * s * (1 - s) * (1 - s), 3 * s * s * (1 - s), s * s * s};
        const double d[4] = {-3 * (1 - s) * (1 - s), 3 * (1 - s) * (1 - 3 * s), 3 * s * (2 - 3 * s), 3 * s * s};
        P[0] = P[1] = D[0] = D[1] = 0;
        for (int k = 0; k < 4; ++k) {
            P[0] += b[k] * x[k], P[1] += b[k] * y[k];
            D[0] += d[k] * x[k], D[1] += d[k] * y[k];
        }
    }
};

// A: the flat [0, 2] x [0, 1]; B: the wall over a cubic c(s) of that
// plane, z = 1 - 2v + tz (s - 0.5), so that the crossing runs along +c'
// (B's normal crossed with A's); with tz set it leaves B's iso-lines.
struct SsxRes : ::testing::Test {
    HeldSrf A, B;
    SsxresCubic cv{};
    double tz = 0.0;
    NUX_XSS_HSPSP hs{};
    NUX_XSS_HEADER hseg{};
    NUX_XSS_TNODE *leafA = nullptr, *leafB = nullptr;
    NUX_XSS_SPASPB *sp = nullptr;
    int counter = 100;

    void SetUp() override { nux_init(); }
    void TearDown() override
    {
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
    }
    void make(const SsxresCubic &c)
    {
        cv = c;
        A.s = ssxres_test_flat();
        B.s = nuxtest::grid_surface(3, 1, 1, 1, 3, {}, {}, 0, [&](int i, int j, double *P) {
            P[0] = cv.x[i], P[1] = cv.y[i], P[2] = 1.0 - 2.0 * j + tz * (i / 3.0 - 0.5);
        });
        NUX_XSS_3D_HEADER x3{};
        x3.srfA = A.s;
        x3.srfB = B.s;
        x3.ftol = 1e-4;
        nux_init_Hspsp_Hsegs(&x3, 1e-3, &hs, &hseg);
        int st = -1;
        nux_xss_tree_prep(A.s, B.s, 0, 1e-3, &hs.treeA, &hs.treeB, &st);
        ASSERT_EQ(st, 0);
        leafA = nux_xss_tree_init_leaf(hs.treeA);
        leafB = nux_xss_tree_init_leaf(hs.treeB);
        ASSERT_TRUE(leafA && leafB);
        sp = nux_xss_find_AB(&hs, leafA->node, leafB->node, nullptr);
    }
    // The exact crossing point at s of B, appended to *ring.
    NUX_XSSD *pt(NUX_XSSD **ring, double s, int id, int sei, bool owned = true)
    {
        NUX_XSSD *x = nux_bld_xssd(*ring);
        if (!*ring)
            *ring = x;
        double P[2], D[2];
        cv.at(s, P, D);
        const double l = std::hypot(D[0], D[1]);
        x->V[0] = P[0], x->V[1] = P[1], x->V[2] = 0;
        x->dV[0] = D[0] / l, x->dV[1] = D[1] / l, x->dV[2] = 0;
        x->A.pV[0] = P[0], x->A.pV[1] = P[1];
        x->B.pV[0] = s, x->B.pV[1] = 0.5 + 0.5 * tz * (s - 0.5);
        const double SuA[3] = {1, 0, 0}, SvA[3] = {0, 1, 0}, SuB[3] = {D[0], D[1], tz}, SvB[3] = {0, 0, -2};
        int err = 0;
        nux_set_ssx_pdir(x->dV, SuA, SvA, x->A.dpV, &err);
        nux_set_ssx_pdir(x->dV, SuB, SvB, x->B.dpV, &err);
        EXPECT_EQ(err, 0);
        x->A.node = leafA->node;
        x->B.node = leafB->node;
        x->spsp = owned ? sp : nullptr;
        x->V_id = id;
        x->s_e_i = sei;
        return x;
    }
    void recs(NUX_XSS_PATCH *ra, NUX_XSS_PATCH *rb)
    {
        nux_xss_patch_init(ra, A.s, leafA->node);
        nux_xss_patch_init(rb, B.s, leafB->node);
        ra->bez = nux_Bez_biply(leafA->patch);
        rb->bez = nux_Bez_biply(leafB->patch);
    }
    std::vector<NUX_XSS_PSEG *> segs() const { return ring_vec(reinterpret_cast<NUX_XSS_PSEG *>(hseg.pseg0)); }
};

// A steep S: both end tangents nearly across the chord.
const SsxresCubic ssxres_test_s = {{0.0, 0.1, 1.9, 2.0}, {0.1, 0.9, 0.9, 0.1}};
// A gentle arc.
const SsxresCubic ssxres_test_arc = {{0.0, 0.7, 1.3, 2.0}, {0.3, 0.5, 0.5, 0.3}};

// ---- Depth budget ----

int ssxres_test_prc_eval(double u, double v, int Ku, int Kv, NUX_SURFACE *, double **out)
{
    const double S[3] = {u, v, 0}, Su[3] = {1, 0, 0}, Sv[3] = {0, 1, 0};
    const int J = Ku > Kv ? Ku : Kv;
    int o = 0;
    for (int j = 0; j <= Kv; ++j)
        for (int i = 0; i <= (Ku < J - j ? Ku : J - j); ++i, ++o)
            if (out[o]) {
                const double *src = i == 0 && j == 0 ? S : (i == 1 && j == 0 ? Su : (i == 0 && j == 1 ? Sv : nullptr));
                for (int k = 0; k < 3; ++k)
                    out[o][k] = src ? src[k] : 0.0;
            }
    return 0;
}
int ssxres_test_prc_free(NUX_PRC_SRF **) { return 0; }

TEST_F(SsxRes, DepthBudgetFollowsDegreesRationalAndProcedural)
{
    auto bicubic = [](int rat) {
        return nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, rat, [rat](int i, int j, double *P) {
            P[0] = i, P[1] = j, P[2] = 0;
            if (rat)
                P[3] = 1;
        });
    };
    HeldSrf c0(bicubic(0)), c1(bicubic(0)), r(bicubic(1)), lin(ssxres_test_flat());
    HeldSrf prc(ssxres_test_flat());
    NUX_PRC_SRF *rec = nux_prc_srf_bld(prc.s, 0.0, 1, nullptr, nullptr, ssxres_test_prc_eval, nullptr,
                                       ssxres_test_prc_free);
    nux_sub_str_add(&prc.s->sub_str, rec, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 1);
    ASSERT_TRUE(nux_q_srf_prc(prc.s));
    const struct {
        NUX_SURFACE *a, *b;
        int want;
    } rows[] = {{c0.s, c1.s, 6}, {c0.s, r.s, 7}, {lin.s, lin.s, 2}, {prc.s, lin.s, 10}, {r.s, prc.s, 11}};
    for (const auto &row : rows)
        EXPECT_EQ(nux_xss_resolve_limit(row.a, row.b), row.want);
}

// ---- Splits ----

TEST_F(SsxRes, SplitHalvesReproduceThePatchAndKeepTheirSides)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    for (int rat : {0, 1}) {
        // A rational biquadratic bump over [0, 2] x [1, 3].
        HeldSrf s(nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 2, 2}, {1, 1, 3, 3}, rat, [rat](int i, int j, double *P) {
            const double w = rat && i == 1 ? 0.7 : 1.0;
            P[0] = i * w, P[1] = (1 + j) * w, P[2] = (i == 1 && j == 1 ? 1.0 : 0.2 * j) * w;
            if (rat)
                P[3] = w;
        }));
        s.s->poleu = 3;
        s.s->polev = 2;
        NUX_XSS_PATCH rec, lo, hi;
        nux_xss_patch_init(&rec, s.s, s.s->node0);
        rec.bez = s.s;
        for (int dir : {0, 1}) {
            const double w = dir ? 1.8 : 0.6;
            int st = -1;
            nux_xss_split_patch(&rec, dir, w, &lo, &hi, &st);
            ASSERT_EQ(st, 0);
            EXPECT_EQ(lo.nsplit, 1);
            EXPECT_EQ(lo.lastdir, dir);
            EXPECT_EQ(hi.nsplit, 0);
            EXPECT_EQ(hi.lastdir, -1);
            EXPECT_DOUBLE_EQ(dir ? *lo.bez->noden->v : *lo.bez->noden->u, w);
            EXPECT_DOUBLE_EQ(dir ? *hi.bez->node0->v : *hi.bez->node0->u, w);
            // Low side flag to the lower half, high side to the upper.
            EXPECT_EQ(dir ? lo.bez->polev : lo.bez->poleu, dir ? 0 : 1);
            EXPECT_EQ(dir ? hi.bez->polev : hi.bez->poleu, 2);
            EXPECT_EQ(dir ? lo.bez->poleu : lo.bez->polev, dir ? 3 : 2);
            for (double a : {0.0, 0.3, 0.77, 1.0})
                for (double b : {0.0, 0.5, 1.0}) {
                    const double u = dir ? 2.0 * b : (a < 0.5 ? a * 2 * w : w + (a - 0.5) * 2 * (2 - w));
                    const double v = dir ? (a < 0.5 ? 1 + a * 2 * (w - 1) : w + (a - 0.5) * 2 * (3 - w)) : 1 + 2 * b;
                    const bool low = dir ? v <= w : u <= w;
                    double P[3], Q[3];
                    ASSERT_NE(nux_eval_srf_0(u, v, s.s, P), 0);
                    ASSERT_NE(nux_eval_srf_0(u, v, low ? lo.bez : hi.bez, Q), 0);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(P[k], Q[k], 1e-12) << rat << dir << u << v;
                }
            nux_xss_patch_free(&lo);
            nux_xss_patch_free(&hi);
        }
        // At (or within NUX_tol_knot of) the patch's own knots: 5880.
        for (double w : {0.0, 2.0, 2.0 - 0.5 * NUX_tol_knot}) {
            SsxresErrHook hook;
            int st = 0;
            nux_xss_split_patch(&rec, 0, w, &lo, &hi, &st);
            EXPECT_EQ(ssxres_test_err_routine, 5880);
            EXPECT_EQ(st, 5880);
        }
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxRes, PointsOnTheSplitLineGoToBothHalves)
{
    make(ssxres_test_arc);
    NUX_XSSD *ring = nullptr;
    pt(&ring, 0.1, 1, -1);
    pt(&ring, 0.5, 2, 0);
    pt(&ring, 0.9, 3, 1);
    NUX_XSSD *lo = nullptr, *hi = nullptr;
    int st = -1;
    // On B (srf 1) in u: 0.5 lies on the line.
    nux_xssdl_split(&ring, 1, 0, 0.5, &lo, &hi, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ring, nullptr);
    std::vector<int> l, h;
    for (NUX_XSSD *x : ring_vec(lo))
        l.push_back(x->V_id);
    for (NUX_XSSD *x : ring_vec(hi))
        h.push_back(x->V_id);
    EXPECT_EQ(l, (std::vector<int>{1, 2}));
    EXPECT_EQ(h, (std::vector<int>{2, 3}));
    EXPECT_NE(lo->next, hi); // the copy is a point of its own
    {
        SsxresErrHook hook;
        nux_xssdl_split(&lo, 2, 0, 0.5, &ring, &ring, &st);
        EXPECT_EQ(ssxres_test_err_routine, 5878);
        EXPECT_EQ(st, 5878);
        ssxres_test_err_routine = 0;
        nux_xssdl_split(&lo, 0, 3, 0.5, &ring, &ring, &st);
        EXPECT_EQ(ssxres_test_err_routine, 5878);
    }
    nux_db_xssdl(&lo);
    nux_db_xssdl(&hi);
}

// ---- Split choice ----

TEST_F(SsxRes, SplitProposalsByPointCount)
{
    make(ssxres_test_arc);
    NUX_XSS_PATCH ra, rb;
    recs(&ra, &rb);
    int dir = -1;
    double w = 0, score = 0;
    // Nothing: the longer side in the middle; A is 2 x 1.
    nux_xss_split_prop(0, &ra, &rb, nullptr, sp, &dir, &w, &score);
    EXPECT_EQ(dir, 0);
    EXPECT_DOUBLE_EQ(w, 1.0);
    EXPECT_DOUBLE_EQ(score, 2.0);
    // One start at x = 0.1 running along +x: halfway to u = 2.
    NUX_XSSD *ring = nullptr;
    NUX_XSSD *s = pt(&ring, 0.05, 1, -1);
    s->A.pV[0] = 0.2, s->A.dpV[0] = 1, s->A.dpV[1] = 0.1;
    nux_xss_split_prop(0, &ra, &rb, ring, sp, &dir, &w, &score);
    EXPECT_EQ(dir, 0);
    EXPECT_DOUBLE_EQ(w, 1.1);
    EXPECT_DOUBLE_EQ(score, 1.9);
    // As an end it looks back into the patch: towards u = 0.
    s->s_e_i = 1;
    nux_xss_split_prop(0, &ra, &rb, ring, sp, &dir, &w, &score);
    EXPECT_DOUBLE_EQ(w, 0.1);
    EXPECT_DOUBLE_EQ(score, 1.1);
    nux_db_xssdl(&ring);
    // Two points: the estimated middle of the arc, across the chord.
    s = pt(&ring, 0.0, 1, -1);
    NUX_XSSD *e = pt(&ring, 1.0, 2, 1);
    nux_xss_split_prop(0, &ra, &rb, ring, sp, &dir, &w, &score);
    EXPECT_EQ(dir, 0);
    EXPECT_DOUBLE_EQ(score, 0.5);
    const double f = 0.1745942669596414 * std::hypot(2.0, 0.0);
    EXPECT_NEAR(w, 1.0 + f * s->A.dpV[0] - f * e->A.dpV[0], 1e-12);
    // The same when the end heads the ring.
    ring = e;
    double w2 = 0;
    nux_xss_split_prop(0, &ra, &rb, ring, sp, &dir, &w2, &score);
    EXPECT_DOUBLE_EQ(w2, w);
    nux_db_xssdl(&ring);
    ra.bez = rb.bez = nullptr;
}

TEST_F(SsxRes, GapChoiceSplitsTheWidestMiddleGap)
{
    make(ssxres_test_arc);
    NUX_XSS_PATCH ra, rb;
    recs(&ra, &rb);
    NUX_XSSD *ring = nullptr;
    // u on A: 0.2, 0.3, 1.5, 1.6 -> the gap 0.3 .. 1.5 wins.
    for (double u : {1.5, 0.2, 1.6, 0.3})
        pt(&ring, 0.5, 1, 0)->A.pV[0] = u;
    double w = 0;
    const double sc = nux_xss_split_gap(0, 0, &ra, &rb, ring, sp, &w);
    EXPECT_NEAR(w, 0.499 * 0.3 + 0.501 * 1.5, 1e-12);
    EXPECT_GT(sc, 0.5);
    // Bunched within 0.0001 of the width: the larger empty side, score 0.
    for (NUX_XSSD *x : ring_vec(ring))
        x->A.pV[0] = 0.5;
    EXPECT_EQ(nux_xss_split_gap(0, 0, &ra, &rb, ring, sp, &w), 0.0);
    EXPECT_DOUBLE_EQ(w, 1.25);
    nux_db_xssdl(&ring);
    // Nothing at all: the middle, score 0.
    EXPECT_EQ(nux_xss_split_gap(0, 1, &ra, &rb, nullptr, sp, &w), 0.0);
    EXPECT_DOUBLE_EQ(w, 0.5);
    // Two points and an inactive point well below them: split between it
    // and the lower point, scored by that gap.
    pt(&ring, 0.5, 1, -1)->A.pV[0] = 1.2;
    pt(&ring, 0.5, 2, 1)->A.pV[0] = 1.6;
    NUX_XSS_INACT *q = nux_bld_xss_inact(&sp->inact0);
    q->pVa[0] = 0.4, q->pVa[1] = 0.5;
    EXPECT_DOUBLE_EQ(nux_xss_split_gap(0, 0, &ra, &rb, ring, sp, &w), 0.4);
    EXPECT_DOUBLE_EQ(w, 0.8);
    nux_db_xssdl(&ring);
    ra.bez = rb.bez = nullptr;
}

TEST_F(SsxRes, PlanesAreSplitLastAndEmptyPairsSearchByNewton)
{
    make(ssxres_test_arc);
    NUX_XSS_PATCH ra, rb;
    recs(&ra, &rb);
    int srf = -1, dir = -1;
    double w = 0;
    // The free-form wall crosses the plane: the Newton search finds the
    // crossing and A (the plane) is cut across it.
    EXPECT_EQ(nux_xss_choose_split(sp, &ra, &rb, nullptr, &srf, &dir, &w), 1);
    EXPECT_EQ(srf, 0);
    EXPECT_EQ(dir, 0); // the arc runs along x
    EXPECT_GT(w, 0.0);
    EXPECT_LT(w, 2.0);
    // With a point in the pair no Newton search: both proposals, and the
    // plane A gives way to B when B has a positive score.
    A.s->stype = 1;
    NUX_XSSD *ring = nullptr;
    pt(&ring, 0.3, 1, -1);
    EXPECT_EQ(nux_xss_choose_split(sp, &ra, &rb, ring, &srf, &dir, &w), 1);
    EXPECT_EQ(srf, 1);
    A.s->stype = 0;
    nux_db_xssdl(&ring);
    ra.bez = rb.bez = nullptr;
}

TEST_F(SsxRes, NewtonSearchKinds)
{
    nuxtest::ssx_drain_stores();
    HeldSrf plane(nuxtest::grid_surface(1, 1, 1, 1, 3, {-1, 1}, {-1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i - 1, P[1] = 2.0 * j - 1, P[2] = 0;
    }));
    HeldSrf dip(ssxres_test_bowl(-0.1, 0.3)), above(ssxres_test_bowl(0.5, 0.3));
    // A bowl dipping through the plane: an intersection point on both.
    double a[2] = {0.3, 0.2}, b[2] = {0.3, 0.2};
    const int r1 = nux_ss_find_int_pt(dip.s, plane.s, a, b, 20, NUX_tol_dist);
    // The common-normal system runs onto the crossing, where it turns
    // singular; the next system ends there.
    ASSERT_GE(r1, 1);
    double P[3], Q[3];
    ASSERT_NE(nux_eval_srf_0(a[0], a[1], dip.s, P), 0);
    ASSERT_NE(nux_eval_srf_0(b[0], b[1], plane.s, Q), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(P[k], Q[k], 1e-6);
    // A bowl above the plane: the common normal under its bottom.
    double c[2] = {0.4, -0.3}, d[2] = {0.1, 0.2};
    EXPECT_EQ(nux_ss_find_int_pt(above.s, plane.s, c, d, 20, NUX_tol_dist), 3);
    EXPECT_NEAR(c[0], 0.0, 1e-7);
    EXPECT_NEAR(c[1], 0.0, 1e-7);
    EXPECT_NEAR(d[0], 0.0, 1e-7);
    EXPECT_NEAR(d[1], 0.0, 1e-7);
    // The plane against a tilted plane crossing it along x = 0.5: only an
    // intersection point, away from the borders.
    HeldSrf tilt(nuxtest::grid_surface(1, 1, 1, 1, 3, {-1, 1}, {-1, 1}, 0, [](int i, int j, double *R) {
        R[0] = 2.0 * i - 1, R[1] = 2.0 * j - 1, R[2] = (2.0 * i - 1) - 0.5;
    }));
    double e[2] = {0.0, 0.0}, g[2] = {0.0, 0.0};
    EXPECT_EQ(nux_ss_find_int_pt(plane.s, tilt.s, e, g, 20, NUX_tol_dist), 1);
    EXPECT_NEAR(e[0], 0.5, 1e-8);
    EXPECT_NEAR(g[0], 0.5, 1e-8);
    EXPECT_NEAR(e[1], g[1], 1e-8);
    // Crossing only beyond the border: nothing.
    HeldSrf far(nuxtest::grid_surface(1, 1, 1, 1, 3, {-1, 1}, {-1, 1}, 0, [](int i, int j, double *R) {
        R[0] = 2.0 * i - 1, R[1] = 2.0 * j - 1, R[2] = (2.0 * i - 1) - 3.0;
    }));
    double h[2] = {0.0, 0.0}, k[2] = {0.0, 0.0};
    EXPECT_EQ(nux_ss_find_int_pt(plane.s, far.s, h, k, 20, NUX_tol_dist), 0);
}

// ---- Interior common normals ----

TEST_F(SsxRes, InteriorCommonNormalScoresAndTheLoopTest)
{
    HeldSrf plane(nuxtest::grid_surface(1, 1, 1, 1, 3, {-1, 1}, {-1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i - 1, P[1] = 2.0 * j - 1, P[2] = 0;
    }));
    HeldSrf dip(ssxres_test_bowl(-0.01, 0.5)), saddle(ssxres_test_bowl(-0.01, 0.5, true));
    HeldSrf bump(ssxres_test_bowl(0.0, 0.2));
    NUX_XSS_PATCH ra, rb;
    auto set = [&](NUX_SURFACE *a, NUX_SURFACE *b) {
        nux_xss_patch_init(&ra, a, a->node0);
        nux_xss_patch_init(&rb, b, b->node0);
        ra.bez = a;
        rb.bez = b;
    };
    NUX_XSS_SPASPB pair{};
    NUX_CNORMD c{};
    c.dist = 0.01;
    // Score table on two free-form patches (bowl A against bump B).
    set(dip.s, bump.s);
    const struct {
        double ua, va, ub, vb;
        double want;
        int srf, dir;
    } rows[] = {
        {0.0, 0.5, 0.2, 0.2, 1.0, 0, 0},   // interior of both: A-u at its middle
        {1.0, 0.5, 0.9, 0.1, 0.5, 0, 1},   // on A's u edge: A-v, 2 - o(v) less one
        {1.0, 1.0, 0.0, 0.0, 0.0, 0, 0},   // A's corner: no proposal at all
        {0.5, 0.5, -1.0, -1.0, 0.5, 0, 0}, // B's corner only clears B's candidates
        {1.5, 0.0, 0.0, 0.0, 0.0, 0, 0},   // outside A
    };
    for (const auto &r : rows) {
        c.pVa[0] = r.ua, c.pVa[1] = r.va, c.pVb[0] = r.ub, c.pVb[1] = r.vb;
        int srf = -1, dir = -1;
        EXPECT_DOUBLE_EQ(nux_cnorm_split_score(&c, &ra, &rb, &pair, nullptr, &srf, &dir), r.want) << r.ua << r.va;
        if (r.want > 0) {
            EXPECT_EQ(srf, r.srf);
            EXPECT_EQ(dir, r.dir);
        }
    }
    c.pVa[0] = c.pVa[1] = c.pVb[0] = c.pVb[1] = 0.0;
    // Touching: no score.
    c.dist = 0.5 * NUX_tol_dist;
    EXPECT_EQ(nux_cnorm_split_score(&c, &ra, &rb, &pair, nullptr, nullptr, nullptr), 0.0);
    c.dist = 0.01;
    // A plane is split only against a plane: here B is proposed.
    plane.s->stype = 1;
    set(plane.s, bump.s);
    int srf = -1, dir = -1;
    EXPECT_DOUBLE_EQ(nux_cnorm_split_score(&c, &ra, &rb, &pair, nullptr, &srf, &dir), 1.0);
    EXPECT_EQ(srf, 1);
    plane.s->stype = 0;
    // Loop test: a bowl dipping through the plane meets it in a small
    // closed loop; a saddle does not.
    set(dip.s, plane.s);
    c.Va[2] = -0.01;
    EXPECT_EQ(nux_q_cnorm_loop(&c, &ra, &rb), 1);
    set(saddle.s, plane.s);
    EXPECT_EQ(nux_q_cnorm_loop(&c, &ra, &rb), 0);
    // The bowl resting above the plane does not cross it: no loop.
    HeldSrf above(ssxres_test_bowl(0.01, 0.5));
    set(above.s, plane.s);
    EXPECT_EQ(nux_q_cnorm_loop(&c, &ra, &rb), 0);
    // The span pair's ring: the loop's common normal is proposed.
    set(dip.s, plane.s);
    NUX_CNORMD *cn = nux_bld_cnorm_data_rec(nullptr, 0, 9, nullptr, nullptr, nullptr, nullptr, c.pVa, c.pVb, nullptr,
                                            nullptr);
    cn->dist = 0.01;
    pair.cnormd0 = cn;
    double score = 0;
    EXPECT_EQ(nux_get_cnorm_spsp_interior(&pair, nullptr, &ra, &rb, &srf, &dir, &score), cn);
    EXPECT_DOUBLE_EQ(score, 1.0);
    set(saddle.s, plane.s);
    EXPECT_EQ(nux_get_cnorm_spsp_interior(&pair, nullptr, &ra, &rb, &srf, &dir, &score), nullptr);
    nux_db_cnorml(&pair.cnormd0);
}

// ---- Chaining decision ----

TEST_F(SsxRes, FindSegsCases)
{
    make(ssxres_test_arc);
    NUX_XSS_PATCH ra, rb;
    recs(&ra, &rb);
    int st = -1;
    // No point, and the patches apart at the tolerance: finished.
    {
        HeldSrf away(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 1}, 0, [](int i, int j, double *P) {
            P[0] = 2.0 * i, P[1] = j, P[2] = 5;
        }));
        NUX_XSS_PATCH rx;
        nux_xss_patch_init(&rx, away.s, away.s->node0);
        rx.bez = away.s;
        NUX_XSSD *none = nullptr;
        EXPECT_EQ(nux_find_segs(2, 6, &hs, &rx, &rb, &none, 1e-3, sp, &hseg, &st), 1);
        EXPECT_EQ(st, 0);
    }
    // Two points: a segment from the start to the end.
    NUX_XSSD *ring = nullptr;
    pt(&ring, 1.0, 2, 2);
    pt(&ring, 0.0, 1, -2);
    EXPECT_EQ(nux_find_segs(1, 6, &hs, &ra, &rb, &ring, 1e-3, sp, &hseg, &st), 1);
    EXPECT_EQ(ring, nullptr);
    ASSERT_EQ(segs().size(), 1u);
    EXPECT_EQ(segs()[0]->ssxd0->V_id, 1);
    EXPECT_EQ(segs()[0]->ssxd1->V_id, 2);
    nux_db_Hsegs_contents(&hseg);
    // Five points are never decided here.
    for (int k = 0; k < 5; ++k)
        pt(&ring, 0.2 * k, 10 + k, k % 2 ? 1 : -1);
    EXPECT_EQ(nux_find_segs(1, 6, &hs, &ra, &rb, &ring, 1e-3, sp, &hseg, &st), 0);
    EXPECT_EQ(ring_vec(ring).size(), 5u);
    nux_db_xssdl(&ring);
    // One start and an inactive point in the pair: its one end in the
    // header ring becomes the mate; the two make a segment.
    pt(&ring, 0.2, 20, -1);
    NUX_XSS_INACT *q = nux_bld_xss_inact(&sp->inact0);
    q->V_id = 21;
    q->pVa[0] = 1.0, q->pVa[1] = 0.5;
    q->pVb[0] = 0.5, q->pVb[1] = 0.5;
    pt(&hs.undist0, 0.6, 21, 1, false);
    pt(&hs.undist0, 0.7, 21, -1, false); // same V_id, same sense as ours: no mate
    pt(&hs.undist0, 0.8, 22, 1, false);
    EXPECT_EQ(nux_find_segs(2, 6, &hs, &ra, &rb, &ring, 1e-3, sp, &hseg, &st), 1);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(segs().size(), 1u);
    EXPECT_EQ(segs()[0]->ssxd1->V_id, 21);
    EXPECT_EQ(segs()[0]->ssxd1->spsp, sp);
    EXPECT_EQ(ring_vec(hs.undist0).size(), 2u);
    nux_db_Hsegs_contents(&hseg);
    nux_db_xssdl(&hs.undist0);
    nux_db_xss_inactl(&sp->inact0);
    ra.bez = rb.bez = nullptr;
}

TEST_F(SsxRes, FourPointsOfTwoBranchesAreMatched)
{
    // Two steep straight branches side by side: (0, 0.1) -> (0.2, 0.9)
    // and (1.8, 0.1) -> (2, 0.9); B's point data are not used by the plain
    // matching.
    make(ssxres_test_arc);
    NUX_XSS_PATCH ra, rb;
    recs(&ra, &rb);
    NUX_XSSD *ring = nullptr;
    const struct {
        double x, y;
        int id, sei;
    } rows[] = {{0.0, 0.1, 1, -2}, {2.0, 0.9, 4, 2}, {1.8, 0.1, 3, -2}, {0.2, 0.9, 2, 2}};
    const double l = std::hypot(0.2, 0.8);
    for (const auto &r : rows) {
        NUX_XSSD *x = pt(&ring, 0.5, r.id, r.sei);
        x->V[0] = r.x, x->V[1] = r.y;
        x->dV[0] = 0.2 / l, x->dV[1] = 0.8 / l;
    }
    int st = -1;
    EXPECT_EQ(nux_find_segs(3, 6, &hs, &ra, &rb, &ring, 1e-3, sp, &hseg, &st), 1);
    ASSERT_EQ(segs().size(), 2u);
    for (NUX_XSS_PSEG *g : segs())
        EXPECT_EQ(g->ssxd1->V_id, g->ssxd0->V_id + 1);
    // Below depth 3 a common normal closer than 10 ftol holds the decision
    // back.
    NUX_XSSD *again = nullptr;
    for (const auto &r : rows) {
        NUX_XSSD *x = pt(&again, 0.5, r.id, r.sei);
        x->V[0] = r.x, x->V[1] = r.y;
        x->dV[0] = 0.2 / l, x->dV[1] = 0.8 / l;
    }
    NUX_CNORMD *cn = nux_bld_cnorm_data_rec(nullptr, 0, 30, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    cn->dist = 0.5 * hs.ftol;
    cn->pVa[0] = 5, cn->pVb[0] = 5; // outside: no split proposal
    sp->cnormd0 = cn;
    EXPECT_EQ(nux_find_segs(2, 6, &hs, &ra, &rb, &again, 1e-3, sp, &hseg, &st), 0);
    EXPECT_EQ(ring_vec(again).size(), 4u);
    nux_db_xssdl(&again);
    ra.bez = rb.bez = nullptr;
}

// ---- Recursion ----

TEST_F(SsxRes, SteepArcIsResolvedBySplittingIntoOneSegment)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        // Tilted, so that the crossing follows no iso-line of B.
        tz = 0.3;
        make(ssxres_test_s);
        pt(&sp->xssd0, 0.0, 1, -2);
        pt(&sp->xssd0, 1.0, 2, 2);
        int st = 0;
        nux_xss_resolve(&hs, &hseg, 1e-3, &counter, &st);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(segs().size(), 1u);
        NUX_XSS_PSEG *g = segs()[0];
        EXPECT_EQ(g->ssxd0->V_id, 1);
        EXPECT_EQ(g->ssxd1->V_id, 2);
        EXPECT_TRUE(nux_q_xss_ptseg_fin(g));
        // The split added points on the curve, in order along it.
        const auto pts = ring_vec(g->ssxd0);
        EXPECT_GE(pts.size(), 4u);
        for (size_t k = 1; k < pts.size(); ++k) {
            EXPECT_GE(pts[k]->B.pV[0], pts[k - 1]->B.pV[0] - 1e-9);
            EXPECT_NEAR(pts[k]->V[2], 0.0, 1e-6);
        }
        EXPECT_EQ(sp->xssd0, nullptr);
        EXPECT_EQ(hs.undist0, nullptr);
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
        nux_delete(&A.s);
        A.s = nullptr;
        nux_delete(&B.s);
        B.s = nullptr;
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxRes, DepthLimitAndBudget)
{
    tz = 0.3;
    make(ssxres_test_s);
    NUX_XSS_PATCH ra, rb;
    recs(&ra, &rb);
    NUX_XSSD *ring = nullptr;
    pt(&ring, 0.0, 1, -2);
    pt(&ring, 1.0, 2, 2);
    int res = -1, st = -1;
    // Budget already spent: result 6, the points stay.
    nux_xss_resolve_spsp(1, 1, &hs, &hseg, &ra, &rb, &ring, 1e-3, nullptr, &counter, sp, &res, &st);
    EXPECT_EQ(res, 6);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ring_vec(ring).size(), 2u);
    // At the limit the two-point rule no longer asks for the cosines.
    nux_xss_resolve_spsp(0, 1, &hs, &hseg, &ra, &rb, &ring, 1e-3, nullptr, &counter, sp, &res, &st);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(segs().size(), 1u);
    ra.bez = rb.bez = nullptr;
}

TEST_F(SsxRes, AbortStopsTheResolution)
{
    make(ssxres_test_arc);
    pt(&sp->xssd0, 0.0, 1, -2);
    pt(&sp->xssd0, 1.0, 2, 2);
    {
        SsxresAbort abort;
        int st = 0;
        nux_xss_resolve(&hs, &hseg, 1e-3, &counter, &st);
        EXPECT_EQ(st, -1);
        EXPECT_EQ(hseg.pseg0, nullptr);
        // Inside the recursion the hook is asked on every 50th call.
        NUX_XSS_PATCH ra, rb;
        recs(&ra, &rb);
        int res = 0, calls = 0;
        st = 0;
        NUX_XSSD *none = nullptr;
        while (st == 0 && calls < 60) {
            ++calls;
            nux_xss_resolve_spsp(5, 5, &hs, &hseg, &ra, &rb, &none, 1e-3, nullptr, &counter, sp, &res, &st);
        }
        EXPECT_EQ(st, 5875);
        EXPECT_LE(calls, 50);
        ra.bez = rb.bez = nullptr;
    }
    EXPECT_EQ(ring_vec(sp->xssd0).size(), 2u);
}

// ---- Leftover pass and edge order ----

TEST_F(SsxRes, LeftoverStartsMeetTheirMates)
{
    make(ssxres_test_arc);
    // A start and its end along the arc; a start on A's u = 0 edge heading
    // out of the domain takes no part.
    pt(&hs.undist0, 0.2, 1, -1, false);
    pt(&hs.undist0, 0.7, 2, 1, false);
    NUX_XSSD *out = pt(&hs.undist0, 0.0, 3, -1, false);
    out->A.dpV[0] = -1, out->A.dpV[1] = 0;
    int st = -1;
    nux_xss_resolve_left(&hs, &hseg, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(segs().size(), 1u);
    EXPECT_EQ(segs()[0]->ssxd0->V_id, 1);
    EXPECT_EQ(segs()[0]->ssxd1->V_id, 2);
    EXPECT_EQ(segs()[0]->ssxd0->spsp, sp);
    ASSERT_EQ(ring_vec(hs.undist0).size(), 1u);
    EXPECT_EQ(hs.undist0->V_id, 3);
    // Domain-edge tests, both ways.
    EXPECT_EQ(nux_q_xssd_start_out(out, A.s, 0), 1);
    out->s_e_i = 1;
    EXPECT_EQ(nux_q_xssd_start_out(out, A.s, 0), 0);
    EXPECT_EQ(nux_q_xssd_end_out(out, A.s, 0), 0);
    out->A.dpV[0] = 1;
    EXPECT_EQ(nux_q_xssd_end_out(out, A.s, 0), 1);
}

TEST_F(SsxRes, SegmentsOrderedByEdgesAndJoined)
{
    // B: a straight wall standing on A's v = 0 edge.
    make({{0.0, 0.7, 1.3, 2.0}, {0, 0, 0, 0}});
    // Two pieces of a run off the edge (y = 0.5) that continue each other,
    // and a piece along the edge.
    auto off = [](NUX_XSSD *x) { x->V[1] = x->A.pV[1] = 0.5; };
    NUX_XSSD *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
    off(pt(&r2, 0.4, 5, -1));
    off(pt(&r2, 1.0, 6, 2));
    off(pt(&r1, 0.0, 4, -2));
    off(pt(&r1, 0.4, 5, 1));
    pt(&r3, 0.25, 7, -1);
    pt(&r3, 0.75, 8, 1);
    // Built as segments of their own (r2 before r1), then ordered.
    NUX_XSS_PSEG *ring = nullptr;
    for (NUX_XSSD *r : {r2, r1, r3}) {
        NUX_XSS_PSEG *g = nux_bld_xss_ptseg(ring, r, r->prev, 0, 0, 0, 0);
        if (!ring)
            ring = g;
    }
    hseg.pseg0 = reinterpret_cast<NUX_PSEG *>(ring);
    int st = -1;
    nux_psegs_to_edge(&hs, &hseg, &st);
    EXPECT_EQ(st, 0);
    const auto g = segs();
    ASSERT_EQ(g.size(), 2u);
    // The segment on A's edge 0 comes first; the joined run (no edge) last.
    EXPECT_EQ(g[0]->ssxd0->V_id, 7);
    EXPECT_EQ(g[1]->ssxd0->V_id, 4);
    EXPECT_EQ(g[1]->ssxd1->V_id, 6);
    EXPECT_EQ(ring_vec(g[1]->ssxd0).size(), 4u);
}

} // namespace
