// Oracle: volumes of box and sphere booleans against OpenCASCADE's
// BRepAlgoAPI_Fuse, Common and Cut measured with BRepGProp, on the same
// solids.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "nux_shboolTestUtil.h"

#ifdef KR_HAVE_OCCT_BOOL
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GProp_GProps.hxx>
#include <gp_Pnt.hxx>

namespace {

// Adaptive integration where asked: the default Gauss rule is too coarse
// on trimmed spheres for a 1e-6 comparison.
double occt_volume(const TopoDS_Shape& s, double eps = 0.0)
{
    GProp_GProps p;
    // A positive eps is the relative error asked of the adaptive integration; the default 0 takes
    // the fixed Gauss rule, which the box tests use since planar faces need no refinement.
    if (eps > 0.0)
        BRepGProp::VolumeProperties(s, p, eps);
    else
        BRepGProp::VolumeProperties(s, p);
    // With no density attached, the mass of volume properties is the volume itself.
    return p.Mass();
}

// Compares the three operations on twenty pseudo-random boxes against the unit cube. A null result
// is accepted here, but only with err 0 and only where the common volume shows that the two walls
// need not cross.
TEST(NuxShboolOcct, BoxVolumesMatchOpenCascade)
{
    nux_init();
    unsigned seed = 777u;
    // The fixed seed and the wrapping unsigned arithmetic repeat the same boxes on each run. Bits
    // 8 to 23 of the state are scaled to 0 through 1, both ends included. One more or one fewer
    // draw changes the boxes that follow.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    int cut = 0;
    for (int k = 0; k < 20; ++k) {
        // Braced initialisers evaluate left to right, so the draws go to x, y, z in that order.
        // Offsets run from -0.9 to 0.9 and sizes from 0.5 to 1.5: offset -0.9 with size 0.5 ends
        // at -0.4, clear of the cube, while -0.2 with 1.4 spans it.
        const double o[3] = {-0.9 + 1.8 * next(), -0.9 + 1.8 * next(), -0.9 + 1.8 * next()};
        const double s[3] = {0.5 + next(), 0.5 + next(), 0.5 + next()};
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        const double lo2[3] = {o[0], o[1], o[2]}, hi2[3] = {o[0] + s[0], o[1] + s[1], o[2] + s[2]};
        const TopoDS_Shape A = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape();
        const TopoDS_Shape B = BRepPrimAPI_MakeBox(gp_Pnt(o[0], o[1], o[2]), s[0], s[1], s[2]).Shape();
        // Indexed by op, so the order union, intersection, difference must match ops below. Cut
        // takes B from A, as nux_sh_diff(a, b) does.
        const double want[3] = {occt_volume(BRepAlgoAPI_Fuse(A, B).Shape()),
                                occt_volume(BRepAlgoAPI_Common(A, B).Shape()),
                                occt_volume(BRepAlgoAPI_Cut(A, B).Shape())};
        NUX_SHELL* (*ops[3])(NUX_SHELL*, NUX_SHELL*, double, int*) = {nux_sh_union, nux_sh_intsect,
                                                                      nux_sh_diff};
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << "case " << k << " op " << op << " at " << o[0] << " " << o[1]
                                            << " " << o[2] << " size " << s[0] << " " << s[1] << " " << s[2]);
            // Operands are built anew for each operation, so none receives shells that an earlier
            // one has worked on.
            NUX_SHELL *a = nuxshbooltest::box(lo, hi), *b = nuxshbooltest::box(lo2, hi2);
            int err = 0;
            NUX_SHELL* r = ops[op](a, b, 1e-6, &err);
            EXPECT_EQ(err, 0);
            if (r) {
                // Counts results, not pairs: a pair adds up to three, so the 30 asked for at the
                // end takes at least ten pairs. Without that floor the test could pass on null
                // results alone.
                ++cut;
                EXPECT_NEAR(nuxshbooltest::volume(r), want[op], 1e-6 * want[op]);
                nux_delete(&r);
            } else {
                // nothing cut: the boxes are apart or one holds the other
                const double common = want[1], vb = s[0] * s[1] * s[2];
                // The intersection volume tells the cases apart for all three operations: near 0
                // the boxes are apart, 1 puts the cube inside B, and vb puts B inside the cube, as
                // with offsets 0.2 and sizes 0.5, where both are 0.125.
                EXPECT_TRUE(common < 1e-12 || std::fabs(common - 1.0) < 1e-9 ||
                            std::fabs(common - vb) < 1e-9);
            }
            nux_delete(&a);
            nux_delete(&b);
        }
    }
    EXPECT_GE(cut, 30) << "most pairs overlap";
}

