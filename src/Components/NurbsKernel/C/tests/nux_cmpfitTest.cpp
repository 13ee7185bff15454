// Compatible least-squares fits: outputs share knots, degree and domain.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// Largest distance from samples of the input to the output.
double max_sample_dev(NUX_SPLINE *in, NUX_SPLINE *out)
{
    // Takes 51 samples over the input's domain, both ends included, and keeps the largest distance
    // to the nearest point of the output. The two curves may therefore be parametrised
    // differently. P has room for 3D, so 2D curves fit too.
    double worst = 0.0;
    const double a0 = *in->node0->t, a1 = *in->noden->t;
    for (int i = 0; i <= 50; ++i) {
        double P[3];
        nux_eval_bs_0(a0 + (a1 - a0) * i / 50, in, P);
        worst = std::max(worst, dist_to_spline(out, P));
    }
    return worst;
}

TEST(NuxCmpFit, SplinesBecomeCompatibleOnTheMeanLength)
{
    Spline a(clamped(3, 2, 2, 0, 1, [](int i, int c) { return c ? (i % 2) * 0.5 : i; }));
    Spline b(clamped(3, 5, 2, 0, 3, [](int i, int c) { return c ? 2 + std::sin(i) : 1.2 * i; }));
    NUX_SPLINE *in[2] = {a.get(), b.get()};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    ASSERT_EQ(nux_bs_cmp_lsq_fit_bs(2, in, 1e-3, 3, out), 0);
    Spline o0(out[0]), o1(out[1]);
    EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1);
    EXPECT_EQ(out[0]->dim, 2) << "2D inputs stay 2D";
    EXPECT_NEAR(*out[0]->node0->t, 0.0, 1e-15);
    // The control points run from x = 0 to 4 in a and to 8.4 in b, and the end control points lie
    // on the curves. So the mean length is at least 6.2, well above the end of a's domain at 1.
    EXPECT_GT(*out[0]->noden->t, 1.0);
    EXPECT_LT(max_sample_dev(a.get(), out[0]), 1.1e-3);
    EXPECT_LT(max_sample_dev(b.get(), out[1]), 1.1e-3);
}

TEST(NuxCmpFit, ArgumentChecks)
{
    Spline a(clamped(3, 2, 2, 0, 1, [](int i, int c) { return c ? 0.0 : i; }));
    Spline b(clamped(3, 2, 3, 0, 1, [](int i, int c) { return c ? 0.0 : i; }));
    NUX_SPLINE *in[2] = {a.get(), b.get()};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    EXPECT_EQ(nux_bs_cmp_lsq_fit_bs(2, in, 1e-3, 3, out), 1) << "dimensions differ";
    EXPECT_EQ(nux_bs_cmp_lsq_fit_bs(0, in, 1e-3, 3, out), 1);
    Spline c(clamped(3, 2, 2, 0, 1, [](int, int) { return 0.0; }));
    Spline d(clamped(3, 3, 2, 0, 1, [](int, int) { return 0.0; }));
    NUX_SPLINE *given[2] = {c.get(), d.get()};
    NUX_SPLINE *in2[2] = {a.get(), a.get()};
    // The given outputs have 2 and 3 spans and so are not compatible with each other. This has a
    // result of its own, 2, and the outputs must be left as they are.
    EXPECT_EQ(nux_bs_cmp_lsq_fit_bs(2, in2, 1e-3, 3, given), 2);
    EXPECT_EQ(c->n, 2) << "nothing changed";
}

