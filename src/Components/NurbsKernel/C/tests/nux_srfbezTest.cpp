// Bispans as bi-Bezier patches, the power form and back, and the rational
// storage conversions: every converted patch must evaluate like the surface
// on its bispan.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

class NuxSrfBez : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one initialised kernel.
    static void SetUpTestSuite() { nux_init(); }
};

// Sole owner of a surface, released with nux_db_srf. Copying is disabled because two owners would
// free the same surface. The pointer is public so that setup can fill an empty holder.
struct SrfPtr {
    NUX_SURFACE *s = nullptr;
    explicit SrfPtr(NUX_SURFACE *p) : s(p) {}
    ~SrfPtr() { nux_db_srf(&s); }
    SrfPtr(const SrfPtr &) = delete;
    SrfPtr &operator=(const SrfPtr &) = delete;
    NUX_SURFACE *get() const { return s; }
    NUX_SURFACE *operator->() const { return s; }
};

// Takes i steps along unext and j along vnext from node0. Nothing is checked, so the indices must
// stay inside the grid of nu + mu by nv + mv points.
NUX_SNODE *node_at(NUX_SURFACE *s, int i, int j)
{
    NUX_SNODE *n = s->node0;
    for (int q = 0; q < i; ++q)
        n = n->unext;
    for (int q = 0; q < j; ++q)
        n = n->vnext;
    return n;
}

// Uniform knots; clamped ones repeat the ends.
std::vector<double> knots(int m, int n, bool clamped)
{
    std::vector<double> k;
    // Degree m with n spans gives n + 2m - 1 knots. For m = 3 and n = 2 the index runs from -2 to
    // 4: clamped this gives 0 0 0 1 2 2 2, otherwise -2 to 4 as they are. Column 0 of the grid
    // sits at entry m - 1.
    for (int i = 1 - m; i <= n + m - 1; ++i)
        k.push_back(clamped ? (i < 0 ? 0.0 : (i > n ? (double)n : (double)i)) : (double)i);
    return k;
}

// A wavy surface with weights in [0.6, 1.4]; rat -1 stores it homogeneously.
NUX_SURFACE *make(int dim, int mu, int mv, int nu, int nv, int rat, const std::vector<double> &uk,
                  const std::vector<double> &vk)
{
    // Points are laid out with v running fastest, and a weight follows the coordinates of each
    // point when the surface is rational.
    std::vector<double> pts;
    for (int i = 0; i < nu + mu; ++i)
        for (int j = 0; j < nv + mv; ++j) {
            const double P[3] = {i + 0.3 * std::sin(1.1 * j + i), j + 0.2 * std::cos(0.7 * i - j),
                                 0.5 * std::sin(1.3 * i + 0.7 * j)};
            for (int c = 0; c < dim; ++c)
                pts.push_back(P[c]);
            if (rat)
                pts.push_back(1.0 + 0.4 * std::sin(0.9 * i + 1.7 * j));
        }
    NUX_SURFACE *s = nux_srf_data(dim, 0, mu, mv, nu, nv, 0, 0, rat ? 1 : 0, rat ? 1 : 0,
                                  pts.data(), uk.data(), vk.data());
    // The surface is always created in real form, flag 1, even for rat -1; the conversion then
    // makes it homogeneous. The null check comes first so that a failed build reaches the caller
    // as null.
    if (s && rat == -1)
        nux_srf_to_hom(s);
    return s;
}

// P, Pu, Pv, Puu, Puv, Pvv of the surface at (u, v).
std::vector<double> eval_srf(NUX_SURFACE *s, double u, double v)
{
    // One block holds six rows of dim values and the pointers in out address its rows. Weights are
    // not part of the result, even for a rational surface.
    std::vector<double> r(6 * (size_t)s->dim);
    double *out[6];
    for (int k = 0; k < 6; ++k)
        out[k] = &r[(size_t)k * s->dim];
    EXPECT_GE(nux_eval2_n(u, v, s, 1, 2, out), 0);
    return r;
}

