// Procedural interface: simple-knot and uniform templates, matching
// templates and refits of surfaces from samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxirefit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Checks surface and spline templates, then refits, against small patches whose knots and poles
// are known. Each surface test builds its input with a grid helper, calls the interface and reads
// the result through the out pointer, with 0 meaning success and -1 refused input. Results go into
// holder objects before the out pointer is reused for the next call. Templates are judged by their
// knot lists, degrees of freedom and weight flags, while most refits are judged by the sampled
// distance back to the input. nux_init runs before each test body.
class NuxiRefit : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Walks back through prev before collecting, because node0 need not be the first node of the list.
// Starting at node0 would drop the knots in front of it, which the periodic cases compare too.
std::vector<double> nuxirefitT_knots(const NUX_SPLINE *bs)
{
    const NUX_CNODE *n = bs->node0;
    while (n->prev)
        n = n->prev;
    std::vector<double> k;
    for (; n; n = n->next)
        k.push_back(*n->t);
    return k;
}

// Knots of a surface along u (dir 0) or v over the whole first row/column.
std::vector<double> nuxirefitT_srf_knots(const NUX_SURFACE *s, int dir)
{
    const NUX_SNODE *n = s->node0;
    // Rewinds in the asked direction only; the position in the other direction stays that of
    // node0.
    while (dir ? n->vprev : n->uprev)
        n = dir ? n->vprev : n->uprev;
    std::vector<double> k;
    for (; n; n = dir ? n->vnext : n->unext)
        k.push_back(dir ? *n->v : *n->u);
    return k;
}

// Bicubic patch of nu by nv spans with poles on a unit grid and a shallow wave as height. With rat
// set the weights alternate like a chessboard, 1.0 where i + j is even and 1.1 where it is odd.
// Unequal weights make the patch truly rational, so dropping them would change its shape. A knot
// list that is given must hold nu + 5 values (nv + 5 for v), for example 9 for four spans.
NUX_SURFACE *nuxirefitT_bump(int nu, int nv, const std::vector<double> &uk = {}, const std::vector<double> &vk = {},
                             int rat = 0)
{
    return nuxtest::grid_surface(3, 3, nu, nv, 3, uk, vk, rat, [rat](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.2 * std::sin(0.6 * i) * std::cos(0.4 * j);
        if (rat)
            P[3] = 1.0 + 0.1 * ((i + j) % 2);
    });
}

// Largest distance from a grid of points of a to the surface b.
double nuxirefitT_worst(NUX_SURFACE *a, NUX_SURFACE *b)
{
    // Filled as u start, v start, u end, v end, so the extents are d[2] - d[0] and d[3] - d[1].
    double d[4];
    nuxtest::srf_domain(a, d);
    double worst = 0.0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            double P[3], uv[2], Q[3];
            nux_eval2_0(d[0] + (d[2] - d[0]) * i / 8, d[1] + (d[3] - d[1]) * j / 8, a, P);
            // A failed closest-point search must not pass as a small distance, so it returns a
            // value above every bound the tests use.
            if (nux_close_point(b, P, uv) < 0)
                return 1e9;
            nux_eval2_0(uv[0], uv[1], b, Q);
            worst = std::fmax(worst, nuxtest::dist(P, Q, 3));
        }
    return worst;
}

