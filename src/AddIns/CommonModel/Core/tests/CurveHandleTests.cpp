// The image handles of the curve tools: pixel-sized quads at every zoom,
// grips and their signals, check marks beside an anchor with their shared
// images, polylines over a range of their points, the image rectangle of
// buttons and the delete button beside a point on a curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;
using handletest::View;
using krLinear::Point;

namespace {

// Keeps the dragged points as well as the counts, so a test can check where each drag was reported
// as well as how many there were.
struct GripLog {
    int presses = 0, releases = 0;
    std::vector<Point> drags;
    void onPress(KCurveGripManip*, CallInfo&, krUI::MouseEvent&) { ++presses; }
    void onDrag(KCurveGripManip*, const Point& p, CallInfo&, krUI::MouseEvent&) { drags.push_back(p); }
    void onRelease(KCurveGripManip*, CallInfo&, krUI::MouseEvent&) { ++releases; }
};

struct ClickLog {
    std::vector<bool> clicks;
    void on(CheckMarkManip*, bool pressed) { clicks.push_back(pressed); }
};

// Compares axis by axis with an absolute tolerance. Passing 0.0 for tol demands exact equality,
// which the tests use where a position must not have changed at all.
void expectPoint(const Point& got, const Point& want, double tol = 1e-9)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tol) << "axis " << k;
}

}  // namespace

TEST(CurveGrip, ItsImageCoversItsPixelSizeAtEveryZoomRebuiltOncePerScale)
{
    handletest::HandleImages::get();
    View view(1.0);
    kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
    // The draw item appears only once the grip is under the root and the view has been updated.
    // The pointer fetched below is kept through all the zoom steps, so the item must survive while
    // its mesh is replaced.
    view.root->addChild(grip.get());
    grip->setPosition(Point(3, 4, 0));
    view.update();
    ASSERT_EQ(view.count("added"), 1);
    DrawItem* item = grip->drawItem();
    ASSERT_NE(item, nullptr);
    expectPoint(item->transform().getTranslate(), Point(3, 4, 0));
    // grip_passive is 10 pixels wide: 10 / zoom units.
    struct Step {
        // The mesh counts are running totals over the whole table. Repeating a zoom must leave the
        // total alone, and a new zoom adds one. The widths expected are 10, 10, 2.5, 2.5 and 20
        // units.
        double zoom;
        int meshes;
    } steps[] = {{1.0, 1}, {1.0, 1}, {4.0, 2}, {4.0, 2}, {0.5, 3}};
    for (const Step& s : steps) {
        view.zoom(s.zoom);
        view.update();
        EXPECT_EQ(view.count("mesh"), s.meshes) << "zoom " << s.zoom;
        EXPECT_NEAR(handletest::meshWidth(item->mesh()), 10.0 / s.zoom, 1e-5) << "zoom " << s.zoom;
    }
    krLinear::Point at;
    ASSERT_TRUE(grip->getManipLocation(at));
    expectPoint(at, Point(3, 4, 0));
    // Within 1e-6 the grip keeps its place; beyond it moves.
    grip->setPosition(Point(3 + 5e-7, 4, 0));
    expectPoint(grip->getPosition(), Point(3, 4, 0), 0.0);
    // The offset is measured from exactly 3, because the call before it was dropped whole and did
    // not store its 5e-7. Small moves that are ignored therefore do not add up.
    grip->setPosition(Point(3 + 2e-6, 4, 0));
    EXPECT_EQ(grip->getPosition()[0], 3 + 2e-6);
}

