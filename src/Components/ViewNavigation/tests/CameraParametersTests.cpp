// Cameras: equality, pick rays, levelling, the aspect hook and the defaults
// of the settings.
#include "NavTestSupport.h"

using namespace Orbwell;
using NavTest::VectorNear;

TEST(NavCameraEqual, ToleranceIsOnTheSquaredDistance)
{
    CameraParameters a;
    // A camera equals itself by address, and a null on either side is unequal to a real camera.
    EXPECT_TRUE(CameraCheckEqual(&a, &a));
    EXPECT_FALSE(CameraCheckEqual(&a, nullptr));
    EXPECT_FALSE(CameraCheckEqual(nullptr, &a));

    // Each row changes one field of a default camera and says whether it still counts as equal.
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Row {
        const char* what;
        void (*change)(CameraParameters&);
        bool equal;
    } rows[] = {
        {"position 3e-4", [](CameraParameters& c) { c.position.x += 3e-4; }, true},
        {"position 4e-4", [](CameraParameters& c) { c.position.x += 4e-4; }, false},
        {"pivot 4e-4", [](CameraParameters& c) { c.pivot.z += 4e-4; }, false},
        {"fov 1e-7", [](CameraParameters& c) { c.fovTop += 1e-7; }, true},
        {"fov 2e-7", [](CameraParameters& c) { c.fovTop += 2e-7; }, false},
        {"autoOrthographic", [](CameraParameters& c) { c.autoOrthographic = true; }, true},
        {"projection", [](CameraParameters& c) { c.projection = Orthographic; }, false},
        {"blend 1e-12", [](CameraParameters& c) { c.projectionBlend += 1e-12; }, false},
        {"extra3 2e-7", [](CameraParameters& c) { c.extra3 += 2e-7; }, false},
    };
    // For positions the squares decide: 3e-4 gives 9e-8 and passes, 4e-4 gives 1.6e-7 and fails.
    // The blend has no such slack, since 1e-12 is enough to differ, and autoOrthographic is not
    // compared.
    for (const Row& row : rows) {
        // A fresh camera per row, so the changes do not add up.
        CameraParameters b;
        row.change(b);
        EXPECT_EQ(CameraCheckEqual(&a, &b), row.equal) << row.what;
    }
}

TEST(NavCameraDefaults, DefaultAndHomeCamera)
{
    const CameraParameters c;
    EXPECT_EQ(c.projectionBlend, -1.0);
    EXPECT_EQ(c.extra1, 1.0);
    EXPECT_EQ(c.projection, Perspective);
    CameraParameters fov;
    fov.fovLeft = 30;
    fov.fovRight = 40;
    fov.SetVerticalFOV(20);
    // With 30 on the left and 40 on the right the answer is 40, neither the sum nor the mean.
    EXPECT_EQ(fov.GetHorizontalFOV(), 40.0);
    EXPECT_EQ(fov.GetVerticalFOV(), 20.0);

    const ApplicationParameters s;
    const CameraParameters& home = s.homeCamera;
    EXPECT_EQ(home.position, Vector3(1, 1, 1));
    // Compared with exactly 0: the home camera's up vector is perpendicular to its view without
    // rounding error.
    EXPECT_EQ(home.upVector.Dot(home.target - home.position), 0.0);
    EXPECT_EQ(home.fovBottom, 45.0);
    EXPECT_EQ(s.viewportWidth, 1024);
    EXPECT_EQ(s.zoomBackDistance, Math::MAX_VALUE);
    EXPECT_EQ(s.snapOrbitThresholdH, 0.2617993877991494);
    EXPECT_EQ(ApplicationParameters::defaultSnapOrbitThresholdV, 0.2617993877991494);
    EXPECT_TRUE(s.useWorldCoordinates);
    EXPECT_EQ(s.sceneBoundingBox.GetExtent(), Vector3(1, 1, 1));
}