// The same from a power-form patch, whose engine writes a node grid.
std::vector<double> eval_pow(NUX_SURFACE *s, double u, double v)
{
    std::vector<double> r(6 * (size_t)s->dim);
    NUX_SNODE g[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            g[i][k].unext = i < 2 ? &g[i + 1][k] : nullptr;
            g[i][k].vnext = k < 2 ? &g[i][k + 1] : nullptr;
        }
    // S, Su, Suu; Sv, Suv; Svv into the slots of P, Pu, Puu, Pv, Puv, Pvv.
    const int slot[3][3] = {{0, 2, 5}, {1, 4, -1}, {3, -1, -1}};
    // i counts derivatives in u and k in v. Entries of -1 have a total order above 2 and get a
    // null Pw. For example slot[1][1] = 4 puts the mixed derivative where eval_srf stores it, so
    // the two vectors can be compared entry by entry.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            g[i][k].Pw = slot[i][k] >= 0 ? &r[(size_t)slot[i][k] * s->dim] : nullptr;
    nux_eval_bipow(u, v, 2, 2, s, &g[0][0]);
    return r;
}

void expect_same(const std::vector<double> &a, const std::vector<double> &b, const char *what)
{
    // Stops only this helper when the sizes differ, which keeps the loop below from reading past
    // the shorter vector.
    ASSERT_EQ(a.size(), b.size());
    // The allowance is 1e-9 near zero and grows with the reference value b: for b = 1000 it is
    // about 1e-6. High derivatives can be large, so a fixed bound would not suit them.
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k], b[k], 1e-9 * (1.0 + std::fabs(b[k]))) << what << " entry " << k;
}

struct Case {
    const char *name;
    // rat is 0 for a polynomial surface, 1 for real storage and -1 for homogeneous storage.
    int dim, mu, mv, nu, nv, rat;
    // Ignored in a direction whose knots are given explicitly.
    bool clamped;
    int iu, iv; // bispan start column and row
    std::vector<double> uk, vk; // empty: uniform knots
};

// Each row must name a bispan of positive width, which the first test asserts. In the double knot
// row the columns lie at 0, 0.7, 0.7, 2.0 and 3.1, so column 3 selects 2.0 to 3.1, beyond the
// empty span.
std::vector<Case> cases()
{
    return {
        {"bicubic second bispan", 3, 3, 3, 4, 3, 0, true, 1, 1, {}, {}},
        {"bicubic rational", 3, 3, 3, 4, 3, 1, true, 2, 0, {}, {}},
        {"bicubic homogeneous last", 3, 3, 3, 4, 3, -1, true, 3, 2, {}, {}},
        {"biquadratic unclamped rational", 3, 2, 2, 3, 3, 1, false, 1, 1, {}, {}},
        {"unclamped first bispan", 3, 3, 2, 3, 2, 0, false, 0, 1, {}, {}},
        {"planar mixed degrees", 2, 1, 4, 3, 2, 0, true, 2, 1, {}, {}},
        {"double knot and uneven spans", 3, 3, 2, 4, 3, 1, false, 3, 1,
         {-1.5, -0.4, 0.0, 0.7, 0.7, 2.0, 3.1, 3.5, 4.6}, {-0.5, 0.0, 0.3, 1.9, 2.0, 2.4}},
        {"high degree", 3, 17, 4, 2, 1, 1, true, 1, 0, {}, {}},
    };
}

// Overwrites the pointer without freeing it, so S must be an empty holder.
void setup(const Case &c, SrfPtr &S)
{
    std::vector<double> uk = c.uk.empty() ? knots(c.mu, c.nu, c.clamped) : c.uk;
    std::vector<double> vk = c.vk.empty() ? knots(c.mv, c.nv, c.clamped) : c.vk;
    S.s = make(c.dim, c.mu, c.mv, c.nu, c.nv, c.rat, uk, vk);
}

