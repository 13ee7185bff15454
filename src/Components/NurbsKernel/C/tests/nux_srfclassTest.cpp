// The surface class: check and compare rules, copy and delete, the stored
// form, boxes, affine maps, domain and spans, activity, the evaluation slot,
// and the operations beside the class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "nux_lsqTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// A kernel-owned surface; without a fill, coordinates (i, j, a bump) and
// weight 1.
struct Srf : HeldSrf {
    // Empty knot vectors are handed on to grid_surface, which then picks its own knots; an empty
    // fill is replaced by the default net below.
    Srf(int mu, int mv, int nu, int nv, int dim, const std::vector<double> &uk = {},
        const std::vector<double> &vk = {}, int rat = 0, SrfFill fill = nullptr)
    {
        // The lambda outlives no caller data: dim and rat are captured by value. Point (3, 3) of a
        // 3D net becomes (3, 3, 0.9 + 0.45), and a rational net gets its weight in the slot after
        // the last coordinate.
        if (!fill)
            fill = [dim, rat](int i, int j, double *P) {
                for (int c = 0; c < dim; ++c)
                    P[c] = c == 0 ? i : c == 1 ? j : 0.1 * i * j + 0.05 * i * i;
                if (rat)
                    P[dim] = 1.0;
            };
        s = grid_surface(mu, mv, nu, nv, dim, uk, vk, rat, fill);
    }
    // Indices count from node0, so negative ones reach the extra knot nodes to its left and below.
    // For degree 2 there is one such column, i = -1, and node(i, -1) starts a walk up a whole
    // column.
    NUX_SNODE *node(int i, int j) const { return snode_at(s, i, j); }
};

NUX_CLASS_RECORD *srf_record() { return nux_get_class_record(NUX_SURFACE_ID); }

// Allows kinks for the length of a scope, also when an ASSERT leaves the test early. The
// destructor sets 0 and not the earlier value, so an inner scope would end the allowance of an
// outer one.
struct KinksAllowed {
    KinksAllowed() { nux_o_check_allow_srf_kinks(1); }
    ~KinksAllowed() { nux_o_check_allow_srf_kinks(0); }
};

// The print hook is a plain function without user data, so the collected text has to live in a
// global.
std::string printed;
int capture(const char *text)
{
    printed += text;
    return 0;
}
// Empties the collected text, installs the capturing hook and puts the previous hook back at the
// end of the scope. The text itself stays in printed; a test that looks for absent words clears it
// between levels.
struct PrintCapture {
    nux_print_fn prev;
    PrintCapture()
    {
        printed.clear();
        prev = nux_init_prstr(capture);
    }
    ~PrintCapture() { nux_init_prstr(prev); }
};

void put_int(std::vector<uint8_t> &b, int32_t v)
{
    // The most significant byte goes first: 3 becomes 0, 0, 0, 3. The shifts work on an unsigned
    // value, so a negative number gives its two's complement bytes.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(u >> s));
}
void put_double(std::vector<uint8_t> &b, double x)
{
    // The bit pattern is copied out with memcpy, as reading the double through an integer pointer
    // would break the aliasing rules. The order is again most significant byte first.
    uint64_t u;
    std::memcpy(&u, &x, 8);
    for (int s = 56; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(u >> s));
}

// A stored surface written by hand: header, knot pairs, points, no box.
std::vector<uint8_t> hand_stored(int mu, int nu, const std::vector<std::pair<int, double>> &upairs,
                                 int mv, int nv, const std::vector<std::pair<int, double>> &vpairs,
                                 int points)
{
    // The arguments are written as given, with no test that the multiplicities fit the span counts
    // or that the number of points fits the grid. That is what lets the callers make damaged input
    // with the same function as the sound form.
    std::vector<uint8_t> b;
    const char name[] = "NUX_SURFACE";
    // sizeof counts the terminating zero, so the name takes 12 bytes.
    b.insert(b.end(), name, name + sizeof name);
    // Twelve ints follow the name, with the degrees and span counts at places five to eight. The
    // order is mu, mv, nu, nv, while this function's parameters are grouped by direction.
    for (int v : {1, 0, 0, 0, mu, mv, nu, nv, 0, 0, 0, 0})
        put_int(b, v);
    for (auto &p : upairs) {
        put_int(b, p.first);
        put_double(b, p.second);
    }
    for (auto &p : vpairs) {
        put_int(b, p.first);
        put_double(b, p.second);
    }
    // The values 0, 0.5, 1, 1.5 and so on make each point recognisable after reading; with four 1D
    // points the last one is 1.5.
    for (int i = 0; i < points; ++i)
        put_double(b, 0.5 * i);
    put_int(b, 0);
    return b;
}

} // namespace

// ---------------------------------------------------------------- check

TEST(SurfaceCheck, SoundSurfacesPass)
{
    // Kinks are allowed for the whole test, so it covers the structural rules. How the check
    // behaves without the allowance is tested by KinkSwitchDecidesTheSideTest.
    KinksAllowed allow;
    Srf a(3, 3, 2, 3, 3);
    EXPECT_EQ(nux_check(a.s), 0);
    Srf b(1, 2, 4, 1, 2);
    EXPECT_EQ(nux_check(b.s), 0);
    Srf c(2, 2, 3, 2, 3, {}, {}, 1);
    EXPECT_EQ(nux_check(c.s), 0);
}

TEST(SurfaceCheck, ArrayBuiltSurfaceIsSound)
{
    // Without arrays the net is the flat grid (i, j, 0): G1 either way.
    int err = 1;
    // err starts at 1, so the 0 expected below must have been written by the call.
    NUX_SURFACE *s = nux_srf_array(3, 2, nullptr, 2, 3, nullptr, 0, 0, nullptr, 3, 0, &err);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_check(s), 0);
    {
        KinksAllowed allow;
        EXPECT_EQ(nux_check(s), 0);
    }
    // Its stored form reads back equal.
    void *back = from_bytes(stored(s));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nux_compare(s, back), 0);
    nux_delete(&back);
    nux_delete(&s);
}

TEST(SurfaceCheck, FaultsGiveTheirNumbers)
{
    KinksAllowed allow;
    // One way to damage a sound surface and the number nux_check must give for it. mend is needed
    // where the damage would upset the delete, such as a lost node0 or a replaced knot pointer;
    // the default null lets the other rows leave it out.
    struct Case {
        const char *what;
        int expected;
        std::function<void(Srf &)> spoil;
        std::function<void(Srf &)> mend = nullptr;
    };
    // Column 1 of the bottom rows points at another column's knot; the
    // original doubles are put back before the delete.
    static std::vector<double *> kept;
    // The lambdas capture nothing, which is possible because kept has static storage. The spoiling
    // lambda fills it and the mending one reads it back.
    std::vector<Case> cases = {
        {"power type", 54, [](Srf &x) { x.s->stype = NUX_POWER; }},
        {"no node0", 2, [](Srf &x) { x.s->node0 = nullptr; },
         [](Srf &x) { x.s->node0 = x.s->node; }},
        {"dim", 4, [](Srf &x) { x.s->dim = 0; }},
        {"ratv", 10, [](Srf &x) { x.s->ratv = 2; }},
        {"polev", 15, [](Srf &x) { x.s->polev = 4; }},
        {"foreign cursor", 58, [](Srf &x) { x.s->node = reinterpret_cast<NUX_SNODE *>(&x); }},
        {"u multiplicity above the degree", 29,
         [](Srf &x) {
             // Column 1 takes the start knot's double along the whole column.
             kept.clear();
             // Columns -1 and 0 already share the start knot, as often as degree 2 permits.
             // Pointing column 1 at the same double makes the multiplicity 3.
             for (NUX_SNODE *n = x.node(0, -1); n; n = n->vnext) {
                 kept.push_back(n->unext->u);
                 n->unext->u = n->u;
             }
         },
         [](Srf &x) {
             // The walk goes up the same column from the same bottom row as the spoiling one, so
             // entry k belongs to the node it was taken from.
             size_t k = 0;
             for (NUX_SNODE *n = x.node(1, -1); n; n = n->vnext)
                 n->u = kept[k++];
         }},
        {"u knots too close", 30,
         [](Srf &x) { *x.node(1, -1)->u = *x.node(0, 0)->u + 0.5 * NUX_tol_knot; }},
        {"interior u not shared with the node below", 41,
         [](Srf &x) { x.node(1, 1)->u = x.node(2, 1)->u; }},
        {"missing control point", 49,
         [](Srf &x) { nux_dal_dbl(&x.node(1, 1)->Pw, 3); }},
        {"point left of node0's column", 56,
         [](Srf &x) { x.node(-1, 0)->Pw = nux_al_dbl(3); }},
        {"coincident interior points", 51,
         [](Srf &x) {
             // The net is not rational, so three doubles are the whole point. Both nodes keep
             // their own storage; just the positions coincide.
             std::memcpy(x.node(2, 2)->Pw, x.node(1, 2)->Pw, 3 * sizeof(double));
         }},
        {"C2 cubic type on a quadratic", 53, [](Srf &x) { x.s->stype = NUX_C2_CUBIC; }},
        {"Bezier type on several spans", 52, [](Srf &x) { x.s->stype = NUX_BEZIER; }},
    };
    for (auto &c : cases) {
        // A fresh surface for each case keeps one damage from hiding the next. Degree 2 with 3
        // spans gives 5 x 5 control points, so the nodes (1, 1) and (2, 2) spoiled above lie
        // inside the net.
        Srf x(2, 2, 3, 3, 3);
        c.spoil(x);
        EXPECT_EQ(nux_check(x.s), c.expected) << c.what;
        // The mending has to come before the end of the loop body, where x goes out of scope with
        // its surface.
        if (c.mend)
            c.mend(x);
    }
}

