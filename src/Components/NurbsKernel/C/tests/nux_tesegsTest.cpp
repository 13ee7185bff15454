// Pieces of intersection curves joined into chains by their end ids, old
// trimming edges split at the points that became vertices, and faces
// trimmed along the chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shtrim.h"
#include "NurbsKernel/C/shells/nux_tesegs.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_errTestUtil.h"
#include "nux_shboolTestUtil.h"

namespace {

using namespace nuxshbooltest;

// Builds trimming edges, chain records and small faces by hand, runs the chaining, splitting and
// trimming calls on them, and compares links, edge counts, areas and error numbers with values
// worked out beforehand. In the tests that cut a face from edge to edge, point_on makes the
// points, nux_te_refine splits the old edges there and sets rte, nux_te_segs_upd_rte moves the
// ote0 and ote1 of the records to the right pieces, and nux_sh_trim_t cuts the face. That order is
// needed, because each call reads what the one before left in the point lists and the record ring.
struct NuxTesegs : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A face record holding the pieces (V_id0, V_id1) in the given order, each
// with a bare trimming edge.
struct Pieces {
    // ring is what the destructor frees, rec the single record in it. r keeps the pieces in the
    // order given, so p.r[1] still means the second piece after nux_ftes_chains has relinked them.
    NUX_FTES* ring = nullptr;
    NUX_FTES* rec = nullptr;
    std::vector<NUX_TEDL*> r;
    explicit Pieces(const std::vector<std::pair<int, int>>& ids)
    {
        rec = nux_ftes_find_add(nullptr, &ring);
        NUX_TEDL* list = nullptr;
        for (auto [a, b] : ids) {
            NUX_TEDGE* te = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 0, nullptr, 0, nullptr);
            NUX_TEDL* x = nux_bld_tedl_data(list, nullptr, a, b, te, 0, 0, 1, -1);
            if (!list)
                list = x;
            r.push_back(x);
        }
        nux_ftes_add_tedls(rec, list);
    }
    ~Pieces() { nux_db_ftes(&ring, 1); }
    // Each chain as its records' (V_id0, V_id1), checking the links.
    std::vector<std::vector<std::pair<int, int>>> chains() const
    {
        std::vector<std::vector<std::pair<int, int>>> out;
        for (NUX_TESEGL* c = rec->segl; c; c = c->next) {
            EXPECT_EQ(c->first->prev, nullptr);
            EXPECT_EQ(c->last->next, nullptr);
            out.emplace_back();
            // The walk ends at c->last and not at a null next, so a chain whose last record is
            // still linked onward fails the check above without running into another chain.
            for (NUX_TEDL* x = c->first; x; x = x == c->last ? nullptr : x->next) {
                out.back().emplace_back(x->V_id0, x->V_id1);
                if (x != c->last) {
                    EXPECT_EQ(x->te->next, x->next->te) << "trimming edges follow the records";
                }
            }
        }
        return out;
    }
};

TEST_F(NuxTesegs, AClosedCurveOfThreePiecesBecomesOneChainInCurveOrder)
{
    std::vector<std::pair<int, int>> ids = {{1, 2}, {2, 3}, {3, 1}};
    // next_permutation reaches all six orders only from the sorted one, and the do loop runs the
    // sorted order before the first step.
    std::sort(ids.begin(), ids.end());
    do {
        Pieces p(ids);
        nux_ftes_chains(p.rec);
        auto ch = p.chains();
        ASSERT_EQ(ch.size(), 1u);
        ASSERT_EQ(ch[0].size(), 3u);
        for (size_t k = 0; k + 1 < 3; ++k)
            EXPECT_EQ(ch[0][k].second, ch[0][k + 1].first);
        // The chain may start at any piece: 2->3, 3->1, 1->2 also passes, as it ends at id 2 where
        // it began. The ids close the curve while the links stay open.
        EXPECT_EQ(ch[0][2].second, ch[0][0].first) << "open between the last and the first";
    } while (std::next_permutation(ids.begin(), ids.end()));
}

