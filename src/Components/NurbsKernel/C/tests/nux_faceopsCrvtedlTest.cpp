// Curves on faces turned into trimming-edge data: crossings with the
// boundaries, inside pieces with both curves and their end data, planar
// data, whole shells, and the run of boundary edges under a curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/faceops/nux_tedlcrv.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_faceTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

// nux_init runs before each test body, so every test builds its faces and curves after it and
// relies on no other test having run first.
struct NuxCrvtedl : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Owns a ring of records and frees it on scope exit, so a failed ASSERT that leaves a test early
// still releases the data. r stays null when a call finds nothing, and recs() then returns an
// empty vector.
struct CrvtedlList {
    NUX_TEDL *r = nullptr;
    ~CrvtedlList() { nux_db_tedl(&r); }
    std::vector<NUX_TEDL *> recs() const
    {
        std::vector<NUX_TEDL *> v;
        // The records form a ring, so the walk turns the step back to the head into null to stop.
        // A lone record whose next is itself is visited once.
        for (NUX_TEDL *x = r; x; x = x->next == r ? nullptr : x->next)
            v.push_back(x);
        return v;
    }
};

// The square [0, 4]^2 of the plane z = 0 with (u, v) = (x, y), its natural
// edges bottom, right, top, left.
NUX_FACE *crvtedl_square()
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {0, 0, 4, 4};
    return nux_face_srf(nux_pln_from_axes_and_box(O, U, V, box));
}

// Steps i times along next from the first trimming edge, so on the square 0 is the bottom, 1 the
// right, 2 the top and 3 the left edge. Tests compare these pointers with the crossed edges that
// the records name.
NUX_TEDGE *crvtedl_edge(NUX_FACE *f, int i)
{
    NUX_TEDGE *te = f->ob->te0;
    while (i-- > 0)
        te = te->next;
    return te;
}

// A straight (u, v) curve from a to b over [t0, t1].
NUX_CURVE *crvtedl_uv(double ax, double ay, double bx, double by, double t0 = 0.0, double t1 = 1.0)
{
    // The knot list holds points + degree - 1 values, without the extra end knots: two points of
    // degree 1 need just {t0, t1}.
    return nux_crv_bs(nuxtest::make_spline(1, {t0, t1}, {ax, ay, bx, by}, 2, false));
}

NUX_CURVE *crvtedl_xyz(const double *a, const double *b, double t0 = 0.0, double t1 = 1.0)
{
    return nux_crv_bs(nuxtest::make_spline(1, {t0, t1}, {a[0], a[1], a[2], b[0], b[1], b[2]}, 3, false));
}

// Evaluates a curve or edge at both ends of its domain. A and B need room for three doubles even
// for a 2D curve. They are cleared before the domain check because a failing ASSERT returns from
// this helper only, and the calling test then goes on to compare zeros instead of unset values.
void crvtedl_ends(void *c, double *A, double *B)
{
    double d[2];
    A[0] = A[1] = A[2] = B[0] = B[1] = B[2] = 0.0;
    ASSERT_EQ(nux_domain(c, d), 0);
    nux_eval1_0(d[0], c, A);
    nux_eval1_0(d[1], c, B);
}

// Owns one curve and deletes it at scope exit. Passing c to a conversion leaves ownership here, so
// a call that consumes its curve has to be given a copy.
struct CrvtedlCurve {
    NUX_CURVE *c;
    explicit CrvtedlCurve(NUX_CURVE *p) : c(p) {}
    ~CrvtedlCurve() { nux_db_crv(&c); }
};

// ---- Inside pieces and their end data ----

