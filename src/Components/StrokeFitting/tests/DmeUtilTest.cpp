/*
 * Checks two operations that send chosen vertices of a planar polyline to given positions.
 * g1DeltaDeform spreads the displacements of the chosen vertices over the stretch between them,
 * while g1Fillet replaces that stretch by new points. Both take a map from vertex index to target
 * and a flag: true returns the whole polyline, false just the stretch from the first to the last
 * entry. When a fit fails, both answer false and hand back the whole input.
 */
#include <gtest/gtest.h>

#include <limits>

#include "StrokeFitting/DmeUtil.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point2;
using krLinear::Vector2;

namespace {

TEST(G1DeltaDeform, OneEntryTranslatesEverything)
{
    const kr::vector<Point2> P = stroketest::wave2(8);
    kr::vector<Point2> out;
    // One entry spans no stretch, so all eight vertices come back shifted although the flag is
    // false.
    ASSERT_TRUE(DmeUtil::g1DeltaDeform(P, {{3, P[3] + Vector2(1, 2)}}, false, out));
    ASSERT_EQ(out.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], P[i] + Vector2(1, 2));
    // An empty map is no error and yields the input.
    ASSERT_TRUE(DmeUtil::g1DeltaDeform(P, {}, false, out));
    EXPECT_EQ(stroketest::maxDist(out, P), 0.0);
}

TEST(G1DeltaDeform, TwoEntriesBlendTheStretchBetween)
{
    const kr::vector<Point2> P = stroketest::wave2(10);
    const kr::map<int, Point2> chosen{{2, P[2] + Vector2(0.5, 1)}, {6, P[6] + Vector2(-0.25, 0.75)}};
    kr::vector<Point2> whole, part;
    ASSERT_TRUE(DmeUtil::g1DeltaDeform(P, chosen, true, whole));
    ASSERT_EQ(whole.size(), 10);
    // Vertices outside the two entries must not move at all, hence the exact comparison.
    for (int i : {0, 1, 7, 8, 9})
        EXPECT_EQ(whole[i], P[i]) << i;
    EXPECT_NEAR((whole[2] - chosen.find(2)->second).length(), 0.0, 1e-14);
    EXPECT_NEAR((whole[6] - chosen.find(6)->second).length(), 0.0, 1e-14);
    for (int i = 3; i <= 5; ++i)
        EXPECT_GT((whole[i] - P[i]).length(), 0.1) << i;

    ASSERT_TRUE(DmeUtil::g1DeltaDeform(P, chosen, false, part));
    // Vertices 2 to 6 make five points, so index i of the part is vertex i + 2 of the whole.
    ASSERT_EQ(part.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(part[i], whole[i + 2]);

    // In place gives the same.
    kr::vector<Point2> inPlace = P;
    // Input and output are the same vector here, so results must not overwrite vertices that are
    // still to be read.
    ASSERT_TRUE(DmeUtil::g1DeltaDeform(inPlace, chosen, true, inPlace));
    EXPECT_EQ(stroketest::maxDist(inPlace, whole), 0.0);
}

TEST(G1DeltaDeform, SameDisplacementAtBothEndsMovesEveryVertex)
{
    const kr::vector<Point2> P = stroketest::wave2(12);
    const Vector2 d(0.3, -0.7);
    kr::vector<Point2> out;
    // Blending equal displacements must give that same displacement everywhere, whatever the shape
    // or the spacing of the entries.
    ASSERT_TRUE(DmeUtil::g1DeltaDeform(P, {{0, P[0] + d}, {5, P[5] + d}, {11, P[11] + d}}, true, out));
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR((out[i] - (P[i] + d)).length(), 0.0, 1e-12) << i;
}

TEST(G1DeltaDeform, FailedFitLeavesTheInputAndAnswersFalse)
{
    const kr::vector<Point2> P = stroketest::wave2(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    kr::vector<Point2> out;
    EXPECT_FALSE(DmeUtil::g1DeltaDeform(P, {{2, Point2(nan, 0)}, {6, P[6]}}, true, out));
    EXPECT_EQ(stroketest::maxDist(out, P), 0.0);
    // After a failure the flag no longer counts: false was passed, yet the output is all ten input
    // vertices, not a stretch.
    EXPECT_FALSE(DmeUtil::g1Fillet(P, {{2, Point2(nan, 0)}, {6, P[6]}}, false, out));
    EXPECT_EQ(stroketest::maxDist(out, P), 0.0);
}

TEST(G1DeltaDeform, VerticesOutsideThePolylineAreDropped)
{
    const kr::vector<Point2> P = stroketest::wave2(6);
    kr::vector<Point2> out;
    // The dropped vertex is reported on standard output, so capturing has to start before the
    // call.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(DmeUtil::g1DeltaDeform(P, {{2, P[2] + Vector2(1, 0)}, {9, Point2(0, 0)}}, true, out));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("9 outside"), std::string::npos);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], P[i] + Vector2(1, 0)); // one entry left: a translation
}

TEST(G1Fillet, SingleEntryReplacesOneVertex)
{
    const kr::vector<Point2> P = stroketest::wave2(7);
    kr::vector<Point2> out;
    // Unlike the deformation, a single entry moves its own vertex and no other.
    ASSERT_TRUE(DmeUtil::g1Fillet(P, {{3, Point2(5, 5)}}, true, out));
    ASSERT_EQ(out.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], i == 3 ? Point2(5, 5) : P[i]) << i;
    // With the flag false, the stretch of a single entry is that one point.
    ASSERT_TRUE(DmeUtil::g1Fillet(P, {{3, Point2(5, 5)}}, false, out));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], Point2(5, 5));
}

TEST(G1Fillet, EntriesAtBothEndsSpaceThePointsOnTheChord)
{
    const kr::vector<Point2> P = stroketest::wave2(9);
    kr::vector<Point2> out;
    // No vertex outside the entries is left to shape the curve, so the result is a straight line
    // in eight steps of (0.5, 0.25); vertex 4 lands on (2, 1).
    ASSERT_TRUE(DmeUtil::g1Fillet(P, {{0, Point2(0, 0)}, {8, Point2(4, 2)}}, true, out));
    ASSERT_EQ(out.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR((out[i] - Point2(0.5 * i, 0.25 * i)).length(), 0.0, 1e-15) << i;
}

TEST(G1Fillet, InnerStretchPassesTheChosenPositions)
{
    const kr::vector<Point2> P = stroketest::wave2(14);
    const kr::map<int, Point2> chosen{{3, Point2(0.4, 1.0)}, {7, Point2(0.8, 1.5)}, {10, Point2(1.1, 0.2)}};
    kr::vector<Point2> whole, part;
    ASSERT_TRUE(DmeUtil::g1Fillet(P, chosen, true, whole));
    ASSERT_TRUE(DmeUtil::g1Fillet(P, chosen, false, part));
    // Vertices 3 to 10, both included.
    ASSERT_EQ(part.size(), 8);
    for (int i = 0; i < 14; ++i) {
        if (i < 3 || i > 10)
            EXPECT_EQ(whole[i], P[i]) << i;
        else
            EXPECT_EQ(whole[i], part[i - 3]) << i;
    }
    for (auto it = chosen.begin(); it != chosen.end(); ++it)
        EXPECT_NEAR((whole[it->first] - it->second).length(), 0.0, 1e-13);
}

} // namespace
