// Shells swept by ribs along one or two rails: sections carried by the
// rail frame, scaled to the rail distance and blended by cos^2, and the
// statuses of misplaced rails and ribs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shribs.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"

namespace {

// Cubic straight segment from P to Q over [0, spans], parameter linear in
// arc length.
NUX_CURVE *shsweep_line(const double *P, const double *Q, int spans)
{
    std::vector<double> k;
    for (int i = 0; i < 3; ++i)
        k.push_back(0.0);
    for (int i = 1; i < spans; ++i)
        k.push_back(i);
    for (int i = 0; i < 3; ++i)
        k.push_back(spans);
    std::vector<double> pts;
    const int ncp = spans + 3;
    std::vector<double> full = {0.0};
    full.insert(full.end(), k.begin(), k.end());
    full.push_back(spans);
    for (int i = 0; i < ncp; ++i) {
        const double g = (full[i + 1] + full[i + 2] + full[i + 3]) / 3.0 / spans;
        for (int c = 0; c < 3; ++c)
            pts.push_back(P[c] + g * (Q[c] - P[c]));
    }
    return nux_crv_bs(nuxtest::make_spline(3, k, pts, 3, false));
}

// Quadratic arc from A to B bulging by h along +y at its middle control
// point (the curve's midpoint is h / 2 off the chord).
NUX_CURVE *shsweep_bump(const double *A, const double *B, double h)
{
    const double M[3] = {0.5 * (A[0] + B[0]), 0.5 * (A[1] + B[1]) + h, 0.5 * (A[2] + B[2])};
    std::vector<double> pts = {A[0], A[1], A[2], M[0], M[1], M[2], B[0], B[1], B[2]};
    return nux_crv_bs(nuxtest::make_spline(2, {0.0, 0.0, 1.0, 1.0}, pts, 3, false));
}

NUX_CURVE *shsweep_circle(const double *C, double r)
{
    double N[3] = {0.0, 0.0, 1.0};
    int err = 0;
    return nux_crv_bs(nux_bs_cir_CrN(C, r, N, 3, &err));
}

struct ShsweepOwned {
    std::vector<NUX_CURVE *> c;
    ~ShsweepOwned()
    {
        for (NUX_CURVE *&x : c)
            if (x)
                nux_delete(&x);
    }
    NUX_CURVE *add(NUX_CURVE *x)
    {
        c.push_back(x);
        return x;
    }
};

// Point of the shell at rail parameter u and rib parameter v: the face
// whose surface's domain holds both.
bool shsweep_at(NUX_SHELL *sh, double u, double v, double *P)
{
    NUX_FACE *f = sh->face0;
    do {
        double d[4];
        if (nux_domain(f->srf, d) == 0 && u >= d[0] - 1e-9 && u <= d[2] + 1e-9 && v >= d[1] - 1e-9 &&
            v <= d[3] + 1e-9)
            return nux_eval2_0(u, v, f->srf, P) >= 0;
        f = f->next;
    } while (f != sh->face0);
    return false;
}

int shsweep_faces(NUX_SHELL *sh)
{
    int n = 0;
    NUX_FACE *f = sh->face0;
    do {
        ++n;
        f = f->next;
    } while (f != sh->face0);
    return n;
}

double shsweep_cos2(double x) { return std::pow(std::cos(0.5 * M_PI * x / 10.0), 2); }

} // namespace

