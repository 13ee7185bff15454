// Cycling a stroke through its smoothed, line, circle and ellipse shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "StrokeFitting/ShapeCycler.h"

using namespace TolvaneCM;
using krLinear::Point2;

namespace {

// Adds three even bumps to a circle around (200, 100). The first point is appended again, so the
// loop holds n + 1 points and closes exactly.
kr::vector<Point2> cyclerLoop(int n, double r, double wobble)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double rr = r + wobble * std::sin(3 * a);
        v.append(Point2(200 + rr * std::cos(a), 100 + rr * std::sin(a)));
    }
    v.append(v[0]);
    return v;
}

// Entry k of shown is the stage after k + 1 calls of next(); before the first call the stage is
// Smooth. The exact circle has its circle and ellipse stages skipped, so each call comes back to
// Smooth.
TEST(ShapeCycling, StagesFollowTheFirstGuessAndSkipLookAlikes)
{
    struct Case {
        const char* what;
        kr::vector<Point2> stroke;
        ShapeCycler::Stage firstGuess;
        std::vector<ShapeCycler::Stage> shown;
    };
    kr::vector<Point2> straight;
    for (int i = 0; i < 50; ++i)
        straight.append(Point2(2.0 * i, 0.5 * std::sin(1.7 * i)));
    const Case cases[] = {
        {"straight", straight, ShapeCycler::Line, {ShapeCycler::Line, ShapeCycler::Circle, ShapeCycler::Smooth}},
        {"exact circle: circle and ellipse look alike", cyclerLoop(64, 50, 0.0), ShapeCycler::Circle,
         {ShapeCycler::Smooth, ShapeCycler::Smooth}},
        {"wobbly circle", cyclerLoop(64, 50, 1.0), ShapeCycler::Circle,
         {ShapeCycler::Circle, ShapeCycler::Ellipse, ShapeCycler::Smooth}},
    };
    for (const Case& c : cases) {
        ShapeCycler cy;
        cy.setCandidate(c.stroke);
        EXPECT_TRUE(cy.isInited());
        EXPECT_EQ(cy.getStage(), ShapeCycler::Smooth) << c.what;
        for (size_t k = 0; k < c.shown.size(); ++k) {
            ASSERT_TRUE(cy.next()) << c.what;
            // Read only after next() has been called, and it must stay the same while the stages
            // advance.
            EXPECT_EQ(cy.getFirstGuessStage(), c.firstGuess) << c.what;
            EXPECT_EQ(cy.getStage(), c.shown[k]) << c.what << ", step " << k;
        }
    }
}

TEST(ShapeCycling, SmoothingLevelsAreClampedAndKeepTheEnds)
{
    kr::vector<Point2> noisy;
    // The heights repeat 0, 1.6, 1.2, 0.8, 0.4, a jagged pattern that needs no random numbers.
    for (int i = 0; i < 60; ++i)
        noisy.append(Point2(i, 2.0 * ((i * 7919) % 5) / 5.0));
    ShapeCycler cy;
    cy.setCandidate(noisy);
    EXPECT_EQ(cy.getTess(), noisy);
    cy.setSmoothIndex(25);
    EXPECT_EQ(cy.getSmoothIndex(), 20);
    EXPECT_EQ(cy.getMaxSmoothIndex(), 20);
    ASSERT_EQ(cy.getTess().size(), 60);
    EXPECT_EQ(cy.getTess()[0], noisy[0]);
    EXPECT_EQ(cy.getTess()[59], noisy[59]);
    double wiggle = 0, wiggleIn = 0;
    for (int i = 1; i + 1 < 60; ++i) {
        // The second difference is 0 on a straight, evenly spaced run, so the sum measures
        // roughness; the highest level must remove over nine tenths of it.
        wiggle += std::fabs(cy.getTess()[i - 1][1] - 2 * cy.getTess()[i][1] + cy.getTess()[i + 1][1]);
        wiggleIn += std::fabs(noisy[i - 1][1] - 2 * noisy[i][1] + noisy[i + 1][1]);
    }
    EXPECT_LT(wiggle, 0.1 * wiggleIn);
    cy.setSmoothIndex(-3);
    EXPECT_EQ(cy.getSmoothIndex(), 0);
    ASSERT_EQ(cy.getTess().size(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_LT((cy.getTess()[i] - noisy[i]).length(), 1e-9) << "level 0 leaves the stroke as drawn";
    // The object still holds a valid stroke here, so a candidate that is too short must also clear
    // the initialised state.
    cy.setCandidate({Point2(1, 1)});
    EXPECT_FALSE(cy.isInited());
}

} // namespace
