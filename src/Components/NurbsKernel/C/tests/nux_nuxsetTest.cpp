// Second procedural interface: settings and the check switch, directions,
// joins, and conversions between object kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_tssTestUtil.h"

using namespace nuxtest;

namespace {

// Checks the interface through its integer answers and, where a call builds something, through the
// geometry or topology handed back in a void pointer, which the test then owns and must wrap or
// delete. The tolerance settings are kernel-wide state from which the kernel's own NUX_tol_ values
// are derived, so a setting outlives the call that made it. For shells, loose box faces are sewn
// together and then counted by face and by open edge, on the result and on the inputs, which shows
// both that the join worked and that it left its arguments alone.
class NuxSet : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    void TearDown() override
    {
        Nux_set_fitting_tolerance(0.01);
        Nux_set_object_tolerance(0.001);
        Nux_set_angle_tolerance(0.5);
        Nux_enable_check();
    }
};

// Builds a line in the plane z = 0 with domain [0, 1]. The caller owns it and either wraps it or
// hands it to a list.
NUX_SPLINE *nuxsetT_line(double x0, double y0, double x1, double y1)
{
    const double P[3] = {x0, y0, 0}, Q[3] = {x1, y1, 0};
    return nux_bs_line_2pt(P, Q, 3);
}

TEST_F(NuxSet, ObjectToleranceFollowsTheFittingTolerance)
{
    // An object tolerance above the fitting tolerance is refused with -3. Once the fitting
    // tolerance is raised to 1.0 the same value passes, so equality is allowed.
    EXPECT_EQ(-3, Nux_set_object_tolerance(1.0));
    ASSERT_EQ(0, Nux_set_fitting_tolerance(1.0));
    ASSERT_EQ(0, Nux_set_object_tolerance(1.0));
    // The kernel distance is a thousandth of the object tolerance: 1.0 gives 0.001, its square
    // 1e-6 and its tenfold 0.01. The getter below still answers the unscaled 1.0.
    EXPECT_DOUBLE_EQ(0.001, NUX_tol_dist);
    EXPECT_DOUBLE_EQ(1e-6, NUX_tol_dist2);
    EXPECT_DOUBLE_EQ(0.01, NUX_tol_dist10);
    double v = 0;
    Nux_get_object_tolerance(&v);
    EXPECT_EQ(1.0, v);
    // The answer is -1 and not -3 although 100 also exceeds the fitting tolerance of 1, so the
    // absolute upper limit takes precedence over the comparison.
    EXPECT_EQ(-1, Nux_set_object_tolerance(100.0));
    ASSERT_EQ(0, Nux_set_fitting_tolerance(1000.0));
    EXPECT_EQ(-1, Nux_set_object_tolerance(100.0)); // whatever the fitting tolerance
    EXPECT_EQ(-2, Nux_set_object_tolerance(1e-6));
    EXPECT_EQ(-1, Nux_set_fitting_tolerance(0.5)); // below the object tolerance 1
}

TEST_F(NuxSet, AngleToleranceSetsTheKernelsAngles)
{
    EXPECT_EQ(-1, Nux_set_angle_tolerance(6.0));
    EXPECT_EQ(-2, Nux_set_angle_tolerance(0.0005));
    ASSERT_EQ(0, Nux_set_angle_tolerance(5.0));
    // The setting is in degrees while the kernel keeps a cosine and a sine: 5 degrees becomes
    // about 0.9962 for the parallel test and 0.0872 for the orthogonal one.
    EXPECT_NEAR(std::cos(5.0 * M_PI / 180), NUX_tol_parall, 1e-15);
    EXPECT_NEAR(std::sin(5.0 * M_PI / 180), NUX_tol_ortho, 1e-15);
    double a = 0;
    Nux_get_angle_tolerance(&a);
    EXPECT_EQ(5.0, a);
}

TEST_F(NuxSet, CheckSwitch)
{
    EXPECT_EQ(1, Nux_get_check_status());
    Nux_disable_check();
    EXPECT_EQ(0, Nux_get_check_status());
}