// Two rails (parallel, or drifting apart) and two bumps of different
// height: the section at x spans the rails, its bump is the cos^2 blend of
// the ribs' bumps measured in rail distances and scaled to the distance
// at x.
TEST(ShsweepBlend, SectionsScaleWithRailsAndBlendByCosSquared)
{
    struct Case {
        const char *name;
        double r2end_x;
        bool reversed; // rail 2 runs the other way: it is turned first
    } cases[] = {{"parallel", 2.0, false}, {"diverging", 4.0, false}, {"parallel, rail 2 reversed", 2.0, true}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        ShsweepOwned own;
        const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 10}, B0[3] = {2, 0, 0}, B1[3] = {cs.r2end_x, 0, 10};
        NUX_CURVE *r1 = own.add(shsweep_line(A0, A1, 10));
        NUX_CURVE *r2 = own.add(cs.reversed ? shsweep_line(B1, B0, 10) : shsweep_line(B0, B1, 10));
        const double h0 = 1.0, h1 = 3.0;
        NUX_CURVE *ribs[2] = {own.add(shsweep_bump(A1, B1, h1)), own.add(shsweep_bump(A0, B0, h0))};
        int status = -1;
        NUX_SHELL *sh = nux_sh_ribs_2rail(r1, r2, 2, ribs, &status);
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(sh->outer, 0);
        const double D0 = 2.0, D1 = cs.r2end_x;
        for (double x : {0.0, 1.5, 2.5, 5.0, 7.5, 10.0}) {
            SCOPED_TRACE(x);
            const double D = 2.0 + (cs.r2end_x - 2.0) * x / 10.0;
            const double om = shsweep_cos2(x);
            double P1[3], P2[3], M[3];
            ASSERT_TRUE(shsweep_at(sh, x, 1.0, P1));
            ASSERT_TRUE(shsweep_at(sh, x, 2.0, P2));
            ASSERT_TRUE(shsweep_at(sh, x, 1.5, M));
            EXPECT_NEAR(P1[0], 0.0, 1e-3);
            EXPECT_NEAR(P1[2], x, 1e-3);
            EXPECT_NEAR(P2[0], D, 1e-3);
            EXPECT_NEAR(P2[2], x, 1e-3);
            const double bump = 0.5 * D * (om * h0 / D0 + (1.0 - om) * h1 / D1);
            EXPECT_NEAR(M[1], bump, 2e-3 * (1.0 + bump));
            EXPECT_NEAR(M[0], 0.5 * D, 1e-3);
            EXPECT_NEAR(M[2], x, 1e-3);
        }
        nux_delete(&sh);
    }
}

// Closed circles of different radius spanning parallel rails: a tube whose
// sections lie in the planes across the rails and pass through both rails.
TEST(ShsweepBlend, ClosedRibsMakeATubeThroughBothRails)
{
    ShsweepOwned own;
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 10}, B0[3] = {2, 0, 0}, B1[3] = {2, 0, 10};
    const double C0[3] = {1, 0, 0}, C1[3] = {1, std::sqrt(3.0), 10};
    NUX_CURVE *r1 = own.add(shsweep_line(A0, A1, 10));
    NUX_CURVE *r2 = own.add(shsweep_line(B0, B1, 10));
    NUX_CURVE *ribs[2] = {own.add(shsweep_circle(C0, 1.0)), own.add(shsweep_circle(C1, 2.0))};
    int status = -1;
    NUX_SHELL *sh = nux_sh_ribs_2rail(r1, r2, 2, ribs, &status);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(status, 0);
    for (double x : {0.0, 3.0, 10.0})
        for (double v : {1.0, 1.25, 1.5, 2.0, 2.5, 2.75}) {
            SCOPED_TRACE(x * 100 + v);
            double P[3];
            ASSERT_TRUE(shsweep_at(sh, x, v, P));
            EXPECT_NEAR(P[2], x, 1e-3);
            if (v == 1.0) {
                EXPECT_NEAR(P[0], 0.0, 1e-3);
            }
            if (v == 2.0) {
                EXPECT_NEAR(P[0], 2.0, 1e-3);
            }
        }
    // At the ribs the sections are the ribs themselves.
    double P[3];
    ASSERT_TRUE(shsweep_at(sh, 10.0, 2.5, P));
    EXPECT_NEAR(std::hypot(P[0] - C1[0], P[1] - C1[1]), 2.0, 1e-3);
    ASSERT_TRUE(shsweep_at(sh, 0.0, 2.5, P));
    EXPECT_NEAR(std::hypot(P[0] - C0[0], P[1] - C0[1]), 1.0, 1e-3);
    nux_delete(&sh);
}

// One rail and one straight rib starting on it: one face per rail spline,
// and every section keeps the rib's shape (distance from the rail).
TEST(ShsweepOneRail, OpenRibKeepsItsShapeAlongTheRail)
{
    ShsweepOwned own;
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 4}, R[3] = {1, 0, 0};
    NUX_CURVE *r1 = own.add(shsweep_line(A0, A1, 4));
    NUX_CURVE *ribs[1] = {own.add(shsweep_bump(A0, R, 0.0))};
    int status = -1;
    NUX_SHELL *sh = nux_sh_ribs_2rail(r1, nullptr, 1, ribs, &status);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shsweep_faces(sh), r1->nbs * ribs[0]->nbs);
    for (double x : {0.0, 1.3, 4.0})
        for (double s : {0.0, 0.5, 1.0}) {
            double P[3];
            ASSERT_TRUE(shsweep_at(sh, x, 1.0 + s, P));
            EXPECT_NEAR(std::hypot(P[0], P[1]), s, 1e-3);
            EXPECT_NEAR(P[2], x, 1e-3);
        }
    nux_delete(&sh);
}