TEST_F(NuxSrfBez, BispanPatchEvaluatesLikeTheSurface)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        SrfPtr S(nullptr);
        setup(c, S);
        ASSERT_TRUE(S.get());
        NUX_SNODE *k = node_at(S.get(), c.iu, c.iv);
        const double u0 = *k->u, u1 = *k->unext->u, v0 = *k->v, v1 = *k->vnext->v;
        ASSERT_LT(u0, u1);
        ASSERT_LT(v0, v1);
        // The bispan to convert is not an argument: the conversions read it from the node field of
        // the surface.
        S->node = k;
        const int ratu = S->ratu;
        // Remembers a coordinate of a neighbouring point, so that a source converted in place
        // would be noticed later.
        const double kept = node_at(S.get(), c.iu + 1, c.iv + 1)->Pw[0];
        int err = -7;
        // With no patch supplied, a new one is created and B becomes its owner.
        SrfPtr B(nux_srf_sp_to_Bez(S.get(), nullptr, &err));
        ASSERT_TRUE(B.get());
        EXPECT_EQ(err, 0);
        EXPECT_EQ(nux_q_biBez(B.get()), 1);
        EXPECT_EQ(B->ratu, ratu);
        EXPECT_EQ(B->dim, c.dim);
        // The patch keeps the parameter range of its bispan and is not moved to 0 to 1, so both
        // surfaces can be evaluated at the same (u, v).
        EXPECT_EQ(*B->node0->u, u0);
        EXPECT_EQ(*B->noden->u, u1);
        EXPECT_EQ(*B->node0->v, v0);
        EXPECT_EQ(*B->noden->v, v1);
        // The source is only read.
        EXPECT_EQ(S->node, k);
        EXPECT_EQ(S->ratu, ratu);
        EXPECT_EQ(node_at(S.get(), c.iu + 1, c.iv + 1)->Pw[0], kept);
        // a = 0 and b = 1 reach the start in u and the end in v of the bispan; the other fractions
        // lie inside it.
        for (double a : {0.0, 0.13, 0.5, 0.91})
            for (double b : {0.07, 0.5, 1.0}) {
                const double u = u0 + a * (u1 - u0), v = v0 + b * (v1 - v0);
                if (a == 0.0 || b == 1.0) {
                    // Knot lines: points only, derivatives may jump there.
                    double P[3], Q[3];
                    ASSERT_GE(nux_eval2_0(u, v, S.get(), P), 0);
                    ASSERT_GE(nux_eval2_0(u, v, B.get(), Q), 0);
                    for (int q = 0; q < c.dim; ++q)
                        EXPECT_NEAR(Q[q], P[q], 1e-12 * (1.0 + std::fabs(P[q])));
                    continue;
                }
                expect_same(eval_srf(B.get(), u, v), eval_srf(S.get(), u, v), "patch");
            }
    }
}

TEST_F(NuxSrfBez, PowerFormEvaluatesLikeTheSurfaceAndConvertsBack)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        SrfPtr S(nullptr);
        setup(c, S);
        ASSERT_TRUE(S.get());
        NUX_SNODE *k = node_at(S.get(), c.iu, c.iv);
        S->node = k;
        int err = -7;
        SrfPtr B(nux_srf_sp_to_Bez(S.get(), nullptr, &err));
        // The bispan is selected again, so the second conversion does not depend on what the first
        // left in the node field.
        S->node = k;
        SrfPtr W(nux_srf_sp_to_pow(S.get(), nullptr, &err));
        ASSERT_TRUE(B.get());
        ASSERT_TRUE(W.get());
        EXPECT_EQ(err, 0);
        EXPECT_EQ(W->stype, NUX_POWER);
        // Rational power coefficients are homogeneous.
        EXPECT_EQ(W->ratu, c.rat ? -1 : 0);
        const double u0 = *k->u, u1 = *k->unext->u, v0 = *k->v, v1 = *k->vnext->v;
        // All fractions are strictly inside the bispan, because derivatives are compared at every
        // pair.
        for (double a : {0.13, 0.5, 0.91})
            for (double b : {0.07, 0.5, 0.8})
                expect_same(eval_pow(W.get(), u0 + a * (u1 - u0), v0 + b * (v1 - v0)),
                            eval_srf(S.get(), u0 + a * (u1 - u0), v0 + b * (v1 - v0)), "power");

        // Back to Bezier: the homogeneous Bezier points of the patch, which
        // is real where the surface was.
        nux_srf_pow_to_Bez(W.get());
        EXPECT_EQ(W->stype, NUX_BEZIER);
        EXPECT_EQ(W->ratu, c.rat ? -1 : 0);
        EXPECT_EQ(B->ratu, c.rat);
        // W is homogeneous for a rational surface while B follows the storage of the source, so
        // both are brought to real form before their points are compared. On a patch that is
        // already real this changes nothing.
        nux_srf_to_real(W.get());
        nux_srf_to_real(B.get());
        for (int i = 0; i <= c.mu; ++i)
            for (int j = 0; j <= c.mv; ++j) {
                const double *p = node_at(W.get(), i, j)->Pw, *q = node_at(B.get(), i, j)->Pw;
                for (int d = 0; d < c.dim + (c.rat ? 1 : 0); ++d)
                    EXPECT_NEAR(p[d], q[d], 1e-9 * (1.0 + std::fabs(q[d]))) << i << " " << j;
            }
    }
}

