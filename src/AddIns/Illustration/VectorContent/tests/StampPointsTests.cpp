// Stamp points: matching, lookup, insertion, the generated profiles, the
// resampling against SciPy/numpy (tests/stamp_oracle.py prints the tables)
// and the undo snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "AddIns/Illustration/VectorContent/StampPoints.h"

using epIllustration::LegacyStampPoints;
using epIllustration::StampPoint;
using epIllustration::StampPoints;

namespace {

// Expected pressures for kPen at t = k / 20. Each pen sample lies on this grid, so the curve
// passes through it: entry 2 (t = 0.1) is 0.45 and entry 11 (t = 0.55) is 0.5. Between samples it
// bends: entry 1 is 0.3437, where a straight line gives 0.325. The values are floats written out
// as doubles, so they are compared with a tolerance and not for equality.
const double kSplinePressure[21] = {0.20000000298023224, 0.34374237060546875, 0.44999998807907104, 0.5237637162208557, 0.5700243711471558, 0.593772828578949, 0.6000000238418579, 0.5933527946472168, 0.5771021246910095, 0.554175078868866, 0.527498722076416, 0.5, 0.47378507256507874, 0.44767624139785767, 0.41967490315437317, 0.38778233528137207, 0.3499999940395355, 0.3043292164802551, 0.24877135455608368, 0.18132787942886353, 0.10000000149011612};
// Sizes for the six samples 1.0, 1.5, 0.8, 1.2, 2.0, 1.0, found again at entries 0, 2, 6, 11, 16
// and 20. The curve may leave the range of its neighbours: entry 7 is 0.7177, below the sample of
// 0.8 beside it.
const double kSplineSize[21] = {1.0, 1.3870710134506226, 1.5, 1.4182722568511963, 1.2213729619979858, 0.9887871742248535, 0.800000011920929, 0.7177366018295288, 0.737680971622467, 0.8387570381164551, 0.9998887181282043, 1.2000000476837158, 1.4176342487335205, 1.6298115253448486, 1.813171625137329, 1.9443546533584595, 2.0, 1.9567474126815796, 1.7912366390228271, 1.4801079034805298, 1.0};
// The same pen samples joined by straight lines: entry 1 is 0.325, halfway between 0.2 and 0.45.
const double kLinearPressure[21] = {0.20000000298023224, 0.32499998807907104, 0.44999998807907104, 0.48750001192092896, 0.5249999761581421, 0.5625, 0.6000000238418579, 0.5800000429153442, 0.5600000023841858, 0.5400000214576721, 0.5199999809265137, 0.5, 0.4699999988079071, 0.4399999976158142, 0.4099999964237213, 0.3799999952316284, 0.3499999940395355, 0.28749996423721313, 0.22499996423721313, 0.1625000238418579, 0.10000000149011612};
// Straight lines through the four samples (0, 0.2), (0.4, 0.9), (0.7, 0.5), (1, 0.3): entry 4 at t
// = 0.2 is 0.55, halfway between 0.2 and 0.9.
const double kShortPressure[21] = {0.20000000298023224, 0.2874999940395355, 0.375, 0.4625000059604645, 0.550000011920929, 0.637499988079071, 0.7250000238418579, 0.8124999403953552, 0.8999999761581421, 0.8333333134651184, 0.7666666507720947, 0.699999988079071, 0.6333332657814026, 0.5666666030883789, 0.5, 0.46666666865348816, 0.4333333373069763, 0.3999999761581421, 0.36666664481163025, 0.3333333432674408, 0.30000001192092896};
// Steep samples whose curve hits both limits. The ceiling is 1.25 times the highest sample
// pressure, 1.25 * 0.6 = 0.75, and the floor is 0.001, which also replaces the samples of 0.0 at
// entries 0, 9 and 20.
const double kWildPressure[21] = {0.0010000000474974513, 0.75, 0.75, 0.75, 0.75, 0.75, 0.6000000238418579, 0.10000000149011612, 0.6000000238418579, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513, 0.0010000000474974513};

// Builds a list without snapping, so params stay as given. Points still go through the merge on
// insertion, so samples must ascend and not lie almost on top of each other, or the list comes out
// shorter than the input.
StampPoints listOf(const std::vector<std::pair<double, double>>& samples)
{
    StampPoints list;
    for (const auto& [t, p] : samples)
        list.addStampPoint(StampPoint(t, p), false);
    return list;
}

// Six points are enough for the spline, while the four-point list further down is resampled
// linearly. Every param is a multiple of 0.05, so the samples fall on the 21-point grid. The size
// arrays in the tests pair with these points by index and need six entries too.
const std::vector<std::pair<double, double>> kPen = {{0.0, 0.2},  {0.1, 0.45}, {0.3, 0.6},
                                                     {0.55, 0.5}, {0.8, 0.35}, {1.0, 0.1}};

TEST(StampPoint, ConstructorsGiveTheirDefaults)
{
    StampPoint d;
    EXPECT_EQ(d.getParam(), 0.0);
    EXPECT_EQ(d.getPressure(), 1.0);
    EXPECT_EQ(d.getSizeFactor(), 1.0);
    EXPECT_EQ(d.getPreSizeFactor(), 1.0);
    EXPECT_EQ(d.getIntensityFactor(), 1.0);
    EXPECT_FALSE(d.getDirty());
    // The arguments are param, pressure, size and intensity. The pre-size starts equal to the
    // size, here 2.0.
    StampPoint four(0.5, 0.7, 2.0, 0.5);
    EXPECT_EQ(four.getPreSizeFactor(), 2.0);
    EXPECT_EQ(four.getIntensityFactor(), 0.5);
}

TEST(StampPointsMatching, DefaultTaperAndItsTolerances)
{
    StampPoints list;
    list.useDefaultStampPoints();
    ASSERT_EQ(list.getNumOfSPs(), 12);
    EXPECT_TRUE(list.getUseDefaultStampPoints());
    // There is no point between 0.25 and 0.75, so the full-pressure middle comes from
    // interpolating between two points of pressure 1.
    const double params[12] = {0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.75, 0.8, 0.85, 0.9, 0.95, 1};
    const double pressures[12] = {0.3, 0.6, 0.75, 0.85, 0.95, 1, 1, 0.95, 0.85, 0.75, 0.6, 0.3};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(list.getStampPoint(i).getParam(), params[i]);
        EXPECT_EQ(list.getStampPoint(i).getPressure(), pressures[i]);
    }
    EXPECT_EQ(list.getStampPointIndex(0.2), 4);
    // Before quantizing, the match tolerance is smaller than 0.02, the distance from 0.22 to the
    // point at 0.2.
    EXPECT_EQ(list.getStampPointIndex(0.22), -1);
    EXPECT_EQ(StampPoints().getStampPointIndex(0.0), -1);
    list.quantize(21);
    // Once quantized the step is the tolerance: 0.22 is within 0.05 of 0.2.
    EXPECT_EQ(list.getStampPointIndex(0.22), 4);
}

