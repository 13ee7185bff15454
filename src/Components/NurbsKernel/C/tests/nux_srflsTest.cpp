// Surface lists and point arrays: list operations, checks, compares, stored
// forms, boxes and affine maps of both container classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "nux_lsqTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// A kernel-owned bilinear-in-shape surface of degree m, shifted by dx.
NUX_SURFACE *surface(int m, int n, int dim, double dx)
{
    // Degree m with n spans gives n + m control points in each direction, which is the range both
    // loops below run over: degree 2 with one span is a 3 x 3 net.
    Grid g(m, m, n, n, dim);
    for (int j = 0; j < n + m; ++j)
        for (int i = 0; i < n + m; ++i) {
            double *P = g.P(i, j);
            P[0] = i + dx;
            if (dim > 1)
                P[1] = j;
            // Every coordinate from the third on is 0.1 * i * j, so on a 2 x 2 net only the corner
            // (1, 1) is raised, to 0.1. The box test relies on that value.
            for (int c = 2; c < dim; ++c)
                P[c] = 0.1 * i * j;
        }
    // The grid is a local that ends with this function, so the caller gets a kernel copy, which a
    // list can take over and free.
    return nux_srf_copy(&g.S, nullptr);
}

// Numbers the points by following the links, row by row from sp1, so point k holds (k, k + 0.5,
// ...). In a 3 x 2 array the top-right point is k = 5. The walk ends on null links and never reads
// nu or nv.
void fill(NUX_SP_ARRAY *a)
{
    int k = 0;
    for (NUX_SRFPT *row = a->sp1; row; row = row->vnext)
        for (NUX_SRFPT *p = row; p; p = p->unext, ++k)
            for (int c = 0; c < a->dim; ++c)
                p->P[c] = k + 0.5 * c;
}

// Text collects here over all calls of the callback below, so a test has to clear it before each
// print it wants to look at.
std::string srfls_printed;
int srfls_capture(const char *text)
{
    srfls_printed += text;
    return 0;
}

} // namespace

// --------------------------------------------------------- surface lists

// Two-dimensional members fail the G1 test unless surface kinks are allowed.
struct SrflsKinksAllowed {
    // The switch is global to the kernel. Resetting it in the destructor covers a test that leaves
    // early through a failed ASSERT; it goes back to 0, not to whatever was set before.
    SrflsKinksAllowed() { nux_o_check_allow_srf_kinks(1); }
    ~SrflsKinksAllowed() { nux_o_check_allow_srf_kinks(0); }
};

