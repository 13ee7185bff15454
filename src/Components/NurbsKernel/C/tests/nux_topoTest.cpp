// Topology records: rings and ownership, deletes, loop queries, the spare
// boundary pool and the boundary nesting tree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// The tests build loops of straight parameter-plane edges, hang them in boundaries, faces, shells
// and nesting trees, run the topology functions on them and check links, owners and return codes.
// The loop builders stack up: a line becomes a trimming edge, a ring of edges a polygon, and a
// polygon with fixed corner order a square. Ring walkers then turn the linked records into vectors
// that can be compared. Deleting a record also releases what hangs below it, so tests detach
// borrowed surfaces and shared edges before a delete. Nesting nodes only refer to loops, so nodes
// and loops are released separately.
void *line2(double x0, double y0, double x1, double y1)
{
    const double P0[2] = {x0, y0}, P1[2] = {x1, y1};
    return nux_crv_line_t2pt(0.0, 1.0, P0, P1, 2);
}

// Closed polygon loop through the given corners, one straight pedge per
// side, edges already monotone.
NUX_BOUNDARY *polygon(const std::vector<std::pair<double, double>> &c, int btype,
                      double pe_tol = 0.0)
{
    // Null for the first side, which makes a ring of one. Each later side passes this edge as its
    // next and so lands just before it, at the end of the ring, which keeps the edges in corner
    // order.
    NUX_TEDGE *first = nullptr;
    for (size_t i = 0; i < c.size(); ++i) {
        // The modulo closes the polygon: with four corners, side 3 runs from corner 3 back to
        // corner 0.
        const auto &a = c[i], &b = c[(i + 1) % c.size()];
        NUX_TEDGE *te = nux_bld_te(first, nullptr, nullptr, nullptr, 0.0, 0, -1, 1,
                                   line2(a.first, a.second, b.first, b.second), pe_tol, nullptr);
        if (!first)
            first = te;
    }
    // Building the boundary also sets the owner of every edge in the ring, so the edges could be
    // made without one.
    return nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
}

// The type picks the direction: 0 runs counter-clockwise, any other value clockwise. For the
// corners 0,0 and 1,1, type 0 visits (0,0), (1,0), (1,1), (0,1), while types 1 and -1 go from
// (0,0) to (0,1) first.
NUX_BOUNDARY *square(double x0, double y0, double x1, double y1, int btype)
{
    if (btype == 0)
        return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, btype);
    return polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, btype);
}

// Takes a snapshot of the loop's edges, so a test can delete one and still hold pointers to its
// neighbours. A boundary without edges gives an empty vector, and an open chain ends at its null
// link.
std::vector<NUX_TEDGE *> edges(NUX_BOUNDARY *b)
{
    std::vector<NUX_TEDGE *> v;
    for (NUX_TEDGE *te = b->te0; te; te = te->next) {
        v.push_back(te);
        if (te->next == b->te0)
            break;
    }
    return v;
}

// Follows the next links from the given member; null gives an empty vector. The size limit ends
// the walk after 101 members, so a damaged ring that never returns to its start fails a comparison
// instead of hanging the test.
template <class T> std::vector<T *> ring(T *first)
{
    std::vector<T *> v;
    for (T *x = first; x; x = x->next) {
        v.push_back(x);
        if (x->next == first || v.size() > 100)
            break;
    }
    return v;
}

// The walk uses next links only, so the back links are checked here from both sides. A chain a, b,
// c that runs back to b instead of a fails, since b's prev cannot name both a and c. An empty ring
// counts as sound.
template <class T> bool sound_ring(T *first)
{
    auto v = ring(first);
    for (T *x : v)
        if (!x->next || !x->prev || x->next->prev != x || x->prev->next != x)
            return false;
    return true;
}

// Records kernel errors for as long as the object lives. The hook is a plain function pointer with
// no object to write to, so the log is static and shared, and constructing a new object empties
// it.
struct ErrorLog {
    static std::vector<std::vector<int>> calls;
    static void hook(int routine, int number, int code, int severity, int *)
    {
        calls.push_back({routine, number, code, severity});
    }
    nux_error_fn saved;
    // The installer returns the hook it installs, so the one to restore is
    // read from the hook pointer first.
    ErrorLog() : saved(nux_error)
    {
        nux_error_init_func(hook);
        calls.clear();
    }
    // Puts the earlier hook back even when a fatal assertion leaves the test early, so later tests
    // do not report into this log.
    ~ErrorLog() { nux_error_init_func(saved); }
};
std::vector<std::vector<int>> ErrorLog::calls;

// ---- Records and builders ----

TEST(NuxTopoRecords, CreateZeroesAndStartsTrimmingEdgesWithUnknownContinuity)
{
    const int ids[] = {NUX_ASSEMBLY_ID, NUX_PART_ID, NUX_SHELL_ID, NUX_FACE_ID, NUX_BOUNDARY_ID,
                       NUX_TEDGE_ID};
    for (int id : ids) {
        void *obj = nux_create(id);
        ASSERT_NE(obj, nullptr) << id;
        EXPECT_EQ(nux_id_object(obj), id);
        EXPECT_EQ(nux_get_class_record((unsigned)id)->obj_size > (int)sizeof(int), true);
        nux_delete(&obj);
        EXPECT_EQ(obj, nullptr);
    }
    // A trimming edge is the exception to zeroed records: its continuity starts at -1, because 0
    // would already be a value.
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(nux_create(NUX_TEDGE_ID));
    EXPECT_EQ(te->gcon, -1);
    EXPECT_EQ(te->next, nullptr);
    EXPECT_EQ(te->edge, nullptr);
    EXPECT_EQ(te->e_tol, 0.0);
    nux_db_te(&te);
    EXPECT_EQ(te, nullptr);
}

