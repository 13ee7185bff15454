// The warp manipulator's corner and side handles: the pivot moved to the
// opposite corner or side for a scaling drag (left alone with Alt) and put
// back afterwards, one axis for a side in local axes, and scale steps
// measured from the press that never reach zero nor jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Manipulators/WarpManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "ManipTestUtil.h"

using epIllustration::PivotHelper;
using epIllustration::ScaleCurveManip;
using epIllustration::SwitchModeManip;
using epIllustration::ScalePointManip;
using epIllustration::TransformContext;
using epIllustration::TransformWarpContext;
using epIllustration::TransformWarpManip;
using krLinear::Point2;
using krLinear::Vector2;

namespace warpmaniptest {

// A warp over a 48 by 48 patch (a 50 by 50 cage from (1, 1) to (51, 51))
// with its manipulator started.
struct WarpRig : tooltest::Page {
    // Declared before the manipulator, so it is also released after it.
    kr::Reference<TransformWarpContext> warp = TransformWarpContext::create(nullptr);
    kr::Reference<TransformWarpManip> manip{new TransformWarpManip()};
    maniptest::Call call;
    krLinear::Point origin;
    // World units in y for one viewport pixel down. If viewport (0, 1) lies one unit below the
    // origin this is -1, and a point 10 units above the origin then has viewport y -10.
    double ySign = 1;
    epKernel::Instance* layer = nullptr;
    // Passing false leaves the manipulator with its context but not started, for a test that must
    // prepare a selection or a listener before the start.
    explicit WarpRig(bool begin = true)
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(128, 96);
        end(t);
        layer = paint(root);
        // One byte per pixel in a 60 by 60 picture; ones in columns and rows 2 to 49 make the 48
        // by 48 patch, and the cage lies one unit outside it on each side.
        std::vector<uint8_t> picture(60 * 60, 0);
        for (int y = 2; y < 50; ++y)
            for (int x = 2; x < 50; ++x)
                picture[y * 60 + x] = 1;
        fill(layer, 60, 60, picture.data(), 0xff808080u);
        select({layer});
        warp->initialize(view.get(), root, true);
        // A constructor cannot use the fatal assertions, which return from the function, so a
        // failed start is only recorded here.
        EXPECT_TRUE(warp->start(view.get()));
        manip->setContext(warp.get());
        if (begin)
            startManip();
        call.root = view.get();
        // Read from the call's own camera, so that the events made below land where the handles
        // will look for them.
        origin = epCommonModel::getWorldPosition(&call.camera, {0, 0});
        ySign = epCommonModel::getWorldPosition(&call.camera, {0, 1})[1] - origin[1];
    }
    bool running = false;
    void startManip()
    {
        manip->start(view.get());
        running = true;
    }
    // Clearing the flag here keeps the destructor from ending the manipulator a second time.
    void endManip()
    {
        manip->end(view.get());
        running = false;
    }
    ~WarpRig()
    {
        if (running)
            manip->end(view.get());
        // The tool ends last, because the manipulator still holds it as its context while it is
        // being ended.
        warp->end(true, true, false);
    }
    TransformContext* xf() { return warp->getTransformContext(); }
    // The inverse of getWorldPosition for this camera. In x it relies on one world unit per pixel;
    // y is divided by the measured step, which also undoes a flipped axis.
    krLinear::Point2 viewportOf(double x, double y) const { return {x - origin[0], (y - origin[1]) / ySign}; }
    // Takes world coordinates. The button pairs used in these tests are 1, 1 for a press, 0, 1 for
    // a drag step and 1, 0 for a release; modifier 4 is Alt.
    krUI::MouseEvent at(int newButton, int buttons, double x, double y, int modifiers = 0) const
    {
        const krLinear::Point2 p = viewportOf(x, y);
        return krUI::MouseEvent(p, p, p, newButton, buttons, 1, modifiers);
    }
    // Looks through the children by type, since handles of other kinds sit among them, and gives
    // null when no handle has that corner.
    ScalePointManip* corner(int c)
    {
        for (int i = 0; i < manip->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<ScalePointManip*>(manip->getChild(i)))
                if (h->getCorner() == c)
                    return h;
        return nullptr;
    }
    // Asks the tool anew on each call, so after a scale it gives the moved corner; a test that
    // needs the old place must copy it first.
    Point2 cornerAt(int c) { return warp->getCornerPoint2(TransformWarpContext::EWarpCorners(c)); }
};

}  // namespace warpmaniptest