TEST(SurfaceList, BuildAppendIndexDelete)
{
    SrflsKinksAllowed allow;
    NUX_SRFS_LIST *l = nux_bld_srfl(surface(1, 1, 3, 0.0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->n, 1);
    EXPECT_EQ(l->srfs0, l->srfs);
    nux_srfl_app_srf(l, surface(2, 1, 3, 10.0));
    nux_srfl_app_srf(l, surface(1, 2, 2, 20.0));
    // Appending a null surface adds no element: the count below stays at 3.
    nux_srfl_app_srf(l, nullptr);
    nux_srfl_app_srf(nullptr, nullptr);
    EXPECT_EQ(nux_count(l), 3);
    // Appending leaves the cursor on the first element; it does not move to the new one.
    EXPECT_EQ(l->srfs, l->srfs0);
    EXPECT_EQ(l->srfs0->prev, nullptr);
    EXPECT_EQ(l->srfs0->next->next->next, nullptr);
    // Indexes wrap, negative ones from the end.
    EXPECT_EQ(nux_index(l, 1), l->srfs0->next->srf);
    // With three members index 4 wraps to 1, and -1 is the last member, index 2.
    EXPECT_EQ(nux_index(l, 4), l->srfs0->next->srf);
    EXPECT_EQ(nux_index(l, -1), l->srfs0->next->next->srf);
    // The members have dimensions 3, 3 and 2, and the list reports 3.
    EXPECT_EQ(nux_dim(l), 3);
    EXPECT_EQ(nux_check(l), 0);
    EXPECT_EQ(nux_next(l), nullptr);
    // A list keeps no box of its own, so there is none to return or to drop. The joint box of the
    // members comes from nux_box_get.
    EXPECT_EQ(nux_box(l), nullptr);
    EXPECT_EQ(nux_boxdel(l), -1);
    const int one = static_cast<int>(sizeof(NUX_SRFS));
    // The size is deep: the list header, each member surface with all it holds, and one link
    // element per member.
    EXPECT_EQ(nux_size(l), static_cast<int>(sizeof(NUX_SRFS_LIST)) + nux_size(nux_index(l, 0)) +
                               nux_size(nux_index(l, 1)) + nux_size(nux_index(l, 2)) + 3 * one);
    EXPECT_EQ(nux_db_srfl(&l), 0);
    EXPECT_EQ(l, nullptr);

    // A null surface gives a valid list with no members, not a failure.
    NUX_SRFS_LIST *empty = nux_bld_srfl(nullptr);
    EXPECT_EQ(empty->n, 0);
    EXPECT_EQ(nux_index(empty, 0), nullptr);
    EXPECT_EQ(nux_check(empty), 0);
    nux_db_srfl(&empty);
}

TEST(SurfaceList, ElementsLinkAndOwnTheirSurface)
{
    NUX_SRFS *a = nux_bld_srfs(nullptr, nullptr, surface(1, 1, 2, 0.0));
    NUX_SRFS *c = nux_bld_srfs(nullptr, a, surface(1, 1, 2, 1.0));
    // The arguments are next, then previous. Here b goes between two elements that are already
    // linked, so both neighbours must be relinked: a->next moves from c to b, and c->prev from a
    // to b.
    NUX_SRFS *b = nux_bld_srfs(c, a, surface(1, 1, 2, 2.0));
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(c->prev, b);
    EXPECT_EQ(b->next, c);
    // Elements are freed one by one, so freeing one must not run on along the chain, or the next
    // turn would free it again. The loop variable is a copy; a, b and c themselves keep their old
    // addresses.
    for (NUX_SRFS *e : {a, b, c})
        nux_db_srfs(&e);
}

TEST(SurfaceList, CheckMessages)
{
    SrflsKinksAllowed allow;
    NUX_SRFS_LIST *l = nux_bld_srfl(surface(1, 1, 3, 0.0));
    nux_srfl_app_srf(l, surface(1, 1, 3, 5.0));
    // The chain still has two elements, so a count of 3 runs off its end.
    l->n = 3;
    EXPECT_EQ(nux_check(l), 5);
    l->n = -1;
    EXPECT_EQ(nux_check(l), 2);
    l->n = 2;
    // The cursor has to be an element of the chain; this one is linked to nothing.
    NUX_SRFS stray = {};
    l->srfs = &stray;
    EXPECT_EQ(nux_check(l), 9);
    l->srfs = l->srfs0;
    l->srfs0->next->srf->dim = 0;
    EXPECT_EQ(nux_check(l), 6);
    // The same broken member gives its own code, 6, from nux_check, while the debug variant
    // returns 100.
    EXPECT_EQ(nux_check_debug(l, 0), 100);
    l->srfs0->next->srf->dim = 3;
    EXPECT_EQ(nux_check(l), 0);
    // Count and chain disagree; each spoil is put back.
    NUX_SRFS *first = l->srfs0, *second = l->srfs0->next;
    // std::function is needed because these lambdas capture the list and its elements. Each spoil
    // breaks one link or count and leaves the rest consistent, so that the expected code is the
    // one reported.
    struct {
        const char *what;
        int expected;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"empty with a first element", 3, [&] { l->n = 0; l->srfs = nullptr; },
         [&] { l->n = 2; l->srfs = first; }},
        {"empty with a cursor", 4, [&] { l->n = 0; l->srfs0 = nullptr; },
         [&] { l->n = 2; l->srfs0 = first; }},
        {"element before the first", 7, [&] { first->prev = second; }, [&] { first->prev = nullptr; }},
        {"chain longer than n", 8, [&] { l->n = 1; l->srfs = first; }, [&] { l->n = 2; }},
    };
    // EXPECT lets the loop go on after a mismatch, so mend still runs and the next case starts
    // from a sound list.
    for (auto &c : cases) {
        c.spoil();
        EXPECT_EQ(nux_check(l), c.expected) << c.what;
        c.mend();
    }
    EXPECT_EQ(nux_check(l), 0);
    nux_db_srfl(&l);
}