TEST_F(NuxCrvtedl, CurveInsideTheFaceGivesOneRecordWithFreeEnds)
{
    HeldFace f(crvtedl_square());
    CrvtedlCurve pc(crvtedl_uv(1, 1, 3, 2));
    // The plane has (u, v) = (x, y), so these points are the 3D images of the parameter curve's
    // ends. That is why one set of expected values serves all three input forms.
    const double a[3] = {1, 1, 0}, b[3] = {3, 2, 0};
    CrvtedlCurve c3(crvtedl_xyz(a, b));
    struct Case {
        const char *what;
        NUX_CURVE *pcrv, *crv;
    } cases[] = {{"both curves", pc.c, c3.c}, {"parameter-space curve", pc.c, nullptr}, {"3D curve", nullptr, c3.c}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CrvtedlList l;
        // Starting from -1 shows that the call itself writes the 0, rather than leaving the status
        // as it was.
        int st = -1;
        l.r = nux_pcrv_or_crv_to_tedls(f.f, k.pcrv, k.crv, 1e-6, 1, &st);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(l.recs().size(), 1u);
        NUX_TEDL *r = l.r;
        // The curve meets no boundary, so neither end names a crossed edge, while both eonf flags
        // are still set.
        EXPECT_EQ(r->ote0, nullptr);
        EXPECT_EQ(r->ote1, nullptr);
        EXPECT_EQ(r->eonf0, 1);
        EXPECT_EQ(r->eonf1, 1);
        ASSERT_TRUE(r->te && r->te->edge && r->te->pedge);
        // The new trimming edge stands alone: it has no twin or owner, and its next pointer closes
        // a ring of one.
        EXPECT_EQ(r->te->twin, nullptr);
        EXPECT_EQ(r->te->owner, nullptr);
        EXPECT_EQ(r->te->next, r->te);
        EXPECT_EQ(r->te->gcon, -1);
        double A[3], B[3];
        crvtedl_ends(r->te->pedge, A, B);
        EXPECT_NEAR(A[0], 1, 1e-6);
        EXPECT_NEAR(A[1], 1, 1e-6);
        EXPECT_NEAR(B[0], 3, 1e-6);
        EXPECT_NEAR(B[1], 2, 1e-6);
        crvtedl_ends(r->te->edge, A, B);
        EXPECT_NEAR(nux_v_dist(A, a, 3), 0.0, 1e-5);
        EXPECT_NEAR(nux_v_dist(B, b, 3), 0.0, 1e-5);
        // The 3D edge runs over the pedge's parameter.
        double pd[2], ed[2];
        nux_domain(r->te->pedge, pd);
        nux_domain(r->te->edge, ed);
        EXPECT_NEAR(pd[0], ed[0], 1e-12);
        EXPECT_NEAR(pd[1], ed[1], 1e-12);
        // The caller's curves are untouched.
        if (k.pcrv) {
            crvtedl_ends(k.pcrv, A, B);
            EXPECT_NEAR(A[0], 1, 1e-12);
        }
    }
}