TEST_F(NuxSet, CurvesJoinAtTheirMeetingEnds)
{
    // The second line runs from x = 2 back to x = 1, so the two meet end to end and the join has
    // to reverse one of them. The result runs from 0 to 2, which is the direction of the first.
    Spline a(nuxsetT_line(0, 0, 1, 0)), b(nuxsetT_line(2, 0, 1, 0));
    void *r = nullptr;
    EXPECT_EQ(-1, Nux_join_crv_crv(a.get(), b.get(), nullptr));
    EXPECT_EQ(-2, Nux_join_crv_crv(a.get(), nullptr, &r));
    EXPECT_EQ(-3, Nux_join_crv_crv(a.get(), a.get(), &r));
    ASSERT_EQ(0, Nux_join_crv_crv(a.get(), b.get(), &r));
    Curve j(static_cast<NUX_CURVE *>(r));
    EXPECT_EQ(0, j->form);
    double S[3], E[3];
    nux_q_crv_soe(j.get(), 0, S);
    nux_q_crv_soe(j.get(), 1, E);
    EXPECT_NEAR(0.0, S[0], 1e-12);
    EXPECT_NEAR(2.0, E[0], 1e-12);
    // The inputs keep their directions.
    EXPECT_DOUBLE_EQ(2.0, b->node0->Pw[0]);

    // Meeting at both ends closes the result.
    Spline c(make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 0, 0}, 3, false));
    // Runs back from (2, 0) to (0, 0) below the axis, so each of its ends meets one end of the arc
    // above.
    Spline d(make_spline(2, {0, 0, 1, 1}, {2, 0, 0, 1, -1, 0, 0, 0, 0}, 3, false));
    ASSERT_EQ(0, Nux_join(c.get(), d.get(), &r));
    Curve loop(static_cast<NUX_CURVE *>(r));
    EXPECT_EQ(1, loop->form);

    Spline far(nuxsetT_line(5, 5, 6, 6));
    EXPECT_EQ(-6, Nux_join_crv_crv(a.get(), far.get(), &r));
    // Before the failing call r still held the pointer owned by loop, so null here shows that a
    // failure clears the output.
    EXPECT_EQ(nullptr, r);
}

TEST_F(NuxSet, SurfacesAreNotJoinedAndOtherKindsAreRefused)
{
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    Spline a(nuxsetT_line(0, 0, 1, 0));
    void *r = nullptr;
    EXPECT_EQ(-5, Nux_join(s.s, s.s, &r));
    EXPECT_EQ(-4, Nux_join_srf_srf(s.s, a.get(), &r));
    EXPECT_EQ(-3, Nux_join(a.get(), s.s, &r));
    EXPECT_EQ(nullptr, r);
}

TEST_F(NuxSet, AChainOfThreeInAnyOrderJoinsIntoOneCurve)
{
    // The pieces are out of order, the one from 1 to 0 runs backwards, and splines are mixed with
    // a curve, so the join must sort, reverse and accept both kinds.
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(l, nuxsetT_line(2, 0, 3, 0), 1);
    nux_add_link(l, nuxsetT_line(1, 0, 0, 0), 1);
    nux_add_link(l, nux_crv_bs(nuxsetT_line(1, 0, 2, 0)), 1);
    void *list = l;
    ASSERT_EQ(0, Nux_join_list(&list));
    ASSERT_NE(nullptr, list);
    // On success the pointer passed in is replaced: it now refers to a curve and no longer to the
    // list, so only this pointer is used and deleted from here on.
    ASSERT_EQ(NUX_CURVE_ID, nux_id_object(list));
    double S[3], E[3];
    nux_q_crv_soe(static_cast<NUX_CURVE *>(list), 0, S);
    nux_q_crv_soe(static_cast<NUX_CURVE *>(list), 1, E);
    // The absolute value leaves open which way the joined chain runs; only its length of 3 is
    // fixed.
    EXPECT_NEAR(3.0, std::fabs(E[0] - S[0]), 1e-12);
    nux_delete(&list);

    // Two that do not meet stay a list.
    NUX_LIST *m = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(m, nuxsetT_line(0, 0, 1, 0), 1);
    nux_add_link(m, nuxsetT_line(5, 0, 6, 0), 1);
    void *ml = m;
    // Here 1 means that nothing was joined. The pointer still refers to the same list, which the
    // caller has to delete.
    EXPECT_EQ(1, Nux_join_list(&ml));
    EXPECT_EQ(m, ml);
    nux_delete(&ml);
    void *none = nullptr;
    EXPECT_EQ(-1, Nux_join_list(&none));
    Spline s(nuxsetT_line(0, 0, 1, 0));
    void *wrong = s.get();
    EXPECT_EQ(-2, Nux_join_list(&wrong));
}