TEST(StampPointsLookup, InterpolatesAndExtrapolatesLinearly)
{
    StampPoints list;
    list.useDefaultStampPoints();
    double p = 0, s = 0, i = 0;
    list.getCharacter(0.5, p, s, i);
    EXPECT_DOUBLE_EQ(p, 1.0);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(i, 1.0);
    // 0.125 is halfway between (0.1, 0.75) and (0.15, 0.85), which gives 0.8.
    list.getCharacter(0.125, p, s, i);
    EXPECT_DOUBLE_EQ(p, 0.8);
    // Past the end the last pair (0.95, 0.6)-(1, 0.3) goes on.
    list.getCharacter(1.2, p, s, i);
    // The expected value is 0.3 - 1.2 = -0.9: lookup does not clamp, so a caller asking beyond the
    // ends can get a negative pressure.
    EXPECT_NEAR(p, 0.3 + 0.2 * (0.3 - 0.6) / 0.05, 1e-12);
}

TEST(StampPointsLookup, DegenerateListsGiveFiniteValues)
{
    double p = 0, s = 0, i = 0;
    StampPoints empty;
    empty.getCharacter(0.5, p, s, i);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(i, 1.0);

    StampPoints one;
    one.addStampPoint(StampPoint(0.2, 0.4, 1.5, 0.7), false);
    // With one point there is no slope to follow, so its own values are the answer at every
    // distance.
    one.getCharacter(0.9, p, s, i);
    EXPECT_EQ(p, 0.4);
    EXPECT_EQ(s, 1.5);
    EXPECT_EQ(i, 0.7);

    // Points set directly may share a param: no division by zero.
    StampPoints same;
    same.addStampPoint(StampPoint(0.0, 0.2), false);
    same.addStampPoint(StampPoint(0.5, 0.4), false);
    // Setting the param through the reference bypasses the merge that addStampPoint does, which is
    // the way to get two points at 0.5.
    same.getStampPoint(0).setParam(0.5);
    same.getCharacter(0.8, p, s, i);
    EXPECT_TRUE(std::isfinite(p));
    // Of the two points at 0.5, the later one (0.4) decides the value.
    EXPECT_EQ(p, 0.4);
    same.quantize(21);
    ASSERT_EQ(same.getNumOfSPs(), 21);
    for (int k = 0; k < 21; ++k)
        EXPECT_TRUE(std::isfinite(same.getStampPoint(k).getPressure())) << k;
}