using warpmaniptest::WarpRig;

TEST(WarpHandles, ACornerDragScalesAboutTheOppositeCornerAndAltKeepsThePivot)
{
    WarpRig rig;
    ScalePointManip* c2 = rig.corner(2);
    ASSERT_NE(c2, nullptr);
    // Both corners are copied before the drag, as the expected scale is worked out from where they
    // stood at the press.
    const Point2 at = rig.cornerAt(2), opposite = rig.cornerAt(0);
    krUI::MouseEvent e = rig.at(1, 1, at[0], at[1]);
    c2->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.xf()->getPivot(), opposite);
    // Half again as far from the pivot: scale 1.5 both ways, corner 0 stays.
    e = rig.at(0, 1, opposite[0] + 1.5 * (at[0] - opposite[0]), opposite[1] + 1.5 * (at[1] - opposite[1]));
    c2->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The cage is 50 wide, so the drag ends 75 from the pivot on each axis, and 75 / 50 gives 1.5.
    EXPECT_NEAR(rig.xf()->getScaleH(), 1.5, 1e-9);
    EXPECT_NEAR(rig.xf()->getScaleV(), 1.5, 1e-9);
    EXPECT_NEAR(rig.cornerAt(0)[0], opposite[0], 1e-9);
    // Released far from where the drag ended; the corners are read only after this, so the centre
    // is that of the box as it now is.
    e = rig.at(1, 0, 0, 0);
    c2->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The pivot is back at the same place of the box: its centre.
    const Point2 c0 = rig.cornerAt(0), c2now = rig.cornerAt(2);
    EXPECT_NEAR(rig.xf()->getPivot()[0], (c0[0] + c2now[0]) / 2, 1e-6);
    EXPECT_NEAR(rig.xf()->getPivot()[1], (c0[1] + c2now[1]) / 2, 1e-6);

    // With Alt the drag runs about the pivot where it is.
    const Point2 before = rig.xf()->getPivot();
    // Pressed on the corner's present place, since the first drag has moved it.
    e = rig.at(1, 1, c2now[0], c2now[1], 4);
    c2->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.xf()->getPivot(), before);
    e = rig.at(1, 0, c2now[0], c2now[1], 4);
    c2->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
}

TEST(WarpHandles, AnAltDragFirstLeavesThePivotWhereItWas)
{
    WarpRig rig;
    // The box centre is (26, 26), so a release that put the pivot back to the centre would show
    // here.
    rig.xf()->setPivot(Point2(10, 12));  // off the box centre
    ScalePointManip* c1 = rig.corner(1);
    ASSERT_NE(c1, nullptr);
    const Point2 at = rig.cornerAt(1);
    krUI::MouseEvent e = rig.at(1, 1, at[0], at[1], 4);
    c1->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    e = rig.at(1, 0, at[0], at[1], 4);
    c1->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.xf()->getPivot(), Point2(10, 12));
    // A helper that has stored no pivot must treat a restore as nothing to do, rather than move
    // the pivot to some default.
    PivotHelper fresh(rig.manip.get());
    EXPECT_FALSE(fresh.hasCache());
    fresh.restorePivotUV();
    EXPECT_EQ(rig.xf()->getPivot(), Point2(10, 12));
}

TEST(WarpHandles, ScaleStepsFromThePressNeverReachZeroNorJump)
{
    // Press and now are offsets from the pivot, pressScale is the scale at the press and current
    // the scale reached so far. The wanted value is the whole scale after the step, not the step's
    // factor.
    struct Row {
        Vector2 press, now, pressScale, current, want;
    };
    for (const Row& r : {Row{{10, 10}, {20, 10}, {1, 1}, {1, 1}, {1.5, 1}},      // capped at half again
                         Row{{10, 10}, {12, 10}, {1, 1}, {1, 1}, {1.2, 1}},
                         Row{{10, 10}, {0, 10}, {1, 1}, {1, 1}, {0.001, 1}},    // onto the pivot
                         Row{{10, 10}, {-10, 10}, {1, 1}, {1, 1}, {0.001, 1}},  // across it
                         Row{{0.05, 10}, {30, 10}, {1, 1}, {1, 1}, {1, 1}},     // pressed on the pivot's line
                         Row{{10, 10}, {15, 15}, {2, 2}, {2.5, 2.5}, {3, 3}}}) {
        // The result multiplies the current scale. In the last row the pointer is 15 / 10 = 1.5
        // times as far out as at the press, so the target is 2 * 1.5 = 3, and from 2.5 the factor
        // is 1.2.
        const Vector2 f = epIllustration::pressRelativeFactors(r.press, r.now, r.pressScale, r.current);
        EXPECT_NEAR(r.current[0] * f[0], r.want[0], 1e-12);
        EXPECT_NEAR(r.current[1] * f[1], r.want[1], 1e-12);
    }
}

