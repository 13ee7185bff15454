// The learned pen offset: interpolation, learning and rounding.
#include <gtest/gtest.h>

#include <cmath>

#include "Widgets/TabletOffset.h"
#include "inputkinds/InputEvents.h"

namespace tabletOffsetTest {

using krUI::TabletEvent;
using krUI::TabletOffsetFixer;
using krUI::TabletOffsetXorY;

TEST(TabletOffset, NothingLearnedMeansNoOffset)
{
    TabletOffsetXorY axis(0);
    EXPECT_EQ(axis.offset(0.0), 0.0);
    EXPECT_EQ(axis.offset(1e6), 0.0);
}

TEST(TabletOffset, InterpolatesBetweenTheEndsAndHoldsOutside)
{
    TabletOffsetXorY axis(0);
    // The arguments are the pen position, the offset estimated there and the place where the
    // pointer really was. A single measurement serves as both ends, so its offset holds
    // everywhere.
    axis.learn(100, 0.0, 102);  // offset 2 at 100
    EXPECT_EQ(axis.offset(0), 2.0);
    EXPECT_EQ(axis.offset(500), 2.0);
    axis.learn(300, 2.0, 304);  // offset 4 at 300, the high end
    struct Case {
        double at, offset;
    } cases[] = {{200, 3}, {50, 2}, {400, 4}, {100, 2}, {300, 4}, {150, 2.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(axis.offset(c.at), c.offset) << c.at;
}

TEST(TabletOffset, InsideMeasurementsReplaceTheNearerEndUnlessTheyAgree)
{
    TabletOffsetXorY axis(1);
    axis.learn(100, 0, 102);
    axis.learn(300, 2, 304);
    // Agrees with the estimate: nothing changes.
    axis.learn(200, 3.0, 203.0005);
    // The measured 3.0005 is close enough to the estimated 3.0 to count as agreement.
    EXPECT_EQ(axis.lowEnd(), 100);
    EXPECT_EQ(axis.highEnd(), 300);
    // A measurement smaller than the estimate moves the nearer end.
    axis.learn(250, 3.5, 251);
    // The measured offset is 1 against an estimate of 3.5. Position 250 is 50 from the high end
    // and 150 from the low one, so the high end moves.
    EXPECT_EQ(axis.highEnd(), 250);
    EXPECT_EQ(axis.highOffset(), 1);
    EXPECT_EQ(axis.lowEnd(), 100);
    // Larger in magnitude than the estimate: kept as it is.
    axis.learn(150, 1.0, 160);
    // Here the measured offset is 10 against an estimate of 1.0, and neither end moves.
    EXPECT_EQ(axis.lowEnd(), 100);
}

TEST(TabletOffset, RoundsHalvesDown)
{
    EXPECT_EQ(krUI::roundPenCoordinate(10.5), 10.0f);
    EXPECT_EQ(krUI::roundPenCoordinate(10.51), 11.0f);
    EXPECT_EQ(krUI::roundPenCoordinate(10.49), 10.0f);
    // Down means towards negative infinity, not towards zero.
    EXPECT_EQ(krUI::roundPenCoordinate(-2.5), -3.0f);
}

struct Pointer {
    // at() is static and has no object to read from, so the shift lives here. It keeps its value
    // between calls, and a test must set it before use.
    static double& dx()
    {
        static double d = 0;
        return d;
    }
    static void at(double penX, double penY, double& x, double& y)
    {
        // The pointer sits on whole pixels, shifted in x only.
        x = std::floor(penX) + dx();
        y = std::floor(penY);
    }
};

TabletEvent pen(double x, double y, bool touching)
{
    return TabletEvent(touching ? TabletEvent::Move : TabletEvent::Move, TabletEvent::Stylus, TabletEvent::Pen,
                       krLinear::Point2(x, y), krLinear::Point2(x, y), krLinear::Point2(x, y),
                       krLinear::Vector2(0, 0), touching ? 0.5 : 0.0, 0, touching, 0, 0);
}

TEST(TabletOffset, LearnsFromTheSixthHoverAndCorrectsLaterEvents)
{
    TabletOffsetFixer fixer;
    fixer.setPointerSource(&Pointer::at);
    Pointer::dx() = 3;
    for (int i = 0; i < 5; ++i) {
        TabletEvent e = pen(100, 50, false);
        fixer.correct(e);
        EXPECT_EQ(e.getScreenXY()[0], 100.0);
    }
    EXPECT_EQ(fixer.xAxis().offset(100), 0.0);
    TabletEvent sixth = pen(100, 50, false);
    fixer.correct(sixth);
    EXPECT_EQ(sixth.getScreenXY()[0], 100.0);  // corrected before learning
    // The sixth hover in a row compares the pointer at 103 with the pen at 100 and learns 3.
    EXPECT_EQ(fixer.xAxis().offset(100), 3.0);
    TabletEvent next = pen(120.25, 50, true);
    fixer.correct(next);
    // The offset is added to the exact pen position, so the fraction stays: 120.25 + 3.
    EXPECT_EQ(next.getScreenXY()[0], 123.25);
    EXPECT_EQ(next.getScreenXY()[1], 50.0);
    // A touching pen resets the count: five more hovers learn nothing.
    EXPECT_EQ(fixer.hoverCount(), 0);
    Pointer::dx() = 7;
    for (int i = 0; i < 5; ++i) {
        TabletEvent e = pen(400, 50, false);
        fixer.correct(e);
    }
    // The end is still the one learned at 100.
    EXPECT_EQ(fixer.xAxis().highEnd(), 100.0);
    TabletEvent e = pen(400, 50, false);
    fixer.correct(e);
    // The count is full again, and 400 lies outside the known span, so it becomes the new high end
    // with its own offset.
    EXPECT_EQ(fixer.xAxis().highEnd(), 400.0);
    EXPECT_EQ(fixer.xAxis().offset(400), 7.0);
}

}  // namespace tabletOffsetTest