TEST(StampPointsInsertion, MergesBelowAndInsertsAbove)
{
    // The count is the list's length after the second insertion, and the index is where the added
    // point must then sit.
    struct Case {
        double added;
        int count;
        int index;
    };
    // Against a list (0.5, 0.2): 0.4925 below and 0.5 itself replace it,
    // 0.505 above is inserted after it, 0.3 before it, 0.8 appended.
    const Case cases[] = {{0.4925, 1, 0}, {0.5, 1, 0}, {0.505, 2, 1}, {0.3, 2, 0}, {0.8, 2, 1}, {0.48, 2, 0}};
    for (const Case& c : cases) {
        StampPoints list;
        list.addStampPoint(StampPoint(0.5, 0.2), false);
        // The tolerance works on one side only. 0.4925 is 0.0075 below the point and replaces it,
        // 0.48 is 0.02 below and becomes a point of its own, yet 0.505, only 0.005 above, is
        // inserted.
        list.addStampPoint(StampPoint(c.added, 0.9), false);
        ASSERT_EQ(list.getNumOfSPs(), c.count) << c.added;
        // A merge takes over the new param as well as the new pressure: after adding 0.4925 the
        // point no longer sits at 0.5.
        EXPECT_EQ(list.getStampPoint(c.index).getParam(), c.added) << c.added;
        EXPECT_EQ(list.getStampPoint(c.index).getPressure(), 0.9) << c.added;
        // Params must stay strictly ascending after insertion.
        for (int k = 1; k < list.getNumOfSPs(); ++k)
            EXPECT_LT(list.getStampPoint(k - 1).getParam(), list.getStampPoint(k).getParam());
    }
}

TEST(StampPointsInsertion, SnapTruncatesTowardZero)
{
    // Snapping cuts down to steps of 0.05: 0.34 is 6.8 steps and becomes 6, or 0.3, and 0.999 is
    // 19.98 steps and becomes 19, or 0.95. Cutting toward zero keeps -0.01 at 0, where rounding
    // down would give -0.05.
    const std::pair<double, double> cases[] = {{0.34, 0.3}, {-0.01, 0.0}, {0.999, 0.95}, {0.05, 0.05}};
    for (const auto& [in, out] : cases) {
        StampPoints list;
        list.addStampPoint(StampPoint(in, 0.5), true);
        EXPECT_NEAR(list.getStampPoint(0).getParam(), out, 1e-12) << in;
    }
}