// Events go straight to manipEvent, so nothing here depends on picking. The view runs at 2 pixels
// per unit, which makes a mix-up of pixels and canvas units show in both the widths and the
// reported points.
TEST(CurveGrip, PressDragAndReleaseAreReportedAndTheGripStaysPut)
{
    handletest::HandleImages::get();
    View view(2.0);
    kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
    view.root->addChild(grip.get());
    GripLog log;
    grip->pressSignal.connect(&log, &GripLog::onPress);
    grip->dragSignal.connect(&log, &GripLog::onDrag);
    grip->releaseSignal.connect(&log, &GripLog::onRelease);
    const krLinear::AffineMatrix id(1.0);

    // The two numbers after the point tell the events apart: 1, 1 is the press, 0, 1 the drag with
    // the button still down, and 1, 0 the release.
    krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
    EXPECT_TRUE(grip->manipEvent(view, press, id));
    EXPECT_TRUE(grip->isDragging());
    // The press changes the grip's state, and the mesh is read only after an update pass has had
    // the chance to swap the image.
    view.update();
    // The active image while dragging: grip_active, 12 pixels at 2 per unit.
    EXPECT_NEAR(handletest::meshWidth(grip->drawItem()->mesh()), 6.0, 1e-5);
    krUI::MouseEvent drag = view.at(Point(5, -2, 0), 0, 1);
    EXPECT_TRUE(grip->manipEvent(view, drag, id));
    krUI::MouseEvent release = view.at(Point(5, -2, 0), 1, 0);
    EXPECT_TRUE(grip->manipEvent(view, release, id));
    EXPECT_EQ(log.presses, 1);
    EXPECT_EQ(log.releases, 1);
    ASSERT_EQ(log.drags.size(), 1u);
    // The signal carries the point in canvas units, the same (5, -2) that was given to view.at,
    // not a pixel position at scale 2.
    expectPoint(log.drags[0], Point(5, -2, 0), 1e-9);
    EXPECT_FALSE(grip->isDragging());
    // A drag is only reported. Moving the grip is left to whoever listens, through setPosition, so
    // it is still exactly at the origin where it started.
    expectPoint(grip->getPosition(), Point(0, 0, 0), 0.0);
    view.update();
    // Back on the passive image: 10 pixels at 2 per unit give 5 units.
    EXPECT_NEAR(handletest::meshWidth(grip->drawItem()->mesh()), 5.0, 1e-5);
}

// The thirty pixels are counted along the direction and once more across it. With side false the
// mark goes to the left of the direction, with side true to the right. For direction (0, 1) the
// left is (-1, 0), so the offset is 30 * (0, 1) + 30 * (-1, 0) = (-30, 30).
TEST(CheckMark, AnAnchoredMarkSitsThirtyPixelsOffItsAnchorAtEveryZoom)
{
    handletest::HandleImages::get();
    struct Case {
        Point anchor;
        krLinear::Vector direction;
        bool side;
        // Pixels per unit: at 2.0 the same thirty pixels shrink to 15 units, so the mark looks
        // equally far from its anchor on screen.
        double zoom;
        Point want;
    } cases[] = {
        {Point(0, 0, 0), krLinear::Vector(0, 1, 0), false, 1.0, Point(-30, 30, 0)},
        {Point(0, 0, 0), krLinear::Vector(0, 1, 0), true, 1.0, Point(30, 30, 0)},
        {Point(0, 0, 0), krLinear::Vector(0, 1, 0), false, 2.0, Point(-15, 15, 0)},
        // Facing +X the mark turns with the direction; the anchor gives the depth.
        {Point(1, 2, 5), krLinear::Vector(1, 0, 0), false, 1.0, Point(31, 32, 5)},
    };
    for (const Case& c : cases) {
        View view(c.zoom);
        kr::Reference<CheckMarkManip> mark(new CheckMarkManip());
        view.root->addChild(mark.get());
        view.update();  // takes the view's scale
        mark->setPosition(c.anchor, c.direction, c.side);
        // The second pass carries the new position over to the draw item's transform and leaves
        // the mark clean, which the checks below rely on.
        view.update();
        expectPoint(mark->getPosition(), c.want, 1e-9);
        ASSERT_NE(mark->drawData().drawItem(), nullptr);
        expectPoint(mark->drawData().drawItem()->transform().getTranslate(), c.want, 1e-9);
        EXPECT_FALSE(mark->isDirty());
    }
}

