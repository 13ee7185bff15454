// Point and list classes.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs nux_init() before each test, so the class-generic calls such as nux_create, nux_check and
// nux_delete are used only after the library is set up.
class NuxPoint : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

NUX_LIST *new_list() { return static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)); }

// The coordinates sit in a local array that is gone on return, so these tests rely on nux_bld_pt
// copying them. Whoever calls this must delete the point or hand it to a list with the owner bit
// set.
NUX_POINT *pt(double x, double y, double z) {
    const double c[3] = {x, y, z};
    return nux_bld_pt(3, c);
}

// Dimension and array must agree: 0 with no array is valid, 0 with an array gives 4, a positive
// dimension without an array gives 3, and a negative dimension gives 2.
TEST_F(NuxPoint, CheckRules) {
    NUX_POINT *p = nux_bld_pt(0, nullptr);
    EXPECT_EQ(nux_check(p), 0);
    double extra = 1;
    p->array = &extra;
    EXPECT_EQ(nux_check(p), 4);
    // extra lives on the stack, so it has to be detached before the point is deleted.
    p->array = nullptr;
    p->dim = 2;
    EXPECT_EQ(nux_check(p), 3);
    p->dim = -1;
    EXPECT_EQ(nux_check(p), 2);
    p->dim = 0;
    nux_delete(&p);

    NUX_POINT *q = pt(1, 2, 3);
    nux_box(q);
    EXPECT_EQ(nux_check(q), 0);
    testing::internal::CaptureStdout();
    q->dim = -1;
    EXPECT_EQ(nux_check_debug(q, 0), 100);
    // Restored before the delete, so that the point is torn down with the dimension it was built
    // with.
    q->dim = 3;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("2: ->dim < 0"), std::string::npos);
    nux_delete(&q);
}

// The codes tell which side is at fault: 504 for differing coordinates, 503 when only the second
// point lacks its array, 502 when only the first does. Two zero-dimensional points compare equal.
TEST_F(NuxPoint, CompareRules) {
    NUX_POINT *a = pt(1, 2, 3), *b = pt(1, 2, 3), *c = pt(1, 2, 3.001);
    NUX_POINT *z1 = nux_bld_pt(0, nullptr), *z2 = nux_bld_pt(0, nullptr);
    EXPECT_EQ(nux_compare(a, b), 0);
    EXPECT_EQ(nux_compare(a, c), 504);
    EXPECT_EQ(nux_compare(z1, z2), 0);
    double *saved = b->array;
    b->array = nullptr;
    EXPECT_EQ(nux_compare(a, b), 503);
    EXPECT_EQ(nux_compare(b, a), 502);
    // Puts the array back so that the delete below releases it together with b.
    b->array = saved;
    for (NUX_POINT *p : {a, b, c, z1, z2})
        nux_delete(&p);
}

// A point's box has both corners aimed at the point's own array. Moving the point therefore moves
// the box with no refresh: z = 3 translated by 1 reads back as 4. For the same reason the box of a
// point cannot be set from outside, and nux_box_set returns -1.
TEST_F(NuxPoint, BoxSharesTheCoordinates) {
    NUX_POINT *p = pt(1, 2, 3);
    nux_mmbox *box = nux_box(p);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->min, p->array);
    EXPECT_EQ(box->max, p->array);
    const double v[3] = {1, 1, 1};
    nux_translate(p, v);
    double lo[3], hi[3];
    ASSERT_EQ(nux_box_get(p, lo, hi), 0);
    EXPECT_EQ(lo[2], 4.0);
    EXPECT_EQ(hi[0], 2.0);
    EXPECT_EQ(nux_box_set(p, lo, hi), -1);
    EXPECT_EQ(nux_boxdel(p), 0);
    // The box structure still counts after nux_boxdel, but its corners add nothing because they
    // are the point's coordinates.
    EXPECT_EQ(nux_size(p), static_cast<int>(sizeof(NUX_POINT) + 3 * sizeof(double) + sizeof(nux_mmbox)));
    NUX_POINT *copy = static_cast<NUX_POINT *>(nux_copy(p));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->box, nullptr);
    // The copy's box must refer to the copy's array; aimed at the original's, it would dangle once
    // p is deleted.
    EXPECT_EQ(copy->box->min, copy->array);
    EXPECT_EQ(nux_compare(p, copy), 0);
    nux_delete(&copy);
    nux_delete(&p);

    NUX_POINT *empty = nux_bld_pt(0, nullptr);
    EXPECT_EQ(nux_box(empty), nullptr);
    EXPECT_EQ(nux_box_get(empty, lo, hi), -1);
    nux_delete(&empty);
}

