// Point queries through the warp grid both ways, boundaries built from the
// sample rectangle under the remembered transform, the transform-warp
// tool's hand-over, and the undo snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/Illustration/GraphOperators/WarpEngine.h"

using epIllustration::EWarpSplines;
using epIllustration::WarpEngine;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Point2Flt;
using krLinear::Vector2;

namespace warpmaptest {

// Five vertices a side make 4 by 4 cells, numbered 0 to 3 each way. With the default rectangle a
// cell is 25 units wide, and the cell numbers expected below rest on that. The rectangle is given
// as left, top, width, height, so (50, 0, 100, 100) spans x from 50 to 150.
kr::Reference<WarpEngine> grid5(const ::Rect8f& sample = ::Rect8f(0.f, 0.f, 100.f, 100.f))
{
    kr::Reference<WarpEngine> e(new WarpEngine);
    // The order matters: the boundary splines are made from the sample rectangle, and the grid is
    // then generated from those splines.
    e->setSampleRect(sample);
    e->initSplinesWithSampleRect(0, 0);
    e->generateGrid(e->getSpline(epIllustration::eWarpSpline0), e->getSpline(epIllustration::eWarpSpline1),
                    e->getSpline(epIllustration::eWarpSpline2), e->getSpline(epIllustration::eWarpSpline3), 5, 5);
    return e;
}

TEST(WarpQueries, PositionsAndTextureCoordinatesMapBothWays)
{
    kr::Reference<WarpEngine> e = grid5();
    // On this unwarped grid u is x / 100 and v is y / 100. The cases cover a point on a cell line
    // (25, 50), both extreme corners, which must count as inside, and a point within a cell.
    struct Case {
        double x, y;
        float u, v;
    } cases[] = {{25, 50, 0.25f, 0.5f}, {0, 0, 0.f, 0.f}, {100, 100, 1.f, 1.f}, {63, 12, 0.63f, 0.12f}};
    for (const Case& c : cases) {
        float u = -1, v = -1;
        ASSERT_TRUE(e->getUVFromPoint(Point2(c.x, c.y), u, v, false)) << c.x;
        EXPECT_NEAR(u, c.u, 1e-5) << c.x << " " << c.y;
        EXPECT_NEAR(v, c.v, 1e-5) << c.x << " " << c.y;
        Point2 p;
        ASSERT_TRUE(e->getPointFromUV(c.u, c.v, p, false));
        EXPECT_NEAR(p[0], c.x, 1e-3);
        EXPECT_NEAR(p[1], c.y, 1e-3);
    }
    // The 7 is a marker: a point outside the grid must report failure and leave the caller's u
    // untouched rather than write a half-finished result.
    float u = 7, v = 7;
    EXPECT_FALSE(e->getUVFromPoint(Point2(-5, 50), u, v, false));
    EXPECT_EQ(u, 7.f);
}

TEST(WarpQueries, AnEdgePointBelongsToTheFirstCellInSearchOrder)
{
    kr::Reference<WarpEngine> e = grid5();
    float u = 0, v = 0;
    Point2Flt cell(-1.f, -1.f);
    // x = 25 is the line between columns 0 and 1, and y = 50 the line between rows 1 and 2. Both
    // neighbours contain the point, and the lower numbered one has to win on each axis.
    ASSERT_TRUE(e->getUVFromPoint(Point2(25, 50), u, v, nullptr, cell, false));
    EXPECT_EQ(cell[0], 0.f);  // column
    EXPECT_EQ(cell[1], 1.f);  // row
}

TEST(WarpQueries, TextureCoordinatesOutsideTheGridAreExtrapolatedFromTheClosestCell)
{
    kr::Reference<WarpEngine> e = grid5();
    Point2 p;
    // Unlike the query from a point, this direction succeeds outside the grid: the last cell's
    // mapping is carried on in a straight line, so u = 1.2 lands at x = 120.
    ASSERT_TRUE(e->getPointFromUV(1.2f, 0.5f, p, false));
    EXPECT_NEAR(p[0], 120.0, 1e-3);
    EXPECT_NEAR(p[1], 50.0, 1e-3);
    Point2Flt cell(0.f, 0.f);
    const Point2Flt hint(0.f, 0.f);
    // Both coordinates lie outside, on different sides. The nearest cell is column 0, row 3, and
    // its mapping extended gives -0.5 * 100 = -50 and 2.0 * 100 = 200. The hint at row 0 must not
    // decide which cell is extended.
    ASSERT_TRUE(e->getPointFromUV(-0.5f, 2.0f, p, &hint, cell, false));
    EXPECT_NEAR(p[0], -50.0, 1e-3);
    EXPECT_NEAR(p[1], 200.0, 1e-3);
    EXPECT_EQ(cell[0], 0.f);
    EXPECT_EQ(cell[1], 3.f);
}

TEST(WarpQueries, AHintFarFromTheAnswerStillFindsIt)
{
    kr::Reference<WarpEngine> e = grid5();
    // A hint is a starting cell for the search, not a limit on it. The point (85, 90) lies at 85 /
    // 25 = 3.4 and 90 / 25 = 3.6, so cell (3, 3) must be found from the opposite corner.
    const Point2Flt hint(0.f, 0.f);
    Point2Flt cell;
    float u = 0, v = 0;
    ASSERT_TRUE(e->getUVFromPoint(Point2(85, 90), u, v, &hint, cell, false));
    EXPECT_EQ(cell[0], 3.f);
    EXPECT_EQ(cell[1], 3.f);
    EXPECT_NEAR(u, 0.85f, 1e-5);
    EXPECT_NEAR(v, 0.9f, 1e-5);
    Point2 p;
    // The same for the inverse query, with a hint that is wrong on both axes: 0.1 * 4 = 0.4 gives
    // column 0 and 0.8 * 4 = 3.2 gives row 3.
    const Point2Flt farHint(3.f, 0.f);
    ASSERT_TRUE(e->getPointFromUV(0.1f, 0.8f, p, &farHint, cell, false));
    EXPECT_EQ(cell[0], 0.f);
    EXPECT_EQ(cell[1], 3.f);
    EXPECT_NEAR(p[0], 10.0, 1e-3);
    EXPECT_NEAR(p[1], 80.0, 1e-3);
}

TEST(WarpQueries, TheBiasOnlyChangesTheBiasedQueries)
{
    kr::Reference<WarpEngine> e = grid5();
    // A bias of 0.25 in u moves the middle of the texture to a quarter of the way across, so x =
    // 25 reads as u = 0.5. The v part stays at the neutral 0.5.
    e->setBias(Point2(0.25, 0.5), true);
    float u = 0, v = 0;
    ASSERT_TRUE(e->getUVFromPoint(Point2(25, 50), u, v, false));
    EXPECT_NEAR(u, 0.5f, 1e-5);
    // Passing true as the last argument leaves the bias out, so the same point gives its plain 25
    // / 100 again.
    ASSERT_TRUE(e->getUVFromPoint(Point2(25, 50), u, v, true));
    EXPECT_NEAR(u, 0.25f, 1e-5);
    Point2 p;
    // The biased inverse has to undo the biased query above: u = 0.5 leads back to x = 25, not to
    // 50.
    ASSERT_TRUE(e->getPointFromUV(0.5f, 0.5f, p, false));
    EXPECT_NEAR(p[0], 25.0, 1e-3);
}

TEST(WarpQueries, AWarpedPointFollowsTheMovedBoundary)
{
    kr::Reference<WarpEngine> e = grid5();
    // The translation moves the boundary, and update() must run before the query so that the grid
    // follows it. The point (25, 50) then comes out at (25 + 30, 50 - 10).
    e->translate(30, -10);
    e->update();
    Point2 out;
    Point2Flt cell;
    ASSERT_TRUE(e->getWarpedPoint(Point2(25, 50), out, nullptr, cell, false));
    EXPECT_NEAR(out[0], 55.0, 1e-3);
    EXPECT_NEAR(out[1], 40.0, 1e-3);
    EXPECT_EQ(e->getxformTranslation(), Point2(30, -10));
    // The pivot travels with the shape: the centre of the rectangle, (50, 50), moves by (30, -10)
    // to (80, 40).
    EXPECT_EQ(e->getPivot(), Point2(80, 40));
}

TEST(WarpBoundaries, TheRememberedTransformMovesTheSampleCorners)
{
    kr::Reference<WarpEngine> e(new WarpEngine);
    // The offset of 10 is applied before the scale of 2. The other order would give 5 * 2 + 10 =
    // 20 for the first corner instead of the 30 expected below.
    e->setXformValues(Point2(0, 0), Point2(10, 0), Vector2(2, 1), 0.0, false);
    ASSERT_TRUE(e->updateSampleRect(::Rect8f(5.f, 0.f, 10.f, 20.f)));
    kr::vector<Point>* row0 = nullptr;
    ASSERT_TRUE(e->getSplinePoints(epIllustration::eWarpSpline1, &row0));
    // A straight side is held by its two end points, here the corners at x = 5 and x = 5 + 10 =
    // 15, which become 30 and (15 + 10) * 2 = 50.
    ASSERT_EQ(row0->size(), 2);
    EXPECT_NEAR((*row0)[0][0], 30.0, 1e-12);  // (5 + 10) * 2
    EXPECT_NEAR((*row0)[0][1], 0.0, 1e-12);
    EXPECT_NEAR((*row0)[1][0], 50.0, 1e-12);
    // A quarter turn about the pivot as well.
    kr::Reference<WarpEngine> r(new WarpEngine);
    // The corner (10, 0) turned by 90 degrees must arrive at (0, 10), which also pins the
    // direction of a positive angle: from the x axis towards the y axis.
    r->setXformValues(Point2(0, 0), Point2(0, 0), Vector2(1, 1), 90.0, false);
    ASSERT_TRUE(r->updateSampleRect(::Rect8f(10.f, 0.f, 5.f, 5.f)));
    ASSERT_TRUE(r->getSplinePoints(epIllustration::eWarpSpline1, &row0));
    EXPECT_NEAR((*row0)[0][0], 0.0, 1e-9);
    EXPECT_NEAR((*row0)[0][1], 10.0, 1e-9);
}

TEST(WarpBoundaries, TheSameSampleRectangleChangesNothing)
{
    kr::Reference<WarpEngine> e = grid5();
    kr::vector<Point>* list = nullptr;
    e->getSplinePoints(epIllustration::eWarpSpline2, &list);
    // getSplinePoints hands out the engine's own list, so this extra point serves as a marker. Had
    // updateSampleRect rebuilt the sides, the list would be back at two points; a size of 3 shows
    // that an equal rectangle was ignored.
    list->push_back(Point(1, 2, 0));
    EXPECT_FALSE(e->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f)));
    EXPECT_EQ(list->size(), 3);
    // There are four sides, 0 to 3. The numbers just past either end must be refused instead of
    // indexing outside the lists.
    EXPECT_FALSE(e->getSplinePoints(EWarpSplines(4), &list));
    EXPECT_FALSE(e->getSplinePoints(EWarpSplines(-1), &list));
}