TEST(SurfaceList, CopyCompareAndStoredForm)
{
    NUX_SRFS_LIST *l = nux_bld_srfl(surface(2, 1, 3, 0.0));
    nux_srfl_app_srf(l, surface(1, 2, 3, 3.0));
    NUX_SRFS_LIST *c = static_cast<NUX_SRFS_LIST *>(nux_copy(l));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(nux_compare(l, c), 0);
    EXPECT_NE(c->srfs0->srf, l->srfs0->srf);
    // Only the second member differs, so the compare has to get past an equal first one to answer
    // 502.
    c->srfs0->next->srf->node0->Pw[0] += 1.0;
    EXPECT_EQ(nux_compare(l, c), 502);
    // The copy now differs in its count as well as in the changed member. The answer turns to 501,
    // so the count is compared before the members.
    nux_srfl_app_srf(c, surface(1, 1, 3, 0.0));
    EXPECT_EQ(nux_compare(l, c), 501);
    nux_db_srfl(&c);

    const char name[] = "NUX_SRFS_LIST";
    void *back = from_bytes(stored(l));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nux_compare(l, back), 0);
    // Storing the read list again must give the same bytes, which also covers data the compare
    // might pass over.
    EXPECT_EQ(stored(back), stored(l));
    nux_delete(&back);

    // The empty list is the single int 0 after the name.
    NUX_SRFS_LIST *empty = nux_bld_srfl(nullptr);
    std::vector<uint8_t> b = stored(empty);
    // The name is stored with its terminating zero, 14 bytes, and the int adds 4, so 18 in all.
    // The int has its high byte first, hence the look at offset 3 for its value.
    ASSERT_EQ(b.size(), sizeof name + 4);
    EXPECT_EQ(std::memcmp(b.data(), name, sizeof name), 0);
    EXPECT_EQ(b[sizeof name + 3], 0);
    void *e2 = from_bytes(b);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(nux_count(e2), 0);
    nux_delete(&e2);
    nux_db_srfl(&empty);

    // A stored member that is not a surface is skipped like an unreadable
    // one: the list holds surfaces only.
    {
        const double xy[2] = {1.0, 2.0};
        NUX_POINT *pt = nux_bld_pt(2, xy);
        // The stream is put together by hand: name, flag 1, point, flag 1, surface, flag 0. A 1
        // announces another member and the 0 ends the list. Reading must step over the whole point
        // to find the second flag.
        std::vector<uint8_t> mixed(name, name + sizeof name);
        const uint8_t one[4] = {0, 0, 0, 1}, zero[4] = {0, 0, 0, 0};
        mixed.insert(mixed.end(), one, one + 4);
        const std::vector<uint8_t> p = stored(pt);
        mixed.insert(mixed.end(), p.begin(), p.end());
        mixed.insert(mixed.end(), one, one + 4);
        const std::vector<uint8_t> f = stored(l->srfs0->srf);
        mixed.insert(mixed.end(), f.begin(), f.end());
        mixed.insert(mixed.end(), zero, zero + 4);
        void *m = from_bytes(mixed);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(nux_count(m), 1);
        EXPECT_EQ(nux_compare(nux_index(m, 0), l->srfs0->srf), 0);
        nux_delete(&m);
        nux_delete(&pt);
    }
    // A flag other than 0 or 1 ends the read with a failure.
    std::vector<uint8_t> bad = stored(l);
    // This is the low byte of the first flag, so the flag turns from 1 into 2.
    bad[sizeof name + 3] = 2;
    EXPECT_EQ(from_bytes(bad), nullptr);
    nux_db_srfl(&l);
}

