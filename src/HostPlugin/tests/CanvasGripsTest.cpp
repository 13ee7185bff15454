// The canvas's grips: where they are, how the bars draw, and how dragging
// one resizes the canvas.
#include "HostPluginFixtures.h"

#include <cmath>
#include <cstdint>

namespace {

// subGetGripPoints hands back raw grip pointers that the caller has to delete. Holding them here
// frees them even when a failed ASSERT leaves the test early.
struct GripSet {
    KtDbGripDataPtrArray grips;
    ~GripSet()
    {
        for (KtDbGripData* g : grips)
            delete g;
    }
};

TEST_F(HostPluginTest, EightGripsAtCornersAndEdgeMiddles)
{
    ZKPWOrvelIllustrationEditor c;
    c.setOrientation(KtGePoint3d(1, 1, 0), KtGeVector3d(10, 0, 0), KtGeVector3d(0, 4, 0));
    // The canvas is set up at z 0 while the expected grips lie at z 5, so the points must come
    // back carried through the current UCS.
    ktedSetCurrentUCS(KtGeMatrix3d::translation(KtGeVector3d(0, 0, 5)));
    GripSet s;
    ASSERT_EQ(c.subGetGripPoints(s.grips, 1.0, 5, KtGeVector3d(0, 0, 1), 0), Ostd::eOk);
    ASSERT_EQ(s.grips.size(), 8u);
    // Corners come first, going round from the origin's upper neighbour, then the middles of the
    // edges in the same sense. With origin (1, 1) and size 10 by 4 the top edge is at y 1 + 4 = 5
    // and its middle at x 1 + 10 / 2 = 6.
    const KtGePoint3d expect[8] = {{1, 5, 5}, {11, 5, 5}, {11, 1, 5}, {1, 1, 5},
                                   {6, 5, 5}, {11, 3, 5}, {6, 1, 5}, {1, 3, 5}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.grips[i]->gripPoint(), expect[i]) << i + 1;
        // The grip number, counted from 1, travels in the appData pointer itself;
        // subMoveGripPointsAt receives the same number to know which grip is dragged. Only the
        // edge middles, numbers 5 to 8, bring their own draw function.
        EXPECT_EQ(reinterpret_cast<intptr_t>(s.grips[i]->appData()), i + 1);
        EXPECT_EQ(s.grips[i]->viewportDraw() != nullptr, i >= 4) << i + 1;
    }
}