TEST(NuxCmpFit, PointSetsWithEndTangents)
{
    std::vector<std::vector<double>> blk(2);
    std::vector<std::vector<const double *>> sets(2);
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 30; ++i) {
            const double t = i / 29.0;
            blk[(size_t)s].push_back(3 * t);
            blk[(size_t)s].push_back((s + 1) * std::sin(2 * t));
        }
        // The pointers are taken in a second loop, once the block has its final size. Taken during
        // push_back they could be left behind when the vector reallocates.
        for (int i = 0; i < 30; ++i)
            sets[(size_t)s].push_back(blk[(size_t)s].data() + 2 * i);
    }
    const double *const *sp[2] = {sets[0].data(), sets[1].data()};
    const int counts[2] = {30, 30};
    // The data start in direction (3, 2) for set 0 and (3, 4) for set 1, while T is horizontal. A
    // horizontal start in the result can thus only come from the constraint. The null entry with
    // kind 0 leaves the far end free.
    const double T[2] = {1, 0};
    const double *ends[2] = {T, nullptr};
    const double *const *vec[2] = {ends, ends};
    const int kind[2] = {1, 0};
    const int *kinds[2] = {kind, kind};
    Spline o0(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    Spline o1(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    NUX_SPLINE *out[2] = {o0.get(), o1.get()};
    const int r = nux_bs_cmp_lsq_fit_psets(2, counts, sp, kinds, vec, 1e-3, out);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1);
    double P[2], D[2];
    nux_eval_bs_1(*out[1]->node0->t, out[1], P, D);
    EXPECT_NEAR(D[1], 0.0, 1e-9 * std::fabs(D[0])) << "start tangent met exactly";
    EXPECT_NEAR(P[0], 0.0, 1e-12);
    const int bad[2] = {1, 30};
    EXPECT_EQ(nux_bs_cmp_lsq_fit_psets(2, bad, sp, kinds, vec, 1e-3, out), 1);
}

TEST(NuxCmpFit, FlaggedFixedPointsAndDefaultAngles)
{
    std::vector<double> blk;
    for (int i = 0; i < 25; ++i) {
        const double t = i / 24.0;
        blk.push_back(t);
        blk.push_back(t * t);
    }
    std::vector<const double *> pts;
    for (int i = 0; i < 25; ++i)
        pts.push_back(blk.data() + 2 * i);
    std::vector<int> flags(25, 0);
    // The first, middle and last points are flagged as fixed. The check below uses 1e-9 against a
    // fit tolerance of 1e-4, so it is the flag that has to bring the curve that close.
    flags[0] = flags[12] = flags[24] = 1;
    const double *const *sp[1] = {pts.data()};
    const int *fl[1] = {flags.data()};
    const int counts[1] = {25};
    Spline o(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    NUX_SPLINE *out[1] = {o.get()};
    EXPECT_EQ(nux_bs_cmp_lsq_fit_psets_dirs_nmls(1, counts, sp, nullptr, nullptr, fl, 1e-4, 0.0,
                                                 0.0, out),
              0);
    // the middle point is met exactly at its chord parameter
    EXPECT_LT(dist_to_spline(o.get(), pts[12]), 1e-9);
}

TEST(NuxCmpFit, CompatibleInputsKeepTheirParameters)
{
    Spline a(clamped(3, 3, 2, 0, 2, [](int i, int c) { return c ? std::cos(i) : i; }));
    Spline b(clamped(3, 3, 2, 0, 2, [](int i, int c) { return c ? 1 + std::sin(i) : i; }));
    Spline o0(clamped(3, 1, 2, 0, 2, [](int, int) { return 0.0; }));
    Spline o1(clamped(3, 1, 2, 0, 2, [](int, int) { return 0.0; }));
    // Both inputs already share the degree, three spans and the domain [0, 2]. The outputs begin
    // with one span on the same domain, and the exact end value 2 shows that no length-based
    // domain was put in its place.
    NUX_SPLINE *in[2] = {a.get(), b.get()}, *out[2] = {o0.get(), o1.get()};
    const int r = nux_bs_cmp_lsq_fit_cmp_bs(2, in, 1e-4, out);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(*o0->noden->t, 2.0) << "domain kept";
    // An output on [0, 3] does not share the inputs' domain and is refused with 3. One spline can
    // fill both slots because no fit is expected.
    Spline far(clamped(3, 1, 2, 0, 3, [](int, int) { return 0.0; }));
    NUX_SPLINE *out2[2] = {far.get(), far.get()};
    EXPECT_EQ(nux_bs_cmp_lsq_fit_cmp_bs(2, in, 1e-4, out2), 3);
}

} // namespace