TEST_F(NuxSet, DirectionsFlipAndCompare)
{
    Spline a(nuxsetT_line(0, 0, 1, 0)), b(nuxsetT_line(0, 1, 1, 1));
    EXPECT_EQ(1, Nux_crvs_have_same_dir(a.get(), b.get()));
    ASSERT_EQ(0, Nux_flip_direction(b.get()));
    EXPECT_EQ(0, Nux_crvs_have_same_dir(a.get(), b.get()));
    double d[2];
    nux_domain(b.get(), d);
    EXPECT_DOUBLE_EQ(0.0, d[0]); // reversal keeps the domain
    EXPECT_DOUBLE_EQ(1.0, d[1]);
    Spline perp(nuxsetT_line(0, 0, 0, 1));
    // Perpendicular lines have neither the same nor opposite directions and give -6. As that is
    // nonzero, the answer must be compared with 1 and not used as a truth value.
    EXPECT_EQ(-6, Nux_crvs_have_same_dir(a.get(), perp.get()));
    EXPECT_EQ(-1, Nux_crvs_have_same_dir(a.get(), nullptr));
    EXPECT_EQ(-1, Nux_flip_direction(nullptr));
    const double P[3] = {0, 0, 0};
    Owned<NUX_POINT> pt(nux_bld_pt(3, P));
    EXPECT_EQ(-2, Nux_flip_direction(pt.get()));
}

TEST_F(NuxSet, ConversionsToCurvesAndSplines)
{
    Spline a(nuxsetT_line(0, 0, 1, 0));
    void *c = nullptr;
    EXPECT_EQ(-1, Nux_convert_to_crv(a.get(), nullptr));
    EXPECT_EQ(-2, Nux_convert_to_crv(nullptr, &c));
    ASSERT_EQ(0, Nux_convert_to_crv(a.get(), &c));
    ASSERT_NE(nullptr, c);
    EXPECT_NE(a.get(), static_cast<NUX_CURVE *>(c)->bs0); // a copy
    nux_delete(&c);

    // A list of two curves that meet converts to their join.
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(l, nux_crv_bs(nuxsetT_line(0, 0, 1, 0)), 1);
    nux_add_link(l, nux_crv_bs(nuxsetT_line(1, 0, 1, 1)), 1);
    Owned<NUX_LIST> list(l);
    ASSERT_EQ(0, Nux_convert_to_crv(l, &c));
    double E[3];
    nux_q_crv_soe(static_cast<NUX_CURVE *>(c), 1, E);
    EXPECT_NEAR(1.0, E[1], 1e-12);
    nux_delete(&c);
    EXPECT_EQ(2, l->length); // the list itself is untouched

    void *bs = nullptr;
    // Two curves meeting at a corner still give one single spline, not a list of splines.
    ASSERT_EQ(0, Nux_convert_to_bs(l, &bs));
    ASSERT_EQ(NUX_SPLINE_ID, nux_id_object(bs));
    nux_delete(&bs);
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    EXPECT_EQ(-3, Nux_convert_to_crv(s.s, &c));
    EXPECT_EQ(-3, Nux_convert_to_bs(s.s, &bs));
    // A trimming edge without a 3D curve gives no curve: a failure, not a
    // success.
    Owned<NUX_TEDGE> bare(nux_bld_te(nullptr, nullptr, nullptr, nullptr, 1e-6, 0, -1, 0, nullptr, 1e-6,
                                     nullptr));
    EXPECT_EQ(-3, Nux_convert_to_crv(bare.get(), &c));
    EXPECT_EQ(nullptr, c);
}

