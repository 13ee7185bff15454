// What the text handles draw: quads of their images' pixel size at the
// view's zoom, the knob below the text and the font handle above it in the
// text's frame, and the corner handle's selected image while dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/TextHandles.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "Base/OS/Filename.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/ImageFile.h"
#include "ManipTestUtil.h"
#include "TextHandleTestUtil.h"

using namespace epIllustration;
using krLinear::Point2;

namespace {

// The text handles' look group with images of known sizes, once.
struct TextLook {
    std::string dir;
    // Writes one image file for each name and binds the node once all are added. The default and
    // selected corner images differ in size, 10 against 16, as do the knob and its background, 24
    // against 30, so a quad's width tells which image it shows.
    TextLook()
    {
        // mkdtemp writes the finished name into this array, so it has to be writable and not a
        // string literal.
        char pattern[] = "/tmp/textlookXXXXXX";
        dir = mkdtemp(pattern);
        epSupport::ResourceNode* node =
            epSupport::ResourceManager::getInstance().createNode(krString::CString("ui|epIllustration|VectorTextManip"));
        for (auto [name, size] : std::vector<std::pair<const char*, int>>{{"rotateText_default", 24},
                                                                          {"rotateText_background", 30},
                                                                          {"scaleTextFont_default", 10},
                                                                          {"scaleTextPoint_default", 10},
                                                                          {"scaleTextPoint_selected", 16}})
            add(node, name, size);
        node->bind();
    }
    void add(epSupport::ResourceNode* node, const char* name, int size)
    {
        const std::string path = dir + "/" + name + ".png";
        // Four channels of one byte each: the 24-pixel image takes 24 * 24 * 4 = 2304 bytes.
        std::vector<uint8_t> pixels(size_t(size * size * 4), 200);
        krImage::SourceImgInfo info;
        info.width = size;
        info.height = size;
        info.channels = 4;
        info.bitsPerChannel = 8;
        EXPECT_TRUE(krImage::saveImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)), info,
                                       pixels.data()));
        // The definition's name is the link between the file registered here and the image added
        // to the node below, so both calls must use the same string.
        const std::string defn = std::string("tl_") + name;
        epSupport::ResourceManager::getInstance().addFileDefn(
            krString::CString(defn.c_str()),
            new epSupport::ResourceFileDefn(krString::IString(path.c_str(), krString::UTF8Encoding)));
        node->addType(krString::CString(name), new epSupport::ResourceImage(krString::CString(defn.c_str())));
    }
    // A function-local static is built on the first call and kept, so the images are registered
    // once however many rigs the tests make.
    static void ensure() { static TextLook look; }
};


// The bounds start inverted, so the first vertex sets all four. With no vertex, w() stays hugely
// negative and a width check fails.
struct Extent {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    double w() const { return x1 - x0; }
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
};

// A null item or an item without a mesh gives the untouched, inverted extent instead of a crash.
Extent extentOf(const epCommonModel::DrawItem* item)
{
    Extent e;
    const krGeom::CompactMesh* mesh = item ? item->mesh() : nullptr;
    for (int i = 0; mesh && i < mesh->getNumVertices(); ++i) {
        const krGeom::MeshVertex& v = mesh->getVertices()[i];
        e.x0 = std::min(e.x0, double(v.x));
        e.x1 = std::max(e.x1, double(v.x));
        e.y0 = std::min(e.y0, double(v.y));
        e.y1 = std::max(e.y1, double(v.y));
    }
    return e;
}

// The frame is 200 by 100 units at 1 pixel per unit and 100 by 50 at 2, so an image of 24 pixels
// should cover 24 units and then 12.
void setTextZoom(maniptest::Call& call, double pixelsPerUnit)
{
    krGeom::EyeSpaceFrustum frustum;
    frustum.setOrthographic(true);
    frustum.setFrame(krLinear::Tuple2(-100 / pixelsPerUnit, -50 / pixelsPerUnit),
                     krLinear::Tuple2(100 / pixelsPerUnit, 50 / pixelsPerUnit));
    call.camera.setFrustum(frustum);
}

