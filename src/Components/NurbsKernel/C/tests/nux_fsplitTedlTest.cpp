// A face cut along trimming-edge data: chords, closed cuts either way
// round, cuts joining loops, free slits and ends snapped onto vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_fsptedl.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_faceTestUtil.h"
#include "nux_fsplitTestUtil.h"

namespace {

struct NuxFsptedl : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Point i sits at parameter i, so n points give the range [0, n - 1]. With dim 3 the same points
// get z = 0, which makes the plane curve and the space curve agree parameter by parameter.
NUX_CURVE *fsptedl_poly(const std::vector<double> &xy, int dim)
{
    // a degree-1 spline through the points, parameter 0, 1, 2 ...
    std::vector<double> knots, pts;
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        knots.push_back(static_cast<double>(i));
        pts.push_back(xy[2 * i]);
        pts.push_back(xy[2 * i + 1]);
        if (dim == 3)
            pts.push_back(0.0);
    }
    return nux_crv_bs(nuxtest::make_spline(1, knots, pts, dim, false));
}

// Square face [0, 1]^2 on z = 0 with 3D edges: bottom, right, top, left.
struct FsptedlFace {
    NUX_FACE *f;
    std::vector<NUX_TEDGE *> e;
    explicit FsptedlFace(const std::vector<std::vector<double>> &holes = {},
                         const std::vector<double> &outer = {0, 0, 1, 0, 1, 1, 0, 1})
    {
        std::vector<NUX_BOUNDARY *> hl;
        for (const auto &h : holes)
            hl.push_back(nuxfacetest::polygon(h, 1));
        f = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon(outer, 0), hl);
        // Besides setting the owners, this walk gives every edge a 3D curve, on the holes too.
        // Only the outer loop's edges go into e; tests reach a hole through ob->next.
        for (NUX_BOUNDARY *b = f->ob;;) {
            b->owner = f;
            for (NUX_TEDGE *te = b->te0;;) {
                double d[2], P[3], Q[3];
                nux_domain(te->pedge, d);
                nux_eval1_0(d[0], te->pedge, P);
                nux_eval1_0(d[1], te->pedge, Q);
                // The 3D line takes over the pedge's own range d, so one parameter names the same
                // point on both curves. fsptedl_rec relies on this when it stores a single value
                // as both d and t.
                te->edge = nux_crv_bs(nuxtest::make_spline(1, {d[0], d[1]}, {P[0], P[1], 0, Q[0], Q[1], 0}, 3, false));
                if (b == f->ob)
                    e.push_back(te);
                te = te->next;
                if (te == b->te0)
                    break;
            }
            b = b->next;
            if (b == f->ob)
                break;
        }
    }
    // Tests delete their records themselves but leave the faces to this call, including those a
    // split has added to the ring.
    ~FsptedlFace() { nuxfsplittest::delete_faces(f); }
};

// A record for a cut through the points, with its ends on the given edges
// at the given parameters (pedge and 3D alike: straight unit-speed edges).
NUX_TEDL *fsptedl_rec(NUX_TEDL *ring, const std::vector<double> &xy, NUX_TEDGE *o0, double t0, NUX_TEDGE *o1,
                      double t1)
{
    // The 3D curve and the pedge are built from the same points, so they share their parameters. A
    // null o0 or o1 leaves that end tied to no edge, as closed cuts and loose slits need.
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, fsptedl_poly(xy, 3), 0.0, 0, -1, 0, fsptedl_poly(xy, 2),
                               0.0, nullptr);
    NUX_TEDL *r = nux_bld_tedl_data(ring, nullptr, 0, 0, te, 0, 0, 0, 0);
    r->ote0 = o0, r->d0 = r->t0 = t0;
    r->ote1 = o1, r->d1 = r->t1 = t1;
    return r;
}

// The query starts from the outer loop, and the doubt flag is dropped, so test points should lie
// well away from any edge.
int fsptedl_active(NUX_FACE *f, double u, double v)
{
    int doubt = 0;
    return nux_bnd_active(u, v, f->ob, &doubt);
}

