// Raw pen input: collecting points and snaps, and cutting the stroke into
// sub-strokes where the pen doubles back.
#include <gtest/gtest.h>

#include "StrokeFitting/StrokeInputManager.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;

namespace {

// The point it returns is never looked at; the tests care only about the count and the index it is
// stored under.
struct RawTestInference : IPointInference {
    Point getPoint() override { return Point(0, 0, 0); }
};

kr::Reference<StrokeInputManager> rawComposerInput(bool interactive = true)
{
    return new StrokeInputManager(150.0, 16.0, interactive);
}

// Feeds points as the composer does, asking for a sub-stroke after each.
kr::vector<kr::Reference<SubStroke>> rawFeed(StrokeInputManager& m, const kr::vector<Point2>& pts)
{
    // Polling after each point ties a sub-stroke to the point that completed it. What lies beyond
    // the last cut is not in the result, as finish() is left to the caller.
    kr::vector<kr::Reference<SubStroke>> got;
    for (const Point2& p : pts) {
        m.addPoint(p);
        if (kr::Reference<SubStroke> s = m.popNewSubStroke())
            got.append(s);
    }
    return got;
}

TEST(RawStrokeInput, PointsAndInferencesAreCollected)
{
    auto m = rawComposerInput();
    m->addInference(new RawTestInference());
    EXPECT_TRUE(m->getInferences()->getInferences().contains(0)) << "before any point: index 0";
    m->addInference(nullptr);
    EXPECT_EQ(m->getInferences()->numInferences(), 1);
    m->addPoint(Point2(1, 2));
    // Equal to the point before it, so it is not stored: three calls leave two points, and the
    // next snap is filed under index 1, that of the latest point.
    m->addPoint(Point2(1, 2));
    m->addPoint(Point2(1, 3));
    EXPECT_EQ(m->getNumStrokePnts(), 2);
    m->addInference(new RawTestInference());
    EXPECT_TRUE(m->getInferences()->getInferences().contains(1));
    EXPECT_TRUE(m->hasInputPoint());
    m->clear();
    EXPECT_FALSE(m->hasInputPoint());
    EXPECT_EQ(m->getInferences()->numInferences(), 0);
}

TEST(RawStrokeInput, DoubleBackWithinTheBandIsCutAtTheTurn)
{
    auto m = rawComposerInput();
    const auto got = rawFeed(*m, stroketest::pts2({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {300, 10}}));
    ASSERT_EQ(got.size(), 1);
    int first = -1, end = -1;
    // The range is half-open: 0 to 4 goes with four raw points. Of the six points fed, the turn at
    // (400, 0) is counted neither here nor among the unformed ones.
    got[0]->getRange(first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 4) << "ends with the start of the last segment before the turn";
    EXPECT_EQ(got[0]->getRawStroke().size(), 4);
    kr::vector<Point2> rest;
    m->getUnformedRawPoints(rest);
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0], Point2(300, 10));
    // One point beyond the cut is no leftover; two are.
    m->finish();
    EXPECT_TRUE(m->popNewSubStroke().isNull());
    m->resetProgress();
    EXPECT_TRUE(m->getSubStrokes().empty());
}

// The first stroke turns by about 156 degrees but strays 41 from the returning line, where the
// accepted stroke in the test above strayed about 10. The second turns by about 122 degrees, which
// is too blunt.
TEST(RawStrokeInput, TurnsThatWanderOrAreBluntAreNotCut)
{
    auto far = rawComposerInput();
    EXPECT_TRUE(rawFeed(*far, stroketest::pts2({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {200, 90}})).empty())
        << "the turn is sharp enough, but the point before it lies 41 from the returning line";
    auto blunt = rawComposerInput();
    EXPECT_TRUE(rawFeed(*blunt, stroketest::pts2({{0, 0}, {100, 0}, {200, 0}, {150, 80}})).empty());
    // Exactly opposite segments always count.
    auto back = rawComposerInput();
    const auto got = rawFeed(*back, stroketest::pts2({{0, 0}, {10, 0}, {20, 0}, {10, 0}}));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]->getRawStroke().size(), 2);
    // Brings the leftover to two points, indices 3 and 4, which is enough for finish() to turn it
    // into the sub-stroke 3 to 5.
    back->addPoint(Point2(0, 0));
    back->finish();
    kr::Reference<SubStroke> left = back->popNewSubStroke();
    ASSERT_FALSE(left.isNull());
    int first = -1, end = -1;
    left->getRange(first, end);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(back->getSubStrokes().size(), 2);
}

TEST(RawStrokeInput, NonInteractiveCutsEverythingAtPenUp)
{
    auto m = rawComposerInput(false);
    for (const Point2& p : stroketest::pts2({{0, 0}, {10, 0}, {20, 0}, {10, 0}, {0, 0}, {10, 0}, {20, 0}}))
        m->addPoint(p);
    // Sub-strokes are asked for only after this call, which replays the collected points. The pen
    // turns at index 2 and again at index 4, yet two sub-strokes are expected, not three.
    m->finish();
    kr::Reference<SubStroke> firstCut = m->popNewSubStroke();
    ASSERT_FALSE(firstCut.isNull());
    EXPECT_EQ(m->getSubStrokes().size(), 2) << "out, then back and out again as the leftover";
    EXPECT_EQ(m->getNumStrokePnts(), 7) << "the replay restores every point";
}

TEST(RawStrokeInput, RepeatedPointsAfterResetCutNothing)
{
    auto m = rawComposerInput();
    // addPoint() would drop the repeated last point, so the stroke is handed over whole; index 3
    // below relies on the repeat being kept.
    m->resetStroke(stroketest::pts2({{0, 0}, {10, 0}, {20, 0}, {20, 0}}));
    // The latest segment has no direction: no turn can be measured against it.
    EXPECT_FALSE(m->checkDistance(0, 3));
    EXPECT_TRUE(m->popNewSubStroke().isNull());
}

} // namespace
