// Faces cut along ready intersection curves: triple lists, the pieces of
// a trimming edge on another surface, crossing chains of both faces
// merged and classified by selection type, and a contact curve split
// into inside and along data of face A.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_ffxbnd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

using nuxtest::make_spline;

// Calls nux_init before each test body, ahead of any surface or curve the test builds.
struct NuxFfxbnd : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Makes a straight curve from a to b over [t0, t1]. The dimension is taken from the size of a, so
// two numbers give a parameter-space curve and three a 3D one; b must have the same size.
NUX_CURVE* ffbt_line(std::vector<double> a, std::vector<double> b, double t0 = 0.0, double t1 = 1.0)
{
    const int dim = (int)a.size();
    std::vector<double> p = a;
    p.insert(p.end(), b.begin(), b.end());
    return nux_crv_bs(make_spline(1, {t0, t1}, p, dim, false));
}

// Copies the record pointers in ring order, so that tests can index them. The ring keeps its
// records, and a null ring gives an empty vector.
std::vector<NUX_2CVXBND*> ffbt_recs(NUX_2CVXBND* ring)
{
    std::vector<NUX_2CVXBND*> v;
    for (NUX_2CVXBND* r = ring; r;) {
        v.push_back(r);
        r = r->next == ring ? nullptr : r->next;
    }
    return v;
}

// Counts one full turn of the ring; a null list counts as 0.
int ffbt_tedl_count(NUX_TEDL* l)
{
    int n = 0;
    for (NUX_TEDL* r = l; r;) {
        ++n;
        r = r->next == l ? nullptr : r->next;
    }
    return n;
}

TEST_F(NuxFfxbnd, TriplesKeepTheirOrderAndTheHeaderHandsItsCurvesOver)
{
    NUX_XCRV* list = nullptr;
    nux_ff_db_xcrvl(&list); // empty: nothing happens
    EXPECT_EQ(list, nullptr);
    NUX_SURFACE* pl = nuxfacetest::plane(0, 1, 0, 1);
    NUX_CSEG* ring = nullptr;
    std::vector<NUX_CURVE*> c3;
    for (int i = 0; i < 3; ++i) {
        c3.push_back(ffbt_line({0, 0.1 * i, 0}, {1, 0.1 * i, 0}));
        // The first call gets a null ring and its result becomes the head. Later calls pass that
        // same head, and the triples below come out in the order in which the segments were built.
        // The 0.1 * i offset keeps the three lines apart.
        NUX_CSEG* s = nux_bld_xss_crvseg(ring, 0, 0, c3.back(), ffbt_line({0, 0.1 * i}, {1, 0.1 * i}),
                                         ffbt_line({0, 0.1 * i}, {1, 0.1 * i}), 0, 0, 0, 0, 0, 0);
        if (!ring)
            ring = s;
    }
    NUX_XSS_HEADER* h = nux_bld_xss_Hsegs(pl, pl, 1e-6, 1e-6, nullptr, ring, nullptr);
    list = nux_ff_xss_to_crvl(h);
    ASSERT_TRUE(list);
    // The header gives up its segments, so header and list can later be freed one after the other
    // without both owning the same curves.
    EXPECT_EQ(h->cseg0, nullptr);
    NUX_XCRV* x = list;
    for (int i = 0; i < 3; ++i, x = x->next) {
        // This compares pointers: the triple holds the very curve put into the segment, not a copy
        // of it.
        EXPECT_EQ(x->crv3d, c3[(size_t)i]);
        EXPECT_TRUE(x->pcrvA && x->pcrvB);
        EXPECT_EQ(x->next->prev, x);
    }
    EXPECT_EQ(x, list);
    // The header was emptied by the first call, so a second one finds nothing and returns null,
    // just as a null header does.
    EXPECT_EQ(nux_ff_xss_to_crvl(h), nullptr);
    EXPECT_EQ(nux_ff_xss_to_crvl(nullptr), nullptr);
    nux_db_Hsegs(&h);
    nux_ff_db_xcrvl(&list);
    EXPECT_EQ(list, nullptr);
    // The surface served as both sides of the header, so it is deleted once, after the header is
    // gone.
    nux_delete(&pl);
}

// The plane y = 0 with (x, z) = (u, v).
NUX_SURFACE* ffbt_wall()
{
    // The four corner points match the domain [0, 4] x [-2, 2]: i chooses x = 0 or 4 and j chooses
    // z = -2 or 2. A point's (x, z) can therefore be used directly as its (u, v) on this wall.
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 4}, {-2, 2}, 0, [](int i, int j, double* P) {
        P[0] = i ? 4 : 0;
        P[1] = 0;
        P[2] = j ? 2 : -2;
    });
}