TEST(SurfaceCheck, CheckPrintReportsEveryFailure)
{
    KinksAllowed allow;
    Srf x(2, 2, 2, 2, 3);
    // Two faults at once: the C2 cubic type on a biquadratic surface alone gives 53 and a bad
    // polev alone gives 15. nux_check returns 15, the one it meets first, while the debug form
    // goes through both and sums up with 100.
    x.s->stype = NUX_C2_CUBIC;
    x.s->polev = 7;
    EXPECT_EQ(nux_check(x.s), 15);
    EXPECT_EQ(nux_check_debug(x.s, 0), 100);
    // With both fields back at 0 the debug form returns 0, so the 100 came from these two faults.
    x.s->stype = 0;
    x.s->polev = 0;
    EXPECT_EQ(nux_check_debug(x.s, 0), 0);
}

static size_t occurrences(const std::string &text, const std::string &what)
{
    // The search resumes one character after each hit, so overlapping matches would count as well.
    // The patterns used here start with a tab and end in a colon and a space, which keeps 44 from
    // matching inside a longer number.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// check_print goes on after a failure; a broken link or knot must not make
// the later point and G1 tests walk or evaluate a grid they cannot trust.
TEST(SurfaceCheck, CheckPrintGoesOnOverBrokenGrids)
{
    // The saved pointer travels as void pointer because some cases save a node and others a knot
    // double; mend casts it back. printed_times pairs a message prefix with how often it must
    // occur, so a report that is repeated or lost fails the test.
    struct Case {
        const char *what;
        int expected;
        std::function<void *(Srf &)> spoil; // returns what to put back
        std::function<void(Srf &, void *)> mend;
        std::vector<std::pair<std::string, size_t>> printed_times;
    };
    std::vector<Case> cases = {
        {"interior node without uprev", 44,
         [](Srf &x) -> void * {
             // Node (2, 2) lies inside the net, so it must have a left neighbour. The neighbour's
             // own forward link is left alone, which makes the grid inconsistent in one direction
             // only.
             void *k = x.node(2, 2)->uprev;
             x.node(2, 2)->uprev = nullptr;
             return k;
         },
         [](Srf &x, void *k) { x.node(2, 2)->uprev = static_cast<NUX_SNODE *>(k); },
         {{"\t44: ", 1}}},
        // The node and the one above it both miss the shared u.
        {"interior node without its u", 41,
         [](Srf &x) -> void * {
             void *k = x.node(2, 1)->u;
             x.node(2, 1)->u = nullptr;
             return k;
         },
         [](Srf &x, void *k) { x.node(2, 1)->u = static_cast<double *>(k); },
         {{"\t41: ", 2}}},
        // The corner cannot be reached from below, but the other route
        // finds a node: one report for each.
        {"corner unreachable", 20,
         [](Srf &x) -> void * {
             void *k = x.node(0, -1)->uprev;
             x.node(0, -1)->uprev = nullptr;
             return k;
         },
         [](Srf &x, void *k) { x.node(0, -1)->uprev = static_cast<NUX_SNODE *>(k); },
         {{"\t20: ", 2}}},
        // The node left of and below node0 breaks both point rules.
        {"point at the corner", 56,
         [](Srf &x) -> void * {
             // No old pointer is overwritten here, so there is nothing to hand back; mend instead
             // frees the three doubles given to a node that carries no point in a sound grid.
             x.node(-1, -1)->Pw = nux_al_dbl(3);
             return nullptr;
         },
         [](Srf &x, void *) { nux_dal_dbl(&x.node(-1, -1)->Pw, 3); },
         {{"\t56: ", 1}, {"\t57: ", 1}}},
    };
    // Each case runs through the same steps: damage, first failure from nux_check, full report
    // from the debug form, repair, and a last check that must find nothing.
    for (auto &c : cases) {
        Srf x(2, 2, 3, 3, 3);
        void *kept = c.spoil(x);
        EXPECT_EQ(nux_check(x.s), c.expected) << c.what;
        // The messages go to standard output.
        testing::internal::CaptureStdout();
        // Only the debug call runs while standard output is captured. The capture ends before the
        // expectations, as messages of a failing expectation would otherwise land in the captured
        // text.
        const int r = nux_check_debug(x.s, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 100) << c.what;
        for (auto &p : c.printed_times)
            EXPECT_EQ(occurrences(out, p.first), p.second) << c.what << ": " << p.first;
        // The repair is needed before the final check and also before x is destroyed, since the
        // delete has to find its nodes and knots through these links.
        c.mend(x, kept);
        EXPECT_EQ(nux_check_debug(x.s, 0), 0) << c.what;
    }
}

TEST(SurfaceCheck, KinkSwitchDecidesTheSideTest)
{
    // A collapsed bottom side that the pole flags do not mark.
    Srf x(2, 2, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        // For j = 0 all three coordinates are 0, so the four points of the bottom row coincide at
        // the origin. The rows above are spread out in x.
        P[0] = j == 0 ? 0.0 : i;
        P[1] = j;
        P[2] = 0.2 * i * j;
    });
    {
        KinksAllowed allow;
        EXPECT_EQ(nux_check(x.s), 0);
    }
    // The same surface passes with kinks allowed and fails without, so the collapsed side is
    // looked for in the strict mode only.
    EXPECT_EQ(nux_check(x.s), 50);
    // Marking the pole takes away failure 50. Another number would still be accepted here, as the
    // test is about the side rule alone.
    x.s->polev = 1;
    EXPECT_NE(nux_check(x.s), 50);
}

// -------------------------------------------------------------- compare

TEST(SurfaceCompare, Rules)
{
    Srf a(2, 3, 2, 2, 3);
    NUX_SURFACE *b = static_cast<NUX_SURFACE *>(nux_copy(a.s));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(nux_compare(a.s, b), 0);
    // Boxes are computed but never compared.
    double lo[3] = {-9, -9, -9}, hi[3] = {9, 9, 9};
    // The bounds are far from the true ones on purpose: if boxes took part in the comparison, the
    // next result could not be 0.
    nux_box_set(b, lo, hi);
    EXPECT_EQ(nux_compare(a.s, b), 0);
    // The differences are tried one after another, and each of the first two is undone, so that
    // the number returned belongs to the change just made.
    b->polev = 1;
    EXPECT_EQ(nux_compare(a.s, b), 513);
    b->polev = 0;
    // One step right and one step up from node0, which is control point (1, 1). A shift of 1e-3 in
    // z is enough to count as another point.
    NUX_SNODE *n = b->node0->unext->vnext;
    n->Pw[2] += 1e-3;
    EXPECT_EQ(nux_compare(a.s, b), 518);
    n->Pw[2] -= 1e-3;
    *b->noden->u += 0.25;
    // The knot was changed through the pointer, so it moves for all nodes sharing that double. It
    // is not put back, because b is deleted right after.
    EXPECT_EQ(nux_compare(a.s, b), 519);
    nux_delete(&b);

    NUX_SURFACE *e1 = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    NUX_SURFACE *e2 = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    // Two surfaces without a grid are equal, whereas an empty one against a filled one is a
    // difference of its own, 501.
    EXPECT_EQ(nux_compare(e1, e2), 0);
    EXPECT_EQ(nux_compare(e1, a.s), 501);
    nux_delete(&e1);
    nux_delete(&e2);
}