TEST_F(NuxTesegs, AmbiguousEndsAndEndsOnOldEdgesAreNotJoined)
{
    {
        Pieces p({{1, 2}, {1, 3}});
        nux_ftes_chains(p.rec);
        EXPECT_EQ(p.chains().size(), 2u) << "two pieces starting at one id";
    }
    {
        // visited 1->3, 1->2, 4->1: two chains start at 1 when 4->1 comes
        Pieces p({{4, 1}, {1, 2}, {1, 3}});
        nux_ftes_chains(p.rec);
        // 4->1 ends where both 1->2 and 1->3 start, so there is no single successor and all three
        // pieces stay on their own.
        EXPECT_EQ(p.chains().size(), 3u);
    }
    {
        NUX_TEDGE* old = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 0, nullptr, 0, nullptr);
        Pieces p({{1, 2}, {2, 3}});
        // The ids still match at 2, so the set ote0 alone has to keep the two pieces apart.
        p.r[1]->ote0 = old; // starts on an old edge
        nux_ftes_chains(p.rec);
        EXPECT_EQ(p.chains().size(), 2u);
        nux_db_te(&old);
    }
    {
        Pieces p({{1, 2}, {2, 3}});
        nux_ftes_chains(p.rec);
        EXPECT_EQ(p.chains().size(), 1u) << "the control case joins";
    }
}

// A point of te's collection entry at the fraction s along the 3D edge.
NUX_TEFXDP* point_on(NUX_TEDGE* te, double s, int vid, NUX_TEFXDP* ring)
{
    void* E = nux_edge_of_te(te);
    double d[2], P[4];
    nux_domain(E, d);
    const double t = d[0] + s * (d[1] - d[0]);
    nux_eval1_0(t, E, P);
    // R holds u, v on te's face first and on the twin's face second; without a twin the second
    // pair stays zero.
    double R[4] = {0, 0, 0, 0};
    NUX_TEDGE* sides[2] = {te, te->twin};
    for (int k = 0; k < 2; ++k)
        if (sides[k]) {
            double uv[4];
            // A reversed edge has its pedge over negated parameters: the point at t = 0.4 on the
            // 3D curve is found at -0.4 on such a pedge.
            nux_eval1_0(sides[k]->revedge ? -t : t, sides[k]->pedge, uv);
            R[2 * k] = uv[0];
            R[2 * k + 1] = uv[1];
        }
    // && binds tighter than ?:, so an edge without a twin passes plain t for that side. A null
    // ring starts a new one, which the later points of the same edge must be given.
    return nux_bld_tefxdp(ring, vid, P, R, t, te->revedge ? -t : t, te->twin && te->twin->revedge ? -t : t, 0,
                          nullptr);
}

// The first edge of the face whose 3D edge runs from a to b in loop order.
NUX_TEDGE* edge_from_to(NUX_FACE* f, const double* a, const double* b)
{
    for (NUX_TEDGE* te : edges_of(f)) {
        double s[3], e[3];
        if (!nuxshelltest::edge_ends(te, s, e))
            continue;
        // The ends come in the direction of the 3D curve, and a reversed edge runs the other way
        // in its loop. A curve from (0,1,0) to (0,0,0) with revedge set therefore matches a =
        // (0,0,0), b = (0,1,0).
        if (te->revedge)
            std::swap(s, e);
        if (nuxshelltest::same_point(s, a) && nuxshelltest::same_point(e, b))
            return te;
    }
    return nullptr;
}

