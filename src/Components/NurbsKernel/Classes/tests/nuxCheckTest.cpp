// Lenient checks with their failure path, ring repair, trimming-curve
// clean-up and the normal flip of shells.
#include <cmath>
#include <string>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCheck.h"
#include "nuxClassTestUtil.h"

using namespace krNUX;
using nuxclass::KernelTest;
using nuxtest::make_spline;
using nuxtest::Spline;

namespace {

// Builds small kernel objects by hand, gives them one wrong flag, broken link or small gap, and
// looks at what the krNUX helpers report or leave behind. Where a fault should be forgiven, the
// kernel's own ::nux_check is mostly run first to show that it does report it. Topology is put
// together from the curves up, and deleting the outermost object at the end releases what hangs
// below it. The tests depend on the kernel setup that the fixture does before each of them.
class Checks : public KernelTest {};

// Four plane points over clamped knots make one Bezier span. The form is written afterwards and
// unverified, so a caller can set a flag that contradicts the points.
NUX_SPLINE* cubic(const std::vector<double>& pts, int form)
{
    NUX_SPLINE* bs = make_spline(3, {0, 0, 0, 1, 1, 1}, pts, 2, false);
    bs->form = form;
    return bs;
}

// A straight trimming curve of degree 1. The returned curve owns its spline, so deleting the curve
// or the edge that holds it is enough.
NUX_CURVE* pcurve(double x0, double y0, double x1, double y1)
{
    return nux_crv_bs(make_spline(1, {0, 1}, {x0, y0, x1, y1}, 2, false));
}

} // namespace

TEST_F(Checks, FormMessagesForgivenWhereTheyDoNoHarm)
{
    // Closed flag on a curve of no size.
    Spline dot(cubic({1, 1, 1, 1, 1, 1, 1, 1}, 1));
    EXPECT_EQ(nux_check(dot.get(), nullptr), 0);
    // Open flag on a loop whose ends meet.
    Spline loop(cubic({0, 0, 2, 0, 2, 2, 0, 0}, 0));
    // Code 27 is the wrong form flag. First and last point are both (0, 0), so the kernel insists
    // on a closed flag while the lenient check lets the open one pass.
    EXPECT_EQ(::nux_check(loop.get()), 27);
    EXPECT_EQ(nux_check(loop.get(), nullptr), 0);
    // Periodic flag on an open curve stays wrong.
    Spline open(cubic({0, 0, 1, 0, 2, 1, 3, 3}, 2));
    // The ends (0, 0) and (3, 3) lie apart, so no leniency applies and both checks must give the
    // same code.
    EXPECT_EQ(::nux_check(open.get()), 27);
    EXPECT_EQ(nux_check(open.get(), nullptr), 27);
}

TEST_F(Checks, KinksAreForgivenAndTheSwitchesRestored)
{
    // A quadratic with a double knot and a corner there.
    Spline kink(make_spline(2, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 0, 2, 0, 2, 1, 2, 2}, 2, false));
    // The double knot at 1 equals the degree, so the curve passes through (2, 0) and turns there
    // from the x to the y direction.
    kink->form = 0;
    ASSERT_EQ(::nux_check(kink.get()), 31);
    // The lenient check has to relax kernel-wide switches while it runs. Their values are read
    // first because a switch left changed would weaken later checks elsewhere.
    const int srf = nux_o_check_srf_kinks_allowed(), edge = nux_o_check_edge_kinks_allowed();
    const int tol = nux_o_check_edge_srf_tolerance_allowed();
    EXPECT_EQ(nux_check(kink.get(), nullptr), 0);
    EXPECT_EQ(nux_o_check_srf_kinks_allowed(), srf);
    EXPECT_EQ(nux_o_check_edge_kinks_allowed(), edge);
    // A counter at zero stays at zero.
    EXPECT_EQ(nux_o_check_edge_srf_tolerance_allowed(), tol);
    // The holder gives up the spline to the curve, which frees it in nux_delete. The check must
    // now forgive the same kink one level down.
    NUX_CURVE* crv = nux_crv_bs(kink.release());
    EXPECT_EQ(nux_check(crv, nullptr), 0);
    EXPECT_EQ(nux_bs_check_kinks_forbidden(), 1);
    nux_delete(&crv);
}

TEST_F(Checks, InfoKeepsThePathToTheFirstFailure)
{
    NUX_CURVE* crv = nux_crv_bs(cubic({0, 0, 1, 0, 2, 1, 3, 3}, 2));
    nuxCheckInfo info;
    const int r = nux_check(crv, &info);
    EXPECT_NE(r, 0);
    // One entry for the curve and one for the spline inside it, outermost first. The entries are
    // indexed below, hence the assertion.
    ASSERT_EQ(info.entries.size(), 2);
    EXPECT_TRUE(info.failed);
    EXPECT_EQ(info.entries[0].object, static_cast<void*>(crv));
    EXPECT_EQ(info.entries[1].code, 27);
    EXPECT_STREQ(info.entries[1].message, "27: an incorrect ->form flag");
    testing::internal::CaptureStdout();
    info.print();
    const std::string out = testing::internal::GetCapturedStdout();
    // Indentation grows by one blank per level: one before the curve, two before the spline.
    EXPECT_NE(out.find(" In NUX_CURVE ("), std::string::npos);
    EXPECT_NE(out.find("\n  In NUX_SPLINE ("), std::string::npos);
    EXPECT_NE(out.find("  error(27) 27: an incorrect ->form flag\n"), std::string::npos);
    // The callbacks are gone again.
    nuxCheckInfo other;
    ::nux_check(crv);
    // The check just made fails on the same curve, so an entry here would mean that a nuxCheckInfo
    // listens outside the nux_check call it was passed to.
    EXPECT_EQ(other.entries.size(), 0);
    nux_delete(&crv);
}