// ------------------------------------------------------- create and copy

TEST(SurfaceObject, CreateCopyDelete)
{
    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, NUX_SURFACE_ID);
    // A newly created surface is empty: dimension 0 and no nodes. Several tests below use this
    // state as the failing input of a service.
    EXPECT_EQ(e->dim, 0);
    EXPECT_EQ(e->node0, nullptr);
    EXPECT_EQ(srf_record()->obj_size, static_cast<int>(sizeof(NUX_SURFACE)));
    EXPECT_EQ(srf_record()->domain_dim, 2);
    EXPECT_EQ(nux_delete(&e), 0);
    // The delete takes the address of the pointer and clears it, so the caller is not left with a
    // dangling one.
    EXPECT_EQ(e, nullptr);

    Srf a(3, 2, 2, 1, 3, {0, 0, 0, 1, 2, 2, 2});
    NUX_SURFACE *c = static_cast<NUX_SURFACE *>(nux_copy(a.s));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(nux_compare(a.s, c), 0);
    // The copy owns its nodes, keeps the knot sharing, and moves alone.
    EXPECT_NE(c->node0, a.s->node0);
    // Knot 0 has multiplicity 3, so node0 and its left neighbour must point at one double in the
    // copy too. That double has to be another one than the source's, or a change of knot would
    // reach both surfaces.
    EXPECT_EQ(c->node0->u, c->node0->uprev->u);
    EXPECT_NE(c->node0->u, a.s->node0->u);
    // In the source this coordinate is 0, so 42 could appear there only if the two surfaces shared
    // the point.
    c->node0->Pw[0] = 42.0;
    EXPECT_NE(a.s->node0->Pw[0], 42.0);
    EXPECT_EQ(c->node, c->node0);
    nux_delete(&c);

    // Copy into an existing grid of the same shape whose points hold one
    // double less.
    Srf r(3, 2, 2, 1, 3, {0, 0, 0, 1, 2, 2, 2}, {}, 1);
    // The weight 3 differs from the 1 of the default net, so it shows that the fourth double is
    // carried over and not just filled in.
    r.s->noden->Pw[3] = 3.0;
    // With a target given, the copy refills that object and returns the same pointer. The points
    // of a must grow from three to four doubles, and ratu has to follow, since it tells readers
    // that the weight is there.
    EXPECT_EQ(nux_srf_copy(r.s, a.s), a.s);
    EXPECT_EQ(a.s->ratu, 1);
    EXPECT_EQ(nux_compare(r.s, a.s), 0);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[3], 3.0);
}

// Bytes handed out and not yet given back through the hooks.
long long copy_live_bytes = 0;
// Adds up the bytes asked for, while its partner subtracts the bytes it is told to free. The sum
// returns to 0 only if blocks are given back with fitting sizes, so a free with a wrong size shows
// up just like a leak.
void *copy_counting_alloc(int bytes)
{
    copy_live_bytes += bytes;
    return nux_al_mem_default(bytes);
}
void copy_counting_free(void **block, int bytes)
{
    // A null block costs nothing and is not counted. The pointer is looked at before the block is
    // passed on to be freed.
    if (block && *block)
        copy_live_bytes -= bytes;
    nux_dal_mem_default(block, bytes);
}

// Both grids walked whole from their first node: the same shape, the same
// knot values and knot sharing, points in the same nodes, equal bit for bit.
void expect_same_grid(const NUX_SURFACE *a, const NUX_SURFACE *b, int k)
{
    // An ASSERT in this helper leaves the helper and not the calling test, which goes on with its
    // trimming and byte count.
    const NUX_SNODE *ra = nux_snd_srf(a, 0, 0), *rb = nux_snd_srf(b, 0, 0);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    int rows = 0;
    // The loop runs while either grid still has a row. If one grid ends early, the ASSERT inside
    // reports it; stopping at the shorter one would let a missing row pass. The columns below are
    // walked in the same way.
    for (; ra || rb; ra = ra->vnext, rb = rb->vnext, ++rows) {
        ASSERT_TRUE(ra && rb) << "row " << rows;
        int col = 0;
        for (const NUX_SNODE *x = ra, *y = rb; x || y; x = x->unext, y = y->unext, ++col) {
            ASSERT_TRUE(x && y) << "row " << rows << " column " << col;
            EXPECT_EQ(*x->u, *y->u);
            EXPECT_EQ(*x->v, *y->v);
            // Compares the pattern of sharing and not the values. For knots 0, 0, 0, 1 the answers
            // along a row are yes, yes, no; a copy with a double of its own for each column would
            // have equal values but fail here.
            EXPECT_EQ(x->unext && x->unext->u == x->u, y->unext && y->unext->u == y->u);
            EXPECT_EQ(x->vnext && x->vnext->v == x->v, y->vnext && y->vnext->v == y->v);
            // Knot nodes outside the control net have no point, and these empty places must match
            // before the coordinates can be compared.
            ASSERT_EQ(x->Pw == nullptr, y->Pw == nullptr) << "row " << rows << " column " << col;
            if (x->Pw) {
                EXPECT_NE(x->Pw, y->Pw);
                // k counts the weight of a rational surface as well. A comparison of bytes is
                // stricter than one of values: it tells 0.0 from -0.0.
                EXPECT_EQ(std::memcmp(x->Pw, y->Pw, sizeof(double) * static_cast<size_t>(k)), 0);
            }
        }
    }
}

TEST(SurfaceCopy, FreshCopyMatchesEveryNodeAndBalancesTheHooks)
{
    struct Case {
        int mu, mv, nu, nv, dim, rat;
        std::vector<double> uk, vk;
    };
    // The cases mix plain and rational points, default and given knots, degrees from 1 to 4 and
    // dimensions down to 1. The fourth has a double knot inside the u domain, at 0.5, where
    // neighbouring columns share a double.
    const std::vector<Case> cases = {
        {3, 3, 4, 5, 3, 0, {}, {}},
        {3, 2, 2, 1, 3, 1, {0, 0, 0, 1, 2, 2, 2}, {}},
        {1, 4, 3, 2, 2, 0, {}, {}},
        {4, 3, 3, 3, 3, 1, {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}, {0, 0, 0, 1, 2, 2, 2, 2}},
        {2, 2, 1, 1, 1, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mu " << c.mu << " mv " << c.mv << " rat " << c.rat);
        Srf a(c.mu, c.mv, c.nu, c.nv, c.dim, c.uk, c.vk, c.rat);
        ASSERT_NE(a.s, nullptr);
        // From node0 to the right the nodes carry points, so Pw can be used without a test. The
        // weight follows the knot: with u knots from 0 to 2 it runs from 0.5 over 0.75 to 1, so
        // weights mixed up between columns would be seen.
        if (c.rat)
            for (NUX_SNODE *n = a.s->node0; n; n = n->unext)
                n->Pw[c.dim] = 0.5 + 0.25 * *n->u;
        // The pole flags do not describe this net; they are set to values other than 0 so that a
        // copy that forgets them is noticed.
        a.s->poleu = 1;
        a.s->polev = 2;
        const int k = c.dim + (c.rat ? 1 : 0);
        // Comparing may give the source its box; done before the counted
        // window, on a copy of its own.
        HeldSrf ref(nux_srf_copy(a.s, nullptr));
        ASSERT_NE(ref.s, nullptr);
        EXPECT_EQ(nux_compare(a.s, ref.s), 0);
        // Declared after a and ref, so it is destroyed before them and the hooks are already reset
        // when those two are freed. The reset also happens when an ASSERT ends the test early.
        struct Hooks {
            Hooks() { nux_mem_init_func(copy_counting_alloc, copy_counting_free); }
            ~Hooks() { nux_mem_init_func(nullptr, nullptr); }
        } hooks;
        copy_live_bytes = 0;
        NUX_SURFACE *b = nux_srf_copy(a.s, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->poleu, 1);
        EXPECT_EQ(b->polev, 2);
        EXPECT_EQ(b->node, b->node0);
        expect_same_grid(a.s, b, k);
        // Trimming the copy frees part of its grid; deleting frees the rest.
        double d[4];
        srf_domain(b, d);
        // The domain comes as umin, vmin, umax, vmax, and the trim keeps the part from 30 to 70
        // percent in both directions. For a domain of [0, 2] that is 0.6 to 1.4, so the cuts fall
        // inside the surface and nodes on all four sides go.
        const double lo[2] = {d[0] + 0.3 * (d[2] - d[0]), d[1] + 0.3 * (d[3] - d[1])};
        const double hi[2] = {d[0] + 0.7 * (d[2] - d[0]), d[1] + 0.7 * (d[3] - d[1])};
        nux_srf_sub_trim(lo, hi, b);
        nux_delete(&b);
        // Checked after the delete, so it covers the copy, whatever the trim took or gave back,
        // and the final release together.
        EXPECT_EQ(copy_live_bytes, 0);
    }
}

// ---------------------------------------------------------- stored form

TEST(SurfaceStoredForm, RoundTripKeepsEverything)
{
    Srf a(3, 2, 2, 3, 3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 1, 1, 2, 2}, 1);
    // The weight, the pole flag and the type get values other than their defaults, because a field
    // left at its default after reading would otherwise look as if it had been stored.
    a.s->node0->Pw[3] = 2.0;
    a.s->polev = 2;
    a.s->stype = 8;
    // The box is computed before writing, so the stored form contains one; without it the box
    // comparison below would have nothing to read.
    nux_box(a.s);
    void *back = from_bytes(stored(a.s));
    ASSERT_NE(back, nullptr);
    NUX_SURFACE *b = static_cast<NUX_SURFACE *>(back);
    EXPECT_EQ(nux_compare(a.s, b), 0);
    EXPECT_EQ(b->polev, 2);
    EXPECT_EQ(b->stype, 8);
    EXPECT_EQ(b->node, b->node0);
    ASSERT_NE(b->box, nullptr);
    EXPECT_EQ(nux_box_compare(a.s->box, b->box, 3), 0);
    // The v knot 1 of multiplicity 2 shares one double in both copies.
    EXPECT_EQ(b->node0->vnext->v, b->node0->vnext->vnext->v);
    // Writing the read surface again must give the same bytes. This also covers whatever
    // nux_compare leaves out, such as the box.
    EXPECT_EQ(stored(b), stored(a.s));
    nux_delete(&back);
}