TEST_F(NuxTesegs, RefiningSplitsAtInteriorVertexPointsOnly)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    NUX_SHELL* sh = box(lo, hi);
    NUX_FACE* bottom = sh->face0;
    const double A[3] = {0, 0, 0}, B[3] = {0, 1, 0};
    NUX_TEDGE* s = edge_from_to(bottom, A, B);
    if (!s)
        s = edge_from_to(bottom, B, A);
    ASSERT_NE(s, nullptr);
    if (!s->edge)
        s = s->twin;
    ASSERT_NE(s->edge, nullptr);
    // Four points on one ring, with p0 as its head. Those at 0.0 and 1.0 are ends and the one at
    // 0.7 has id 0, so the one at 0.4 gives the only split.
    NUX_TEFXDP* p0 = point_on(s, 0.0, 1, nullptr);
    NUX_TEFXDP* pm = point_on(s, 0.4, 2, p0);
    NUX_TEFXDP* pn = point_on(s, 0.7, 0, p0); // no id: not split there
    NUX_TEFXDP* p1 = point_on(s, 1.0, 3, p0);
    NUX_TEFXDH* h = nux_bld_tefxdh(nux_bld_tefxde(nullptr, s, p0));
    const size_t n_loop = edges_of(nux_face_of_te(s)).size(),
                 n_twin = edges_of(nux_face_of_te(s->twin)).size();
    int err = 0;
    nux_te_refine(h, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(edges_of(nux_face_of_te(s)).size(), n_loop + 1);
    EXPECT_EQ(edges_of(nux_face_of_te(s->twin)).size(), n_twin + 1);
    // The new edge takes the lower part, from the start to 0.4, while s stays in use for the upper
    // part. An older pointer to s now covers less, which is why references have to be updated
    // afterwards.
    NUX_TEDGE* e = pm->rte;
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, s);
    EXPECT_EQ(p0->rte, e) << "the start point names the lowest piece";
    EXPECT_EQ(p1->rte, s) << "the end point names the edge itself";
    EXPECT_EQ(pn->rte, nullptr);
    // e's 3D edge ends exactly at the point, s starts there
    void* Ee = nux_edge_of_te(e);
    double d[2], P[4];
    nux_domain(Ee, d);
    nux_eval1_0(d[1], Ee, P);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(P[k], pm->P[k]);
    EXPECT_NEAR(d[1], pm->a, 1e-12);
    // the parameter rule on both pieces and their twins
    for (NUX_TEDGE* x : {e, s, e->twin, s->twin}) {
        ASSERT_NE(x, nullptr);
        void* X = nux_edge_of_te(x);
        double dx[2];
        nux_domain(X, dx);
        for (double t : {dx[0], 0.5 * (dx[0] + dx[1]), dx[1]}) {
            double Q[4], uv[4], S[4];
            nux_eval1_0(t, X, Q);
            // Curve point and surface point agree at both ends and the middle only if the 3D curve
            // and the pedges were cut at matching parameters, with the sign turned for reversed
            // edges.
            nux_eval1_0(x->revedge ? -t : t, x->pedge, uv);
            nux_eval2_0(uv[0], uv[1], nux_face_of_te(x)->srf, S);
            EXPECT_NEAR(nux_v_dist(Q, S, 3), 0.0, 1e-9);
        }
    }
    // the chains' old-edge references follow the split
    NUX_FTES* ring = nullptr;
    NUX_FTES* rec = nux_ftes_find_add(bottom, &ring);
    NUX_TEDL* r = nux_bld_tedl_data(nullptr, nullptr, 2, 3, nullptr, 0, 0, 1, -1);
    // Both ends name s, as they would before the split. Id 2 leads to pm, whose rte is e, and id 3
    // leads to p1, whose rte is s.
    r->ote0 = s, r->t0 = pm->a;
    r->ote1 = s, r->t1 = p1->a;
    nux_ftes_add_tedls(rec, r);
    nux_te_segs_upd_rte(h, &ring, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(r->ote0, e);
    EXPECT_EQ(r->ote1, s);
    {
        nuxtest::ErrorCapture cap;
        r->ote0 = s, r->V_id0 = 9;
        nux_te_segs_upd_rte(h, &ring, &err);
        EXPECT_EQ(cap.args[0], 6358);
        EXPECT_EQ(cap.args[1], 1) << "no point with that id";
    }
    nux_db_ftes(&ring, 1);
    nux_db_tefxdh(&h);
    EXPECT_EQ(open_edges(sh), 0);
    nux_delete(&sh);
}

