// The renderer's own work against a recording host: usage counting of
// textures and string pictures, picking, the cursor queue; and the icons.
#include "NavTestSupport.h"

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/RecordingRenderer.h"

#include <algorithm>
#include <limits>
#include <type_traits>

using namespace Orbwell;
using NavHost::RecordingRenderer;

// Pictures, textures and timers are owned: a copy would release them twice.
static_assert(!std::is_copy_constructible_v<Renderer> && !std::is_copy_constructible_v<PixelIcon2D>);

// The count only records wishes. Loads and unloads happen in ApplyTextureUsage, which compares the
// count with what is already loaded.
TEST(NavRendererTextures, LoadedOnceWhileUsedAndUnloadedWhenUnused)
{
    RecordingRenderer r;
    r.IncrementTextureUsage(TextureID(3));
    // WantTexture with true counts as one more use, so the tally runs 1, 2 and, after the
    // decrement, 1. If it did not count, the apply below would find zero and load nothing.
    r.WantTexture(TextureID(3), true);
    r.DecrementTextureUsage(TextureID(3));
    EXPECT_EQ(r.CountOf("load 3"), 0); // counting alone loads nothing
    r.ApplyTextureUsage();
    r.ApplyTextureUsage();
    EXPECT_EQ(r.CountOf("load 3"), 1);
    r.DecrementTextureUsage(TextureID(3));
    r.DecrementTextureUsage(TextureID(3)); // below zero stays 0
    r.ApplyTextureUsage();
    EXPECT_EQ(r.CountOf("unload 3"), 1);
    // One increment is enough to load again because the count stopped at 0. Had the extra
    // decrement taken it to -1, this would only bring it back to 0 and the second load would never
    // come.
    r.IncrementTextureUsage(TextureID(3));
    r.ApplyTextureUsage();
    EXPECT_EQ(r.CountOf("load 3"), 2);

    r.IncrementTextureUsage(TextureNone);
    r.ApplyTextureUsage();
    EXPECT_EQ(r.CountOf("load 185"), 0);
    // A refused load is tried again at the next apply.
    r.refuseLoads = true;
    // The recorder logs a load even when it refuses it, so the two entries are the refused attempt
    // and the one that succeeded. The use count survives the refusal, which is what makes the
    // retry possible.
    r.IncrementTextureUsage(TextureID(9));
    r.ApplyTextureUsage();
    r.refuseLoads = false;
    r.ApplyTextureUsage();
    EXPECT_EQ(r.CountOf("load 9"), 2);
}

TEST(NavRendererStrings, PicturesAreCachedPerUseAndDestroyedWhenReleased)
{
    RecordingRenderer r;
    // GetStringTexture does two things: it makes the picture if there is none, and it counts one
    // use. Each call therefore needs its own ReleaseStringTexture.
    DynamicIcon2D* first = r.GetStringTexture(StringID(50));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r.GetStringTexture(StringID(50)), first);
    EXPECT_EQ(r.CountOf("make tooltip hud"), 1);
    // The release returns null although the picture still exists. Destruction waits for
    // ApplyTextureUsage and happens there only when no use is left: two gets less one release
    // leave one.
    EXPECT_EQ(r.ReleaseStringTexture(StringID(50)), nullptr);
    r.ApplyTextureUsage();
    EXPECT_EQ(r.livePictures, 1); // one user remains
    r.ReleaseStringTexture(StringID(50));
    r.ApplyTextureUsage();
    EXPECT_EQ(r.livePictures, 0);
    EXPECT_NE(r.GetStringTexture(StringID(50)), nullptr);
    EXPECT_EQ(r.CountOf("make tooltip hud"), 2);

    // The recorder logs each text request as "string" and the id, so an unchanged log length shows
    // that these ids are turned away before the text is asked for or a picture is made.
    const std::size_t before = r.log.size();
    EXPECT_EQ(r.GetStringTexture(StringID(45)), nullptr);
    EXPECT_EQ(r.GetStringTexture(StringNone), nullptr);
    EXPECT_EQ(r.log.size(), before); // GetString was not asked

    // The id alone decides which kind of picture is made. 27 and 28 sit on either side of one
    // boundary, while 40 and 66 get label kinds of their own.
    struct Row {
        int id;
        const char* made;
    } rows[] = {{0, "make tooltip"}, {27, "make tooltip"}, {28, "make message hud"}, {99, "make message hud"},
                {40, "make pivot label"}, {66, "make mini wheel label"}};
    for (const Row& row : rows) {
        r.log.clear();
        // A wish for a string makes its picture at once, without waiting for an apply, unlike a
        // wish for a texture.
        r.WantStringTexture(StringID(row.id), true);
        EXPECT_EQ(r.CountOf(row.made), 1) << row.id;
        EXPECT_EQ(r.CountOf("string " + std::to_string(row.id)), 1) << row.id;
    }
}

