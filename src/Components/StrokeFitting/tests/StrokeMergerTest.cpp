// Merging a new stroke into an old one it partly retraces: overlap finding
// and widening, the three merges and their energy, directions, influence
// regions and the diagnostics written through the message sink.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "StrokeFitting/StrokeMerger.h"
#include "StrokeFitting/StrokeMessages.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;

namespace {

// The using declarations make these names public here, so a test can call a single merge step with
// hand-picked ranges instead of going through merge().
class OpenMerger : public StrokeMerger {
public:
    using StrokeMerger::StrokeMerger;
    using StrokeMerger::endHalfMerge;
    using StrokeMerger::middleEndMerge;
    using StrokeMerger::mergeSmoothedStrokes;
    using StrokeMerger::middleMerge;
    using StrokeMerger::regularizeOverlapInfo;
};

// Both end points are included, so n must be at least 2: the step divides by n - 1. For example,
// (40, 80, 41) gives unit spacing, and x0 > x1 gives a line drawn backwards.
kr::vector<Point> mergeLine(double x0, double x1, int n, double y = 0.0)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(x0 + (x1 - x0) * i / (n - 1), y, 0.0));
    return v;
}

kr::vector<Point> mergeCurve(int n)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(std::cos(0.3 * i) * 5, std::sin(0.3 * i) * 5, 0.2 * i * i * 0.01));
    return v;
}

// Both indices are inclusive, so the slice 5 to 12 holds eight points.
kr::vector<Point> mergeSlice(const kr::vector<Point>& p, int first, int last)
{
    kr::vector<Point> out;
    for (int i = first; i <= last; ++i)
        out.append(p[i]);
    return out;
}

// Builds an overlap by hand, so a test can fix the ranges itself instead of depending on
// computeOverlapInfo(). The end indices are inclusive.
OverlapInfo mergeInfo(int type, int oldStart, int oldEnd, int newStart, int newEnd)
{
    OverlapInfo info;
    info.type = type;
    info.oldStartID = oldStart;
    info.oldEndID = oldEnd;
    info.newStartID = newStart;
    info.newEndID = newEnd;
    return info;
}

// Captures what stroke processing reports, and restores the default sink.
struct MergeMessages {
    // Messages are appended, so a test has to clear this between checks to see just the latest
    // report.
    std::string text;
    MergeMessages()
    {
        // The lambda captures nothing and reaches the object through the user pointer, so the
        // object must stay at its address while the sink is installed.
        setStrokeMessageSink([](const char* t, void* user) { static_cast<MergeMessages*>(user)->text += t; },
                             this);
    }
    // Runs even when a failed ASSERT leaves the test early, so later messages cannot go to a dead
    // object.
    ~MergeMessages() { setStrokeMessageSink(nullptr, nullptr); }
};

TEST(StrokeMergeEnergy, CoincidingStrokesComeBackUnchanged)
{
    const kr::vector<Point> A = mergeCurve(20);
    OpenMerger m(A, A);
    EXPECT_LT(stroketest::maxDist(m.middleMerge(A, 5, 12, mergeSlice(A, 5, 12)), A), 1e-9);
    EXPECT_LT(stroketest::maxDist(m.middleEndMerge(A, mergeSlice(A, 12, 19)), A), 1e-9);
    // The two slices share points 8 to 12, which is the overlap count of 5: 13 + 12 - 5 gives back
    // the 20 points of A.
    EXPECT_LT(stroketest::maxDist(m.endHalfMerge(mergeSlice(A, 0, 12), mergeSlice(A, 8, 19), 5), A), 1e-9);

    // The whole road after smoothing: a new stroke lying on an old arc of
    // equal chords is found, widened and merged back to the old arc.
    kr::vector<Point> arc;
    for (int i = 0; i < 40; ++i)
        arc.append(Point(10 * std::cos(0.05 * i), 10 * std::sin(0.05 * i), 0.0));
    // The new stroke repeats vertices 10 to 25 of the arc exactly, so any blend of the two must
    // land on the arc again.
    kr::vector<Point> old = arc, nw = mergeSlice(arc, 10, 25), out;
    ASSERT_TRUE(m.mergeSmoothedStrokes(old, nw, out));
    EXPECT_LT(stroketest::maxDist(out, arc), 1e-9);
}