TEST_F(NuxPoint, AffineOperations) {
    NUX_POINT *p = pt(1, 2, 3);
    const double origin[3] = {0, 0, 0}, q[3] = {1, 1, 1}, n[3] = {0, 0, 1};
    ASSERT_EQ(nux_mirror(p, origin, n), 0);
    EXPECT_EQ(p->array[2], -3.0);
    // Scaling about q maps x to q + 2(x - q): 1 stays 1, 2 becomes 3, and -3 becomes -7.
    ASSERT_EQ(nux_scale(p, q, 2.0), 0);
    EXPECT_EQ(p->array[0], 1.0);
    EXPECT_EQ(p->array[1], 3.0);
    EXPECT_EQ(p->array[2], -7.0);
    // A projective map divides by the transformed weight.
    double r0[4] = {1, 0, 0, 0}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0}, r3[4] = {0, 0, 0, 2};
    double *rows[4] = {r0, r1, r2, r3};
    // The last row gives a weight of 2, so y = 3 becomes 1.5. With the weight set to 0 below, the
    // division is impossible and the call returns -1.
    ASSERT_EQ(nux_transform(p, rows), 0);
    EXPECT_EQ(p->array[1], 1.5);
    r3[3] = 0;
    EXPECT_EQ(nux_transform(p, rows), -1);
    nux_delete(&p);

    // Dimensions beyond the stack temporary.
    std::vector<double> c(12, 1.0);
    NUX_POINT *big = nux_bld_pt(12, c.data());
    // A map of 12-dimensional points needs 13 x 13 entries: 3 on the diagonal for the coordinates
    // and 1 for the weight, so each coordinate is tripled.
    std::vector<std::vector<double>> m(13, std::vector<double>(13, 0.0));
    std::vector<double *> mr(13);
    for (int i = 0; i < 13; ++i) {
        m[static_cast<size_t>(i)][static_cast<size_t>(i)] = i < 12 ? 3.0 : 1.0;
        mr[static_cast<size_t>(i)] = m[static_cast<size_t>(i)].data();
    }
    ASSERT_EQ(nux_transform(big, mr.data()), 0);
    EXPECT_EQ(big->array[11], 3.0);
    nux_delete(&big);
}

// File-level storage, because the display callback is a plain function pointer and cannot capture
// a local.
std::vector<std::vector<double>> shown;
int show_point(const double p[4]) {
    shown.push_back({p[0], p[1], p[2], p[3]});
    return 0;
}

TEST_F(NuxPoint, DisplayHandsHomogeneousPoint) {
    NUX_POINT *p = nux_bld_pt(2, nullptr);
    p->array[0] = 5;
    p->array[1] = 6;
    EXPECT_EQ(nux_display(p), -1); // no callback installed
    // The setter returns the callback it replaces, which lets the test put the earlier one back at
    // the end.
    nux_point_display_fn old = nux_display_point_set(show_point);
    shown.clear();
    EXPECT_EQ(nux_display(p), 0);
    ASSERT_EQ(shown.size(), 1u);
    // A 2D point is filled up to four values: z becomes 0 and the weight 1.
    EXPECT_EQ(shown[0], (std::vector<double>{5, 6, 0, 1}));
    EXPECT_EQ(nux_display_point_set(old), show_point);
    nux_delete(&p);
}

// Only the lowest bit of the third argument decides ownership: 3 and 1 make the list the owner, 2
// leaves the object borrowed. The links form a closed ring, so a single link is its own successor.
TEST_F(NuxPoint, AddLinkOwnerFlagAndPlacement) {
    NUX_LIST *l = new_list();
    NUX_POINT *a = pt(1, 0, 0), *b = pt(2, 0, 0), *c = pt(3, 0, 0);
    NUX_LINK *la = nux_add_link(l, a, 3);
    EXPECT_EQ(la->owned, 1);
    EXPECT_EQ(la->next, la);
    EXPECT_EQ(l->link0, la);
    NUX_LINK *lb = nux_add_link(l, b, 2);
    EXPECT_EQ(lb->owned, 0);
    l->link = nullptr; // without a cursor the link goes after the last one
    NUX_LINK *lc = nux_add_link(l, c, 1);
    EXPECT_EQ(l->length, 3);
    EXPECT_EQ(la->next, lb);
    EXPECT_EQ(lb->next, lc);
    EXPECT_EQ(lc->next, la);
    EXPECT_EQ(la->prev, lc);
    EXPECT_EQ(l->link, lc);
    EXPECT_EQ(l->dim, 3);
    EXPECT_EQ(nux_check(l), 0);
    EXPECT_EQ(nux_add_link(nullptr, a, 1), nullptr);
    nux_delete(&l); // deletes a and c, not the borrowed b
    nux_delete(&b);
}