TEST(NuxTopoRecords, PlacementBuildsRingsInOrder)
{
    NUX_TEDGE *a = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 1, nullptr, 0, nullptr);
    EXPECT_EQ(a->next, a);
    EXPECT_EQ(a->prev, a);
    // next alone: before it, so building with the first member appends
    NUX_TEDGE *b = nux_bld_te(a, nullptr, nullptr, nullptr, 0, 0, -1, 1, nullptr, 0, nullptr);
    NUX_TEDGE *c = nux_bld_te(a, nullptr, nullptr, nullptr, 0, 0, -1, 1, nullptr, 0, nullptr);
    // prev alone: right after it
    NUX_TEDGE *d = nux_bld_te(nullptr, a, nullptr, nullptr, 0, 0, -1, 1, nullptr, 0, nullptr);
    // both: between them
    NUX_TEDGE *e = nux_bld_te(c, b, nullptr, nullptr, 0, 0, -1, 1, nullptr, 0, nullptr);
    // The first three calls give a, b, c. Placing d after a gives a, d, b, c, and placing e
    // between b and c gives a, d, b, e, c.
    EXPECT_EQ(ring(a), (std::vector<NUX_TEDGE *>{a, d, b, e, c}));
    EXPECT_TRUE(sound_ring(a));
    NUX_BOUNDARY *bnd = nux_bld_bnd(nullptr, nullptr, nullptr, 0, a);
    for (NUX_TEDGE *t : ring(a))
        EXPECT_EQ(t->owner, bnd);
    EXPECT_EQ(bnd->box, nullptr);
    // The two numbers differ so that swapped flip and type arguments would show up in the checks
    // below.
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 1, 3, bnd);
    EXPECT_EQ(bnd->owner, f);
    EXPECT_EQ(f->flipnorm, 1);
    EXPECT_EQ(f->ftype, 3);
    NUX_SHELL *s = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
    EXPECT_EQ(f->owner, s);
    NUX_PART *p = nux_bld_part(nullptr, nullptr, nullptr, s);
    EXPECT_EQ(s->owner, p);
    NUX_ASSEMBLY *as = static_cast<NUX_ASSEMBLY *>(nux_create(NUX_ASSEMBLY_ID));
    NUX_PART *p2 = nux_bld_part(nullptr, p, as, nullptr);
    // The part was built before the assembly existed, so its owner and the assembly's first-part
    // pointer are set by hand. The final delete starts at the assembly and needs that pointer to
    // reach the parts.
    p->owner = as;
    as->part0 = p;
    EXPECT_EQ(ring(p), (std::vector<NUX_PART *>{p, p2}));
    // the assembly takes everything with it (the leak checker watches)
    nux_delete(&as);
}

TEST(NuxTopoRecords, TwinsShareTheEdgeAcrossDeletes)
{
    // The temporary vectors live until the end of the whole statement, so their data pointers are
    // valid during the call.
    void *edge = nux_crv_line_2pt(std::vector<double>{0, 0, 0}.data(),
                                  std::vector<double>{1, 0, 0}.data(), 3);
    NUX_TEDGE *a = nux_bld_te(nullptr, nullptr, nullptr, edge, 0, 0, 1, 1, line2(0, 0, 1, 0), 0,
                              nullptr);
    NUX_TEDGE *b = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 1, 1, 1, line2(1, 0, 0, 0),
                              0, a);
    EXPECT_EQ(a->twin, b);
    EXPECT_EQ(b->twin, a);
    // Only a holds the curve itself. The general lookup goes on to the twin when an edge has none
    // of its own, while the plain field read on the next line shows that b's own pointer is still
    // null.
    EXPECT_EQ(nux_edge_of_te(b), edge) << "through the twin";
    EXPECT_EQ(nux__te_edge(b), nullptr);
    EXPECT_EQ(nux__te_revedge(b), 1);
    // Deleting one twin must not free the shared curve: it is handed to b, whose twin link is
    // cleared and whose continuity falls from 1 back to -1, as there is no longer a neighbour to
    // be continuous with.
    nux_db_te(&a);
    EXPECT_EQ(b->twin, nullptr);
    EXPECT_EQ(b->gcon, -1);
    EXPECT_EQ(b->edge, edge) << "the shared curve survives in the twin";
    nux_db_te(&b); // frees the curve once
}

// ---- Deletes keep rings and first-member pointers sound ----