namespace {

TEST(NuxCubicConstructions, CubicFromTwoPointsAndDirections)
{
    const double P0[2] = {0, 0}, T0[2] = {1, 0}, P1[2] = {2, 2}, T1[2] = {0, 1};
    Spline c(nux_Bez_cub_2pt_2dir(P0, T0, P1, T1, 2));
    ASSERT_TRUE(c);
    const auto v = cps(c.get());
    // the rays meet at (2, 0): handles at two thirds of the way there
    EXPECT_NEAR(v[2], 4.0 / 3, 1e-15);
    EXPECT_NEAR(v[3], 0.0, 1e-15);
    EXPECT_NEAR(v[4], 2.0, 1e-15);
    EXPECT_NEAR(v[5], 2.0 / 3, 1e-15);
    EXPECT_GT(*c->noden->t, 2.8);
    // Both directions are (0, 1), so the rays do not meet. The handles are then set along the
    // directions at h = 0.943, which puts them at y = 0.943 and 2 - 0.943 = 1.057.
    const double U[2] = {0, 1}, V[2] = {0, 1};
    Spline p(nux_Bez_cub_2pt_2dir(P0, U, P1, V, 2));
    const auto w = cps(p.get());
    const double h = std::sqrt(8.0) / 3;
    EXPECT_NEAR(w[3], h, 1e-15) << "parallel directions: a third of the chord";
    EXPECT_NEAR(w[5], 2 - h, 1e-15);
    EXPECT_FALSE(Spline(nux_Bez_cub_2pt_2dir(P0, T0, P1, T1, 4)));
}

TEST(NuxCubicConstructions, ConicBlendBetweenRays)
{
    const double P0[2] = {1, 0}, T0[2] = {0, 1}, P1[2] = {0, 1}, T1[2] = {-1, 0};
    int err = -1;
    Spline q(nux_bs_cnc_rr_bl(P0, T0, P1, T1, 2, &err));
    ASSERT_TRUE(q);
    EXPECT_EQ(err, 0);
    // The rays meet at (1, 1) under a right angle, so the middle weight of the circular arc is cos
    // 45 degrees = 0.7071. It is stored behind the two coordinates, at Pw[2].
    EXPECT_NEAR(q->node0->next->Pw[2], std::sqrt(0.5), 1e-15) << "a quarter circle";
    double P[2];
    nux_eval_bs_0(0.5 * (*q->node0->t + *q->noden->t), q.get(), P);
    EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-12);
    const double Z[2] = {0, 0};
    EXPECT_FALSE(Spline(nux_bs_cnc_rr_bl(P0, Z, P1, T1, 2, &err)));
    EXPECT_EQ(err, 1);
    // The direction (0, 1) at both ends leaves the rays parallel, which has its own code 3, as
    // opposed to 1 for a zero direction.
    EXPECT_FALSE(Spline(nux_bs_cnc_rr_bl(P0, T0, P1, T0, 2, &err)));
    EXPECT_EQ(err, 3);
}

} // namespace

// ---- Trimmed edges seen from their faces ----

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// A bicubic one-patch surface on [0, 1]^2: planar, S(u, v) = (2u, v, 0.5u
// + 0.2v), or bent in u like a cylinder and straight in v.
struct Patch {
    Grid g{3, 3, 1, 1, 3};
    explicit Patch(bool bent)
    {
        const double z[4] = {0.0, 0.6, 0.6, 0.0};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Control points spaced evenly in thirds reproduce linear functions, so x = 2u and
                // y = v exactly. In the bent case z depends on i alone: straight in v, and 0.45
                // high at u = 0.5.
                double *P = g.P(i, j);
                P[0] = 2.0 * i / 3;
                P[1] = j / 3.0;
                P[2] = bent ? z[i] : 0.5 * i / 3 + 0.2 * j / 3;
            }
    }
    NUX_SURFACE *srf() { return &g.S; }
    // Control points of the cubic iso-line at u: the columns blended with
    // the cubic Bernstein weights at u.
    std::vector<double> iso_u(double u)
    {
        // The weights sum to 1. At u = 0.3 they are 0.343, 0.441, 0.189 and 0.027, so the bent
        // patch has z = 0.6 * 0.63 = 0.378 there. The points are returned one after another in
        // order of v, as make_spline takes them.
        const double w = 1.0 - u;
        const double b3[4] = {w * w * w, 3 * u * w * w, 3 * u * u * w, u * u * u};
        std::vector<double> iso;
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int i = 0; i < 4; ++i)
                    s += b3[i] * g.P(i, j)[c];
                iso.push_back(s);
            }
        return iso;
    }
};