// The images belong to the class and not to the single mark. Setting them through one mark changes
// the others too, and constructing a mark puts the standard set back.
TEST(CheckMark, ResourcesSetOnOneChangeAllUntilTheNextIsMade)
{
    handletest::HandleImages::get();
    // A default View has one pixel per unit, so the mesh widths below can be read directly as
    // image widths in pixels.
    View view;
    kr::Reference<CheckMarkManip> a(new CheckMarkManip());
    kr::Reference<CheckMarkManip> b(new CheckMarkManip());
    view.root->addChild(a.get());
    view.root->addChild(b.get());
    view.update();
    // check_mark_normal is 28 pixels wide, alt_normal 31.
    EXPECT_NEAR(handletest::meshWidth(b->drawData().drawItem()->mesh()), 28.0, 1e-5);
    a->setResources(handletest::cs("ui|epCommonModel|CheckMarkAlt"), handletest::cs("alt_normal"),
                    handletest::cs("alt_highlight"), handletest::cs("alt_clicked"));
    // Both marks pick up the new images in this pass, although setResources was called on only one
    // of them.
    view.update();
    EXPECT_NEAR(handletest::meshWidth(a->drawData().drawItem()->mesh()), 31.0, 1e-5);
    EXPECT_NEAR(handletest::meshWidth(b->drawData().drawItem()->mesh()), 31.0, 1e-5);
    // This mark is never added to the root. Its construction alone is enough to restore the
    // standard images for a and b.
    kr::Reference<CheckMarkManip> c(new CheckMarkManip());
    view.update();
    EXPECT_NEAR(handletest::meshWidth(b->drawData().drawItem()->mesh()), 28.0, 1e-5);
    // Index 2 is the clicked image and index 1 the highlight. Here 30 pixels shows that the
    // standard clicked image is back in use.
    EXPECT_EQ(CheckMarkManip::imageInUse(2)->xSize(), 30);
    // A name the group lacks gives no image.
    a->setResources(handletest::cs("ui|epCommonModel|CheckMarkAlt"), handletest::cs("alt_normal"),
                    handletest::cs("nothing"), handletest::cs("alt_clicked"));
    EXPECT_EQ(CheckMarkManip::imageInUse(1), nullptr);
    // Constructing one more mark restores the standard images, so the shared set is not left
    // without a highlight when the test ends.
    kr::Reference<CheckMarkManip> d(new CheckMarkManip());
}

TEST(CheckMark, PressAndReleaseAreSentAndThePressedImageShows)
{
    handletest::HandleImages::get();
    View view;
    kr::Reference<CheckMarkManip> mark(new CheckMarkManip());
    view.root->addChild(mark.get());
    view.update();
    ClickLog log;
    mark->clickedSignal.connect(&log, &ClickLog::on);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
    EXPECT_TRUE(mark->manipEvent(view, press, id));
    // check_mark_clicked, 30 pixels, on show at once.
    EXPECT_EQ(mark->drawData().getState(), 2);
    // No view.update() comes between the event and this check: the mark has to swap the mesh while
    // handling the press, unlike the grip test, which updates first.
    EXPECT_NEAR(handletest::meshWidth(mark->drawData().drawItem()->mesh()), 30.0, 1e-5);
    krUI::MouseEvent release = view.at(Point(0, 0, 0), 1, 0);
    EXPECT_TRUE(mark->manipEvent(view, release, id));
    EXPECT_EQ(mark->drawData().getState(), 0);
    // A release without a press sends nothing.
    EXPECT_TRUE(mark->manipEvent(view, release, id));
    // Three events were handled but only two were sent. The second release still returns true, so
    // being handled does not mean that listeners were told.
    EXPECT_EQ(log.clicks, (std::vector<bool>{true, false}));
}

namespace {

// Each x equals the point's index, so the x values read back from a mesh name the points that were
// drawn. The squared y keeps the points off a single straight line.
kr::vector<Point> tenPoints()
{
    kr::vector<Point> points;
    for (int i = 0; i < 10; ++i)
        points.push_back(Point(i, i * i, 0));
    return points;
}

// The raw vertices are a flat run of x, y, z triples, so vertex i has its x at 3 * i. The order is
// kept, which lets the tests check sequence as well as content.
std::vector<double> drawnX(const DrawItem* item)
{
    std::vector<double> xs;
    const krGeom::CompactMesh* mesh = item->mesh();
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        xs.push_back(mesh->getVerticesRaw()[3 * i]);
    return xs;
}

}  // namespace

