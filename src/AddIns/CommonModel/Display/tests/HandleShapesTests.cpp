// The shared handle meshes (built once, shaped as the handles expect) and the
// masks made from resource images.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/HandleShapes.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/OS/Filename.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"

using namespace epCommonModel;

namespace hs {

krString::CString cs(const char* text)
{
    // Wraps a plain C string for the resource calls, which take their group and item names as
    // CString.
    return krString::CString(text);
}

// Axis-aligned bounds. They start inside out, so the first vertex replaces both ends on each axis.
// A mesh without vertices keeps lo at 1e30 and hi at -1e30, which fails the range checks below
// rather than passing as a box of size zero.
struct Extent {
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
};

Extent extentOf(const krGeom::CompactMesh& mesh)
{
    Extent e;
    // The raw vertices are packed x, y, z, so vertex i starts at float 3 * i and axis k follows at
    // 3 * i + k.
    const float* v = mesh.getVerticesRaw();
    for (int32_t i = 0; i < mesh.getNumVertices(); ++i)
        for (int k = 0; k < 3; ++k) {
            e.lo[k] = std::min(e.lo[k], v[3 * i + k]);
            e.hi[k] = std::max(e.hi[k], v[3 * i + k]);
        }
    return e;
}

// Distance of the vertex at p from the x axis; p[0] is left out on purpose, as the rod and cone
// run along x. A vertex (0.3, 0.015, 0.02) gives sqrt(0.000225 + 0.0004) = 0.025.
float radiusAbout(const float* p)
{
    return std::sqrt(p[1] * p[1] + p[2] * p[2]);
}

// Every group, image and cursor the grip, sticker, point, check-mark and
// delete handles ask for, in the shipped kit: a real picture each, with both an
// opaque and a clear texel, and each cursor's hot spot on its picture.
int curveHandleKitFaults()
{
    // This fills the process-wide resource manager, which is why the caller runs the whole
    // function inside a child process.
    epSupport::ResourceManager::getInstance().loadResources(
        krString::IString(KR_CURVE_UI_DIR, krString::UTF8Encoding), cs("ui"));
    const char* const curve = "ui|epCommonModel|CurveManip";
    const char* const point = "ui|epCommonModel|DirectionPointManip";
    const char* const check = "ui|epCommonModel|CheckMarkManip";
    // One picture to look up. The cursor flag picks the route: false goes through
    // Resources::getImage, true reads the cursor's file directly and checks its hot spot as well.
    struct Name {
        const char* group;
        const char* name;
        bool cursor;
    } names[] = {
        {curve, "grip_passive", false},
        {curve, "grip_hover", false},
        {curve, "grip_active", false},
        {curve, "sticker_passive", false},
        {curve, "sticker_hover", false},
        {curve, "sticker_active", false},
        {curve, "sticker_passive_segment", false},
        {curve, "sticker_hover_segment", false},
        {curve, "sticker_active_segment", false},
        {curve, "curveManip_addPt", true},
        {point, "pointManip_other_default", false},
        {point, "pointManip_other_highlight", false},
        {point, "pointManip_other_selected", false},
        {point, "pointManip_warp_default", false},
        {point, "pointManip_warp_highlight", false},
        {point, "pointManip_warp_selected", false},
        {point, "delete", false},
        {point, "delete_highlight", false},
        {point, "delete_pre_highlight", false},
        {point, "Point_Move", true},
        {point, "Translate_Free", true},
        {point, "Scale_Free", true},
        {point, "Point_Remove", true},
        {check, "check_mark_normal", false},
        {check, "check_mark_highlight", false},
        {check, "check_mark_clicked", false},
        {check, "select", true},
    };
    // Faults are counted instead of stopping at the first, so one run prints each bad entry to
    // stderr.
    int faults = 0;
    // The handles' colour groups fall back on the kit's handle colours, as the handles look them up.
    for (const char* group : {"ui|epCommonModel|GeometryResourceManip", "ui|epCommonModel|ArrowOnCurveManip"}) {
        // The closest node is asked for here, not the exact one as for the cursors further down,
        // because a group without a node of its own may be served by an ancestor.
        epSupport::ResourceNode* node = epSupport::ResourceManager::getInstance().findClosestNode(cs(group));
        // The null test has to stay first: it keeps findColor from being called through a null
        // node.
        if (!node || !node->findColor(cs("manip-normal")) || !node->findColor(cs("manip-active")) ||
            !node->findColor(cs("manip-passive"))) {
            fprintf(stderr, "%s: no handle colours\n", group);
            ++faults;
        }
    }
    // Checks one picture and adds at most one fault for it. A null image is a valid argument and
    // means the lookup failed; returning early keeps data() from being read in that case.
    auto seen = [&](const Name& n, krImage::Image* m) {
        if (!m || m->xSize() <= 0 || m->ySize() <= 0) {
            fprintf(stderr, "%s|%s missing\n", n.group, n.name);
            ++faults;
            return;
        }
        // Texels are read as four bytes each, in one run of xSize * ySize without row padding, so
        // the pictures listed above must be held in that layout.
        const auto* p = static_cast<const krImage::Byte4*>(m->data());
        bool opaque = false, clear = false;
        for (int i = 0; i < m->xSize() * m->ySize(); ++i) {
            // Only the exact ends count. A picture whose alpha runs from 0 to 254 has a clear
            // texel but no opaque one, and is reported as opaque 0, clear 1.
            opaque |= p[i].a == 255;
            clear |= p[i].a == 0;
        }
        if (!opaque || !clear) {
            fprintf(stderr, "%s|%s: opaque %d, clear %d\n", n.group, n.name, opaque, clear);
            ++faults;
        }
    };
    for (const Name& n : names) {
        if (!n.cursor) {
            seen(n, Resources::getInstance().getImage(cs(n.group), cs(n.name)));
            continue;
        }
        // Cursors need the toolkit to be made, so their pictures are read here.
        epSupport::ResourceNode* node = epSupport::ResourceManager::getInstance().findNode(cs(n.group));
        // A missing group and a missing cursor both end up as a null c, which the next test
        // handles in one place.
        epSupport::ResourceCursor* c = node ? node->findCursor(cs(n.name)) : nullptr;
        krImage::TypedImage<krImage::Byte4> picture;
        // The order matters: c is tested before its file name is read, and the name before a load
        // is tried.
        if (!c || c->getFilename().isEmpty() ||
            !krImage::loadImage(krOS::Filename(c->getFilename()), picture, true)) {
            // Passing null reports the cursor through the same "missing" branch as an image. The
            // continue then skips the hot spot test, which needs a loaded picture and a valid c.
            seen(n, nullptr);
            continue;
        }
        seen(n, &picture);
        const krLinear::Point2& spot = c->getOrigin();
        // The hot spot is a texel position, so it runs from 0 to size - 1: on a picture 32 wide,
        // 31 is accepted and 32 is a fault.
        if (spot[0] < 0 || spot[1] < 0 || spot[0] >= picture.xSize() || spot[1] >= picture.ySize()) {
            fprintf(stderr, "%s|%s: hot spot off the picture\n", n.group, n.name);
            ++faults;
        }
    }
    // Zero means the kit is complete; the caller turns the count into an exit status.
    return faults;
}

}  // namespace hs