void planar(double u, double v, double *P)
{
    // Closed form of the flat Patch, which gives the tests expected points without going through
    // the surface evaluator.
    P[0] = 2 * u;
    P[1] = v;
    P[2] = 0.5 * u + 0.2 * v;
}

// Trimming edge on a face of its own (the face's surface belongs to the
// test and is let go before the face is deleted).
struct FaceEdge {
    NUX_FACE *face = nullptr;
    NUX_TEDGE *te = nullptr;
    FaceEdge(NUX_SURFACE *srf, int flipnorm, void *edge, int revedge, void *pedge,
             NUX_TEDGE *twin = nullptr)
    {
        // The trimming edge is made first because the boundary takes it, and the face takes the
        // boundary. edge may be null, in which case a twin can supply the 3D curve.
        te = nux_bld_te(nullptr, nullptr, nullptr, edge, 0.0, revedge, -1, 1, pedge, 0.0, twin);
        face = nux_bld_face(nullptr, nullptr, nullptr, srf, flipnorm, 0,
                            nux_bld_bnd(nullptr, nullptr, nullptr, 0, te));
    }
    ~FaceEdge()
    {
        face->srf = nullptr;
        nux_db_face(&face);
    }
    FaceEdge(const FaceEdge &) = delete;
    FaceEdge &operator=(const FaceEdge &) = delete;
};

void *line_crv(double t0, double t1, const double *P0, const double *P1, int dim)
{
    return nux_crv_line_t2pt(t0, t1, P0, P1, dim);
}

// A quarter circle in (u, v) and its exact image on the planar patch.
void *arc_uv()
{
    // Centre (0.5, 0.5), radius 0.3: the curve runs from (0.8, 0.5) to (0.5, 0.8) with its corner
    // at (0.8, 0.8). The right angle there calls for the weight cos 45 degrees.
    const double w = std::sqrt(0.5);
    return nux_crv_bs(make_spline(2, {0, 0, 1, 1}, {0.8, 0.5, 1, 0.8, 0.8, w, 0.5, 0.8, 1}, 2, true));
}
void *arc_3d()
{
    // The weights are those of arc_uv. As planar is linear, mapping the three control points with
    // unchanged weights gives the exact image and not an approximation.
    const double w = std::sqrt(0.5);
    double A[3], B[3], C[3];
    planar(0.8, 0.5, A);
    planar(0.8, 0.8, B);
    planar(0.5, 0.8, C);
    return nux_crv_bs(make_spline(
        2, {0, 0, 1, 1}, {A[0], A[1], A[2], 1, B[0], B[1], B[2], w, C[0], C[1], C[2], 1}, 3, true));
}

// Largest distance from the surface image of the pedge to the output.
double image_dev(NUX_SURFACE *srf, void *pedge, double p0, double p1, NUX_SPLINE *out)
{
    // Follows each of 61 parameters from [p0, p1] through the pedge to (u, v) and from there onto
    // the surface. p0 and p1 must be the pedge's own range, [-1, 0] for a reversed one.
    double worst = 0.0;
    for (int i = 0; i <= 60; ++i) {
        double uv[2], S[3];
        nux_eval1_0(p0 + (p1 - p0) * i / 60, pedge, uv);
        nux_eval2_0(uv[0], uv[1], srf, S);
        worst = std::max(worst, dist_to_spline(out, S));
    }
    return worst;
}

void ends(NUX_SPLINE *bs, double *A, double *B)
{
    nux_eval_bs_0(*bs->node0->t, bs, A);
    nux_eval_bs_0(*bs->noden->t, bs, B);
}

