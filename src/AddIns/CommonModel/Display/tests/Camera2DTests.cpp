// The 2D camera: canvas-to-screen mapping, pivot and rotation bookkeeping,
// fitting, and the exchange with the navigation library.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Display/Camera2D.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/Camera.h"

using namespace epCommonModel;

namespace {

// Checks the 2D camera through its public calls: a test sets screen size, scale, rotation or
// pivot, then compares mapped points with positions worked out by hand or mapped before the
// change. Mapping goes from canvas to screen with toScreen and back with toImage, and turns,
// scales and mirrors about the pivot. Signal tests attach a counter first and make their changes
// afterwards, because signals sent before the connection are not counted.
constexpr double kPi = 3.141592653589793;

// Connects to four signals of one camera on construction, so the counts start at zero from that
// moment; create it before the calls to be counted.
struct SignalCount : krRTB::SignalClient {
    int changed = 0, settled = 0, started = 0, screen = 0;
    void onChanged() { ++changed; }
    void onSettled() { ++settled; }
    void onStarted() { ++started; }
    void onScreen() { ++screen; }
    explicit SignalCount(Camera2D& c)
    {
        c.changed.connect(this, &SignalCount::onChanged);
        c.viewSettled.connect(this, &SignalCount::onSettled);
        c.interactionStarted.connect(this, &SignalCount::onStarted);
        c.screenSizeChanged.connect(this, &SignalCount::onScreen);
    }
};

// The tolerance applies to each axis separately, not to the distance between the points.
void expectNear(const krLinear::Point2& a, const krLinear::Point2& b, double tol)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
}

}  // namespace

TEST(Camera2D, DefaultMapsEveryPointToItself)
{
    Camera2D c;
    for (const krLinear::Point2& p : {krLinear::Point2(0, 0), krLinear::Point2(3.5, -2), krLinear::Point2(1e4, 7)}) {
        expectNear(c.toScreen(p), p, 1e-12);
        expectNear(c.toImage(p), p, 1e-12);
    }
}

TEST(Camera2D, ScaleRotationAndMirrorActAboutThePivot)
{
    Camera2D c;
    c.setScreenSize(krLinear::Point2(200, 100));  // pivot (100, 50)
    c.setScale(2);
    // The pivot itself stays put under scale.
    expectNear(c.toScreen(krLinear::Point2(100, 50)), krLinear::Point2(100, 50), 1e-9);
    // One unit right of the pivot becomes two at scale 2, so 101 maps to 102.
    expectNear(c.toScreen(krLinear::Point2(101, 50)), krLinear::Point2(102, 50), 1e-9);
    // A quarter turn clockwise takes +x to -y on a y-up screen.
    c.setRotationInDegreesClockwise(90);
    // The offset (1, 0) doubles to (2, 0) and turns to (0, -2), giving (100, 48).
    expectNear(c.toScreen(krLinear::Point2(101, 50)), krLinear::Point2(100, 48), 1e-9);
    c.setRotationInDegreesClockwise(0);
    // The rotation is back at 0, so the mirror alone turns the offset (2, 0) into (-2, 0).
    c.setIsFlippedHorizontally(true);
    expectNear(c.toScreen(krLinear::Point2(101, 50)), krLinear::Point2(98, 50), 1e-9);
    // toImage undoes toScreen.
    c.setRotationInRadiansClockwise(0.3);
    // Scale 2, the mirror and the 0.3 turn are all in force here, so the inverse is checked for
    // the three combined.
    const krLinear::Point2 p(17, -4);
    expectNear(c.toImage(c.toScreen(p)), p, 1e-9);
}

TEST(Camera2D, PivotIsRoundedAndKeepsTheCanvasInPlace)
{
    Camera2D c;
    c.setPivot(krLinear::Point2(10.4, 10.6));
    // Each coordinate goes to the nearest whole number: 10.4 to 10 and 10.6 to 11.
    EXPECT_EQ(c.getPivot(), krLinear::Point2(10, 11));
    expectNear(c.toScreen(krLinear::Point2(5, 5)), krLinear::Point2(5, 5), 1e-9);

    c.setScale(3);
    c.setRotationInRadiansClockwise(0.7);
    const krLinear::Point2 probes[] = {krLinear::Point2(0, 0), krLinear::Point2(40, 25), krLinear::Point2(-8, 90)};
    // Screen positions under the old pivot; with scale and rotation set, moving the pivot would
    // shift them unless the camera compensates. Rounding the origin can cost half a unit on each
    // axis, sqrt(0.5) along the diagonal, or about 2.12 screen units at scale 3.
    krLinear::Point2 before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = c.toScreen(probes[i]);
    c.setPivot(krLinear::Point2(73.2, -41.9));
    EXPECT_EQ(c.getPivot(), krLinear::Point2(73, -42));
    // Up to the origin's rounding to whole canvas units, at scale 3.
    for (int i = 0; i < 3; ++i)
        expectNear(c.toScreen(probes[i]), before[i], 3 * std::sqrt(0.5) + 1e-9);
}

