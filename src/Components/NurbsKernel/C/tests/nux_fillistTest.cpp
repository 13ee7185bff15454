// Fillet lists: appending, merging strips of one key that continue one
// another, and freeing with or without the fillets' objects.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/fillets/nux_fillist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "nux_filTestUtil.h"

namespace {

struct FilList : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A strip over x in [x0, x0 + 1] with its edges as rails and curves.
void fillistT_add(as_fillets_list **l, double x0, int key)
{
    // The strip's u runs along x, so the curves at v = 0 and v = 1 are its long edges. Each edge
    // is extracted twice, as rail and pcrv must be separate objects: the list frees every one of
    // them. The first call receives a null list and creates it.
    NUX_SURFACE *s = nuxtest::fil_floor(x0, x0 + 1, 1);
    as_fillets_list_add_fillet(l, s, nux_bs_srf_v(0.0, s, nullptr), nux_bs_srf_v(1.0, s, nullptr),
                               nux_bs_srf_v(0.0, s, nullptr), nux_bs_srf_v(1.0, s, nullptr), key);
}

std::vector<int> fillistT_keys(const as_fillets_list *l)
{
    std::vector<int> k;
    // A null list gives an empty vector.
    for (const as_fillets_list_entry *e = l ? l->first : nullptr; e; e = e->next)
        k.push_back(e->fil->key);
    return k;
}

TEST_F(FilList, AppendKeepsAChain)
{
    as_fillets_list *l = nullptr;
    fillistT_add(&l, 0, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->n, 1);
    fillistT_add(&l, 5, 2);
    fillistT_add(&l, 9, 3);
    EXPECT_EQ(l->n, 3);
    EXPECT_EQ(fillistT_keys(l), (std::vector<int>{1, 2, 3}));
    // Both link directions are checked, as removing an entry in a merge has to keep next and prev
    // consistent.
    EXPECT_EQ(l->first->prev, nullptr);
    EXPECT_EQ(l->first->next->next->next, nullptr);
    EXPECT_EQ(l->first->next->prev, l->first);
    // With 0 as the second argument the surfaces and curves are freed along with the list, and the
    // pointer is nulled.
    as_db_fillets_list(&l, 0);
    EXPECT_EQ(l, nullptr);
}

TEST_F(FilList, MergeJoinsContinuingStripsOfOneKey)
{
    struct Case {
        const char *what;
        std::vector<double> x0;
        std::vector<int> keys;
        std::vector<int> after;
        double end; // x where the first entry's rail ends
    };
    // In the first case [0, 1], [1, 2] and [2, 3] become one strip ending at 3. In the second the
    // strip at 5 touches nothing and stays, so the first ends at 2. In the third key 4 stays alone
    // up to 1, although the next strip begins there, and the two of key 5 join.
    const Case cases[] = {
        {"three continuing strips", {0, 1, 2}, {4, 4, 4}, {4}, 3.0},
        {"a gap between them", {0, 1, 5}, {4, 4, 4}, {4, 4}, 2.0},
        {"another key", {0, 1, 2}, {4, 5, 5}, {4, 5}, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        as_fillets_list *l = nullptr;
        for (size_t i = 0; i < c.x0.size(); ++i)
            fillistT_add(&l, c.x0[i], c.keys[i]);
        as_fillets_list_merge(l);
        EXPECT_EQ(l->n, static_cast<int>(c.after.size()));
        EXPECT_EQ(fillistT_keys(l), c.after);
        // The first entry's curves run over its whole (merged) surface.
        as_fillet *f = l->first->fil;
        // A surface domain is stored as u min, v min, u max, v max, so ds[2] - ds[0] is the length
        // in u. Only lengths are compared, which leaves a curve free to start at another parameter
        // than the surface.
        double ds[4], dr[2];
        nux_domain(f->srf, ds);
        for (NUX_SPLINE *bs : {f->rail1, f->rail2, f->pcrv1, f->pcrv2}) {
            nux_domain(bs, dr);
            EXPECT_NEAR(dr[1] - dr[0], ds[2] - ds[0], 1e-12);
        }
        double P[3];
        nux_eval1_0(dr[1], f->rail1, P);
        EXPECT_NEAR(P[0], c.end, 1e-12);
        as_db_fillets_list(&l, 0);
    }
    as_fillets_list_merge(nullptr);
}

// With keep set the caller keeps the objects it took over.
TEST_F(FilList, FreeingCanLeaveTheObjects)
{
    as_fillets_list *l = nullptr;
    fillistT_add(&l, 0, 1);
    as_fillet *f = l->first->fil;
    NUX_SURFACE *s = f->srf;
    // The pointers are copied out first, because the list's own records are gone after the call
    // below.
    NUX_SPLINE *b[4] = {f->rail1, f->rail2, f->pcrv1, f->pcrv2};
    as_db_fillets_list(&l, 1);
    EXPECT_EQ(l, nullptr);
    double P[3];
    EXPECT_GE(nux_eval2_0(0.5, 0.5, s, P), 0);
    EXPECT_NEAR(P[0], 0.5, 1e-12);
    nux_delete(&s);
    // A reference to each array slot, since nux_delete takes the address of the pointer.
    // Evaluating before deleting shows that the curve outlived the list.
    for (NUX_SPLINE *&x : b) {
        EXPECT_GE(nux_eval1_0(0.5, x, P), 0);
        nux_delete(&x);
    }
    // l is already null here, and freeing a null list must do nothing.
    as_db_fillets_list(&l, 0);
}

} // namespace