TEST(WarpBoundaries, StartingAgainFromTheSampleRectangleKeepsTwoPointsPerSide)
{
    kr::Reference<WarpEngine> e = grid5();
    // The arguments are an offset for the sample rectangle, so the boundary now runs from (10, 20)
    // to (110, 120). Old points must be replaced, not added to, or the sides would hold four.
    e->initSplinesWithSampleRect(10, 20);
    for (int i = 0; i < 4; ++i) {
        kr::vector<Point>* list = nullptr;
        ASSERT_TRUE(e->getSplinePoints(EWarpSplines(i), &list));
        EXPECT_EQ(list->size(), 2) << i;
    }
    EXPECT_TRUE(e->isValidBound());
    // A plain moved rectangle may be classed as either kind of transform; the test accepts both.
    EXPECT_TRUE(e->isPerspectiveTransform(false) || e->isAffineTransform(false));
    const ::Rect8f bound = e->getBoundRect();
    EXPECT_NEAR(bound.x(0), 10.f, 1e-4);
    EXPECT_NEAR(bound.y(0), 20.f, 1e-4);
    EXPECT_NEAR(bound.x(2), 110.f, 1e-4);
    EXPECT_NEAR(bound.y(2), 120.f, 1e-4);
}

TEST(WarpBoundaries, TheBoundSizeIsCheckedAgainstEnabledLimitsOnly)
{
    // The box is 40 wide and 300 high. A minimum width of 50 fails it while the minimum is
    // enabled, a maximum height of 200 fails it while the maximum is enabled, and limits equal to
    // the size still pass.
    kr::Reference<WarpEngine> e = grid5(::Rect8f(0.f, 0.f, 40.f, 300.f));
    struct Case {
        double minW, minH, maxW, maxH;
        bool minOn, maxOn, valid;
    } cases[] = {
        {0, 0, 10000, 10000, true, true, true}, {50, 0, 10000, 10000, true, true, false},
        {50, 0, 10000, 10000, false, true, true}, {0, 0, 100, 200, true, true, false},
        {0, 0, 100, 200, true, false, true},    {40, 300, 40, 300, true, true, true},
    };
    for (const Case& c : cases) {
        e->setBoundLimit(krLinear::Range2d(Point2(c.minW, c.minH), Point2(c.maxW, c.maxH)));
        e->setEnableBoundLimit(c.minOn, c.maxOn);
        EXPECT_EQ(e->isBoundRectSizeValid(), c.valid) << c.minW << " " << c.maxH;
    }
    // getArea gives the area of the triangle: base 10 and height 4 make 10 * 4 / 2 = 20.
    EXPECT_NEAR(WarpEngine::getArea(Point2(0, 0), Point2(10, 0), Point2(3, 4)), 20.0, 1e-12);
}