// Only the knots matter here, so the poles all share one value. The expected lists are compared
// exactly, without a tolerance.
TEST_F(NuxiRefit, SimpleKnotTemplatesKeepTheDistinctValues)
{
    struct Case {
        const char *what;
        std::vector<double> knots;
        int form;
        std::vector<double> expect;
    };
    // The periodic cases have the domain 0 to 4, so the outer knots are inner ones moved by the
    // period 4: 1 - 4 = -3, 3 - 4 = -1, 1 + 4 = 5 and 3 + 4 = 7. Cutting the doubled 1 to a single
    // knot leaves these as they are. The triple end knots of the clamped cases also stay, although
    // they repeat.
    const Case cases[] = {
        {"simple knots", {0, 0, 0, 1, 2.5, 4, 4, 4}, 0, {0, 0, 0, 1, 2.5, 4, 4, 4}},
        {"a double knot", {0, 0, 0, 1, 2, 2, 4, 4, 4}, 0, {0, 0, 0, 1, 2, 4, 4, 4}},
        // periodic spacing continues beyond both ends
        {"periodic", {-3, -1, 0, 1, 3, 4, 5, 7}, 2, {-3, -1, 0, 1, 3, 4, 5, 7}},
        {"periodic with a double knot", {-3, -1, 0, 1, 1, 3, 4, 5, 7}, 2, {-3, -1, 0, 1, 3, 4, 5, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A cubic has two poles fewer than knots in this layout: 8 knots give 6 poles, or 18
        // coordinates.
        std::vector<double> pts((c.knots.size() - 2) * 3, 0.5);
        nuxtest::Spline bs(nuxtest::make_spline(3, c.knots, pts, 3, false));
        ASSERT_TRUE(bs);
        // Set by hand after building; the result has to carry the same form.
        bs->form = c.form;
        NUX_SPLINE *out = nullptr;
        ASSERT_EQ(NUXI_buildSplineWithSimpleKnots(bs.get(), &out), 0);
        nuxtest::Spline held(out);
        EXPECT_EQ(out->m, 3);
        EXPECT_EQ(out->form, c.form);
        EXPECT_EQ(nuxirefitT_knots(out), c.expect);
    }
    NUX_SPLINE *none = nullptr;
    EXPECT_EQ(NUXI_buildSplineWithSimpleKnots(nullptr, &none), -1);
}

TEST_F(NuxiRefit, UniformKnotsKeepMultiplicities)
{
    // Nine u knots make four spans, as the doubled 1 counts as a span of zero length.
    nuxtest::HeldSrf s(nuxirefitT_bump(4, 4, {0, 0, 0, 1, 1, 3, 4, 4, 4}));
    NUX_SURFACE *out = nullptr;
    // The flags 1, 0 ask for u only. The distinct knots 0, 1, 3, 4 are renumbered 0, 1, 2, 3 and
    // each keeps its multiplicity, so the pair at 1 stays a pair.
    ASSERT_EQ(NUXI_forceUniformSurface(s.s, 1, 0, &out), 0);
    nuxtest::HeldSrf h(out);
    const std::vector<double> k = nuxirefitT_srf_knots(out, 0);
    const std::vector<double> want = {0, 0, 0, 1, 1, 2, 3, 3, 3};
    ASSERT_EQ(k.size(), want.size());
    for (size_t i = 0; i < k.size(); ++i)
        EXPECT_NEAR(k[i], want[i], 1e-12) << i;
    // The v knots must come through untouched, and the last check shows that the input itself was
    // not changed.
    EXPECT_EQ(nuxirefitT_srf_knots(out, 1), nuxirefitT_srf_knots(s.s, 1));
    EXPECT_EQ(nuxirefitT_srf_knots(s.s, 0), (std::vector<double>{0, 0, 0, 1, 1, 3, 4, 4, 4}));
}

TEST_F(NuxiRefit, TemplatesTakeTheSurfaceStructure)
{
    // One clamped span: a bi-Bezier patch over the same domain.
    nuxtest::HeldSrf one(nuxirefitT_bump(1, 1, {2, 2, 2, 3, 3, 3}, {5, 5, 5, 7, 7, 7}, 1));
    NUX_SURFACE *t = nullptr;
    ASSERT_EQ(NUXI_buildSurfaceToMatch(one.s, &t), 0);
    nuxtest::HeldSrf h1(t);
    EXPECT_EQ(t->nu, 1);
    EXPECT_EQ(t->nv, 1);
    // The input has weights, yet its template must not.
    EXPECT_EQ(t->ratu, 0);
    double d[4];
    nuxtest::srf_domain(t, d);
    EXPECT_DOUBLE_EQ(d[0], 2.0);
    EXPECT_DOUBLE_EQ(d[2], 3.0);
    EXPECT_DOUBLE_EQ(d[1], 5.0);
    EXPECT_DOUBLE_EQ(d[3], 7.0);
    // Several spans: the same knots, without weights.
    nuxtest::HeldSrf many(nuxirefitT_bump(4, 3, {0, 0, 0, 1, 2, 2, 4, 4, 4}, {}, 1));
    // t can be reused because h1 already holds the first template.
    ASSERT_EQ(NUXI_buildSurfaceToMatch(many.s, &t), 0);
    nuxtest::HeldSrf h2(t);
    EXPECT_EQ(t->ratu + t->ratv, 0);
    EXPECT_EQ(nuxirefitT_srf_knots(t, 0), nuxirefitT_srf_knots(many.s, 0));
    EXPECT_EQ(nuxirefitT_srf_knots(t, 1), nuxirefitT_srf_knots(many.s, 1));
    // Uniform templates.
    ASSERT_EQ(NUXI_buildUniformSurface(3, 2, 3, 2, 0, 0, &t), 0);
    // Uniform knots start at 0 with step 1, and the end knots repeat as often as the degree:
    // degree 3 with three spans in u, degree 2 with two spans in v.
    nuxtest::HeldSrf h3(t);
    EXPECT_EQ(nuxirefitT_srf_knots(t, 0), (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(nuxirefitT_srf_knots(t, 1), (std::vector<double>{0, 0, 1, 2, 2}));
    NUX_SURFACE *bad = nullptr;
    // A zero first argument is refused, and the out pointer is still null afterwards.
    EXPECT_EQ(NUXI_buildUniformSurface(0, 2, 3, 2, 0, 0, &bad), -1);
    EXPECT_EQ(bad, nullptr);
}

// The input has a doubled knot at 1 in the domain 0 to 4. Mode 0 keeps the distinct values, so
// three spans become two and the knot stays at 1. Mode 1 also gives two spans but spaces them
// evenly over the same domain, which moves the knot to 2.
TEST_F(NuxiRefit, NonRationalTemplatesFollowTheKnotMode)
{
    nuxtest::HeldSrf s(nuxirefitT_bump(3, 2, {0, 0, 0, 1, 1, 4, 4, 4}, {}, 1));
    NUX_SURFACE *t = nullptr;
    ASSERT_EQ(NUXI_buildNonRationalSurface(s.s, 0, &t), 0);
    nuxtest::HeldSrf h0(t);
    EXPECT_EQ(t->ratu + t->ratv, 0);
    EXPECT_EQ(t->nu, 2);
    EXPECT_EQ(nuxirefitT_srf_knots(t, 0), (std::vector<double>{0, 0, 0, 1, 4, 4, 4}));
    ASSERT_EQ(NUXI_buildNonRationalSurface(s.s, 1, &t), 0);
    nuxtest::HeldSrf h1(t);
    EXPECT_EQ(nuxirefitT_srf_knots(t, 0), (std::vector<double>{0, 0, 0, 2, 4, 4, 4}));
}

TEST_F(NuxiRefit, RefitsStayNearTheSurface)
{
    nuxtest::HeldSrf s(nuxirefitT_bump(4, 4));
    NUX_SURFACE *out = nullptr;
    // Three spans replace four in each direction, so the refit cannot reproduce the input exactly
    // and gets a looser bound than the refits below.
    ASSERT_EQ(NUXI_refitSurfaceUniform(s.s, 3, 3, 3, 3, 0.001, &out), 0);
    {
        nuxtest::HeldSrf h(out);
        EXPECT_EQ(out->nu, 3);
        EXPECT_EQ(out->nv, 3);
        EXPECT_LT(nuxirefitT_worst(s.s, out), 0.05);
    }
    // The surface serves as its own template, so the result has the structure the shape came from
    // and the bound can be tighter.
    ASSERT_EQ(NUXI_refitSurfaceMatch(s.s, s.s, 0.001, &out), 0);
    {
        nuxtest::HeldSrf h(out);
        EXPECT_LT(nuxirefitT_worst(s.s, out), 0.01);
    }
    nuxtest::HeldSrf r(nuxirefitT_bump(4, 4, {}, {}, 1));
    // Both values of the flag have to give a result without weights that stays within the same
    // distance.
    for (int corners : {0, 1}) {
        ASSERT_EQ(NUXI_refitSurfaceNonRational(r.s, 0.005, 0, corners, &out), 0) << corners;
        nuxtest::HeldSrf h(out);
        EXPECT_EQ(out->ratu + out->ratv, 0);
        EXPECT_LT(nuxirefitT_worst(r.s, out), 0.01);
    }
    ASSERT_EQ(NUXI_refitSurfaceToTolerance(s.s, 0.001, &out), 0);
    {
        nuxtest::HeldSrf h(out);
        EXPECT_LT(nuxirefitT_worst(s.s, out), 0.01);
    }
    EXPECT_EQ(NUXI_refitSurfaceUniform(nullptr, 3, 3, 3, 3, 0.001, &out), -1);
    EXPECT_EQ(NUXI_refitSurfaceToTolerance(nullptr, 0.001, &out), -1);
    // out still pointed at the previous refit before the two refused calls, so null here shows
    // that failure clears it.
    EXPECT_EQ(out, nullptr);
}

// A pole at the v start stays a pole: the whole boundary row is one point.
TEST_F(NuxiRefit, UniformRefitKeepsAPole)
{
    // The radius is 0.5 * j, so at j = 0 all poles fall on the origin, while j = 1 gives a ring of
    // radius 0.5 at height 0.1.
    nuxtest::HeldSrf s(nuxtest::grid_surface(3, 3, 4, 4, 3, {}, {}, 0, [](int i, int j, double *P) {
        const double r = 0.5 * j;
        P[0] = r * std::cos(0.3 * i);
        P[1] = r * std::sin(0.3 * i);
        P[2] = 0.1 * j * j;
    }));
    // The pole flag is set by hand, since the grid helper is given only the coinciding poles.
    s->polev = 1;
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(NUXI_refitSurfaceUniform(s.s, 3, 3, 3, 3, 0.001, &out), 0);
    nuxtest::HeldSrf h(out);
    // Follows the row at the v start, which has nu + mu = 6 poles. Each has to be at the origin,
    // not just the evaluated boundary.
    const NUX_SNODE *n = out->node0;
    for (int i = 0; i < out->nu + out->mu; ++i, n = n->unext)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(n->Pw[c], 0.0, 1e-9) << i;
}

// The interior grid of the uniform refit stays near 10 000 samples.
TEST_F(NuxiRefit, UniformRefitBoundsItsSamples)
{
    struct Case {
        int spans, degree, per;
    };
    // With n samples per span the grid has (n * spans) squared points. For 40 spans, 2 gives 80 *
    // 80 = 6400 while 3 would give 14400; for 30 spans, 3 gives 8100. A hundred spans at 1 reach
    // exactly 10000. Ten spans stay at 3 although more would fit.
    for (const Case &c : {Case{100, 3, 1}, Case{10, 3, 3}, Case{40, 3, 2}, Case{30, 5, 3}}) {
        int pu = 0, pv = 0;
        NUXI_uniformRefitSamplesPerSpan(c.spans, c.spans, c.degree, c.degree, &pu, &pv);
        EXPECT_EQ(pu, c.per) << c.spans;
        EXPECT_EQ(pv, c.per) << c.spans;
        // The limit may be passed only when the count is already down to one sample per span.
        EXPECT_TRUE(pu * c.spans * pv * c.spans <= 10000 || pu == 1) << c.spans;
    }
}

TEST_F(NuxiRefit, ReducingMultiplicitiesKeepsTheShape)
{
    // Knots the bicubic does not need: reduced away in the asked direction.
    nuxtest::HeldSrf up(nuxirefitT_bump(4, 4));
    // Knot insertion leaves the shape alone and only raises the span counts, so there is something
    // to reduce without loss.
    ASSERT_GE(nux_srf_add_knu(2.0, 2, up.s, 1e-9), 0);
    ASSERT_GE(nux_srf_add_knv(2.0, 2, up.s, 1e-9), 0);
    // Taken after the insertion, as these are the counts a reduction has to beat.
    const int nu = up->nu, nv = up->nv;
    NUX_SURFACE *out = nullptr;
    struct Case {
        int mode;
        bool fewerU, fewerV;
    };
    // Mode 0 reduces u, mode 1 reduces v and mode 2 both. Comparing the outcome with a flag also
    // catches a reduction in the direction that was not asked for.
    for (const Case &c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        ASSERT_EQ(NUXI_refitSurfaceReduce(up.s, c.mode, 0.001, &out), 0) << c.mode;
        nuxtest::HeldSrf h(out);
        EXPECT_EQ(out->nu < nu, c.fewerU) << c.mode;
        EXPECT_EQ(out->nv < nv, c.fewerV) << c.mode;
        EXPECT_LT(nuxirefitT_worst(up.s, out), 0.002);
    }
    // The input keeps its spans, and a mode beyond 2 is refused like a null surface.
    EXPECT_EQ(up->nu, nu);
    EXPECT_EQ(NUXI_refitSurfaceReduce(up.s, 3, 0.001, &out), -1);
    EXPECT_EQ(NUXI_refitSurfaceReduce(nullptr, 0, 0.001, &out), -1);
}

} // namespace
