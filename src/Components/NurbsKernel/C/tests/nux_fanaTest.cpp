// Common steps of the closed-form face pairs: repeated parameters, point
// ordering and sorting, seam fixes, flipped normals, end tangency and side
// classes of a piece, and the fit of a piece into a 3D spline and two
// parameter-space splines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

constexpr double kFanaTwoPi = 6.283185307179586;

struct NuxFanaTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxFanaTest, RepeatedRealsGo)
{
    double v[5] = {0.0, 1e-8, 1e-6, 1e-6, 2.0};
    int n = 5;
    nux_rem_dup_reals(v, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 1e-6);
    EXPECT_EQ(v[2], 2.0);
    double one[1] = {4.0};
    int m = 1;
    nux_rem_dup_reals(one, &m);
    EXPECT_EQ(m, 1);
}

double fanatest_key(void *data, const double *P) { return *static_cast<double *>(data) * P[0]; }

TEST_F(NuxFanaTest, PointsSortByTheirCallsKey)
{
    NUX_XFFPT a{nullptr, {3, 0, 0}, {0, 0, 0}}, b{nullptr, {1, 0, 0}, {0, 0, 0}}, c{nullptr, {2, 0, 0}, {0, 0, 0}};
    NUX_XFFPT *pts[3] = {&a, &b, &c};
    double up = 1.0, down = -1.0;
    nux_xff_sort_pts(pts, fanatest_key, &up, 3);
    EXPECT_EQ(pts[0], &b);
    EXPECT_EQ(pts[1], &c);
    EXPECT_EQ(pts[2], &a);
    // The key's data belongs to the call.
    nux_xff_sort_pts(pts, fanatest_key, &down, 3);
    EXPECT_EQ(pts[0], &a);
    EXPECT_EQ(pts[2], &b);
}

TEST_F(NuxFanaTest, TwoPointsOrderAlongTheFirstsDirection)
{
    NUX_XFFPT a{nullptr, {0, 0, 0}, {1, 0, 0}}, ahead{nullptr, {1, 0, 0}, {0, 0, 0}},
        behind{nullptr, {-1, 0, 0}, {0, 0, 0}};
    struct Case {
        int forward;
        NUX_XFFPT *b, *first;
    } cases[] = {{1, &ahead, &a}, {1, &behind, &behind}, {0, &ahead, &ahead}, {0, &behind, &a}};
    for (const Case &c : cases) {
        NUX_XFFPT *f = nullptr, *s = nullptr;
        nux_xff_dir_chk(c.forward, &a, c.b, &f, &s);
        EXPECT_EQ(f, c.first);
        EXPECT_EQ(s, f == &a ? c.b : &a);
    }
}

TEST_F(NuxFanaTest, EndUvsMoveAcrossTheSeam)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    int st = 0;
    NUX_SURFACE *cyl = nux_srf_cyl(P0, P1, 1.0, &st);
    ASSERT_NE(cyl, nullptr);
    double dom[4];
    ASSERT_EQ(nux_domain(cyl, dom), 0);
    const int seam = std::fabs(dom[2] - dom[0] - kFanaTwoPi) < 1e-9 ? 0 : 1; // the periodic direction
    const double lo = dom[seam], hi = dom[seam + 2];
    struct Case {
        double s, ds, e, de, s_want, e_want;
    } cases[] = {
        {lo, -1.0, 0.5 * (lo + hi), 1.0, hi, 0.5 * (lo + hi)}, // start on lo heading back: to hi
        {hi, 1.0, hi, -1.0, lo, lo},                            // start on hi heading on, end on hi coming back
        {lo, 1.0, lo, 1.0, lo, hi},                             // end on lo arriving forwards: hi
        {lo, 0.0, hi, 0.0, lo, hi},                             // no tangent across: nothing moves
    };
    for (const Case &c : cases) {
        double uv0[2] = {0.5, 0.5}, uv1[2] = {0.5, 0.5}, d0[2] = {0, 0}, d1[2] = {0, 0};
        uv0[seam] = c.s;
        uv1[seam] = c.e;
        d0[seam] = c.ds;
        d1[seam] = c.de;
        nux_srf_uv_fix(cyl, uv0, d0, uv1, d1);
        EXPECT_EQ(uv0[seam], c.s_want);
        EXPECT_EQ(uv1[seam], c.e_want);
        EXPECT_EQ(uv0[1 - seam], 0.5);
    }
    double N[3], M[3];
    ASSERT_GE(nux_eval_srf_flipn(0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), cyl, 0, N), 0);
    ASSERT_GE(nux_eval_srf_flipn(0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), cyl, 1, M), 0);
    EXPECT_NEAR(std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]), 1.0, 1e-12);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(M[k], -N[k]);
    nux_delete(&cyl);
}