// A patch handed in is refilled for each bispan; its stale power type and
// flags do not survive.
TEST_F(NuxSrfBez, GivenPatchIsRefilled)
{
    SrfPtr S(make(3, 3, 2, 3, 2, 1, knots(3, 3, true), knots(2, 2, true)));
    ASSERT_TRUE(S.get());
    // Degrees 3 and 2, both rational flags set, dimension 3: these must match the surface, as the
    // refusals at the end show.
    NUX_SURFACE *patch = nux_get_bi_Bez(3, 2, 1, 1, 3);
    ASSERT_TRUE(patch);
    for (int iu = 0; iu < 3; ++iu)
        for (int iv = 0; iv < 2; ++iv) {
            S->node = node_at(S.get(), iu, iv);
            int err = -7;
            // Filling the patch in power form first leaves it with a power type and homogeneous
            // flags, exactly what the Bezier conversion must replace. Both calls return the given
            // pointer, so no second patch needs releasing.
            ASSERT_EQ(nux_srf_sp_to_pow(S.get(), patch, &err), patch);
            ASSERT_EQ(nux_srf_sp_to_Bez(S.get(), patch, &err), patch);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(patch->stype, S->stype);
            EXPECT_EQ(patch->ratu, 1);
            // The clamped knots are whole numbers, so bispan (iu, iv) spans one unit each way and
            // these offsets fall inside it: iu = 2 gives u = 2.4.
            const double u = 0.4 + iu, v = 0.6 + iv;
            expect_same(eval_srf(patch, u, v), eval_srf(S.get(), u, v), "reused");
        }
    // A patch of another degree or point size is refused.
    S->node = S->node0;
    // other has degree 2 in u instead of 3. flat has the right degrees but no weights, so its
    // points are one value too short.
    NUX_SURFACE *other = nux_get_bi_Bez(2, 2, 1, 1, 3);
    NUX_SURFACE *flat = nux_get_bi_Bez(3, 2, 0, 0, 3);
    int err = -7;
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), other, &err), nullptr);
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), flat, &err), nullptr);
    // Patches from nux_get_bi_Bez go back through nux_ret_bi_Bez, and a refused patch is still the
    // caller's to return.
    nux_ret_bi_Bez(&flat);
    nux_ret_bi_Bez(&other);
    nux_ret_bi_Bez(&patch);
}