TEST_F(NuxFfxbnd, AnEdgeOnTheOtherSurfaceGivesOnePieceAndOneCrossingOnlyNone)
{
    NUX_SURFACE* own = ffbt_wall();
    NUX_SURFACE* floor = nuxfacetest::plane(-1, 5, -1, 5);
    {
        // Along the floor over its whole length.
        NUX_CURVE* c = ffbt_line({0.5, 0, 0}, {3.5, 0, 0});
        // The edge has z = 0, which is v = 0 on the wall. The same edge has y = 0 on the floor, so
        // its (u, v) there is (x, 0).
        NUX_CURVE* pc = ffbt_line({0.5, 0}, {3.5, 0});
        NUX_XCRV* list = nullptr;
        int st = -9;
        nux_ff_crv_face_x(c, pc, own, floor, 1e-6, &list, &st);
        ASSERT_EQ(st, 1);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->next, list);
        double d[2], uv0[3] = {0, 0, 0}, uv1[3] = {0, 0, 0};
        ASSERT_EQ(nux_domain(list->pcrvB, d), 0);
        nux_eval1_0(d[0], list->pcrvB, uv0);
        nux_eval1_0(d[1], list->pcrvB, uv1);
        EXPECT_NEAR(uv0[0], 0.5, 1e-6);
        EXPECT_NEAR(uv0[1], 0.0, 1e-6);
        EXPECT_NEAR(uv1[0], 3.5, 1e-6);
        EXPECT_NEAR(uv1[1], 0.0, 1e-6);
        // The piece on the edge's own surface covers the full [0, 1], which shows that nothing was
        // cut off at either end.
        ASSERT_EQ(nux_domain(list->pcrvA, d), 0);
        EXPECT_NEAR(d[0], 0.0, 1e-9);
        EXPECT_NEAR(d[1], 1.0, 1e-9);
        nux_ff_db_xcrvl(&list);
        nux_delete(&c);
        nux_delete(&pc);
    }
    {
        // Down through the floor and back: isolated points only.
        NUX_CURVE* c = nux_crv_bs(make_spline(2, {0, 0, 1, 1}, {0.5, 0, 1, 2, 0, -3, 3.5, 0, 1}, 3, false));
        // This repeats the 3D control points as (x, z). The height is 1 - 8t + 8t^2, which is zero
        // near t = 0.146 and t = 0.854 and falls to -1 between them, so the curve pierces the
        // floor twice without running along it.
        NUX_CURVE* pc = nux_crv_bs(make_spline(2, {0, 0, 1, 1}, {0.5, 1, 2, -3, 3.5, 1}, 2, false));
        NUX_XCRV* list = nullptr;
        int st = -9;
        nux_ff_crv_face_x(c, pc, own, floor, 1e-6, &list, &st);
        // Status 0 with a null list means that no stretch was found, while the missing curve below
        // gives -1.
        EXPECT_EQ(st, 0);
        EXPECT_EQ(list, nullptr);
        nux_ff_crv_face_x(nullptr, pc, own, floor, 1e-6, &list, &st);
        EXPECT_EQ(st, -1);
        nux_delete(&c);
        nux_delete(&pc);
    }
    nux_delete(&own);
    nux_delete(&floor);
}

TEST_F(NuxFfxbnd, ACurveAlongTheBoundaryGivesAStartAndAnEndRecord)
{
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                              nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {}));
    // The two curves trace the same line over different domains, [2, 6] and [0, 4]. This makes the
    // record's t, on the 3D curve, differ from pt, on the parameter-space curve, so a mix-up of
    // the two would show.
    NUX_CURVE* pc = ffbt_line({0, 0}, {4, 0}, 2, 6);
    NUX_CURVE* c = ffbt_line({0, 0, 0}, {4, 0, 0}, 0, 4);
    NUX_2CVXBND* ch = nux_ff_crv_cvxbnd(pc, f.f, c);
    const auto r = ffbt_recs(ch);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->te, nullptr);
    // A class of -2 marks that nothing comes before the start, 0 that the curve runs along the
    // boundary, and 2 that it has ended. Each record's from repeats the to of the record before
    // it.
    EXPECT_EQ(r[0]->from, -2);
    EXPECT_EQ(r[0]->to, 0);
    EXPECT_EQ(r[1]->from, 0);
    EXPECT_EQ(r[1]->to, 2);
    EXPECT_EQ(r[0]->t, 0.0);
    EXPECT_EQ(r[0]->pt, 2.0);
    EXPECT_EQ(r[1]->t, 4.0);
    EXPECT_EQ(r[1]->pt, 6.0);
    EXPECT_EQ(r[1]->P[0], 4.0);
    EXPECT_EQ(r[1]->uv[0], 4.0);
    EXPECT_EQ(r[1]->e_t, 0.0);
    nux_db_2cvxbnd(&ch);
    // Without the parameter-space curve there is no chain, and the result is null.
    EXPECT_EQ(nux_ff_crv_cvxbnd(nullptr, f.f, c), nullptr);
    nux_delete(&pc);
    nux_delete(&c);
}