TEST(StampPointsProfiles, FlatKeepsParamsAndFactors)
{
    StampPoints list;
    list.addStampPoint(StampPoint(0.0, 0.3, 2.0, 0.5), false);
    list.addStampPoint(StampPoint(0.6, 0.7, 1.5, 0.25), false);
    // Only the pressures become 1. The points also count as generated from here on, which makes a
    // later quantize join them with straight lines.
    list.setFlatStampPoints();
    EXPECT_TRUE(list.getUseDefaultStampPoints());
    ASSERT_EQ(list.getNumOfSPs(), 2);
    EXPECT_EQ(list.getStampPoint(1).getParam(), 0.6);
    EXPECT_EQ(list.getStampPoint(1).getPressure(), 1.0);
    EXPECT_EQ(list.getStampPoint(1).getSizeFactor(), 1.5);
    EXPECT_EQ(list.getStampPoint(1).getIntensityFactor(), 0.25);

    // Unlike the call before, this one throws the points away and leaves two plain ones at 0 and
    // 1.
    list.resetFlatStampPoints();
    ASSERT_EQ(list.getNumOfSPs(), 2);
    EXPECT_EQ(list.getStampPoint(0).getParam(), 0.0);
    EXPECT_EQ(list.getStampPoint(1).getParam(), 1.0);
    EXPECT_EQ(list.getStampPoint(1).getSizeFactor(), 1.0);

    // Quantizing first sets the flag, so that the check after clear() shows it being taken back
    // and not merely never set.
    list.quantize(21);
    list.clear();
    EXPECT_EQ(list.getNumOfSPs(), 0);
    EXPECT_FALSE(list.getUseDefaultStampPoints());
    EXPECT_FALSE(list.hasQuantized());
}

TEST(StampPointsResampling, CountsAndSteps)
{
    // Requests of 0 and 5 are raised to 21 points, and the larger ones listed are kept.
    const std::pair<int, int> cases[] = {{5, 21}, {0, 21}, {21, 21}, {41, 41}, {81, 81}};
    for (const auto& [asked, got] : cases) {
        StampPoints list = listOf(kPen);
        list.quantize(asked);
        EXPECT_TRUE(list.hasQuantized());
        ASSERT_EQ(list.getNumOfSPs(), got) << asked;
        // n points span n - 1 intervals: 21 points give a step of 0.05, 41 give 0.025.
        EXPECT_DOUBLE_EQ(list.getDeltaT(), 1.0 / (got - 1)) << asked;
        // Compared as float, since the last param may miss 1.0 in the digits a float does not
        // hold.
        EXPECT_FLOAT_EQ(static_cast<float>(list.getStampPoint(got - 1).getParam()), 1.0f);
        EXPECT_FALSE(list.getStampPoint(1).getDirty());
    }
    // One point: flag and step change, the point stays.
    StampPoints single = listOf({{0.3, 0.4}});
    // A single point leaves no interval to interpolate, so the count stays 1 although 41 was asked
    // for.
    single.quantize(41);
    EXPECT_TRUE(single.hasQuantized());
    EXPECT_DOUBLE_EQ(single.getDeltaT(), 0.025);
    ASSERT_EQ(single.getNumOfSPs(), 1);
    EXPECT_EQ(single.getStampPoint(0).getParam(), 0.3);
}

// Pass null for the sizes to check pressures only. A failed ASSERT here returns from this helper
// alone and the calling test goes on, so the count check protects just the indexing below.
void expectSeries(const StampPoints& list, const double* pressures, const double* sizes)
{
    ASSERT_EQ(list.getNumOfSPs(), 21);
    for (int k = 0; k < 21; ++k) {
        const StampPoint& p = list.getStampPoint(k);
        EXPECT_NEAR(p.getParam(), k * 0.05, 1e-6) << k;
        EXPECT_NEAR(p.getPressure(), pressures[k], 2e-6) << k;
        if (sizes) {
            EXPECT_NEAR(p.getSizeFactor(), sizes[k], 2e-6) << k;
            // Resampling also resets the pre-size, so no size change is pending on the new points.
            EXPECT_EQ(p.getPreSizeFactor(), p.getSizeFactor()) << k;
        }
    }
}