TEST_F(NuxSrfBez, EmptyBispansAndFailures)
{
    // u knots 0 0 0 1 1 2 3 3 3: the span starting at column 1 is empty.
    SrfPtr S(make(3, 3, 1, 4, 1, 0, {0, 0, 0, 1, 1, 2, 3, 3, 3}, {0, 1}));
    ASSERT_TRUE(S.get());
    S->node = node_at(S.get(), 1, 0);
    // Compares the pointers, not the values: both columns of the double knot refer to the same
    // stored knot.
    ASSERT_EQ(S->node->u, S->node->unext->u);
    int err = -7;
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), nullptr, &err), nullptr);
    // An empty bispan is not an error: the result is null but the status is 0. A caller therefore
    // has to look at both to tell it from a failure.
    EXPECT_EQ(err, 0);
    // Set back to -7 before each call, so a 0 left by the previous one cannot pass for a new
    // result.
    err = -7;
    EXPECT_EQ(nux_srf_sp_to_pow(S.get(), nullptr, &err), nullptr);
    EXPECT_EQ(err, 0);
    // The last column starts no bispan.
    S->node = node_at(S.get(), 4, 0);
    err = -7;
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), nullptr, &err), nullptr);
    EXPECT_EQ(err, 0);

    err = -7;
    EXPECT_EQ(nux_srf_sp_to_Bez(nullptr, nullptr, &err), nullptr);
    // With a null surface the status is not written at all, unlike the other refusals here.
    EXPECT_EQ(err, -7);
    S->node = S->node0;
    S->dim = 0;
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), nullptr, &err), nullptr);
    EXPECT_EQ(err, 1);
    // The dimension is restored before S is used again below and finally released.
    S->dim = 3;

    // A procedural definition that cannot be carried over: status 2.
    // A procedural record whose copy refuses.
    NUX_PRC_SRF *rec = nux_prc_srf_bld(S.get(), 0.0, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A lambda without captures converts to the plain function pointer needed here. Its return
    // value 2 is the status expected from both calls below.
    rec->ops->copy = [](NUX_SURFACE *, NUX_SURFACE *, int) { return 2; };
    nux_sub_str_add(&S->sub_str, rec, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 3);
    NUX_SURFACE *patch = nux_get_bi_Bez(3, 1, 0, 0, 3);
    err = -7;
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), nullptr, &err), nullptr);
    EXPECT_EQ(err, 2);
    err = -7;
    // The refusal also applies when a patch is supplied; that patch stays with the test and is
    // returned at the end.
    EXPECT_EQ(nux_srf_sp_to_Bez(S.get(), patch, &err), nullptr);
    EXPECT_EQ(err, 2);
    // The record is detached and freed by hand before S goes out of scope, so releasing the
    // surface no longer involves it.
    void *entry = nux_sub_str_rem(&S->sub_str, NUX_SUB_STR_PRC_SRF);
    EXPECT_EQ(entry, rec);
    nux_srf_db_prc(&entry);
    nux_ret_bi_Bez(&patch);
}

// Pole and form flags reach only the patches at the singular ends, and a
// form only from a direction of one span.
TEST_F(NuxSrfBez, PoleAndFormFlags)
{
    // The pole value is 1 for the start, 2 for the end and 3 for both. A bispan keeps only the
    // ends it touches: with three spans and poleu 3 the results are 1, 0 and 2, while a single
    // span keeps 3.
    struct Row {
        int nu, poleu, iu, want;
    } rows[] = {
        {3, 3, 0, 1}, {3, 3, 1, 0}, {3, 3, 2, 2}, {1, 3, 0, 3},
        {1, 1, 0, 1}, {1, 2, 0, 2}, {3, 2, 0, 0}, {3, 1, 2, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.nu << " " << r.poleu << " " << r.iu);
        SrfPtr S(make(3, 2, 2, r.nu, 2, 0, knots(2, r.nu, true), knots(2, 2, true)));
        ASSERT_TRUE(S.get());
        S->poleu = r.poleu;
        S->polev = 1;
        S->formu = 1;
        S->formv = 1;
        // Row 1 is the second of two v bispans, so the pole at the start of v lies outside the
        // patch and must not be passed on.
        S->node = node_at(S.get(), r.iu, 1);
        int err = -7;
        SrfPtr B(nux_srf_sp_to_Bez(S.get(), nullptr, &err));
        ASSERT_TRUE(B.get());
        EXPECT_EQ(B->poleu, r.want);
        EXPECT_EQ(B->polev, 0); // second of two v bispans
        EXPECT_EQ(B->formu, r.nu == 1 ? 1 : 0);
        EXPECT_EQ(B->formv, 0);
    }
    // Two u spans, the first empty: the bispan reaches both u ends, yet the
    // direction has more than one span, so neither the closed form nor the
    // pole flag of both ends is passed on.
    SrfPtr S(make(3, 2, 2, 2, 2, 0, {0, 0, 0, 1, 1}, knots(2, 2, true)));
    ASSERT_TRUE(S.get());
    S->poleu = 3;
    S->formu = 1;
    S->node = node_at(S.get(), 1, 0);
    // The selected column starts at the same value as node0, so this bispan covers the whole range
    // from 0 to 1 although it is the second of two spans.
    ASSERT_EQ(*S->node->u, *S->node0->u);
    int err = -7;
    SrfPtr B(nux_srf_sp_to_Bez(S.get(), nullptr, &err));
    ASSERT_TRUE(B.get());
    EXPECT_EQ(B->poleu, 1);
    EXPECT_EQ(B->formu, 0);
}

