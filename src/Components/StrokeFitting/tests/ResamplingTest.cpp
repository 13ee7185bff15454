/*
 * Checks three ways of turning an uneven point stream into a better spaced or smoother one:
 * weighted smoothing with fixed ends, walking the polyline at equal steps, and filling segments
 * that are long against the median. Expected values are worked out by hand from the inputs, or are
 * rules such as an exact count and unmoved end points. The smoother and the walker also run as
 * reusable objects, which get their settings and input first and are then asked for the stream.
 * Apart from the constant weights, the tests share no state.
 */
#include <gtest/gtest.h>

#include "StrokeFitting/GaussianBlendPts.h"
#include "StrokeFitting/Resampling.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;

namespace {

// The expected values below are built from these weights. They are symmetric and sum to
// 1.000000001, which is why unmoved points still scale by that factor.
const double g[7] = {0.014646257, 0.083120846, 0.235559379, 0.333347037,
                     0.235559379, 0.083120846, 0.014646257};

TEST(GaussianBlend, ShortStreamsAndTheThreePointRule)
{
    for (int n = 1; n <= 2; ++n) {
        const kr::vector<Point2> in = stroketest::wave2(n);
        EXPECT_EQ(stroketest::maxDist(GaussianBlendPts(in).getRegulareStream(), in), 0.0);
    }
    const kr::vector<Point2> in = stroketest::pts2({{0, 0}, {1, 3}, {4, 1}});
    const kr::vector<Point2> out = GaussianBlendPts(in).getRegulareStream();
    ASSERT_EQ(out.size(), 3);
    // With three points the outer weights fall on the two ends and the five inner ones on the
    // middle point itself. For x this gives 0.970707487 * 1 + 0.014646257 * 4, about 1.0293.
    const double mid = g[1] + g[2] + g[3] + g[4] + g[5];
    EXPECT_NEAR(out[1][0], g[0] * 0 + mid * 1 + g[6] * 4, 1e-15);
    EXPECT_NEAR(out[1][1], g[0] * 0 + mid * 3 + g[6] * 1, 1e-15);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[2], in[2]);
}

// Seven weights reach three neighbours to each side, so of 20 points only indices 3 to 16 have a
// full window. The line runs through the origin, so a weight sum slightly off 1 scales points
// along it and never pushes them off it.
TEST(GaussianBlend, EvenlySpacedPointsShiftOnlyNearTheEnds)
{
    const double d = 2.0;
    kr::vector<Point> in;
    for (int i = 0; i < 20; ++i)
        in.append(Point(d * i, 0.5 * d * i, 0));
    GaussianBlendPts3D blend(in);
    const kr::vector<Point> out = blend.getRegulareStream();
    ASSERT_EQ(out.size(), 20);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[19], in[19]);
    // The second point moves toward the middle, to about 1.43·d.
    EXPECT_NEAR((out[1] - out[0]).length() / (in[1] - in[0]).length(), 1.4310936, 1e-6);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(out[i][1], 0.5 * out[i][0], 1e-12); // still on the line
    // Inner points move only by the taps summing to 1.000000001.
    for (int i = 3; i <= 16; ++i)
        EXPECT_NEAR(out[i][0], in[i][0] * 1.000000001, 1e-12) << i;
}

TEST(GaussianBlend, OwnBlendingVectorSurvivesClear)
{
    GaussianBlendPts blend;
    // Set before clear() on purpose: clear() may drop the points but not the weights. Index 1 then
    // gives 0.5 * 4 = 2, and index 2 gives 0.25 * 4 + 0.25 * 4 = 2.
    blend.setBlendingVector(kr::vector<double>{0.25, 0.5, 0.25});
    blend.clear();
    const kr::vector<Point2> in = stroketest::pts2({{0, 0}, {0, 4}, {0, 0}, {0, 4}, {0, 0}});
    blend.setInputPointStream(in);
    const kr::vector<Point2> out = blend.getRegulareStream();
    ASSERT_EQ(out.size(), 5);
    EXPECT_DOUBLE_EQ(out[1][1], 2.0);
    EXPECT_DOUBLE_EQ(out[2][1], 2.0);
}

// ---------------------------------------------------------------------------

TEST(QuasiEquidistant, QuarterPointsOfALine)
{
    kr::vector<Point> line{Point(0, 0, 0), Point(4, 8, -4)};
    // Five points mean four steps, each (1, 2, -1).
    QuasiEquidistantPts q(line, 5);
    const kr::vector<Point> out = q.getRegulareStream();
    ASSERT_EQ(out.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR((out[i] - Point(i, 2 * i, -i)).length(), 0.0, 1e-14) << i;
    EXPECT_DOUBLE_EQ(q.getInputStreamTotalDist(), (line[1] - line[0]).length());
}

// A count below 2 defines no step, so the input's own count of 3 is used. The length 4 is then
// walked in two steps of 2: one unit along the first segment and one up the second, to (1, 1).
TEST(QuasiEquidistant, SmallCountKeepsTheInputsCount)
{
    const kr::vector<Point2> in = stroketest::pts2({{0, 0}, {1, 0}, {1, 3}});
    for (int N : {0, 1}) {
        QuasiEquidistantPts q(in, N);
        kr::vector<Point2> out;
        q.getStream(out);
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[1], Point2(1, 1)); // halfway along the length 4
        EXPECT_EQ(out[2], in[2]);
    }
}