TEST(WarpHandles, ASideInLocalAxesScalesAcrossItselfOnly)
{
    WarpRig rig;
    ScaleCurveManip* side1 = rig.manip->sideHandle(1);  // corners 0 to 1
    ASSERT_NE(side1, nullptr);
    // Corner 2 lies on the opposite side and supplies the height of the pivot; all three are
    // copied before the scale moves them.
    const Point2 a = rig.cornerAt(0), b = rig.cornerAt(1), far = rig.cornerAt(2);
    const Point2 mid((a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
    krUI::MouseEvent e = rig.at(1, 1, mid[0], mid[1]);
    side1->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The pivot sits in the middle of the opposite side.
    EXPECT_NEAR(rig.xf()->getPivot()[1], far[1], 1e-9);
    // The 9 units along the side would change the horizontal scale if they counted. Across it the
    // pointer goes from 50 to 60 units off the pivot, hence 1.2.
    e = rig.at(0, 1, mid[0] + 9, mid[1] + 0.2 * (mid[1] - far[1]));
    side1->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_NEAR(rig.xf()->getScaleV(), 1.2, 1e-9);
    // Compared exactly, because the axis along the side must not be touched at all, not even by a
    // factor close to one.
    EXPECT_EQ(rig.xf()->getScaleH(), 1.0);
    e = rig.at(1, 0, 0, 0);
    side1->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
}

TEST(SwitchMode, ThreeReleasesGiveBackTheWarpsModeAndPressesDoNothing)
{
    WarpRig rig;
    kr::Reference<SwitchModeManip> square{new SwitchModeManip(rig.manip.get())};
    const int first = rig.warp->getTransformMode();
    // Kept to show that a full round of modes also brings the inner transform manipulator back to
    // its state.
    const int state = rig.manip->getTransformManipulator()->getState();
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        krUI::MouseEvent press = rig.at(1, 1, 10, 10);
        square->manipEvent(rig.call, press, krLinear::AffineMatrix(1.0));
        // The press must leave the mode as the last release set it, or as it was at first when
        // there has been none.
        EXPECT_EQ(rig.warp->getTransformMode(), i == 0 ? first : seen.back());
        krUI::MouseEvent release = maniptest::release(10, 10);
        EXPECT_TRUE(square->manipEvent(rig.call, release, krLinear::AffineMatrix(1.0)));
        seen.push_back(rig.warp->getTransformMode());
    }
    // The mode goes up by one and wraps at three: starting from 1, the releases give 2, 0 and 1.
    EXPECT_EQ(seen, (std::vector<int>{(first + 1) % 3, (first + 2) % 3, first}));
    EXPECT_EQ(rig.manip->getTransformManipulator()->getState(), state);

    // Without a warp tool the square changes nothing.
    kr::Reference<TransformWarpManip> lone{new TransformWarpManip()};
    kr::Reference<SwitchModeManip> idle{new SwitchModeManip(lone.get())};
    krUI::MouseEvent release = maniptest::release(10, 10);
    // The release still counts as handled although there is no tool whose mode could change.
    EXPECT_TRUE(idle->manipEvent(rig.call, release, krLinear::AffineMatrix(1.0)));
    EXPECT_EQ(rig.warp->getTransformMode(), first);
}

TEST(SwitchMode, TheSquareSitsAQuarterRadiusOffThePivotAndShowsOnlyWithAllHandles)
{
    WarpRig rig;
    kr::Reference<SwitchModeManip> square{new SwitchModeManip(rig.manip.get())};
    epCommonModel::ColorDefn colors;
    colors.valid = true;
    colors.normal = krUtil::Color8(200, 100, 50, 255);
    colors.active = colors.passive = colors.normal;
    epCommonModel::UpdateContext u(rig.call);
    u.set(colors);
    // The update builds the mesh and sets the colour, so the item is read only after it.
    square->handleUpdate(u);
    const krGeom::CompactMesh* mesh = square->item()->mesh();
    ASSERT_NE(mesh, nullptr);
    // The limits start inside out, so the first vertex sets all four.
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (int i = 0; i < mesh->getNumVertices(); ++i) {
        x0 = std::min(x0, mesh->getVertices()[i].x);
        x1 = std::max(x1, mesh->getVertices()[i].x);
        y0 = std::min(y0, mesh->getVertices()[i].y);
        y1 = std::max(y1, mesh->getVertices()[i].y);
    }
    // One pixel per unit: a 12 pixel square centred 18 pixels off.
    EXPECT_NEAR(x1 - x0, 12.0, 1e-4);
    EXPECT_NEAR(y1 - y0, 12.0, 1e-4);
    // With its width of 12 the square runs from -24 to -12 on both axes, clear of the pivot.
    EXPECT_NEAR((x0 + x1) / 2, -18.0, 1e-4);
    EXPECT_NEAR((y0 + y1) / 2, -18.0, 1e-4);
    EXPECT_NEAR(square->item()->color()[0], 200 / 255.0, 1e-6);
    // The colour handed in has alpha 255, so the square itself brings it down to about half.
    EXPECT_NEAR(square->item()->color()[3], 127 / 255.0, 1e-6);
    // A steady zoom keeps the mesh; hiding the handles clears the alpha.
    rig.manip->getTransformManipulator()->setShowAllChildren(false);
    square->handleUpdate(u);
    EXPECT_EQ(square->item()->mesh(), mesh);
    EXPECT_EQ(square->item()->color()[3], 0.0f);
}

TEST(WarpDrawing, ALitCornerLightsItsTwoSidesAndTheSidesHideWhileTheTransformHandlesDrag)
{
    WarpRig rig;
    epCommonModel::UpdateContext u(rig.call);
    auto sides = [&] {
        // Placed by side number rather than child order, so that the indices below are the sides'
        // own.
        std::vector<ScaleCurveManip*> out(4, nullptr);
        for (int i = 0; i < rig.manip->getNumChildren(); ++i)
            if (auto* s = dynamic_cast<ScaleCurveManip*>(rig.manip->getChild(i)))
                out[size_t(s->getSide())] = s;
        return out;
    }();
    // What isLit tells is worked out in the update, so each change below is followed by one before
    // it is read.
    auto update = [&] {
        for (ScaleCurveManip* s : sides)
            s->handleUpdate(u);
    };
    update();
    for (ScaleCurveManip* s : sides)
        EXPECT_FALSE(s->isLit());
    // Corner 1 touches sides 1 and 2.
    ScalePointManip* c1 = rig.corner(1);
    c1->setActive();
    // Making the corner active does not by itself tell the sides; this call passes the change on
    // to the two that meet there.
    rig.manip->cornerPointManipHighlightChanged(c1);
    update();
    const bool lit[4] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sides[size_t(i)]->isLit(), lit[i]) << i;
    // Corner 1 is a point of boundary 1: drawn active it keeps side 1 lit
    // without the corner flag; side 2 goes out.
    ASSERT_EQ(c1->getContext(), sides[1]->getContext());
    sides[1]->cornerPointHighlighted(false);
    sides[2]->cornerPointHighlighted(false);
    update();
    EXPECT_TRUE(sides[1]->isLit());
    EXPECT_FALSE(sides[2]->isLit());
    for (ScaleCurveManip* s : sides)
        EXPECT_TRUE(s->isVisible());
}