// Removing the last remaining link clears both link0 and the cursor. An empty or null list counts
// as success, while a list with links but no cursor returns -1, since nothing says which link to
// remove.
TEST_F(NuxPoint, DelLinkAndCursor) {
    NUX_LIST *l = new_list();
    nux_add_link(l, pt(1, 0, 0), 1);
    EXPECT_EQ(nux_del_link(l), 0);
    EXPECT_EQ(l->length, 0);
    EXPECT_EQ(l->link, nullptr);
    EXPECT_EQ(l->link0, nullptr);
    EXPECT_EQ(nux_del_link(l), 0);
    EXPECT_EQ(nux_del_link(nullptr), 0);

    nux_add_link(l, pt(1, 0, 0), 1);
    nux_add_link(l, pt(2, 0, 0), 1);
    l->link = nullptr;
    EXPECT_EQ(nux_del_link(l), -1); // links but no cursor
    l->link = l->link0;
    // The cursor is on the first link, so link0 has to move on to the survivor, whose x is 2.
    EXPECT_EQ(nux_del_link(l), 0);
    EXPECT_EQ(l->length, 1);
    EXPECT_EQ(l->link0, l->link);
    EXPECT_EQ(static_cast<NUX_POINT *>(l->link0->ob)->array[0], 2.0);
    nux_delete(&l);
}

