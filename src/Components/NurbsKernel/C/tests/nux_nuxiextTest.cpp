// Procedural interface: extensions of splines beyond their ends, pieces
// between parameters, sub-copies, extrusion and trims at other splines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxiext.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_tssTestUtil.h"

using namespace nuxtest;

namespace {

// nux_init runs before each test, and there is no TearDown, so what a test builds is held in a
// local Spline, Owned or HeldFace. The raw out pointer is handed to such a holder right after a
// successful call, which is why the same variable can take the next result. The flag arguments
// recur across the calls: the one for the side is 0 for the spline's end and 1 for its start, and
// the one for joining is 1 for the input together with its extension and 0 for the new piece
// alone.
class NuxiExt : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// The tests count on the line's parameter running with its length: the line from x = 0 to x = 4 is
// expected to have the domain [0, 4]. That is why parameters and x coordinates can be compared
// directly below.
NUX_SPLINE *nuxiextT_line(double x0, double y0, double x1, double y1)
{
    const double P[3] = {x0, y0, 0}, Q[3] = {x1, y1, 0};
    return nux_bs_line_2pt(P, Q, 3);
}

// A quarter circle of radius 1 about the origin from (1, 0) to (0, 1).
NUX_SPLINE *nuxiextT_quarter()
{
    // The middle pole (1, 1) needs the weight cos(45 degrees) = sqrt(0.5) for the rational
    // quadratic to be an exact circular arc; with any other positive weight it would be another
    // conic. The knot vector holds poles + degree - 1 values, here 3 + 2 - 1 = 4, and the other
    // splines in these tests are laid out the same way.
    const double w = std::sqrt(0.5);
    return make_spline(2, {0, 0, 1, 1}, {1, 0, 0, 1, 1, 1, 0, w, 0, 1, 0, 1}, 3, true);
}

// Returned as a vector so that whole domains can be compared in one EXPECT_EQ, which is an exact
// comparison without tolerance.
std::vector<double> nuxiextT_dom(NUX_SPLINE *bs)
{
    double d[2];
    nux_domain(bs, d);
    return {d[0], d[1]};
}

TEST_F(NuxiExt, LinearExtensionsContinueTheParameter)
{
    Spline s(nuxiextT_line(0, 0, 1, 0));
    NUX_SPLINE *out = nullptr;
    // Without joining, the result covers just the added stretch: the input ends at parameter 1, so
    // an extension by 0.5 has the domain [1, 1.5].
    ASSERT_EQ(0, NUXI_extendCurveLinear(s.get(), 0.5, 0, &out));
    Spline e(out);
    EXPECT_EQ((std::vector<double>{1.0, 1.5}), nuxiextT_dom(e.get()));
    double P[3];
    nux_eval1_0(1.5, e.get(), P);
    EXPECT_NEAR(1.5, P[0], 1e-12);
    // At the start the parameter runs on backwards, giving [-0.5, 0]. The piece still runs in the
    // input's direction, so its far end is its first parameter.
    ASSERT_EQ(0, NUXI_extendCurveLinear(s.get(), 0.5, 1, &out));
    Spline b(out);
    EXPECT_EQ((std::vector<double>{-0.5, 0.0}), nuxiextT_dom(b.get()));
    nux_eval1_0(-0.5, b.get(), P);
    EXPECT_NEAR(-0.5, P[0], 1e-12);
}

TEST_F(NuxiExt, CircularExtensionFollowsTheOsculatingCircle)
{
    Spline q(nuxiextT_quarter());
    NUX_SPLINE *out = nullptr;
    // On radius 1 a length of pi/2 is a quarter turn, from (0, 1) on to (-1, 0). The new piece
    // starts at the input's last parameter 1 and advances by arc length, hence the end 1 + pi/2,
    // although the input itself covers its own quarter in a parameter length of 1.
    ASSERT_EQ(0, NUXI_extendCurveCircular(q.get(), M_PI / 2, 0, &out));
    Spline e(out);
    const std::vector<double> d = nuxiextT_dom(e.get());
    EXPECT_NEAR(1.0, d[0], 1e-12);
    EXPECT_NEAR(1.0 + M_PI / 2, d[1], 1e-12);
    // Checking the end alone would accept a chord or another curve through the same points, so
    // nine samples have to lie at distance 1 from the origin.
    for (int i = 0; i <= 8; ++i) {
        double P[3];
        nux_eval1_0(d[0] + (d[1] - d[0]) * i / 8.0, e.get(), P);
        EXPECT_NEAR(1.0, std::hypot(P[0], P[1]), 1e-9) << i;
    }
    double P[3];
    nux_eval1_0(d[1], e.get(), P);
    EXPECT_NEAR(-1.0, P[0], 1e-9); // the next quarter ends at (-1, 0)
    EXPECT_NEAR(0.0, P[1], 1e-9);
    // Cleared because the earlier result now belongs to e; the null check after the two refused
    // calls then shows that neither left a spline behind.
    out = nullptr;
    // A length of 2 pi would be a full turn on this radius and is refused, with a different code
    // for each side: -8 at the end, -6 at the start.
    EXPECT_EQ(-8, NUXI_extendCurveCircular(q.get(), 2 * M_PI, 0, &out));
    EXPECT_EQ(-6, NUXI_extendCurveCircular(q.get(), 2 * M_PI, 1, &out));
    EXPECT_EQ(nullptr, out);
    // A straight spline gets a line.
    Spline l(nuxiextT_line(0, 0, 1, 0));
    ASSERT_EQ(0, NUXI_extendCurveCircular(l.get(), 1.0, 0, &out));
    Spline le(out);
    EXPECT_EQ(1, le->m);
}

TEST_F(NuxiExt, ExtrapolationLeavesTheCheckSwitchAsItWas)
{
    Spline s(nuxiextT_line(0, 0, 1, 0));
    // The switch has to be on beforehand, or finding it on after the call would not show that the
    // call preserved it.
    ASSERT_EQ(1, Nux_get_check_status());
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_extendCurveExtrapolate(s.get(), 2.0, 0, &out));
    Spline e(out);
    EXPECT_EQ(1, Nux_get_check_status());
    // The length is that of the extension alone; with the input of length 1 included it would be
    // 3.
    EXPECT_NEAR(2.0, nux_len_bs(e.get(), 1e-9, nullptr), 1e-6);
}

