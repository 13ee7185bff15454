// Point lists, lists of point lists and curve lists: builders, checks,
// stored forms, and curves as members.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "nux_splineTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// Exercises point lists, lists of point lists, curve lists and curves by building small objects,
// changing one link or value and reading the status numbers that come back. The builder here
// starts from an empty list and appends the points in order, and its caller takes over the result.
// Stored forms are tested by sending an object through round_trip and expecting nux_compare to
// answer 0 against the source. A link or dimension that a test breaks is put back before the owner
// goes out of scope.
NUX_CP_LIST *list_of(const std::vector<std::vector<double>> &pts, int dim)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, dim);
    for (auto &p : pts)
        nux_cpl_app_pt(l, p.data(), dim);
    return l;
}

} // namespace

TEST(PointLists, PairsAndDuplicates)
{
    // Pairs with squared separations 4, 9 and 1: the middle one wins.
    Owned<NUX_CP_LIST> l(list_of({{0, 0}, {2, 0}, {0, 1}, {0, 4}, {5, 5}, {6, 5}}, 2));
    double *a = nullptr, *b = nullptr;
    // The limit is held against the squared separation: 9 passes 5 but not 10, while the plain
    // distance 3 would already fail at 5.
    EXPECT_EQ(nux_cpl_max_rng(l.get(), &a, &b, 5.0), 1);
    EXPECT_EQ(a[1], 1.0);
    EXPECT_EQ(b[1], 4.0);
    EXPECT_EQ(nux_cpl_max_rng(l.get(), &a, &b, 10.0), 0);
    Owned<NUX_CP_LIST> d(list_of({{0}, {1e-7}, {1}}, 1));
    // The points 0 and 1e-7 count as one, so one point goes and two stay.
    EXPECT_EQ(nux_cpl_rem_dup(d.get()), 1);
    EXPECT_EQ(d->n, 2);
    EXPECT_EQ(nux_check(d.get()), 0);
    // A point list with n = 2 and no first point checks as 10.
    NUX_CPOINT *keep = d->cp1;
    d->cp1 = nullptr;
    EXPECT_EQ(nux_check(d.get()), 10);
    d->cp1 = keep;
    EXPECT_EQ(nux_cpl_set_n(d.get()), 2);
}

TEST(PointLists, StoredFormAndAffineMaps)
{
    Owned<NUX_CP_LIST> l(list_of({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, 3));
    Owned<NUX_CP_LIST> back(static_cast<NUX_CP_LIST *>(round_trip(l.get())));
    ASSERT_TRUE(back);
    EXPECT_EQ(nux_compare(l.get(), back.get()), 0);
    const double v[3] = {1, 1, 1};
    ASSERT_EQ(nux_translate(back.get(), v), 0);
    EXPECT_EQ(back->cpn->P[2], 7.0);
    EXPECT_EQ(nux_compare(l.get(), back.get()), 503);
    Owned<NUX_CP_LIST> cp(static_cast<NUX_CP_LIST *>(nux_copy(l.get())));
    EXPECT_EQ(nux_compare(l.get(), cp.get()), 0);
    // Lists of lists.
    Owned<NUX_CPL_LIST> ll(nux_bld_cpl_l(0, nullptr, nullptr));
    // release() hands the copy to the list, so only the list may free it from here on.
    nux_cpll_app_cpl(ll.get(), cp.release());
    nux_cpll_app_cpl(ll.get(), list_of({{9, 9}}, 2));
    EXPECT_EQ(ll->n, 2);
    EXPECT_EQ(nux_check(ll.get()), 0);
    EXPECT_EQ(nux_dim(ll.get()), 3);
    Owned<NUX_CPL_LIST> llb(static_cast<NUX_CPL_LIST *>(round_trip(ll.get())));
    ASSERT_TRUE(llb);
    EXPECT_EQ(nux_compare(ll.get(), llb.get()), 0);
    // Membership goes by identity, not content: l equals the first member point for point, yet it
    // is answered with 2 and nothing is removed.
    EXPECT_EQ(nux_cpl_l_rem_cpl(ll.get(), l.get()), 2);
    EXPECT_EQ(nux_cpl_l_rem_cpl(ll.get(), ll->cpln), 0);
    EXPECT_EQ(ll->n, 1);
    EXPECT_EQ(nux_check(ll.get()), 0);
}

TEST(CurveLists, MembersChecksAndStoredForm)
{
    Owned<NUX_CRVS_LIST> list(nux_bld_crvl(nullptr));
    // Member i runs from (i, 0) to (i + 0.5, 1), so neighbours do not touch; joining them later
    // has to work across these gaps.
    for (int i = 0; i < 3; ++i)
        nux_crvl_app_crv(list.get(), nux_crv_bs(make_spline(1, {0, 1}, {(double)i, 0, i + 0.5, 1}, 2, false)));
    EXPECT_EQ(list->n, 3);
    EXPECT_EQ(nux_check(list.get()), 0);
    EXPECT_EQ(nux_index(list.get(), -1), list->crvs0->next->next->crv);
    Owned<NUX_CRVS_LIST> back(static_cast<NUX_CRVS_LIST *>(round_trip(list.get())));
    ASSERT_TRUE(back);
    EXPECT_EQ(nux_compare(list.get(), back.get()), 0);
    // A missing second link while n = 3.
    NUX_CRVS *second = list->crvs0->next;
    list->crvs0->next = nullptr;
    EXPECT_EQ(nux_check(list.get()), 5);
    list->crvs0->next = second;
    // All members into one curve.
    Curve all(nux_crv_crvl(back.get()));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->nbs, 3);
    // The join empties the source list. Each member covers [0, 1], so the three laid end to end
    // reach parameter 3.
    EXPECT_EQ(back->n, 0);
    double dom[2];
    nux_dom_def_crv(all.get(), dom);
    EXPECT_EQ(dom[1], 3.0);
}

TEST(CurveClass, StoredFormCopyAndCompare)
{
    Curve crv(nux_bld_crv(2));
    nux_crv_app_bs(crv.get(), make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 1, 3, 0}, 2, false));
    nux_crv_app_bs(crv.get(), make_spline(1, {0, 1}, {3, 0, 4, 0}, 2, false));
    ASSERT_EQ(nux_check(crv.get()), 0);
    Curve back(static_cast<NUX_CURVE *>(round_trip(crv.get())));
    ASSERT_TRUE(back);
    EXPECT_EQ(nux_compare(crv.get(), back.get()), 0);
    EXPECT_EQ(nux_check(back.get()), 0);
    Curve cp(static_cast<NUX_CURVE *>(nux_copy(crv.get())));
    EXPECT_EQ(nux_compare(crv.get(), cp.get()), 0);
    // From the first member, prev leads to the last one, so this alters the line segment and
    // leaves the cubic as it was.
    cp->bs0->prev->node0->Pw[1] = 0.5;
    EXPECT_EQ(nux_compare(crv.get(), cp.get()), 506);
    EXPECT_EQ(nux_span_count(crv.get()), 2);
    double brk[4];
    // Two spans have three break values, here 0, 1 and 2, because the second member continues
    // where the first ends.
    EXPECT_EQ(nux_span_vector(crv.get(), brk), 3);
    EXPECT_EQ(brk[2], 2.0);
    // Members of another dimension than the curve's are reported.
    crv->dim = 3;
    EXPECT_EQ(nux_check(crv.get()), 11);
    crv->dim = 2;
}