TEST(SurfaceList, BoxesAndAffineMaps)
{
    NUX_SRFS_LIST *l = nux_bld_srfl(surface(1, 1, 2, 0.0));
    nux_srfl_app_srf(l, surface(1, 1, 3, 5.0));
    double mn[3], mx[3];
    // The members span 0..1 and 5..6 in x, so the joint box ends at 6. It has three coordinates
    // although the first member has only two.
    EXPECT_EQ(nux_box_get(l, mn, mx), 0);
    EXPECT_DOUBLE_EQ(mn[0], 0.0);
    EXPECT_DOUBLE_EQ(mx[0], 6.0);
    EXPECT_DOUBLE_EQ(mx[1], 1.0);
    // The third coordinate comes from the second member alone.
    EXPECT_DOUBLE_EQ(mn[2], 0.0);
    EXPECT_DOUBLE_EQ(mx[2], 0.1);
    const double V[3] = {1, 1, 1};
    EXPECT_EQ(nux_translate(l, V), 0);
    EXPECT_DOUBLE_EQ(static_cast<NUX_SURFACE *>(nux_index(l, 1))->node0->Pw[0], 6.0);
    // The box must follow the move: 6 + 1 = 7. A box kept from the call before the translation
    // would still say 6.
    EXPECT_EQ(nux_box_get(l, mn, mx), 0);
    EXPECT_DOUBLE_EQ(mx[0], 7.0);
    NUX_SRFS_LIST *empty = nux_bld_srfl(nullptr);
    EXPECT_EQ(nux_box_get(empty, mn, mx), -1);
    EXPECT_EQ(nux_translate(empty, V), -1); // no dimension
    nux_db_srfl(&empty);
    // A failing member fails the whole map.
    static_cast<NUX_SURFACE *>(nux_index(l, 0))->dim = 0;
    EXPECT_EQ(nux_translate(l, V), -1);
    static_cast<NUX_SURFACE *>(nux_index(l, 0))->dim = 2;
    nux_db_srfl(&l);
}

TEST(SurfaceList, Print)
{
    NUX_SRFS_LIST *l = nux_bld_srfl(surface(1, 1, 2, 0.0));
    // Installing a printer returns the one in use, which is put back below so that later tests do
    // not write into the capture string.
    nux_print_fn prev = nux_init_prstr(srfls_capture);
    srfls_printed.clear();
    EXPECT_EQ(nux_print(l, 1), 0);
    EXPECT_NE(srfls_printed.find("->n                   1\n"), std::string::npos);
    EXPECT_EQ(srfls_printed.find("dimension"), std::string::npos);
    srfls_printed.clear();
    // Level 1 printed the list's own fields only; level 3 goes on into the members, where the
    // dimension shows up.
    EXPECT_EQ(nux_print(l, 3), 0);
    EXPECT_NE(srfls_printed.find("dimension: 2\n"), std::string::npos);
    nux_init_prstr(prev);
    nux_db_srfl(&l);
}

// ---------------------------------------------------------- point arrays