TEST(HandleShapes, EveryGetterHandsOutOneSharedMesh)
{
    using Getter = kr::Reference<krGeom::CompactMesh> (*)();
    // The getters share one signature, so a table of function pointers covers them. A new handle
    // shape is tested by adding its getter here.
    for (Getter get : {&getXFormLine, &getXFormCone, &getXFormCube, &getXFormSquare, &getXFormSquareCorner,
                       &getXFormSphere}) {
        kr::Reference<krGeom::CompactMesh> a = get();
        kr::Reference<krGeom::CompactMesh> b = get();
        // This has to be an ASSERT, since the lines below dereference a.
        ASSERT_FALSE(a.isNull());
        // Comparing addresses, not contents, is the point: two equal meshes built separately would
        // fail.
        EXPECT_EQ(a.get(), b.get());
        EXPECT_GT(a->getNumVertices(), 0);
        // A shape may be stored as triangles or as strips, so the sum is tested and neither kind
        // is demanded.
        EXPECT_GT(a->getNumTriangles() + a->getNumTriStrips(), 0);
    }
}

TEST(HandleShapes, TheRodIsAThinCylinderAlongX)
{
    kr::Reference<krGeom::CompactMesh> rod = getXFormLine();
    const hs::Extent e = hs::extentOf(*rod);
    EXPECT_NEAR(e.lo[0], -0.5f, 1e-6f);
    EXPECT_NEAR(e.hi[0], 0.5f, 1e-6f);
    const float* v = rod->getVerticesRaw();
    // Each vertex has to lie on the surface, so a cap with a centre vertex on the axis would fail
    // here with radius 0. ASSERT stops at the first bad vertex instead of printing one failure per
    // vertex.
    for (int32_t i = 0; i < rod->getNumVertices(); ++i)
        ASSERT_NEAR(hs::radiusAbout(v + 3 * i), 0.025f, 1e-5f) << "vertex " << i;
}