TEST(NuxTopoDelete, FirstMemberPointersMoveOn)
{
    NUX_FACE *f1 = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, square(0, 0, 1, 1, 0));
    NUX_FACE *f2 = nux_bld_face(f1, nullptr, nullptr, nullptr, 0, 0, square(0, 0, 1, 1, 0));
    NUX_FACE *f3 = nux_bld_face(f1, nullptr, nullptr, nullptr, 0, 0, square(0, 0, 1, 1, 0));
    NUX_SHELL *s = nux_bld_sh(nullptr, nullptr, nullptr, 0, f1);
    // The shell points at f1, so the delete has to move that pointer to the next face before the
    // record goes, or the shell would keep a dangling one.
    nux_db_face(&f1);
    EXPECT_EQ(s->face0, f2);
    EXPECT_EQ(ring(s->face0), (std::vector<NUX_FACE *>{f2, f3}));
    EXPECT_TRUE(sound_ring(s->face0));
    // Removing the last member first and then the remaining one covers both a plain unlink and a
    // ring that becomes empty.
    nux_db_face(&f3);
    nux_db_face(&f2);
    EXPECT_EQ(s->face0, nullptr) << "the only face gone";

    // the outer boundary of a face, then a trimming edge inside a loop
    NUX_BOUNDARY *ob = square(0, 0, 4, 4, 0);
    NUX_BOUNDARY *hole = square(1, 1, 2, 2, 1);
    // In a ring of two, both links of each member name the other one.
    ob->next = ob->prev = hole;
    hole->next = hole->prev = ob;
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, s, nullptr, 0, 0, ob);
    // The shell lost its last face above, so its first-face pointer is set by hand; the delete at
    // the end reaches the new face through it.
    s->face0 = f;
    nux_db_bnd(&ob);
    EXPECT_EQ(f->ob, hole);
    EXPECT_EQ(hole->next, hole);
    auto e = edges(hole);
    // The snapshot keeps the neighbours reachable: e[0] and e[2] stay valid while e[1] goes.
    nux_db_te(&e[1]);
    EXPECT_EQ(e[0]->next, e[2]) << "the ring closes over the gap";
    EXPECT_EQ(e[2]->prev, e[0]);
    nux_db_te_l(&hole->te0); // walks back from te0 through what is left
    nux_delete(&s);
}

TEST(NuxTopoDelete, RingDestroyersCutEveryMemberLoose)
{
    NUX_BOUNDARY *b = square(0, 0, 1, 1, 0);
    // The ring is taken out of the boundary before it is destroyed, leaving the boundary nothing
    // to free a second time. The boundary goes last because the edges still name it as their
    // owner.
    NUX_TEDGE *ring0 = b->te0;
    b->te0 = nullptr;
    nux_db_te_l(&ring0);
    EXPECT_EQ(ring0, nullptr);
    nux_db_bnd(&b);
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, square(0, 0, 1, 1, 0));
    // The returned faces need no variables, since passing f as next puts them in its ring and the
    // ring delete finds them there. One has no boundary at all, which the delete must accept.
    nux_bld_face(f, nullptr, nullptr, nullptr, 0, 0, nullptr);
    nux_bld_face(f, nullptr, nullptr, nullptr, 0, 0, square(0, 0, 1, 1, 0));
    nux_db_face_l(&f);
    EXPECT_EQ(f, nullptr);
    // The pointer is null after the first call. Both a pointer to null and a null argument must do
    // nothing.
    nux_db_face_l(&f);
    nux_db_face_l(nullptr);
    nux_db_te_l(nullptr);
}

// ---- Loop queries ----