TEST(Camera2D, RotationStaysWithinOneTurn)
{
    // Whole turns are dropped and the sign is kept: 7 becomes about 0.717 and -7 about -0.717,
    // while a full turn becomes 0.
    const struct {
        double set, stored;
    } cases[] = {{7, 7 - 2 * kPi}, {-7, -7 + 2 * kPi}, {1, 1}, {2 * kPi, 0}};
    for (const auto& c : cases) {
        Camera2D cam;
        cam.setRotationInRadiansClockwise(c.set);
        EXPECT_NEAR(cam.getRotationInRadiansClockwise(), c.stored, 1e-12) << c.set;
    }
    Camera2D cam;
    EXPECT_TRUE(cam.isRotatedToAxes());
    // A quarter turn keeps the canvas edges parallel to the screen edges, so it counts as well as
    // 0.
    cam.setRotationInRadiansClockwise(kPi / 2);
    EXPECT_TRUE(cam.isRotatedToAxes());
    cam.setRotationInRadiansClockwise(0.1);
    EXPECT_FALSE(cam.isRotatedToAxes());
}

TEST(Camera2D, FitAllFitsTheTurnedCanvasWithinTheScaleRange)
{
    const struct {
        double bw, bh, sw, sh, degrees, scale;
    } cases[] = {
        {100, 50, 400, 400, 90, 4},    // the footprint is 50 x 100
        {100, 50, 400, 400, 0, 4},     // min(400 / 50, 400 / 100)
        {1, 1, 1000, 1000, 0, 50},     // clamped up
        {100000, 100000, 100, 100, 0, 0.05},  // clamped down
    };
    // The fit takes the smaller of the two screen-to-footprint ratios: turned by 90 degrees,
    // min(400 / 50, 400 / 100) is 4. The 1 x 1 canvas would need 1000 and is held at 50; the
    // 100000 canvas would need 0.001 and is raised to 0.05.
    for (const auto& c : cases) {
        Camera2D cam;
        SignalCount count(cam);
        cam.setBounding(krLinear::Point2(c.bw, c.bh));
        cam.setScreenSize(krLinear::Point2(c.sw, c.sh));
        cam.setRotationInDegreesClockwise(c.degrees);
        cam.fitAll();
        EXPECT_NEAR(cam.getScale(), c.scale, 1e-12) << c.bw << " x " << c.bh << " at " << c.degrees;
        EXPECT_EQ(count.settled, 2);
    }
    // Nothing to fit on an empty canvas.
    Camera2D cam;
    // The bounding was not set, so there is no size to divide by, and fitAll leaves the scale at
    // 2.
    cam.setScale(2);
    cam.fitAll();
    EXPECT_EQ(cam.getScale(), 2);
}

TEST(Camera2D, ScaleIsClampedToItsRange)
{
    Camera2D cam;
    cam.setScale(0);
    EXPECT_EQ(cam.getScale(), Camera2D::kMinScale);
    cam.setScale(1e9);
    EXPECT_EQ(cam.getScale(), Camera2D::kMaxScale);
    // The matrix stays invertible, so the screen maps back.
    cam.setScale(-3);
    expectNear(cam.toImage(cam.toScreen(krLinear::Point2(2, 3))), krLinear::Point2(2, 3), 1e-9);
}