TEST(NavRendererPicking, NearestQuadWinsAndEdgeOnOrBehindNeverHits)
{
    RecordingRenderer r;
    const Box2 viewport(Vector2(50, 50), Vector2(50, 50));
    ASSERT_TRUE(r.BeginSelection(Vector2(10, 10), viewport, CameraParameters(), Renderer::Overlay2D));
    // Vertices are x, y, z triples, four to a quad. This one spans 0 to 20 in x and y at z = 0, so
    // the pick point (10, 10) falls in its middle.
    const float quad[12] = {0, 0, 0, 20, 0, 0, 20, 20, 0, 0, 20, 0};
    r.RenderSelectionGeometry(4, quad, 3);
    r.RenderSelectionGeometry(4, quad, 7); // same distance: the earlier stays
    EXPECT_TRUE(r.EndSelection());
    EXPECT_EQ(r.GetSelection(), 3);

    // A new selection forgets the previous hit: 3 was picked above, yet the result is -1 until
    // something is hit in this pass.
    r.BeginSelection(Vector2(10, 10), viewport, CameraParameters(), Renderer::Overlay2D);
    // All four corners have y = 10, so the pick ray lies within the quad's plane. There is no
    // single crossing point, and it must count as a miss.
    const float edgeOn[12] = {0, 10, -5, 20, 10, -5, 20, 10, 5, 0, 10, 5};
    r.RenderSelectionGeometry(4, edgeOn, 4);
    // The overlay ray runs towards larger z and starts between -2 and -0.5. This quad is behind
    // the start, while the one at -0.5 below is in front of it and nearer than z = 0.
    const float behind[12] = {0, 0, -2, 20, 0, -2, 20, 20, -2, 0, 20, -2};
    r.RenderSelectionGeometry(4, behind, 5);
    EXPECT_EQ(r.GetSelection(), -1);
    const float nearer[12] = {0, 0, -0.5f, 20, 0, -0.5f, 20, 20, -0.5f, 0, 20, -0.5f};
    r.RenderSelectionGeometry(4, quad, 1);
    r.RenderSelectionGeometry(4, nearer, 2);
    EXPECT_EQ(r.GetSelection(), 2);

    // Six vertices: one quad; the two after it are ignored.
    r.BeginSelection(Vector2(30, 30), viewport, CameraParameters(), Renderer::Overlay2D);
    // The complete quad is the unit square at the origin, far from the pick point. The two spare
    // vertices lie on either side of (30, 30), so they would be the likeliest source of a false
    // hit.
    const float six[18] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 25, 25, 0, 35, 35, 0};
    r.RenderSelectionGeometry(6, six, 9);
    EXPECT_EQ(r.GetSelection(), -1);
    EXPECT_FALSE(r.BeginSelection(Vector2(), viewport, CameraParameters(), Renderer::Scene3D));
}