TEST(SurfaceStoredForm, BicubicKnotPairs)
{
    Srf a(3, 3, 1, 1, 3);
    const std::vector<uint8_t> b = stored(a.s);
    std::vector<uint8_t> expect;
    // A cubic with a single span has each end knot three times, and a run of equal knots is stored
    // once as multiplicity and value: (3, 0.0), then (3, 1.0).
    put_int(expect, 3);
    put_double(expect, 0.0);
    put_int(expect, 3);
    put_double(expect, 1.0);
    // That is 60 bytes, after which the u knot pairs begin.
    const size_t at = 12 + 12 * 4; // name and zero, then twelve ints
    // Must come before the comparison, which reads that many bytes from the position on without
    // looking at the end of the buffer.
    ASSERT_GE(b.size(), at + expect.size());
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), b.begin() + static_cast<long>(at)));
}

TEST(SurfaceStoredForm, DamagedInputIsRefused)
{
    // Sound hand-written form: 2x2 bilinear patch, four 1D points.
    struct Case {
        // For degree 1 and one span there are two knots in each direction and four points. The
        // first row gives three u knots, the second puts both on one value, the third is one point
        // short.
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"multiplicities overshoot the count", hand_stored(1, 1, {{1, 0.0}, {2, 1.0}}, 1, 1, {{1, 0.0}, {1, 1.0}}, 4)},
        {"multiplicity above the degree", hand_stored(1, 1, {{2, 0.0}}, 1, 1, {{1, 0.0}, {1, 1.0}}, 4)},
        {"too few points", hand_stored(1, 1, {{1, 0.0}, {1, 1.0}}, 1, 1, {{1, 0.0}, {1, 1.0}}, 3)},
        {"huge span counts, little data", hand_stored(1, 1 << 20, {{1, 0.0}}, 1, 1 << 20, {{1, 0.0}}, 0)},
    };
    // The last row announces 2^20 spans both ways, which would mean more than 10^12 points, and
    // brings none. The reader has to refuse it and not try to build such a grid.
    for (auto &c : cases) {
        void *obj = from_bytes(c.bytes);
        EXPECT_EQ(obj, nullptr) << c.what;
        if (obj)
            nux_delete(&obj);
    }
    // The same layout with fitting counts is accepted, so the refusals above are due to the damage
    // and not to the hand-written form itself.
    void *ok = from_bytes(hand_stored(1, 1, {{1, 0.0}, {1, 1.0}}, 1, 1, {{1, 0.0}, {1, 1.0}}, 4));
    ASSERT_NE(ok, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<NUX_SURFACE *>(ok)->noden->Pw[0], 1.5);
    nux_delete(&ok);
}

TEST(SurfaceStoredForm, WriteRefusesBrokenSurfaces)
{
    Srf a(2, 2, 2, 2, 3);
    // Fields out of range; mv and nv as well, which no reader would take.
    struct {
        // Each row holds the address of a field inside the surface and a value the field may not
        // have.
        const char *what;
        int *field;
        int bad;
    } fields[] = {
        {"poleu", &a.s->poleu, 5}, {"formv", &a.s->formv, 3}, {"ratu", &a.s->ratu, -2},
        {"mu", &a.s->mu, 0},       {"mv", &a.s->mv, 0},       {"nv", &a.s->nv, 0},
        {"dim", &a.s->dim, 0},
    };
    for (auto &f : fields) {
        // The old value goes back after each attempt, so each refusal belongs to one field and the
        // surface can still be deleted at the end.
        const int keep = *f.field;
        *f.field = f.bad;
        EXPECT_EQ(nux_write_buffer(a.s), nullptr) << f.what;
        *f.field = keep;
    }
    NUX_SNODE *last = a.s->noden;
    a.s->noden = nullptr;
    EXPECT_EQ(nux_write_buffer(a.s), nullptr);
    a.s->noden = last;
    // A u run longer than the degree.
    NUX_SNODE *n = a.node(1, -1);
    // One saved pointer is enough for the whole column, because its nodes share a single u double.
    double *keep = n->u;
    // Column 1 now points at the start knot, which columns -1 and 0 use already, so the run has
    // length 3 on a degree of 2.
    for (NUX_SNODE *k = a.node(1, -1); k; k = k->vnext)
        k->u = a.node(0, 0)->u;
    EXPECT_EQ(nux_write_buffer(a.s), nullptr);
    for (NUX_SNODE *k = a.node(1, -1); k; k = k->vnext)
        k->u = keep;
    // After the repairs the surface is written again, which shows that the refusals left it
    // intact. The buffer belongs to the caller and is released here.
    NUX_DATABUFFER *b = nux_write_buffer(a.s);
    EXPECT_NE(b, nullptr);
    nux_db_databuffer(&b);
}

// ---------------------------------------------------------------- print

TEST(SurfacePrint, Levels)
{
    // The v knots are given as five simple ones, so the ends are not clamped and the print must
    // list five entries of multiplicity 1. In u the default knots of a cubic span give two entries
    // of multiplicity 3.
    Srf a(3, 2, 1, 2, 3, {}, {0, 1, 2, 3, 4});
    PrintCapture cap;
    EXPECT_EQ(nux_print(a.s, 0), 0);
    EXPECT_EQ(printed, "CLASS: NUX_SURFACE\n");
    // The text is not cleared after level 0, so this level is searched for parts and not compared
    // as a whole.
    EXPECT_EQ(nux_print(a.s, 1), 0);
    EXPECT_NE(printed.find("u degree 3  u spans 1\n"), std::string::npos);
    EXPECT_NE(printed.find("->ratu  0  (not rational)\n"), std::string::npos);
    EXPECT_NE(printed.find("surface type: 0 (nothing special)\n"), std::string::npos);
    EXPECT_NE(printed.find("->polev 0  (vmin and vmax edges nonsingular)\n"), std::string::npos);
    // Each level adds to the one before: knot vectors appear from level 2 and control points from
    // level 3. The text is cleared before each further level so that the searches for absent parts
    // look at one level alone.
    EXPECT_EQ(printed.find("knot vector"), std::string::npos);
    printed.clear();
    EXPECT_EQ(nux_print(a.s, 2), 0);
    EXPECT_NE(printed.find("u knot vector (multiplicity) value\n(3) 0   (3) 1\n"), std::string::npos);
    EXPECT_NE(printed.find("v knot vector (multiplicity) value\n(1) 0   (1) 1   (1) 2   (1) 3   (1) 4\n"),
              std::string::npos);
    EXPECT_EQ(printed.find("Control points"), std::string::npos);
    printed.clear();
    EXPECT_EQ(nux_print(a.s, 3), 0);
    // The points are listed with the top row first. Degree 2 and two spans in v give four rows, so
    // the list starts with j = 3.
    EXPECT_NE(printed.find("\nControl points\n\n(  0,  3 )  (  1,  3 )"), std::string::npos);
}