// Plane faces through the origin: z = 0 (normal +z) and x = 0.
NUX_FACE *fanatest_plane(const double *U, const double *V, double size)
{
    const double O[3] = {-size * (U[0] + V[0]), -size * (U[1] + V[1]), -size * (U[2] + V[2])};
    const double P1[3] = {O[0] + 2 * size * U[0], O[1] + 2 * size * U[1], O[2] + 2 * size * U[2]};
    const double P2[3] = {O[0] + 2 * size * V[0], O[1] + 2 * size * V[1], O[2] + 2 * size * V[2]};
    return nux_face_srf(nux_srf_pln(O, P1, P2));
}

int fanatest_yline(double t, void *, double *P, double *T)
{
    P[0] = 0;
    P[1] = t;
    P[2] = 0;
    T[0] = 0;
    T[1] = 1;
    T[2] = 0;
    return 0;
}

TEST_F(NuxFanaTest, SideClassesAndTangency)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    NUX_FACE *floor = fanatest_plane(X, Y, 2.0); // normal +z
    NUX_FACE *wall = fanatest_plane(Y, Z, 2.0);  // normal +x
    int t0 = 9, t1 = 9, lhs = 9, rhs = 9, tan = 9, st = 9;
    // Along +y: (z x x) . y = 1 > 0.
    EXPECT_EQ(nux_xff_edge_data(-1, 1, fanatest_yline, nullptr, floor, wall, &t0, &t1, &lhs, &rhs, &tan, &st), 1);
    EXPECT_EQ(lhs, 1);
    EXPECT_EQ(rhs, -1);
    EXPECT_EQ(tan, 0);
    EXPECT_EQ(t0, 0);
    // Backwards, the classes swap.
    EXPECT_EQ(nux_xff_edge_data(1, -1, fanatest_yline, nullptr, floor, wall, &t0, &t1, &lhs, &rhs, &tan, &st), 1);
    EXPECT_EQ(lhs, -1);
    // A face against itself is tangent all along.
    EXPECT_EQ(nux_xff_edge_data(-1, 1, fanatest_yline, nullptr, floor, floor, &t0, &t1, &lhs, &rhs, &tan, &st), 0);
    EXPECT_EQ(tan, 1);
    EXPECT_EQ(t0, 1);
    EXPECT_EQ(t1, 1);
    // A piece off the wall fails.
    auto off = [](double t, void *, double *P, double *T) {
        P[0] = 5;
        P[1] = t;
        P[2] = 0;
        T[0] = 0;
        T[1] = 1;
        T[2] = 0;
        return 0;
    };
    EXPECT_EQ(nux_xff_edge_data(-1, 1, off, nullptr, floor, wall, &t0, &t1, &lhs, &rhs, &tan, &st), 0);
    EXPECT_NE(st, 0);
    nux_delete(&floor);
    nux_delete(&wall);
}

// The unit circle in z = 0 where the plane cuts the cylinder x^2 + y^2 = 1.
struct FanaCircle {
    NUX_SURFACE *plane, *cyl;
};

int fanatest_circle3(double t, void *, double *P, double *T)
{
    P[0] = std::cos(t);
    P[1] = std::sin(t);
    P[2] = 0;
    T[0] = -std::sin(t);
    T[1] = std::cos(t);
    T[2] = 0;
    return 0;
}

// uv of the circle point on a surface, found by projection; tangent by a
// central difference.
void fanatest_uv_on(NUX_SURFACE *s, double t, double *uv, double *duv, int *status)
{
    double P[3], T[3];
    fanatest_circle3(t, nullptr, P, T);
    int err = 0;
    double u = uv[0], v = uv[1];
    if (!nux_pt_on_srf(s, P, &u, &v, 1e-9, &err)) {
        *status = 77;
        return;
    }
    uv[0] = u;
    uv[1] = v;
    const double h = 1e-6;
    double Pa[3], Pb[3], ua = u, va = v, ub = u, vb = v;
    fanatest_circle3(t - h, nullptr, Pa, T);
    fanatest_circle3(t + h, nullptr, Pb, T);
    nux_pt_on_srf(s, Pa, &ua, &va, 1e-9, &err);
    nux_pt_on_srf(s, Pb, &ub, &vb, 1e-9, &err);
    duv[0] = (ub - ua) / (2 * h);
    duv[1] = (vb - va) / (2 * h);
}