TEST_F(NuxiExt, ByDistanceChecksAndJoins)
{
    Spline s(nuxiextT_line(0, 0, 1, 0));
    NUX_SPLINE *out = nullptr;
    // The refusals have codes of their own: -1 for a distance too small to extend by, -3 for an
    // unknown kind of extension (7), and -2 further down for a spline whose form is 2.
    EXPECT_EQ(-1, NUXI_extendCurveByDistance(s.get(), 0, 1e-11, 0, 0, &out));
    EXPECT_EQ(-3, NUXI_extendCurveByDistance(s.get(), 7, 1.0, 0, 0, &out));
    // The form is changed on a copy because s is extended again below. The geometry of the copy is
    // still an open line, so the refusal rests on the form value alone.
    Spline per(nux_bs_copy(s.get(), nullptr, nullptr));
    per->form = 2;
    EXPECT_EQ(-2, NUXI_extendCurveByDistance(per.get(), 0, 1.0, 0, 0, &out));
    // Joined, the result runs from the old start at x = 0 to x = 1 + 1 = 2.
    ASSERT_EQ(0, NUXI_extendCurveByDistance(s.get(), 0, 1.0, 0, 1, &out));
    Spline j(out);
    double A[3], B[3];
    const std::vector<double> d = nuxiextT_dom(j.get());
    nux_eval1_0(d[0], j.get(), A);
    nux_eval1_0(d[1], j.get(), B);
    EXPECT_NEAR(0.0, A[0], 1e-12);
    EXPECT_NEAR(2.0, B[0], 1e-12);
}