// Counts the edges of all loops of one face. A slit counts twice, once for each of its sides. On
// the way it checks the owner and the links in both directions.
int fsptedl_count(NUX_FACE *f)
{
    int n = 0;
    for (NUX_BOUNDARY *b = f->ob;;) {
        for (NUX_TEDGE *te = b->te0;;) {
            ++n;
            EXPECT_EQ(te->owner, b);
            EXPECT_EQ(te->next->prev, te);
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == f->ob)
            break;
    }
    return n;
}

TEST_F(NuxFsptedl, ChordMakesTwoFacesAndKeepsTheLeftSide)
{
    FsptedlFace F;
    // up along x = 0.5 from the bottom edge to the top one (top runs
    // (1, 1) -> (0, 1): x = 0.5 at its parameter 0.5)
    NUX_TEDL *list = fsptedl_rec(nullptr, {0.5, 0, 0.5, 1}, F.e[0], 0.5, F.e[2], 0.5);
    // Starting the counts at -1 shows that the call writes them even when the result is 0, as
    // nslit is here.
    int nnew = -1, nslit = -1, st = 0;
    EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, list, &nnew, &nslit, &st), 1);
    EXPECT_EQ(nnew, 1);
    EXPECT_EQ(nslit, 0);
    NUX_FACE *G = F.f->next;
    ASSERT_NE(G, F.f);
    // The cut runs upward, so its left is the half with x < 0.5, and the face passed in keeps that
    // half.
    EXPECT_EQ(fsptedl_active(F.f, 0.25, 0.5), 1) << "the face keeps the left of the cut";
    EXPECT_EQ(fsptedl_active(F.f, 0.75, 0.5), 0);
    EXPECT_EQ(fsptedl_active(G, 0.75, 0.5), 1);
    // Four sides, plus one more each for the divided bottom and top, plus the two sides of the
    // cut: 4 + 2 + 2 = 8.
    EXPECT_EQ(fsptedl_count(F.f) + fsptedl_count(G), 8) << "two edges divided, the cut on both sides";
    EXPECT_LT(nuxfacetest::face_rule_gap(F.f), 1e-9);
    EXPECT_LT(nuxfacetest::face_rule_gap(G), 1e-9);
    EXPECT_EQ(list->ote0, F.e[0]) << "the record still names the piece it starts on";
    nux_db_tedl(&list);
}

TEST_F(NuxFsptedl, ClosedCutEitherWayRound)
{
    // Up, right, down and back left: clockwise, with the first point repeated to close the cut.
    const std::vector<double> cw = {0.25, 0.25, 0.25, 0.75, 0.75, 0.75, 0.75, 0.25, 0.25, 0.25};
    std::vector<double> ccw;
    // Copies the points from last to first. Stopping at i = 2 keeps the unsigned index from
    // wrapping: the last pair read is cw[0], cw[1], and i = 0 ends the loop.
    for (size_t i = cw.size(); i >= 2; i -= 2) {
        ccw.push_back(cw[i - 2]);
        ccw.push_back(cw[i - 1]);
    }
    for (int round = 0; round < 2; ++round) {
        FsptedlFace F;
        // Neither end names an edge, just as for a loose slit. What makes this a closed cut is
        // that its first and last points coincide.
        NUX_TEDL *list = fsptedl_rec(nullptr, round ? ccw : cw, nullptr, 0, nullptr, 0);
        int nnew = 0, nslit = 0, st = 0;
        EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, list, &nnew, &nslit, &st), 1);
        NUX_FACE *G = F.f->next;
        ASSERT_NE(G, F.f);
        // clockwise: F keeps the outside with a hole; counter-clockwise: F
        // keeps the inside
        NUX_FACE *outside = round ? G : F.f, *inside = round ? F.f : G;
        EXPECT_EQ(fsptedl_active(outside, 0.1, 0.1), 1) << round;
        EXPECT_EQ(fsptedl_active(outside, 0.5, 0.5), 0) << round;
        EXPECT_EQ(fsptedl_active(inside, 0.5, 0.5), 1) << round;
        // Whichever face lies outside must have gained the cut as a second loop of hole type.
        EXPECT_EQ(outside->ob->next->btype, 1);
        EXPECT_EQ(nslit, 0);
        nux_db_tedl(&list);
    }
}