TEST(NuxCmpFitTrimmedEdges, OneEdgeFollowsTheSurfaceImageAgainstTheLoop)
{
    Patch flat(false), bent(true);
    // iso-line u = 0.3 of the bent patch: its exact image is the column
    // blend of the control points
    const std::vector<double> iso = bent.iso_u(0.3);
    const double u0[2] = {0.1, 0.2}, u1[2] = {0.9, 0.7}, i0[2] = {0.3, 0.0}, i1[2] = {0.3, 1.0};
    double L0[3], L1[3];
    planar(0.1, 0.2, L0);
    planar(0.9, 0.7, L1);
    // m is the degree asked for. The same arc is run with 3 and with 2 to see that the output has
    // the requested degree and still meets the tolerance.
    struct Case {
        const char *what;
        NUX_SURFACE *srf;
        void *pedge, *edge;
        int m;
    } cases[] = {
        {"line on a plane", flat.srf(), line_crv(0, 1, u0, u1, 2), line_crv(0, 1, L0, L1, 3), 3},
        {"arc on a plane", flat.srf(), arc_uv(), arc_3d(), 3},
        {"arc on a plane, quadratic", flat.srf(), arc_uv(), arc_3d(), 2},
        {"iso-line on a bent patch", bent.srf(), line_crv(0, 1, i0, i1, 2),
         nux_crv_bs(make_spline(3, {0, 0, 0, 1, 1, 1}, iso, 3, false)), 3},
    };
    for (const Case &c : cases) {
        double A[2], B[2], SA[3], SB[3];
        nux_eval1_0(0.0, c.pedge, A);
        nux_eval1_0(1.0, c.pedge, B);
        nux_eval2_0(A[0], A[1], c.srf, SA);
        nux_eval2_0(B[0], B[1], c.srf, SB);
        FaceEdge fe(c.srf, 0, c.edge, 0, c.pedge);
        // A null second slot means a single edge, and the second output must then stay null.
        NUX_TEDGE *te[2] = {fe.te, nullptr};
        NUX_SPLINE *out[2] = {nullptr, nullptr};
        ASSERT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-4, c.m, out), 0) << c.what;
        Spline o(out[0]);
        EXPECT_EQ(out[1], nullptr);
        EXPECT_EQ(o->dim, 3);
        EXPECT_EQ(o->m, c.m);
        EXPECT_LT(image_dev(c.srf, c.pedge, 0, 1, o.get()), 1.1e-4) << c.what;
        // flipnorm 0 and revedge 0: seen from this face the curve runs back
        double P[3], Q[3];
        ends(o.get(), P, Q);
        EXPECT_LT(dist(P, SB, 3), 1e-9) << c.what;
        EXPECT_LT(dist(Q, SA, 3), 1e-9) << c.what;
        EXPECT_EQ(*o->node0->t, 0.0);
        double len = 0.0, prev[3];
        for (int i = 0; i <= 400; ++i) {
            double X[3];
            nux_eval_bs_0(*o->node0->t + (*o->noden->t - *o->node0->t) * i / 400, o.get(), X);
            // The sum starts at the second sample, as prev is unset at the first. A polyline of
            // 400 chords is slightly shorter than a curved output, which is why the length is
            // compared with a relative tolerance.
            if (i)
                len += dist(prev, X, 3);
            std::copy(X, X + 3, prev);
        }
        EXPECT_NEAR(*o->noden->t, len, 1e-3 * len) << "the domain is the sampled length";
    }
}

// revedge 1: the edge's parameter is the negated pedge parameter, so the
// pedge runs on [-1, 0] from the image's end back to its start.
void *pedge_for(int revedge, const double *p0, const double *p1)
{
    // With revedge 1 the pedge value at t belongs to the edge at -t. So -1 maps to the edge's end,
    // p1, and 0 to its start, p0.
    return revedge ? line_crv(-1, 0, p1, p0, 2) : line_crv(0, 1, p0, p1, 2);
}

