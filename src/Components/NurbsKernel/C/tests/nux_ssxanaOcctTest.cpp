// Circles, lines and ellipses of analytic surface pairs agree with
// OpenCASCADE's closed-form quadric intersector on the same shapes: every
// sampled point of the kernel's curves lies on one of its solutions
// (64-bit tests only: OpenCASCADE is the oracle here, never linked into
// the kernel).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_srfTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <ElCLib.hxx>
#include <IntAna_QuadQuadGeo.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Elips.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>

namespace {

using nuxtest::HeldSrf;

struct SsxAnaOcct : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Small deterministic generator for the case tables.
struct SsxOcctRng {
    uint32_t s = 12345u;
    double next(double lo, double hi)
    {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * (double)(s >> 8) / 16777216.0;
    }
};

// Distance of P from the nearest solution of the oracle.
double ssxocct_dist(const IntAna_QuadQuadGeo &q, const gp_Pnt &P)
{
    double best = 1e300;
    for (int i = 1; i <= q.NbSolutions(); ++i) {
        switch (q.TypeInter()) {
        case IntAna_Circle:
            best = std::min(best, q.Circle(i).Distance(P));
            break;
        case IntAna_Line:
            best = std::min(best, q.Line(i).Distance(P));
            break;
        case IntAna_Ellipse: {
            const gp_Elips e = q.Ellipse(i);
            best = std::min(best, ElCLib::Value(ElCLib::Parameter(e, P), e).Distance(P));
            break;
        }
        default:
            break;
        }
    }
    return best;
}

// Runs the kernel's analytic road; every sampled curve point must lie on
// an oracle solution. Returns the number of samples checked.
int ssxocct_compare(NUX_SURFACE *A, NUX_SURFACE *B, const IntAna_QuadQuadGeo &q)
{
    EXPECT_TRUE(q.IsDone());
    // Configurations outside the oracle's closed forms are not compared.
    if (q.TypeInter() == IntAna_NoGeometricSolution)
        return 0;
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(A, B, nullptr, nullptr, nullptr, 1e-5);
    int st = 0;
    EXPECT_NE(nux_xss_spec(h, NUX_tol_dist, &st), 0);
    int samples = 0;
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
    for (NUX_CRVS *c = l->crvs0; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        NUX_SPLINE *bs = crv->bs0;
        do {
            const double t0 = *bs->node0->t, t1 = *bs->noden->t;
            for (int i = 0; i <= 16; ++i) {
                double P[4];
                nux_eval_bs_0(t0 + (t1 - t0) * i / 16.0, bs, P);
                EXPECT_LT(ssxocct_dist(q, gp_Pnt(P[0], P[1], P[2])), 1e-6);
                ++samples;
            }
            bs = bs->next;
        } while (bs && bs != crv->bs0);
    }
    nux_db_ssxh(&h);
    // Where the oracle finds curves the kernel must find some too.
    if (q.NbSolutions() > 0 && q.TypeInter() != IntAna_Point && q.TypeInter() != IntAna_Empty) {
        EXPECT_GT(samples, 0);
    }
    return samples;
}

gp_Dir ssxocct_dir(const double *d) { return gp_Dir(d[0], d[1], d[2]); }
gp_Pnt ssxocct_pnt(const double *p) { return gp_Pnt(p[0], p[1], p[2]); }

// A plane patch of side 8 about C with unit normal n.
NUX_SURFACE *ssxocct_plane(const double *C, const double *n, gp_Pln &pln)
{
    const gp_Ax3 ax(ssxocct_pnt(C), ssxocct_dir(n));
    const gp_Dir X = ax.XDirection(), Y = ax.YDirection();
    const double P0[3] = {C[0] - 4 * X.X() - 4 * Y.X(), C[1] - 4 * X.Y() - 4 * Y.Y(), C[2] - 4 * X.Z() - 4 * Y.Z()};
    const double P1[3] = {P0[0] + 8 * X.X(), P0[1] + 8 * X.Y(), P0[2] + 8 * X.Z()};
    const double P2[3] = {P0[0] + 8 * Y.X(), P0[1] + 8 * Y.Y(), P0[2] + 8 * Y.Z()};
    pln = gp_Pln(ax);
    return nux_srf_pln(P0, P1, P2);
}

void ssxocct_unit(double *d)
{
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k)
        d[k] /= l;
}

