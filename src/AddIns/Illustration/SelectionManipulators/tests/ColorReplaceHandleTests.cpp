// The colour-replace widget's hue-range triangles and close button, driven by
// mouse events over a fake widget with one setter per side.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/Illustration/SelectionManipulators/ColorReplaceHandles.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "UICommands/UIFunctions.h"

namespace epIllustration {
using krLinear::Point;

namespace {

// Drives the triangles and the close button by calling manipEvent directly, so a test need not hit
// the drawn shape. TriangleBench puts one triangle per bound over a fake widget; a drag changes
// the range in the fake setter of the wheel's side, and the tests compare it with a step worked
// out through the krUI angle functions. Tests that change the range, the enabled flag or the
// current side by hand call view.update() before they look at the drawing. Visibility follows the
// mode signal instead.
struct FakeSetter : ColorReplaceRangeSetter {
    float low = 100.0f, high = 140.0f;
    bool enabled = true;
    // Counts the writes, so a refused drag can be told from one that wrote the old values back.
    int sets = 0;
    void getHueRange(float& l, float& h) const override { l = low, h = high; }
    void setHueRange(float l, float h) override { low = l, high = h, ++sets; }
    bool isEnabled() const override { return enabled; }
};

// The wheel's side stays fixed while the widget's current side can be switched away from it, which
// is how a triangle gets drawn as not current.
struct FakeWheel : ColorReplaceWheel {
    EColorReplaceSourceTarget side = eColorReplaceTarget;
    EColorReplaceSourceTarget getSourceTarget() const override { return side; }
};

struct FakeWidget : ColorReplaceHandleOwner {
    Point centre{50.0, 20.0, 0.0};
    // Indexed by the side's enum value, as tolerance is, so the two sides must have the values 0
    // and 1.
    FakeSetter setters[2];
    bool tolerance[2] = {true, true};
    EColorReplaceSourceTarget current = eColorReplaceTarget;
    krRTB::SignalArg<int> mode;
    krRTB::SignalVoid close;
    Point getPosition() const override { return centre; }
    ColorReplaceRangeSetter* getSetter(EColorReplaceSourceTarget s) override { return &setters[s]; }
    bool isToleranceEnabled(EColorReplaceSourceTarget s) const override { return tolerance[s]; }
    EColorReplaceSourceTarget getSourceTarget() const override { return current; }
    void setSourceTarget(EColorReplaceSourceTarget s) override { current = s; }
    krRTB::SignalArg<int>& modeChangedSignal() override { return mode; }
    krRTB::SignalVoid& closeRequestSignal() override { return close; }
};

// Each TriangleBench calls this, but the resource manager is shared by the whole process, so the
// colours are added once. Finding a node is not enough to stop: the colour itself must be on it.
void declareManipColours()
{
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    const krString::CString group("ui|epCommonModel|GeometryResourceManip");
    epSupport::ResourceNode* node = r.findClosestNode(group);
    if (node && node->findColor(krString::CString("manip-normal")))
        return;
    node = r.createNode(group);
    node->addType(krString::CString("manip-normal"), new epSupport::ResourceColor(0.2f, 0.4f, 0.6f, 1.0f));
    node->addType(krString::CString("manip-active"), new epSupport::ResourceColor(1, 1, 0, 1));
    node->addType(krString::CString("manip-passive"), new epSupport::ResourceColor(0, 1, 1, 1));
}

// A triangle on the target wheel, ring radius 40 px, under the view's root.
struct TriangleBench {
    handletest::View view;
    FakeWidget widget;
    FakeWheel wheel;
    kr::Reference<TriangleDragManip> high, low;
    explicit TriangleBench(double zoom = 1.0) : view(zoom)
    {
        declareManipColours();
        // The last argument picks the bound that the triangle stands for: 1 for the high one, -1
        // for the low one.
        high = new TriangleDragManip(&widget, &wheel, 40.0f, 1);
        low = new TriangleDragManip(&widget, &wheel, 40.0f, -1);
        view.root->addChild(high);
        view.root->addChild(low);
        view.update();
    }
    FakeSetter& target() { return widget.setters[eColorReplaceTarget]; }
    // A point on the ring at the given angle, radians, about the centre.
    Point onRing(double angle, double radius = 40.0) const
    {
        return Point(widget.centre[0] + radius * std::cos(angle), widget.centre[1] + radius * std::sin(angle), 0.0);
    }
    // Sends a press, one move and a release. The move leaves the ring for radius 25, so a result
    // that depended on the distance from the centre would differ from the expected one, which uses
    // the angle alone. The release repeats the move's place and must add no second write.
    void drag(TriangleDragManip* t, double fromAngle, double toAngle)
    {
        const krLinear::AffineMatrix id(1.0);
        krUI::MouseEvent press = view.at(onRing(fromAngle), 1, 1);
        t->manipEvent(view, press, id);
        krUI::MouseEvent move = view.at(onRing(toAngle, 25.0), 0, 1);
        t->manipEvent(view, move, id);
        krUI::MouseEvent release = view.at(onRing(toAngle, 25.0), 1, 0);
        t->manipEvent(view, release, id);
    }
};

// Goes through the wheel's own angle mapping both ways, so the expected step does not assume how
// hue runs around the wheel.
float hueAt(float hue, double turn)
{
    return static_cast<float>(
        krUI::getHueFromAngle(static_cast<float>(krUI::getAngleFromHue(hue)) + static_cast<float>(turn)));
}

// Mesh vertices are relative to the widget's centre, so their length is a ring radius in canvas
// units.
double radiusOf(const krGeom::MeshVertex& v)
{
    return std::hypot(v.x, v.y);
}

} // namespace

TEST(HueRangeTriangles, EitherBoundWidensOrNarrowsTheRangeAboutItsMiddle)
{
    for (int bound : {1, -1}) {
        for (double turn : {0.1, -0.1}) {
            TriangleBench b;
            TriangleDragManip* t = bound > 0 ? b.high.get() : b.low.get();
            // Copied before the drag, which overwrites the setter's values.
            const float low = b.target().low, high = b.target().high;
            const double at = krUI::getAngleFromHue(bound > 0 ? high : low);
            b.drag(t, at, at + turn);
            // The step is measured at the other bound's place on the wheel.
            const float d = bound > 0 ? hueAt(low, turn) - low : hueAt(high, turn) - high;
            // With a zero step the comparisons below would hold for a drag that did nothing.
            ASSERT_NE(d, 0.0f);
            EXPECT_EQ(b.target().sets, 1) << bound << " " << turn;
            if (bound > 0) {
                EXPECT_FLOAT_EQ(b.target().low, low - d);
                EXPECT_FLOAT_EQ(b.target().high, high + d);
            } else {
                EXPECT_FLOAT_EQ(b.target().low, low + d);
                EXPECT_FLOAT_EQ(b.target().high, high - d);
            }
            // The bounds move by equal steps in opposite directions, so their sum stays at 240.
            // With d = 6 the high triangle turns 100 to 140 into 94 to 146, and the low one turns
            // it into 106 to 134.
            EXPECT_FLOAT_EQ(b.target().low + b.target().high, low + high);
            EXPECT_EQ(b.widget.current, eColorReplaceTarget);
            EXPECT_EQ(b.widget.setters[eColorReplaceSource].sets, 0);
        }
    }
}

TEST(HueRangeTriangles, ACounterClockwiseDragOfTheHighBoundRaisesItAndLowersTheLowOne)
{
    TriangleBench b;
    const double at = krUI::getAngleFromHue(b.target().high);
    b.drag(b.high.get(), at, at + 0.1);
    // The direction of the wheel is asked of krUI rather than assumed. If hue fell with a growing
    // angle, both comparisons below would expect false.
    const bool ccwRaisesHue = krUI::getHueFromAngle(1.0) > krUI::getHueFromAngle(0.9);
    EXPECT_EQ(b.target().high > 140.0f, ccwRaisesHue);
    EXPECT_EQ(b.target().low < 100.0f, ccwRaisesHue);
}

TEST(HueRangeTriangles, ARangeOfAFullTurnOrAReversedOneIsRefused)
{
    struct Case {
        float low, high;
        int bound;
        double turn;
    };
    // Widening a 350-degree range by a radian, or narrowing a 10-degree one
    // past its middle.
    const Case cases[] = {{5, 355, 1, 1.0}, {5, 355, 1, -1.0}, {175, 185, -1, 1.0}, {175, 185, -1, -1.0}};
    // A step d changes the width by 2d. The 350-degree range reaches a full turn at d = 5, and the
    // 10-degree range closes to nothing at d = 5 the other way. Each range is dragged in both
    // directions.
    int refused = 0;
    for (const Case& c : cases) {
        TriangleBench b;
        b.target().low = c.low;
        b.target().high = c.high;
        // Lets the triangles take up the new range before the drag, as they were built over 100 to
        // 140.
        b.view.update();
        const double at = krUI::getAngleFromHue(c.bound > 0 ? c.high : c.low);
        b.drag(c.bound > 0 ? b.high.get() : b.low.get(), at, at + c.turn);
        const float d = c.bound > 0 ? hueAt(c.low, c.turn) - c.low : hueAt(c.high, c.turn) - c.high;
        const float lowNew = c.bound > 0 ? c.low - d : c.low + d;
        const float highNew = c.bound > 0 ? c.high + d : c.high - d;
        // Both limits are strict: an empty range and one of exactly 360 degrees are refused too.
        const bool valid = highNew > lowNew && highNew - lowNew < 360.0f;
        refused += !valid;
        EXPECT_EQ(b.target().sets, valid ? 1 : 0) << c.low << " " << c.turn;
        if (!valid) {
            EXPECT_EQ(b.target().low, c.low);
            EXPECT_EQ(b.target().high, c.high);
        }
    }
    // One refusal from each pair. Without this count the loop could pass with every case valid and
    // the refusal never tried.
    EXPECT_EQ(refused, 2);
}

TEST(HueRangeTriangles, WithoutAnEnabledSetterADragChangesNothing)
{
    TriangleBench b;
    b.target().enabled = false;
    b.view.update();
    const double at = krUI::getAngleFromHue(b.target().high);
    b.drag(b.high.get(), at, at + 0.3);
    EXPECT_EQ(b.target().sets, 0);
    // The band is not drawn either: the triangle has no area.
    const krGeom::MeshVertex* v = b.high->triangleItem()->mesh()->getVertices();
    // Vertices 0 and 1 are the inner and outer edge of the band, so equal radii mean that the
    // triangle has collapsed.
    EXPECT_NEAR(radiusOf(v[0]), radiusOf(v[1]), 1e-4);
}

TEST(HueRangeTriangles, TheToleranceControlShowsAndHidesThemAtAModeChange)
{
    TriangleBench b;
    // The flag is changed before the signal goes out, because the handles look it up when the mode
    // changes. No view update is needed for the result to show.
    b.widget.tolerance[eColorReplaceTarget] = false;
    b.widget.mode.emit(2);
    EXPECT_FALSE(b.high->isVisible());
    EXPECT_FALSE(b.low->isVisible());
    b.widget.tolerance[eColorReplaceTarget] = true;
    b.widget.mode.emit(1);
    EXPECT_TRUE(b.high->isVisible());
}

TEST(HueRangeTriangles, TheBandStays18PixelsAtEveryZoomAndTheMeshPointsAlongTheRing)
{
    // The ring and the band are sized in pixels, so the canvas radii shrink as the zoom grows: 31
    // and 49 at zoom 1, 7.75 and 12.25 at zoom 4, 62 and 98 at zoom 0.5.
    for (double zoom : {1.0, 4.0, 0.5}) {
        TriangleBench b(zoom);
        const krGeom::CompactMesh* mesh = b.high->triangleItem()->mesh();
        ASSERT_EQ(mesh->getNumTriangles(), 1);
        const krGeom::MeshVertex* v = mesh->getVertices();
        EXPECT_NEAR((radiusOf(v[1]) - radiusOf(v[0])) * zoom, 18.0, 1e-3) << zoom;
        EXPECT_NEAR((radiusOf(v[0]) + radiusOf(v[1])) / 2.0 * zoom, 40.0, 1e-3);
        const double phi = krUI::getAngleFromHue(140.0);
        // The remainder folds the difference into half a turn either way, since atan2 and
        // getAngleFromHue may give the same direction with whole turns between them.
        EXPECT_NEAR(std::remainder(std::atan2(v[0].y, v[0].x) - phi, 2 * M_PI), 0.0, 1e-5);
        // High bound: apex towards higher angles; low bound: lower ones.
        const double apexHigh = std::remainder(std::atan2(v[2].y, v[2].x) - phi, 2 * M_PI);
        EXPECT_GT(apexHigh, 0.0);
        const krGeom::MeshVertex* w = b.low->triangleItem()->mesh()->getVertices();
        const double phiLow = krUI::getAngleFromHue(100.0);
        EXPECT_LT(std::remainder(std::atan2(w[2].y, w[2].x) - phiLow, 2 * M_PI), 0.0);
        // Centred on the widget.
        EXPECT_EQ(b.high->triangleItem()->transform().getTranslate()[0], 50.0);
        EXPECT_EQ(b.high->triangleItem()->transform().getTranslate()[1], 20.0);
        // Putting the apex on the other side would reverse the winding if the indices stayed the
        // same, so the index order is checked for each bound.
        const krGeom::MeshTriangle& tri = mesh->getTriangles()[0];
        EXPECT_EQ(tri[0], 1);
        EXPECT_EQ(tri[1], 2);
        EXPECT_EQ(b.low->triangleItem()->mesh()->getTriangles()[0][1], 0);
    }
}

TEST(HueRangeTriangles, TheSideThatIsNotCurrentDrawsAtAlpha95)
{
    TriangleBench b;
    // Reads the colour afresh at each call; a value kept from before would miss the change made by
    // view.update().
    const auto alpha = [&] { return krUtil::Color8(b.high->triangleItem()->color())[3]; };
    EXPECT_EQ(alpha(), 255);
    b.widget.current = eColorReplaceSource;
    b.view.update();
    EXPECT_EQ(alpha(), 95);
    // Pressing a triangle makes its wheel's side current.
    krUI::MouseEvent press = b.view.at(b.onRing(0.0), 1, 1);
    // The event goes straight to the handle, so angle 0 need not lie on the triangle. The press
    // alone switches the side, before any move.
    b.high->manipEvent(b.view, press, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(b.widget.current, eColorReplaceTarget);
    krUI::MouseEvent release = b.view.at(b.onRing(0.0), 1, 0);
    b.high->manipEvent(b.view, release, krLinear::AffineMatrix(1.0));
    b.view.update();
    EXPECT_EQ(alpha(), 255);
}

TEST(CloseButton, APressRaisesTheCloseRequestOnceAndMovesOrReleasesNothing)
{
    handletest::View view;
    FakeWidget widget;
    int closes = 0;
    // The signal connects to a member function of a client object, so a local struct carries a
    // pointer to the count.
    struct Counter : krRTB::SignalClient {
        int* n;
        void hit() { ++*n; }
    } counter;
    counter.n = &closes;
    widget.close.connect(&counter, &Counter::hit);
    kr::Reference<CloseButtonManip> button(new CloseButtonManip(&widget, 60.0, M_PI / 4));
    view.root->addChild(button);
    view.update();
    const krLinear::AffineMatrix id(1.0);
    // At 60 pixels and 45 degrees the button's centre is about 42.4 units away on both axes at
    // zoom 1, so this point lies close to it.
    const Point p(widget.centre[0] + 42, widget.centre[1] + 42, 0);
    krUI::MouseEvent press = view.at(p, 1, 1), move = view.at(p, 0, 1), release = view.at(p, 1, 0);
    // The move and the release come before the press, so a request raised by either would show in
    // the count while it should still be 0. Both are still answered with true.
    EXPECT_TRUE(button->manipEvent(view, move, id));
    EXPECT_TRUE(button->manipEvent(view, release, id));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(button->manipEvent(view, press, id));
    EXPECT_EQ(closes, 1);
}

TEST(CloseButton, SitsAtItsDistanceInPixelsAtEveryZoom)
{
    for (double zoom : {1.0, 3.0}) {
        handletest::View view(zoom);
        FakeWidget widget;
        kr::Reference<CloseButtonManip> button(new CloseButtonManip(&widget, 60.0, M_PI / 2));
        view.root->addChild(button);
        view.update();
        const krGeom::CompactMesh* mesh = button->buttonItem()->mesh();
        ASSERT_NE(mesh, nullptr);
        // The mean of the vertices stands for the button's centre, relative to the widget. At an
        // angle of 90 degrees it lies at (0, 60) for zoom 1 and (0, 20) for zoom 3.
        double cx = 0, cy = 0;
        const int n = mesh->getNumVertices();
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; ++i) {
            cx += mesh->getVertices()[i].x / n;
            cy += mesh->getVertices()[i].y / n;
        }
        EXPECT_NEAR(cx * zoom, 0.0, 1e-3) << zoom;
        EXPECT_NEAR(cy * zoom, 60.0, 1e-3) << zoom;
        EXPECT_EQ(button->buttonItem()->transform().getTranslate()[0], 50.0);
    }
}

} // namespace epIllustration