TEST(StrokeMergeEnergy, TheSecondArgumentTakesTheNewShare)
{
    const kr::vector<Point> old = mergeLine(0, 60, 61);
    // Looks a height up by x, because the merged stroke need not keep the vertex numbering of
    // either input. On a tie the earlier vertex wins, and v must not be empty.
    auto yNear = [](const kr::vector<Point>& v, double x) {
        int best = 0;
        for (int i = 1; i < v.size(); ++i)
            if (std::fabs(v[i][0] - x) < std::fabs(v[best][0] - x))
                best = i;
        return v[best][1];
    };
    struct Case {
        const char* what;
        kr::vector<Point> nw;
        double x;
        bool towardsNew;
    };
    // Each x is the middle of the overlap, away from the transitions at its ends: the tail case
    // overlaps from 40 to 60, so it is read at 50.
    const Case cases[] = {
        {"tail: the old stroke is A", mergeLine(40, 80, 41, 1.0), 50.0, true},
        {"head: the new stroke is A", mergeLine(-20, 20, 41, 1.0), 10.0, false},
        {"middle", mergeLine(10, 50, 41, 1.0), 30.0, true},
    };
    for (const Case& c : cases) {
        StrokeMerger m(old, c.nw);
        kr::vector<Point> out;
        int s = 0, e = 0;
        ASSERT_TRUE(m.merge(out, s, e)) << c.what;
        // The old stroke lies at y = 0 and the new one at y = 1, so y tells the share of the new
        // stroke. The bounds 0.05 and 0.95 make sure that neither input was simply copied.
        const double y = yNear(out, c.x);
        EXPECT_EQ(y > 0.5, c.towardsNew) << c.what << ": y " << y;
        EXPECT_GT(y, 0.05) << c.what;
        EXPECT_LT(y, 0.95) << c.what;
    }
}

TEST(StrokeMergeOverlap, EndsMapToNearestVerticesWithTheirType)
{
    // The x coordinate of each vertex equals its index, so the expected ids can be read straight
    // from the coordinates of the new strokes.
    const kr::vector<Point> old = mergeLine(0, 10, 11);
    struct Case {
        kr::vector<Point> nw;
        int type, oldStart, oldEnd;
        bool flipped;
    };
    const Case cases[] = {
        {mergeLine(3, 7, 5, 0.1), kMergeOldMiddle, 3, 7, false},
        {mergeLine(7, 3, 5, 0.1), kMergeOldMiddle, 3, 7, true},
        {mergeLine(6, 15, 10, 0.1), kMergeOldTail, 6, 10, false},
        {mergeLine(-5, 4, 10, 0.1), kMergeOldHead, 0, 4, false},
        {mergeLine(-1, 11, 13, 0.1), kMergeOldWhole, 0, 10, false},
    };
    for (const Case& c : cases) {
        // Starts with the wrong answer, so the check fails if the call leaves the flag unset.
        bool flipped = !c.flipped;
        const OverlapInfo info = StrokeMerger::computeOverlapInfo(old, c.nw, 0.0, flipped);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.oldStartID, c.oldStart);
        EXPECT_EQ(info.oldEndID, c.oldEnd);
        EXPECT_EQ(flipped, c.flipped);
        EXPECT_LE(info.newStartID, info.newEndID);
    }
}

TEST(StrokeMergeOverlap, SinglePointRunsAreWidenedAndShortRunsResampled)
{
    kr::vector<Point> old = mergeLine(0, 19, 20), nw = mergeLine(0, 19, 20, 1.0);
    OpenMerger m(old, nw);
    // The old run is the single vertex 5 and becomes 4 to 5. Those two points are then replaced by
    // eight, so the run ends at 11 and the stroke grows from 20 to 26 points.
    OverlapInfo info = mergeInfo(kMergeOldMiddle, 5, 5, 0, 0);
    m.regularizeOverlapInfo(old, nw, info);
    EXPECT_EQ(info.oldStartID, 4);
    EXPECT_EQ(info.oldEndID, 11);
    EXPECT_EQ(old.size(), 26);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(old[4 + i][0], 4.0 + i / 7.0, 1e-9) << "eight points on the widened run";
    // The first vertex behind the run keeps its place; only its index moves, from 6 to 12.
    EXPECT_EQ(old[12][0], 6.0);
    EXPECT_EQ(info.newStartID, 0) << "a run at the start widens forwards";
    EXPECT_EQ(info.newEndID, 7);
    EXPECT_EQ(nw.size(), 26);
}

// A new stroke drawn against the old one used to keep the covered run
// found before it was turned round, and so merged the wrong part.
TEST(StrokeMergeOverlap, AReversedNewStrokeMergesLikeAForwardOne)
{
    const kr::vector<Point> old = mergeLine(0, 30, 31);
    const kr::vector<Point> fwd = mergeLine(20, 40, 21, 1.0);
    kr::vector<Point> back;
    for (int i = fwd.size() - 1; i >= 0; --i)
        back.append(fwd[i]);
    StrokeMerger a(old, fwd), b(old, back);
    kr::vector<Point> outA, outB;
    int s = 0, e = 0;
    ASSERT_TRUE(a.merge(outA, s, e));
    ASSERT_TRUE(b.merge(outB, s, e));
    // The points are compared pairwise, so the two results must agree in order as well as in
    // shape.
    EXPECT_LT(stroketest::maxDist(outA, outB), 1e-6);
}

