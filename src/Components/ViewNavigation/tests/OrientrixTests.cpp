// The orientation cube: size and placement, part boxes and their vertices,
// picking through the renderer's selection, clicks, drags, the rotate arrows,
// observers and the resources it takes from the renderer.
#include "NavTestSupport.h"

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/Orientrix.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"

#include <memory>
#include <string>
#include <vector>

using namespace Orbwell;
using NavTest::VectorNear;

// Opens the cube's protected operations to the tests.
class TestCube : public Orientrix {
public:
    using Orientrix::DrawOverlayPart;
    using Orientrix::GetPartBound;
    using Orientrix::GetPartVertexArray;
    using Orientrix::GetPerspectiveCamera;
    int Hovered() const { return hoveredPart; }
    int HoveredOverlay() const { return hoveredOverlayPart; }
    float Proximity() const { return proximity; }
    // Sets the hover state without any picking, so a test can act on a part without finding its
    // pixels first.
    void SetHovered(int part, int overlay)
    {
        hoveredPart = part;
        hoveredOverlayPart = overlay;
    }
    // Acts on whatever part is hovered at the time, so SetHovered or a pointer position has to
    // come before it.
    void Start() { StartTransition(); }
    void ForceFaceArrowsShown() { faceArrowsShown = true; }
};

// Writes each notification as a short text in order of arrival, so that a single comparison checks
// which events came, in which order, and that there were no others.
struct CubeLog : OrientrixObserver {
    explicit CubeLog(Orientrix* cube) : OrientrixObserver(cube) {}
    std::vector<std::string> events;
    void OnPartClicked(int part) override { events.push_back("clicked " + std::to_string(part)); }
    void OnDragStarted(int part) override { events.push_back("drag " + std::to_string(part)); }
    void OnDragEnded() override { events.push_back("drag ended"); }
    void OnLocationChanged(OrientrixParameters::Location l) override
    {
        events.push_back("location " + std::to_string(int(l)));
    }
};

// Records the view-align shots the cube starts.
class ShotRecordingCamera : public NavHost::TestCamera {
public:
    bool BeginShot(const ViewAlignShotParameters& p) override
    {
        // Stored before the base class sees it, so a shot counts as requested whatever the base
        // returns. This override hides the other BeginShot overloads of the base, and the
        // using-declaration below makes them visible again.
        alignShots.push_back(p);
        return CameraOperations::BeginShot(p);
    }
    using CameraOperations::BeginShot;
    std::vector<ViewAlignShotParameters> alignShots;
};

// Members are destroyed in reverse order, so the log and the cube go before the history, renderer
// and host that the cube points to. The log needs the cube's address and must be declared after
// it.
struct CubeFixture : ::testing::Test {
    NavHost::ManualClock clock;
    ShotRecordingCamera host;
    NavHost::RecordingRenderer renderer;
    RewindHistory history;
    TestCube cube;
    CubeLog log{&cube};

    CubeFixture()
    {
        // From +x the camera looks at the face the cube calls Front, part 1. Most tests below rely
        // on this start view.
        LookFrom(Vector3(10, 0, 0));
        history.SetOrbwell(&host);
        history.SetRenderer(&renderer);
        history.SetViewportSize(1000, 600);
        cube.SetOrbwell(&host);
        cube.SetRenderer(&renderer);
        cube.SetRewindHistory(&history);
        cube.SetViewportSize(1000, 600);
        // The observer is added after SetViewportSize has applied the default location, so tests
        // start with an empty event list.
        cube.AddObserver(&log);
    }
    ~CubeFixture() override
    {
        // A running shot is ended first, while the cube and the history it may report to still
        // exist.
        host.EndShot();
        history.ClearHistory();
        cube.Destroy();
    }
    void LookFrom(const Vector3& eye, const Vector3& up = Vector3(0, 1, 0))
    {
        host.SetHostCamera(NavHost::MakeCamera(eye, Vector3(0, 0, 0), up));
    }
    // The pointer over the centre of the cube's box, in the cube's own
    // pointer coordinates (y down from the top edge).
    void PointAtCubeCentre()
    {
        Box2 box;
        CameraParameters camera;
        cube.GetPerspectiveCamera(box, camera, Vector3(-1, 0, 0), Vector3(0, 1, 0));
        // The box has y up and the pointer has y down, hence the flip: a centre near (954, 554)
        // becomes the pointer position (954, 46), which the click and drag tests pass as literals.
        cube.SetViewportMousePosition(int(box.center.x), 600 - int(box.center.y));
    }
    void RunFrames(int n, double seconds)
    {
        for (int i = 0; i < n; ++i) {
            // Time has to advance before the frame runs; a shot gets its progress from this clock,
            // which does not move by itself.
            clock.Advance(seconds);
            host.PerformOperations();
        }
    }
};