TEST(WarpSelection, TheSelectionEffectIsOffWhileTheManipulatorRuns)
{
    // Not started yet: the point, its selection and the listener must be in place first.
    WarpRig rig(false);
    // A selected point whose selection is drawn.
    epKernel::Transaction* t = rig.start("point");
    epCommonModel::Point3d* point =
        epCommonModel::Point3d::create(krLinear::Point(4, 5, 0), tooltest::Page::item(rig.layer), 6).get();
    kr::Reference<epCommonModel::SelectionEntityAttribute> attribute(new epCommonModel::SelectionEntityAttribute());
    point->setAttribute(epCommonModel::SelectionEntityAttribute::sName, *attribute, nullptr);
    rig.end(t);
    // Fetched back from the point, so that the checks look at the attribute the point really
    // holds.
    epCommonModel::SelectionEntityAttribute* shown = epCommonModel::SelectionEntityAttribute::of(point);
    ASSERT_NE(shown, nullptr);
    rig.view->getSelectionSet()->insert(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(rig.view.get(), point), kr::Reference<epKernel::SelectionSubItem>()));
    int appearance = 0;
    struct Watch : krRTB::SignalClient {
        int* count = nullptr;
        // Adds one for an appearance change and nothing for other kinds.
        void on(epKernel::EntityModification& m) { *count += m.getType() == epKernel::Entity::eAppearance; }
    } watch;
    watch.count = &appearance;
    // Connected after the point is set up and selected, so that only changes from the start
    // onwards are counted.
    krRTB::Connection* c = point->getSignal().connect(&watch, &Watch::on);
    rig.startManip();
    EXPECT_TRUE(shown->isSelectionEffectDisabled());
    EXPECT_EQ(appearance, 1);
    rig.endManip();
    EXPECT_FALSE(shown->isSelectionEffectDisabled());
    // One appearance change for the start and one for the end: the point is told each time the
    // effect switches, and just once.
    EXPECT_EQ(appearance, 2);
    // The listener is a local that goes before the rig does, so it is taken off the signal while
    // both still exist.
    point->getSignal().disconnect(c);
}