// The tool's side of an interactive warp.
class FakeTransform : public epIllustration::TransformToolView {
public:
    Point2 getPivot() const override { return pivot; }
    Vector2 getTranslation() const override { return translation; }
    double getRotation() const override { return rotation; }
    Vector2 getScale() const override { return scale; }
    bool isGlobalMode() const override { return global; }
    // The setters log their names besides storing the value, so a test can check the order in
    // which the engine calls them.
    void setTranslation(const Vector2& t) override { calls.push_back("translation"), translation = t; }
    void setPivot(const Point2& p) override { calls.push_back("pivot"), pivot = p; }
    void setScale(const Vector2& s) override { calls.push_back("scale"), scale = s; }
    void setGlobalMode(bool on) override { calls.push_back("global"), global = on; }
    void setRotation(double d) override { calls.push_back("rotation"), rotation = d; }
    Point2 pivot{0, 0};
    Vector2 translation{0, 0}, scale{1, 1};
    double rotation = 0;
    bool global = false;
    std::vector<std::string> calls;
};

class FakeWarpTool : public epIllustration::TransformWarpToolView {
public:
    // With no curve context to offer, the fake passes its shape on through getBoundarySpline
    // alone.
    epCommonModel::ConstrainedCurveContext* getBoundaryContext(EWarpSplines) override { return nullptr; }
    const krNUX::nuxCompactSpline* getBoundarySpline(EWarpSplines which) override
    {
        return int(which) >= 0 && int(which) < 4 ? &splines[which] : nullptr;
    }
    bool isValidSpline(EWarpSplines which) override { return valid && int(which) >= 0 && int(which) < 4; }
    Point2 getBias() const override { return bias; }
    epIllustration::TransformToolView* getTransformContext() override { return &transform; }
    krNUX::nuxCompactSpline splines[4];
    bool valid = true;
    // Differs from the engine's neutral (0.5, 0.5), so a test can tell whether the tool's bias was
    // taken.
    Point2 bias{0.3, 0.6};
    FakeTransform transform;
};