TEST_F(NuxCrvtedl, CurveAcrossTheFaceStartsAndEndsOnItsEdges)
{
    HeldFace f(crvtedl_square());
    CrvtedlCurve pc(crvtedl_uv(-1, 1, 5, 1));
    CrvtedlList l;
    int st = -1;
    l.r = nux_pcrv_or_crv_to_tedls(f.f, pc.c, nullptr, 1e-6, 0, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(l.recs().size(), 1u);
    NUX_TEDL *r = l.r;
    EXPECT_EQ(r->ote0, crvtedl_edge(f.f, 3)); // enters over the left edge
    EXPECT_EQ(r->ote1, crvtedl_edge(f.f, 1)); // leaves over the right one
    double A[3], B[3], Q[3];
    crvtedl_ends(r->te->pedge, A, B);
    EXPECT_NEAR(A[0], 0, 1e-9);
    EXPECT_NEAR(A[1], 1, 1e-9);
    EXPECT_NEAR(B[0], 4, 1e-9);
    EXPECT_NEAR(B[1], 1, 1e-9);
    // The end parameters name those points on the crossed edges' pedges.
    nux_eval1_0(r->d0, r->ote0->pedge, Q);
    // On the left and right edges only v changes, so comparing v is enough to show that d0 and d1
    // pick the right points.
    EXPECT_NEAR(Q[1], 1, 1e-9);
    nux_eval1_0(r->d1, r->ote1->pedge, Q);
    EXPECT_NEAR(Q[1], 1, 1e-9);
    // The piece keeps the curve's parameter between the crossings.
    double pd[2];
    nux_domain(r->te->pedge, pd);
    // The curve has u = -1 + 6t, so it reaches u = 0 at t = 1/6 and u = 4 at t = 5/6. The piece is
    // cut out of the curve without being rescaled to [0, 1].
    EXPECT_NEAR(pd[0], 1.0 / 6.0, 1e-9);
    EXPECT_NEAR(pd[1], 5.0 / 6.0, 1e-9);
    crvtedl_ends(r->te->edge, A, B);
    EXPECT_NEAR(A[0], 0, 1e-6);
    EXPECT_NEAR(B[0], 4, 1e-6);
}

TEST_F(NuxCrvtedl, CurveLeavingAndReenteringKeepsItsInsidePiecesInCurveOrder)
{
    HeldFace f(crvtedl_square());
    // (1, 1) -> (5, 1) -> (5, 3) -> (1, 3): out over the right edge and back.
    const double pts[4][2] = {{1, 1}, {5, 1}, {5, 3}, {1, 3}};
    NUX_CURVE *pc = nullptr, *c3 = nullptr;
    for (int i = 0; i < 3; ++i) {
        const double *a = pts[i], *b = pts[i + 1];
        // Leg i runs over [i, i + 1], so the appended legs join into one curve over [0, 3]. The 2D
        // and 3D legs use the same knots, which keeps both curves at matching points for equal
        // parameters.
        NUX_SPLINE *s2 = nuxtest::make_spline(1, {double(i), double(i + 1)}, {a[0], a[1], b[0], b[1]}, 2, false);
        NUX_SPLINE *s3 =
            nuxtest::make_spline(1, {double(i), double(i + 1)}, {a[0], a[1], 0, b[0], b[1], 0}, 3, false);
        if (!pc) {
            pc = nux_crv_bs(s2);
            c3 = nux_crv_bs(s3);
        } else {
            nux_crv_app_bs(pc, s2);
            nux_crv_app_bs(c3, s3);
        }
    }
    // Both curves are held before the conversion runs, so they are freed even if an ASSERT in the
    // block below ends the test.
    CrvtedlCurve hp(pc), hc(c3);
    {
        CrvtedlList l;
        int st = -1;
        l.r = nux_pcrv_or_crv_to_tedls(f.f, pc, c3, 1e-6, 1, &st);
        EXPECT_EQ(st, 0);
        const std::vector<NUX_TEDL *> v = l.recs();
        // The first leg has u = 1 + 4t and leaves at t = 0.75; the third comes back over u = 4 at
        // t = 2.25. The middle leg lies wholly at u = 5 and adds no piece, so two records remain.
        ASSERT_EQ(v.size(), 2u);
        // Each row is the start (u, v) followed by the end (u, v). The first and third values also
        // serve as the x of the 3D ends.
        const double want[2][4] = {{1, 1, 4, 1}, {4, 3, 1, 3}};
        for (int i = 0; i < 2; ++i) {
            double A[3], B[3];
            crvtedl_ends(v[i]->te->pedge, A, B);
            EXPECT_NEAR(A[0], want[i][0], 1e-9) << i;
            EXPECT_NEAR(A[1], want[i][1], 1e-9) << i;
            EXPECT_NEAR(B[0], want[i][2], 1e-9) << i;
            EXPECT_NEAR(B[1], want[i][3], 1e-9) << i;
            crvtedl_ends(v[i]->te->edge, A, B);
            EXPECT_NEAR(A[0], want[i][0], 1e-6) << i;
            EXPECT_NEAR(B[0], want[i][2], 1e-6) << i;
        }
        // The curve's own ends lie inside the face and name no edge. The two cut ends both name
        // the right edge, once as an exit and once as an entry.
        EXPECT_EQ(v[0]->ote0, nullptr);
        EXPECT_EQ(v[0]->ote1, crvtedl_edge(f.f, 1));
        EXPECT_EQ(v[1]->ote0, crvtedl_edge(f.f, 1));
        EXPECT_EQ(v[1]->ote1, nullptr);
    }
}

TEST_F(NuxCrvtedl, CurveStartingOnAnEdgeMakesNoStartRecord)
{
    HeldFace f(crvtedl_square());
    CrvtedlCurve pc(crvtedl_uv(0, 2, 2, 2));
    NUX_2CVXBND *ring = nux_2crv_x_bnd(f.f, pc.c, nullptr, 1e-6);
    ASSERT_TRUE(ring);
    int n = 0;
    for (NUX_2CVXBND *x = ring; x; x = x->next == ring ? nullptr : x->next)
        ++n;
    // The curve starts at u = 0, exactly on the left edge, so the crossing record also stands for
    // the start. A separate start record would make the count 3.
    EXPECT_EQ(n, 2); // the crossing at the start, the curve's own end
    EXPECT_EQ(ring->te, crvtedl_edge(f.f, 3));
    EXPECT_EQ(ring->to, 1);
    // In a ring the head's prev is the last record. It stands for the curve's end at (2, 2),
    // inside the face, and so has no edge.
    EXPECT_EQ(ring->prev->te, nullptr);
    EXPECT_EQ(ring->prev->to, 3);
    // The conversion consumes both the ring and the curve it is given, leaving null pointers
    // behind. It gets a copy because pc still owns the original and will delete it.
    NUX_CURVE *p = nux_crv_copy(pc.c, nullptr);
    int fail = -1;
    CrvtedlList l;
    l.r = nux_2cvxbnd_to_tedls(&ring, f.f, &p, nullptr, 1e-6, &fail);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(fail, 0);
    ASSERT_EQ(l.recs().size(), 1u);
    EXPECT_EQ(l.r->ote0, crvtedl_edge(f.f, 3));
    EXPECT_EQ(l.r->eonf0, 1);
    EXPECT_EQ(l.r->ote1, nullptr);
}

TEST_F(NuxCrvtedl, CurveOutsideTheFaceGivesNothing)
{
    // The surface covers [0, 4]^2 but the trimming loop keeps only [0, 2]^2. The curve from (3, 1)
    // to (3.5, 3) is therefore within the surface's domain and outside the face, so it is the loop
    // that must rule it out.
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 2, 0, 2, 2, 0, 2}, 0), {}));
    CrvtedlCurve pc(crvtedl_uv(3, 1, 3.5, 3));
    int st = -1;
    EXPECT_EQ(nux_pcrv_or_crv_to_tedls(f.f, pc.c, nullptr, 1e-6, 0, &st), nullptr);
    // Finding no piece is a valid answer: the ring is null but the status is 0, unlike for missing
    // input, where it is 1.
    EXPECT_EQ(st, 0);
}