TEST(NuxTopoLoops, SpanCountsToleranceAndMonotonePasses)
{
    NUX_BOUNDARY *b = square(0, 0, 1, 1, 0);
    EXPECT_EQ(nux_n_sp_in_bnd(b), 4);
    // a three-span pedge with a double knot counts its distinct knot steps
    NUX_SPLINE *bs = make_spline(2, {0, 0, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 0, 3, 1, 4, 0, 5, 1}, 2, false);
    // The edge goes in at the end of the ring. It does not join the square's corners, which does
    // not matter for a count of spans.
    nux_bld_te(b->te0, nullptr, b, nullptr, 0, 0, -1, 1, nux_crv_bs(bs), 0, nullptr);
    // The knots 0, 1, 2, 3 give three steps and the repeated 2 adds none, so the total is seven.
    EXPECT_EQ(nux_n_sp_in_bnd(b), 4 + 3);

    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, b);
    NUX_BOUNDARY *hole = square(0.2, 0.2, 0.4, 0.4, 1);
    // The hole's edges move to a new boundary placed after b in the face's ring. The old holder is
    // emptied before its delete, or the edges would be freed while the new boundary uses them.
    nux_bld_bnd(nullptr, b, f, 1, hole->te0);
    hole->te0 = nullptr;
    nux_db_bnd(&hole);
    nux_set_face_tol(f, 1e-3, 2e-4);
    for (NUX_BOUNDARY *x : ring(f->ob))
        for (NUX_TEDGE *te : edges(x)) {
            EXPECT_EQ(te->e_tol, 1e-3);
            EXPECT_EQ(te->pe_tol, 2e-4);
        }
    // A start value other than 0 proves that the call writes the error itself on success.
    int err = 7;
    EXPECT_EQ(nux_set_face_mono(f, &err), 0) << "every edge is monotone already";
    EXPECT_EQ(err, 0);
    // an edge still to be made monotone: the pass prepares it and counts it
    b->te0->mono = 0;
    // The return value is the number of edges that had to be prepared, so a second pass over the
    // same loop gives 0.
    EXPECT_EQ(nux_set_bnd_mono(b, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b->te0->mono, 1);
    EXPECT_EQ(nux_set_face_mono(f, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_set_bnd_mono(nullptr, &err), 0);
    nux_db_face(&f);
}

// One row of the natural boundary table. In the expected result the sign gives the direction,
// positive for counter-clockwise; the size is 1 for exact edges and 2 when they carry a tolerance;
// 0 means the loop does not run around the surface domain.
struct NatCase {
    const char *what;
    std::vector<std::pair<double, double>> corners;
    double pe_tol;
    bool curved;
    int expect;
};

TEST(NuxTopoLoops, NaturalBoundaryTable)
{
    Grid g(1, 1, 2, 3, 3); // domain [0, 2] x [0, 3]
    const NatCase cases[] = {
        {"counter-clockwise", {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0.0, false, 1},
        {"clockwise", {{0, 0}, {0, 3}, {2, 3}, {2, 0}}, 0.0, false, -1},
        {"starting elsewhere", {{2, 3}, {0, 3}, {0, 0}, {2, 0}}, 0.0, false, 1},
        {"with a pedge tolerance", {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 1e-6, false, 2},
        {"clockwise with tolerance", {{0, 0}, {0, 3}, {2, 3}, {2, 0}}, 1e-6, false, -2},
        {"not the domain", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 0.0, false, 0},
        {"three sides", {{0, 0}, {2, 0}, {0, 3}}, 0.0, false, 0},
        {"curved side", {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0.0, true, 0},
    };
    for (const NatCase &c : cases) {
        // The type is 0 in every row, clockwise ones included, so the sign of the result can only
        // come from the edges.
        NUX_BOUNDARY *b = polygon(c.corners, 0, c.pe_tol);
        NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, &g.S, 0, 0, b);
        if (c.curved) {
            // the third side becomes a quadratic with the same ends
            NUX_TEDGE *te = b->te0->next->next;
            // The edge owns its parameter curve, so the old one is freed before the new one is
            // stored. The new middle control point (1, 3.5) lifts the side off the line at height
            // 3, although both ends stay on the domain corners.
            nux_delete(&te->pedge);
            te->pedge = nux_crv_bs(
                make_spline(2, {0, 0, 1, 1}, {2, 3, 1, 3.5, 0, 3}, 2, false));
        }
        EXPECT_EQ(nux_q_bnd_nat(b), c.expect) << c.what;
        f->srf = nullptr; // the grid belongs to the test
        nux_db_face(&f);
    }
    // mixed directions
    NUX_BOUNDARY *b = polygon({{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0);
    NUX_TEDGE *te = b->te0->next;
    nux_delete(&te->pedge);
    // The second side ran from (2,0) to (2,3). Turned round, it still lies on the domain border
    // but goes against the other three, so no single direction fits the loop.
    te->pedge = line2(2, 3, 2, 0);
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, &g.S, 0, 0, b);
    EXPECT_EQ(nux_q_bnd_nat(b), 0);
    f->srf = nullptr;
    nux_db_face(&f);
    NUX_BOUNDARY *orphan = polygon({{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0);
    EXPECT_EQ(nux_q_bnd_nat(orphan), 0) << "no face, no domain";
    nux_db_bnd(&orphan);
}

TEST(NuxTopoLoops, ContainmentUsesTheLoopNotOnlyItsBox)
{
    NUX_BOUNDARY *big = square(0, 0, 10, 10, 0);
    NUX_BOUNDARY *small = square(2, 2, 3, 3, 0);
    NUX_BOUNDARY *hole = square(4, 4, 6, 6, 1);
    NUX_BOUNDARY *apart = square(12, 0, 13, 1, 0);
    NUX_BOUNDARY *across = square(8, 8, 12, 12, 0);
    // an L whose box holds the notch square, the loop does not
    NUX_BOUNDARY *ell = polygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, 0);
    // The L covers the strips below 4 in x and in y. The notch lies between 6 and 8 in both, in
    // the empty corner, although the L's box from 0 to 10 holds it.
    NUX_BOUNDARY *notch = square(6, 6, 8, 8, 0);
    NUX_BOUNDARY *pooled = square(1, 1, 9, 9, -1);
    // Each row asks whether a lies inside b.
    struct {
        NUX_BOUNDARY *a, *b;
        int expect;
        const char *what;
    } cases[] = {
        {small, big, 1, "outer inside outer"},
        {big, small, 0, "bigger box"},
        {hole, big, 1, "hole inside outer"},
        {small, hole, 0, "disjoint"},
        {apart, big, 0, "outside"},
        {across, big, 0, "boxes overlap only"},
        {notch, ell, 0, "inside the box, outside the loop"},
        {small, ell, 1, "inside the L"},
        {big, big, 1, "equal boxes: the point beside the loop decides"},
        {small, pooled, 0, "a pooled loop holds nothing"},
    };
    for (const auto &c : cases) {
        // The error starts at 5 so that each row shows it being reset to 0, also when the answer
        // is no.
        int err = 5;
        EXPECT_EQ(nux_q_bnd_ins_bnd(c.a, c.b, &err), c.expect) << c.what;
        EXPECT_EQ(err, 0) << c.what;
    }
    // The query may change its input: it prepares edges that are not marked monotone and leaves
    // them marked, so a caller cannot treat the loops as read-only.
    small->te0->mono = 0;
    int err = 0;
    EXPECT_EQ(nux_q_bnd_ins_bnd(small, big, &err), 1) << "made monotone first";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(small->te0->mono, 1);
    for (NUX_BOUNDARY *b : {big, small, hole, apart, across, ell, notch, pooled})
        nux_db_bnd(&b);
}

// ---- Spare boundaries ----

TEST(NuxTopoPool, GetPutDelAndReturn)
{
    NUX_BOUNDARY *pool = nullptr;
    NUX_BOUNDARY *src = square(0, 0, 1, 1, 0);
    // The edge ring is lifted out of its boundary so that it can be handed to pool boundaries in
    // turn. The test frees it at the end.
    NUX_TEDGE *edges0 = src->te0;
    src->te0 = nullptr;
    nux_db_bnd(&src);
    // With an empty pool a new boundary is made. It has type -1 until someone decides what it is,
    // and the edges' owner is already updated.
    NUX_BOUNDARY *fresh = nux_bnd_get(edges0, &pool);
    EXPECT_EQ(fresh->btype, -1);
    EXPECT_EQ(fresh->te0, edges0);
    EXPECT_EQ(edges0->owner, fresh);
    EXPECT_EQ(pool, nullptr);

    // a face's ring of three: drop the first and a middle one
    NUX_BOUNDARY *a = nux_bld_bnd(nullptr, nullptr, nullptr, 0, nullptr);
    NUX_BOUNDARY *b = nux_bld_bnd(a, nullptr, nullptr, 1, nullptr);
    NUX_BOUNDARY *c = nux_bld_bnd(a, nullptr, nullptr, 1, nullptr);
    NUX_BOUNDARY *stranger = nux_bld_bnd(nullptr, nullptr, nullptr, 1, nullptr);
    // The arguments are the loop to drop, the first of the ring and the pool; the result is the
    // ring's first afterwards, which the caller must store.
    EXPECT_EQ(nux_bnd_del(stranger, a, &pool), a) << "not in the ring: nothing changes";
    EXPECT_EQ(pool, nullptr);
    // Dropping the first makes b the new first, while dropping c leaves b in place. Dropped loops
    // are appended, so the pool reads a, c.
    EXPECT_EQ(nux_bnd_del(a, a, &pool), b);
    EXPECT_EQ(nux_bnd_del(c, b, &pool), b);
    EXPECT_EQ(b->next, b);
    EXPECT_EQ(ring(pool), (std::vector<NUX_BOUNDARY *>{a, c}));
    EXPECT_TRUE(sound_ring(pool));
    EXPECT_EQ(nux_bnd_del(b, b, &pool), nullptr) << "the last one leaves an empty ring";
    EXPECT_EQ(nux_bnd_put(nullptr, &pool), nullptr);

    // reuse takes the pool's first, cut loose and re-armed
    fresh->te0 = nullptr;
    NUX_BOUNDARY *reused = nux_bnd_get(edges0, &pool);
    EXPECT_EQ(reused, a);
    EXPECT_EQ(reused->owner, nullptr);
    EXPECT_EQ(reused->te0, edges0);
    EXPECT_EQ(reused->next, reused);
    // The pool held a, c, b, and taking a from the front leaves c, b.
    EXPECT_EQ(ring(pool), (std::vector<NUX_BOUNDARY *>{c, b}));

    // returning the pool never touches former trimming edges
    nux_bnd_put(reused, &pool);
    nux_bnd_put(fresh, &pool);
    nux_bnd_put(stranger, &pool);
    nux_bnd_ret(&pool);
    EXPECT_EQ(pool, nullptr);
    // Reading a field of the edge after the pool is gone relies on the edge still being allocated,
    // since the reused boundary went into the pool while still pointing at it.
    EXPECT_NE(edges0->pedge, nullptr) << "still alive";
    nux_db_te_l(&edges0);
}

// ---- Nesting tree ----

std::vector<NUX_BOUNDARY *> level_bnds(NUX_BNDN *first)
{
    std::vector<NUX_BOUNDARY *> v;
    for (NUX_BNDN *n : ring(first))
        v.push_back(n->bnd);
    return v;
}

// Frees the nodes of a level and of all levels below, but not the loops they refer to. The level
// is copied into a vector first, so no link is read from a node already released; children go
// before their parent, and a null level ends the recursion.
void free_tree(NUX_BNDN *first)
{
    for (NUX_BNDN *n : ring(first)) {
        free_tree(n->children);
        void *p = n;
        nux_dal_mem(&p, (int)sizeof(NUX_BNDN));
    }
}

TEST(NuxTopoNesting, AddPlacesHolesAndIslandsAndAdoptsContainedLoops)
{
    NUX_BOUNDARY *O = square(0, 0, 10, 10, 0), *H = square(2, 2, 8, 8, 1),
                 *I = square(4, 4, 5, 5, 0), *S1 = square(20, 0, 21, 1, 0),
                 *S3 = square(40, 0, 41, 1, 0), *S2 = square(22, 0, 23, 1, 0),
                 *B = square(19, -1, 30, 5, 0);
    // The root stands for the whole plane: it has no loop of its own and lives on the stack, so
    // only its children are passed to the tree release.
    NUX_BNDN root{};
    int err = 3;
    nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 1, O, nullptr), &root, &err);
    EXPECT_EQ(err, 0);
    nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 0, H, nullptr), &root, &err);
    nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 1, I, nullptr), &root, &err);
    // The squares 0 to 10, 2 to 8 and 4 to 5 lie one in another, so each add goes one level
    // further down.
    ASSERT_EQ(level_bnds(root.children), (std::vector<NUX_BOUNDARY *>{O}));
    NUX_BNDN *o = root.children;
    ASSERT_EQ(level_bnds(o->children), (std::vector<NUX_BOUNDARY *>{H}));
    EXPECT_EQ(level_bnds(o->children->children), (std::vector<NUX_BOUNDARY *>{I}));

    // side by side, then a loop around two of them
    for (NUX_BOUNDARY *s : {S1, S3, S2})
        nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 1, s, nullptr), &root, &err);
    // Starting from O, the level grows to S1, O, then S3, S1, O, then S2, S3, S1, O.
    EXPECT_EQ(level_bnds(root.children), (std::vector<NUX_BOUNDARY *>{S2, S3, S1, O}))
        << "a loop beside all others is appended and becomes the level's first";
    nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 1, B, nullptr), &root, &err);
    EXPECT_EQ(err, 0);
    auto top = level_bnds(root.children);
    // B spans 19 to 30 in x and so takes S1 at 20 and S2 at 22, but not S3 at 40. S2 led the
    // level, so the lead has to pass to S3 when it moves down, and B ends up last.
    EXPECT_EQ(top, (std::vector<NUX_BOUNDARY *>{S3, O, B}));
    // The new node is the last of its level, which in a ring is the one before the first.
    NUX_BNDN *bn = root.children->prev;
    EXPECT_EQ(level_bnds(bn->children), (std::vector<NUX_BOUNDARY *>{S2, S1}))
        << "the first inside leads, later ones follow in walk order";
    EXPECT_TRUE(sound_ring(root.children));
    EXPECT_TRUE(sound_ring(bn->children));

    // a level longer than a short ring: twenty loops in a row, then one
    // around all of them takes every one below it
    NUX_BNDN row{};
    std::vector<NUX_BOUNDARY *> cells;
    for (int i = 0; i < 20; ++i) {
        // Cell i runs from 2i to 2i + 1, so the last one ends at 39 and the loop from -1 to 40
        // encloses them all with room to spare.
        cells.push_back(square(2.0 * i, 50, 2.0 * i + 1, 51, 0));
        nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 1, cells.back(), nullptr), &row, &err);
    }
    NUX_BOUNDARY *around = square(-1, 49, 40, 52, 0);
    nux_bndn_add(nux_bld_bndn(nullptr, nullptr, 1, around, nullptr), &row, &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(level_bnds(row.children), (std::vector<NUX_BOUNDARY *>{around}));
    EXPECT_EQ(level_bnds(row.children->children).size(), 20u);
    EXPECT_TRUE(sound_ring(row.children->children));
    free_tree(row.children);
    cells.push_back(around);
    for (NUX_BOUNDARY *c : cells)
        nux_db_bnd(&c);

    // a loop not yet monotone is prepared on its way into the tree
    NUX_BOUNDARY *bad = square(1, 1, 1.5, 1.5, 0);
    bad->te0->mono = 0;
    NUX_BNDN *badn = nux_bld_bndn(nullptr, nullptr, 1, bad, nullptr);
    // The loop lies in O but beside H, so its place can only be found by comparing it with loops
    // already in the tree, which needs prepared edges.
    nux_bndn_add(badn, &root, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bad->te0->mono, 1);
    free_tree(root.children);
    for (NUX_BOUNDARY *b : {O, H, I, S1, S2, S3, B, bad})
        nux_db_bnd(&b);
}