TEST_F(NuxFsptedl, CutToAHoleJoinsTheLoops)
{
    FsptedlFace F({{0.4, 0.4, 0.4, 0.6, 0.6, 0.6, 0.6, 0.4}});
    NUX_TEDGE *hole_first = F.f->ob->next->te0; // (0.4, 0.4) -> (0.4, 0.6)
    // The hole's last edge runs from (0.6, 0.4) to (0.4, 0.4). It has length 0.2, so at unit speed
    // its end lies at parameter 0.2, and the cut arrives at a vertex already there.
    NUX_TEDL *list = fsptedl_rec(nullptr, {0.5, 0, 0.4, 0.4}, F.e[0], 0.5, hole_first->prev, 0.2);
    list->t1 = list->d1 = 0.2; // the hole's last edge ends at (0.4, 0.4)
    int nnew = -1, nslit = -1, st = 0;
    // The return value is 0 because no face is made. The cut merely ties the hole to the outer
    // loop and lies in the joined loop with both its sides, hence one slit.
    EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, list, &nnew, &nslit, &st), 0);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(nslit, 1);
    EXPECT_EQ(F.f->next, F.f) << "no face made";
    EXPECT_EQ(F.f->ob->next, F.f->ob) << "one loop";
    EXPECT_EQ(fsptedl_active(F.f, 0.5, 0.5), 0);
    EXPECT_EQ(fsptedl_active(F.f, 0.2, 0.5), 1);
    nux_db_tedl(&list);
}

TEST_F(NuxFsptedl, FreeEndsLeaveASlitLoop)
{
    FsptedlFace F;
    NUX_TEDL *list = fsptedl_rec(nullptr, {0.3, 0.3, 0.6, 0.4}, nullptr, 0, nullptr, 0);
    int nnew = -1, nslit = -1, st = 0;
    EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, list, &nnew, &nslit, &st), 0);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(nslit, 1);
    ASSERT_NE(F.f->ob->next, F.f->ob);
    EXPECT_EQ(F.f->ob->next->btype, 1);
    // Four sides of the square and the two sides of the slit.
    EXPECT_EQ(fsptedl_count(F.f), 6);
    int a = 0, b = 0;
    // A null list is refused with -1, which differs from the 0 given for a cut that makes no face.
    EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, nullptr, &a, &b, &st), -1);
    nux_db_tedl(&list);
}

TEST_F(NuxFsptedl, EndNearAVertexMovesOntoIt)
{
    FsptedlFace F;
    // starts 1e-8 from the corner (1, 0) on the bottom edge, ends on the top
    NUX_TEDL *list = fsptedl_rec(nullptr, {1 - 1e-8, 0, 0.5, 1}, F.e[0], 1 - 1e-8, F.e[2], 0.5);
    int nnew = 0, nslit = 0, st = 0;
    // The start lies 1e-8 from the corner, within the tolerance 1e-6, so the existing vertex is
    // used and the bottom edge is not divided into a tiny piece.
    EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, list, &nnew, &nslit, &st), 1);
    double d[2], P[3];
    // Reads the start from the record's own 3D curve: the curve itself must have moved, not just
    // the stored parameter. The comparison is exact because the end takes over the vertex's
    // coordinates.
    nux_domain(list->te->edge, d);
    nux_eval1_0(d[0], list->te->edge, P);
    EXPECT_EQ(P[0], 1.0);
    EXPECT_EQ(P[1], 0.0);
    EXPECT_EQ(list->d0, 1.0);
    // only the top edge was divided
    EXPECT_EQ(fsptedl_count(F.f) + fsptedl_count(F.f->next), 4 + 1 + 2);
    nux_db_tedl(&list);
}