TEST(NuxCmpFitTrimmedEdges, ReversalFollowsFlipnormAgainstRevedge)
{
    Patch flat(false);
    const double p0[2] = {0.1, 0.3}, p1[2] = {0.8, 0.6};
    double S0[3], S1[3];
    planar(p0[0], p0[1], S0);
    planar(p1[0], p1[1], S1);
    // (flipnorm, revedge) and whether the first edge's output starts at
    // the 3D edge's end; a second edge is reversed in the other cases
    const struct {
        // The first output is reversed when flip equals rev. In the second slot the rule is the
        // opposite, which lets the edges of two adjoining faces come out in the same direction.
        int flip, rev;
        bool first_reversed;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
    for (const auto &c : cases) {
        FaceEdge ref(flat.srf(), 0, line_crv(0, 1, S0, S1, 3), 0, pedge_for(0, p0, p1));
        FaceEdge fe(flat.srf(), c.flip, line_crv(0, 1, S0, S1, 3), c.rev, pedge_for(c.rev, p0, p1));
        for (int second = 0; second < 2; ++second) {
            NUX_TEDGE *te[2] = {second ? ref.te : fe.te, second ? fe.te : nullptr};
            NUX_SPLINE *out[2] = {nullptr, nullptr};
            ASSERT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-5, 3, out), 0);
            Spline o0(out[0]), o1(out[1]);
            NUX_SPLINE *mine = second ? out[1] : out[0];
            const bool reversed = second ? !c.first_reversed : c.first_reversed;
            double P[3], Q[3];
            ends(mine, P, Q);
            EXPECT_LT(dist(P, reversed ? S1 : S0, 3), 1e-9)
                << "flipnorm " << c.flip << " revedge " << c.rev << " second " << second;
            EXPECT_LT(dist(Q, reversed ? S0 : S1, 3), 1e-9);
            EXPECT_LT(image_dev(flat.srf(), fe.te->pedge, c.rev ? -1 : 0, c.rev ? 0 : 1, mine),
                      1.1e-5);
        }
    }
}

TEST(NuxCmpFitTrimmedEdges, TwinsComeOutCompatibleAndAligned)
{
    Patch bent(true);
    const double i0[2] = {0.6, 0.0}, i1[2] = {0.6, 1.0};
    // the image of u = 0.6 on the bent patch: cubic, blended column-wise
    const std::vector<double> iso = bent.iso_u(0.6);
    void *edge = nux_crv_bs(make_spline(3, {0, 0, 0, 1, 1, 1}, iso, 3, false));
    // both faces on the same patch: the left one owns the curve, the right
    // one runs the other way and reaches it through its twin
    FaceEdge left(bent.srf(), 0, edge, 0, line_crv(0, 1, i0, i1, 2));
    // The right edge has no 3D curve and refers to left.te. left is declared first and so outlives
    // right, which keeps the twin valid to the end.
    FaceEdge right(bent.srf(), 0, nullptr, 1, line_crv(-1, 0, i1, i0, 2), left.te);
    NUX_TEDGE *te[2] = {left.te, right.te};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    const int r = nux_bs_pair_cmp_lsq_fit_te(te, 1e-6, 3, out);
    ASSERT_EQ(r, 0);
    Spline o0(out[0]), o1(out[1]);
    EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1);
    EXPECT_EQ(*out[0]->noden->t, *out[1]->noden->t) << "one common domain";
    double A0[3], B0[3], A1[3], B1[3];
    ends(out[0], A0, B0);
    ends(out[1], A1, B1);
    // left in the first slot has flipnorm 0 and revedge 0, right in the second has 0 and 1. By the
    // rule of the reversal test both are reversed, so each output starts at v = 1.
    EXPECT_LT(dist(A0, A1, 3), 1e-9) << "both run the same way in space";
    EXPECT_LT(dist(B0, B1, 3), 1e-9);
    EXPECT_LT(image_dev(bent.srf(), left.te->pedge, 0, 1, out[0]), 1.1e-6);
    EXPECT_LT(image_dev(bent.srf(), right.te->pedge, -1, 0, out[1]), 1.1e-6);

    // given outputs: refitted in place when compatible, refused otherwise
    NUX_SPLINE *given[2] = {out[0], out[1]};
    // given holds the same splines as o0 and o1, which remain the owners. The refit must write
    // into them and not replace the pointers.
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-6, 3, given), 0);
    EXPECT_EQ(given[0], out[0]);
    EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1);
    Spline odd(clamped(3, 2, 3, 0, 1, [](int i, int c) { return i + c; }));
    const std::vector<double> before = cps(out[0]);
    NUX_SPLINE *mixed[2] = {out[0], odd.get()};
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-6, 3, mixed), 2);
    EXPECT_EQ(cps(out[0]), before) << "nothing changed";
}