TEST(NuxTopoNesting, AddinPlacesHolesOrParksThem)
{
    NUX_BOUNDARY *O = square(0, 0, 10, 10, 0), *O2 = square(20, 0, 30, 10, 0);
    // Unlike the zeroed root of the previous test, this is the first node of a real level: O,
    // followed by O2.
    NUX_BNDN *root = nux_bld_bndn(nullptr, nullptr, 1, O, nullptr);
    nux_bld_bndn(root, nullptr, 1, O2, nullptr);
    // a ring of loops: an outer one (ignored), a hole in O2, a stray hole
    NUX_BOUNDARY *skip = square(50, 0, 51, 1, 0);
    NUX_BOUNDARY *h = square(22, 2, 24, 4, 1);
    NUX_BOUNDARY *stray = square(40, 0, 41, 1, 1);
    // The ring reads skip, h, stray. The call starts at skip, so it must pass over an outer loop
    // and still reach the holes behind it.
    h->next = stray, h->prev = skip, stray->next = skip, stray->prev = h, skip->next = h,
    skip->prev = stray;
    // Saved now because the call takes the edges away from the parked loop, and the test has to
    // free them.
    NUX_TEDGE *stray_edges = stray->te0;
    NUX_BOUNDARY *pool = nullptr;
    void *tel = nullptr;
    int err = 4;
    nux_bndn_addin(skip, root, &pool, &tel, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(root->children, nullptr);
    ASSERT_NE(root->next->children, nullptr);
    // The hole from 22 to 24 lies in O2, which spans 20 to 30, so it becomes a child of the second
    // node and the first one gets none.
    EXPECT_EQ(root->next->children->bnd, h);
    EXPECT_EQ(root->next->children->outer, 0);
    EXPECT_EQ(pool, stray);
    EXPECT_EQ(stray->te0, nullptr) << "its edges went to the edge list";
    NUX_TEL *listed = static_cast<NUX_TEL *>(tel);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->te, stray_edges);
    EXPECT_EQ(listed->next, listed);
    // This drops only the list record. The edges it named are still alive and are freed by the
    // next call.
    nux_tel_delete(stray_edges, &listed);
    nux_db_te_l(&stray_edges);
    nux_bnd_ret(&pool);
    free_tree(root);
    // The parked loop was freed with the pool, so the remaining two are closed on themselves;
    // their deletes then find no stale neighbour to relink.
    skip->next = skip->prev = skip;
    h->next = h->prev = h;
    for (NUX_BOUNDARY *b : {O, O2, skip, h})
        nux_db_bnd(&b);
}