TEST_F(NuxSrfBez, BilinearPowerCoefficients)
{
    for (int stype : {NUX_BEZIER, NUX_BEZIER01}) {
        NUX_SURFACE *p = nux_bld_srf_Bez(2, stype, 1, 1, 0, 0, 0, 0);
        ASSERT_TRUE(p);
        // For the first coordinate the expected power coefficients are 1, 4 - 1 = 3 in u, -3 - 1 =
        // -4 in v, and 11 - 4 + 3 + 1 = 11 for the product term. Whole numbers this small are
        // exact in double, so equality can be tested directly.
        const double C[2][2][2] = {{{1, 2}, {-3, 5}}, {{4, 7}, {11, -13}}}; // [i][j]
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int c = 0; c < 2; ++c)
                    node_at(p, i, j)->Pw[c] = C[i][j][c];
        // The conversion works in place and returns the same patch.
        EXPECT_EQ(nux_srf_Bez_to_pow(p), p);
        EXPECT_EQ(p->stype, stype == NUX_BEZIER01 ? NUX_POWER01 : NUX_POWER);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(node_at(p, 0, 0)->Pw[c], C[0][0][c]);
            EXPECT_EQ(node_at(p, 1, 0)->Pw[c], C[1][0][c] - C[0][0][c]);
            EXPECT_EQ(node_at(p, 0, 1)->Pw[c], C[0][1][c] - C[0][0][c]);
            EXPECT_EQ(node_at(p, 1, 1)->Pw[c], C[1][1][c] - C[1][0][c] - C[0][1][c] + C[0][0][c]);
        }
        nux_srf_pow_to_Bez(p);
        // The way back yields NUX_BEZIER from either power type, so a patch that began as
        // NUX_BEZIER01 does not recover its type.
        EXPECT_EQ(p->stype, NUX_BEZIER);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(node_at(p, i, j)->Pw[c], C[i][j][c]);
        nux_db_srf(&p);
    }
    EXPECT_EQ(nux_srf_Bez_to_pow(nullptr), nullptr);
    nux_srf_pow_to_Bez(nullptr);

    // Rational in u only: the coefficients are homogeneous and both flags
    // say so.
    NUX_SURFACE *r = nux_bld_srf_Bez(2, NUX_BEZIER, 1, 1, 1, 0, 0, 0);
    ASSERT_TRUE(r);
    // The third value is the weight. All weights are powers of two, so multiplying by them and
    // dividing again introduces no rounding.
    const double P[2][2][3] = {{{1, 2, 2}, {-3, 5, 0.5}}, {{4, 7, 1}, {11, -13, 4}}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int c = 0; c < 3; ++c)
                node_at(r, i, j)->Pw[c] = P[i][j][c];
    EXPECT_EQ(nux_srf_Bez_to_pow(r), r);
    EXPECT_EQ(r->ratu, -1);
    EXPECT_EQ(r->ratv, -1);
    for (int c = 0; c < 3; ++c) {
        // Homogeneous value of a point: a coordinate times its weight, or the weight itself. The
        // first point (1, 2) with weight 2 becomes (2, 4, 2), and the first coordinate of the
        // product term is 44 - 4 + 1.5 + 2 = 43.5.
        auto h = [&](int i, int j) { return c < 2 ? P[i][j][c] * P[i][j][2] : P[i][j][2]; };
        EXPECT_EQ(node_at(r, 0, 0)->Pw[c], h(0, 0));
        EXPECT_EQ(node_at(r, 1, 1)->Pw[c], h(1, 1) - h(1, 0) - h(0, 1) + h(0, 0));
    }
    nux_srf_pow_to_Bez(r);
    EXPECT_EQ(r->ratu, -1);
    nux_srf_to_real(r);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_DOUBLE_EQ(node_at(r, i, j)->Pw[c], P[i][j][c]);
    nux_db_srf(&r);
}