TEST(QuasiEquidistant, CoincidentInputGivesCopies)
{
    // The total length is 0, so there is no step to walk by; the requested count must still be
    // met, by copies. The same holds for a single input point.
    kr::vector<Point> same(4, Point(2, 2, 2));
    QuasiEquidistantPts q(same, 7);
    const kr::vector<Point> out = q.getRegulareStream();
    ASSERT_EQ(out.size(), 7);
    for (const Point& p : out)
        EXPECT_EQ(p, Point(2, 2, 2));
    QuasiEquidistantPts one(kr::vector<Point>{Point(1, 0, 0)}, 3);
    EXPECT_EQ(one.getRegulareStream().size(), 3);
}

TEST(QuasiEquidistant, ExactlyNPointsEndingOnTheLast)
{
    // Many counts over an irregular polyline: rounding sometimes leaves the
    // walk one point off.
    kr::vector<Point2> in;
    for (int i = 0; i < 37; ++i)
        in.append(Point2(0.1 * i + 0.03 * ((i * 7) % 5), std::sin(0.37 * i)));
    QuasiEquidistantPts q;
    // The count can be set before the input and changed afterwards; the input is given once and
    // serves all the counts that follow.
    q.setNumPoints(0);
    q.setInputPointStream(in);
    for (int N = 2; N <= 400; ++N) {
        q.setNumPoints(N);
        kr::vector<Point2> out;
        q.getStream(out);
        ASSERT_EQ(out.size(), N);
        // Compared exactly, not nearly: rounding summed up over the walk must not show in the last
        // point.
        EXPECT_EQ(out[N - 1], in[36]);
        EXPECT_EQ(out[0], in[0]);
    }
    // Equal spacing along the polyline: the chords are never longer than
    // the step, and the walk keeps the order.
    q.setNumPoints(50);
    kr::vector<Point2> out;
    q.getStream(out);
    // Fifty points make 49 steps. A chord that cuts a corner is shorter than the path it spans,
    // hence an upper bound and not equality.
    const double step = q.getInputStreamTotalDist() / 49;
    for (int i = 1; i < 50; ++i)
        EXPECT_LE((out[i] - out[i - 1]).length(), step + 1e-12);
}

// ---------------------------------------------------------------------------

TEST(MedianInsertion, LongSegmentsAreSubdivided)
{
    kr::vector<Point> in{Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0), Point(11, 0, 0)};
    MedianPointInsertion m(in);
    // L = 0,1,1,1,8 sorted; odd n: S[3] = 1.
    EXPECT_DOUBLE_EQ(m.getInputStreamMedianDist(), 1.0);
    EXPECT_DOUBLE_EQ(m.getInputStreamTotalDist(), 11.0);
    const kr::vector<Point> out = m.getStream();
    // 8 ≥ 3: floor((8 − 3)/2) + 1 = 3 points at 5, 7 and 9.
    ASSERT_EQ(out.size(), 8);
    // The new points follow at steps of 2 from the segment's start at 3, so the last gap, from 9
    // to 11, is 2 as well.
    EXPECT_EQ(out[4], Point(5, 0, 0));
    EXPECT_EQ(out[5], Point(7, 0, 0));
    EXPECT_EQ(out[6], Point(9, 0, 0));
    EXPECT_EQ(out[7], in[4]);
}

TEST(MedianInsertion, CasesThatInsertNothing)
{
    // The sorted lengths carry a leading 0, as above. In the first case S = 0, 1, 1, 10, so the
    // median is 5.5, and the segment of 10 is below three times that, 16.5.
    struct Case {
        kr::vector<Point> in;
        double median;
    };
    const Case cases[] = {
        // lengths 1, 1, 10: m = (S[2] + S[3])/2 = 5.5
        {{Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(12, 0, 0)}, 5.5},
        // equal segments
        {{Point(0, 0, 0), Point(0, 2, 0), Point(0, 4, 0), Point(0, 6, 0), Point(0, 8, 0)}, 2.0},
        // median 0: half the points coincide; steps of 0 would never end
        {{Point(0, 0, 0), Point(0, 0, 0), Point(0, 0, 0), Point(0, 0, 0), Point(9, 0, 0)}, 0.0},
    };
    for (const Case& c : cases) {
        MedianPointInsertion m(c.in);
        EXPECT_DOUBLE_EQ(m.getInputStreamMedianDist(), c.median);
        EXPECT_EQ(stroketest::maxDist(m.getStream(), c.in), 0.0);
    }
    kr::vector<Point> one{Point(1, 2, 3)}, out;
    // Sentinels that no real length can equal, so an untouched output can be told from a written
    // one.
    double total = -1, median = -1;
    MedianPointInsertion::insertPoints(one, out, total, median);
    EXPECT_EQ(out.size(), 1);
    EXPECT_EQ(total, -1.0); // not written for a single point
}

} // namespace