TEST(NuxTopoNesting, AddinStopsWhenPlacingAHoleFails)
{
    // the new hole h lies in O; placing it below O compares it with O's
    // hole M, whose test point must then be found in h, and one side of h
    // cannot be evaluated halfway (its weight vanishes there)
    NUX_BOUNDARY *O = square(0, 0, 10, 10, 0), *M = square(5, 5, 6, 6, 1);
    NUX_BOUNDARY *h = square(4, 4, 8, 8, 1);
    // The hole's corners run (4,4), (4,8), (8,8), (8,4), so the third edge is the side from (8,8)
    // down to (8,4).
    NUX_TEDGE *side = h->te0->next->next;
    nux_delete(&side->pedge);
    // The weights are 1, -1, 1. Halfway they blend to 0.25 - 0.5 + 0.25 = 0, so the point there
    // would need a division by zero, while both ends are still the proper corners.
    side->pedge = nux_crv_bs(make_spline(2, {0, 0, 1, 1}, {8, 8, 1, 8, 6, -1, 8, 4, 1}, 2, true));
    NUX_BNDN *root = nux_bld_bndn(nullptr, nullptr, 1, O, nullptr);
    root->children = nux_bld_bndn(nullptr, nullptr, 0, M, nullptr);
    NUX_BOUNDARY *pool = nullptr;
    void *tel = nullptr;
    int err = 0;
    nux_bndn_addin(h, root, &pool, &tel, &err);
    EXPECT_NE(err, 0);
    EXPECT_EQ(level_bnds(root->children), (std::vector<NUX_BOUNDARY *>{M})) << "nothing added";
    EXPECT_EQ(pool, nullptr);
    // After a failure the loop keeps its edges and is not parked, so the caller still owns it and
    // frees it as usual.
    EXPECT_NE(h->te0, nullptr);
    free_tree(root); // the leak checker sees any node left behind
    for (NUX_BOUNDARY *b : {O, M, h})
        nux_db_bnd(&b);
}