TEST_F(SsxAnaOcct, SphereAndCylinderPairs)
{
    SsxOcctRng rng;
    int samples = 0;
    for (int rep = 0; rep < 6; ++rep) {
        int st = 0;
        const double C[3] = {rng.next(-1, 1), rng.next(-1, 1), rng.next(-1, 1)};
        const double r = rng.next(0.8, 2.0);
        HeldSrf sph(nux_srf_sph(C, r, &st));
        const gp_Sphere gs(gp_Ax3(ssxocct_pnt(C), gp_Dir(1, 0, 0)), r);
        // Plane at a random distance below the radius.
        double n[3] = {rng.next(-1, 1), rng.next(-1, 1), rng.next(0.2, 1)};
        ssxocct_unit(n);
        const double d = rng.next(-0.8, 0.8) * r;
        const double O[3] = {C[0] + d * n[0], C[1] + d * n[1], C[2] + d * n[2]};
        gp_Pln gp;
        HeldSrf pln(ssxocct_plane(O, n, gp));
        samples += ssxocct_compare(sph.s, pln.s, IntAna_QuadQuadGeo(gp, gs));
        // A second sphere crossing the first.
        const double C2[3] = {C[0] + rng.next(0.3, 1.0) * r, C[1] + rng.next(-0.5, 0.5), C[2]};
        const double r2 = rng.next(0.8, 1.5);
        HeldSrf sph2(nux_srf_sph(C2, r2, &st));
        const gp_Sphere gs2(gp_Ax3(ssxocct_pnt(C2), gp_Dir(1, 0, 0)), r2);
        samples += ssxocct_compare(sph.s, sph2.s, IntAna_QuadQuadGeo(gs, gs2, 1e-9));
        // A cylinder on the sphere's axis line through its centre, thinner than it.
        double D[3] = {rng.next(-1, 1), rng.next(-1, 1), rng.next(0.2, 1)};
        ssxocct_unit(D);
        const double rc = rng.next(0.3, 0.7) * r;
        const double a[3] = {C[0] - 3 * D[0], C[1] - 3 * D[1], C[2] - 3 * D[2]},
                     b[3] = {C[0] + 3 * D[0], C[1] + 3 * D[1], C[2] + 3 * D[2]};
        HeldSrf cyl(nux_srf_cyl(a, b, rc, &st));
        const gp_Cylinder gc(gp_Ax3(ssxocct_pnt(a), ssxocct_dir(D)), rc);
        samples += ssxocct_compare(cyl.s, sph.s, IntAna_QuadQuadGeo(gc, gs, 1e-9));
    }
    EXPECT_GT(samples, 0);
}

TEST_F(SsxAnaOcct, PlaneCylinderConeAndCylinderPairs)
{
    SsxOcctRng rng;
    rng.s = 777u;
    int samples = 0;
    for (int rep = 0; rep < 6; ++rep) {
        int st = 0;
        double D[3] = {rng.next(-0.3, 0.3), rng.next(-0.3, 0.3), 1};
        ssxocct_unit(D);
        const double a[3] = {rng.next(-0.5, 0.5), rng.next(-0.5, 0.5), -2};
        const double b[3] = {a[0] + 4 * D[0], a[1] + 4 * D[1], a[2] + 4 * D[2]};
        const double r = rng.next(0.5, 1.5);
        HeldSrf cyl(nux_srf_cyl(a, b, r, &st));
        const gp_Cylinder gc(gp_Ax3(ssxocct_pnt(a), ssxocct_dir(D)), r);
        // A plane across the axis, tilted: a circle or an ellipse.
        double n[3] = {rng.next(-0.4, 0.4), rng.next(-0.4, 0.4), 1};
        ssxocct_unit(n);
        const double O[3] = {a[0] + 2 * D[0], a[1] + 2 * D[1], a[2] + 2 * D[2]};
        gp_Pln gp;
        HeldSrf pln(ssxocct_plane(O, n, gp));
        samples += ssxocct_compare(pln.s, cyl.s, IntAna_QuadQuadGeo(gp, gc, 1e-12, 1e-9));
        // A parallel cylinder offset by less than the sum of the radii: two lines.
        const double off = rng.next(0.3, 0.9) * r;
        double side[3] = {D[1], -D[0], 0};
        ssxocct_unit(side);
        const double a2[3] = {a[0] + off * side[0], a[1] + off * side[1], a[2] + off * side[2]};
        const double b2[3] = {b[0] + off * side[0], b[1] + off * side[1], b[2] + off * side[2]};
        HeldSrf cyl2(nux_srf_cyl(a2, b2, r, &st));
        const gp_Cylinder gc2(gp_Ax3(ssxocct_pnt(a2), ssxocct_dir(D)), r);
        samples += ssxocct_compare(cyl.s, cyl2.s, IntAna_QuadQuadGeo(gc, gc2, 1e-9));
        // A cone across a plane: a circle or an ellipse.
        const double r0 = rng.next(0.2, 0.5), r1 = r0 + rng.next(0.5, 1.0);
        HeldSrf cne(nux_srf_cne(a, b, r0, r1, &st));
        const double half = std::atan((r1 - r0) / 4.0);
        const gp_Cone gk(gp_Ax3(ssxocct_pnt(a), ssxocct_dir(D)), half, r0);
        samples += ssxocct_compare(cne.s, pln.s, IntAna_QuadQuadGeo(gp, gk, 1e-12, 1e-9));
    }
    EXPECT_GT(samples, 0);
}

} // namespace
#endif