// ---- Input the conversion refuses or skips ----

TEST_F(NuxCrvtedl, CurveAlongTheDomainSideOrMissingInputGivesNoData)
{
    HeldFace f(crvtedl_square());
    // This line lies on u = 0, a side of the surface's domain, from v = 1 to v = 3. Such a curve
    // is skipped without an error, so the status is 0 although no data comes back.
    CrvtedlCurve umin(crvtedl_uv(0, 1, 0, 3));
    EXPECT_EQ(nux_q_pcrv_on_srf_bnd(umin.c, static_cast<NUX_SURFACE *>(f->srf)), 1);
    int st = -1;
    EXPECT_EQ(nux_pcrv_or_crv_to_tedls(f.f, umin.c, nullptr, 1e-6, 0, &st), nullptr);
    EXPECT_EQ(st, 0);
    // The status is reset to 0 before each call below, so that the expected 1 can only come from
    // that call.
    st = 0;
    EXPECT_EQ(nux_pcrv_or_crv_to_tedls(f.f, nullptr, nullptr, 1e-6, 0, &st), nullptr);
    EXPECT_EQ(st, 1);
    st = 0;
    EXPECT_EQ(nux_pcrv_or_crv_to_tedls(nullptr, umin.c, nullptr, 1e-6, 0, &st), nullptr);
    EXPECT_EQ(st, 1);
    st = 0;
    EXPECT_EQ(nux_tedls_from_splines_of_crv(f.f, nullptr, 1e-6, 0, &st), nullptr);
    EXPECT_EQ(st, 1);
}

// ---- Planar data ----