// A chain over [0, 1] from classes at given parameters (the last
// record is the curve's end).
NUX_2CVXBND* ffbt_chain(const std::vector<std::pair<double, int>>& pts, NUX_FACE* face = nullptr)
{
    NUX_2CVXBND* ring = nullptr;
    const double z[3] = {0, 0, 0};
    int prev = -2;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The last record always gets class 2, so the class given with the last pair is ignored;
        // the callers pass 0 there. prev carries each class over into the next record's from.
        const int to = i + 1 == pts.size() ? 2 : pts[i].second;
        // The points follow x = 0.5 + 3t at y = 2, the same line as the curves of the merge test,
        // so t = 0.5 lies at (2, 2, 0).
        const double P[3] = {0.5 + 3.0 * pts[i].first, 2.0, 0.0}, uv[2] = {P[0], P[1]};
        nux_bld_2cvxbnd(&ring, face, nullptr, pts[i].first, P, pts[i].first, uv, 0, z, 0, z, 0, z, 0, 0, prev,
                        to, 0);
        prev = to;
    }
    return ring;
}

TEST_F(NuxFfxbnd, OneStretchIsClassifiedByItsCodeAndTheSelectionType)
{
    // codes 2a + b: the final class of each type for a, b in {1, 0, -1}.
    struct Case {
        int a, b;
        // A stretch outside either face is dropped by all five types. The code alone would not
        // settle this: (0, 1) and (1, -1) both give 2a + b = 1, yet type 2 keeps the first and
        // drops the second.
        int keep[5]; // types 0, 1, 2, 4, 7
    } cases[] = {
        {1, 1, {1, 1, 1, 1, 1}},        {1, 0, {-1, 1, -1, 1, 1}},     {0, 1, {-1, -1, 1, 0, 1}},
        {0, 0, {-1, -1, -1, 0, 1}},     {1, -1, {-1, -1, -1, -1, -1}}, {-1, 1, {-1, -1, -1, -1, -1}},
        {-1, -1, {-1, -1, -1, -1, -1}},
    };
    const int types[5] = {0, 1, 2, 4, 7};
    for (const Case& k : cases)
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(::testing::Message() << "a " << k.a << " b " << k.b << " type " << types[i]);
            NUX_2CVXBND *A = ffbt_chain({{0.0, k.a}, {1.0, 0}}), *B = ffbt_chain({{0.0, k.b}, {1.0, 0}});
            // Both chains have only a start and an end at equal parameters, so no crossing has to
            // be placed on the other face and the triple can be null.
            nux_ff_add_cvxbnd(&A, types[i], types[i], 1e-6, nullptr, &B);
            const auto ra = ffbt_recs(A), rb = ffbt_recs(B);
            ASSERT_EQ(ra.size(), 2u);
            ASSERT_EQ(rb.size(), 2u);
            EXPECT_EQ(ra[0]->to, k.keep[i]);
            EXPECT_EQ(rb[0]->to, k.keep[i]);
            EXPECT_EQ(ra[0]->from, -2);
            // When a class is rewritten, the next record's from has to follow it, or the chain
            // would contradict itself.
            EXPECT_EQ(ra[1]->from, ra[0]->to);
            EXPECT_EQ(ra[1]->to, 2);
            nux_db_2cvxbnd(&A);
            nux_db_2cvxbnd(&B);
        }
    // With an empty second chain the call leaves A as it is, so its class stays 1.
    NUX_2CVXBND *A = ffbt_chain({{0.0, 1}, {1.0, 0}}), *none = nullptr;
    nux_ff_add_cvxbnd(&A, 0, 0, 1e-6, nullptr, &none);
    EXPECT_EQ(ffbt_recs(A)[0]->to, 1); // nothing merged
    nux_db_2cvxbnd(&A);
}