// 102 is 0.17 of 600. At the same share a side of 150 would give 25 and one of 2000 would give
// 340, so these rows hit the lower bound of 35 and the upper one of 120. The fixed sizes ignore
// the viewport, even one smaller than the cube.
TEST(OrientrixSize, AutomaticFollowsTheViewportWithinItsBounds)
{
    struct Case {
        OrientrixParameters::Size size;
        int width, height, expected;
    } cases[] = {
        {OrientrixParameters::Automatic, 1000, 600, 102},
        {OrientrixParameters::Automatic, 150, 150, 35},
        {OrientrixParameters::Automatic, 2000, 2000, 120},
        {OrientrixParameters::Large, 100, 100, 170},
        {OrientrixParameters::Tiny, 1000, 1000, 35},
        {OrientrixParameters::Small, 1000, 1000, 70},
        {OrientrixParameters::Normal, 10, 10, 120},
    };
    for (const Case& c : cases) {
        Orientrix cube;
        // The size mode is set before SetViewportSize, since that call works out the screen size.
        cube.GetParameters().size = c.size;
        cube.SetViewportSize(c.width, c.height);
        EXPECT_EQ(cube.GetScreenSize(), c.expected) << c.width << "x" << c.height;
    }
    // An unknown size mode leaves the size as it was.
    Orientrix cube;
    cube.SetViewportSize(1000, 600);
    cube.GetParameters().size = static_cast<OrientrixParameters::Size>(9);
    cube.SetViewportSize(2000, 2000);
    EXPECT_EQ(cube.GetScreenSize(), 102);
}

TEST(OrientrixParts, DirectionsAndNamesFollowTheTable)
{
    Orientrix cube;
    EXPECT_EQ(cube.GetGeometryPartIndex(Vector3(1, 1, 1)), 25);
    EXPECT_EQ(cube.GetGeometryPartIndex(Vector3(1, 0, 0)), 1);
    EXPECT_EQ(cube.GetGeometryPartIndex(Vector3(0, -1, -1)), 10);
    // The table keeps corners unnormalised.
    EXPECT_EQ(cube.GetGeometryPartIndex(NavTest::Unit(Vector3(1, 1, 1))), -1);
    // A cube has 6 faces, 12 edges and 8 corners, so valid parts are 0 to 25. The indices 26 and
    // -1 lie just outside and give the zero vector.
    EXPECT_TRUE(VectorNear(cube.GetGeometryPartDirection(18), Vector3(-1, -1, -1), 0));
    EXPECT_TRUE(VectorNear(cube.GetGeometryPartDirection(26), Vector3(), 0));
    EXPECT_TRUE(VectorNear(cube.GetGeometryPartDirection(-1), Vector3(), 0));
}

TEST(OrientrixParts, BoxesSitBetweenTheInnerCubeAndTheSurface)
{
    TestCube cube;
    const Vector3 view(-1, 0, 0);
    Vector3 lo, hi;
    // The surface lies at 0.095 from the centre and the inner cube at 0.06, which leaves parts
    // 0.035 thick. A face part fills that layer along its own axis and spans the inner cube, -0.06
    // to 0.06, on the other two.
    cube.GetPartBound(view, Vector3(1, 0, 0), false, lo, hi);
    EXPECT_TRUE(VectorNear(lo, Vector3(0.06, -0.06, -0.06), 1e-7));
    EXPECT_TRUE(VectorNear(hi, Vector3(0.095, 0.06, 0.06), 1e-7));
    // A corner has a component on all three axes, so it takes the outer layer on each of them.
    cube.GetPartBound(view, Vector3(1, 1, 1), false, lo, hi);
    EXPECT_TRUE(VectorNear(lo, Vector3(0.06, 0.06, 0.06), 1e-7));
    EXPECT_TRUE(VectorNear(hi, Vector3(0.095, 0.095, 0.095), 1e-7));

    // The inset narrows a face from 0.06 to 0.05 along the two axes in its plane and leaves its
    // thickness as it was.
    cube.GetParameters().partInset = 0.01f;
    cube.GetPartBound(view, Vector3(1, 0, 0), false, lo, hi);
    EXPECT_TRUE(VectorNear(lo, Vector3(0.06, -0.05, -0.05), 1e-7));
    EXPECT_TRUE(VectorNear(hi, Vector3(0.095, 0.05, 0.05), 1e-7));
}

