// Screen-space values: when they count as initialised and when two are
// equal, which decides whether the layer chains hear of a new view.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"

using epIllustration::IntRect;
using epIllustration::ScreenspaceDimensions;

namespace {

// Pins down the value semantics of the screen-space dimensions through their public interface,
// without a document or a view. One rectangle given alone must yield an initialised value, and
// spoiling a single rectangle must undo that. Equality is then probed one rectangle at a time, and
// last through zoom and filter quality.
TEST(ScreenspaceDimensions, InitialisedOnlyWithEveryRectangleSet)
{
    EXPECT_FALSE(ScreenspaceDimensions().isInitialized());
    const ScreenspaceDimensions one(IntRect(0, 0, 640, 480));
    EXPECT_TRUE(one.isInitialized());
    EXPECT_EQ(one.zoom(), 1.0f);
    EXPECT_EQ(one.filterQuality(), ScreenspaceDimensions::eMedium);
    ScreenspaceDimensions partly = one;
    // One negative extent is enough to unset a rectangle, even though its other three numbers are
    // valid.
    partly.setCroppedZoomedRect(IntRect(3, 4, 10, -1));
    EXPECT_FALSE(partly.isInitialized());
}

TEST(ScreenspaceDimensions, EqualityTreatsUnsetRectanglesAlike)
{
    // In the first case each side is unset through a different extent, so the remaining numbers, 5
    // and 7 against 0 and 0, must not count.
    const struct {
        IntRect a, b;
        bool equal;
    } cases[] = {
        {{5, 7, -1, 10}, {0, 0, 3, -1}, true},
        {{0, 0, 3, 4}, {0, 0, 3, 4}, true},
        {{0, 0, 3, 4}, {0, 0, -1, -1}, false},
        {{0, 0, 3, 4}, {1, 0, 3, 4}, false},
        {{0, 0, 3, 4}, {0, 0, 3, 5}, false},
    };
    for (const auto& c : cases) {
        // The rectangle under test in each of the four places.
        for (int place = 0; place < 4; ++place) {
            // The other three places hold identical set rectangles, so the outcome hangs on the
            // tested place alone.
            IntRect ra[4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
            IntRect rb[4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
            ra[place] = c.a;
            rb[place] = c.b;
            const ScreenspaceDimensions a(ra[0], ra[1], ra[2], ra[3], 1.0f, ScreenspaceDimensions::eMedium);
            const ScreenspaceDimensions b(rb[0], rb[1], rb[2], rb[3], 1.0f, ScreenspaceDimensions::eMedium);
            EXPECT_EQ(a == b, c.equal) << place;
            EXPECT_EQ(a != b, !c.equal) << place;
        }
    }
}

TEST(ScreenspaceDimensions, ZoomAndQualityTakePart)
{
    const ScreenspaceDimensions base(IntRect(0, 0, 100, 100));
    ScreenspaceDimensions other = base;
    other.setZoom(2.0f);
    EXPECT_NE(base, other);
    other = base;
    other.setFilterQuality(ScreenspaceDimensions::eHigh);
    EXPECT_NE(base, other);
    ScreenspaceDimensions nan = base;
    // NaN differs from itself, so equality must compare the zoom values and take no shortcut for
    // the same object.
    nan.setZoom(std::nanf(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(ScreenspaceDimensions(), ScreenspaceDimensions());
}

}  // namespace