TEST_F(NuxCrvtedl, PlanarDataLiftTheirPiecesToZeroHeight)
{
    HeldFace f(crvtedl_square());
    // A quadratic arc that leaves the square over its right edge.
    CrvtedlCurve pc(nux_crv_bs(nuxtest::make_spline(2, {0, 0, 2, 2}, {1, 1, 9, 2, 1, 3}, 2, false)));
    int fail = -1;
    CrvtedlList l;
    l.r = nux_pcrv_to_2Dtedls(f.f, pc.c, 1e-6, &fail);
    EXPECT_EQ(fail, 0);
    // With s = t / 2 the arc has u = 1 + 16s - 16s^2 and v = 1 + 2s. It peaks at u = 5 and meets u
    // = 4 at s = 0.25 and 0.75, that is t = 0.5 and 1.5. The inside pieces are thus [0, 0.5] and
    // [1.5, 2].
    ASSERT_EQ(l.recs().size(), 2u);
    for (NUX_TEDL *r : l.recs()) {
        double pd[2], ed[2];
        nux_domain(r->te->pedge, pd);
        nux_domain(r->te->edge, ed);
        EXPECT_NEAR(pd[0], ed[0], 1e-12);
        EXPECT_NEAR(pd[1], ed[1], 1e-12);
        double A[3], B[3], EA[3], EB[3];
        crvtedl_ends(r->te->pedge, A, B);
        crvtedl_ends(r->te->edge, EA, EB);
        EXPECT_NEAR(std::hypot(EA[0] - A[0], EA[1] - A[1]), 0.0, 1e-9);
        EXPECT_NEAR(std::hypot(EB[0] - B[0], EB[1] - B[1]), 0.0, 1e-9);
        // Five samples, both ends included, check the height between the ends too, where a test of
        // the end points alone would miss a bulge.
        for (int k = 0; k <= 4; ++k) {
            double E[3];
            nux_eval1_0(ed[0] + (ed[1] - ed[0]) * k / 4, r->te->edge, E);
            EXPECT_NEAR(E[2], 0.0, 1e-12);
        }
    }
    EXPECT_EQ(l.r->ote0, nullptr);
    EXPECT_EQ(l.r->ote1, crvtedl_edge(f.f, 1));
    EXPECT_EQ(l.r->next->ote0, crvtedl_edge(f.f, 1));
    EXPECT_EQ(l.r->next->ote1, nullptr);
    // The caller's curve stays 2D and whole.
    EXPECT_EQ(pc.c->bs0->dim, 2);
}

// ---- Splines of a 3D curve ----

TEST_F(NuxCrvtedl, EachSplineOfACurveBecomesItsOwnPiece)
{
    HeldFace f(crvtedl_square());
    // All points float 0.5 above the plane, far more than the 1e-6 tolerance. This offset is what
    // lets the last check tell an edge on the surface from one that keeps the given curve.
    const double a[3] = {1, 1, 0.5}, b[3] = {2, 3, 0.5}, c[3] = {3, 1, 0.5};
    CrvtedlCurve crv(crvtedl_xyz(a, b, 0, 1));
    nux_crv_app_bs(crv.c, nuxtest::make_spline(1, {1, 2}, {b[0], b[1], b[2], c[0], c[1], c[2]}, 3, false));
    for (int keep3d : {0, 1}) {
        SCOPED_TRACE(keep3d);
        int st = -1;
        CrvtedlList l;
        l.r = nux_tedls_from_splines_of_crv(f.f, crv.c, 1e-6, keep3d, &st);
        EXPECT_EQ(st, 0);
        // The two splines meet at (2, 3) inside the face, where no boundary is crossed. The cut
        // there comes only from the change of spline.
        ASSERT_EQ(l.recs().size(), 2u);
        double A[3], B[3];
        crvtedl_ends(l.r->te->pedge, A, B);
        EXPECT_NEAR(A[0], 1, 1e-6);
        EXPECT_NEAR(B[1], 3, 1e-6);
        crvtedl_ends(l.r->te->edge, A, B);
        // keep3d 0 puts the pieces on the surface, 1 keeps the curve's.
        EXPECT_NEAR(A[2], keep3d ? 0.5 : 0.0, 1e-6);
    }
}

// ---- Shells ----