TEST(OrientrixParts, PickBoxesOfSilhouetteEdgesGrowOutward)
{
    TestCube cube;
    // Looking down at the top from the front: the Front Bottom edge is on
    // the silhouette and its pick box grows downward by 3 W |p|.
    const Vector3 view = NavTest::Unit(Vector3(-1, -1, 0));
    Vector3 lo, hi, plainLo, plainHi;
    cube.GetPartBound(view, Vector3(1, -1, 0), true, lo, hi);
    cube.GetPartBound(view, Vector3(1, -1, 0), false, plainLo, plainHi);
    const double p = std::sqrt(0.5);
    // With W = 0.035 and p = 0.7071 the growth is 3 * 0.035 * 0.7071 = 0.0742, so the lower side
    // moves from -0.095 to about -0.169. The sides checked below must equal those of the drawn
    // box.
    EXPECT_NEAR(lo.y, -0.095 - 3 * 0.035 * p, 1e-7);
    EXPECT_NEAR(hi.x, plainHi.x, 1e-12);
    EXPECT_NEAR(hi.z, plainHi.z, 1e-12);
}

TEST(OrientrixParts, OnlySidesOnTheSurfaceMakeVertices)
{
    TestCube cube;
    const Vector3 view(-1, 0, 0);
    // Room for six sides of four vertices each: 24 * 3 coordinates and 24 * 2 texture coordinates.
    float vertices[72], tex[48];
    // Starts at -1 so that a count of 0 shows the call really wrote it.
    int count = -1;
    // The sides of this box lie at 0.06, inside the cube and hidden, so none of them makes
    // vertices.
    cube.GetPartVertexArray(Vector3(-0.06, -0.06, -0.06), Vector3(0.06, 0.06, 0.06), false, vertices, tex, count);
    EXPECT_EQ(count, 0);
    Vector3 lo, hi;
    cube.GetPartBound(view, Vector3(1, 0, 0), false, lo, hi);
    cube.GetPartVertexArray(lo, hi, false, vertices, tex, count);
    // The Front box touches the surface with its +x side alone, which gives one quad.
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(vertices[3 * i], 0.095f);
    // The Front face's image is the strip's last row, mirrored in u.
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(tex[2 * i + 1], 5.0f / 6.0f - 1e-6f);
        EXPECT_LE(tex[2 * i + 1], 1.0f + 1e-6f);
    }
    // A position from -0.095 to 0.095 becomes 0 to 1 by dividing by the full width 0.19 and adding
    // 0.5. The first vertex gives 0.06 / 0.19 + 0.5 = 0.816, mirrored to 0.184.
    EXPECT_FLOAT_EQ(tex[0], float(1.0 - (0.06 / 0.19 + 0.5)));
    cube.GetPartBound(view, Vector3(1, 1, 1), false, lo, hi);
    cube.GetPartVertexArray(lo, hi, true, vertices, tex, count);
    // A corner box has three sides on the surface, so three quads of four vertices.
    EXPECT_EQ(count, 12);
    // Outline coordinates alternate u along v = 0.
    EXPECT_EQ(std::vector<float>(tex, tex + 8), (std::vector<float>{0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST_F(CubeFixture, CreateTakesTexturesAndTextsDestroyGivesThemBack)
{
    ASSERT_TRUE(cube.Create());
    // Counts of exactly 1 catch a texture loaded twice as well as one left out; after Destroy the
    // unloads must match one for one.
    for (int id = 0; id <= 15; ++id)
        EXPECT_EQ(renderer.CountOf("load " + std::to_string(id)), 1) << id;
    for (int id : {68, 69, 70, 71, 72, 67})
        EXPECT_EQ(renderer.CountOf("string " + std::to_string(id)), 1) << id;
    ASSERT_TRUE(cube.Destroy());
    for (int id = 0; id <= 15; ++id)
        EXPECT_EQ(renderer.CountOf("unload " + std::to_string(id)), 1) << id;

    Orientrix bare;
    // Without a renderer there is nothing to take resources from or give them back to, so both
    // calls report failure.
    EXPECT_FALSE(bare.Create());
    EXPECT_FALSE(bare.Destroy());
}

TEST_F(CubeFixture, TheUCSLabelIsMadeOnlyWhenShown)
{
    // Has to be set before Create, which makes the two label pictures only when the menu is shown.
    cube.GetParameters().showUCSMenu = true;
    ASSERT_TRUE(cube.Create());
    EXPECT_EQ(renderer.livePictures, 2);
    cube.SetActiveUCS(L"Top plane", false);
    EXPECT_STREQ(cube.GetActiveUCS(), L"Top plane");
    // The count stays at 2 after a change of name, so the pictures for the old name were freed and
    // did not pile up.
    EXPECT_EQ(renderer.livePictures, 2);
    int width = 0, height = 0;
    cube.GetRegionSize(width, height);
    EXPECT_EQ(width, 102);
    // The cube's part is int(0.86 * 102) = 87 pixels and the menu adds 32, together 119. When the
    // UCS does not follow the world, 14 more are added, which makes 133.
    EXPECT_EQ(height, int(0.86f * 102.0f) + 32);
    cube.GetParameters().ucsFollowsWorld = false;
    cube.GetRegionSize(width, height);
    EXPECT_EQ(height, int(0.86f * 102.0f) + 32 + 14);
    cube.GetParameters().showUCSMenu = false;
    // Hiding the menu alone frees nothing in this sequence; the next SetActiveUCS releases the
    // pictures, even though the name is the same.
    cube.SetActiveUCS(L"Top plane", false);
    EXPECT_EQ(renderer.livePictures, 0);
    ASSERT_TRUE(cube.Destroy());
}

TEST_F(CubeFixture, ALocationChangeIsToldOnce)
{
    // The default location was applied before the observer joined.
    EXPECT_TRUE(log.events.empty());
    cube.GetParameters().location = OrientrixParameters::TopLeft;
    // The new location is a plain parameter and sends no event by itself; it is noticed when the
    // cube is next laid out. The later resize keeps the location and must stay silent.
    cube.SetViewportSize(1000, 600);
    PointAtCubeCentre();
    cube.SetViewportSize(800, 600);
    EXPECT_EQ(log.events, (std::vector<std::string>{"location 2"}));
}

TEST_F(CubeFixture, ThePointerOverTheCubePicksTheFaceItLooksAt)
{
    PointAtCubeCentre();
    EXPECT_TRUE(cube.IsMouseInRegion());
    EXPECT_EQ(cube.Hovered(), 1);
    EXPECT_EQ(cube.GetClosestGeometryPart(), 1);
    EXPECT_TRUE(cube.ViewOnPrincipalAxis());
    EXPECT_TRUE(cube.ViewOnPartAxis());
    EXPECT_EQ(cube.GetActivePartName(), "Front");
    // This call takes y up from the bottom edge, so 554 is the same place as the pointer's 46.
    EXPECT_TRUE(cube.IsPointInBounds(954, 554));
    EXPECT_FALSE(cube.IsPointInBounds(10, 10));

    // Far from the corner the cube fades to its inactive opacity.
    cube.SetViewportMousePosition(100, 500);
    EXPECT_FALSE(cube.IsMouseInRegion());
    // Leaving the region must clear the hovered part, or a later press would act on a part the
    // pointer has left.
    EXPECT_EQ(cube.Hovered(), -1);
    EXPECT_FLOAT_EQ(cube.Proximity(), 0.0f);
}

TEST_F(CubeFixture, PrincipalAndPartAxes)
{
    // The view comes in at 45 degrees onto an edge. That is a part axis but not a principal one,
    // and with facesOnly set edges no longer count, so the last check turns false.
    LookFrom(Vector3(10, 10, 0));
    PointAtCubeCentre();
    EXPECT_EQ(cube.GetClosestGeometryPart(), 9); // Front Top
    EXPECT_FALSE(cube.ViewOnPrincipalAxis());
    EXPECT_TRUE(cube.ViewOnPartAxis());
    cube.GetParameters().facesOnly = true;
    EXPECT_FALSE(cube.ViewOnPartAxis());
}

TEST_F(CubeFixture, ADragStartsAfterTheThresholdAndOrbits)
{
    PointAtCubeCentre();
    ASSERT_EQ(cube.Hovered(), 1);
    ASSERT_TRUE(cube.OnLeftMouseDown(954, 46));
    // The distance is taken from the press at x = 954, so 958 is still a possible click and 959
    // starts the drag.
    EXPECT_FALSE(cube.OnMouseMove(958, 46)); // 4 pixels
    EXPECT_FALSE(cube.IsDragActive());
    EXPECT_TRUE(cube.OnMouseMove(959, 46)); // 5 pixels
    EXPECT_TRUE(cube.IsDragActive());
    EXPECT_TRUE(host.IsOperationActive(OperationOrbit));
    // A reference and not a copy, so the checks after the release read the restored settings.
    // During the drag the cube doubles the orbit multiplier from 5 to 10 and puts it back on
    // release.
    const ApplicationParameters& app = host.GetApplicationParameters();
    EXPECT_DOUBLE_EQ(app.orbitMultiplier, 10.0);
    EXPECT_TRUE(app.doCustomOrbit);
    EXPECT_TRUE(cube.OnLeftMouseUp(990, 46));
    EXPECT_FALSE(cube.IsDragActive());
    EXPECT_FALSE(host.IsOperationActive(OperationOrbit));
    EXPECT_DOUBLE_EQ(app.orbitMultiplier, 5.0);
    EXPECT_FALSE(app.doCustomOrbit);
    EXPECT_FALSE(app.doSnapOrbit);
    EXPECT_EQ(log.events, (std::vector<std::string>{"drag 1", "drag ended"}));
    // A press that became a drag must not count as a click on Front too, so no view-align shot may
    // have started.
    EXPECT_TRUE(host.alignShots.empty());
}

TEST_F(CubeFixture, AClickOnFrontTurnsTheViewAndLeavesOneRewindElement)
{
    // An oblique view that still has Front under the pointer, so that the click has a turn to
    // make.
    LookFrom(Vector3(10, 2, 3));
    // The history already holds the current view: the transition adds one.
    history.AddHistoryElement(host.GetHostCamera(), nullptr);
    PointAtCubeCentre();
    ASSERT_EQ(cube.Hovered(), 1);
    ASSERT_TRUE(cube.OnLeftMouseDown(954, 46));
    ASSERT_TRUE(cube.OnLeftMouseUp(954, 46));
    EXPECT_EQ(log.events, (std::vector<std::string>{"clicked 1"}));
    ASSERT_EQ(host.alignShots.size(), 1u);
    const ViewAlignShotParameters& shot = host.alignShots[0];
    EXPECT_DOUBLE_EQ(shot.duration, 0.5);
    EXPECT_TRUE(shot.directionFlags[ViewAlignShotParameters::PlusFront]);
    // PlusFront occupies slot 0, so the loop covers the other five directions.
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE(shot.directionFlags[i]) << i;
    EXPECT_TRUE(host.IsShotActive());
    // While the shot runs a press is refused.
    EXPECT_FALSE(cube.OnLeftMouseDown(954, 46));
    // Eight frames make 0.8 seconds, enough to run past the shot's duration of 0.5.
    RunFrames(8, 0.1);
    EXPECT_FALSE(host.IsShotActive());
    ASSERT_EQ(history.GetElementCount(), 2);
    const CameraParameters& end = host.GetHostCamera();
    EXPECT_TRUE(VectorNear(NavTest::Unit(end.target - end.position), Vector3(-1, 0, 0), 1e-9));
    CameraParameters recorded;
    // Element 0 is the view added by hand and element 1 the one recorded when the transition
    // ended, so it must match the final camera.
    ASSERT_TRUE(history.GetElementCamera(1, recorded));
    EXPECT_TRUE(NavTest::SameCamera(recorded, end));
}

TEST_F(CubeFixture, ACubeDestroyedDuringItsTransitionIsNotCalledBack)
{
    // Held by pointer so the test can destroy it while its shot runs; the fixture's own cube lives
    // until the end.
    auto doomed = std::make_unique<TestCube>();
    doomed->SetOrbwell(&host);
    doomed->SetRenderer(&renderer);
    doomed->SetRewindHistory(&history);
    doomed->SetViewportSize(1000, 600);
    doomed->GoToHomeView();
    ASSERT_TRUE(host.IsShotActive());
    doomed.reset();
    // Its transition ended with it, so no later frame calls the freed cube.
    EXPECT_FALSE(host.IsShotActive());
    RunFrames(3, 0.1);
}

TEST_F(CubeFixture, TheRotateArrowsRollByLocation)
{
    // The sign of the roll depends on both the arrow and the corner. For arrow 1 it is +90 at
    // BottomRight and TopLeft and -90 at TopRight and BottomLeft; arrow 0 turns the other way.
    struct Case {
        OrientrixParameters::Location location;
        int part;
        double roll;
    } cases[] = {
        {OrientrixParameters::BottomRight, 1, 90.0}, {OrientrixParameters::BottomRight, 0, -90.0},
        {OrientrixParameters::TopLeft, 1, 90.0},     {OrientrixParameters::TopRight, 1, -90.0},
        {OrientrixParameters::BottomLeft, 1, -90.0}, {OrientrixParameters::TopRight, 0, 90.0},
    };
    PointAtCubeCentre();
    for (const Case& c : cases) {
        // The shot of the previous row is still running because no frames are run here. It has to
        // end and its record be cleared before the next row.
        host.EndShot();
        host.alignShots.clear();
        cube.GetParameters().location = c.location;
        // Part -1 leaves the arrow as the one hovered thing, so the transition rolls the view and
        // does not turn to a face.
        cube.SetHovered(-1, c.part);
        cube.Start();
        ASSERT_EQ(host.alignShots.size(), 1u);
        EXPECT_DOUBLE_EQ(host.alignShots[0].rollAngle, c.roll) << c.location << " " << c.part;
        EXPECT_TRUE(host.alignShots[0].directionFlags[ViewAlignShotParameters::PlusFront]);
    }
}

TEST_F(CubeFixture, ARingSectorClickReportsPart41AndStartsNothing)
{
    cube.GetParameters().showCompass = true;
    LookFrom(Vector3(6, 8, 0)); // from above, so the ring shows around the cube
    cube.SetViewportSize(1000, 600);
    // Sweep the cube's box for a ring sector.
    Box2 box;
    CameraParameters camera;
    cube.GetPerspectiveCamera(box, camera, Vector3(-1, 0, 0), Vector3(0, 1, 0));
    bool found = false;
    // The box has y up, so the rows are flipped for the pointer. Hovered numbers from 30 on are
    // ring sectors; steps of 2 pixels are fine enough to meet one, and both loops stop at the
    // first hit.
    for (int y = int(box.Min().y); y < int(box.Max().y) && !found; y += 2)
        for (int x = int(box.Min().x); x < int(box.Max().x) && !found; x += 2) {
            cube.SetViewportMousePosition(x, 600 - y);
            found = cube.Hovered() >= 30;
        }
    ASSERT_TRUE(found);
    EXPECT_TRUE(cube.IsMouseOnCompassPart());
    // The hovered part decides what is clicked, not these coordinates. Press and release only have
    // to agree, so that the click does not turn into a drag.
    ASSERT_TRUE(cube.OnLeftMouseDown(0, 0));
    cube.OnLeftMouseUp(0, 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"clicked 41"}));
    EXPECT_TRUE(host.alignShots.empty());
    EXPECT_FALSE(host.IsShotActive());
}

TEST_F(CubeFixture, LockingWithNothingSelectedChangesNothing)
{
    cube.LockToCurrentSelection(true);
    EXPECT_FALSE(host.GetApplicationParameters().lockToSelection);
    host.SetGeometrySelection(2.0, Vector3(1, 2, 3));
    cube.LockToCurrentSelection(true);
    EXPECT_TRUE(host.GetApplicationParameters().lockToSelection);
    // The same call with the same argument releases the lock: once something is selected, the
    // method toggles.
    cube.LockToCurrentSelection(true);
    EXPECT_FALSE(host.GetApplicationParameters().lockToSelection);
}

TEST_F(CubeFixture, TheMenuButtonPicksWithinTwiceItsDrawnSquare)
{
    PointAtCubeCentre();
    // TopRight: the menu button sits at anchor + direction * s * (0.125, 0.77).
    const double s = cube.GetScreenSize();
    const double x = 1000 - s * 0.125, y = 600 - s * 0.77;
    // With s = 102 the button's centre is at x = 987.25 and half the drawn square is 6.12. The
    // pointer goes to x = 995, 7.75 from the centre: outside the drawn square but within the
    // doubled reach of 12.24.
    const double drawn = 0.12 * s / 2;
    // Just outside the drawn square, inside the pick square.
    cube.SetViewportMousePosition(int(x + drawn + 2), 600 - int(y));
    EXPECT_EQ(cube.HoveredOverlay(), int(Orientrix::ContextMenu));
    EXPECT_TRUE(cube.IsMouseOnContextMenuPart());
    EXPECT_TRUE(cube.OpenMenu());
    EXPECT_EQ(renderer.CountOf("menu 4"), 1);
}

TEST_F(CubeFixture, TooltipsFollowWhatIsUnderThePointer)
{
    ASSERT_TRUE(cube.Create());
    PointAtCubeCentre();
    EXPECT_EQ(cube.GetTooltip(), renderer.GetString(static_cast<StringID>(70)));
    // An overlay part takes over the tooltip once no cube part is hovered.
    cube.SetHovered(-1, Orientrix::Home);
    EXPECT_EQ(cube.GetTooltip(), renderer.GetString(static_cast<StringID>(68)));
    cube.GetParameters().interactionDisabled = true;
    // The hover set above is still in place, so the empty text comes from the disabled interaction
    // alone.
    EXPECT_TRUE(cube.GetTooltip().empty());
}

TEST_F(CubeFixture, DrawingFaceOnShowsFaceArrowsAndRotateArrows)
{
    ASSERT_TRUE(cube.Create());
    PointAtCubeCentre();
    // Cleared so that the counts below hold the calls of this Draw and not those of Create or the
    // picking.
    renderer.log.clear();
    cube.Draw();
    // Two passes: the cube through its own camera, then the overlay.
    EXPECT_EQ(renderer.CountOf("begin render 1"), 1);
    EXPECT_EQ(renderer.CountOf("begin render 0"), 1);
    const int faceOn = renderer.CountOf("geometry 4");
    EXPECT_GT(faceOn, 0);

    // A fraction of a degree off the axis removes the face arrows and the
    // rotate arrows, so fewer quads are drawn.
    LookFrom(Vector3(10, 0.01, 0));
    // Picks again under the new camera, so both drawings are made with the pointer over the cube
    // and differ by the view alone.
    PointAtCubeCentre();
    renderer.log.clear();
    cube.Draw();
    EXPECT_LT(renderer.CountOf("geometry 4"), faceOn);
}

TEST_F(CubeFixture, ACopyKeepsSettingsButNotTheLabelsOrTheTransition)
{
    cube.GetParameters().showUCSMenu = true;
    cube.GetParameters().location = OrientrixParameters::BottomLeft;
    ASSERT_TRUE(cube.Create());
    ASSERT_EQ(renderer.livePictures, 2);
    {
        // The copy lives in its own scope, so its destructor runs while the first cube still holds
        // its labels. It shares the host, which is why its transition shows up there.
        TestCube copy(cube);
        EXPECT_EQ(copy.GetParameters().location, OrientrixParameters::BottomLeft);
        EXPECT_EQ(copy.GetScreenSize(), cube.GetScreenSize());
        EXPECT_STREQ(copy.GetActiveUCS(), cube.GetActiveUCS());
        // The copy starts a transition of its own and is destroyed during it.
        copy.GoToHomeView();
        EXPECT_TRUE(host.IsShotActive());
    }
    EXPECT_FALSE(host.IsShotActive());
    // The labels stayed with the original: the copy made and freed none.
    EXPECT_EQ(renderer.CountOf("make ucs menu label"), 2);
    // The transition ended where it began: only its start is in the history.
    EXPECT_EQ(history.GetElementCount(), 1);
    const int before = renderer.livePictures;
    ASSERT_TRUE(cube.Destroy());
    // Exactly two pictures go away, so the first cube still owned its labels after the copy was
    // destroyed.
    EXPECT_EQ(renderer.livePictures, before - 2);
}