// Everything a split must keep, over the face and the pieces after it.
void fsptedl_check(NUX_FACE *F, int nfaces, const char *what, bool integrate)
{
    // Holds every edge met in any loop of any piece. It serves two checks after the walk: that no
    // edge is met twice, and that no twin points outside these faces.
    std::set<NUX_TEDGE *> seen;
    int edges = 0;
    double area = 0.0;
    NUX_FACE *f = F;
    for (int i = 0; i < nfaces; ++i, f = f->next) {
        // Coming back to F before nfaces pieces means that there are too few. Too many show after
        // the loop, where f has not returned to F.
        ASSERT_TRUE(i == 0 || f != F) << what;
        double a = 0.0, err = 0.0;
        if (integrate) {
            ASSERT_EQ(nux_mp_area_fac(f, 1e-10, 1e-10, &a, &err), 0) << what;
            area += a;
        }
        EXPECT_LT(nuxfacetest::face_rule_gap(f), 1e-9) << what;
        for (NUX_BOUNDARY *b = f->ob;;) {
            bool slit_loop = true; // both sides of one slit: no area, no sense
            for (NUX_TEDGE *te = b->te0;;) {
                // A loop is a pure slit when each edge has gcon -2 and its twin in the same loop.
                // One edge that fails this is enough to make the direction check apply.
                slit_loop = slit_loop && te->gcon == -2 && te->twin && te->twin->owner == b;
                te = te->next;
                if (te == b->te0)
                    break;
            }
            if (!slit_loop) {
                // The outer loop must run counter-clockwise and every other loop clockwise.
                EXPECT_EQ(nux_get_bnd_dir(b), b == f->ob ? 1 : -1) << what;
            }
            for (NUX_TEDGE *te = b->te0;;) {
                ++edges;
                seen.insert(te);
                double d[2], dn[2], P[3], Q[3];
                nux_domain(te->pedge, d);
                nux_domain(te->next->pedge, dn);
                nux_eval1_0(d[1], te->pedge, P);
                nux_eval1_0(dn[0], te->next->pedge, Q);
                // The end of each pedge must meet the start of the next within the edge's own
                // pe_tol, with a floor of 1e-9 for edges whose tolerance is zero.
                EXPECT_LE(std::hypot(P[0] - Q[0], P[1] - Q[1]), std::max(te->pe_tol, 1e-9)) << what;
                if (te->twin) {
                    EXPECT_EQ(te->twin->twin, te) << what;
                }
                te = te->next;
                if (te == b->te0)
                    break;
            }
            b = b->next;
            if (b == f->ob)
                break;
        }
    }
    EXPECT_EQ(f, F) << what << ": the pieces close the ring";
    // A set keeps an edge once, while the counter counts each visit. A smaller set therefore means
    // that an edge hangs in two loops.
    EXPECT_EQ(static_cast<int>(seen.size()), edges) << what << ": an edge in two places";
    for (NUX_TEDGE *te : seen)
        if (te->twin) {
            EXPECT_EQ(seen.count(te->twin), 1u) << what << ": a twin outside the faces";
        }
    if (integrate) {
        // The pieces together still cover the unit square, so their areas must add up to 1 however
        // the cuts fell.
        EXPECT_NEAR(area, 1.0, 1e-7) << what;
    }
}

TEST_F(NuxFsptedl, RandomCutsKeepLoopsAreasAndTwins)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // Fixed seeds repeat the same engine output on every run. The standard leaves the
        // distribution's algorithm open, so the cuts themselves may differ between standard
        // libraries.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        auto in = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
        FsptedlFace F;
        int faces = 1, nnew = 0, nslit = 0, st = 0;
        // a chord from the bottom to the top through a point in between
        const double a = in(0.3, 0.7), b = in(0.3, 0.7);
        // The top edge runs from x = 1 to x = 0, so a chord that ends at x = b meets it at
        // parameter 1 - b.
        NUX_TEDL *chord = fsptedl_rec(nullptr, {a, 0, in(0.3, 0.7), in(0.3, 0.7), b, 1}, F.e[0], a, F.e[2], 1 - b);
        ASSERT_EQ(nux_f_split_tedl(F.f, 1e-6, chord, &nnew, &nslit, &st), 1) << seed;
        // nnew holds the count of the latest call only, so the total is kept in faces.
        faces += nnew;
        fsptedl_check(F.f, faces, "chord", false);
        // a triangle left of the chord, either way round
        const double cx = in(0.08, 0.12), cy = in(0.3, 0.7), r = in(0.03, 0.06);
        std::vector<double> tri;
        // 1 gives counter-clockwise corners and -1 clockwise ones, so over the seeds the face may
        // keep either side of the cut.
        const int turn = u(rng) < 0.5 ? 1 : -1;
        for (int k = 0; k <= 3; ++k) {
            // At k = 0 and k = 3 both terms vanish, so the last corner falls on the first. The two
            // corners between them are shifted by up to 0.2 in angle.
            const double ang = turn * 2.0943951023931953 * (k % 3) + in(-0.2, 0.2) * (k % 3 != 0);
            tri.push_back(cx + r * std::cos(ang));
            tri.push_back(cy + r * std::sin(ang));
        }
        // The last point is a plain copy of the first, so the cut closes without any rounding gap.
        tri[6] = tri[0], tri[7] = tri[1];
        NUX_TEDL *loop = fsptedl_rec(nullptr, tri, nullptr, 0, nullptr, 0);
        ASSERT_EQ(nux_f_split_tedl(F.f, 1e-6, loop, &nnew, &nslit, &st), 1) << seed;
        faces += nnew;
        fsptedl_check(F.f, faces, "closed cut", true);
        // a loose slit right of the chord
        NUX_TEDL *slit = fsptedl_rec(nullptr, {in(0.85, 0.9), in(0.2, 0.5), in(0.92, 0.97), in(0.5, 0.8)}, nullptr, 0,
                                     nullptr, 0);
        EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, slit, &nnew, &nslit, &st), 0) << seed;
        EXPECT_EQ(nslit, 1);
        fsptedl_check(F.f, faces, "slit", false);
        for (NUX_TEDL *x : {chord, loop, slit})
            nux_db_tedl(&x);
    }
}