TEST_F(NuxiExt, ToAPoint)
{
    Spline s(nuxiextT_line(0, 0, 1, 0));
    // The first point lies 1e-7 beyond the end at x = 1, too close to extend to, so it gives -3;
    // the second leaves a gap of 2.
    double near[3] = {1.0 + 1e-7, 0, 0}, far[3] = {3.0, 0, 0};
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(-3, NUXI_extendCurveToPoint(s.get(), near, 0, 0, &out));
    ASSERT_EQ(0, NUXI_extendCurveToPoint(s.get(), far, 0, 1, &out));
    Spline whole(out);
    double E[3];
    nux_eval1_0(nuxiextT_dom(whole.get())[1], whole.get(), E);
    EXPECT_NEAR(3.0, E[0], 1e-9);
    // The same target without joining: the piece begins where the input ends, at x = 1, instead of
    // at x = 0.
    ASSERT_EQ(0, NUXI_extendCurveToPoint(s.get(), far, 0, 0, &out));
    Spline piece(out);
    double S[3];
    nux_eval1_0(nuxiextT_dom(piece.get())[0], piece.get(), S);
    EXPECT_NEAR(1.0, S[0], 1e-9);
    // One span as before; joining in place would have added to the count.
    EXPECT_EQ(1, s->n); // the input is untouched
}

TEST_F(NuxiExt, ExtractionBetweenParametersAndAcrossTheSeam)
{
    // An open cubic on [0, 1] and a closed one.
    Spline open(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, 3, false));
    NUX_SPLINE *out = nullptr;
    // On an open spline the order of the two parameters does not matter: 0.7 and 0.2 give the
    // piece over [0.2, 0.7]. Equal parameters give -1, and one outside the domain, such as 1.5 on
    // [0, 1], gives -3.
    ASSERT_EQ(0, NUXI_extractPartOfCurve(open.get(), nullptr, nullptr, 0.7, 0.2, &out));
    Spline p(out);
    const std::vector<double> d = nuxiextT_dom(p.get());
    EXPECT_NEAR(0.2, d[0], 1e-12);
    EXPECT_NEAR(0.7, d[1], 1e-12);
    EXPECT_EQ(-1, NUXI_extractPartOfCurve(open.get(), nullptr, nullptr, 0.5, 0.5, &out));
    EXPECT_EQ(-3, NUXI_extractPartOfCurve(open.get(), nullptr, nullptr, 0.5, 1.5, &out));

    Spline ring(make_spline(1, {0, 0.25, 0.5, 0.75, 1}, {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 1, 0, 0}, 3,
                            false));
    // Marks the diamond as closed, which changes the meaning of a descending pair: 0.7 to 0.2 now
    // runs on through the closing point instead of being put in order.
    ring->form = 1;
    // The result runs from 0.7 to 1 and on from 0 to 0.2, a parameter length of 0.3 + 0.2 = 0.5.
    // Each side of the diamond takes 0.25 and is sqrt(2) long, so this amounts to two sides.
    ASSERT_EQ(0, NUXI_extractPartOfCurve(ring.get(), nullptr, nullptr, 0.7, 0.2, &out));
    Spline across(out);
    double A[3], B[3], Pa[3], Pb[3];
    const std::vector<double> c = nuxiextT_dom(across.get());
    nux_eval1_0(c[0], across.get(), A);
    nux_eval1_0(c[1], across.get(), B);
    nux_eval1_0(0.7, ring.get(), Pa);
    nux_eval1_0(0.2, ring.get(), Pb);
    EXPECT_NEAR(0.0, dist(A, Pa, 3), 1e-9);
    EXPECT_NEAR(0.0, dist(B, Pb, 3), 1e-9);
    // Over the closing point: half of the diamond's perimeter 4 sqrt(2).
    EXPECT_NEAR(2.0 * std::sqrt(2.0), nux_len_bs(across.get(), 1e-9, nullptr), 1e-6);
}