TEST(StampPointsResampling, SplineForPenSamplesLinearOtherwise)
{
    StampPoints spline;
    const double sizes[6] = {1.0, 1.5, 0.8, 1.2, 2.0, 1.0};
    for (size_t k = 0; k < kPen.size(); ++k)
        spline.addStampPoint(StampPoint(kPen[k].first, kPen[k].second, sizes[k], 1.0), false);
    // Pressure and size are resampled along the same params, so one list checks both curves.
    spline.quantize(21);
    expectSeries(spline, kSplinePressure, kSplineSize);

    StampPoints generated = listOf(kPen);
    // Same points as kPen: the generated flag alone switches from the spline to straight lines.
    generated.setUseDefaultStampPoints(true);
    generated.quantize(21);
    expectSeries(generated, kLinearPressure, nullptr);

    // Here the flag is off, and it is the small number of points that leads to straight lines.
    StampPoints shortList = listOf({{0.0, 0.2}, {0.4, 0.9}, {0.7, 0.5}, {1.0, 0.3}});
    shortList.quantize(21);
    expectSeries(shortList, kShortPressure, nullptr);
}

TEST(StampPointsResampling, PointsSetOutOfOrderResampleSorted)
{
    // Params set directly: (1, 0.2), (0, 0.4), (0, 0.6). Sorted, the
    // repeated 0 keeps the later point: a line from 0.6 down to 0.2.
    StampPoints list = listOf({{0.0, 0.2}, {0.5, 0.4}, {0.9, 0.6}});
    // setParam does not reorder the list, so the indices 0, 1 and 2 still name the same points
    // through all three calls.
    list.getStampPoint(0).setParam(1.0);
    list.getStampPoint(1).setParam(0.0);
    list.getStampPoint(2).setParam(0.0);
    list.quantize(21);
    ASSERT_EQ(list.getNumOfSPs(), 21);
    // Entry 10 at t = 0.5 must be 0.4. Were the earlier point at 0 kept instead, the line would
    // start at 0.4 and not at 0.6.
    for (int k = 0; k < 21; ++k)
        EXPECT_NEAR(list.getStampPoint(k).getPressure(), 0.6 - 0.4 * k / 20.0, 1e-6) << k;
}

TEST(StampPointsResampling, PressuresCappedAboveThePenAndFloored)
{
    StampPoints wild = listOf({{0.0, 0.0}, {0.3, 0.6}, {0.35, 0.1}, {0.4, 0.6}, {0.45, 0.0}, {1.0, 0.0}});
    wild.quantize(21);
    expectSeries(wild, kWildPressure, nullptr);

    // The default taper reaches 1: the cap is 1.0, not 1.25.
    StampPoints taper;
    taper.useDefaultStampPoints();
    taper.quantize(21);
    double top = 0;
    for (int k = 0; k < taper.getNumOfSPs(); ++k)
        top = std::max(top, taper.getStampPoint(k).getPressure());
    EXPECT_DOUBLE_EQ(top, 1.0);
}

TEST(StampPointsUndo, SnapshotCarriesPointsFlagAndStep)
{
    StampPoints list = listOf(kPen);
    StampPoints before;
    // The snapshot is written into a list owned by the caller, which has to outlive every restore
    // from it.
    list.cache(&before);
    list.quantize(41);
    // Restoring exchanges the two states instead of copying one over the other, so a single
    // snapshot serves undo and redo in turn.
    list.restore(&before);
    EXPECT_EQ(list.getNumOfSPs(), 6);
    EXPECT_FALSE(list.hasQuantized());
    EXPECT_EQ(list.getDeltaT(), 0.05);
    // With the quantized step restored wrongly 0.12 would match 0.1.
    EXPECT_EQ(list.getStampPointIndex(0.12), -1);
    // And redo: the snapshot now holds the quantized state.
    list.restore(&before);
    EXPECT_EQ(list.getNumOfSPs(), 41);
    EXPECT_TRUE(list.hasQuantized());
    EXPECT_DOUBLE_EQ(list.getDeltaT(), 0.025);
}