TEST_F(NuxTesegs, ARationalEdgeEndsExactlyAtItsSplitPoint)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    void* srf = nux_srf_sph(C, 1.0, &st);
    NUX_SHELL* sh = nux_shell_srf(&srf);
    ASSERT_NE(sh, nullptr);
    NUX_TEDGE* s = nullptr;
    for (NUX_TEDGE* te : edges_of(sh->face0))
        if (te->edge && te->twin)
            s = te; // the seam, a rational arc
    ASSERT_NE(s, nullptr);
    NUX_TEFXDP* p = point_on(s, 0.37, 1, nullptr);
    NUX_TEFXDH* h = nux_bld_tefxdh(nux_bld_tefxde(nullptr, s, p));
    int err = 0;
    nux_te_refine(h, &err);
    ASSERT_EQ(err, 0);
    NUX_TEDGE* e = p->rte;
    ASSERT_NE(e, nullptr);
    for (NUX_TEDGE* x : {e, s})
        EXPECT_EQ(nux_check(nux_edge_of_te(x)), 0) << "still a smooth curve";
    double d[2], P[4];
    nux_domain(nux_edge_of_te(e), d);
    nux_eval1_0(d[1], nux_edge_of_te(e), P);
    // Evaluating a rational curve divides by the weight, so the end is compared within 1e-15 and
    // not bit for bit as on the box.
    EXPECT_NEAR(nux_v_dist(P, p->P, 3), 0.0, 1e-15);
    nux_db_tefxdh(&h);
    nux_delete(&sh);
}

TEST_F(NuxTesegs, ASplitNearAKnotMovesOntoIt)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    NUX_SHELL* sh = box(lo, hi);
    NUX_TEDGE* s = edges_of(sh->face0)[0];
    if (!s->edge)
        s = s->twin;
    NUX_CURVE* E = static_cast<NUX_CURVE*>(s->edge);
    ASSERT_EQ(nux_id_object(E), NUX_CURVE_ID);
    double d[2];
    nux_domain(E, d);
    const double knot = d[0] + 0.5 * (d[1] - d[0]);
    nux_bs_add_kn(knot, 1, E->bs0);
    // The point at 0.52 lies 0.02 past the knot on an edge of length 1, so a tolerance of 0.05
    // reaches it.
    s->e_tol = 0.05;
    NUX_TEFXDP* p = point_on(s, 0.52, 1, nullptr);
    NUX_TEFXDH* h = nux_bld_tefxdh(nux_bld_tefxde(nullptr, s, p));
    int err = 0;
    nux_te_refine(h, &err);
    ASSERT_EQ(err, 0);
    EXPECT_DOUBLE_EQ(p->a, knot);
    double dd[2];
    nux_domain(nux_edge_of_te(p->rte), dd);
    EXPECT_DOUBLE_EQ(dd[1], knot);
    nux_db_tefxdh(&h);
    nux_delete(&sh);
}

double face_area(NUX_FACE* f)
{
    NUX_SURFACE* srf = nullptr;
    double v = 0.0, e = 0.0;
    nux_integ_face(f, nux_area_srf_fn, &srf, &srf, 1e-10, 1e-10, 0, &v, &e);
    return v;
}