TEST_F(NuxiExt, ExtrusionSweepsLengthTimesDirection)
{
    Spline s(nuxiextT_line(0, 0, 1, 0));
    double dir[3] = {0, 0, 2}, zero[3] = {0, 0, 0};
    NUX_SURFACE *out = nullptr;
    // The direction is not normalised: its length 2 times the given length 3 sweeps the line over
    // 6.
    ASSERT_EQ(0, NUXI_extrudeCurve(s.get(), dir, 3.0, &out));
    Owned<NUX_SURFACE> srf(out);
    double d[4];
    nux_domain(srf.get(), d);
    double A[3], B[3];
    // The surface domain is ordered u0, v0, u1, v1, so d[0] with d[1] and d[0] with d[3] are the
    // two ends in v at the same u, and their difference is the sweep.
    nux_eval2_0(d[0], d[1], srf.get(), A);
    nux_eval2_0(d[0], d[3], srf.get(), B);
    EXPECT_NEAR(6.0, std::fabs(B[2] - A[2]), 1e-12);
    const double P[2] = {0, 0}, Q[2] = {1, 0};
    Spline flat(nux_bs_line_2pt(P, Q, 2));
    // The codes follow the arguments: -1 for no spline, -2 for one that is not in 3D, -3 for a
    // length close to zero and -4 for a zero direction.
    EXPECT_EQ(-1, NUXI_extrudeCurve(nullptr, dir, 3.0, &out));
    EXPECT_EQ(-2, NUXI_extrudeCurve(flat.get(), dir, 3.0, &out));
    EXPECT_EQ(-3, NUXI_extrudeCurve(s.get(), dir, 1e-9, &out));
    EXPECT_EQ(-4, NUXI_extrudeCurve(s.get(), zero, 3.0, &out));
}

TEST_F(NuxiExt, TrimAtAnotherSplineKeepsTheInput)
{
    Spline s(nuxiextT_line(0, 0, 4, 0)), wall(nuxiextT_line(1, -1, 1, 1));
    NUX_SPLINE *out = nullptr;
    // The side argument says which part stays: 0 keeps the one from the input's start up to the
    // cut, 1 the one from the cut to its end. The wall crosses at x = 1, which is also parameter 1
    // on this line.
    ASSERT_EQ(0, NUXI_trimCurveToObject(s.get(), wall.get(), 0, &out));
    Spline front(out);
    EXPECT_NEAR(1.0, nuxiextT_dom(front.get())[1], 1e-9);
    EXPECT_EQ((std::vector<double>{0.0, 4.0}), nuxiextT_dom(s.get())); // untouched
    ASSERT_EQ(0, NUXI_trimCurveToObject(s.get(), wall.get(), 1, &out));
    Spline back(out);
    EXPECT_NEAR(1.0, nuxiextT_dom(back.get())[0], 1e-9);
    // Starting on the target with no other crossing.
    Spline start(nuxiextT_line(0, -1, 0, 1));
    EXPECT_EQ(-2, NUXI_trimCurveToObject(s.get(), start.get(), 0, &out));
    Spline miss(nuxiextT_line(9, -1, 9, 1));
    // A target that is never met gives -1, as opposed to the -2 for one touched just at the start:
    // the wall at x = 9 lies beyond the line's end at x = 4.
    EXPECT_EQ(-1, NUXI_trimCurveToObject(s.get(), miss.get(), 0, &out));
}

TEST_F(NuxiExt, ExtensionUpToAnotherSpline)
{
    Spline s(nuxiextT_line(0, 0, 1, 0)), wall(nuxiextT_line(3, -1, 3, 1));
    NUX_SPLINE *out = nullptr;
    // The length is not given but follows from the target: the line ends at x = 1 and the wall
    // stands at x = 3, so the joined result has to reach from 0 to 3.
    ASSERT_EQ(0, NUXI_extendCurveToObject(s.get(), wall.get(), 0, 0, 1, nullptr, &out));
    Spline e(out);
    double S[3], E[3];
    const std::vector<double> d = nuxiextT_dom(e.get());
    nux_eval1_0(d[0], e.get(), S);
    nux_eval1_0(d[1], e.get(), E);
    EXPECT_NEAR(0.0, S[0], 1e-9);
    EXPECT_NEAR(3.0, E[0], 1e-6);
}