TEST_F(NuxPoint, WalkingAndIndexing) {
    NUX_LIST *l = new_list();
    std::vector<NUX_POINT *> pts;
    for (int i = 0; i < 4; ++i) {
        pts.push_back(pt(i, 0, 0));
        nux_add_link(l, pts.back(), 1);
    }
    // Adding leaves the cursor on the newest link, so the walk has to be put back to the start.
    l->link = l->link0;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nux_ob_list(l), pts[static_cast<size_t>(i)]);
    EXPECT_EQ(nux_ob_list(l), pts[0]); // length + 1 calls come back round
    // Indices wrap modulo the length, counted from link0. With four members, 5 and 9 both give
    // member 1, while -1 and -5 both give member 3.
    struct Case {
        int i;
        int expected;
    } cases[] = {{0, 0}, {3, 3}, {-1, 3}, {-4, 0}, {4, 0}, {5, 1}, {-5, 3}, {9, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(nux_index(l, c.i), pts[static_cast<size_t>(c.expected)]) << c.i;
    EXPECT_EQ(nux_count(l), 4);
    EXPECT_EQ(nux_dim(l), 3);
    EXPECT_EQ(nux_size(l), static_cast<int>(sizeof(NUX_LIST) + 4 * (sizeof(NUX_LINK) + sizeof(NUX_POINT) +
                                                                      3 * sizeof(double))));
    NUX_LIST *empty = new_list();
    EXPECT_EQ(nux_index(empty, 0), nullptr);
    EXPECT_EQ(nux_ob_list(empty), nullptr);
    nux_delete(&empty);
    nux_delete(&l);
}

// Each break is made alone and undone before the next, so that every code has one cause and the
// ring is whole again when it is deleted.
TEST_F(NuxPoint, ListCheckFindsBrokenRings) {
    NUX_LIST *l = new_list();
    nux_add_link(l, pt(1, 0, 0), 1);
    nux_add_link(l, pt(2, 0, 0), 1);
    EXPECT_EQ(nux_check(l), 0);
    l->length = 1; // the ring holds one link more than length
    EXPECT_EQ(nux_check(l), 11);
    l->length = 2;
    // A link outside the ring: a cursor must be one of the list's own links, otherwise the check
    // gives 12.
    NUX_LINK stray = {};
    NUX_LINK *saved = l->link;
    l->link = &stray;
    EXPECT_EQ(nux_check(l), 12);
    l->link = saved;
    static_cast<NUX_POINT *>(l->link0->ob)->dim = -1;
    EXPECT_EQ(nux_check(l), 6);
    static_cast<NUX_POINT *>(l->link0->ob)->dim = 3;
    NUX_LINK *second = l->link0->next;
    second->prev = nullptr;
    EXPECT_EQ(nux_check(l), 9); // seen from link0 first
    second->prev = l->link0;
    l->link0->prev = nullptr;
    EXPECT_EQ(nux_check(l), 8);
    l->link0->prev = second;
    l->length = -1;
    EXPECT_EQ(nux_check(l), 2);
    l->length = 2;
    NUX_LIST *empty = new_list();
    empty->link0 = l->link0;
    EXPECT_EQ(nux_check(empty), 3);
    // These links belong to l, so the empty list must let go of them before it is deleted.
    empty->link0 = nullptr;
    empty->link = l->link0;
    EXPECT_EQ(nux_check(empty), 4);
    empty->link = nullptr;
    nux_delete(&empty);
    nux_delete(&l);
}

TEST_F(NuxPoint, CopyCompareAndBox) {
    NUX_LIST *l = new_list();
    nux_add_link(l, pt(1, 5, 0), 1);
    nux_add_link(l, pt(-2, 3, 4), 1);
    NUX_LIST *c = static_cast<NUX_LIST *>(nux_copy(l));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(nux_compare(l, c), 0);
    static_cast<NUX_POINT *>(c->link0->next->ob)->array[2] = 9;
    EXPECT_EQ(nux_compare(l, c), 502);
    nux_add_link(c, pt(0, 0, 0), 1);
    // The third coordinate changed above still differs, yet the result is 501 and not 502: the
    // lengths are compared before the members.
    EXPECT_EQ(nux_compare(l, c), 501);

    double lo[3], hi[3];
    // The box is the union over the members: (1, 5, 0) and (-2, 3, 4) give (-2, 3, 0) to (1, 5,
    // 4).
    ASSERT_EQ(nux_box_get(l, lo, hi), 0);
    EXPECT_EQ(lo[0], -2.0);
    EXPECT_EQ(lo[1], 3.0);
    EXPECT_EQ(hi[1], 5.0);
    EXPECT_EQ(hi[2], 4.0);
    nux_boxdel(l);
    EXPECT_FALSE(nux_q_box_valid(l->box));
    EXPECT_NE(nux_box(l), nullptr);
    EXPECT_TRUE(nux_q_box_valid(l->box));
    nux_delete(&c);
    nux_delete(&l);
}

// The first transform replaces a borrowed member by a transformed copy that the list owns, and
// later transforms work on that copy. Its z goes from 3 to 4 by the translation, then to 8 by the
// scaling, while the caller's point keeps its values.
TEST_F(NuxPoint, TransformsNeverChangeBorrowedObjects) {
    NUX_POINT *borrowed = pt(1, 2, 3);
    NUX_LIST *l = new_list();
    NUX_LINK *k = nux_add_link(l, borrowed, 0);
    const double origin[3] = {0, 0, 0}, n[3] = {1, 0, 0};
    ASSERT_EQ(nux_mirror(l, origin, n), 0);
    EXPECT_EQ(borrowed->array[0], 1.0);
    EXPECT_NE(k->ob, borrowed);
    EXPECT_EQ(k->owned, 1);
    EXPECT_EQ(static_cast<NUX_POINT *>(k->ob)->array[0], -1.0);
    const double v[3] = {0, 0, 1};
    EXPECT_EQ(nux_translate(l, v), 0);
    EXPECT_EQ(nux_scale(l, origin, 2.0), 0);
    EXPECT_EQ(static_cast<NUX_POINT *>(k->ob)->array[2], 8.0);
    nux_delete(&l);
    nux_delete(&borrowed);
}

// The list's box is first built for a 2D member. Once the 3D point comes first, the box must have
// room for a third coordinate, or reading lo[2] would go past its end.
TEST_F(NuxPoint, BoxFollowsAHigherDimensionalFirstMember) {
    NUX_LIST *l = new_list();
    const double c2[2] = {1, 1};
    nux_add_link(l, nux_bld_pt(2, c2), 1);
    ASSERT_NE(nux_box(l), nullptr);
    nux_add_link(l, pt(4, 5, 6), 1);
    l->link = l->link0;
    nux_del_link(l); // the 3D point becomes the first member
    double lo[3], hi[3];
    ASSERT_EQ(nux_box_get(l, lo, hi), 0);
    EXPECT_EQ(lo[2], 6.0);
    // Unlike a point, a list has box corners of its own, so setting them succeeds.
    EXPECT_EQ(nux_box_set(l, lo, hi), 0);
    nux_delete(&l);
}

std::string printed;
int capture(const char *text) {
    printed += text;
    return 0;
}

// Level 1 prints only the list's summary; level 2 also prints the members, numbered from 0. A link
// without an object makes level 2 return -1.
TEST_F(NuxPoint, ListPrint) {
    nux_print_fn old = nux_init_prstr(capture);
    NUX_LIST *l = new_list();
    nux_add_link(l, pt(1, 0, 0), 1);
    printed.clear();
    EXPECT_EQ(nux_print(l, 1), 0);
    EXPECT_EQ(printed, "CLASS: NUX_LIST\nThe list has 1 links and dimension 3.\n");
    printed.clear();
    EXPECT_EQ(nux_print(l, 2), 0);
    EXPECT_NE(printed.find("List 0 CLASS: NUX_POINT\n"), std::string::npos);
    nux_add_link(l, nullptr, 0);
    EXPECT_EQ(nux_print(l, 2), -1);
    // Restores the earlier print function, so that later tests do not write into printed.
    nux_init_prstr(old);
    nux_delete(&l);
}

} // namespace