// Misplaced rails and ribs: null with the status that says why.
TEST(ShsweepStatus, MisplacedRailsAndRibs)
{
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 10}, B0[3] = {2, 0, 0}, B1[3] = {2, 0, 10};
    const double Bperp[3] = {2, 10, 0}, Far0[3] = {5, 5, 10}, Far1[3] = {7, 5, 10};
    struct Case {
        const char *name;
        int expect;
    } cases[] = {{"perpendicular rails", 3}, {"open and closed rail", 1}, {"rib 1 misses rail 2", 2},
                 {"rib 0 misses rail 1", 0}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        ShsweepOwned own;
        NUX_CURVE *r1 = own.add(shsweep_line(A0, A1, 10));
        NUX_CURVE *r2 = nullptr;
        NUX_CURVE *ribs[2] = {own.add(shsweep_bump(A0, B0, 1.0)), own.add(shsweep_bump(A1, B1, 1.0))};
        if (cs.expect == 3) {
            r2 = own.add(shsweep_line(B0, Bperp, 10));
        } else if (cs.expect == 1) {
            const double C[3] = {2, 1, 0};
            r2 = own.add(shsweep_circle(C, 1.0));
        } else if (cs.expect == 2) {
            r2 = own.add(shsweep_line(B0, B1, 10));
            ribs[1] = own.add(shsweep_bump(A1, Far1, 1.0));
        } else {
            r2 = own.add(shsweep_line(B0, B1, 10));
            ribs[0] = own.add(shsweep_bump(Far0, Far1, 1.0));
        }
        int status = -1;
        NUX_SHELL *sh = nux_sh_ribs_2rail(r1, r2, 2, ribs, &status);
        EXPECT_EQ(sh, nullptr);
        EXPECT_EQ(status, cs.expect);
        if (sh)
            nux_delete(&sh);
    }
}

// A rail with a corner between the two ribs: an extra section at the
// corner, and the surfaces of the two spans meet along it.
TEST(ShsweepOneRail, CornerGetsASectionWhereBothSpansMeet)
{
    ShsweepOwned own;
    const double A0[3] = {0, 0, 0}, K[3] = {0, 0, 2}, A1[3] = {0, 2, 2};
    NUX_CURVE *r1 = own.add(shsweep_line(A0, K, 2));
    NUX_CURVE *leg = shsweep_line(K, A1, 2);
    nux_crv_combine(r1, leg);
    nux_delete(&leg);
    ASSERT_EQ(r1->nbs, 2);
    const double E0[3] = {1, 0, 0}, E1[3] = {1, 2, 2};
    NUX_CURVE *ribs[2] = {own.add(shsweep_bump(A0, E0, 0.0)), own.add(shsweep_bump(A1, E1, 0.0))};
    int status = -1;
    NUX_SHELL *sh = nux_sh_ribs_2rail(r1, nullptr, 2, ribs, &status);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(shsweep_faces(sh), 2);
    NUX_FACE *f0 = sh->face0, *f1 = f0->next;
    double d0[4], d1[4];
    ASSERT_EQ(nux_domain(f0->srf, d0), 0);
    ASSERT_EQ(nux_domain(f1->srf, d1), 0);
    if (d0[0] > d1[0])
        std::swap(f0, f1);
    for (double v : {1.0, 1.5, 2.0}) {
        double P[3], Q[3];
        ASSERT_GE(nux_eval2_0(2.0, v, f0->srf, P), 0);
        ASSERT_GE(nux_eval2_0(2.0, v, f1->srf, Q), 0);
        EXPECT_NEAR(std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]), 0.0, 1e-6) << v;
        if (v == 1.0) {
            EXPECT_NEAR(std::hypot(P[0] - K[0], P[1] - K[1], P[2] - K[2]), 0.0, 1e-3);
        }
    }
    // The two faces are twinned along the corner, not given two curves.
    int twins = 0;
    NUX_TEDGE *te = f1->ob->te0;
    do {
        if (te->twin && nux_face_of_te(te->twin) == f0) {
            ++twins;
            EXPECT_TRUE((te->edge == nullptr) != (te->twin->edge == nullptr));
        }
        te = te->next;
    } while (te != f1->ob->te0);
    EXPECT_EQ(twins, 1);
    nux_delete(&sh);
}

