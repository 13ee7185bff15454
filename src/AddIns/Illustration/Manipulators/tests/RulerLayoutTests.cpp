// The ruler's marks at a view scale: the spacing bands, long marks and
// label steps, and a bounded number of marks when zoomed far out.
#include <gtest/gtest.h>

#include <algorithm>

#include "AddIns/Illustration/Manipulators/RulerLayout.h"

using epIllustration::RulerLayout;

TEST(RulerLayout, SpacingLongMarksAndLabelsFollowTheViewScale)
{
    struct Row {
        double scale;
        int spacing, period, labels;
    };
    for (const Row& r : {Row{1.0, 10, 2, 100}, Row{14.0, 1, 5, 10}, Row{20.0, 1, 5, 5}, Row{0.5, 25, 2, 250},
                         Row{0.07, 200, 2, 2000}, Row{1.49, 10, 2, 100}, Row{1.5, 5, 2, 50}, Row{6.0, 1, 5, 25},
                         Row{0.025, 200, 2, 2000}}) {
        SCOPED_TRACE(r.scale);
        // A 1920-pixel view each side of the pivot.
        const RulerLayout l = RulerLayout::at(r.scale, -1920 / r.scale, 1920 / r.scale);
        EXPECT_EQ(l.spacing, r.spacing);
        EXPECT_EQ(l.majorPeriod, r.period);
        EXPECT_EQ(l.labelStep, r.labels);
    }
}

TEST(RulerLayout, ZoomedFarOutTheMarksStayFew)
{
    struct Row {
        double scale;
        int spacing;
    };
    // A 3840-pixel view at these scales spans up to 3.8 million units.
    for (const Row& r : {Row{0.02, 1000}, Row{0.0026, 1000}, Row{0.002, 10000}, Row{0.001, 10000}}) {
        SCOPED_TRACE(r.scale);
        EXPECT_EQ(RulerLayout::bandSpacing(r.scale), r.spacing);
        const double extent = 3840 / r.scale;
        const RulerLayout l = RulerLayout::at(r.scale, -extent, extent);
        EXPECT_EQ(l.spacing, r.spacing);
        EXPECT_LE(l.marksBefore, RulerLayout::kMaxMarks);
        EXPECT_LE(l.marksAfter, RulerLayout::kMaxMarks);
        EXPECT_GT(l.marksAfter, 0);
        // Every mark inside the view is kept.
        EXPECT_GE(l.marksAfter * double(l.spacing), std::min(1920 / r.scale, 400.0 * l.spacing) - l.spacing);
    }
    // The marks reach the ends: the last lies inside, the next outside.
    const RulerLayout l = RulerLayout::at(1.0, -95, 1000);
    EXPECT_EQ(l.marksBefore, 9);
    EXPECT_EQ(l.marksAfter, 99);
    const RulerLayout none = RulerLayout::at(1.0, -5, 10);
    EXPECT_EQ(none.marksBefore, 0);
    EXPECT_EQ(none.marksAfter, 0);
}