TEST_F(NuxiExt, SubCopyOfSpans)
{
    std::vector<double> P;
    for (int i = 0; i < 7; ++i)
        P.insert(P.end(), {double(i), std::sin(double(i)), 0.0});
    Spline s(make_spline(3, {0, 0, 0, 1, 2, 3, 4, 4, 4}, P, 3, false));
    // The spline's current node is an input of the sub-copy: copying starts at that span, so it
    // has to be set before the call. Two spans from [1, 2] on give the domain [1, 3].
    s->node = s->node0->next; // the span [1, 2]
    Spline c(NUXI_curveSubCopy(2, s.get()));
    ASSERT_TRUE(c);
    EXPECT_EQ(2, c->n);
    const std::vector<double> d = nuxiextT_dom(c.get());
    EXPECT_EQ(1.0, d[0]);
    EXPECT_EQ(3.0, d[1]);
    // Both splines are evaluated at the same t, so the copy has to keep the parameters as well as
    // the shape. The samples take in both ends and the inside of each copied span.
    for (double t : {1.0, 1.5, 2.5, 3.0}) {
        double A[3], B[3];
        nux_eval1_0(t, s.get(), A);
        nux_eval1_0(t, c.get(), B);
        EXPECT_NEAR(0.0, dist(A, B, 3), 1e-12) << t;
    }
    EXPECT_EQ(nullptr, NUXI_curveSubCopy(0, s.get()));
}

// A vertical line through (x, y) from z = 5 down to z = -5.
NUX_SPLINE *nuxiextT_drop(double x, double y)
{
    const double P[3] = {x, y, 5}, Q[3] = {x, y, -5};
    return nux_bs_line_2pt(P, Q, 3);
}

// On the vertical lines from nuxiextT_drop the height alone tells where a trimmed piece begins or
// ends.
double nuxiextT_end_z(NUX_SPLINE *bs, bool atEnd)
{
    const std::vector<double> d = nuxiextT_dom(bs);
    double P[3];
    nux_eval1_0(atEnd ? d[1] : d[0], bs, P);
    return P[2];
}

// Gives every edge of a face on the plane z = 0 (x = u, y = v) its 3D
// segment over the pedge's own parameters, as real faces carry.
void nuxiextT_plane_edges(NUX_FACE *f)
{
    // Boundaries and trimming edges form closed rings, so each walk ends on coming back to its
    // first member; waiting for a null next would never stop.
    for (NUX_BOUNDARY *b = f->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            NUX_SPLINE *pe = static_cast<NUX_SPLINE *>(te->pedge);
            const std::vector<double> d = nuxiextT_dom(pe);
            double A[2], B[2];
            nux_eval1_0(d[0], pe, A);
            nux_eval1_0(d[1], pe, B);
            // The straight segment matches the pedge only if that is straight too, as polygon
            // sides are. Sharing the domain d makes equal parameters on the edge and the pedge
            // mean the same point.
            te->edge = make_spline(1, {d[0], d[1]}, {A[0], A[1], 0, B[0], B[1], 0}, 3, false);
            te = te->next == b->te0 ? nullptr : te->next;
        }
        b = b->next == f->ob ? nullptr : b->next;
    }
}