// A closed rail and one closed rib: the rib comes round again as the last
// section, and the tube closes on itself (the sections at the rail's
// joints lie on the torus, the last faces are twinned to the first).
TEST(ShsweepOneRail, ClosedRailAndRibMakeATorus)
{
    ShsweepOwned own;
    const double O[3] = {0, 0, 0}, C[3] = {6, 0, 0};
    double Nz[3] = {0, 0, 1}, Ny[3] = {0, 1, 0};
    int err = 0;
    NUX_CURVE *r1 = own.add(nux_crv_bs(nux_bs_cir_CrN(O, 5.0, Nz, 3, &err)));
    NUX_CURVE *ribs[1] = {own.add(nux_crv_bs(nux_bs_cir_CrN(C, 1.0, Ny, 3, &err)))};
    int status = -1;
    NUX_SHELL *sh = nux_sh_ribs_2rail(r1, nullptr, 1, ribs, &status);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(status, 0);
    NUX_FACE *f = sh->face0;
    do {
        double d[4];
        ASSERT_EQ(nux_domain(f->srf, d), 0);
        for (int i = 0; i <= 4; i += 4)
            for (int j = 0; j <= 4; ++j) {
                double P[3];
                ASSERT_GE(nux_eval2_0(d[0] + (d[2] - d[0]) * i / 4, d[1] + (d[3] - d[1]) * j / 4, f->srf, P), 0);
                const double rho = std::hypot(P[0], P[1]) - 6.0;
                EXPECT_NEAR(std::hypot(rho, P[2]), 1.0, 1e-6);
            }
        NUX_TEDGE *te = f->ob->te0;
        do {
            EXPECT_NE(te->twin, nullptr);
            te = te->next;
        } while (te != f->ob->te0);
        f = f->next;
    } while (f != sh->face0);
    nux_delete(&sh);
}

// The tube round a circular rail is exact where the rib meets the rail (on
// both sides of its seam) and at the rail's joints; between them each patch
// follows the rail's spans as
// a polynomial in the rail direction, so its distance from the torus falls
// with the third power of the span length when the rail gets more knots.
TEST(ShsweepOneRail, TubeRoundACircleConvergesWithTheRailsSpans)
{
    double worst[3] = {0, 0, 0};
    const int splits[3] = {1, 2, 4};
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(splits[q]);
        ShsweepOwned own;
        const double O[3] = {0, 0, 0}, C[3] = {6, 0, 0};
        double Nz[3] = {0, 0, 1}, Ny[3] = {0, 1, 0};
        int err = 0;
        NUX_SPLINE *rbs = nux_bs_cir_CrN(O, 5.0, Nz, 3, &err);
        ASSERT_NE(rbs, nullptr);
        double d[2];
        ASSERT_EQ(nux_domain(rbs, d), 0);
        std::vector<double> knots;
        for (NUX_CNODE *nd = rbs->node0; nd != rbs->noden; nd = nd->next)
            if (*nd->next->t > *nd->t)
                for (int k = 1; k < splits[q]; ++k)
                    knots.push_back(*nd->t + (*nd->next->t - *nd->t) * k / splits[q]);
        for (double x : knots)
            nux_bs_add_kn(x, 1, rbs);
        NUX_CURVE *r1 = own.add(nux_crv_bs(rbs));
        NUX_CURVE *ribs[1] = {own.add(nux_crv_bs(nux_bs_cir_CrN(C, 1.0, Ny, 3, &err)))};
        int status = -1;
        NUX_SHELL *sh = nux_sh_ribs_2rail(r1, nullptr, 1, ribs, &status);
        ASSERT_NE(sh, nullptr);
        NUX_FACE *f = sh->face0;
        do {
            double fd[4];
            ASSERT_EQ(nux_domain(f->srf, fd), 0);
            for (int i = 0; i <= 24; ++i)
                for (int j = 0; j <= 8; ++j) {
                    const double v = fd[1] + (fd[3] - fd[1]) * j / 8;
                    double P[3];
                    ASSERT_GE(nux_eval2_0(fd[0] + (fd[2] - fd[0]) * i / 24, v, f->srf, P), 0);
                    const double dev = std::fabs(std::hypot(std::hypot(P[0], P[1]) - 6.0, P[2]) - 1.0);
                    worst[q] = std::max(worst[q], dev);
                    // On the rail: where the rib leaves it (1) and where it
                    // comes back (2), the two sides of the tube's seam.
                    if (std::fabs(v - 1.0) < 1e-12 || std::fabs(v - 2.0) < 1e-12) {
                        EXPECT_LT(dev, 1e-9) << v;
                    }
                }
            f = f->next;
        } while (f != sh->face0);
        nux_delete(&sh);
    }
    EXPECT_GT(worst[0], 1e-3);
    EXPECT_LT(worst[1], worst[0] / 5);
    EXPECT_LT(worst[2], worst[1] / 5);
}