TEST_F(NuxSet, ConversionsToSurfaces)
{
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    void *r = nullptr;
    ASSERT_EQ(0, Nux_convert_to_srf(s.s, &r));
    ASSERT_NE(nullptr, r);
    // The result is a separate surface, so it can be deleted while the holder keeps the original.
    EXPECT_NE(static_cast<void *>(s.s), r);
    nux_delete(&r);
    Spline a(nuxsetT_line(0, 0, 1, 0));
    EXPECT_EQ(-3, Nux_convert_to_srf(a.get(), &r));
    EXPECT_EQ(-3, Nux_convert_to_face(a.get(), &r));
    EXPECT_EQ(-3, Nux_convert_to_sh(a.get(), &r));
    EXPECT_EQ(-2, Nux_convert_to_sh(nullptr, &r));
    EXPECT_EQ(nullptr, r);
}

// The sides of the unit box as loose faces with outward normals.
std::vector<NUX_FACE *> nuxsetT_box_faces()
{
    // Each side is an origin O and two edge vectors U and V, ordered so that U x V points
    // outwards. For k = 0, (0, 1, 0) x (1, 0, 0) = (0, 0, -1), which is down at z = 0. The order
    // is z = 0, z = 1, y = 0, y = 1, x = 0, x = 1, and the tests below pick sides by these
    // indices.
    const double O[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    const double U[6][3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    const double V[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<NUX_FACE *> out;
    for (int k = 0; k < 6; ++k)
        out.push_back(nux_face_srf(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
            for (int c = 0; c < 3; ++c)
                P[c] = O[k][c] + i * U[k][c] + j * V[k][c];
        })));
    return out;
}

// Sews the faces together in the order given. The shell then owns them, so the tests delete the
// shell and not its faces.
NUX_SHELL *nuxsetT_shell(const std::vector<NUX_FACE *> &faces)
{
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr);
    for (NUX_FACE *f : faces)
        EXPECT_NE(0, nux_sh_join_face_e(sh, f, 1e-6, 1e-6, 0, 3, nullptr));
    return sh;
}

int nuxsetT_face_count(void *shell)
{
    NUX_SHELL *sh = static_cast<NUX_SHELL *>(shell);
    int n = 0;
    // The faces may form a ring, so the walk ends on returning to face0 as well as on null. An
    // empty shell counts 0.
    for (NUX_FACE *f = sh->face0; f;) {
        ++n;
        f = f->next;
        if (f == sh->face0)
            break;
    }
    return n;
}

// Counts the edges without a twin, that is, those where no second face is attached. Only the outer
// boundary of each face is walked, which is enough for box sides without holes.
int nuxsetT_open_edges(void *shell)
{
    NUX_SHELL *sh = static_cast<NUX_SHELL *>(shell);
    int n = 0;
    for (NUX_FACE *f = sh->face0; f;) {
        for (NUX_TEDGE *te = f->ob->te0; te;) {
            n += te->twin == nullptr;
            te = te->next;
            if (te == f->ob->te0)
                break;
        }
        f = f->next;
        if (f == sh->face0)
            break;
    }
    return n;
}