TEST(StampPointsDirty, ResetCleansAndRebasesPreSize)
{
    StampPoints list = listOf(kPen);
    list.getStampPoint(2).setSizeFactor(3.0);
    list.getStampPoint(2).setDirty(true);
    // The current size becomes the new pre-size, so later changes are measured from 3.0. A caller
    // that still needs the old pre-size must read it before this call.
    list.resetDirty();
    EXPECT_FALSE(list.getStampPoint(2).getDirty());
    EXPECT_EQ(list.getStampPoint(2).getPreSizeFactor(), 3.0);
}

TEST(LegacyStampPoints, ResamplesPressuresOnlyAndKeepsFlagsOnClear)
{
    StampPoints current;
    const double sizes[6] = {1.0, 1.5, 0.8, 1.2, 2.0, 1.0};
    for (size_t k = 0; k < kPen.size(); ++k)
        current.addStampPoint(StampPoint(kPen[k].first, kPen[k].second, sizes[k], 0.5), false);
    // The sizes and the intensity of 0.5 are given on purpose: the legacy resampling must replace
    // them with 1.0 and not carry them through.
    LegacyStampPoints legacy = LegacyStampPoints::fromCurrent(current);
    legacy.quantize(5);
    ASSERT_EQ(legacy.getNumOfSPs(), 21);
    EXPECT_DOUBLE_EQ(legacy.getDeltaT(), 0.05);
    for (int k = 0; k < 21; ++k) {
        // The pressures follow the same spline table as the current class, so the two differ in
        // the other factors and the limits, not in the curve.
        EXPECT_NEAR(legacy.getStampPoint(k).getPressure(), kSplinePressure[k], 2e-6) << k;
        EXPECT_EQ(legacy.getStampPoint(k).getSizeFactor(), 1.0) << k;
        EXPECT_EQ(legacy.getStampPoint(k).getIntensityFactor(), 1.0) << k;
    }
    // No ceiling from the earlier pressures, only 0.001 .. 1.
    StampPoints wild = listOf({{0.0, 0.0}, {0.3, 0.6}, {0.35, 0.1}, {0.4, 0.6}, {0.45, 0.0}, {1.0, 0.0}});
    LegacyStampPoints legacyWild = LegacyStampPoints::fromCurrent(wild);
    legacyWild.quantize(21);
    // Entry 2 is t = 0.1, where the overshoot goes up to 1.0. The current class stops the same
    // samples at 0.75.
    EXPECT_FLOAT_EQ(static_cast<float>(legacyWild.getStampPoint(2).getPressure()), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(legacyWild.getStampPoint(12).getPressure()), 0.001f);

    StampPoints one = listOf({{0.5, 0.5}});
    LegacyStampPoints legacyOne = LegacyStampPoints::fromCurrent(one);
    legacyOne.quantize(21);
    EXPECT_EQ(legacyOne.getNumOfSPs(), 1);
    // The one point stays as it is, but the flag is set as though the list had been resampled.
    EXPECT_TRUE(legacyOne.toCurrent().hasQuantized());
    legacyOne.clear();
    EXPECT_EQ(legacyOne.getNumOfSPs(), 0);
    // The legacy clear() empties the points and leaves the flag on, whereas StampPoints::clear()
    // turns it off. Merging the two would change what a cleared legacy list reports.
    EXPECT_TRUE(legacyOne.toCurrent().hasQuantized());
}

}  // namespace