TEST(PointArray, CheckCopyCompare)
{
    NUX_SP_ARRAY *a = nux_bld_sp_ary(3, 2, 2);
    ASSERT_NE(a, nullptr);
    fill(a);
    EXPECT_EQ(nux_check(a), 0);
    NUX_SP_ARRAY *c = static_cast<NUX_SP_ARRAY *>(nux_copy(a));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->box, nullptr);
    EXPECT_EQ(nux_compare(a, c), 0);
    // spn is the last point, so the difference is found only if the compare walks the entire
    // array.
    c->spn->P[1] += 1.0;
    EXPECT_EQ(nux_compare(a, c), 504);
    nux_delete(&c);

    // Only the counts are changed, never the links, so each case is a mismatch between nu or nv
    // and the 3 x 2 points really linked. The lambdas capture nothing, so plain function pointers
    // do.
    struct {
        const char *what;
        int expected;
        void (*spoil)(NUX_SP_ARRAY *);
        void (*mend)(NUX_SP_ARRAY *);
    } cases[] = {
        {"nu", 3, [](NUX_SP_ARRAY *x) { x->nu = -1; }, [](NUX_SP_ARRAY *x) { x->nu = 3; }},
        {"rows", 13, [](NUX_SP_ARRAY *x) { x->nv = 3; }, [](NUX_SP_ARRAY *x) { x->nv = 2; }},
        {"columns", 19, [](NUX_SP_ARRAY *x) { x->nu = 4; }, [](NUX_SP_ARRAY *x) { x->nu = 3; }},
        {"extra column", 18, [](NUX_SP_ARRAY *x) { x->nu = 2; }, [](NUX_SP_ARRAY *x) { x->nu = 3; }},
        {"top", 12, [](NUX_SP_ARRAY *x) { x->nv = 1; }, [](NUX_SP_ARRAY *x) { x->nv = 2; }},
    };
    for (auto &t : cases) {
        t.spoil(a);
        EXPECT_EQ(nux_check(a), t.expected) << t.what;
        t.mend(a);
    }
    EXPECT_EQ(nux_check(a), 0);
    // A newly created array has no points and zero counts, which is valid. A count without points
    // (5) or a last point without a first (7) is not.
    NUX_SP_ARRAY *e = static_cast<NUX_SP_ARRAY *>(nux_create(NUX_SP_ARRAY_ID));
    EXPECT_EQ(nux_check(e), 0);
    e->nu = 2;
    EXPECT_EQ(nux_check(e), 5);
    e->nu = 0;
    e->spn = a->spn;
    EXPECT_EQ(nux_check(e), 7);
    // The point belongs to a, so the borrowed pointer is cleared before e is deleted.
    e->spn = nullptr;
    nux_delete(&e);
    // A box whose min lies above its max in some coordinate.
    nux_box(a);
    a->box->min[1] = a->box->max[1] + 1.0;
    EXPECT_EQ(nux_check(a), 23);
    nux_boxdel(a);
    nux_box(a);
    EXPECT_EQ(nux_check(a), 0);
    // A row fewer than nv: the top row's points fail first, the missing
    // row is reported after them.
    a->nv = 3;
    // The debug check writes its messages to standard output and carries on after the first one,
    // so 13 and 22 both appear. For the same spoil nux_check stopped at 13.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nux_check_debug(a, 0), 100);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\t13: "), std::string::npos);
    EXPECT_NE(out.find("\t22: "), std::string::npos);
    a->nv = 2;
    nux_delete(&a);
}

TEST(PointArray, StoredForm)
{
    NUX_SP_ARRAY *a = nux_bld_sp_ary(3, 2, 3);
    fill(a);
    nux_box(a);
    void *back = from_bytes(stored(a));
    ASSERT_NE(back, nullptr);
    NUX_SP_ARRAY *b = static_cast<NUX_SP_ARRAY *>(back);
    EXPECT_EQ(nux_compare(a, b), 0);
    // spn is the top-right point.
    ASSERT_NE(b->spn, nullptr);
    EXPECT_EQ(b->spn->unext, nullptr);
    EXPECT_EQ(b->spn->vnext, nullptr);
    EXPECT_DOUBLE_EQ(b->spn->P[0], 5.0);
    ASSERT_NE(b->box, nullptr);
    EXPECT_DOUBLE_EQ(b->box->max[0], 5.0);
    EXPECT_EQ(stored(b), stored(a));
    nux_delete(&back);

    // Truncated points: nothing is read.
    std::vector<uint8_t> bytes = stored(a);
    bytes.resize(bytes.size() - 20);
    EXPECT_EQ(from_bytes(bytes), nullptr);
    // An array without points has no stored form, unlike the empty list, which is stored as its
    // name and a 0.
    NUX_SP_ARRAY *e = static_cast<NUX_SP_ARRAY *>(nux_create(NUX_SP_ARRAY_ID));
    EXPECT_EQ(nux_write_buffer(e), nullptr);
    nux_delete(&e);
    nux_delete(&a);
}

