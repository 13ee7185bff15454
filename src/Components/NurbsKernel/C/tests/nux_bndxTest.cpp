// Crossing records of curves with a face's boundaries: the ring records,
// merging crossings and overlaps along the curve, classifying the
// stretches between them, tolerances on the curve's parameter, and
// snapping onto vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topomap/nux_bndx.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

// The fixture has no TearDown, so each test frees what it builds through holders such as BndxRing,
// HeldFace and nuxtest::Spline, or by a delete call in its body.
struct NuxBndx : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using nuxfacetest::HeldFace;

// Owns a whole ring through its head pointer. Tests pass the address of r, so a builder can set
// the head and a merge can replace it or leave it null, and the destructor then frees whatever
// ring is there. This also covers tests that return early from a failed ASSERT. Do not copy a
// holder: both copies would free the same ring.
struct BndxRing {
    NUX_2CVXBND *r = nullptr;
    ~BndxRing() { nux_db_2cvxbnd(&r); }
};

// A bare crossing record at pt with pdist and the kinds.
NUX_2CVXBND *bndx_test_rec(NUX_2CVXBND **ring, double pt, double pdist, int from, int to)
{
    // The same parameter goes in for the space curve and the parameter-space curve, there is no
    // face or edge, and 99999.0 fills parameters that have no value. With a null ring the record
    // stays unlinked and belongs to the caller until a merge takes it.
    return nux_bld_2cvxbnd(ring, nullptr, nullptr, pt, nullptr, pt, nullptr, 99999.0, nullptr, 0.0, nullptr, 99999.0,
                           nullptr, 0.0, pdist, from, to, 1);
}

// The ring as (pt, from, to, pdist) rows, checking its links.
std::vector<std::vector<double>> bndx_test_rows(NUX_2CVXBND *ring)
{
    // The columns are reordered from the builder's arguments: pdist comes last here, so an
    // expected row can leave it out. A null ring gives no rows, and the walk ends when it is back
    // at the head.
    std::vector<std::vector<double>> rows;
    for (NUX_2CVXBND *r = ring; r;) {
        EXPECT_EQ(r->next->prev, r);
        rows.push_back({r->pt, double(r->from), double(r->to), r->pdist});
        r = r->next;
        if (r == ring)
            break;
    }
    return rows;
}

// Only the columns present in an expected row are compared, so {1, -1, 1} says nothing about
// pdist. A wrong record count ends this helper but not the calling test. The comparison allows
// only a few units in the last place, so 1 and 1 + 1e-9 count as different.
void bndx_test_expect(NUX_2CVXBND *ring, const std::vector<std::vector<double>> &want)
{
    const auto got = bndx_test_rows(ring);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t k = 0; k < want[i].size(); ++k)
            EXPECT_DOUBLE_EQ(got[i][k], want[i][k]) << "record " << i << " field " << k;
}

// ---- Records ----

TEST_F(NuxBndx, RecordsFormRingsInBuildOrderAndCopyWhole)
{
    BndxRing ring;
    const double P[3] = {1, 2, 3}, uv[2] = {0.5, 0.25}, eP[3] = {1, 2, 3.5}, pe_uv[2] = {0.5, 0.3};
    // Nearly every argument has its own value, so a field filled from the wrong argument shows up
    // in the checks below, both on the record and on its copy.
    NUX_2CVXBND *a = nux_bld_2cvxbnd(&ring.r, nullptr, nullptr, 0.1, P, 0.2, uv, 0.3, eP, 0.4, pe_uv, 99999.0, nullptr,
                                     0.5, 0.05, 5, -1, 0);
    NUX_2CVXBND *b = bndx_test_rec(&ring.r, 0.7, 0.0, -1, 4);
    ASSERT_TRUE(a && b);
    // The head stays at the record built first and later ones go in at the end, which is just
    // before the head.
    EXPECT_EQ(ring.r, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->prev, b);
    EXPECT_EQ(a->eP[2], 3.5);
    EXPECT_EQ(a->tw_uv[0], 0.0); // a null point leaves zeros
    EXPECT_EQ(a->via2d, 0);

    NUX_2CVXBND *copy = nux_2cvxbnd_list_copy(ring.r);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->pt, 0.2);
    EXPECT_EQ(copy->pe_uv[1], 0.3);
    EXPECT_EQ(copy->next->to, 4);
    EXPECT_EQ(copy->next->next, copy);
    copy->pt = 9.0; // the copies are the caller's own
    EXPECT_EQ(a->pt, 0.2);
    // Freeing the copy clears the caller's pointer. The source ring is freed later by its holder,
    // so a record shared between the two would be freed twice.
    nux_db_2cvxbnd(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(nux_2cvxbnd_list_copy(nullptr), nullptr);
}