// ------------------------------------------------------- size and boxes

TEST(SurfaceBoxes, BoxOfControlPointsAndItsSlots)
{
    Srf a(2, 2, 2, 2, 3);
    nux_mmbox *b = nux_box(a.s);
    ASSERT_NE(b, nullptr);
    // Degree 2 with two spans gives 4 x 4 control points, so x and y run from 0 to 3, and z is
    // largest at point (3, 3) with 1.35.
    EXPECT_DOUBLE_EQ(b->min[0], 0.0);
    EXPECT_DOUBLE_EQ(b->max[0], 3.0);
    EXPECT_DOUBLE_EQ(b->max[1], 3.0);
    double mn[3], mx[3];
    EXPECT_EQ(nux_box_get(a.s, mn, mx), 0);
    EXPECT_DOUBLE_EQ(mx[2], 0.1 * 9 + 0.05 * 9);
    EXPECT_EQ(nux_boxdel(a.s), 0);
    // Deleting the box keeps the structure but turns its bounds around; a minimum above the
    // maximum is the sign for an invalid box.
    EXPECT_GT(a.s->box->min[0], a.s->box->max[0]);
    // An invalid box is recomputed on demand.
    EXPECT_EQ(nux_box_get(a.s, mn, nullptr), 0);
    EXPECT_DOUBLE_EQ(mn[0], 0.0);
    const double lo[3] = {-1, -2, -3};
    // Either bound may be null here and in nux_box_get, in which case the call deals with the
    // other one alone.
    EXPECT_EQ(nux_box_set(a.s, lo, nullptr), 0);
    EXPECT_DOUBLE_EQ(a.s->box->min[1], -2.0);

    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    // Without control points there is nothing to enclose, so no box comes back and the query fails
    // with -1.
    EXPECT_EQ(nux_box(e), nullptr);
    EXPECT_EQ(nux_box_get(e, mn, mx), -1);
    nux_delete(&e);
}

TEST(SurfaceBoxes, PremultipliedPointsAreDividedOut)
{
    // A rat value of -1 means that coordinates are stored multiplied by the weight. Corner (1, 1)
    // has weight 3 and is stored as (6, 9, 3), so a box of the raw numbers would reach 6 and 9
    // where 2 and 3 are right.
    Srf a(1, 1, 1, 1, 2, {}, {}, -1, [](int i, int j, double *P) {
        const double w = 1.0 + i + j;
        P[0] = w * (2.0 * i);
        P[1] = w * (3.0 * j);
        P[2] = w;
    });
    nux_mmbox *b = nux_box(a.s);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->max[0], 2.0);
    EXPECT_DOUBLE_EQ(b->max[1], 3.0);
}

TEST(SurfaceSize, CountsNodesPointsAndBox)
{
    Srf a(1, 1, 1, 1, 3);
    const int nodes = 4, points = 4;
    // Each point counts three doubles, as the surface is not rational. In a bilinear patch with
    // one span each node carries a point, so both counts are 4.
    const int base = static_cast<int>(sizeof(NUX_SURFACE)) + nodes * static_cast<int>(sizeof(NUX_SNODE)) +
                     points * 3 * static_cast<int>(sizeof(double));
    // Two nodes have a left neighbour with another u double, two a lower
    // neighbour with another v double.
    EXPECT_EQ(nux_size(a.s), base + 4 * static_cast<int>(sizeof(double)));
    // The box is created on demand and counts towards the size only from then on.
    nux_box(a.s);
    EXPECT_EQ(nux_size(a.s), base + 4 * static_cast<int>(sizeof(double)) + nux_box_size(a.s->box, 3));
}

// ---------------------------------------------------------- affine maps

TEST(SurfaceAffine, TranslateScaleMirror)
{
    Srf a(2, 2, 1, 1, 3);
    nux_box(a.s);
    const double V[3] = {1, 2, 3};
    EXPECT_EQ(nux_translate(a.s, V), 0);
    EXPECT_DOUBLE_EQ(a.s->node0->Pw[0], 1.0);
    // The translation moves the existing box along: its lowest z was 0 and is now 3.
    EXPECT_DOUBLE_EQ(a.s->box->min[2], 3.0);
    // The centre is where the corner (0, 0, 0) has just been moved, so that corner stays fixed and
    // the others double their distance from it.
    const double C[3] = {1, 2, 3};
    EXPECT_EQ(nux_scale(a.s, C, 2.0), 0);
    // noden is the node (1, 1); the last column is 2.
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], 1.0 + 2.0 * 1.0);
    // The last column went from x = 2 to 3 by the move and to 1 + 2 * 2 = 5 by the scaling, and
    // the box followed.
    EXPECT_DOUBLE_EQ(a.s->box->max[0], 5.0);
    const double Q[3] = {0, 0, 0}, N[3] = {1, 0, 0};
    EXPECT_EQ(nux_mirror(a.s, Q, N), 0);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], -3.0);
    // A mirror does not carry the box over but marks it invalid, unlike the two maps before.
    EXPECT_GT(a.s->box->min[0], a.s->box->max[0]);

    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    EXPECT_EQ(nux_translate(e, V), -1);
    nux_delete(&e);
}

TEST(SurfaceAffine, PremultipliedPointsKeepTheirWeights)
{
    auto fill = [](int i, int j, double *P) {
        // With weight 2 the corner (1, 1) is stored as (2, 2, 0, 2).
        const double w = 2.0;
        P[0] = w * i;
        P[1] = w * j;
        P[2] = 0.0;
        P[3] = w;
    };
    Srf a(1, 1, 1, 1, 3, {}, {}, -1, fill);
    const double V[3] = {1, 0, 0};
    EXPECT_EQ(nux_translate(a.s, V), 0);
    // The move has to add the weight times the vector: real x goes from 1 to 2, the stored x from
    // 2 to 4. Adding the plain vector would give 3, which is a real x of 1.5.
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], 2.0 * (1.0 + 1.0));
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[3], 2.0);
    const double Q[3] = {0, 0, 0}, N[3] = {1, 0, 0};
    EXPECT_EQ(nux_mirror(a.s, Q, N), 0);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], -4.0);
    const double C[3] = {1, 0, 0};
    EXPECT_EQ(nux_scale(a.s, C, 3.0), 0);
    // Real x -2 about 1 by 3 gives -8, premultiplied -16.
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], -16.0);
}

TEST(SurfaceAffine, Transform)
{
    Srf a(1, 1, 1, 1, 3);
    // A move: the direct path of non-rational 3D surfaces.
    const double move[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    // The matrix is given row by row, with the move in the last entry of the first three rows.
    // Point (1, 1, 0.15) goes to (6, 7, 7.15).
    EXPECT_EQ(nux_transform_4x4(a.s, move), 0);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], 6.0);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[2], 7.0 + 0.1 + 0.05);
    EXPECT_EQ(a.s->ratu, 0);
    // A projective row makes the surface rational; points stay real.
    const double proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1};
    EXPECT_EQ(nux_transform_4x4(a.s, proj), 0);
    // ratu and ratv of 1 mean that weights are stored beside real coordinates, as opposed to the
    // premultiplied -1. Both flags have to change together.
    EXPECT_EQ(a.s->ratu, 1);
    EXPECT_EQ(a.s->ratv, 1);
    // Point (6, 7, 7.15, 1) -> weight 4, real coordinates divided by it.
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[3], 4.0);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], 1.5);
    EXPECT_EQ(nux_check(a.s), 0);
    // A zero last entry cannot be normalised.
    Srf b(1, 1, 1, 1, 2);
    const double zero[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    // nux_transform takes a table of row pointers, here three rows of three for a 2D surface. The
    // rows are copied into arrays of their own so that one entry can be changed for the second
    // call.
    double r0[3] = {zero[0], zero[1], zero[2]}, r1[3] = {zero[3], zero[4], zero[5]},
           r2[3] = {zero[6], zero[7], zero[8]};
    double *rows[3] = {r0, r1, r2};
    EXPECT_EQ(nux_transform(b.s, rows), -1);
    // A uniform scale in the last entry divides 2D points.
    r2[2] = 2.0;
    EXPECT_EQ(nux_transform(b.s, rows), 0);
    // Had the refused call already touched the points, this would not be 1 / 2.
    EXPECT_DOUBLE_EQ(b.s->noden->Pw[1], 0.5);
}