TEST_F(NuxSrfBez, RationalStorageConversions)
{
    SrfPtr S(make(2, 2, 1, 1, 1, 1, knots(2, 1, true), knots(1, 1, true)));
    ASSERT_TRUE(S.get());
    const double x = 0.75, y = -1.25;
    // Degrees 2 and 1 with one span each way give 3 by 2 points, so z is the last corner of the
    // grid.
    NUX_SNODE *a = node_at(S.get(), 1, 0), *z = node_at(S.get(), 2, 1), *one = node_at(S.get(), 0, 0);
    a->Pw[0] = x;
    a->Pw[1] = y;
    // With weight 2 the stored point (0.75, -1.25) becomes (1.5, -2.5). The point with weight 1
    // serves as a control, since its coordinates must not move.
    a->Pw[2] = 2.0;
    one->Pw[2] = 1.0;
    const double o0 = one->Pw[0];
    nux_set_box_srf(S.get());
    ASSERT_TRUE(S->box && nux_q_box_valid(S->box));
    EXPECT_EQ(nux_srf_to_hom(S.get()), 0);
    // The conversion changes the stored coordinates, so a box computed beforehand may no longer be
    // used.
    EXPECT_FALSE(nux_q_box_valid(S->box));
    EXPECT_EQ(S->ratu, -1);
    EXPECT_EQ(S->ratv, -1);
    EXPECT_EQ(a->Pw[0], 2.0 * x);
    EXPECT_EQ(a->Pw[1], 2.0 * y);
    EXPECT_EQ(one->Pw[0], o0);
    // Already homogeneous: nothing but the box release.
    EXPECT_EQ(nux_srf_to_hom(S.get()), 0);
    // A second multiplication would have given 3.0 instead of 1.5.
    EXPECT_EQ(a->Pw[0], 2.0 * x);
    EXPECT_EQ(nux_srf_to_hom(nullptr), 0);

    // A zero weight keeps its point as stored.
    z->Pw[0] = 3.0;
    // Going back to real form divides by the weight, which is impossible here; the stored 3.0 must
    // survive untouched.
    z->Pw[2] = 0.0;
    nux_srf_to_real(S.get());
    EXPECT_EQ(S->ratu, 1);
    EXPECT_EQ(S->ratv, 1);
    EXPECT_EQ(a->Pw[0], x);
    EXPECT_EQ(a->Pw[1], y);
    EXPECT_EQ(z->Pw[0], 3.0);
    // Already real: unchanged.
    nux_srf_to_real(S.get());
    EXPECT_EQ(a->Pw[0], x);
    nux_srf_to_real(nullptr);
}

TEST_F(NuxSrfBez, MakingRational)
{
    SrfPtr S(make(3, 3, 2, 2, 2, 0, knots(3, 2, true), knots(2, 2, true)));
    ASSERT_TRUE(S.get());
    // Evaluated before the conversion, because nux_srf_to_rat changes the surface itself and
    // returns the same pointer.
    const std::vector<double> before = eval_srf(S.get(), 0.7, 1.3);
    EXPECT_EQ(nux_srf_to_rat(S.get()), S.get());
    EXPECT_EQ(S->ratu, 1);
    EXPECT_EQ(S->ratv, 1);
    // Every point gains a fourth value; weight 1 leaves the shape as it was, which the evaluation
    // below confirms.
    EXPECT_EQ(node_at(S.get(), 2, 3)->Pw[3], 1.0);
    expect_same(eval_srf(S.get(), 0.7, 1.3), before, "made rational");

    // One rational flag already set: left alone.
    SrfPtr R(make(2, 1, 1, 1, 1, 1, knots(1, 1, true), knots(1, 1, true)));
    ASSERT_TRUE(R.get());
    R->ratv = 0;
    // Both the address and the weight are remembered, so reallocated points would be noticed as
    // well as changed ones.
    double *w = node_at(R.get(), 1, 1)->Pw;
    const double w2 = w[2];
    EXPECT_EQ(nux_srf_to_rat(R.get()), R.get());
    EXPECT_EQ(R->ratu, 1);
    EXPECT_EQ(R->ratv, 0);
    EXPECT_EQ(node_at(R.get(), 1, 1)->Pw, w);
    EXPECT_EQ(w[2], w2);
    EXPECT_EQ(nux_srf_to_rat(nullptr), nullptr);
}

} // namespace