TEST(HandleShapes, TheConeNarrowsFromRadiusOneAtTheOriginToItsApex)
{
    kr::Reference<krGeom::CompactMesh> cone = getXFormCone();
    const hs::Extent e = hs::extentOf(*cone);
    EXPECT_NEAR(e.lo[0], 0.0f, 1e-6f);
    EXPECT_NEAR(e.hi[0], 1.0f, 1e-6f);
    // The base ring must have vertices exactly at +y and -z. Six segments starting at +y would
    // reach only 0.866 along z and fail the next line.
    EXPECT_NEAR(e.hi[1], 1.0f, 1e-5f);
    EXPECT_NEAR(e.lo[2], -1.0f, 1e-5f);
    const float* v = cone->getVerticesRaw();
    bool base = false, apex = false;
    for (int32_t i = 0; i < cone->getNumVertices(); ++i) {
        const float* p = v + 3 * i;
        // The slope is one to one, so the radius at x is 1 - x: 1 at the base, 0.75 at x = 0.25
        // and 0 at the apex.
        ASSERT_NEAR(hs::radiusAbout(p), 1.0f - p[0], 1e-5f) << "vertex " << i;
        // The slope test alone would pass for vertices at any height, so these flags make sure
        // that both ends really carry one.
        base = base || std::fabs(p[0]) < 1e-6f;
        apex = apex || std::fabs(p[0] - 1.0f) < 1e-6f;
    }
    EXPECT_TRUE(base);
    EXPECT_TRUE(apex);
}