TEST_F(NuxFfxbnd, CrossingsOfBothFacesAreMergedIntoBothChains)
{
    nuxfacetest::HeldFace fa(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                               nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {}));
    nuxfacetest::HeldFace fb(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                               nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {}));
    NUX_XCRV tr{ffbt_line({0.5, 2, 0}, {3.5, 2, 0}), ffbt_line({0.5, 2}, {3.5, 2}),
                ffbt_line({0.5, 2}, {3.5, 2}), nullptr, nullptr};
    // Inside A up to 0.5, inside B from 0.25: both only on [0.25, 0.5].
    NUX_2CVXBND *A = ffbt_chain({{0.0, 1}, {0.5, -1}, {1.0, 0}}, fa.f),
                *B = ffbt_chain({{0.0, -1}, {0.25, 1}, {1.0, 0}}, fb.f);
    nux_ff_add_cvxbnd(&A, 0, 0, 1e-6, &tr, &B);
    const auto ra = ffbt_recs(A), rb = ffbt_recs(B);
    ASSERT_EQ(ra.size(), 4u);
    ASSERT_EQ(rb.size(), 4u);
    // The merged chains hold the parameters of both. On [0, 0.25] only A is inside and on [0.5, 1]
    // only B is, so type 0 drops both stretches and keeps the one between.
    const double ts[4] = {0.0, 0.25, 0.5, 1.0};
    const int to[4] = {-1, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ra[(size_t)i]->t, ts[i], 1e-12);
        EXPECT_NEAR(rb[(size_t)i]->t, ts[i], 1e-12);
        EXPECT_EQ(ra[(size_t)i]->to, to[i]);
        EXPECT_EQ(rb[(size_t)i]->to, to[i]);
    }
    // B's crossing placed on A: its (u, v) and curve parameter there.
    EXPECT_EQ(ra[1]->face, fa.f);
    EXPECT_EQ(ra[1]->te, nullptr);
    // B's crossing at t = 0.25 lies at x = 0.5 + 3 * 0.25 = 1.25, which is also its u on A. In the
    // same way A's crossing at t = 0.5 gets u = 2 on B.
    EXPECT_NEAR(ra[1]->uv[0], 1.25, 1e-6);
    EXPECT_NEAR(ra[1]->pt, 0.25, 1e-6);
    EXPECT_EQ(rb[2]->face, fb.f);
    EXPECT_NEAR(rb[2]->uv[0], 2.0, 1e-6);
    nux_db_2cvxbnd(&A);
    nux_db_2cvxbnd(&B);
    // Crossings of both at one place: along A and inside B after it is
    // code 1, which type 2 keeps.
    A = ffbt_chain({{0.0, -1}, {0.5, 0}, {1.0, 0}}, fa.f);
    B = ffbt_chain({{0.0, -1}, {0.5, 1}, {1.0, 0}}, fb.f);
    nux_ff_add_cvxbnd(&A, 2, 2, 1e-6, &tr, &B);
    const auto rc = ffbt_recs(A);
    // The two crossings at t = 0.5 become one record, so each chain has three rather than four.
    ASSERT_EQ(rc.size(), 3u);
    EXPECT_EQ(rc[0]->to, -1);
    EXPECT_EQ(rc[1]->to, 1);
    nux_db_2cvxbnd(&A);
    nux_db_2cvxbnd(&B);
    // The triple is a local variable and not part of a list, so its three curves are deleted one
    // by one.
    nux_delete(&tr.crv3d);
    nux_delete(&tr.pcrvA);
    nux_delete(&tr.pcrvB);
}

TEST_F(NuxFfxbnd, AContactCurveInsideFaceAGivesOneInsideRecordAndNoneAlong)
{
    nuxfacetest::HeldFace fa(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                               nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {}));
    // Face B reaches one unit beyond A on all sides, so the diagonal from (1, 1) to (3, 3) lies
    // inside both faces and touches no boundary of either.
    nuxfacetest::HeldFace fb(nuxfacetest::face(nuxfacetest::plane(-1, 5, -1, 5),
                                               nuxfacetest::polygon({-1, -1, 5, -1, 5, 5, -1, 5}, 0), {}));
    NUX_CURVE* c = ffbt_line({1, 1, 0}, {3, 3, 0});
    NUX_CURVE* pa = ffbt_line({1, 1}, {3, 3});
    NUX_CURVE* pb = ffbt_line({1, 1}, {3, 3});
    NUX_TEDL* in = nullptr;
    int err = -1;
    // The stretches inside come back through the in argument and those along a boundary as the
    // return value. Here the whole curve is inside, so the returned ring is null.
    NUX_TEDL* along = nux_3cvs_to_fa_tedls(fa.f, fb.f, c, pa, pb, 1e-6, &in, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ffbt_tedl_count(in), 1);
    EXPECT_EQ(along, nullptr);
    nux_db_tedl(&in);
    // The three curves still belong to the test after the call. The loop variable is a copy of
    // each pointer, so c, pa and pb keep their old values and must not be used after this.
    for (NUX_CURVE* x : {c, pa, pb})
        nux_delete(&x);
}

} // namespace