TEST(SurfaceAffine, WeightEntryActsOnEveryDimension)
{
    // The same homogeneous matrix (a move, then the weight entry 2) moves
    // the control points of a non-rational 3D surface exactly as it moves
    // a point: (M X) / 2.
    Srf a(1, 1, 1, 1, 3);
    const double m[16] = {1, 0, 0, 4, 0, 1, 0, 6, 0, 0, 1, 8, 0, 0, 0, 2};
    // Taken before any map is applied, as the surface itself is moved below. The point is (1, 1,
    // 0.15), and both objects must end at (2.5, 3.5, 4.075).
    const double xyz[3] = {a.s->noden->Pw[0], a.s->noden->Pw[1], a.s->noden->Pw[2]};
    NUX_POINT *p = nux_bld_pt(3, xyz);
    ASSERT_EQ(nux_transform_4x4(p, m), 0);
    ASSERT_EQ(nux_transform_4x4(a.s, m), 0);
    // The last row is zero apart from its weight entry, so the weight is the same for each point
    // and can be divided out; the surface need not become rational.
    EXPECT_EQ(a.s->ratu, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(a.s->noden->Pw[c], p->array[c]) << c;
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], (1.0 + 4.0) / 2.0);
    nux_delete(&p);
}

// ----------------------------------------------------- domain and spans

TEST(SurfaceParameters, DomainSpansAndActivity)
{
    Srf a(2, 1, 4, 2, 3, {0, 0, 1, 1, 3, 4, 4}, {10, 11, 13});
    double d[4];
    // The domain comes back as umin, vmin, umax, vmax.
    EXPECT_EQ(nux_domain(a.s, d), 0);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[1], 10.0);
    EXPECT_DOUBLE_EQ(d[2], 4.0);
    EXPECT_DOUBLE_EQ(d[3], 13.0);
    int nu = 0, nv = 0;
    EXPECT_EQ(nux_span2_count(a.s, &nu, &nv), 0);
    EXPECT_EQ(nu, 3); // the double knot 1 leaves a span of zero length
    EXPECT_EQ(nv, 2);
    // The distinct knots are one more than the spans counted before, so four in u and three in v.
    // The double knot 1 appears once.
    double us[4], vs[3];
    EXPECT_EQ(nux_span2_vector(a.s, us, vs), 0);
    EXPECT_DOUBLE_EQ(us[0], 0.0);
    EXPECT_DOUBLE_EQ(us[1], 1.0);
    EXPECT_DOUBLE_EQ(us[2], 3.0);
    EXPECT_DOUBLE_EQ(us[3], 4.0);
    EXPECT_DOUBLE_EQ(vs[2], 13.0);

    NUX_CLASS_RECORD *r = srf_record();
    // The band around the border in which a parameter counts as lying on it. The expected values
    // are 1 for inside, 2 for on the border or just within it, 3 for just outside but in the band,
    // and 0 for beyond it. So 4 - f / 2 gives 2 and -f / 2 gives 3.
    const double f = 4.0 * NUX_tol_knot;
    struct {
        double u, v;
        int expected;
    } cases[] = {
        {2.0, 11.0, 1},          {0.0, 11.0, 2},      {4.0 - 0.5 * f, 11.0, 2},
        {2.0, 13.0, 2},          {-0.5 * f, 11.0, 3}, {2.0, 13.0 + 1e-10, 3},
        {-1.0, 11.0, 0},         {5.0, 11.0, 0},      {2.0, 9.0, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(r->active2(a.s, c.u, c.v), c.expected) << c.u << ", " << c.v;

    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    // Set to 7 so that the 0 expected below shows that the failing call clears the output.
    d[0] = 7.0;
    EXPECT_EQ(nux_domain(e, d), -1);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(r->active2(e, 0.0, 0.0), -1);
    nux_delete(&e);
}

// ---------------------------------------------------------------- eval

TEST(SurfaceEval, PartialsInTotalOrder)
{
    // A biquadratic Bezier patch with x = u, y = v, z = u^2 v^2.
    Srf a(2, 2, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        // Control values 0, 0.5, 1 reproduce the parameter itself. In z only the corner (2, 2) is
        // raised, and its basis function is u^2 v^2, so the partials are known exactly.
        P[0] = 0.5 * i;
        P[1] = 0.5 * j;
        P[2] = (i == 2 && j == 2) ? 1.0 : 0.0;
    });
    const double u = 0.3, v = 0.7;
    double buf[10][3];
    // Up to order 3 there are 1 + 2 + 3 + 4 = 10 partials, and the evaluator writes each through
    // its own pointer.
    double *out[10];
    for (int k = 0; k < 10; ++k)
        out[k] = buf[k];
    EXPECT_EQ(nux_eval2_n(u, v, a.s, 1, 3, out), 0);
    // The order is by total degree, and within a degree from pure u to pure v: the point, u, v,
    // uu, uv, vv, uuu, uuv, uvv, vvv. At (0.3, 0.7) the first value is 0.09 * 0.49 = 0.0441.
    const double z[10] = {u * u * v * v, 2 * u * v * v, 2 * u * u * v, 2 * v * v, 4 * u * v,
                          2 * u * u,     0.0,           4 * v,         4 * u,     0.0};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(buf[k][2], z[k], 1e-12) << "partial " << k;
    EXPECT_NEAR(buf[0][0], u, 1e-12);
    EXPECT_NEAR(buf[1][0], 1.0, 1e-12);
    EXPECT_NEAR(buf[2][1], 1.0, 1e-12);
    // The order-2 path swaps and restores the caller's table.
    double *two[6] = {buf[0], buf[1], buf[2], buf[3], buf[4], buf[5]};
    double *keep[6];
    // This keeps the pointers and not the results, so the comparison after the call is about the
    // order of the table.
    std::memcpy(keep, two, sizeof two);
    EXPECT_EQ(nux_eval2_n(u, v, a.s, 1, 2, two), 0);
    EXPECT_EQ(std::memcmp(keep, two, sizeof two), 0);
    EXPECT_NEAR(buf[3][2], 2 * v * v, 1e-12);
    EXPECT_NEAR(buf[4][2], 4 * u * v, 1e-12);
    EXPECT_NEAR(buf[5][2], 2 * u * u, 1e-12);
}

TEST(SurfaceEval, QuadrantsPickTheSpanAtAKnot)
{
    // Bilinear pieces with a ridge at u = 1: z falls, then rises.
    auto ridge = [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i == 1 ? 0.0 : 1.0;
    };
    Srf a(1, 1, 2, 1, 3, {}, {}, 0, ridge);
    double S[3], Su[3], Sv[3];
    double *out[3] = {S, Su, Sv};
    // At the knot quadrant 1 takes the span to the right, where z rises with slope 1, and quadrant
    // 2 the one to the left with slope -1. The return value is 1 on a knot and 0 inside a span.
    EXPECT_EQ(nux_eval2_n(1.0, 0.5, a.s, 1, 1, out), 1);
    EXPECT_DOUBLE_EQ(Su[2], 1.0);
    EXPECT_EQ(nux_eval2_n(1.0, 0.5, a.s, 2, 1, out), 1);
    EXPECT_DOUBLE_EQ(Su[2], -1.0);
    EXPECT_EQ(nux_eval2_n(0.5, 0.5, a.s, 2, 1, out), 0);
    EXPECT_DOUBLE_EQ(S[2], 0.5);
    // The cursor is left on the bispan used.
    EXPECT_EQ(a.s->node, a.s->node0);

    // Closed in u: at umin quadrant 2 takes the last span.
    a.s->formu = 1;
    EXPECT_EQ(nux_eval2_n(0.0, 0.5, a.s, 1, 1, out), 1);
    // Quadrant 1 looks to the right, so closing the surface changes nothing for it: it still uses
    // the first span.
    EXPECT_DOUBLE_EQ(Su[2], -1.0);
    EXPECT_EQ(nux_eval2_n(0.0, 0.5, a.s, 2, 1, out), 1);
    EXPECT_DOUBLE_EQ(Su[2], 1.0);
    // The point comes from the far end, u = 2, where the height is 1 as at u = 0, so S alone would
    // not tell the two spans apart; the slope does.
    EXPECT_DOUBLE_EQ(S[2], 1.0);
    // Open: quadrant 2 at umin keeps the first span.
    a.s->formu = 0;
    EXPECT_EQ(nux_eval2_n(0.0, 0.5, a.s, 2, 1, out), 1);
    EXPECT_DOUBLE_EQ(Su[2], -1.0);

    // The same ridge across v = 1: quadrants 3 and 4 take the lower span,
    // and on a surface closed in v quadrant 3 at vmin takes the last one.
    Srf b(1, 1, 1, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = j == 1 ? 0.0 : 1.0;
    });
    // Sv is the expected slope in v: -1 stands for the lower span and 1 for the upper one. In the
    // last row the surface is closed, but quadrant 2 looks upwards and therefore stays in the
    // first span.
    struct {
        int formv;
        double v;
        int quadrant;
        double Sv;
    } cases[] = {
        {0, 1.0, 1, 1.0}, {0, 1.0, 2, 1.0}, {0, 1.0, 3, -1.0}, {0, 1.0, 4, -1.0},
        {0, 0.0, 4, -1.0}, {1, 0.0, 3, 1.0}, {1, 0.0, 2, -1.0},
    };
    for (auto &c : cases) {
        b.s->formv = c.formv;
        EXPECT_EQ(nux_eval2_n(0.5, c.v, b.s, c.quadrant, 1, out), 1) << c.v << " q" << c.quadrant;
        EXPECT_DOUBLE_EQ(Sv[2], c.Sv) << c.v << " q" << c.quadrant << " form " << c.formv;
    }
}