TEST(NuxTopoNesting, LastBndAndLastRem)
{
    Grid g(1, 1, 10, 10, 3); // nodes at the integers 0 .. 10
    NUX_BOUNDARY *small = square(1, 1, 2, 2, 0), *big = square(1, 1, 8, 8, 0);
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, &g.S, 0, 0, small);
    // The face's ring holds only the small loop, but the big one needs the owner link too, since
    // the surface is reached through the face.
    big->owner = f;
    NUX_BNDN *a = nux_bld_bndn(nullptr, nullptr, 1, small, nullptr);
    NUX_BNDN *b = nux_bld_bndn(a, nullptr, 1, big, nullptr);
    // The result is the node to start from so that the chosen loop comes last. The big square
    // covers far more of the integer nodes, at least 36 against at most 4, so the node after it is
    // returned, which in this ring of two is a.
    EXPECT_EQ(nux_bndn_last_bnd(a), b->next) << "the loop over most surface nodes";

    NUX_BOUNDARY *pool = nullptr;
    void *tel = nullptr;
    EXPECT_EQ(nux_bndn_last_rem(a, 0, &pool, &tel), a) << "no children";
    NUX_BOUNDARY *hole = square(2, 2, 3, 3, 1), *isl = square(4, 4, 5, 5, 0);
    NUX_BNDN *hn = nux_bld_bndn(nullptr, nullptr, 0, hole, nullptr);
    b->children = hn;
    EXPECT_EQ(nux_bndn_last_rem(b, 0, &pool, &tel), b) << "first child a hole";
    NUX_BNDN *in = nux_bld_bndn(nullptr, nullptr, 1, isl, nullptr);
    a->children = in;
    NUX_TEDGE *kept = small->te0;
    small->next = small->prev = small;
    // The first child is now an outer loop, so a is taken out, its boundary goes to the pool and
    // the child is returned in its place. With 1 as the second argument the boundary keeps its
    // edges.
    EXPECT_EQ(nux_bndn_last_rem(a, 1, &pool, &tel), in);
    EXPECT_EQ(pool, small);
    EXPECT_EQ(small->te0, kept) << "edges kept";
    EXPECT_EQ(b->next, b) << "the node left its ring";
    // Everything the face does not own is detached before its delete: the pooled loop, the test's
    // surface and the big loop, which would otherwise name a freed owner.
    f->ob = nullptr;
    f->srf = nullptr;
    big->owner = nullptr;
    nux_db_face(&f);
    nux_bnd_ret(&pool); // small still names the freed face as its owner
    nux_db_te_l(&kept);
    // The call above already removed a, so only b with its hole node and the returned child are
    // left to free.
    free_tree(b);
    free_tree(in);
    for (NUX_BOUNDARY *x : {big, hole, isl})
        nux_db_bnd(&x);
}