TEST_F(NuxBndx, SpaceCurveCrossingsLinkAndFreeTheirBoundaries)
{
    // Without neighbours the new record forms a ring of one, linked to itself.
    NUX_CVXBND *first = nux_bld_cvxbnd(nullptr, nullptr, 0.0, 0.0, nullptr, 0.0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->next, first);
    NUX_CVXBND *last = nux_bld_cvxbnd(first, first, 1.0, 0.5, nullptr, 1e-7, 2);
    // The first argument is the record that will follow the new one, the second the record before
    // it. Passing last and then first therefore puts mid between them: first, mid, last.
    NUX_CVXBND *mid = nux_bld_cvxbnd(last, first, 0.5, 0.25, nullptr, 0.0, 1);
    EXPECT_EQ(first->next, mid);
    EXPECT_EQ(mid->next, last);
    EXPECT_EQ(last->next, first);
    EXPECT_EQ(first->prev, last);
    EXPECT_EQ(mid->bnd, nullptr);
    mid->bnd = nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0);
    nux_dbl_cvxbnd(&first); // frees the attached boundary too (leak check)
    EXPECT_EQ(first, nullptr);
}

// ---- Merging ----

TEST_F(NuxBndx, CrossingsMergeByParameterAndTheSmallerDistanceWins)
{
    // Every case starts from a crossing at 1 and an overlap from 2 to 3, all with pdist 0.5. At 1
    // with pdist 0.9 the old position and distance stay, but the newcomer's start mark 5 is taken
    // over. At 2 with 0.1 only the distance changes and the overlap mark 0 survives. At 2.5 the
    // newcomer is dropped although its distance 0 is smaller, because the overlap already covers
    // it.
    struct Case {
        const char *what;
        double pt, pdist;
        int from, to;
        std::vector<std::vector<double>> want; // pt, from, to, pdist
    } cases[] = {
        {"before the first", 0.0, 0.1, -1, -1, {{0.0, -1, -1, 0.1}, {1, -1, -1, 0.5}, {2, -1, 0, 0.5}, {3, 0, -1, 0.5}}},
        {"at the first, nearer", 1.0 + 1e-9, 0.1, -1, -1,
         {{1.0 + 1e-9, -1, -1, 0.1}, {2, -1, 0, 0.5}, {3, 0, -1, 0.5}}},
        {"at the first, farther, its start mark kept", 1.0, 0.9, 5, -1,
         {{1, 5, -1, 0.5}, {2, -1, 0, 0.5}, {3, 0, -1, 0.5}}},
        {"at an overlap's start, nearer", 2.0, 0.1, -1, -1, {{1, -1, -1, 0.5}, {2, -1, 0, 0.1}, {3, 0, -1, 0.5}}},
        {"inside the overlap", 2.5, 0.0, -1, -1, {{1, -1, -1, 0.5}, {2, -1, 0, 0.5}, {3, 0, -1, 0.5}}},
        {"between", 1.5, 0.2, -1, -1, {{1, -1, -1, 0.5}, {1.5, -1, -1, 0.2}, {2, -1, 0, 0.5}, {3, 0, -1, 0.5}}},
        {"after the last", 4.0, 0.2, -1, 5, {{1, -1, -1, 0.5}, {2, -1, 0, 0.5}, {3, 0, -1, 0.5}, {4, -1, 5, 0.2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BndxRing ring;
        bndx_test_rec(&ring.r, 1.0, 0.5, -1, -1);
        bndx_test_rec(&ring.r, 2.0, 0.5, -1, 0); // an overlap from 2 to 3
        bndx_test_rec(&ring.r, 3.0, 0.5, 0, -1);
        NUX_2CVXBND *rec = bndx_test_rec(nullptr, c.pt, c.pdist, c.from, c.to);
        nux_2cvxbnd_mrg_cross(&rec, &ring.r, 1e-6);
        // The merge takes over the record and clears the pointer in every case, whether the record
        // was linked in or dropped, so the test must not free it.
        EXPECT_EQ(rec, nullptr);
        bndx_test_expect(ring.r, c.want);
    }
    // With nothing to merge into, the record itself becomes the ring.
    BndxRing empty;
    NUX_2CVXBND *rec = bndx_test_rec(nullptr, 0.5, 0.0, -1, -1);
    nux_2cvxbnd_mrg_cross(&rec, &empty.r, 1e-6);
    bndx_test_expect(empty.r, {{0.5, -1, -1, 0.0}});
}

TEST_F(NuxBndx, OverlapsSwallowWhatTheyCoverAndJoinOverlappingOverlaps)
{
    // An overlap is a pair of records, the first with to 0 and the second with from 0. Overlaps
    // that meet become one, from the lower start to the higher end: 1.5 to 2.5 joined with 2 to 3
    // gives 1.5 to 3, and 2.5 to 3.5 gives 2 to 3.5. The crossing at 1 goes only when the new pair
    // covers it, as 0.5 to 1.5 does.
    struct Case {
        const char *what;
        double s, f;
        std::vector<std::vector<double>> want;
    } cases[] = {
        {"covering a crossing", 0.5, 1.5, {{0.5, -1, 0, 0}, {1.5, 0, -1, 0}, {2, -1, 0, 0}, {3, 0, -1, 0}}},
        {"reaching into the overlap", 1.5, 2.5, {{1, -1, -1, 0}, {1.5, -1, 0, 0}, {3, 0, -1, 0}}},
        {"starting in the overlap", 2.5, 3.5, {{1, -1, -1, 0}, {2, -1, 0, 0}, {3.5, 0, -1, 0}}},
        {"covering everything", 0.0, 9.0, {{0, -1, 0, 0}, {9, 0, -1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BndxRing ring;
        bndx_test_rec(&ring.r, 1.0, 0.0, -1, -1);
        bndx_test_rec(&ring.r, 2.0, 0.0, -1, 0);
        bndx_test_rec(&ring.r, 3.0, 0.0, 0, -1);
        NUX_2CVXBND *pair = nullptr;
        bndx_test_rec(&pair, c.s, 0.0, -1, 0);
        bndx_test_rec(&pair, c.f, 0.0, 0, -1);
        nux_2cvxbnd_mrg_ovlp(&pair, &ring.r, 1e-6, 1e-6);
        EXPECT_EQ(pair, nullptr);
        bndx_test_expect(ring.r, c.want);
    }
}

TEST_F(NuxBndx, TwoCrossingsAtOneVertexEndAsOne)
{
    // Two neighbouring edges both report the crossing at their shared
    // vertex; the new list also brings an overlap further on.
    BndxRing ring, fresh;
    // The two positions differ by 1e-9, well within the tolerance 1e-6, so they count as one
    // crossing. The new record's pdist 1e-9 beats 2e-9, so its position and its marks 4, 4 remain.
    // The unpaired start at 0.9 leaves no trace in the result.
    bndx_test_rec(&ring.r, 0.4, 2e-9, -1, -1);
    bndx_test_rec(&fresh.r, 0.4 + 1e-9, 1e-9, 4, 4);
    bndx_test_rec(&fresh.r, 0.6, 0.0, -1, 0);
    bndx_test_rec(&fresh.r, 0.8, 0.0, 0, -1);
    bndx_test_rec(&fresh.r, 0.9, 0.0, -1, 0); // an overlap start without its end
    nux_mrg_2cvxbnd(&fresh.r, &ring.r, nullptr, nullptr, 1e-6);
    EXPECT_EQ(fresh.r, nullptr);
    bndx_test_expect(ring.r, {{0.4 + 1e-9, 4, 4, 1e-9}, {0.6, -1, 0, 0}, {0.8, 0, -1, 0}});
}

// ---- Classification ----

TEST_F(NuxBndx, StretchesBetweenCrossingsAreClassifiedInsideOrOutside)
{
    // [0, 4]^2 with the hole [1, 3]^2; the line v = 2 from u = -1 to 5 over [0, 6].
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                 {nuxfacetest::polygon({1, 1, 1, 3, 3, 3, 3, 1}, 1)}));
    const double a[2] = {-1, 2}, b[2] = {5, 2};
    nuxtest::Spline line(nuxfacetest::segment(a, b, 0.0, 6.0));
    BndxRing ring;
    // On this line u = t - 1, so the records sit at u = 0, 1, 3 and 4. The stretches 1 to 2 and 4
    // to 5 lie in the face and get mark 1; 2 to 4 runs through the hole and gets -1. Each
    // stretch's mark is written at both its ends, as to on one record and from on the next.
    for (double pt : {1.0, 2.0, 4.0, 5.0})
        bndx_test_rec(&ring.r, pt, 0.0, -1, -1);
    EXPECT_EQ(nux_2cvxbnd_set_to_from(ring.r, line.get(), f.f), 0);
    bndx_test_expect(ring.r, {{1, -1, 1}, {2, 1, -1}, {4, -1, 1}, {5, 1, -1}});
    // Stretches along the boundary (to 0) keep their mark.
    BndxRing along;
    bndx_test_rec(&along.r, 1.0, 0.0, -1, 0);
    bndx_test_rec(&along.r, 2.0, 0.0, 0, -1);
    // The stretch from 2 to 4 lies in the hole, so it is marked -1 at both ends, while the overlap
    // before it keeps 0.
    bndx_test_rec(&along.r, 4.0, 0.0, -1, -1);
    EXPECT_EQ(nux_2cvxbnd_set_to_from(along.r, line.get(), f.f), 0);
    bndx_test_expect(along.r, {{1, -1, 0}, {2, 0, -1}, {4, -1, -1}});
    // The curve's own start record samples near itself: here the first
    // tenth lies inside the face.
    BndxRing start;
    bndx_test_rec(&start.r, 0.0, 0.0, -3, -1);
    bndx_test_rec(&start.r, 1.2, 0.0, -1, -1);
    // At u = 0.5 the curve passes left of the hole, and v runs from 0.5 to 3.5, so all of it lies
    // inside the face.
    const double c[2] = {0.5, 0.5}, d[2] = {0.5, 3.5};
    nuxtest::Spline up(nuxfacetest::segment(c, d, 0.0, 1.5));
    EXPECT_EQ(nux_2cvxbnd_set_to_from(start.r, up.get(), f.f), 0);
    EXPECT_EQ(start.r->to, 1);

    // A single record or a null ring has no stretch between two crossings, which is answered with
    // -1.
    BndxRing one;
    bndx_test_rec(&one.r, 1.0, 0.0, -1, -1);
    EXPECT_EQ(nux_2cvxbnd_set_to_from(one.r, line.get(), f.f), -1);
    EXPECT_EQ(nux_2cvxbnd_set_to_from(nullptr, line.get(), f.f), -1);
    // A stretch that cannot be sampled is marked outside.
    BndxRing lost;
    bndx_test_rec(&lost.r, 1.0, 0.0, -1, -1);
    bndx_test_rec(&lost.r, 2.0, 0.0, -1, -1);
    // Without a curve there is nothing to sample: the call returns -2, yet it still leaves
    // definite marks in the ring.
    EXPECT_EQ(nux_2cvxbnd_set_to_from(lost.r, nullptr, f.f), -2);
    bndx_test_expect(lost.r, {{1, -1, -1}, {2, -1, -1}});
}

// ---- Tolerances ----

TEST_F(NuxBndx, ModelToleranceBecomesAParameterTolerance)
{
    // The plane (x, y) = (2u, 2v): surface speed 2 in every direction.
    const double O[3] = {0, 0, 0}, U[3] = {2, 0, 0}, V[3] = {0, 2, 0}, box[4] = {0, 0, 1, 1};
    nuxtest::Owned<NUX_SURFACE> s(nux_pln_from_axes_and_box(O, U, V, box));
    ASSERT_TRUE(s);
    const double a[2] = {0.1, 0.1}, b[2] = {0.7, 0.9}; // (u, v) speed 1 over [0, 1]
    nuxtest::Spline p(nuxfacetest::segment(a, b, 0.0, 1.0));
    // The speeds multiply: 1 in (u, v) times 2 on the surface gives 2 model units per unit of
    // parameter, so 1e-3 becomes 5e-4. For 1e3 the quotient would be 500, above the cap.
    EXPECT_NEAR(nux_3d_tol_to_pcrv_tol(0.5, 1e-3, p.get(), s.get()), 1e-3 / 2.0, 1e-15);
    // Beyond 100 times the speed the answer is capped at 100.
    EXPECT_EQ(nux_3d_tol_to_pcrv_tol(0.5, 1e3, p.get(), s.get()), 100.0);
    // Starting at -1 shows that the call itself writes 0 on success.
    int fail = -1;
    // Here the divisor combines both surface directions: sqrt(2 * 2 + 2 * 2) = sqrt(8), which
    // gives about 3.5e-4.
    EXPECT_NEAR(nux_2cvxbnd_set_2d_tol(p.get(), s.get(), 1e-3, &fail), 1e-3 / std::sqrt(8.0), 1e-15);
    EXPECT_EQ(fail, 0);
    // 1e-12 / sqrt(8) is about 3.5e-13, below the floor, so the floor is returned and this does
    // not count as a failure.
    EXPECT_EQ(nux_2cvxbnd_set_2d_tol(p.get(), s.get(), 1e-12, &fail), NUX_tol_machsqrt);
    EXPECT_EQ(fail, 0);
    // Without a surface the model tolerance comes back unconverted and only fail tells the caller
    // so.
    EXPECT_EQ(nux_2cvxbnd_set_2d_tol(p.get(), nullptr, 1e-3, &fail), 1e-3);
    EXPECT_EQ(fail, 1);
}

TEST_F(NuxBndx, CrossingsNearAVertexSnapOntoIt)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {0, 0, 1, 1};
    HeldFace a(nux_face_srf(nux_pln_from_axes_and_box(O, U, V, box)));
    ASSERT_TRUE(a.f);
    NUX_TEDGE *te = a->ob->te0->next; // x = 1, from (1, 0) to (1, 1)
    double ed[2], pd[2];
    ASSERT_EQ(nux_domain(te->edge, ed), 0);
    ASSERT_EQ(nux_domain(te->pedge, pd), 0);
    // With the snap tolerance 1e-6, the offsets 2e-7 and 5e-7 from a vertex are close enough and
    // 0.5 is not.
    struct Case {
        const char *what;
        double y;
        bool snaps;
        double want_y;
    } cases[] = {
        {"near the start", 2e-7, true, 0.0},
        {"near the end", 1.0 - 5e-7, true, 1.0},
        {"in the middle", 0.5, false, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double eP[3] = {1, c.y, 0}, pe_uv[2] = {1, c.y};
        // The edge is straight, so the parameters matching height y are found by linear
        // interpolation over each curve's own domain, whatever its range is.
        const double et = ed[0] + c.y * (ed[1] - ed[0]), pt = pd[0] + c.y * (pd[1] - pd[0]);
        BndxRing ring;
        NUX_2CVXBND *r = nux_bld_2cvxbnd(&ring.r, a.f, te, 0.0, eP, 0.0, pe_uv, et, eP, pt, pe_uv, 99999.0, nullptr,
                                         0.0, 0.0, -1, -1, 0);
        nux_2cvxbnd_snap_to_vertex(r, 1e-6);
        // The comparison is exact on purpose: a snapped record must hold the vertex coordinate
        // itself, not a value near it, and an unsnapped one must be left untouched.
        EXPECT_EQ(r->eP[1], c.want_y);
        if (c.snaps) {
            EXPECT_EQ(r->e_t, c.want_y == 0.0 ? ed[0] : ed[1]);
            EXPECT_EQ(r->pe_t, c.want_y == 0.0 ? pd[0] : pd[1]);
            EXPECT_NEAR(r->pe_uv[1], c.want_y, 1e-15);
        } else {
            EXPECT_EQ(r->e_t, et);
        }
    }
}

} // namespace

namespace {

// ---- Crossings of a curve pair with a trimming edge ----

// The face on z = 0 with (u, v) = (x, y) over [0, 4]^2, natural edges:
// bottom, right, top, left.
NUX_FACE *bndx_test_square()
{
    // Unit axes make (u, v) equal to (x, y), so expected values can be read directly from the
    // points. The caller owns the face; the tests put it in a HeldFace.
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {0, 0, 4, 4};
    return nux_face_srf(nux_pln_from_axes_and_box(O, U, V, box));
}

// A polyline through the points as a 2D (u, v) curve and the same points
// at z = 0 as its 3D curve, one spline per side over [i, i + 1].
struct BndxPair {
    // Both curves have the same parameter at the same point, so a crossing has one expected value
    // whichever curve finds it. Point i lies at parameter i.
    nuxtest::Curve uv, xyz;
    explicit BndxPair(const std::vector<double> &p)
    {
        // Each step takes one point and its successor, so n points give n - 1 sides. For the
        // points (1, 1), (1, 0), (3, 0), (3, 1) the sides cover 0 to 1, 1 to 2 and 2 to 3. The
        // first side creates both curves and later ones are appended; fewer than two points would
        // leave both null.
        for (size_t i = 0; i + 3 < p.size(); i += 2) {
            const double k = double(i / 2);
            NUX_SPLINE *s2 = nuxtest::make_spline(1, {k, k + 1}, {p[i], p[i + 1], p[i + 2], p[i + 3]}, 2, false);
            NUX_SPLINE *s3 =
                nuxtest::make_spline(1, {k, k + 1}, {p[i], p[i + 1], 0.0, p[i + 2], p[i + 3], 0.0}, 3, false);
            if (!uv) {
                uv.reset(nux_crv_bs(s2));
                xyz.reset(nux_crv_bs(s3));
            } else {
                nux_crv_app_bs(uv.get(), s2);
                nux_crv_app_bs(xyz.get(), s3);
            }
        }
    }
};

// Counts from te0 in the order of the square's edges: 0 bottom, 1 right, 2 top, 3 left.
NUX_TEDGE *bndx_test_edge(NUX_FACE *f, int i)
{
    NUX_TEDGE *te = f->ob->te0;
    while (i-- > 0)
        te = te->next;
    return te;
}

TEST_F(NuxBndx, CurveCrossingAnEdgeGivesOneRecordWithBothCurvesData)
{
    HeldFace f(bndx_test_square());
    // x = -1 + 6t, so the line meets the left edge x = 0 at t = 1/6, at the point (0, 2).
    BndxPair c({-1, 2, 5, 2});
    NUX_TEDGE *left = bndx_test_edge(f.f, 3);
    struct Case {
        const char *what;
        void *pcrv, *crv;
    } cases[] = {
        {"both curves", c.uv.get(), c.xyz.get()},
        {"parameter-space curve only", c.uv.get(), nullptr},
        {"3D curve only", nullptr, c.xyz.get()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        BndxRing r;
        r.r = nux_pcrv_x_te(k.pcrv, k.crv, left, 1e-6);
        ASSERT_TRUE(r.r);
        ASSERT_EQ(r.r->next, r.r);
        EXPECT_EQ(r.r->te, left);
        EXPECT_EQ(r.r->face, f.f);
        EXPECT_NEAR(r.r->t, 1.0 / 6.0, 1e-9);
        if (k.pcrv) {
            EXPECT_NEAR(r.r->pt, 1.0 / 6.0, 1e-9);
        }
        EXPECT_NEAR(r.r->P[0], 0.0, 1e-9);
        EXPECT_NEAR(r.r->P[1], 2.0, 1e-9);
        EXPECT_NEAR(r.r->uv[0], 0.0, 1e-9);
        EXPECT_NEAR(r.r->uv[1], 2.0, 1e-9);
        EXPECT_NEAR(r.r->pe_uv[1], 2.0, 1e-9);
        EXPECT_NEAR(r.r->eP[1], 2.0, 1e-9);
        double Q[3];
        // Evaluating the edge at the reported parameter checks it without assuming in which
        // direction the left edge runs.
        nux_eval1_0(r.r->e_t, nux_edge_of_te(left), Q);
        EXPECT_NEAR(Q[1], 2.0, 1e-9);
        EXPECT_LT(r.r->dist, 1e-9);
        EXPECT_LT(r.r->pdist, 1e-9);
        EXPECT_EQ(r.r->from, -1);
        EXPECT_EQ(r.r->to, -1);
        EXPECT_EQ(r.r->tw_pe_t, 99999.0); // no twin
    }
    // Far away, or nothing to intersect.
    BndxPair away({10, 10, 12, 10});
    // A miss and missing input both give null, so a caller cannot tell them apart from the result.
    EXPECT_EQ(nux_pcrv_x_te(away.uv.get(), away.xyz.get(), left, 1e-6), nullptr);
    EXPECT_EQ(nux_pcrv_x_te(nullptr, nullptr, left, 1e-6), nullptr);
    EXPECT_EQ(nux_pcrv_x_te(c.uv.get(), c.xyz.get(), nullptr, 1e-6), nullptr);
}

TEST_F(NuxBndx, CurveStartingOnAnEdgeMarksItsStart)
{
    HeldFace f(bndx_test_square());
    BndxPair c({0, 2, 2, 2});
    BndxRing r;
    r.r = nux_pcrv_x_te(c.uv.get(), c.xyz.get(), bndx_test_edge(f.f, 3), 1e-6);
    ASSERT_TRUE(r.r);
    ASSERT_EQ(r.r->next, r.r);
    // The curve's first point (0, 2) is already on the left edge, so from is 5 here, where a
    // crossing in mid-curve has -1.
    EXPECT_EQ(r.r->from, 5);
    EXPECT_NEAR(r.r->pt, 0.0, 1e-9);
}

TEST_F(NuxBndx, CurveAlongAnEdgeGivesAnOverlapPair)
{
    HeldFace f(bndx_test_square());
    // In from (1, 1), along the bottom edge from x = 1 to 3, back up.
    BndxPair c({1, 1, 1, 0, 3, 0, 3, 1});
    BndxRing r;
    r.r = nux_pcrv_x_te(c.uv.get(), c.xyz.get(), bndx_test_edge(f.f, 0), 1e-6);
    ASSERT_TRUE(r.r);
    const auto rows = bndx_test_rows(r.r);
    ASSERT_EQ(rows.size(), 2u);
    // The bottom edge is the polyline's second side, so the overlap runs from parameter 1 to 2.
    // Only the sides facing the overlap carry 0; the outer marks must differ from 0 but are
    // otherwise left open.
    EXPECT_NEAR(rows[0][0], 1.0, 1e-9);
    EXPECT_NEAR(rows[1][0], 2.0, 1e-9);
    EXPECT_EQ(r.r->to, 0);
    EXPECT_EQ(r.r->next->from, 0);
    EXPECT_NE(r.r->from, 0);
    EXPECT_NE(r.r->next->to, 0);
}

TEST_F(NuxBndx, CrossingAtAVertexFromTwoEdgesEndsAsOneRecord)
{
    HeldFace f(bndx_test_square());
    // Through the corner (4, 0) diagonally.
    BndxPair c({3, -1, 5, 1});
    BndxRing ring, other;
    ring.r = nux_pcrv_x_te(c.uv.get(), c.xyz.get(), bndx_test_edge(f.f, 0), 1e-6);
    other.r = nux_pcrv_x_te(c.uv.get(), c.xyz.get(), bndx_test_edge(f.f, 1), 1e-6);
    ASSERT_TRUE(ring.r);
    ASSERT_TRUE(other.r);
    // Read both distances before the merge, which takes over the records of other and may change
    // those in ring.
    const double smaller = std::fmin(ring.r->pdist, other.r->pdist);
    nux_mrg_2cvxbnd(&other.r, &ring.r, c.uv.get(), static_cast<NUX_SURFACE *>(f->srf), 1e-6);
    ASSERT_TRUE(ring.r);
    EXPECT_EQ(ring.r->next, ring.r);
    EXPECT_NEAR(ring.r->pt, 0.5, 1e-9);
    EXPECT_EQ(ring.r->pdist, smaller);
    // Either sign of 4 is accepted for the merged crossing at the corner.
    EXPECT_EQ(std::abs(ring.r->from), 4);
}

} // namespace