TEST(SurfaceEval, PlanarPatchAndFailures)
{
    Srf a(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 3.0 * j;
        P[2] = 1.0;
    });
    a.s->stype = 1; // PLANE
    double S[3];
    // With the type set to plane the evaluation must still follow the control points: halfway
    // along sides of 2 and 3 gives (1, 1.5).
    EXPECT_EQ(nux_eval2_0(0.5, 0.5, a.s, S), 0);
    EXPECT_DOUBLE_EQ(S[0], 1.0);
    EXPECT_DOUBLE_EQ(S[1], 1.5);
    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    EXPECT_EQ(nux_eval2_0(0.5, 0.5, e, S), -1);
    nux_delete(&e);
}

// ------------------------------------------------------- point test etc.

TEST(SurfaceQueries, PointOnAndClosePoint)
{
    Srf a(2, 2, 1, 1, 3);
    double uv[2];
    const double far[3] = {100, 100, 100};
    // A point off the surface is the normal answer 0, not an error; a surface without a grid gives
    // -1.
    EXPECT_EQ(nux_point_on(a.s, far, 1e-3, uv), 0);
    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    EXPECT_EQ(nux_point_on(e, far, 1e-3, uv), -1);
    nux_delete(&e);
    // The closest point of a flat patch lies straight below P.
    Srf f(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
    const double P[3] = {0.25, 0.75, 2.0};
    // Here x and y equal u and v, so the foot of P has the parameters (0.25, 0.75), whatever its
    // height.
    ASSERT_EQ(nux_close_point(f.s, P, uv), 0);
    EXPECT_NEAR(uv[0], 0.25, 1e-6);
    EXPECT_NEAR(uv[1], 0.75, 1e-6);
}

// ------------------------------------------------ operations beside it

TEST(SurfaceOps, DivisionAtTheEnds)
{
    Srf a(2, 2, 2, 2, 3);
    // Starts as a pointer other than null, so the null expected at the end of the domain must have
    // been written by the call.
    NUX_SURFACE *out = reinterpret_cast<NUX_SURFACE *>(&a);
    NUX_SURFACE *s = a.s;
    // The first three calls each have one bad argument, with a code for each: a direction that is
    // neither 1 nor 2, a missing surface, and an object of another class.
    EXPECT_EQ(nux_srf_div(1.0, 3, &s, &out), -1);
    NUX_SURFACE *none = nullptr;
    EXPECT_EQ(nux_srf_div(1.0, 1, &none, &out), -2);
    NUX_SPLINE *bs = nux_bld_bs(3, nullptr, nullptr, 0, 1, 1, 0, 0);
    NUX_SURFACE *not_srf = reinterpret_cast<NUX_SURFACE *>(bs);
    EXPECT_EQ(nux_srf_div(1.0, 1, &not_srf, &out), -3);
    nux_delete(&bs);
    // At the end: nothing after x.
    EXPECT_EQ(nux_srf_div(2.0 - 1e-12, 2, &s, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s, a.s);
    // At the start: the whole surface moves to out.
    EXPECT_EQ(nux_srf_div(1e-12, 1, &s, &out), 0);
    EXPECT_EQ(out, a.s);
    EXPECT_EQ(s, nullptr);
}

TEST(SurfaceOps, KnotSplines)
{
    Srf a(3, 2, 2, 2, 3, {0, 0, 0, 1, 2, 2, 2}, {5, 5, 6, 7, 7}, 1);
    NUX_SPLINE *u = nux_bld_bs_srf_u(a.s, 0);
    ASSERT_NE(u, nullptr);
    // A dimension of 0 asks for that of the surface; the v spline below asks for 2 and gets 2.
    EXPECT_EQ(u->dim, 3);
    EXPECT_EQ(u->m, 3);
    EXPECT_EQ(u->n, 2);
    EXPECT_EQ(u->rat, 1);
    // For a cubic, node0 is the third knot node, so two steps back lead to the first of the seven
    // knots.
    NUX_CNODE *c = u->node0->prev->prev;
    const double uk[7] = {0, 0, 0, 1, 2, 2, 2};
    for (int k = 0; k < 7; ++k, c = c->next) {
        ASSERT_NE(c, nullptr);
        EXPECT_DOUBLE_EQ(*c->t, uk[k]);
        if (k > 0) {
            // Equal neighbouring knots must be one double and different ones two, as in the
            // surface the knots come from.
            EXPECT_EQ(c->t == c->prev->t, uk[k] == uk[k - 1]) << k;
        }
    }
    // A straight control polygon: the spline check looks at knots only.
    int k = 0;
    for (NUX_CNODE *p = u->node0; p; p = p->next, ++k) {
        p->Pw[0] = k;
        p->Pw[3] = 1.0;
    }
    EXPECT_EQ(nux_check(u), 0);
    nux_delete(&u);
    NUX_SPLINE *v = nux_bld_bs_srf_v(a.s, 2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->dim, 2);
    EXPECT_DOUBLE_EQ(*v->node0->t, 5.0);
    EXPECT_DOUBLE_EQ(*v->noden->t, 7.0);
    EXPECT_EQ(v->node0->t, v->node0->prev->t);
    nux_delete(&v);
    // A negative dimension or a missing surface gives no spline.
    EXPECT_EQ(nux_bld_bs_srf_u(a.s, -1), nullptr);
    EXPECT_EQ(nux_bld_bs_srf_v(nullptr, 0), nullptr);
}

TEST(SurfaceOps, DisplayNeedsADomain)
{
    NUX_SURFACE *e = static_cast<NUX_SURFACE *>(nux_create(NUX_SURFACE_ID));
    EXPECT_EQ(nux_display_srf(e), -1);
    nux_delete(&e);
}

TEST(SurfaceOps, OnetwoSlotGivesIsoCurves)
{
    Srf a(3, 2, 2, 3, 3, {0, 0, 0, 1, 2, 2, 2}, {5, 5, 6, 6.5, 7, 7}, 1,
          [](int i, int j, double *P) {
              P[0] = i;
              P[1] = j + 0.1 * i * i;
              P[2] = 0.2 * i * j;
              // The weights alternate between 1 and 1.5 like a chessboard, so an iso-curve that
              // combined the points without regard to weights would miss the surface.
              P[3] = 1.0 + 0.5 * ((i + j) % 2);
          });
    for (int dir : {1, 2}) {
        // Direction 1 fixes u at 0.7 and leaves a curve in v, direction 2 fixes v at 6.2 and
        // leaves a curve in u. Neither value is a knot, so no column or row can simply be taken
        // over.
        const double x = dir == 1 ? 0.7 : 6.2;
        void *iso = nux_onetwo(a.s, x, dir);
        ASSERT_NE(iso, nullptr) << dir;
        EXPECT_EQ(nux_id_object(iso), NUX_SPLINE_ID);
        for (double t : {0.0, 0.3, 1.0, 1.55, 2.0}) {
            // Both domains have length 2, so t serves either way: t = 0.3 is v = 5.3 on the first
            // curve and u = 0.3 on the second. The values include both ends and the inner knots u
            // = 1 and v = 6.
            const double r = dir == 1 ? 5.0 + t : t;
            double P[3], Q[3];
            ASSERT_GE(nux_eval2_0(dir == 1 ? x : r, dir == 1 ? r : x, a.s, P), 0);
            ASSERT_GE(nux_eval1_0(r, iso, Q), 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(P[c], Q[c], 1e-13) << dir << " " << t;
        }
        nux_delete(&iso);
    }
    // 9 lies outside the u domain [0, 2].
    EXPECT_EQ(nux_onetwo(a.s, 9.0, 1), nullptr);
}

std::vector<std::vector<double>> shown;
int record_bez(int count, double *points)
{
    // Each point has four doubles, the last one being the weight the test divides by. They are
    // copied, as the display may reuse its buffer for the next piece.
    shown.emplace_back(points, points + 4 * count);
    return 0;
}

TEST(SurfaceOps, DisplayDrawsIsoLinesAndBoundary)
{
    // P(i, j) = (i, j, ...): the boundary lines have x or y constant
    Srf a(2, 3, 3, 2, 3, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 1, 2, 2, 2}, 0,
          [](int i, int j, double *P) {
              P[0] = i;
              P[1] = j;
              P[2] = 0.1 * i * j;
          });
    // Density and draw function are settings shared by the whole program, so both are saved here
    // and put back right after the drawing.
    const int old_density = nux_display_density_get();
    nux_display_density_set(1);
    nux_display_bez_fn old = nux_display_bez_set(record_bez);
    shown.clear();
    EXPECT_EQ(nux_display_srf(a.s), 0);
    nux_display_bez_set(old);
    nux_display_density_set(old_density);
    // iso-lines: (nu (k + 1) - 1) lines of nv spans and the other way
    // round, then the four sides u min, v min, u max, v max
    const int nu = 3, nv = 2, k = 1;
    // With these numbers (6 - 1) * 2 + (4 - 1) * 3 = 19 pieces are iso-lines, and the sides add 3
    // + 3 + 2 + 2, so 29 in total.
    const size_t iso = (size_t)((nu * (k + 1) - 1) * nv + (nv * (k + 1) - 1) * nu);
    ASSERT_EQ(shown.size(), iso + 2 * nu + 2 * nv);
    size_t s = iso;
    // A side in v direction has one piece per v span and a fixed x, and the other way round. The
    // net has 5 x 5 points, so the far sides lie at 4.
    const struct {
        int spans, coord;
        double value;
    } sides[4] = {{nv, 0, 0.0}, {nu, 1, 0.0}, {nv, 0, 4.0}, {nu, 1, 4.0}};
    // s runs on from the end of the iso-lines through the four sides in drawing order, so a change
    // of that order fails here. The quotient must be exact, with no tolerance.
    for (const auto &side : sides)
        for (int b = 0; b < side.spans; ++b, ++s)
            for (size_t p = 0; p + 3 < shown[s].size(); p += 4)
                EXPECT_EQ(shown[s][p + (size_t)side.coord] / shown[s][p + 3], side.value) << s;
    shown.clear();
}

// ------------------------------------------------------ small services

TEST(SurfaceServices, RationalFormsAndQueries)
{
    Srf a(2, 2, 1, 1, 2);
    EXPECT_EQ(nux_q_biBez(a.s), 1);
    // Turning a plain surface rational adds the weight 1 after the last coordinate, which is Pw[2]
    // in 2D.
    nux_srf_to_rat(a.s);
    EXPECT_EQ(a.s->ratu, 1);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[2], 1.0);
    a.s->noden->Pw[2] = 2.0;
    const double x = a.s->noden->Pw[0];
    // This multiplies the coordinates by the weight and sets the flags to -1; nux_srf_to_real
    // divides them again and sets 1. The weight 2 set above makes both steps visible.
    nux_srf_to_hom(a.s);
    EXPECT_EQ(a.s->ratu, -1);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], 2.0 * x);
    nux_srf_to_real(a.s);
    EXPECT_EQ(a.s->ratv, 1);
    EXPECT_DOUBLE_EQ(a.s->noden->Pw[0], x);

    Srf b(2, 2, 2, 1, 3);
    EXPECT_EQ(nux_q_biBez(b.s), 0);
    b.s->stype = NUX_BEZIER01;
    EXPECT_EQ(nux_q_biBez(b.s), 0); // still two spans in u
    Srf c(2, 2, 1, 1, 3, {0, 1, 2, 3}, {0, 0, 1, 1});
    EXPECT_EQ(nux_q_biBez(c.s), 0); // u ends not clamped
    c.s->stype = NUX_BEZIER01;
    // The knots are unchanged, so for a single span the type flag settles the question before the
    // ends are looked at; it could not do so for b with its two spans.
    EXPECT_EQ(nux_q_biBez(c.s), 1);

    // Side singularity: the left column collapsed; the pole flag hides it.
    Srf d(1, 1, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        // For i = 0 the points are (0, 0, 0) in each row, so that column is one point, while the
        // other three sides keep their length.
        P[0] = i;
        P[1] = i == 0 ? 0.0 : j;
        P[2] = 0.0;
    });
    // Side 3 is the one at umin, where the column has collapsed.
    EXPECT_EQ(nux_q_srf_sing_e(d.s, 3), 1);
    EXPECT_EQ(nux_q_srf_sing_e(d.s, 1), 0);
    EXPECT_EQ(nux_q_srf_sing_e(d.s, 4), 0);
    d.s->poleu = 1;
    EXPECT_EQ(nux_q_srf_sing_e(d.s, 3), 0);
}