TEST(PolylineDraw, ItDrawsTheRangeOfItsPoints)
{
    struct Case {
        // The end is exclusive: 2 to 5 draws points 2, 3 and 4. A range of 0, 0 stands for the
        // whole list, and an end past the list, such as 20 for ten points, is cut to its size.
        int start, end;
        std::vector<double> xs;
    } cases[] = {
        {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, 5, {2, 3, 4}},
        {0, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        View view;
        kr::Reference<PolylineDrawManip> line(new PolylineDrawManip(tenPoints(), c.start, c.end));
        view.root->addChild(line.get());
        view.update();
        ASSERT_NE(line->drawItem(), nullptr) << c.start << " " << c.end;
        EXPECT_EQ(drawnX(line->drawItem()), c.xs) << c.start << " " << c.end;
        // The points form one open strip, so the strip holds as many points as the range, with no
        // closing point added.
        EXPECT_EQ(line->drawItem()->mesh()->getNumLineStripPoints(), int32_t(c.xs.size()));
    }
}

TEST(PolylineDraw, TooFewPointsDrawNothingAndOtherSourcesDrawAlike)
{
    View view;
    // The range 0, 0 selects all points, but a single point makes no line. The manipulator then
    // has no draw item and the view receives nothing.
    kr::Reference<PolylineDrawManip> one(new PolylineDrawManip(kr::vector<Point>{Point(1, 1, 0)}, 0, 0));
    view.root->addChild(one.get());
    view.update();
    EXPECT_EQ(one->drawItem(), nullptr);
    EXPECT_EQ(view.count("added"), 0);

    kr::vector<krLinear::Point2> flat{krLinear::Point2(0, 0), krLinear::Point2(1, 2), krLinear::Point2(3, 4)};
    // The range 1 to 3 takes the second and third points, whose x values are 1 and 3.
    kr::Reference<PolylineDrawManip> two(new PolylineDrawManip(flat, 1, 3));
    cmtest::CMDoc d;
    kr::Reference<Polyline2d> poly = Polyline2d::create(flat, d.group.get(), 6);
    kr::Reference<PolylineDrawManip> three(new PolylineDrawManip(poly.get(), 0, 0));
    for (PolylineDrawManip* m : {two.get(), three.get()}) {
        EXPECT_EQ(m->getMode(), 0);
        view.root->addChild(m);
    }
    view.update();
    EXPECT_EQ(drawnX(two->drawItem()), (std::vector<double>{1, 3}));
    EXPECT_EQ(drawnX(three->drawItem()), (std::vector<double>{0, 1, 3}));
    // The manipulator built from a polyline hands back that same object, not a copy of it.
    EXPECT_EQ(three->getPolyline2d(), poly.get());
}

TEST(PolylineDraw, ThePointsOutliveTheCallersList)
{
    View view;
    kr::Reference<PolylineDrawManip> line;
    {
        // The list is freed before the first update. A manipulator that kept only a reference to
        // it would read freed memory when it builds its mesh.
        auto* points = new kr::vector<Point>(tenPoints());
        line = kr::Reference<PolylineDrawManip>(new PolylineDrawManip(*points, 2, 5));
        delete points;
    }
    view.root->addChild(line.get());
    view.update();
    ASSERT_NE(line->drawItem(), nullptr);
    EXPECT_EQ(drawnX(line->drawItem()), (std::vector<double>{2, 3, 4}));
    // New points come in through the manipulator.
    line->setPoints(kr::vector<Point>{Point(7, 0, 0), Point(8, 0, 0)});
    // The old range 2 to 5 would start behind the last of the two new points, so it is reset to
    // cover the whole list.
    line->setRange(0, 0);
    view.update();
    EXPECT_EQ(drawnX(line->drawItem()), (std::vector<double>{7, 8}));
}

TEST(PolylineDraw, ColoursFollowTheDragAndAZoomCentreKeepsItsPixelSize)
{
    View view(4.0);
    kr::Reference<PolylineDrawManip> line(new PolylineDrawManip(tenPoints(), 0, 0));
    view.root->addChild(line.get());
    const krUtil::Color normal(1, 0, 0, 1), active(0, 1, 0, 1), dragging(0, 0, 1, 1);
    line->setColor(normal, active, dragging);
    line->setLineWidth(2.5f);
    line->setZoomCenter(krLinear::Point2(1, 1));
    view.update();
    DrawItem* item = line->drawItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->color(), normal);
    EXPECT_EQ(item->lineWeight(), 2.5f);
    // Scaled by 1 / 4 about (1, 1): (5, 1) is drawn at (2, 1).
    Point p;
    // preMult writes the transformed point into its first argument. In x the result is 1 + (5 - 1)
    // / 4 = 2, while y lies on the centre and stays at 1.
    item->transform().preMult(p, Point(5, 1, 0));
    expectPoint(p, Point(2, 1, 0), 1e-12);
    // The handle-event flag rebuilds on every pass.
    line->setHandleEvent(true);
    line->setDragging(true);
    view.update();
    // The item pointer from the first pass is still used here, so the rebuild must recolour the
    // existing item and not make another.
    EXPECT_EQ(item->color(), dragging);
    // Press and release report the canvas point.
    struct Log {
        std::vector<Point> at;
        void on(PolylineDrawManip*, const Point& p) { at.push_back(p); }
    } log;
    line->pressSignal.connect(&log, &Log::on);
    line->releaseSignal.connect(&log, &Log::on);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = view.at(Point(3, 2, 0), 1, 1);
    EXPECT_TRUE(line->manipEvent(view, press, id));
    krUI::MouseEvent release = view.at(Point(4, 2, 0), 1, 0);
    EXPECT_TRUE(line->manipEvent(view, release, id));
    ASSERT_EQ(log.at.size(), 2u);
    expectPoint(log.at[0], Point(3, 2, 0), 1e-9);
    expectPoint(log.at[1], Point(4, 2, 0), 1e-9);
    // The flag was also set by hand above, and the release clears it all the same.
    EXPECT_FALSE(line->isDragging());
}