TEST(WarpInteraction, EndingTakesTheToolsCurvesBiasAndTransform)
{
    kr::Reference<WarpEngine> moved = grid5(::Rect8f(50.f, 0.f, 100.f, 100.f));
    FakeWarpTool tool;
    for (int i = 0; i < 4; ++i)
        tool.splines[i] = moved->getSpline(EWarpSplines(i));
    // 270 degrees comes back as -90 below: the engine stores the equivalent turn with the smaller
    // magnitude.
    tool.transform.rotation = 270.0;
    tool.transform.translation = Vector2(50, 0);
    tool.transform.scale = Vector2(1, 2);
    kr::Reference<WarpEngine> e = grid5();
    e->startInteraction(&tool);
    EXPECT_TRUE(e->isInInteraction());
    e->endInteraction(&tool);
    EXPECT_FALSE(e->isInInteraction());
    EXPECT_TRUE(e->isDirty());
    EXPECT_EQ(e->getBias(), Point2(0.3, 0.6));
    EXPECT_EQ(e->getRotation(), -90.0);
    EXPECT_EQ(e->getxformTranslation(), Point2(50, 0));
    EXPECT_EQ(e->getScale(), Vector2(1, 2));
    // Ending leaves the engine dirty, and the new curves show in queries after this update. The
    // tool's shape starts at x = 50, which is where u = 0 must now lead.
    e->update();
    Point2 p;
    ASSERT_TRUE(e->getPointFromUV(0.f, 0.f, p, true));
    EXPECT_NEAR(p[0], 50.0, 1e-3);
    FakeTransform handBack;
    e->syncXformValues(&handBack);
    // The order of the calls is part of what is checked, not just the values, and the rotation
    // handed back is the reduced one.
    EXPECT_EQ(handBack.calls, (std::vector<std::string>{"translation", "pivot", "scale", "global", "rotation"}));
    EXPECT_EQ(handBack.rotation, -90.0);
}