TEST(Camera2D, IsInBoundingIncludesTheBorder)
{
    Camera2D cam;
    cam.setBounding(krLinear::Point2(100, 50));
    const struct {
        double x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {100, 50, true}, {100, 0, true}, {50, 25, true},
                 {-1, 25, false}, {101, 25, false}, {50, 51, false}, {50, -1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(cam.isInBounding(krLinear::Point2(c.x, c.y)), c.inside) << c.x << ", " << c.y;
}

TEST(Camera2D, NavigationParamsRoundTrip)
{
    Camera2D cam;
    cam.setScreenSize(krLinear::Point2(300, 200));
    cam.setScale(2.5);
    cam.setRotationInRadiansClockwise(0.4);
    krLinear::Point first, second;
    krLinear::Normal up;
    krLinear::Point2 extent;
    // The turn travels in up and the scale in extent, while the two points give a view straight
    // down the z axis.
    ASSERT_TRUE(cam.getOrbwellParams(first, second, up, extent));
    EXPECT_EQ(first[2], 0.0);
    EXPECT_EQ(second[2], -1.0);

    // The camera takes its own description back unchanged.
    Camera2D other;
    // The extent yields a scale only in relation to the screen size, so both cameras need the same
    // one for 2.5 to come back.
    other.setScreenSize(krLinear::Point2(300, 200));
    ASSERT_TRUE(other.setOrbwellParams(first, second, krLinear::Vector(up[0], up[1], up[2]), extent));
    EXPECT_NEAR(other.getScale(), 2.5, 1e-12);
    EXPECT_NEAR(other.getRotationInRadiansClockwise(), 0.4, 1e-9);

    // An eye below its target is refused and changes nothing.
    EXPECT_FALSE(other.setOrbwellParams(second, first, krLinear::Vector(0, 1, 0), krLinear::Point2(10, 10)));
    EXPECT_NEAR(other.getScale(), 2.5, 1e-12);

    // Within half a percent of the viewport is scale 1 exactly.
    Camera2D snap;
    ASSERT_TRUE(snap.setOrbwellParams(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, -1), krLinear::Vector(0, 1, 0),
                                      krLinear::Point2(100.3, 100.3)));
    // The default screen is 100 x 100, so the plain ratio would be 100 / 100.3, about 0.997; it
    // snaps to 1.
    EXPECT_EQ(snap.getScale(), 1.0);
}

TEST(Camera2D, SignalsFollowTheLifecycle)
{
    Camera2D cam;
    SignalCount count(cam);
    // A new camera has nothing pending, so update stays silent.
    cam.update();
    EXPECT_EQ(count.changed, 0);
    cam.setScreenSize(krLinear::Point2(100, 100));
    EXPECT_EQ(count.screen, 0);  // the same size
    cam.setScreenSize(krLinear::Point2(120, 80));
    cam.setScale(2);
    EXPECT_TRUE(cam.isDirty());
    // Two setters lead to one changed signal: the first update reports them together and the
    // second finds nothing new.
    cam.update();
    cam.update();
    EXPECT_EQ(count.changed, 1);
    EXPECT_EQ(count.screen, 1);

    cam.setOperationType(2);
    EXPECT_TRUE(cam.isInInteraction());
    // Going from one operation to another stays within the same interaction, so started remains 1
    // until -1 ends it.
    cam.setOperationType(3);
    EXPECT_EQ(count.started, 1);
    cam.setOperationType(-1);
    EXPECT_EQ(count.settled, 1);
    // The pivot is the middle of the 120 x 80 screen once the interaction is over.
    EXPECT_EQ(cam.getPivot(), krLinear::Point2(60, 40));
}

TEST(Camera2D, OrthographicCameraMatchesTheScreenMapping)
{
    Camera2D cam;
    cam.setScreenSize(krLinear::Point2(200, 100));
    cam.setScale(2);
    cam.setRotationInRadiansClockwise(0.25);
    krGeom::Camera camera;
    krGeom::Viewport viewport;
    // The viewport has the size of the 2D screen, so both mappings end in the same units and can
    // be compared directly.
    viewport.setSize(200, 100);
    camera.setViewport(viewport);
    cam.getCamera(camera);
    krLinear::ProjMatrix toViewport;
    camera.getWorldToViewport(toViewport);
    const krLinear::Point2 probes[] = {krLinear::Point2(0, 0), krLinear::Point2(30, 12), krLinear::Point2(-5, 70)};
    for (const krLinear::Point2& p : probes) {
        // Canvas points lie in the plane z = 0; the product is homogeneous, hence the division by
        // h[3] below.
        const krLinear::HPoint h = krLinear::Point(p[0], p[1], 0.0) * toViewport;
        const krLinear::Point2 screen = cam.toScreen(p);
        EXPECT_NEAR(h[0] / h[3], screen[0], 1e-6);
        EXPECT_NEAR(h[1] / h[3], screen[1], 1e-6);
    }
}