// getSize(h, w) fills the height first, while the getSize() that returns a value has the width at
// index 0. For the 12 by 8 image at scale 2 these are h = 4 and w = 6.
TEST(ImageRectangle, ItsSizeIsThePixelSizeOverTheScaleHeightFirst)
{
    handletest::HandleImages::get();
    View view(2.0);
    kr::Reference<KCurveGripManip> owner(new KCurveGripManip());
    kr::Reference<Manipulator2DAffordance> a(new Manipulator2DAffordance(owner.get()));
    krImage::Image* img = Resources::getInstance().getImage(handletest::cs("ui|epCommonModel|CurveManip"),
                                                           handletest::cs("grip_active"));
    ASSERT_NE(img, nullptr);  // 12 by 8
    // The image is stored for state 3 while the rectangle is still in state 0, so the size stays
    // zero until the state is changed.
    a->setImage(3, img);
    double h = 0, w = 0;
    a->getSize(h, w);
    EXPECT_EQ(h, 0.0);  // state 0 has no image
    a->setState(3);
    UpdateContext context(view);
    // This pass gives the rectangle the view's scale and its draw item. The sizes in units and the
    // mesh are read only after it.
    a->handleUpdate(context);
    a->getSize(h, w);
    EXPECT_DOUBLE_EQ(h, 4.0);
    EXPECT_DOUBLE_EQ(w, 6.0);
    EXPECT_DOUBLE_EQ(a->getSize()[0], 6.0);
    EXPECT_NEAR(handletest::meshWidth(a->getDrawItem()->mesh()), 6.0, 1e-6);
    EXPECT_EQ(a->getDrawItem()->image(), img);
    // Offset, then the turn, then onto the projected point.
    a->updatePosition(10, 20, krLinear::Vector2(1, 2));
    expectPoint(a->getTransformation().getTranslate(), Point(11, 22, 0));
    krLinear::Point projected;
    view.camera.project(Point(5, 5, 0), projected);
    // The quarter turn takes the offset (3, 0) to (0, 3), which is then added to the projected
    // point. Turning after the translation would swing the projected point itself around the
    // origin.
    a->updatePosition(view.camera, Point(5, 5, 0), krLinear::Vector2(3, 0), M_PI / 2);
    Point q;
    // The image of the local origin shows offset, turn and translation together in one point.
    a->getTransformation().preMult(q, Point(0, 0, 0));
    expectPoint(q, Point(projected[0], projected[1] + 3, 0), 1e-9);
}