TEST_F(NuxFsptedl, CutFromAVertexTakesTheCornerItRunsInto)
{
    // a slit from (0.5, 0) up to (0.5, 0.5): two loop edges end at (0.5, 0),
    // the bottom edge (its corner to the left of the slit) and the slit's
    // way back down (its corner to the right)
    const std::vector<double> outer = {0, 0, 0.5, 0, 0.5, 0.5, 0.5, 0, 1, 0, 1, 1, 0, 1};
    // One case on each side of the slit. The cut to x_top = 0.25 passes x = 0.375 at half height,
    // so the slit at x = 0.5 lies to its right and goes to G. With 0.75 it passes 0.625, and the
    // slit stays in F.
    struct Case {
        double x_top;
        double in_f[2], in_g[2];
        bool slit_in_f; // the slit lies left of the cut
    } cases[] = {{0.25, {0.1, 0.5}, {0.7, 0.5}, false}, {0.75, {0.3, 0.5}, {0.9, 0.5}, true}};
    for (const Case &c : cases) {
        FsptedlFace F({}, outer);
        NUX_TEDGE *s1 = F.e[1], *s2 = F.e[2];
        s1->twin = s2, s2->twin = s1;
        // The polygon gives plain edges, so the slit is marked by hand: the two edges become
        // twins, and -2 says that both sides lie in the same loop.
        s1->gcon = s2->gcon = -2;
        // the top edge (1, 1) -> (0, 1) is the sixth
        NUX_TEDL *list = fsptedl_rec(nullptr, {0.5, 0, c.x_top, 1}, nullptr, 0, F.e[5], 1 - c.x_top);
        int nnew = 0, nslit = 0, st = 0;
        EXPECT_EQ(nux_f_split_tedl(F.f, 1e-6, list, &nnew, &nslit, &st), 1) << c.x_top;
        // The new cut leaves no slit of its own, so the count of 1 is the slit that was there
        // before.
        EXPECT_EQ(nslit, 1) << "the slit stays";
        NUX_FACE *G = F.f->next;
        ASSERT_NE(G, F.f);
        EXPECT_EQ(fsptedl_active(F.f, c.in_f[0], c.in_f[1]), 1) << c.x_top;
        EXPECT_EQ(fsptedl_active(G, c.in_g[0], c.in_g[1]), 1) << c.x_top;
        EXPECT_EQ(fsptedl_active(F.f, c.in_g[0], c.in_g[1]), 0) << c.x_top;
        EXPECT_EQ(s1->owner->owner, c.slit_in_f ? F.f : G) << c.x_top;
        // Seven edges at the start, one more from dividing the top, and two sides of the cut. The
        // bottom needs no division because the cut starts at a vertex.
        EXPECT_EQ(fsptedl_count(F.f) + fsptedl_count(G), 7 + 1 + 2) << c.x_top;
        fsptedl_check(F.f, 2, "corner", false);
        nux_db_tedl(&list);
    }
}

} // namespace