void fanatest_uv_plane(double t, void *d, double *uv, double *duv, int *status)
{
    fanatest_uv_on(static_cast<FanaCircle *>(d)->plane, t, uv, duv, status);
}

void fanatest_uv_cyl(double t, void *d, double *uv, double *duv, int *status)
{
    fanatest_uv_on(static_cast<FanaCircle *>(d)->cyl, t, uv, duv, status);
}

int fanatest_xline(double t, void *, double *P, double *T)
{
    P[0] = t;
    P[1] = 0;
    P[2] = 0;
    T[0] = 1;
    T[1] = 0;
    T[2] = 0;
    return 0;
}

void fanatest_uv_line(double t, void *d, double *uv, double *duv, int *status)
{
    NUX_SURFACE *s = static_cast<FanaCircle *>(d)->plane;
    const double P[3] = {t, 0, 0};
    int err = 0;
    double u = 0, v = 0;
    if (!nux_pt_on_srf(s, P, &u, &v, 1e-9, &err))
        *status = 77;
    uv[0] = u;
    uv[1] = v;
    const double Q[3] = {t + 1, 0, 0};
    double u1 = 0, v1 = 0;
    nux_pt_on_srf(s, Q, &u1, &v1, 1e-9, &err);
    duv[0] = u1 - u;
    duv[1] = v1 - v;
}

TEST_F(NuxFanaTest, PieceFitsStayOnBothFaces)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_FACE *floor = fanatest_plane(X, Y, 2.0);
    const double A0[3] = {0, 0, -1}, A1[3] = {0, 0, 1};
    int st = 0;
    NUX_FACE *tube = nux_face_srf(nux_srf_cyl(A0, A1, 1.0, &st));
    ASSERT_NE(tube, nullptr);
    FanaCircle data{static_cast<NUX_SURFACE *>(floor->srf), static_cast<NUX_SURFACE *>(tube->srf)};

    // A straight line on the plane: straight pcurves, no refinement.
    NUX_SPLINE *bs = nullptr, *pa = nullptr, *pb = nullptr;
    nux_ff_fit_peab(-1, 1, fanatest_xline, nullptr, fanatest_uv_line, &data, fanatest_uv_line, &data, &bs, &pa, &pb,
                    floor, floor, 1e-6, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->m, 1);
    EXPECT_EQ(pa->n, 1);
    for (void *o : {static_cast<void *>(bs), static_cast<void *>(pa), static_cast<void *>(pb)})
        nux_delete(&o);

    // Part of the circle, forwards and backwards: every pcurve point
    // maps onto the circle within the tolerance.
    const double tol = 1e-5;
    for (int dir : {1, -1}) {
        const double a = dir > 0 ? 1.8 : 3.3, b = dir > 0 ? 3.3 : 1.8; // clear of the seam
        nux_ff_fit_peab(a, b, fanatest_circle3, nullptr, fanatest_uv_plane, &data, fanatest_uv_cyl, &data, &bs, &pa,
                        &pb, floor, tube, tol, &st);
        ASSERT_EQ(st, 0) << dir;
        ASSERT_NE(bs, nullptr);
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(pb, nullptr);
        for (auto [pc, srf] : {std::pair{pa, data.plane}, std::pair{pb, data.cyl}}) {
            double dom[2];
            ASSERT_EQ(nux_domain(pc, dom), 0);
            double uv[2], S[3];
            ASSERT_GE(nux_eval1_0(dom[0], pc, uv), 0);
            ASSERT_GE(nux_eval2_0(uv[0], uv[1], srf, S), 0);
            EXPECT_NEAR(S[0], std::cos(a), 1e-7) << dir; // the piece starts at a
            EXPECT_NEAR(S[1], std::sin(a), 1e-7) << dir;
            for (int i = 0; i <= 20; ++i) {
                ASSERT_GE(nux_eval1_0(dom[0] + i * (dom[1] - dom[0]) / 20, pc, uv), 0);
                ASSERT_GE(nux_eval2_0(uv[0], uv[1], srf, S), 0);
                EXPECT_NEAR(std::hypot(S[0], S[1]), 1.0, 2 * tol) << dir << " " << i;
                EXPECT_NEAR(S[2], 0.0, 2 * tol) << dir << " " << i;
            }
        }
        double dev_a = -1, dev_b = -1;
        nux_ff_fit_peab_dev(&dev_a, &dev_b);
        EXPECT_LT(dev_a, tol * tol);
        EXPECT_GE(dev_a, 0.0);
        double dom[2], P[3];
        ASSERT_EQ(nux_domain(bs, dom), 0);
        ASSERT_GE(nux_eval1_0(dom[1], bs, P), 0);
        EXPECT_NEAR(P[0], std::cos(b), 1e-7);
        for (void *o : {static_cast<void *>(bs), static_cast<void *>(pa), static_cast<void *>(pb)})
            nux_delete(&o);
    }
    // Side data of the fitted circle: transversal, plane normal z against
    // the cylinder's radial normal.
    nux_ff_fit_peab(1.8, 3.3, fanatest_circle3, nullptr, fanatest_uv_plane, &data, fanatest_uv_cyl, &data, &bs, &pa,
                    &pb, floor, tube, tol, &st);
    int t0, t1, lhs, rhs, tan;
    EXPECT_EQ(nux_xff_spx_data(bs, floor, tube, &t0, &t1, &lhs, &rhs, &tan, &st), 1);
    EXPECT_EQ(tan, 0);
    EXPECT_EQ(lhs, -rhs);
    for (void *o : {static_cast<void *>(bs), static_cast<void *>(pa), static_cast<void *>(pb)})
        nux_delete(&o);
    // A failing evaluator ends the fit with its status.
    auto fails = [](double, void *, double *uv, double *duv, int *status) { *status = 5; };
    nux_ff_fit_peab(1.8, 3.3, fanatest_circle3, nullptr, fails, &data, fanatest_uv_cyl, &data, &bs, &pa, &pb, floor,
                    tube, tol, &st);
    EXPECT_EQ(st, 5);
    EXPECT_EQ(bs, nullptr);
    EXPECT_EQ(pa, nullptr);
    nux_delete(&floor);
    nux_delete(&tube);
}