TEST(NavRendererPicking, CameraModeCastsThroughTheViewport)
{
    RecordingRenderer r;
    // The eye is 10 in front of the target plane z = 0, and the viewport covers 0 to 100 both
    // ways, so (100, 100) is exactly its upper right corner.
    const CameraParameters camera = NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0));
    const Box2 viewport(Vector2(50, 50), Vector2(50, 50));
    // The upper right corner of the view looks at (10, 10) on the target plane.
    ASSERT_TRUE(r.BeginSelection(Vector2(100, 100), viewport, camera, Renderer::Camera3D));
    const float small[12] = {9, 9, 0, 11, 9, 0, 11, 11, 0, 9, 11, 0};
    const float centre[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // The centre quad straddles the view axis. It would be hit if the ray were cast along the
    // viewing direction instead of through the mouse position.
    r.RenderSelectionGeometry(4, centre, 1);
    EXPECT_EQ(r.GetSelection(), -1);
    r.RenderSelectionGeometry(4, small, 2);
    EXPECT_EQ(r.GetSelection(), 2);
    Vector3 hit;
    r.planes.push_back({Vector3(0, 0, 0), Vector3(0, 0, 1)});
    // The direction need not have unit length: z falls from 10 by 2 per step and reaches the plane
    // at step 5, giving (1, 2, 0).
    EXPECT_TRUE(r.QueryMouseRaySceneIntersection(0, 0, Vector3(1, 2, 10), Vector3(0, 0, -2), hit));
    EXPECT_EQ(hit, Vector3(1, 2, 0));
    // The sphere's near side is at z = 3 + 1 = 4. The ray travels 6 to reach it and 10 to reach
    // the plane, so the sphere wins over the plane added earlier.
    r.spheres.push_back({Vector3(1, 2, 3), 1.0});
    EXPECT_TRUE(r.QueryMouseRaySceneIntersection(0, 0, Vector3(1, 2, 10), Vector3(0, 0, -1), hit));
    EXPECT_EQ(hit, Vector3(1, 2, 4));
    // Reversing the direction puts both the plane and the sphere behind the start, and neither may
    // be reported.
    EXPECT_FALSE(r.QueryMouseRaySceneIntersection(0, 0, Vector3(1, 2, 10), Vector3(0, 0, 1), hit));
}

TEST(NavRendererCursor, AQueuedPassAppliesOnlyTheLastRequest)
{
    RecordingRenderer r;
    EXPECT_EQ(r.GetCursorID(), CursorWidgetDefault);
    // True opens a pass and false closes it. In between, SetCursorID only stores the request and
    // returns false, because nothing has been applied yet.
    r.QueueSetCursorID(true);
    EXPECT_FALSE(r.SetCursorID(CursorOverCube));
    EXPECT_FALSE(r.SetCursorID(CursorWidgetDefault));
    r.QueueSetCursorID(false);
    // 26 is already current: nothing to apply.
    EXPECT_EQ(r.CountOf("cursor 24"), 0);
    EXPECT_EQ(r.CountOf("cursor 26"), 0);
    r.QueueSetCursorID(true);
    r.QueueSetCursorID(false);
    EXPECT_EQ(r.CountOf("cursor 28"), 1); // nobody asked: the host's pointer
    // A second empty pass asks for the host's pointer again, but that is already current, so the
    // log gains no entry.
    r.QueueSetCursorID(true);
    r.QueueSetCursorID(false);
    EXPECT_EQ(r.CountOf("cursor 28"), 1);
    // Outside a pass the request is applied at once, which the true result reports.
    EXPECT_TRUE(r.SetCursorID(CursorOrbit));
    EXPECT_EQ(r.log.back(), "cursor 1");
    EXPECT_EQ(r.GetCursorID(), CursorOrbit);
    // The same two requests as in the first pass now do reach the host, because the current cursor
    // is the orbit one and the last request differs from it.
    r.QueueSetCursorID(true);
    r.SetCursorID(CursorOverCube);
    r.SetCursorID(CursorWidgetDefault);
    r.QueueSetCursorID(false);
    EXPECT_EQ(r.CountOf("cursor 24"), 0);
    EXPECT_EQ(r.log.back(), "cursor 26");
}

namespace {
// Keeps the log of a renderer beyond its lifetime.
struct LoggedRenderer : RecordingRenderer {
    // Not owned. The vector must outlive this renderer, since the destructor writes to it.
    std::vector<std::string>* out;
    explicit LoggedRenderer(std::vector<std::string>* o) : out(o) {}
    ~LoggedRenderer() override
    {
        // The release has to run here, while the RecordingRenderer part is intact: virtual calls
        // from a base destructor no longer reach a derived class. The log is copied afterwards so
        // that it includes the release entries.
        ReleaseResources();
        *out = log;
    }
};
} // namespace

TEST(NavRendererRelease, AHostReleasesWhatIsStillLoadedOrMade)
{
    std::vector<std::string> log;
    {
        // The inner scope ends the renderer's life before the counts are checked. Until then the
        // outer log is empty.
        LoggedRenderer r(&log);
        r.IncrementTextureUsage(TextureID(12));
        r.ApplyTextureUsage();
        r.GetStringTexture(StringID(5));
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "unload 12"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "destroy picture 1"), 1);
}