TEST_F(NuxCrvtedl, CurveOverTwoFacesOfAShellComesBackAsOneCurve)
{
    const double O[3] = {0, 0, 0}, O2[3] = {1, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    nuxshelltest::HeldShells sh(nuxshelltest::shell_of({{nuxshelltest::quad_face(O, X, Y),
                                                         nuxshelltest::quad_face(O2, X, Y)}}));
    // The curve runs from x = 0.5 to x = 1.5, so it passes at its middle from the first quad to
    // the second, which starts at x = 1.
    const double a[3] = {0.5, 0.5, 0}, b[3] = {1.5, 0.5, 0};
    CrvtedlCurve crv(crvtedl_xyz(a, b));
    NUX_TEDL *tl = nullptr;
    EXPECT_EQ(nux_tedls_on_sh(crv.c, sh.s, 1e-6, &tl), 0);
    int n = 0;
    for (NUX_TEDL *x = tl; x; x = x->next == tl ? nullptr : x->next)
        ++n;
    // At this level each face gives its own piece. nux_crv_on_sh below returns the same stretch
    // joined into a single curve.
    EXPECT_EQ(n, 2);
    nux_db_tedl(&tl);

    NUX_CRVS_LIST *out = nullptr;
    EXPECT_EQ(nux_crv_on_sh(crv.c, sh.s, 1e-6, &out), 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->n, 1);
    double A[3], B[3];
    crvtedl_ends(out->crvs0->crv, A, B);
    EXPECT_NEAR(nux_v_dist(A, a, 3), 0.0, 1e-5);
    EXPECT_NEAR(nux_v_dist(B, b, 3), 0.0, 1e-5);
    // A list already holding curves is refused and left alone.
    NUX_CRVS_LIST *held = out;
    EXPECT_EQ(nux_crv_on_sh(crv.c, sh.s, 1e-6, &out), -1);
    EXPECT_EQ(out, held);
    EXPECT_EQ(out->n, 1);
    nux_db_crvl(&out);
    EXPECT_EQ(nux_crv_on_sh(crv.c, sh.s, 1e-6, nullptr), -1);
}

// ---- Boundary edges under a parameter-space curve ----

TEST_F(NuxCrvtedl, CurveAlongABoundaryFindsItsRunOfEdges)
{
    NUX_FACE *sq = crvtedl_square();
    // The square becomes part of the shell that sh holds, so it gets no HeldFace of its own. Its
    // edge pointers stay usable as long as sh lives.
    nuxshelltest::HeldShells sh(nux_bld_sh(nullptr, nullptr, nullptr, 0, sq));
    NUX_TEDGE *bottom = crvtedl_edge(sq, 0), *right = crvtedl_edge(sq, 1);
    struct Case {
        const char *what;
        std::vector<double> pts; // polyline (u, v)
        // found is the expected return value, count the number of edges in the run, and dir is 1
        // along the boundary's direction or -1 against it. A miss still reports dir 1, with count
        // 0.
        int found, count, dir;
        NUX_TEDGE *first, *last;
    } cases[] = {
        {"along the bottom", {1, 0, 3, 0}, 1, 1, 1, bottom, bottom},
        {"along the bottom backwards", {3, 0, 1, 0}, 1, 1, -1, bottom, bottom},
        {"round the corner", {1, 0, 4, 0, 4, 3}, 1, 2, 1, bottom, right},
        {"through the middle", {1, 1, 3, 3}, 0, 0, 1, nullptr, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        NUX_CURVE *c = nullptr;
        // Consecutive point pairs become one spline each: four numbers give one leg, and six give
        // two, over [0, 1] and [1, 2].
        for (size_t i = 0; i + 3 < k.pts.size(); i += 2) {
            NUX_SPLINE *s = nuxtest::make_spline(1, {double(i / 2), double(i / 2 + 1)},
                                                 {k.pts[i], k.pts[i + 1], k.pts[i + 2], k.pts[i + 3]}, 2, false);
            if (!c)
                c = nux_crv_bs(s);
            else
                nux_crv_app_bs(c, s);
        }
        CrvtedlCurve held(c);
        NUX_FACE *F = nullptr;
        NUX_TEDGE *first = nullptr, *last = nullptr;
        int count = -1, dir = 0;
        double t0 = -1, t1 = -1;
        EXPECT_EQ(nux_map_uv_crv_to_sh_bnd(sq, c, sh.s, &F, &count, &first, &last, &t0, &t1, &dir), k.found);
        EXPECT_EQ(count, k.count);
        EXPECT_EQ(dir, k.dir);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
        // On a miss first and last are null, so the checks below, which evaluate their pedges,
        // have to be skipped.
        if (!k.found) {
            EXPECT_EQ(F, nullptr);
            continue;
        }
        EXPECT_EQ(F, sq);
        double A[3], B[3], Q[3];
        crvtedl_ends(c, A, B);
        // t0 is a parameter on the first edge's pedge and t1 one on the last edge's. They match
        // the curve's own start and end even when it runs backwards: there t0 gives (3, 0) and t1
        // gives (1, 0).
        nux_eval1_0(t0, first->pedge, Q);
        EXPECT_NEAR(std::hypot(Q[0] - A[0], Q[1] - A[1]), 0.0, 1e-6);
        nux_eval1_0(t1, last->pedge, Q);
        EXPECT_NEAR(std::hypot(Q[0] - B[0], Q[1] - B[1]), 0.0, 1e-6);
    }
}

} // namespace
