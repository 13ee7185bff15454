/*
 * Checks that a regularizer fills the gaps between given indices in 0..last until neighbouring
 * intervals differ by a limited ratio. Its tests build it with the last index, hand over a set,
 * call regularize and then read the result, which holds the given and the inserted indices but
 * neither 0 nor last. The limit depends on the shorter interval: up to length 6 its neighbour may
 * be three times as long, from 7 on twice. A last test covers a point holder kept in a copied
 * vector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Base/Utility/Vector.h"
#include "StrokeFitting/IntervalRegularizer.h"

using namespace TolvaneCM;

namespace {

std::vector<int> list(const kr::set<int>& s)
{
    std::vector<int> v;
    for (int i : s)
        v.push_back(i);
    return v;
}

struct Case {
    int last;
    std::vector<int> given;
    std::vector<int> result;
};

class Regularize : public ::testing::TestWithParam<Case> {};

TEST_P(Regularize, InsertsGeometricallyGrowingIntervals)
{
    const Case c = GetParam();
    IntervalRegularizer r(c.last);
    kr::set<int> given;
    for (int i : c.given)
        given.insert(i);
    r.setIndices(given);
    EXPECT_TRUE(r.regularize());
    EXPECT_EQ(list(r.getResult()), c.result);
    // Running again starts from the given indices only.
    EXPECT_TRUE(r.regularize());
    EXPECT_EQ(list(r.getResult()), c.result);
}

// In the first case the intervals become 7, 3, 1, 3, 8, 9, 9: the 8 beside 3 is within 3 * 3, and
// 9 beside 8 is within 2 * 8.
INSTANTIATE_TEST_SUITE_P(Strokes, Regularize,
                         ::testing::Values(Case{40, {10, 11}, {7, 10, 11, 14, 22, 31}},
                                           Case{100, {50, 51}, {23, 38, 47, 50, 51, 54, 63, 78}},
                                           Case{30, {}, {}},
                                           Case{12, {3}, {3}},    // intervals 3 and 9: accepted
                                           Case{13, {3}, {3, 8}}, // 3 and 10: split at 3 + 5
                                           Case{21, {7}, {7}},    // 7 and 14: accepted
                                           Case{22, {7}, {7, 15}} // 7 and 15: split at 7 + 8
                                           ));

TEST(Regularize, InsertionOrderOfTheFirstExample)
{
    IntervalRegularizer r(40);
    r.setIndices(kr::set<int>{10, 11});
    ASSERT_TRUE(r.regularize());
    // getInserted leaves out the two given indices and getIndices still gives just those, so
    // regularizing does not change its input.
    EXPECT_EQ(list(r.getInserted()), (std::vector<int>{7, 14, 22, 31}));
    EXPECT_EQ(list(r.getIndices()), (std::vector<int>{10, 11}));
}

TEST(Regularize, MarginsSplitTheIntervalBesideThem)
{
    // With a left margin of 2 the short first interval 0..3 next to the
    // long 3..20 gets a split that balances margin, split and rest.
    IntervalRegularizer r(20);
    r.setLeftMargin(2);
    r.setRightMargin(2);
    r.setIndices(kr::set<int>{18});
    EXPECT_TRUE(r.regularize());
    const std::vector<int> result = list(r.getResult());
    // The result leaves out the end points, so 0 and 20 are added to form the first and last
    // interval.
    std::vector<int> all{0};
    all.insert(all.end(), result.begin(), result.end());
    all.push_back(20);
    // Every pair of neighbouring intervals now keeps the ratio limit.
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        const int a = all[i] - all[i - 1], b = all[i + 1] - all[i];
        const int s = std::min(a, b), g = std::max(a, b);
        EXPECT_LE(g, (s <= 6 ? 3 : 2) * s) << all[i];
    }
}

TEST(FitPositionHint, KeepsItsPositionThroughCopies)
{
    kr::vector<FitPositionHint> hints;
    hints.append(FitPositionHint(krLinear::Point(1, 2, 3)));
    hints.append(FitPositionHint(krLinear::Point(4, 5, 6)));
    const kr::vector<FitPositionHint> copy = hints;
    EXPECT_EQ(copy[1].getPosition(), krLinear::Point(4, 5, 6));
}

} // namespace