TEST(StrokeMergeOverlap, MiddleMergeWithoutOldHeadRunsReversed)
{
    const kr::vector<Point> old = mergeLine(0, 30, 31);
    StrokeMerger m(old, mergeLine(0, 10, 11, 0.5));
    // The old range begins at vertex 0, so no part of the old stroke precedes the overlap.
    m.setOverlapInfo(mergeInfo(kMergeOldMiddle, 0, 10, 0, 10));
    kr::vector<Point> out;
    int s = 0, e = 0;
    ASSERT_TRUE(m.merge(out, s, e));
    ASSERT_EQ(out.size(), 31);
    // The starts lie at y = 0 and y = 0.5, so 0.375 means a share of three quarters for the new
    // stroke.
    EXPECT_NEAR(out[0][1], 0.375, 1e-3) << "the snapped blend of both starts comes first";
    EXPECT_NEAR(out[30][0], 30.0, 1e-3);
    EXPECT_NEAR(out[30][1], 0.0, 1e-3);
    for (int i = 1; i < out.size(); ++i)
        EXPECT_GT(out[i][0], out[i - 1][0]) << "in the input direction";
}

TEST(StrokeMergeRegion, OnlyTheInfluenceRegionChanges)
{
    const kr::vector<Point> old = mergeLine(0, 39, 40);
    StrokeMerger m(old, mergeLine(15, 25, 11, 1.0));
    m.setInfluenceRegion(10, 30);
    m.setOverlapInfo(mergeInfo(kMergeOldMiddle, 15, 25, 0, 10));
    kr::vector<Point> out;
    int s = 0, e = 0;
    ASSERT_TRUE(m.merge(out, s, e));
    EXPECT_EQ(s, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], old[i]);
    // The result e is the index in out where the untouched tail begins. The region ends at old
    // vertex 30, so vertices 30 to 39 make ten points.
    ASSERT_EQ(out.size() - e, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[e + i], old[30 + i]);
    int a = 0, b = 0;
    m.getInfluenceRegion(a, b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 30);
    bool dummy = false;
    EXPECT_EQ(StrokeMerger::computeOverlapInfo(old, {}, 0.0, dummy).type, kMergeNoOverlap);
}

TEST(StrokeMergeMessages, ShortAndFailedSolvesReportAndKeepTheInput)
{
    MergeMessages msgs;
    const kr::vector<Point> four = mergeLine(0, 3, 4);
    OpenMerger m(four, four);
    EXPECT_EQ(m.middleMerge(four, 1, 2, mergeSlice(four, 1, 2)), four);
    EXPECT_EQ(msgs.text, "numStroke1 < 5");
    msgs.text.clear();
    EXPECT_EQ(m.middleEndMerge(four, mergeSlice(four, 2, 3)), four);
    // The inputs have two and three points, so the second one comes back. Unlike middleMerge(),
    // these two merges give up without a message.
    EXPECT_EQ(m.endHalfMerge(mergeSlice(four, 0, 1), mergeLine(1, 3, 3), 1), mergeLine(1, 3, 3))
        << "too short: the longer of the two";
    EXPECT_EQ(msgs.text, "");

    kr::vector<Point> bad = mergeLine(0, 9, 10);
    // One NaN coordinate makes the solve fail. Just the sizes are compared below, because NaN is
    // not equal to itself and a point comparison would fail even on an unchanged stroke.
    bad[4] = Point(std::nan(""), 0, 0);
    EXPECT_EQ(m.middleMerge(bad, 2, 6, mergeSlice(bad, 2, 6)).size(), 10);
    EXPECT_EQ(msgs.text, "Matrix Solver failed");
    msgs.text.clear();
    EXPECT_EQ(m.middleEndMerge(bad, mergeSlice(bad, 5, 9)).size(), 10);
    EXPECT_EQ(msgs.text, "Matrix Solver failed");
    msgs.text.clear();
    EXPECT_EQ(m.endHalfMerge(bad, mergeLine(8, 15, 8), 2).size(), 10);
    EXPECT_EQ(msgs.text, "error: Solve(A, B, X)\n");
}

TEST(StrokeMergeHelpers, DuplicatesLengthsAndTolerances)
{
    // Holds a double, a triple and a last point equal to the first. Only neighbouring repeats are
    // dropped, so the closing point survives and four points remain.
    kr::vector<Point> v = {Point(0, 0, 0), Point(0, 0, 0), Point(1, 0, 0), Point(1, 0, 0), Point(1, 0, 0),
                           Point(1, 1, 0), Point(0, 0, 0)};
    removeDuplicatePoints(v);
    EXPECT_EQ(v, (kr::vector<Point>{Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 0, 0)}));
    EXPECT_NEAR(polylineLength(v), 2.0 + std::sqrt(2.0), 1e-12);
    EXPECT_EQ(polylineLength(kr::vector<Point>{Point(1, 2, 3)}), 0.0);
    EXPECT_TRUE(isWithinTolerance(1.0, 1.05, 0.1));
    EXPECT_FALSE(isWithinTolerance(1.0, 1.1, 0.1)) << "strictly within";
}

} // namespace