// The sphere pairs: the intersection circle across both seams, by a pole,
// inside both faces, and with unequal radii.
TEST(NuxShboolOcct, SphereVolumesMatchOpenCascade)
{
    nux_init();
    // Centre and radius of the second sphere; the first is the unit sphere at the origin. In each
    // row the centre distance lies between |1 - r1| and 1 + r1, so the surfaces cross: the fourth
    // has 0.73 between 0.4 and 1.6. A new row must keep this, since a null result fails below.
    const struct {
        double c[3], r1;
    } cases[] = {
        {{0.6, 0.3, 0.4}, 1}, {{0.2, 0.1, 0.9}, 1},     {{1, 0, 0}, 1},
        {{0.7, 0.2, 0}, 0.6}, {{0.4, 0.9, -0.3}, 1.4}, {{-0.9, 0.6, -0.5}, 0.8},
    };
    const double O[3] = {0, 0, 0};
    NUX_SHELL* (*ops[3])(NUX_SHELL*, NUX_SHELL*, double, int*) = {nux_sh_union, nux_sh_intsect,
                                                                  nux_sh_diff};
    for (const auto& k : cases) {
        const TopoDS_Shape A = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 1.0).Shape();
        const TopoDS_Shape B = BRepPrimAPI_MakeSphere(gp_Pnt(k.c[0], k.c[1], k.c[2]), k.r1).Shape();
        // The operations are kept as objects so that their error state can be asked before their
        // shapes are measured.
        BRepAlgoAPI_Fuse fu(A, B);
        BRepAlgoAPI_Common co(A, B);
        BRepAlgoAPI_Cut cu(A, B);
        ASSERT_FALSE(fu.HasErrors() || co.HasErrors() || cu.HasErrors());
        const double want[3] = {occt_volume(fu.Shape(), 1e-9), occt_volume(co.Shape(), 1e-9),
                                occt_volume(cu.Shape(), 1e-9)};
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << k.c[0] << " " << k.c[1] << " " << k.c[2] << " r " << k.r1
                                            << " op " << op);
            NUX_SHELL *a = nuxshbooltest::sphere(O, 1.0), *b = nuxshbooltest::sphere(k.c, k.r1);
            int err = 0;
            NUX_SHELL* r = ops[op](a, b, 1e-6, &err);
            // Stops the test here, as the volume below needs a shell.
            ASSERT_NE(r, nullptr) << "err " << err;
            EXPECT_EQ(err, 0);
            EXPECT_NEAR(nuxshbooltest::volume(r, 1e-8), want[op], 1e-6 * want[op]);
            nux_delete(&r);
            nux_delete(&a);
            nux_delete(&b);
        }
    }
}