TEST_F(Checks, DeepPathsPrintWithoutLimit)
{
    nuxCheckInfo info;
    for (int i = 0; i < 200; ++i)
        info.preCheck(nullptr);
    // The result is recorded in the innermost entry, number 199, and the negative code gets a text
    // of its own.
    info.postCheck(nullptr, -3);
    EXPECT_EQ(std::string(info.entries[199].message), "class record problem");
    testing::internal::CaptureStdout();
    info.print();
    const std::string out = testing::internal::GetCapturedStdout();
    // Entry i is indented by i + 1 blanks, so the last of 200 needs the full 200; a line buffer of
    // limited length would cut it.
    EXPECT_NE(out.find(std::string(200, ' ') + "In "), std::string::npos);
}

TEST_F(Checks, LoopFixClosesRingsReadWithoutLinks)
{
    NUX_FACE* f = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
    NUX_SHELL* sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
    f->next = f->prev = nullptr;
    NUX_TEDGE* a = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 0, pcurve(0, 0, 1, 0), 0, nullptr);
    NUX_TEDGE* b = nux_bld_te(nullptr, a, nullptr, nullptr, 0, 0, -1, 0, pcurve(1, 0, 0, 0), 0, nullptr);
    f->ob = nux_bld_bnd(nullptr, nullptr, f, 0, a);
    // Only the links across the seam are cut. a->next and b->prev still join the two edges, so the
    // chain can be followed to its far end and closed.
    b->next = nullptr;
    a->prev = nullptr;
    nuxPtrLoopFix(sh);
    EXPECT_EQ(f->next, f);
    EXPECT_EQ(f->prev, f);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->prev, b);
    EXPECT_EQ(f->ob->next, f->ob);
    // A null shell must be accepted; the cast picks the overload.
    nuxPtrLoopFix(static_cast<nux_shell*>(nullptr));
    nux_delete(&sh);
}

TEST_F(Checks, CleanupMakesTrimmingCurvesMeet)
{
    NUX_TEDGE* a = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 0, pcurve(0, 0, 1, 0), 0, nullptr);
    // This curve starts 1e-9 off the end of a in both coordinates and ends 1e-9 above its start,
    // so both joints of the ring have a gap.
    NUX_TEDGE* b =
        nux_bld_te(nullptr, a, nullptr, nullptr, 0, 0, -1, 0, pcurve(1 + 1e-9, 1e-9, 0, 1e-9), 0, nullptr);
    NUX_BOUNDARY* bnd = nux_bld_bnd(nullptr, nullptr, nullptr, 0, a);
    NUX_FACE* f = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, bnd);
    nuxCleanupFace(f);
    auto last = [](void* crv) {
        NUX_CNODE* n = static_cast<NUX_CURVE*>(crv)->bs0->noden;
        return n->Pw;
    };
    auto first = [](void* crv) { return static_cast<NUX_CURVE*>(crv)->bs0->node0->Pw; };
    // Exact equality is asked for: the end points must become the same numbers, not merely lie
    // within a tolerance.
    EXPECT_EQ(last(a->pedge)[0], first(b->pedge)[0]);
    EXPECT_EQ(last(a->pedge)[1], first(b->pedge)[1]);
    EXPECT_EQ(last(b->pedge)[1], first(a->pedge)[1]);
    nux_delete(&f);
}

TEST_F(Checks, FlipWithoutTranspositionReportsNothingFlipped)
{
    // The flags 1, 0, 1 give the walk faces that ask for a flip, yet none of them has a surface
    // that could be transposed.
    NUX_FACE* f1 = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr);
    NUX_FACE* f2 = nux_bld_face(nullptr, f1, nullptr, nullptr, 0, 0, nullptr);
    NUX_FACE* f3 = nux_bld_face(nullptr, f2, nullptr, nullptr, 1, 0, nullptr);
    NUX_SHELL* sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f1);
    // A ring that turns back into itself short of its start must not
    // loop: the walks stop at the first face seen twice.
    f3->next = f2;
    nuxShellFlipNorm flip(sh);
    EXPECT_EQ(flip.doIt(), 0);
    EXPECT_EQ(f1->flipnorm, 1);
    EXPECT_EQ(f3->flipnorm, 1);
    // With no face recorded, undoIt below has nothing to turn back.
    EXPECT_EQ(flip.faces.size(), 0);
    flip.undoIt();
    nuxCleanupShell(sh);
    // The proper ring is put back before deletion, which needs to meet every face once.
    f3->next = f1;
    nux_delete(&sh);
}