TEST(NavIcons, BoundsOpacityAndLocalCoordinates)
{
    ResourceIcon2D icon(TextureID(7));
    EXPECT_EQ(icon.GetTextureResourceID(), TextureID(7));
    EXPECT_FALSE(icon.IsVisible());
    EXPECT_EQ(icon.GetOpacity(), 1.0);
    // Position means the centre of the bounds, and the size is kept as half sizes, here 20 and 10.
    // Moving changes only the centre.
    icon.SetSize(40, 20);
    icon.SetPosition(Vector2(100, 50));
    icon.Move(Vector2(10, 0));
    EXPECT_EQ(icon.GetWidth(), 40.0);
    EXPECT_EQ(icon.GetPosition(), Vector2(110, 50));
    Vector2 local;
    // Local coordinates run from -1 to 1 across the icon: (130 - 110) / 20 = 1 and (40 - 50) / 10
    // = -1.
    icon.GetIcon2DCoords(Vector2(130, 40), local);
    EXPECT_EQ(local, Vector2(1, -1));
    // Opacity below the range is clamped to 0, not refused.
    icon.SetOpacity(-0.5);
    EXPECT_EQ(icon.GetOpacity(), 0.0);
    ResourceIcon2D copy = icon;
    EXPECT_EQ(copy.GetBounds().halfSize, Vector2(20, 10));

    ResourceIcon3D ball(ModelPivotSphere);
    EXPECT_TRUE(ball.IsVisible());
    EXPECT_EQ(ball.GetMaterial().texture, TextureNone);
    EXPECT_EQ(ball.GetMaterial().lineWidth, 1.0f);
    ball.Move(Vector3(1, 2, 3));
    EXPECT_EQ(ball.GetPosition(), Vector3(1, 2, 3));
}

TEST(NavIcons, PixelLookupReadsColumnsByCeilingAndRowsFromTheTop)
{
    // 2 x 2 image: top row red, green; bottom row blue, transparent.
    const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0};
    PixelIcon2D icon(2, 2, rgba, PixelIcon2D::RGBA);
    icon.SetBounds(Box2(Vector2(10, 10), Vector2(10, 10))); // 0..20 both ways
    Vector3 rgb;
    // The row is counted down from the top and rounded down: (20 - 19) / 20 * 2 = 0.1 gives row 0.
    // The column is rounded up instead, so only the left edge itself gives column 0.
    ASSERT_TRUE(icon.GetColor(Vector2(0, 19), rgb)); // left edge, top row
    EXPECT_EQ(rgb, Vector3(1, 0, 0));
    ASSERT_TRUE(icon.GetColor(Vector2(5, 19), rgb)); // ceiling: column 1
    EXPECT_EQ(rgb, Vector3(0, 1, 0));
    EXPECT_TRUE(icon.GetColor(Vector2(0, 20), rgb)); // top edge: row 0
    EXPECT_FALSE(icon.GetColor(Vector2(0, 0), rgb)); // bottom edge: row 2
    // 15 / 20 * 2 = 1.5 is rounded up to column 2, which a two-pixel row does not have. The lookup
    // fails although the point is inside the bounds.
    EXPECT_FALSE(icon.GetColor(Vector2(15, 5), rgb)); // past (w - 1) / w
    EXPECT_FALSE(icon.GetColor(Vector2(-15, 5), rgb)); // ceil(-1.5): column -1
    // The same bytes are read with red and blue exchanged, so the first pixel, 255, 0, 0, comes
    // out blue.
    PixelIcon2D bgr(2, 2, rgba, PixelIcon2D::BGRA);
    bgr.SetBounds(icon.GetBounds());
    ASSERT_TRUE(bgr.GetColor(Vector2(0, 19), rgb));
    EXPECT_EQ(rgb, Vector3(0, 0, 1));
    // Transparent pixel of the bottom row, column 1.
    EXPECT_FALSE(icon.GetColor(Vector2(5, 5), rgb));

    // A zero or negative side, or a product too large for an int, leaves an empty image with width
    // 0. The sizes must be rejected before any pixel is copied, as the source holds only 16 bytes.
    for (auto [w, h] : {std::pair{0, 2}, {2, -1}, {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}}) {
        PixelIcon2D none(w, h, rgba, PixelIcon2D::RGBA);
        EXPECT_EQ(none.GetImagePixels(), nullptr) << w << "x" << h;
        EXPECT_EQ(none.GetImageWidth(), 0);
    }
    PixelIcon2D noPixels(2, 2, nullptr, PixelIcon2D::RGBA);
    EXPECT_FALSE(noPixels.GetColor(Vector2(1, 1), rgb));
}