TEST(SurfaceOps, DivisionInsideTheDomain)
{
    // Uneven u knots; the cut goes through a span, through a simple knot
    // (which fills up to the degree) and through v.
    const std::vector<double> uk = {0, 0, 0, 1, 2, 2.5, 4, 4, 4};
    // A simple knot at 2 needs two more copies to reach multiplicity 3, while a cut at 1.5 or 0.7
    // needs all three.
    const struct {
        int dir;
        double x;
    } cases[] = {{1, 1.5}, {1, 2.0}, {2, 0.7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << c.dir << " x " << c.x);
        Srf ref(3, 3, 4, 3, 3, uk);
        // The division changes the surface it is given, so it works on a copy and ref stays as the
        // measure for both parts.
        NUX_SURFACE *s = nux_srf_copy(ref.s, nullptr), *out = nullptr;
        ASSERT_EQ(nux_srf_div(c.x, c.dir, &s, &out), 0);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(out, nullptr);
        // Kinks are not allowed here, so both parts must also pass the strict tests.
        EXPECT_EQ(nux_check(s), 0);
        EXPECT_EQ(nux_check(out), 0);
        // Before x the first surface, after it the second, is the original.
        const int d = c.dir - 1;
        const double lo[2] = {0.0, 0.0}, hi[2] = {4.0, 3.0};
        // The cut replaces the upper bound for the first part and the lower bound for the second.
        // With x = 1.5 in u the parts are sampled over [0, 1.5] and [1.5, 4], both with v in [0,
        // 3] and with the cut line itself included.
        for (int part = 0; part < 2; ++part) {
            NUX_SURFACE *piece = part ? out : s;
            double a[2] = {lo[0], lo[1]}, b[2] = {hi[0], hi[1]};
            (part ? a : b)[d] = c.x;
            for (int i = 0; i <= 8; ++i)
                for (int j = 0; j <= 8; ++j) {
                    const double u = a[0] + (b[0] - a[0]) * i / 8, v = a[1] + (b[1] - a[1]) * j / 8;
                    double P[3], Q[3];
                    ASSERT_EQ(nux_eval2_0(u, v, ref.s, P), 0);
                    ASSERT_EQ(nux_eval2_0(u, v, piece, Q), 0);
                    for (int q = 0; q < 3; ++q)
                        EXPECT_NEAR(P[q], Q[q], 1e-12) << part << " " << u << " " << v;
                }
            // The cut is a knot of full multiplicity: its lines share one double.
            NUX_SNODE *n = piece->node0;
            // Compared without tolerance: the cut value has to be stored in the knot exactly as it
            // was passed in. In the second part node0 already lies on the cut, so the loop does
            // not move.
            while (n && *(d ? n->v : n->u) != c.x)
                n = d ? n->vnext : n->unext;
            ASSERT_NE(n, nullptr);
            // In the first part n is the first node of the run and in the second, at node0, the
            // last one, so the count must take in equal knots on both sides of the node.
            EXPECT_EQ(nux_mlt_kn_srf(n, d), 3);
        }
        nux_delete(&s);
        nux_delete(&out);
    }
}