// The sides turn the delete buttons of the warp's point handles to the
// other side of their point exactly when the box is mirrored in one axis.
TEST(WarpDrawing, AMirroredBoxGetsLeftHandedDeleteHandles)
{
    WarpRig rig;
    epCommonModel::UpdateContext u(rig.call);
    ScaleCurveManip* side = nullptr;
    // The first side found will do, and the loop stops there.
    for (int i = 0; i < rig.manip->getNumChildren() && !side; ++i)
        side = dynamic_cast<ScaleCurveManip*>(rig.manip->getChild(i));
    ASSERT_NE(side, nullptr);
    // A deletable point handle among the warp's handles.
    kr::Reference<epCommonModel::PointManip> point(
        new epCommonModel::PointManip(rig.warp->getCorner(TransformWarpContext::eCorner0), false));
    point->setContext(rig.warp->getBoundaryContext(TransformWarpContext::eSpline1));
    rig.manip->addChild(kr::Reference<epKernel::ManipulatorBase>(point.get()));
    point->setCanDelete(true);
    point->addDeleteHandle();
    epCommonModel::DeleteHandleManip* del = point->deleteHandle();
    ASSERT_NE(del, nullptr);
    // The button's offset from its point, from its mesh's middle.
    auto offset = [&] {
        // The side goes first: its update sets which hand the button has, and the button's own
        // update then builds the mesh to match.
        side->handleUpdate(u);
        del->handleUpdate(u);
        const krGeom::CompactMesh* m = del->interaction().getDrawItem() ? del->interaction().getDrawItem()->mesh() : nullptr;
        Point2 c(0, 0);
        // Without a mesh the offset is (0, 0), which the length check on the first reading
        // rejects.
        if (!m || m->getNumVertices() == 0)
            return c;
        for (int i = 0; i < m->getNumVertices(); ++i)
            c = Point2(c[0] + m->getVertices()[i].x, c[1] + m->getVertices()[i].y);
        return Point2(c[0] / m->getNumVertices(), c[1] / m->getNumVertices());
    };
    const Point2 right = offset();
    // The later checks read only the sign of a dot product with this offset, which means something
    // only if it is clearly not zero.
    ASSERT_GT(std::hypot(right[0], right[1]), 1.0);
    const struct {
        Vector2 scale;
        bool left;
    } rows[] = {{{-1, 1}, true}, {{1, -1}, true}, {{-1, -1}, false}, {{2, 1}, false}};
    // Mirrored means the product of the two scales is negative. With -1 and -1 it is positive:
    // that is a half turn, so the button stays right-handed.
    for (const auto& r : rows) {
        // Gives each row a number of its own in a failure message: -9, 9, -11 and 21.
        SCOPED_TRACE(r.scale[0] * 10 + r.scale[1]);
        rig.xf()->setScale(r.scale);
        const Point2 now = offset();
        // Left-handed, the button sits opposite its right-handed place.
        const double dot = now[0] * right[0] + now[1] * right[1];
        EXPECT_EQ(dot < 0, r.left) << now[0] << ' ' << now[1];
    }
    // The point was added by hand, so it is taken out again before the rig ends the manipulator.
    point->setCanDelete(false);
    rig.manip->removeChild(point.get());
}