TEST(PointArray, BoxesAndAffineMaps)
{
    NUX_SP_ARRAY *a = nux_bld_sp_ary(2, 2, 2);
    fill(a); // points (0, .5) (1, 1.5) (2, 2.5) (3, 3.5)
    nux_mmbox *b = nux_box(a);
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->min[1], 0.5);
    EXPECT_DOUBLE_EQ(b->max[0], 3.0);
    const double V[2] = {1, -1};
    // Translating and scaling carry the existing box along, which is why a->box is read directly:
    // max x goes 3 + 1 = 4, then 4 * 2 = 8.
    EXPECT_EQ(nux_translate(a, V), 0);
    EXPECT_DOUBLE_EQ(a->sp1->P[0], 1.0);
    EXPECT_DOUBLE_EQ(a->box->max[0], 4.0);
    const double C[2] = {0, 0};
    EXPECT_EQ(nux_scale(a, C, 2.0), 0);
    EXPECT_DOUBLE_EQ(a->spn->P[0], 8.0);
    EXPECT_DOUBLE_EQ(a->box->max[0], 8.0);
    const double N[2] = {0, 1};
    // N is the normal of the mirror line through C, so y changes sign: the top-right point, by now
    // (8, 5), becomes (8, -5). The box is not carried along here but emptied, min above max, until
    // nux_box computes it again.
    EXPECT_EQ(nux_mirror(a, C, N), 0);
    EXPECT_DOUBLE_EQ(a->spn->P[1], -5.0);
    EXPECT_GT(a->box->min[0], a->box->max[0]);
    EXPECT_EQ(nux_box(a)->min[1], -5.0);
    // The first two rows swap x and y, taking (8, -5) to (-5, 8). The matrix is 3 x 3 although the
    // points have two coordinates.
    double r0[3] = {0, 1, 0}, r1[3] = {1, 0, 0}, r2[3] = {0, 0, 1};
    double *rows[3] = {r0, r1, r2};
    EXPECT_EQ(nux_transform(a, rows), 0);
    EXPECT_DOUBLE_EQ(a->spn->P[0], -5.0);
    EXPECT_DOUBLE_EQ(a->spn->P[1], 8.0);
    EXPECT_EQ(nux_size(a), static_cast<int>(sizeof(NUX_SP_ARRAY)) + 4 * static_cast<int>(sizeof(NUX_SRFPT)) +
                               4 * 2 * static_cast<int>(sizeof(double)) + nux_box_size(a->box, 2));
    nux_delete(&a);
}

TEST(PointArray, Print)
{
    NUX_SP_ARRAY *a = nux_bld_sp_ary(2, 2, 1);
    fill(a);
    nux_print_fn prev = nux_init_prstr(srfls_capture);
    srfls_printed.clear();
    EXPECT_EQ(nux_print(a, 2), 0);
    nux_init_prstr(prev);
    EXPECT_NE(srfls_printed.find("->nu           2\n"), std::string::npos);
    // Rows are printed from the top down, so points 2 and 3 come before 0 and 1, and the label
    // marks the bottom row, where sp1 is.
    EXPECT_NE(srfls_printed.find("         2          3 \n\n         0          1 \n     (->sp1)\n"), std::string::npos);
    nux_delete(&a);
}