// Knot-curve points: kept when inside the intersected face and new, with
// their uv found on the other surface; the list grows as needed.
TEST_F(NuxFanaTest, KnotCurvePointsAreCollectedOnce)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    NUX_FACE *floor = fanatest_plane(X, Y, 2.0); // z = 0, |x|, |y| <= 2
    NUX_FACE *wall = fanatest_plane(Y, Z, 4.0);  // x = 0, |y|, |z| <= 4
    NUX_SURFACE *sa = static_cast<NUX_SURFACE *>(floor->srf), *sb = static_cast<NUX_SURFACE *>(wall->srf);
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(nullptr, sa, 1e-7, nullptr);
    std::vector<double> ys = {-1.0, 1.0, 1.0, 3.0};
    for (int i = 0; i < 30; ++i)
        ys.push_back(-1.9 + 0.1 * i);
    for (double y : ys) {
        auto *d = static_cast<NUX_CSXD_EPS *>(nux_al_mem((int)sizeof(NUX_CSXD_EPS)));
        *d = NUX_CSXD_EPS{};
        d->C[1] = y;
        d->uv[0] = 2.0; // the floor's (u, v) is (x + 2, y + 2)
        d->uv[1] = y + 2.0;
        if (!h->csxd0) {
            d->next = d->prev = d;
            h->csxd0 = d;
        } else {
            NUX_CSXD_EPS *last = h->csxd0->prev;
            last->next = d;
            d->prev = last;
            d->next = h->csxd0;
            h->csxd0->prev = d;
        }
    }
    NUX_FFXKNPTS pts;
    nux_ffxknpts_init(&pts);
    int st = 0;
    nux_x_ss_knot_crvs_pts(h, floor, wall, sa, sb, 0, &pts, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(h->csxd0, nullptr);
    // -1 and 1 once each; 3 lies outside the floor; the run from -1.9 on
    // repeats -1 and 1.
    EXPECT_EQ(pts.n, 2 + 30 - 2);
    for (int i = 0; i < pts.n; ++i) {
        double Q[3];
        ASSERT_GE(nux_eval2_0(pts.uvB[2 * i], pts.uvB[2 * i + 1], sb, Q), 0);
        EXPECT_NEAR(Q[1], pts.P[3 * i + 1], 1e-9);
        EXPECT_NEAR(Q[2], 0.0, 1e-9);
    }
    // Data of the other surface are skipped.
    nux_x_ss_knot_crvs_pts(h, floor, wall, sa, sb, 1, &pts, &st);
    EXPECT_EQ(pts.n, 30);
    nux_ffxknpts_free(&pts);
    nux_db_csxh_eps(&h);
    nux_delete(&floor);
    nux_delete(&wall);
}

} // namespace