TEST(NuxTopoNesting, FaceFromTreeAndMalformedTrees)
{
    // two outer loops, the first with a hole: the face keeps the last, a new
    // face after it takes the first with its hole
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr);
    NUX_SHELL *s = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
    NUX_BOUNDARY *O1 = square(0, 0, 10, 10, 0), *H1 = square(2, 2, 4, 4, 1),
                 *H2 = square(6, 6, 8, 8, 1), *O2 = square(20, 0, 30, 10, 0);
    NUX_BNDN *n1 = nux_bld_bndn(nullptr, nullptr, 1, O1, nullptr);
    nux_bld_bndn(n1, nullptr, 1, O2, nullptr);
    NUX_BOUNDARY *I1 = square(2.5, 2.5, 3, 3, 0); // an island in the first hole
    n1->children = nux_bld_bndn(nullptr, nullptr, 0, H1, nullptr);
    nux_bld_bndn(n1->children, nullptr, 0, H2, nullptr);
    n1->children->children = nux_bld_bndn(nullptr, nullptr, 1, I1, nullptr);
    int err = 9;
    // Null is the result on success. The test frees no node of this tree afterwards, whereas the
    // malformed trees further down, which are refused, are still released by hand.
    EXPECT_EQ(nux_face_bndn_t(f, n1, 0, 0, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(f->ob, O2);
    EXPECT_EQ(O2->owner, f);
    // The three faces are f with O2, the new face with O1 and its two holes, and one for the
    // island.
    ASSERT_EQ(ring(s->face0).size(), 3u);
    NUX_FACE *island = f->next->next;
    EXPECT_EQ(island->ob, I1) << "islands become faces of their own";
    EXPECT_EQ(I1->next, I1);
    EXPECT_EQ(I1->owner, island);
    NUX_FACE *g = f->next;
    EXPECT_EQ(g->owner, s);
    EXPECT_EQ(g->flipnorm, 1);
    EXPECT_EQ(g->ob, O1);
    // Each hole is inserted directly after the outer loop: first O1, H1, then O1, H2, H1.
    EXPECT_EQ(ring(O1), (std::vector<NUX_BOUNDARY *>{O1, H2, H1})) << "later holes first";
    for (NUX_BOUNDARY *x : ring(O1))
        EXPECT_EQ(x->owner, g);

    ErrorLog log;
    NUX_BOUNDARY *L = square(0, 0, 1, 1, 1);
    NUX_BNDN *inner = nux_bld_bndn(nullptr, nullptr, 0, L, nullptr);
    // The top level must consist of outer loops, and this node is marked as a hole.
    nux_face_bndn_t(f, inner, 0, 0, &err);
    EXPECT_EQ(err, 1);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], (std::vector<int>{6024, 1, 904, 2}));
    inner->outer = 1;
    inner->children = nux_bld_bndn(nullptr, nullptr, 1, nullptr, nullptr);
    nux_face_bndn_t(f, inner, 0, 0, &err);
    EXPECT_EQ(err, 2) << "an outer loop directly in an outer loop";
    inner->children->outer = 0;
    // Making the hole its own child puts a hole directly below a hole without building another
    // node.
    inner->children->children = inner->children;
    nux_face_bndn_t(f, inner, 0, 0, &err);
    EXPECT_EQ(err, 3);
    // The cycle must be cut before the release, which would otherwise go down through the same
    // node without end.
    inner->children->children = nullptr;
    free_tree(inner);
    nux_db_bnd(&L);
    // The shell takes all three faces and the loops handed to them with it, which is why those
    // loops are not deleted one by one.
    nux_delete(&s);
}

// ---- Generic ring records ----

int released = 0;
// The release callback for raw records whose first two pointers are next and prev. It unlinks the
// record before freeing it; the null checks allow open chains, and the self checks skip a ring of
// one. The size must match the 40 bytes used at allocation.
void release_rec(void **p)
{
    void **rec = static_cast<void **>(*p);
    void **nx = static_cast<void **>(rec[0]), **pv = static_cast<void **>(rec[1]);
    if (pv && pv != rec)
        pv[0] = nx;
    if (nx && nx != rec)
        nx[1] = pv;
    nux_dal_mem(p, 40);
    ++released;
}

TEST(NuxTopoLoopRecords, AllocateAndReleaseRingsAndChains)
{
    void *first = nux_al_loop(nullptr, nullptr, 40);
    void *b = nux_al_loop(first, nullptr, 40);
    // Placement follows the same rule as the typed builders: b goes before the first, at the end,
    // and c right after b, giving first, b, c.
    void *c = nux_al_loop(nullptr, b, 40);
    void **f = static_cast<void **>(first);
    EXPECT_EQ(f[0], b);
    EXPECT_EQ(static_cast<void **>(b)[0], c);
    EXPECT_EQ(static_cast<void **>(c)[0], first);
    released = 0;
    nux_db_loop(&first, release_rec);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(released, 3);

    // an open chain: a -> b -> c with null ends
    void *a = nux_al_loop(nullptr, nullptr, 40);
    void *d = nux_al_loop(a, nullptr, 40);
    void *e = nux_al_loop(nullptr, d, 40);
    // The builder only makes rings, so the chain is opened by hand: the first record loses its
    // prev and the last its next. The release must then stop at null instead of waiting to come
    // back to the start.
    static_cast<void **>(a)[1] = nullptr;
    static_cast<void **>(e)[0] = nullptr;
    released = 0;
    nux_db_loop(&a, release_rec);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(released, 3);
    nux_db_loop(&a, release_rec);
    nux_db_loop(nullptr, release_rec);
}

} // namespace