namespace {

// A point handle that reports its own location, as the point handles do.
class AnchorManip : public Manipulator {
public:
    Point at{0, 0, 0};
    bool getManipLocation(Point& out) const override
    {
        out = at;
        return true;
    }
};

// A straight curve from `from` to `to`.
kr::Reference<NurbsCurve> lineCurve(epKernel::Group* group, const Point& from, const Point& to)
{
    // A ready two-point line whose control points are overwritten. modified() follows the direct
    // writes and comes before the curve is created from the spline. A null group gives a curve
    // that no group holds.
    krNUX::nuxCompactSpline s = cmtest::xLine();
    for (int k = 0; k < 3; ++k) {
        s.CV(0)[k] = from[k];
        s.CV(1)[k] = to[k];
    }
    s.modified();
    return NurbsCurve::create(s, group, 6);
}

// The centre of the button's quad, in world units from the point.
Point quadCentre(const DrawItem* item)
{
    const krGeom::CompactMesh* m = item->mesh();
    // Averages the mesh's own vertices without applying the item's transform, so the result is the
    // offset from the point and not a place on the canvas.
    double c[3] = {0, 0, 0};
    for (int32_t i = 0; i < m->getNumVertices(); ++i)
        for (int k = 0; k < 3; ++k)
            c[k] += m->getVerticesRaw()[3 * i + k] / m->getNumVertices();
    return Point(c[0], c[1], c[2]);
}

// Sends a shape notification without changing the curve, so a test can see whether a listener
// still reacts to that curve.
void shapeChanged(NurbsCurve* curve)
{
    epKernel::EntityModification m(curve, epKernel::Entity::eShape);
    curve->getSignal().emit(m);
}

}  // namespace

TEST(DeleteButton, ItLiesAcrossTheCurveOnTheChosenSideAtAConstantPixelSize)
{
    handletest::HandleImages::get();
    cmtest::CMDoc d;
    kr::Reference<NurbsCurve> curve = lineCurve(d.group.get(), Point(0, 0, 0), Point(4, 0, 0));
    View view(1.0);
    kr::Reference<AnchorManip> point(new AnchorManip());
    point->at = Point(2, 0, 0);
    kr::Reference<DeleteHandleManip> button(new DeleteHandleManip(curve.get(), point.get()));
    view.root->addChild(point.get());
    view.root->addChild(button.get());
    view.update();
    DrawItem* item = button->interaction().getDrawItem();
    ASSERT_NE(item, nullptr);
    // The transform carries only the point's location. The offset across the curve is built into
    // the mesh, which is why quadCentre is checked separately.
    expectPoint(item->transform().getTranslate(), Point(2, 0, 0));
    // "delete" is 25 by 8 pixels; 6 pixels off the point plus half its height.
    const Point right = quadCentre(item);
    EXPECT_NEAR(right[0], 0.0, 1e-5);
    // The curve runs along +X, so its right side is -Y: the offset is -(6 + 8 / 2) = -10. The left
    // side gives +10, and at zoom 4 this becomes 10 / 4 = 2.5.
    EXPECT_NEAR(right[1], -10.0, 1e-5);
    EXPECT_NEAR(handletest::meshWidth(item->mesh()), 25.0, 1e-5);
    button->setLeftHand(true);
    view.update();
    EXPECT_NEAR(quadCentre(item)[1], 10.0, 1e-5);
    view.zoom(4.0);
    view.update();
    EXPECT_NEAR(quadCentre(item)[1], 2.5, 1e-5);
    EXPECT_NEAR(handletest::meshWidth(item->mesh()), 25.0 / 4.0, 1e-5);
    button->setIsHidden(true);
    view.update();
    // Hiding collapses the quad to zero width but keeps the draw item, so the pointer taken
    // earlier can still be read.
    EXPECT_NEAR(handletest::meshWidth(item->mesh()), 0.0, 1e-6);
}

