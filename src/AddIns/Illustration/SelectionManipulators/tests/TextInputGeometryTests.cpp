// The input window and check mark over a canvas text, in pane pixels.
#include <gtest/gtest.h>

#include "AddIns/Illustration/SelectionManipulators/TextInputGeometry.h"

namespace epIllustration {
using krLinear::Point;
using krLinear::Point2;

namespace {

// A camera of the given zoom whose canvas origin sits at pane (ox, oy),
// canvas y upwards, pane y downwards.
CanvasToPane camera(double zoom, double ox, double oy)
{
    // The captures are copies, since the callable outlives this call. With zoom 2.5 and origin
    // (40, 400), canvas (10, 50) goes to pane (40 + 25, 400 - 125) = (65, 275).
    return [=](const Point& p) { return Point2(ox + zoom * p[0], oy - zoom * p[1]); };
}

// Corners run upper left, lower left, lower right, upper right; top is the larger y because canvas
// y points up.
struct Box {
    Point c[4];
    Box(double left, double top, double w, double h)
    {
        c[0] = Point(left, top, 0);
        c[1] = Point(left, top - h, 0);
        c[2] = Point(left + w, top - h, 0);
        c[3] = Point(left + w, top, 0);
    }
};

} // namespace

// A left edge at 20 stays put: the shift needs more than 20 pixels of room. The width is 120 + 20
// in all three cases, shifted or not.
TEST(TextInputWindow, LiesOverTheBoxAndReaches20PixelsLeftUnlessAtThePaneEdge)
{
    struct Case {
        double left;
        double windowX;
    };
    // Pane x of the box's left edge: 100, 20 and 5.
    const Case cases[] = {{100, 80}, {20, 20}, {5, 5}};
    for (const Case& k : cases) {
        const Box b(k.left, 0, 120, 40);
        const PaneRect r = textEditorRegion(b.c, camera(1.0, 0, 300));
        EXPECT_EQ(r.y, 300);
        const PaneRect w = inputWindowRect(r);
        EXPECT_EQ(w.x, k.windowX) << k.left;
        EXPECT_EQ(w.width, 140);
        EXPECT_EQ(w.height, 40);
        EXPECT_TRUE(w.contains(Point2(k.windowX, 300)));
        EXPECT_TRUE(w.contains(Point2(k.windowX + 140, 340)));
        // The far edges belong to the rectangle, so the first x outside is one pixel past the
        // width.
        EXPECT_FALSE(w.contains(Point2(k.windowX + 141, 320)));
    }
}

TEST(TextInputWindow, IsSizedThroughTheCameraNotInCanvasUnits)
{
    const Box b(10, 50, 100, 30);
    const PaneRect r = textEditorRegion(b.c, camera(2.5, 40, 400));
    EXPECT_EQ(r.x, 65);
    EXPECT_EQ(r.y, 275);
    EXPECT_EQ(r.width, 250);
    EXPECT_EQ(r.height, 75);
    // The margin is added after the zoom: 100 * 2.5 + 20, not 120 * 2.5.
    EXPECT_EQ(inputWindowRect(r).width, 270);
    EXPECT_FALSE(PaneRect().contains(Point2(0, 0)));
    EXPECT_EQ(textEditorRegion(nullptr, camera(1, 0, 0)).width, 0);
}

// The mark's y is the region's top less 32, held at 0: 33 gives 1, while 32 and 10 both give 0.
TEST(TextCheckMark, StandsRightOfTheTextAboveItOrAtTheTopAndHidesForAnEmptyText)
{
    struct Case {
        double paneTop;
        double markY;
    };
    const Case cases[] = {{100, 68}, {33, 1}, {32, 0}, {10, 0}};
    for (const Case& k : cases) {
        PaneRect region;
        region.x = 50;
        region.y = k.paneTop;
        region.width = 90;
        region.height = 40;
        // x is 50 + 80 + 2: the text's width of 80 counts, not the region's 90.
        const PaneRect m = checkMarkRect(region, 80, false, true);
        EXPECT_EQ(m.x, 132);
        EXPECT_EQ(m.y, k.markY) << k.paneTop;
        EXPECT_EQ(m.width, 30);
        EXPECT_EQ(m.height, 30);
        EXPECT_TRUE(m.contains(Point2(162, k.markY + 30)));
        EXPECT_EQ(checkMarkRect(region, 80, true, true).width, 0);
        EXPECT_EQ(checkMarkRect(region, 80, false, false).width, 0);
        EXPECT_FALSE(checkMarkRect(region, 80, true, true).contains(Point2(132, k.markY)));
    }
}

} // namespace epIllustration