TEST(WarpInteraction, AnInvalidCurveOrNoToolOnlyEndsTheInteraction)
{
    kr::Reference<WarpEngine> e = grid5();
    // Clears the dirty state left by building the grid; without this the isDirty checks below
    // would say nothing about the rejected curves.
    e->update();
    FakeWarpTool tool;
    tool.valid = false;
    e->startInteraction(&tool);
    e->endInteraction(&tool);
    EXPECT_FALSE(e->isInInteraction());
    EXPECT_FALSE(e->isDirty());
    EXPECT_EQ(e->getBias(), Point2(0.5, 0.5));
    e->startInteraction(nullptr);
    e->endInteraction(nullptr);
    EXPECT_FALSE(e->isInInteraction());
    // A side number outside 0 to 3 must be ignored without marking the engine dirty.
    e->updateSplines(&tool, EWarpSplines(7));
    EXPECT_FALSE(e->isDirty());
}

// While the tool edits the shape, one grown past the largest size is
// refused for the last within it, and the tool's next shape within it is
// taken whole though it gives one side; one smaller than the least is
// taken as it lies; the end keeps the last within the largest. Outside an
// interaction (a fill's warp) a shape stays as given.
TEST(WarpInteraction, AShapePastTheLargestKeepsTheLastWithinIt)
{
    const auto boxOf = [](const ::Rect8f& sample) {
        kr::Reference<WarpEngine> e = grid5(sample);
        return e->getBoundRect();
    };
    const auto same = [](const ::Rect8f& a, const ::Rect8f& b) {
        for (int i = 0; i < 4; ++i)
            if (std::fabs(a.x(i) - b.x(i)) > 1e-4 || std::fabs(a.y(i) - b.y(i)) > 1e-4)
                return false;
        return true;
    };
    // Against the limits of 5 and 150 below, tall is too high at 200, wide fits at 120, and flat
    // is too low at 2.
    const ::Rect8f tall(0.f, 0.f, 100.f, 200.f), wide(0.f, 0.f, 100.f, 120.f), flat(0.f, 0.f, 100.f, 2.f);
    const auto give = [](FakeWarpTool& tool, const ::Rect8f& sample) {
        kr::Reference<WarpEngine> shape = grid5(sample);
        for (int i = 0; i < 4; ++i)
            tool.splines[i] = shape->getSpline(EWarpSplines(i));
    };
    const krLinear::Range2d limit(Point2(5, 5), Point2(150, 150));
    kr::Reference<WarpEngine> e = grid5();
    e->setBoundLimit(limit);
    e->update();
    const ::Rect8f atStart = e->getBoundRect();
    FakeWarpTool tool;
    e->startInteraction(&tool);
    give(tool, tall);
    for (int i = 0; i < 4; ++i)
        e->updateSplines(&tool, EWarpSplines(i));
    e->update();
    EXPECT_FALSE(e->isBoundRectTooLarge());
    EXPECT_TRUE(same(e->getBoundRect(), atStart)) << "the box past the largest was taken";
    give(tool, wide);
    // One side is handed over, yet the whole box must become the tool's. Mixing one new side with
    // three old ones would leave a boundary whose corners don't meet.
    e->updateSplines(&tool, EWarpSplines(1));
    e->update();
    EXPECT_TRUE(same(e->getBoundRect(), boxOf(wide))) << "the tool's shape was not taken whole";
    give(tool, flat);
    for (int i = 0; i < 4; ++i)
        e->updateSplines(&tool, EWarpSplines(i));
    e->update();
    EXPECT_FALSE(e->isBoundRectSizeValid());
    EXPECT_TRUE(same(e->getBoundRect(), boxOf(flat))) << "the box below the least was refused";
    // The last accepted shape is flat, so that is what must survive the end, even though it is
    // below the least size.
    give(tool, tall);
    e->endInteraction(&tool);
    e->update();
    EXPECT_TRUE(same(e->getBoundRect(), boxOf(flat))) << "the end kept the box past the largest";

    // No startInteraction here, so the limit is reported by isBoundRectTooLarge but not enforced.
    // The tool still holds the tall curves.
    kr::Reference<WarpEngine> fill = grid5();
    fill->setBoundLimit(limit);
    for (int i = 0; i < 4; ++i)
        fill->updateSplines(&tool, EWarpSplines(i));
    fill->update();
    EXPECT_TRUE(fill->isBoundRectTooLarge());
    EXPECT_TRUE(same(fill->getBoundRect(), boxOf(tall)));
}