// A free-form target: the cut lies on the surface, whichever end is kept,
// and the caller's spline keeps its whole domain.
TEST_F(NuxiExt, TrimAtAFreeFormSurface)
{
    Owned<NUX_SURFACE> wave(nuxtsstest::wavy_bicubic(4, 0.4));
    double S[4];
    // The surface's own height at (1.7, 2.2) is the expected cut, since the vertical line meets
    // the surface at that u and v.
    ASSERT_GE(nux_eval2_0(1.7, 2.2, wave.get(), S), 0);
    ASSERT_NEAR(1.7, S[0], 1e-12); // x = u, y = v
    Spline s(nuxiextT_drop(1.7, 2.2));
    const std::vector<double> dom = nuxiextT_dom(s.get());
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_trimCurveToObject(s.get(), wave.get(), 0, &out));
    Spline front(out);
    EXPECT_NEAR(5.0, nuxiextT_end_z(front.get(), false), 1e-12);
    // The cut comes from an intersection with a curved surface and gets 1e-4, while the untouched
    // end is held to 1e-12.
    EXPECT_NEAR(S[2], nuxiextT_end_z(front.get(), true), 1e-4);
    ASSERT_EQ(0, NUXI_trimCurveToObject(s.get(), wave.get(), 1, &out));
    Spline back(out);
    EXPECT_NEAR(S[2], nuxiextT_end_z(back.get(), false), 1e-4);
    EXPECT_NEAR(-5.0, nuxiextT_end_z(back.get(), true), 1e-12);
    EXPECT_EQ(dom, nuxiextT_dom(s.get()));
    // Beside the surface's domain: nothing to cut at.
    Spline beside(nuxiextT_drop(5.5, 2.0));
    EXPECT_EQ(-1, NUXI_trimCurveToObject(beside.get(), wave.get(), 0, &out));
    // Before the refused call out still held the pointer now owned by back, so null here shows
    // that a failed trim clears the result.
    EXPECT_EQ(nullptr, out);
}