TEST(DeleteButton, ItFollowsTheCurveItWasLastGivenAndOutlivesIt)
{
    handletest::HandleImages::get();
    cmtest::CMDoc d;
    kr::Reference<NurbsCurve> first = lineCurve(d.group.get(), Point(0, 0, 0), Point(4, 0, 0));
    // Of no group: the test's reference is its only one.
    kr::Reference<NurbsCurve> second = lineCurve(nullptr, Point(0, 0, 0), Point(0, 4, 0));
    kr::Reference<AnchorManip> point(new AnchorManip());
    kr::Reference<DeleteHandleManip> button(new DeleteHandleManip(first.get(), point.get()));
    DeleteHandleManipInteraction& i = button->interaction();
    // The tangent is a unit vector: the curve's direction (4, 0) comes out as (1, 0). It is
    // already there after construction, without an update pass.
    expectPoint(Point(i.getTangent()[0], i.getTangent()[1], 0), Point(1, 0, 0), 1e-9);

    button->setCurve(second.get());
    expectPoint(Point(i.getTangent()[0], i.getTangent()[1], 0), Point(0, 1, 0), 1e-9);
    // Reshaped, the new curve turns the button; the old one no longer does.
    krNUX::nuxCompactSpline s = second->getSpline();
    // The edit is made on a local copy of the spline. The button can only learn of it through
    // replaceSpline, which has to make it take a new tangent.
    s.CV(1)[0] = -4;
    s.CV(1)[1] = 0;
    s.modified();
    second->replaceSpline(s);
    expectPoint(Point(i.getTangent()[0], i.getTangent()[1], 0), Point(-1, 0, 0), 1e-9);
    // The first curve still points along +X, so a button that took its tangent from it again would
    // go back to (1, 0).
    shapeChanged(first.get());
    expectPoint(Point(i.getTangent()[0], i.getTangent()[1], 0), Point(-1, 0, 0), 1e-9);

    // The curve may go before the button.
    second = kr::Reference<NurbsCurve>();
    // The button does not keep its curve alive. Once the last reference is dropped, the
    // interaction reports null and no stale pointer.
    EXPECT_EQ(i.getCurve(), nullptr);
    // Without a curve the tangent falls back to +X, so the button still has a direction to lie
    // along.
    i.updateTangent();
    expectPoint(Point(i.getTangent()[0], i.getTangent()[1], 0), Point(1, 0, 0), 1e-9);
}

TEST(Sticker, ASegmentStickerShowsTheSegmentImages)
{
    handletest::HandleImages::get();
    View view;
    kr::Reference<StickerManip> point(new StickerManip());
    kr::Reference<StickerManip> segment(new StickerManip());
    segment->setForSegment(true);
    view.root->addChild(point.get());
    view.root->addChild(segment.get());
    view.update();
    // sticker_passive is 13 pixels wide, sticker_passive_segment 16.
    EXPECT_NEAR(handletest::meshWidth(point->drawItem()->mesh()), 13.0, 1e-5);
    EXPECT_NEAR(handletest::meshWidth(segment->drawItem()->mesh()), 16.0, 1e-5);
    // Dragging selects the active segment image, 18 pixels wide, on the next pass.
    segment->setDragging(true);
    view.update();
    EXPECT_NEAR(handletest::meshWidth(segment->drawItem()->mesh()), 18.0, 1e-5);
    // The argument decides which image is returned, not the current drag: false gives the passive
    // segment image although the sticker is being dragged.
    EXPECT_EQ(segment->selectImage(false)->xSize(), 16);
}