// A unit square face cut from the middle of its bottom edge to the middle
// of its top edge; the new edge starts gap off the bottom edge.
struct CutSquare {
    NUX_FACE* f;
    NUX_TEFXDH* h;
    NUX_FTES* ring = nullptr;
    NUX_TEDL* r;
    NUX_TEDGE *bottom, *top;
    explicit CutSquare(double gap)
    {
        const double C[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
        f = nuxshelltest::quad_face(C, U, V);
        const double p00[3] = {0, 0, 0}, p10[3] = {1, 0, 0}, p11[3] = {1, 1, 0}, p01[3] = {0, 1, 0};
        bottom = edge_from_to(f, p00, p10);
        top = edge_from_to(f, p11, p01);
        NUX_TEFXDP* pb = point_on(bottom, bottom->revedge ? 0.5 : 0.5, 1, nullptr);
        NUX_TEFXDP* pt = point_on(top, 0.5, 2, nullptr);
        h = nux_bld_tefxdh(nux_bld_tefxde(nullptr, bottom, pb));
        nux_bld_tefxde(h->tefxde0, top, pt);
        int err = 0;
        nux_te_refine(h, &err);
        EXPECT_EQ(err, 0);
        // The gap is put into the 3D start alone; the pedge still starts at (0.5, 0), on the
        // bottom edge.
        const double S3[3] = {0.5 + gap, 0, 0}, E3[3] = {0.5, 1, 0}, S2[2] = {0.5, 0}, E2[2] = {0.5, 1};
        NUX_TEDGE* te = nux_bld_te(nullptr, nullptr, nullptr, nux_crv_line_2pt(S3, E3, 3), 0, 0, -1, 0,
                                   nux_crv_line_2pt(S2, E2, 2), 0, nullptr);
        r = nux_bld_tedl_data(nullptr, nullptr, 1, 2, te, 0, 0, 1, -1);
        // The parameter a is read after refining because a split near a knot can move it. Both
        // ends first name the old edges, and the update below turns them into the pieces that end
        // at the two points.
        r->ote0 = bottom, r->t0 = pb->a;
        r->ote1 = top, r->t1 = pt->a;
        nux_ftes_add_tedls(nux_ftes_find_add(f, &ring), r);
        nux_te_segs_upd_rte(h, &ring, &err);
        EXPECT_EQ(err, 0);
        int loose = 0;
        nux_te_segs_comb(&ring, &loose, &err);
        EXPECT_EQ(err, 0);
    }
    ~CutSquare()
    {
        // A record whose edge went into the face has te null, so the edge is freed with the face
        // and not with the ring.
        nux_db_ftes(&ring, 1);
        nux_db_tefxdh(&h);
        nux_delete(&f);
    }
};

TEST_F(NuxTesegs, AChainAcrossAFaceKeepsItsLeftSide)
{
    CutSquare c(0.0);
    NUX_TEDGE* m = c.r->ote0;
    int err = 0;
    nux_sh_trim_t(&c.ring, 0, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(c.r->te, nullptr) << "the edge now belongs to the face";
    EXPECT_EQ(edges_of(c.f).size(), 4u) << "left bottom half, the cut, left top half, the left side";
    // The cut runs up from (0.5, 0) to (0.5, 1), so its left is x from 0 to 0.5.
    EXPECT_NEAR(face_area(c.f), 0.5, 1e-9);
    EXPECT_EQ(m->e_tol, 0.0) << "no gap, no tolerance";
}

TEST_F(NuxTesegs, AStraightOldEdgeClosesAGapToTheChain)
{
    const double g = 1e-4;
    CutSquare c(g);
    NUX_TEDGE* m = c.r->ote0;
    int err = 0;
    nux_sh_trim_t(&c.ring, 0, &err);
    ASSERT_EQ(err, 0);
    double a[3], b[3];
    nuxshelltest::edge_ends(m, a, b);
    // a and b follow the 3D curve, so for a reversed edge the end in loop direction is a. The x
    // there goes from 0.5 to 0.5001.
    EXPECT_NEAR(m->revedge ? a[0] : b[0], 0.5 + g, 1e-15) << "m's end moved onto the chain's start";
    EXPECT_NEAR(m->e_tol, g, 1e-12);
    EXPECT_NEAR(m->pe_tol, g, 1e-12);
}

TEST_F(NuxTesegs, ChainEndsThatDoNotFitFailBeforeTheFaceIsTouched)
{
    CutSquare c(0.0);
    // The end still names the top edge, so the chain neither runs from edge to edge nor is closed.
    c.r->ote0 = nullptr; // ends on an old edge, starts on none
    nuxtest::ErrorCapture cap;
    int err = 0;
    nux_sh_trim_t(&c.ring, 0, &err);
    EXPECT_NE(err, 0);
    EXPECT_EQ(cap.args[0], 6125);
    EXPECT_EQ(cap.args[1], 2);
    EXPECT_EQ(edges_of(c.f).size(), 6u) << "the two split edges and the rest, untouched";
    EXPECT_NEAR(face_area(c.f), 1.0, 1e-9);
}

TEST_F(NuxTesegs, AClosedChainInsideAFaceBecomesAHole)
{
    const double C[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    NUX_FACE* f = nuxshelltest::quad_face(C, U, V);
    // clockwise square in (u, v) = (x, y)
    const double q[5][2] = {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}, {0.25, 0.25}};
    NUX_TEDL* list = nullptr;
    // The fifth corner repeats the first, so the last side closes the square. Going up the side x
    // = 0.25 the left is x below 0.25, outside the square, and that is the part a trim keeps.
    for (int k = 0; k < 4; ++k) {
        const double S3[3] = {q[k][0], q[k][1], 0}, E3[3] = {q[k + 1][0], q[k + 1][1], 0};
        NUX_TEDGE* te = nux_bld_te(nullptr, nullptr, nullptr, nux_crv_line_2pt(S3, E3, 3), 0, 0, -1, 0,
                                   nux_crv_line_2pt(q[k], q[k + 1], 2), 0, nullptr);
        NUX_TEDL* x = nux_bld_tedl_data(list, nullptr, k + 1, k == 3 ? 1 : k + 2, te, 0, 0, 1, -1);
        if (!list)
            list = x;
    }
    NUX_FTES* ring = nullptr;
    NUX_FTES* rec = nux_ftes_find_add(f, &ring);
    nux_ftes_add_tedls(rec, list);
    nux_ftes_chains(rec);
    ASSERT_NE(rec->segl, nullptr);
    ASSERT_EQ(rec->segl->next, nullptr);
    int err = 0;
    nux_sh_trim_t(&ring, 0, &err);
    ASSERT_EQ(err, 0);
    // Loops form a ring, so an only loop would be its own next.
    ASSERT_NE(f->ob->next, f->ob);
    EXPECT_EQ(f->ob->next->btype, 1);
    EXPECT_EQ(edges_of(f).size(), 8u);
    EXPECT_NEAR(face_area(f), 0.75, 1e-9);
    nux_db_ftes(&ring, 1);
    nux_delete(&f);
}

TEST_F(NuxTesegs, DiscardedChainsThatStartAKeptLoopAreFound)
{
    NUX_TEDGE* a = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 0, nullptr, 0, nullptr);
    NUX_TEDGE* b = nux_bld_te(a, nullptr, nullptr, nullptr, 0, 0, -1, 0, nullptr, 0, nullptr);
    a->next = b, b->prev = a, b->next = nullptr, a->prev = nullptr;
    NUX_TEL *discard = nullptr, *kept = nullptr;
    nux_tel_add(a, &discard);
    int err = -5;
    nux_check_delete_start(&discard, &kept, &err);
    EXPECT_EQ(err, 0);
    nux_tel_add(b, &kept);
    // a is to be discarded and its next, b, is now in the kept list, which gives 1. Before b was
    // added the same links gave 0.
    nux_check_delete_start(&discard, &kept, &err);
    EXPECT_EQ(err, 1);
    nux_tel_delete(b, &kept);
    b->prev = nullptr; // a's successor does not point back
    nux_check_delete_start(&discard, &kept, &err);
    EXPECT_EQ(err, 2);
    // Each list entry goes before its edge is freed, and a->next is cleared so that freeing a does
    // not lead on to b.
    nux_tel_delete(a, &discard);
    a->next = nullptr;
    nux_db_te(&a);
    nux_db_te(&b);
}

} // namespace