TEST(NavScreenRay, CentreAndCornerRays)
{
    const CameraParameters c = NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    Vector3 origin, direction;
    // Pixel (50, 40) is the middle of 100 by 80, so the ray is the view line itself. Its direction
    // is not normalized; it reaches from the camera to the target's depth, here 10 units.
    GetScreenRay(50, 40, 100, 80, c, origin, direction);
    EXPECT_TRUE(VectorNear(origin, c.position, 0));
    EXPECT_TRUE(VectorNear(direction, c.target - c.position, 1e-14));
    // Pixel (0, 0) is the bottom-left corner of the view at the target's depth.
    GetScreenRay(0, 0, 100, 80, c, origin, direction);
    // The view reaches 10 to either side at depth 10, in both directions although the viewport is
    // 100 by 80. The viewport's shape does not enter the result here.
    EXPECT_TRUE(VectorNear(direction, Vector3(-10, -10, -10), 1e-12));

    CameraParameters ortho = c;
    ortho.projection = Orthographic;
    GetScreenRay(0, 0, 100, 80, ortho, origin, direction);
    // An orthographic ray shifts its origin and keeps the view direction, where a perspective ray
    // does the reverse.
    EXPECT_TRUE(VectorNear(origin, Vector3(-10, -10, 10), 1e-12));
    EXPECT_EQ(direction, Vector3(0, 0, -10));
    // An empty viewport answers its centre ray rather than dividing by zero.
    GetScreenRay(3, 3, 0, 0, c, origin, direction);
    EXPECT_TRUE(VectorNear(direction, c.target - c.position, 1e-14));
}

TEST(NavAlignCamera, RefusesUprightLevelAndVerticalCameras)
{
    const Vector3 up(0, 1, 0);
    struct Row {
        CameraParameters camera;
        bool accepted;
    } rows[] = {
        {NavHost::MakeCamera(Vector3(0, 5, 10), Vector3(0, 0, 0), Vector3(0, 1, 0)), false},   // upright
        {NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(1, 1, 0)), false},   // level view
        {NavHost::MakeCamera(Vector3(0, 10, 0), Vector3(0, 0, 0), Vector3(0, 0, -1)), false},  // straight down
        {NavHost::MakeCamera(Vector3(0, 5, 10), Vector3(0, 0, 0), Vector3(1, 1, 0)), true},    // rolled
        {NavHost::MakeCamera(Vector3(0, 5, 10), Vector3(0, 0, 0), Vector3(1, -1, 0)), true},   // upside down
    };
    for (Row& row : rows) {
        // The function levels the camera in place, so it works on a copy and the row stays
        // available for comparison.
        CameraParameters c = row.camera;
        EXPECT_EQ(AlignCameraToUpDirection(c, up), row.accepted);
        if (!row.accepted) {
            // A refusal must leave the camera exactly as it was, not merely close to it.
            EXPECT_TRUE(NavTest::ExactlyEqual(c, row.camera));
            continue;
        }
        const Vector3 view = c.target - c.position;
        EXPECT_NEAR(c.upVector.Dot(view), 0.0, 1e-12);
        // Level: no component along the camera's right.
        EXPECT_NEAR(c.upVector.Dot(view.Cross(up)), 0.0, 1e-12);
        // Levelling keeps the side the up vector was on: the upside-down camera is levelled upside
        // down and not flipped over.
        EXPECT_EQ(c.upVector.y > 0, row.camera.upVector.y > 0);
    }
}

namespace {
// Changes h and v by different rules, so swapped arguments would show in the results. The casts
// keep the ratio from being cut to a whole number, as 100 / 80 would be.
struct HalvingAdjuster : AspectRatioAdjuster {
    int calls = 0;
    void Adjust(const CameraParameters&, int width, int height, double& h, double& v) override
    {
        ++calls;
        h *= double(width) / double(height);
        v *= 0.5;
    }
};
} // namespace

TEST(NavAspectRatio, ForwardsToTheRegisteredAdjusterOnly)
{
    const CameraParameters c;
    double h = 2, v = 3;
    // With no adjuster registered both values pass through unchanged.
    AdjustForAspectRatio(c, 200, 100, h, v);
    EXPECT_EQ(h, 2.0);
    EXPECT_EQ(v, 3.0);
    HalvingAdjuster adjuster;
    SetAspectRatioAdjuster(&adjuster);
    AdjustForAspectRatio(c, 200, 100, h, v);
    // The registration holds the address of a local. Clearing it here keeps later calls in the
    // same process from reaching a destroyed adjuster.
    SetAspectRatioAdjuster(nullptr);
    EXPECT_EQ(adjuster.calls, 1);
    // 2 times 200 / 100 gives 4, and 3 halved gives 1.5.
    EXPECT_EQ(h, 4.0);
    EXPECT_EQ(v, 1.5);
}