struct TextDrawRig {
    // The body runs after the members below are built, but before a test can make or update a
    // handle, which is when the images are needed.
    TextDrawRig() { TextLook::ensure(); }
    texttest::TextPage page;
    // Declared after the page because its initializer reads page.layer.
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(page.layer, nullptr);
    texthandletest::Owner owner;
    maniptest::Call call;
    // A separate void function because ASSERT_TRUE returns without a value and so cannot stand in
    // a constructor. The owner gets its context last, once the tool has started.
    void begin(bool withText)
    {
        ASSERT_TRUE(tool->start(page.view.get()));
        if (withText) {
            VectorText* t = page.text("Hi", 20, Point2(0, 0), 40, 20);
            tool->setVectorText(t);
            tool->setSelectedVectorText({t});
        }
        owner.context = tool->getTransformContext();
    }
    // Runs while the page and tool members still exist, and ends the tool only if begin really
    // started it.
    ~TextDrawRig()
    {
        if (tool->isActive())
            tool->end(false, false, false);
    }
    void update(epCommonModel::Manipulator& h)
    {
        epCommonModel::UpdateContext u(call);
        h.handleUpdate(u);
    }
};

}  // namespace

TEST(TextHandleDrawing, TheKnobKeepsItsPixelSizeBelowTheText)
{
    TextDrawRig r;
    r.begin(true);
    kr::Reference<RotateTextManip> knob(new RotateTextManip(&r.owner));
    // The same knob is updated at both zooms. Its width halves from 24 to 12 units, while its
    // centre stays at -20: the distance from the text is in canvas units, the image size in
    // pixels.
    for (double zoom : {1.0, 2.0}) {
        setTextZoom(r.call, zoom);
        r.update(*knob);
        const Extent e = extentOf(knob->knob().item());
        EXPECT_NEAR(e.w(), 24 / zoom, 1e-4) << zoom;
        EXPECT_NEAR(e.cx(), 0, 1e-4);
        EXPECT_NEAR(e.cy(), -10 - 10, 1e-4) << "half the 20 high box and 10 more";
        EXPECT_NEAR(extentOf(knob->background().item()).w(), 30 / zoom, 1e-4);
    }
}

TEST(TextHandleDrawing, TheFontHandleSitsAboveThePivotAndFollowsTheZoom)
{
    TextDrawRig r;
    r.begin(false);
    kr::Reference<ScaleTextFontManip> font(new ScaleTextFontManip(&r.owner));
    r.update(*font);
    Extent e = extentOf(font->quad().item());
    EXPECT_NEAR(e.w(), 10, 1e-4);
    EXPECT_NEAR(e.cy(), 82, 1e-4) << "72 + 10 without a text";
    setTextZoom(r.call, 2.0);
    r.update(*font);
    e = extentOf(font->quad().item());
    // 10 pixels at 2 pixels per unit. A quad kept from the first update would still measure 10.
    EXPECT_NEAR(e.w(), 5, 1e-4) << "a new zoom rebuilds";
}

TEST(TextHandleDrawing, ADraggedCornerShowsItsSelectedImage)
{
    TextDrawRig r;
    r.begin(true);
    kr::Reference<ScaleTextPointManip> corner(new ScaleTextPointManip(
        r.tool->getTransformContext()->getCorner(VectorText::eCorner2), VectorText::eCorner2, &r.owner));
    r.update(*corner);
    EXPECT_NEAR(extentOf(corner->quad().item()).w(), 10, 1e-4);
    const krLinear::Point o = epCommonModel::getWorldPosition(&r.call.camera, Point2(0, 0));
    // The negated offset turns a viewport position into the canvas origin, as the view has one
    // pixel per unit here.
    krUI::MouseEvent press = maniptest::press(-o[0], -o[1]);
    corner->manipEvent(r.call, press, krLinear::AffineMatrix(1.0));
    krUI::MouseEvent drag = maniptest::drag(-o[0], 2 - o[1]);
    corner->manipEvent(r.call, drag, krLinear::AffineMatrix(1.0));
    // The image is looked at after an update, so each change of drag state is followed by one
    // before the quad is measured.
    r.update(*corner);
    EXPECT_NEAR(extentOf(corner->quad().item()).w(), 16, 1e-4) << "selected while dragged";
    krUI::MouseEvent release = maniptest::release(-o[0], 2 - o[1]);
    corner->manipEvent(r.call, release, krLinear::AffineMatrix(1.0));
    r.update(*corner);
    // The release gives the default image back, 10 wide again.
    EXPECT_NEAR(extentOf(corner->quad().item()).w(), 10, 1e-4);
}