TEST(NuxCmpFitTrimmedEdges, AStraightEdgeTakesTheKnotsOfACurvedOne)
{
    // a line fits in one span, the rational arc does not at this tolerance:
    // whichever comes first, both outputs end on the arc's knots
    Patch flat(false);
    const double p0[2] = {0.1, 0.2}, p1[2] = {0.4, 0.9};
    double S0[3], S1[3];
    planar(p0[0], p0[1], S0);
    planar(p1[0], p1[1], S1);
    for (int line_first = 1; line_first >= 0; --line_first) {
        FaceEdge line(flat.srf(), 1, line_crv(0, 1, S0, S1, 3), 0, line_crv(0, 1, p0, p1, 2));
        FaceEdge arc(flat.srf(), 0, arc_3d(), 1, nullptr);
        // Reversing takes the domain [0, 1] to [-1, 0], as revedge 1 requires. The 3D arc keeps
        // its own direction, so only the pedge is turned.
        arc.te->pedge = arc_uv();
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(arc.te->pedge)); // runs on [-1, 0]
        NUX_TEDGE *te[2] = {line_first ? line.te : arc.te, line_first ? arc.te : line.te};
        NUX_SPLINE *out[2] = {nullptr, nullptr};
        ASSERT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-6, 3, out), 0) << line_first;
        Spline o0(out[0]), o1(out[1]);
        NUX_SPLINE *lo = line_first ? out[0] : out[1], *ao = line_first ? out[1] : out[0];
        EXPECT_GT(ao->n, 1) << "the arc needs more than one span";
        EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1) << line_first;
        EXPECT_EQ(lo->n, ao->n);
        EXPECT_LT(image_dev(flat.srf(), line.te->pedge, 0, 1, lo), 1.1e-6) << line_first;
        EXPECT_LT(image_dev(flat.srf(), arc.te->pedge, -1, 0, ao), 1.1e-6) << line_first;
    }
}

TEST(NuxCmpFitTrimmedEdges, ArgumentAndFitFailures)
{
    Patch bent(true);
    const double a[2] = {0.0, 0.5}, b[2] = {1.0, 0.5};
    double SA[3], SB[3];
    nux_eval2_0(0.0, 0.5, bent.srf(), SA);
    nux_eval2_0(1.0, 0.5, bent.srf(), SB);
    // In 3D the edge is the straight chord from (0, 0.5, 0) to (2, 0.5, 0), while the patch rises
    // to z = 0.45 between its ends.
    FaceEdge fe(bent.srf(), 0, line_crv(0, 1, SA, SB, 3), 0, line_crv(0, 1, a, b, 2));
    NUX_TEDGE *te[2] = {fe.te, nullptr};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-4, 0, out), 1) << "degree 0";
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(nullptr, 1e-4, 3, out), 1);
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-4, 3, nullptr), 1);
    // The second slot may be empty but the first may not, even when the second is filled.
    NUX_TEDGE *none[2] = {nullptr, fe.te};
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(none, 1e-4, 3, out), 1);
    // a trimming edge outside any face, and one without a 3D curve
    NUX_TEDGE *loose = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 1,
                                  line_crv(0, 1, a, b, 2), 0, nullptr);
    // loose has no face and so no surface to map its pedge onto. No FaceEdge owns it, so it is
    // deleted by hand further down.
    NUX_TEDGE *pair[2] = {fe.te, loose};
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(pair, 1e-4, 3, out), 1);
    FaceEdge bare(bent.srf(), 0, nullptr, 0, line_crv(0, 1, a, b, 2));
    NUX_TEDGE *bare_te[2] = {bare.te, nullptr};
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(bare_te, 1e-4, 3, out), 1);
    EXPECT_EQ(out[0], nullptr);
    nux_db_te(&loose);
    Spline flat2(clamped(3, 1, 2, 0, 1, [](int, int) { return 0.0; }));
    NUX_SPLINE *planar_out[2] = {flat2.get(), nullptr};
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-4, 3, planar_out), 1) << "outputs are 3D";
    // a surface that cannot be evaluated gives no samples to fit
    bent.g.S.nu = 0;
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-4, 3, out), 3);
    // The span count is put back to 1 because the last fit needs a working patch. That fit then
    // succeeds with the same arguments, which shows that the failed call left nothing in out to
    // hinder it.
    bent.g.S.nu = 1;
    EXPECT_EQ(out[0], nullptr) << "what it made is gone";
    EXPECT_EQ(nux_bs_pair_cmp_lsq_fit_te(te, 1e-4, 3, out), 0);
    nux_delete(&out[0]);
}

} // namespace