// A face cuts only inside its loops: a crossing of the surface in the
// face's hole is not a cut, one in the material is.
TEST_F(NuxiExt, TrimAtAFaceHonoursItsLoops)
{
    NUX_SURFACE *pl = nuxfacetest::plane(0, 4, 0, 4);
    pl->stype = 1;
    // The outer loop runs counter-clockwise and the hole [1, 3] x [1, 3] clockwise, which keeps
    // the material on the same side of both.
    nuxfacetest::HeldFace F(nuxfacetest::face(pl, nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                              {nuxfacetest::polygon({1, 1, 1, 3, 3, 3, 3, 1}, 1)}));
    ASSERT_TRUE(F.f);
    nuxiextT_plane_edges(F.f);
    // Both lines cross the plane z = 0 within the surface's domain; (2, 2) falls in the hole and
    // (0.5, 2) in the strip of material beside it, so the loops alone decide the outcome.
    Spline inHole(nuxiextT_drop(2, 2)), inFace(nuxiextT_drop(0.5, 2));
    const std::vector<double> dom = nuxiextT_dom(inFace.get());
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(-1, NUXI_trimCurveToObject(inHole.get(), F.f, 0, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(0, NUXI_trimCurveToObject(inFace.get(), F.f, 0, &out));
    Spline front(out);
    EXPECT_NEAR(0.0, nuxiextT_end_z(front.get(), true), 1e-9);
    // The line falls from z = 5 to z = -5, so it meets z = 0 halfway through its domain.
    EXPECT_NEAR(0.5 * (dom[0] + dom[1]), nuxiextT_dom(front.get())[1], 1e-9);
    EXPECT_EQ(dom, nuxiextT_dom(inFace.get()));
    ASSERT_EQ(0, NUXI_trimCurveToObject(inFace.get(), F.f, 1, &out));
    Spline back(out);
    EXPECT_NEAR(0.0, nuxiextT_end_z(back.get(), false), 1e-9);
}

// A (u, v) curve on the plane z = 0 over [0, 4]^2 extended in space and
// brought back onto the face up to its boundary.
TEST_F(NuxiExt, CurveOnSurfaceExtendsToTheFaceBoundary)
{
    // The input runs from (1, 1) to (2, 1.5), that is along v = 0.5 + 0.5 u. Its extension
    // therefore leaves the square at (4, 2.5) past the end and at (0, 0.5) before the start.
    struct Case {
        const char *name;
        int atStart, join;
        double from[2], to[2]; // the (u, v) result's ends
    } cases[] = {
        {"end, joined", 0, 1, {1, 1}, {4, 2.5}},
        {"end, piece alone", 0, 0, {2, 1.5}, {4, 2.5}},
        {"start, joined", 1, 1, {0, 0.5}, {2, 1.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Owned<NUX_SURFACE> pl(nuxfacetest::plane(0, 4, 0, 4));
        const double A[2] = {1, 1}, B[2] = {2, 1.5};
        Spline uv(nux_bs_line_2pt(A, B, 2));
        const std::vector<double> dom = nuxiextT_dom(uv.get());
        NUX_SPLINE *out = nullptr;
        ASSERT_EQ(0, NUXI_extendCoSToBoundary(uv.get(), pl.get(), 0, c.atStart, c.join, &out));
        Spline r(out);
        // Although the extension is made in space, the result has to be a curve in (u, v) again.
        ASSERT_EQ(2, r->dim);
        const std::vector<double> d = nuxiextT_dom(r.get());
        double S[3], E[3];
        nux_eval1_0(d[0], r.get(), S);
        nux_eval1_0(d[1], r.get(), E);
        // Either direction is a run between the two ends.
        const bool fwd = dist(S, c.from, 2) < dist(S, c.to, 2);
        EXPECT_NEAR(0.0, dist(fwd ? S : E, c.from, 2), 1e-3);
        EXPECT_NEAR(0.0, dist(fwd ? E : S, c.to, 2), 1e-3);
        nux_eval1_0(0.5 * (d[0] + d[1]), r.get(), S);
        EXPECT_NEAR(0.5 + 0.5 * S[0], S[1], 1e-3); // stays on the line
        EXPECT_EQ(dom, nuxiextT_dom(uv.get()));
    }
}

// A trimmed face stops the extension at its own loop, not at the
// surface's side; bad input is refused.
TEST_F(NuxiExt, CurveOnFaceStopsAtTheFacesLoop)
{
    NUX_SURFACE *pl = nuxfacetest::plane(0, 4, 0, 4);
    // The loop covers [0, 3]^2 on a surface over [0, 4]^2. The line reaches u = 3 at v = 0.5 + 1.5
    // = 2; going on to the surface's side would give (4, 2.5) instead.
    nuxfacetest::HeldFace F(nuxfacetest::face(pl, nuxfacetest::polygon({0, 0, 3, 0, 3, 3, 0, 3}, 0), {}));
    nuxiextT_plane_edges(F.f);
    const double A[2] = {1, 1}, B[2] = {2, 1.5}, far[2] = {3, 2};
    Spline uv(nux_bs_line_2pt(A, B, 2));
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_extendCoSToBoundary(uv.get(), F.f, 0, 0, 0, &out));
    Spline r(out);
    const std::vector<double> d = nuxiextT_dom(r.get());
    double S[3], E[3];
    nux_eval1_0(d[0], r.get(), S);
    nux_eval1_0(d[1], r.get(), E);
    // The direction of the result is left open, so the nearer of its two ends is compared with
    // each expected point.
    EXPECT_NEAR(0.0, std::fmin(dist(S, far, 2), dist(E, far, 2)), 1e-3);
    EXPECT_NEAR(0.0, std::fmin(dist(S, B, 2), dist(E, B, 2)), 1e-3);
    EXPECT_EQ(-1, NUXI_extendCoSToBoundary(nullptr, F.f, 0, 0, 0, &out));
    uv->form = 2;
    EXPECT_EQ(-1, NUXI_extendCoSToBoundary(uv.get(), F.f, 0, 0, 0, &out));
    // Set back so that the next call is refused for its kind 7 and not for the form once more.
    uv->form = 0;
    EXPECT_EQ(-2, NUXI_extendCoSToBoundary(uv.get(), F.f, 7, 0, 0, &out));
    EXPECT_EQ(nullptr, out);
    // Beside the face and running away from it: nothing comes back.
    const double C[2] = {3.5, 3.5}, D[2] = {3.9, 3.9};
    Spline away(nux_bs_line_2pt(C, D, 2));
    EXPECT_EQ(-3, NUXI_extendCoSToBoundary(away.get(), F.f, 0, 0, 0, &out));
    EXPECT_EQ(nullptr, out);
}

} // namespace
