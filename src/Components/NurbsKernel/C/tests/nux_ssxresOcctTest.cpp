// The general surface/surface road (trees, edge/patch gathering, common
// normals and edge crossings distributed, resolution and fitting) on
// crossing bicubic patches agrees with OpenCASCADE's surface intersector:
// as many branches, every sampled point of the kernel's curves lies on one
// of its lines and, by its projections, on both surfaces (64-bit tests only: OpenCASCADE is the oracle here,
// never linked into the kernel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxfitTestUtil.h"
#include "nux_ssxTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>

namespace {

using nuxtest::HeldSrf;

struct SsxResOcct : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using SsxresOcctFill = std::function<void(int, int, double *)>;

Handle(Geom_BezierSurface) ssxres_occt_srf(const SsxresOcctFill &f)
{
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double P[3];
            f(i, j, P);
            poles.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    return new Geom_BezierSurface(poles);
}

TEST_F(SsxResOcct, CrossingBicubicsAgreeWithTheOracle)
{
    // A: a gentle wave over the unit square; each B crosses it in one
    // branch from edge to edge.
    const SsxresOcctFill a = [](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.08 * ((i == 1 || i == 2) ? 1 : 0) * (j == 1 ? 1 : -1);
    };
    const SsxresOcctFill bs[] = {
        [](int i, int j, double *P) {
            P[0] = 0.1 + 0.8 * j / 3.0, P[1] = i / 3.0, P[2] = -0.3 + 0.5 * (i / 3.0) + 0.1 * (j == 1);
        },
        // Tilted across A's wave: the branch is split into short runs.
        [](int i, int j, double *P) {
            P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.6 * (i / 3.0 - 0.5) + 0.05 * (j == 2);
        },
    };
    for (const SsxresOcctFill &b : bs) {
        nuxtest::ssx_drain_stores();
        HeldSrf A(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, a)), B(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, b));
        const double ftol = 1e-4;
        NUX_XSS_HSPSP hs;
        NUX_XSS_HEADER hseg{};
        int n = 0;
        ASSERT_EQ(nuxtest::ssxfit_road(A.s, B.s, ftol, 1e-6, &hs, &hseg, &n), 0);

        Handle(Geom_BezierSurface) oa = ssxres_occt_srf(a), ob = ssxres_occt_srf(b);
        GeomAPI_IntSS oracle(oa, ob, 1e-7);
        ASSERT_TRUE(oracle.IsDone());
        EXPECT_EQ(n, oracle.NbLines());
        double worst = 0.0, off = 0.0;
        for (NUX_CSEG *c : nuxtest::ring_vec(hseg.cseg0)) {
            NUX_CURVE *crv = static_cast<NUX_CURVE *>(c->crv);
            ASSERT_NE(crv, nullptr);
            NUX_SPLINE *s = crv->bs0;
            do {
                double d[4] = {0, 0, 0, 0};
                ASSERT_EQ(nux_domain(s, d), 0);
                for (int k = 0; k <= 20; ++k) {
                    double P[3];
                    nux_eval_bs_0(d[0] + (d[1] - d[0]) * k / 20.0, s, P);
                    double best = 1e300;
                    for (int l = 1; l <= oracle.NbLines(); ++l) {
                        GeomAPI_ProjectPointOnCurve proj(gp_Pnt(P[0], P[1], P[2]), oracle.Line(l));
                        if (proj.NbPoints() > 0)
                            best = std::min(best, proj.LowerDistance());
                    }
                    worst = std::max(worst, best);
                    // Both surfaces, by the oracle's projections.
                    for (const Handle(Geom_BezierSurface) &o : {oa, ob}) {
                        GeomAPI_ProjectPointOnSurf ps(gp_Pnt(P[0], P[1], P[2]), o);
                        if (ps.NbPoints() > 0)
                            off = std::max(off, ps.LowerDistance());
                    }
                }
                s = s->next;
            } while (s && s != crv->bs0);
        }
        EXPECT_LT(worst, 1e-3);
        EXPECT_LT(off, ftol);
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
    }
}

} // namespace
#endif