// The last side joins an open box of five into a closed shell; the inputs
// stay as they were (the join works on copies).
TEST_F(NuxSet, FaceJoinsAShellAlongItsEdges)
{
    std::vector<NUX_FACE *> fs = nuxsetT_box_faces();
    // The top comes after the side y = 0 because it shares no edge with the bottom; in this order
    // each face touches one already in the shell.
    void *open = nuxsetT_shell({fs[0], fs[2], fs[1], fs[3], fs[4]});
    void *side = fs[5];
    void *r = nullptr;
    ASSERT_EQ(0, Nux_join_face_sh(side, open, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_NE(open, r);
    EXPECT_EQ(6, nuxsetT_face_count(r));
    EXPECT_EQ(0, nuxsetT_open_edges(r));
    EXPECT_EQ(5, nuxsetT_face_count(open));
    // The missing side x = 1 leaves its four edges open in the input, while the result has none.
    EXPECT_EQ(4, nuxsetT_open_edges(open));
    // The original side was not attached to any shell, so it is deleted on its own below.
    EXPECT_EQ(nullptr, fs[5]->owner);
    nux_delete(&r);
    nux_delete(&side);
    nux_delete(&open);
    // Opposite sides share no edge: nothing joins either way round.
    std::vector<NUX_FACE *> other = nuxsetT_box_faces();
    void *top = nuxsetT_shell({other[1]});
    void *bottom = other[0];
    EXPECT_EQ(-5, Nux_join_face_sh(bottom, top, &r));
    EXPECT_EQ(nullptr, r);
    nux_delete(&top);
    // Index 1 is left out because that face belonged to the top shell and went with it.
    for (size_t k : {0u, 2u, 3u, 4u, 5u}) {
        void *p = other[k];
        nux_delete(&p);
    }
}

// Two halves of the box close into one shell; a second half facing
// inwards is turned round first.
TEST_F(NuxSet, ShellsJoinAlongTheirOpenEdges)
{
    for (int inward : {0, 1}) {
        SCOPED_TRACE(inward);
        std::vector<NUX_FACE *> fs = nuxsetT_box_faces();
        // The three sides meeting at the origin; the other half holds the three meeting at (1, 1,
        // 1). Each half has 12 face edges, 6 of them paired along three shared edges, which leaves
        // 6 open to be matched.
        void *a = nuxsetT_shell({fs[0], fs[2], fs[4]});
        if (inward)
            for (size_t k : {1u, 3u, 5u})
                fs[k]->flipnorm = 1;
        void *b = nuxsetT_shell({fs[1], fs[3], fs[5]});
        void *r = nullptr;
        ASSERT_EQ(0, Nux_join_sh_sh(a, b, &r));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(6, nuxsetT_face_count(r));
        EXPECT_EQ(0, nuxsetT_open_edges(r));
        EXPECT_EQ(1, static_cast<NUX_SHELL *>(r)->outer);
        EXPECT_EQ(3, nuxsetT_face_count(a));
        EXPECT_EQ(3, nuxsetT_face_count(b));
        nux_delete(&r);
        nux_delete(&a);
        nux_delete(&b);
    }
}

// Crossings of a free-form surface: one parameter for every sign change
// of the height above it along the line, each on the surface.
TEST_F(NuxSet, CurveSurfaceParametersOnAFreeFormSurface)
{
    Owned<NUX_SURFACE> wave(nuxtsstest::wavy_bicubic(4, 0.4));
    const double y = 2.2;
    NUX_SPLINE *line = nuxsetT_line(0.05, y, 3.95, y);
    // The expected count comes from sampling the height at steps of 3.9 / 2000, about 0.002,
    // independently of the intersector. Two crossings within one step would go unnoticed here.
    int changes = 0;
    double prev = 0.0;
    for (int k = 0; k <= 2000; ++k) {
        const double x = 0.05 + 3.9 * k / 2000.0;
        double S[4];
        nux_eval2_0(x, y, wave.get(), S);
        // The first sample has no predecessor, so it only sets prev.
        if (k > 0 && (S[2] > 0) != (prev > 0))
            ++changes;
        prev = S[2];
    }
    ASSERT_GE(changes, 2);
    int count = -1;
    double *t = nullptr;
    ASSERT_EQ(0, Nux_isect_crv_srf_t(line, wave.get(), &count, &t));
    EXPECT_EQ(changes, count);
    for (int i = 0; i < count; ++i) {
        double P[3], S[4];
        nux_eval1_0(t[i], line, P);
        // The point's x and y serve directly as the surface's u and v, which relies on this
        // surface being parametrised by x and y. As the line lies in z = 0, the height found there
        // must vanish.
        nux_eval2_0(P[0], P[1], wave.get(), S);
        EXPECT_NEAR(0.0, S[2], 2e-3) << i;
        if (i > 0) {
            EXPECT_LT(t[i - 1], t[i]);
        }
    }
    nux_dal_dbl(&t, count);
    // Above the surface: an empty answer; the argument checks.
    const double up[3] = {0, 0, 3};
    NUX_SPLINE *high = nuxsetT_line(0.05, y, 3.95, y);
    nux_translate(high, up);
    // No crossing is reported as -5 and not as 0, with the count set to zero and the array pointer
    // to null.
    EXPECT_EQ(-5, Nux_isect_crv_srf_t(high, wave.get(), &count, &t));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(-2, Nux_isect_crv_srf_t(nullptr, wave.get(), &count, &t));
    EXPECT_EQ(-1, Nux_isect_crv_srf_t(line, wave.get(), nullptr, &t));
    nux_delete(&line);
    nux_delete(&high);
}

} // namespace