// At the fitting tolerance 0.01, spheres whose intersection circle passes
// 0.0025 from the smaller one's pole, across its seam: each operation
// gives a shell within the fit of OpenCASCADE's volume.
TEST(NuxShboolOcct, SpheresCutNearAPoleAtTheFittingTolerance)
{
    nux_init();
    // The centres are 2.82 apart, between the radii's difference 1.97 and sum 3.68, so the
    // surfaces cross and each operation must give a shell. Rounding these values would shift the
    // circle against the pole.
    const double r0 = 0.85307511687278748, r1 = 2.8249517381191254;
    const double c0[3] = {1.4530239105224609, -1.6143028736114502, 1.2776355743408203};
    const double c1[3] = {1.8704110443528186, -4.0536964784150893, -0.076330551353230858};
    const TopoDS_Shape A = BRepPrimAPI_MakeSphere(gp_Pnt(c0[0], c0[1], c0[2]), r0).Shape();
    const TopoDS_Shape B = BRepPrimAPI_MakeSphere(gp_Pnt(c1[0], c1[1], c1[2]), r1).Shape();
    const double want[3] = {occt_volume(BRepAlgoAPI_Fuse(A, B).Shape(), 1e-9),
                            occt_volume(BRepAlgoAPI_Common(A, B).Shape(), 1e-9),
                            occt_volume(BRepAlgoAPI_Cut(A, B).Shape(), 1e-9)};
    NUX_SHELL* (*ops[3])(NUX_SHELL*, NUX_SHELL*, double, int*) = {nux_sh_union, nux_sh_intsect, nux_sh_diff};
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(testing::Message() << "op " << op);
        NUX_SHELL *a = nuxshbooltest::sphere(c0, r0), *b = nuxshbooltest::sphere(c1, r1);
        int err = 0;
        NUX_SHELL* r = ops[op](a, b, 0.01, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(nux_check(r), 0);
        // The allowance is relative and wider than the 1e-6 used elsewhere, to suit the 0.01 fit:
        // about 0.19 on the union, but under 0.0053 on the intersection, which cannot exceed the
        // small sphere's 2.6.
        EXPECT_NEAR(nuxshbooltest::volume(r, 1e-9), want[op], 2e-3 * want[op]);
        nux_delete(&r);
        nux_delete(&a);
        nux_delete(&b);
    }
}

// The boxes of opposed_wall_pairs, both orders: every shell made has
// OpenCASCADE's volume.
TEST(NuxShboolOcct, OpposedWallVolumesMatchOpenCascade)
{
    nux_init();
    for (const nuxshbooltest::OpposedWallPair& q : nuxshbooltest::opposed_wall_pairs()) {
        const TopoDS_Shape A = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape();
        // MakeBox takes a corner and edge lengths, hence hi minus lo.
        const TopoDS_Shape B = BRepPrimAPI_MakeBox(gp_Pnt(q.lo[0], q.lo[1], q.lo[2]), q.hi[0] - q.lo[0],
                                                   q.hi[1] - q.lo[1], q.hi[2] - q.lo[2])
                                   .Shape();
        for (int order = 0; order < 2; ++order) {
            // Order 1 swaps the operands, which changes only the difference's expected volume: B
            // minus A in place of A minus B. It must agree with the meaning of order in
            // opposed_wall_run.
            const TopoDS_Shape &X = order ? B : A, &Y = order ? A : B;
            const double want[3] = {occt_volume(BRepAlgoAPI_Fuse(X, Y).Shape()),
                                    occt_volume(BRepAlgoAPI_Common(X, Y).Shape()),
                                    occt_volume(BRepAlgoAPI_Cut(X, Y).Shape())};
            for (int op = 0; op < 3; ++op) {
                // Combinations not marked as made are skipped without any check; for the others a
                // null result is a failure.
                if (!q.made[order][op])
                    continue;
                SCOPED_TRACE(testing::Message() << "B " << q.lo[0] << " " << q.lo[1] << " " << q.lo[2] << " order "
                                                << order << " op " << op);
                int err = 0;
                NUX_SHELL* r = nuxshbooltest::opposed_wall_run(q, order, op, &err);
                EXPECT_EQ(err, 0);
                EXPECT_NE(r, nullptr);
                if (r) {
                    EXPECT_NEAR(nuxshbooltest::volume(r), want[op], 1e-6 * want[op]);
                    nux_delete(&r);
                }
            }
        }
    }
}

} // namespace
#endif // KR_HAVE_OCCT_BOOL