TEST_F(HostPluginTest, EdgeBarsAreFourBySixteenPixelsAndGripEightRedrawsTheOutline)
{
    KtDbObjectId id = addCanvas(KtGePoint3d(0, 0, 0), 10, 5);
    // Half a unit per pixel, y growing down the screen: a bar of 4 by 16
    // pixels is 2 by 8 units.
    ktedTestSetViewport(1, KtGePoint3d(0, 0, 0), KtGeVector3d(0.5, 0, 0), KtGeVector3d(0, -0.5, 0));
    ZKPWOrvelIllustrationEditor* c = nullptr;
    ASSERT_EQ(ktdbOpenObject(c, id, KtDb::kForRead), Ostd::eOk);
    GripSet s;
    c->subGetGripPoints(s.grips, 1.0, 5, KtGeVector3d(0, 0, 1), 0);
    // Closed before anything is drawn: the draw functions below get the canvas's id, not this
    // pointer.
    c->close();
    struct Case {
        // The grip number, counted from 1, hence the index - 1 below.
        int index;
        // Half sizes in drawing units: 16 pixels at 0.5 units are 8 units, so 4 to each side of
        // the middle, and 4 pixels are 2 units, so 1 to each side.
        double halfWidth, halfHeight;  // along the canvas's width and height edges
        size_t drawn;
        KtDbGripOperations::DrawType state;
        uint8_t red, green, blue;
    } cases[] = {
        {5, 4, 1, 1, KtDbGripOperations::kWarmGrip, 10, 120, 255},   // long along the width edge
        {6, 1, 4, 1, KtDbGripOperations::kHoverGrip, 255, 127, 127},  // long along the height edge
        {8, 1, 4, 2, KtDbGripOperations::kHotGrip, 165, 0, 0},
    };
    for (const Case& k : cases) {
        KtDbGripData* g = s.grips[k.index - 1];
        KtGiViewportDraw vd;
        ASSERT_TRUE(g->viewportDraw()(g, &vd, id, k.state, nullptr, 5));
        ASSERT_EQ(vd.geometry().drawn.size(), k.drawn) << k.index;
        const KtGiDrawn& bar = vd.geometry().drawn[0];
        EXPECT_EQ(bar.kind, "hatch");
        EXPECT_EQ(bar.pattern, "SOLID");
        EXPECT_TRUE(bar.evaluated);
        KtCmColor want;
        want.setRGB(k.red, k.green, k.blue);
        EXPECT_TRUE(bar.color == want) << k.index;
        ASSERT_EQ(bar.points.size(), 5u);
        // The extents are compared, so the order of the bar's corners does not matter. The extreme
        // start values give way to the first point.
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (auto& p : bar.points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        EXPECT_DOUBLE_EQ((maxX - minX) / 2, k.halfWidth) << k.index;
        EXPECT_DOUBLE_EQ((maxY - minY) / 2, k.halfHeight) << k.index;
        EXPECT_DOUBLE_EQ((maxX + minX) / 2, g->gripPoint().x);
        EXPECT_DOUBLE_EQ((maxY + minY) / 2, g->gripPoint().y);
        if (k.drawn == 2) {
            const KtGiDrawn& outline = vd.geometry().drawn[1];
            EXPECT_EQ(outline.kind, "polyline");
            EXPECT_TRUE(outline.color == want);
            ASSERT_EQ(outline.points.size(), 5u);
            // The second outline point has to be the corner opposite the origin, (10, 5) for this
            // canvas.
            EXPECT_EQ(outline.points[1].x, 10);
            EXPECT_EQ(outline.points[1].y, 5);
        }
    }
    // A canvas that cannot be opened: unscaled bar, outline at the origin.
    KtGiViewportDraw vd;
    // Index 7 is grip 8, the one that adds the outline. Its return value is left unchecked; only
    // what it drew counts.
    s.grips[7]->viewportDraw()(s.grips[7], &vd, KtDbObjectId(db.get(), 0xDEAD), KtDbGripOperations::kWarmGrip,
                               nullptr, 5);
    ASSERT_EQ(vd.geometry().drawn.size(), 2u);
    for (auto& p : vd.geometry().drawn[1].points) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
}

// One drag of a canvas 10 by 5 units at the origin: the first three fields are the input, the
// others the expected result.
struct MoveCase {
    int grip;
    bool lock;
    KtGeVector3d offset;
    KtGePoint3d origin;
    double width, height;
    int pixelsX, pixelsY;
};

class GripMove : public HostPluginTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(GripMove, ResizesAboutTheOppositeSide)
{
    const MoveCase& k = GetParam();
    ZKPWOrvelIllustrationEditor c;
    c.setOrientation(KtGePoint3d(0, 0, 0), KtGeVector3d(10, 0, 0), KtGeVector3d(0, 5, 0));
    // Ten pixels per unit both ways. Without the lock the pixels follow the size, so a width of 12
    // gives 120; with it they stay at 100 by 50.
    c.setImageSize(100, 50);
    c.setIsLockRation(k.lock);
    KtDbVoidPtrArray data{reinterpret_cast<void*>(static_cast<intptr_t>(k.grip))};
    ASSERT_EQ(c.subMoveGripPointsAt(data, k.offset, 0), Ostd::eOk);
    KtGePoint3d o;
    KtGeVector3d x, y;
    c.getOrientation(o, x, y);
    EXPECT_NEAR(o.x, k.origin.x, 1e-12);
    EXPECT_NEAR(o.y, k.origin.y, 1e-12);
    EXPECT_NEAR(x.length(), k.width, 1e-12);
    EXPECT_NEAR(y.length(), k.height, 1e-12);
    EXPECT_NEAR(x.y, 0, 1e-12);  // directions kept
    EXPECT_NEAR(y.x, 0, 1e-12);
    int px = 0, py = 0;
    c.getImageSize(px, py);
    EXPECT_EQ(px, k.pixelsX);
    EXPECT_EQ(py, k.pixelsY);
}

// Grip 6 with the lock: 2 more units of width make 12, a factor of 1.2, so the height becomes 6;
// the extra unit is split between top and bottom, which puts the origin at y -0.5. Grip 5 without
// the lock ignores the x part of its offset and only adds 2 to the height. Grip 1 keeps the lower
// right corner in place, so the origin moves left by 2.
INSTANTIATE_TEST_SUITE_P(
    Grips, GripMove,
    ::testing::Values(MoveCase{2, false, {2, 1, 0}, {0, 0, 0}, 12, 6, 120, 60},
                      MoveCase{6, true, {2, 0, 0}, {0, -0.5, 0}, 12, 6, 100, 50},
                      MoveCase{5, false, {3, 2, 0}, {0, 0, 0}, 10, 7, 100, 70},
                      MoveCase{4, false, {-12, 0, 0}, {-12, 0, 0}, 22, 5, 220, 50},
                      MoveCase{1, true, {-2, 0, 0}, {-2, 0, 0}, 12, 6, 100, 50},
                      MoveCase{3, false, {0, -1, 0}, {0, -1, 0}, 10, 6, 100, 60},
                      MoveCase{7, true, {0, -1, 0}, {-1, -1, 0}, 12, 6, 100, 50},
                      MoveCase{8, false, {-4, 9, 0}, {-4, 0, 0}, 14, 5, 140, 50}));

TEST_F(HostPluginTest, GripMoveWorksInTheCurrentUcs)
{
    // A UCS turned a quarter turn: a world offset along y is along the canvas's width.
    ktedSetCurrentUCS(KtGeMatrix3d::rotation(M_PI / 2, KtGeVector3d(0, 0, 1)));
    ZKPWOrvelIllustrationEditor c;
    c.setOrientation(KtGePoint3d(0, 0, 0), KtGeVector3d(10, 0, 0), KtGeVector3d(0, 5, 0));
    c.setIsLockRation(false);
    KtDbVoidPtrArray data{reinterpret_cast<void*>(static_cast<intptr_t>(6))};
    // The offset has to be taken back through the inverse of the UCS: (0, 2, 0) becomes (2, 0, 0)
    // and the width grows to 12. Turned the other way it would be (-2, 0, 0) and leave 8.
    ASSERT_EQ(c.subMoveGripPointsAt(data, KtGeVector3d(0, 2, 0), 0), Ostd::eOk);
    KtGePoint3d o;
    KtGeVector3d x, y;
    c.getOrientation(o, x, y);
    EXPECT_NEAR(x.length(), 12, 1e-12);
    EXPECT_NEAR(y.length(), 5, 1e-12);
}

TEST_F(HostPluginTest, GripMoveOfAFlatCanvasChangesNothing)
{
    ZKPWOrvelIllustrationEditor c;
    // With no width there is no ratio to scale by, and the lock asks for one. The move still has
    // to answer eOk and leave the orientation exactly as it was.
    c.setOrientation(KtGePoint3d(1, 1, 0), KtGeVector3d(0, 0, 0), KtGeVector3d(0, 5, 0));
    c.setIsLockRation(true);
    c.setImageSize(10, 10);
    KtDbVoidPtrArray data{reinterpret_cast<void*>(static_cast<intptr_t>(2))};
    EXPECT_EQ(c.subMoveGripPointsAt(data, KtGeVector3d(3, 3, 0), 0), Ostd::eOk);
    KtGePoint3d o;
    KtGeVector3d x, y;
    c.getOrientation(o, x, y);
    EXPECT_EQ(o, KtGePoint3d(1, 1, 0));
    EXPECT_EQ(x, KtGeVector3d(0, 0, 0));
    EXPECT_EQ(y, KtGeVector3d(0, 5, 0));
    int w = 0, h = 0;
    c.getImageSize(w, h);
    EXPECT_EQ(w, 10);
}

}  // namespace