TEST(HandleShapes, FlatAndRoundPrimitivesFillTheirUnitRanges)
{
    // Expected bounds per shape. The first three have side 1 centred on the origin, while the
    // sphere has radius 1 and so spans 2 units. The two flat shapes must have z equal to 0.
    struct Case {
        const char* name;
        kr::Reference<krGeom::CompactMesh> mesh;
        float lo[3], hi[3];
    } cases[] = {
        {"cube", getXFormCube(), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"square", getXFormSquare(), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
        {"corner", getXFormSquareCorner(), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
        {"sphere", getXFormSphere(), {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const hs::Extent e = hs::extentOf(*c.mesh);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(e.lo[k], c.lo[k], 1e-6f) << c.name << " axis " << k;
            EXPECT_NEAR(e.hi[k], c.hi[k], 1e-6f) << c.name << " axis " << k;
        }
    }
    // The bracket is the square less the part below and left of (0.25, 0.25):
    // area 1 - 0.75^2, every triangle beyond the inner corner on one axis.
    kr::Reference<krGeom::CompactMesh> corner = getXFormSquareCorner();
    // Bounds cannot tell the bracket from the full square, as both fill the same range, so its
    // triangles are examined too.
    const float* v = corner->getVerticesRaw();
    const int32_t* t = corner->getTrianglesRaw();
    double area = 0.0;
    // Only plain triangles are added up. If the bracket were rebuilt as strips, the area would
    // come out as 0 and this loop would have to change.
    for (int32_t i = 0; i < corner->getNumTriangles(); ++i) {
        const float* a = v + 3 * t[3 * i];
        const float* b = v + 3 * t[3 * i + 1];
        const float* c = v + 3 * t[3 * i + 2];
        // Half the cross product of two edges in the xy plane. fabs makes the winding irrelevant,
        // but it also means that overlapping triangles add to the area and push the sum off.
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
        const float cx = (a[0] + b[0] + c[0]) / 3.0f, cy = (a[1] + b[1] + c[1]) / 3.0f;
        // The centroid shows on which side of the cut a triangle lies. One centred at (0, 0) would
        // cover the removed part and fail; one at (0.4, 0) passes on x alone.
        EXPECT_TRUE(cx > 0.25f || cy > 0.25f) << "triangle " << i << " centred at " << cx << ", " << cy;
    }
    // 0.75 is the side of the removed square, from -0.5 to 0.25, which leaves 1 - 0.5625 = 0.4375.
    EXPECT_NEAR(area, 1.0 - 0.75 * 0.75, 1e-6);
}

namespace hs {

// Images declared as files of the handle group, written in a folder of
// their own. The resource cache outlives a test, so every test uses names
// of its own.
struct MaskFixture {
    std::string dir;
    std::vector<std::string> files;

    MaskFixture()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/cwmaskXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~MaskFixture()
    {
        // The files go first because rmdir removes only an empty folder. A file written there
        // without being added to the list would leave the folder behind.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }

    // Writes the pixels as an image one row high and declares each of the names as an image
    // resource of that one file, so several names can share it. ASSERT_TRUE compiles only in a
    // function returning void, so the return type must stay.
    void image(const char* file, const std::vector<krImage::Byte4>& pixels, std::initializer_list<const char*> names)
    {
        const std::string path = dir + "/" + file;
        krImage::SourceImgInfo info;
        info.width = int(pixels.size());
        info.height = 1;
        info.channels = 4;
        info.bitsPerChannel = 8;
        ASSERT_TRUE(krImage::saveImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)),
                                       info, reinterpret_cast<const uint8_t*>(pixels.data())));
        files.push_back(path);
        // The definition is named after the file, "levels.png" becoming "hs_levels.png". Two tests
        // using the same file name would therefore collide in the resource manager, even though
        // their folders differ.
        const std::string defn = std::string("hs_") + file;
        epSupport::ResourceManager::getInstance().addFileDefn(
            cs(defn.c_str()), new epSupport::ResourceFileDefn(krString::IString(path.c_str(), krString::UTF8Encoding)));
        epSupport::ResourceNode* node = epSupport::ResourceManager::getInstance().createNode(cs("ui|epCommonModel|XFormManip"));
        for (const char* name : names)
            node->addType(cs(name), new epSupport::ResourceImage(cs(defn.c_str())));
        // Binding comes last, once the file definition and the names that refer to it are in
        // place.
        node->bind();
    }
};

// Reads from the first row, which is all a fixture image has. The result refers to the image's own
// memory and x is not checked, so the caller keeps it below xSize.
const krImage::Byte4& pixel(krImage::Image* image, int x)
{
    return static_cast<const krImage::Byte4*>(image->data())[x];
}

}  // namespace hs

TEST(HandleMasks, DarkBecomesOpaqueAndLightTransparentWhite)
{
    hs::MaskFixture f;
    // Alpha values from PIL: 255 - (r + g + b) // 3 over the RGBA image.
    struct Case {
        // The input alpha plays no part: (200, 100, 0) has sum 300, a third of it is 100, and 255
        // - 100 = 155 although its own alpha is 0. The division drops the remainder, so (1, 1, 2)
        // gives 4 / 3 = 1 and alpha 254.
        krImage::Byte4 in;
        uint8_t alpha;
    } cases[] = {
        {{0, 0, 0, 17}, 255},     {{255, 255, 255, 200}, 0}, {{200, 100, 0, 0}, 155},
        {{1, 1, 2, 255}, 254},    {{254, 255, 255, 9}, 1},   {{10, 20, 31, 128}, 235},
    };
    // Pixels are added in table order, so texel i of the mask belongs to cases[i].
    std::vector<krImage::Byte4> in;
    for (const Case& c : cases)
        in.push_back(c.in);
    f.image("levels.png", in, {"hs_levels"});

    krImage::Image* mask = loadMask(hs::cs("hs_levels"));
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->xSize(), int(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        const krImage::Byte4& p = hs::pixel(mask, int(i));
        EXPECT_EQ(p.r, 255) << i;
        EXPECT_EQ(p.g, 255) << i;
        EXPECT_EQ(p.b, 255) << i;
        EXPECT_EQ(p.a, cases[i].alpha) << i;
    }
}

TEST(HandleMasks, ASecondCallReturnsTheMaskConvertedOnce)
{
    hs::MaskFixture f;
    // One pixel at full alpha and one in between, expected as 255 and 155. The second rules out a
    // mask that merely thresholds.
    f.image("twice.png", {{0, 0, 0, 255}, {200, 100, 0, 255}}, {"hs_twice"});
    krImage::Image* first = loadMask(hs::cs("hs_twice"));
    krImage::Image* second = loadMask(hs::cs("hs_twice"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Converted again, the white pixels would turn transparent.
    EXPECT_EQ(hs::pixel(second, 0).a, 255);
    EXPECT_EQ(hs::pixel(second, 1).a, 155);
}

TEST(HandleMasks, OtherResourcesOfTheSameFileKeepTheirColours)
{
    hs::MaskFixture f;
    f.image("shared.png", {{200, 100, 0, 77}}, {"hs_shared_mask", "hs_shared_icon"});
    // The icon is fetched before the mask is made. A conversion done in place on the shared image
    // would then show up in the colour checks below.
    krImage::Image* icon = Resources::getInstance().getImage(hs::cs("ui|epCommonModel|XFormManip"), hs::cs("hs_shared_icon"));
    ASSERT_NE(icon, nullptr);
    krImage::Image* mask = loadMask(hs::cs("hs_shared_mask"));
    ASSERT_NE(mask, nullptr);
    EXPECT_NE(mask, icon);
    EXPECT_EQ(hs::pixel(mask, 0).a, 155);
    const krImage::Byte4& colour = hs::pixel(icon, 0);
    EXPECT_EQ(colour.r, 200);
    EXPECT_EQ(colour.g, 100);
    EXPECT_EQ(colour.b, 0);
    // The source alpha of 77 must survive too, since the conversion replaces alpha in the mask.
    EXPECT_EQ(colour.a, 77);
    // Both names lead to the one file, so to the one mask.
    EXPECT_EQ(loadMask(hs::cs("hs_shared_icon")), mask);
}

TEST(HandleMasks, AMissingImageGivesNull)
{
    // An undeclared name has to come back as null; the kit test below relies on that to report a
    // mask as missing.
    EXPECT_EQ(loadMask(hs::cs("hs_never_declared")), nullptr);
    EXPECT_EQ(loadMask(hs::cs("")), nullptr);
}

// The shipped resource kit, loaded in a child process: its colours and
// styles would otherwise reach every later test of this program.
TEST(HandleMasks, TheResourceKitCarriesTheTransformHandleMasks)
{
    EXPECT_EXIT(
        {
            epSupport::ResourceManager::getInstance().loadResources(
                krString::IString(KR_CURVE_UI_DIR, krString::UTF8Encoding), hs::cs("ui"));
            int faults = 0;
            auto alphaAt = [](krImage::Image* m, int x, int y) {
                // Texels are stored row by row, so (x, y) is at y * width + x. Neither coordinate
                // is checked.
                return int(static_cast<const krImage::Byte4*>(m->data())[y * m->xSize() + x].a);
            };
            // The rods' masks: opaque along the middle, clear at the edges.
            for (const char* name : {"axis_active", "rotate_axis_active", "rotate_interaction"}) {
                krImage::Image* m = loadMask(hs::cs(name));
                if (!m) {
                    fprintf(stderr, "%s missing\n", name);
                    ++faults;
                    continue;
                }
                // Only the first column is sampled, at the middle row and at the top row. For a
                // height of 8 these are rows 4 and 0.
                const int mid = m->ySize() / 2;
                // The bounds leave room for soft edges: the middle needs at least 190 and the edge
                // at most 64, not exactly 255 and 0.
                if (alphaAt(m, 0, mid) < 190 || alphaAt(m, 0, 0) > 64) {
                    fprintf(stderr, "%s: alpha %d mid, %d edge\n", name, alphaAt(m, 0, mid), alphaAt(m, 0, 0));
                    ++faults;
                }
            }
            // The arcs' mask: a quarter of the ring between radii 0.6 and 1.
            krImage::Image* arc = loadMask(hs::cs("rotate_x"));
            if (!arc) {
                fprintf(stderr, "rotate_x missing\n");
                ++faults;
            } else {
                // Just the texels at full alpha are counted; the smoothed ones along the two arcs
                // are left to the tolerance below.
                int opaque = 0;
                for (int y = 0; y < arc->ySize(); ++y)
                    for (int x = 0; x < arc->xSize(); ++x)
                        opaque += alphaAt(arc, x, y) == 255;
                const double share = double(opaque) / (arc->xSize() * arc->ySize());
                // A quarter ring covers pi / 4 * (1 - 0.6 * 0.6), about 0.503 of its square image,
                // so a share from about 0.483 to 0.523 passes.
                if (std::fabs(share - M_PI / 4 * (1 - 0.36)) > 0.02) {
                    fprintf(stderr, "rotate_x: opaque share %f\n", share);
                    ++faults;
                }
            }
            exit(faults == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HandleMasks, TheResourceKitCarriesTheCurveHandleImages)
{
    // The count is reduced to 0 or 1 because an exit status keeps only its low eight bits: 256
    // faults passed on directly would read as success.
    EXPECT_EXIT(exit(hs::curveHandleKitFaults() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