TEST(WarpSnapshot, RestoreSwapsTheStateAndTwiceBringsItBack)
{
    kr::Reference<WarpEngine> live = grid5();
    kr::Reference<WarpEngine> snap(new WarpEngine);
    snap->cache(live.get());
    // The edit the snapshot undoes.
    live->translate(20, 5);
    live->setBias(Point2(0.2, 0.7), false);
    live->update();
    // restore exchanges the two states: live gets the one cached before the edit, and snap now
    // holds the edited one. That is why the second call below works as a redo.
    snap->restore(live.get());
    EXPECT_TRUE(live->isDirty());
    EXPECT_EQ(live->getBias(), Point2(0.5, 0.5));
    EXPECT_EQ(live->getxformTranslation(), Point2(0, 0));
    // The restored state is marked dirty, so the grid has to be updated before it is queried.
    live->update();
    Point2 p;
    ASSERT_TRUE(live->getPointFromUV(0.f, 0.f, p, true));
    EXPECT_NEAR(p[0], 0.0, 1e-3);
    snap->restore(live.get());
    EXPECT_EQ(live->getBias(), Point2(0.2, 0.7));
    EXPECT_EQ(live->getxformTranslation(), Point2(20, 5));
    live->update();
    ASSERT_TRUE(live->getPointFromUV(0.f, 0.f, p, true));
    EXPECT_NEAR(p[0], 20.0, 1e-3);
    EXPECT_NEAR(p[1], 5.0, 1e-3);
}

TEST(WarpSnapshot, ACloneCopiesTheGridButNotTheMappingSettings)
{
    kr::Reference<WarpEngine> e = grid5();
    // These three settings are moved off their defaults so that the clone's values below can show
    // they were not copied.
    e->setBias(Point2(0.3, 0.5), true);
    e->setMappingMode(WarpEngine::ePerspectiveMapping);
    e->setEnableBoundLimit(false, false);
    kr::Reference<WarpEngine> c = e->clone();
    EXPECT_EQ(c->getNumU(), 5);
    EXPECT_EQ(c->getGrid().getNumVertices(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(c->getGrid().getUVs()[i].u, e->getGrid().getUVs()[i].u) << i;
        EXPECT_EQ(c->getGrid().getVertices()[i].x, e->getGrid().getVertices()[i].x) << i;
    }
    EXPECT_EQ(c->getBias(), Point2(0.5, 0.5));
    EXPECT_EQ(c->getMappingMode(), WarpEngine::eGridMapping);
    EXPECT_TRUE(c->isMinBoundLimited());
    EXPECT_EQ(c->isDirty(), e->isDirty());
}

}  // namespace warpmaptest
