// A text item on a real vector layer drawn by the real text-to-image
// operator through the connected text services: its image sits in the
// layer's curve blend, takes the string's ink where the box puts it, and an
// undone string change draws the first text again.
#include <gtest/gtest.h>

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::FontInfo;
using epIllustration::Image;
using epIllustration::TextItemFields;
using epIllustration::TextToImageOperator;
using epIllustration::VectorLayer;
using epIllustration::VectorText;

namespace {

// A page holding one text, its image and the operator between them. Members are built in the order
// declared, so the services are saved after the connection is made, and the destructor puts them
// back before the connection is torn down. Keep the two in this order.
struct TextPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    epIllustration::VectorTextUtilServices savedUtil = epIllustration::vectorTextUtilServices();
    // These raw pointers outlive the references made in the constructor, so they rely on the
    // document holding the entities and are valid no longer than the page.
    VectorLayer* layer = nullptr;
    VectorText* text = nullptr;
    Image* image = nullptr;
    TextToImageOperator* op = nullptr;
    TextPage()
    {
        // The application object must exist before Qt is asked for fonts or painting, so this
        // comes first.
        vctest::offscreenApp();
        vctest::registerContentTypes();
        // A static local registers the operator once per process, however many pages the tests
        // build.
        static const bool registered = TextToImageOperator::registerType(dmtest::addIn());
        (void)registered;
        // The whole set-up is one finished step, so an undo in a test takes back only that test's
        // own edit.
        epKernel::Transaction* t = start("text");
        doc->setSize(256, 160);
        layer = VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
        kr::Reference<VectorText> made = VectorText::create(layer, 6);
        text = made.get();
        kr::Reference<FontInfo> font = FontInfo::create(layer, 6);
        font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
        font->setPixelSize(60);
        font->setColor(PaintColor(0.f, 0.f, 0.f, 1.f));
        text->setFontInfo(font);
        text->setString(krString::IString("o", krString::UTF8Encoding));
        text->setBoundingBox(krLinear::Point2(20, 10), 100, 80);
        // Marks the string as not yet drawn, so that the first evaluation paints it.
        text->setDirty(VectorText::eDirtyContent);
        kr::Reference<Image> img = Image::create(layer, 6);
        image = img.get();
        image->setNumChannel(1);
        // The background differs from ink, which is 0, so an image nothing was drawn on counts no
        // ink.
        const uint8_t clear = 0x80;
        image->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 1, &clear))), false);
        op = TextToImageOperator::create(layer, 6).get();
        // The text is the operator's input and the image its output, so evaluating reads the one
        // and writes the other. Both must be connected before a test evaluates.
        op->pushBackInput(epIllustration::names::roleTextToImageInputText(), text);
        op->pushBackOutput(epIllustration::names::roleTextToImageOutputImage(), image);
        end(t);
    }
    ~TextPage()
    {
        // The services are global, so whatever a test connected has to be put back for the next
        // one.
        epIllustration::setVectorTextUtilServices(savedUtil);
    }
    // One edit of the text as one step.
    template <class F>
    void edit(const char* name, F f)
    {
        epKernel::Transaction* t = start(name);
        f(text);
        end(t);
    }
    uint32_t at(int x, int y) const
    {
        // The image is fetched again on each call, so a result the operator has just stored is
        // what gets read. The mask keeps the single 8-bit channel.
        return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get())->GetPixel(x, y) & 0xFF;
    }
    // Ink (0) pixels of the image over the page.
    int ink() const
    {
        // The bounds match the 256 by 160 page. Only pixels of exactly 0 count, so partly covered
        // glyph edges are left out and the number is a measure, not the full area.
        int n = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 256; ++x)
                n += at(x, y) == 0;
        return n;
    }
};

TEST(TextOnLayer, TheConnectedFieldsAreTheTextsOwn)
{
    TextPage p;
    // The first edge runs from (30, 40) to (30, 120), straight along y, so the rotation must come
    // out as 90 degrees.
    p.text->setBoundingBox(krLinear::Point2(30, 40), krLinear::Point2(30, 120), krLinear::Point2(-30, 120),
                           krLinear::Point2(-30, 40));
    TextItemFields f;
    ASSERT_TRUE(epIllustration::vectorTextFields(p.text, f));
    EXPECT_EQ(f.text, "o");
    EXPECT_EQ(f.font.family, "DejaVu Sans");
    EXPECT_EQ(f.font.pixelSize, 60);
    EXPECT_EQ(f.translate, krLinear::Point2(30, 40));
    EXPECT_DOUBLE_EQ(f.rotation, p.text->getGlobalRotate());
    EXPECT_NEAR(f.rotation, 90, 1e-9);
    EXPECT_DOUBLE_EQ(f.width, p.text->getWidth());
    EXPECT_DOUBLE_EQ(f.height, p.text->getHeight());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.corners[i], p.text->getCorner(static_cast<VectorText::ETextCorner>(i))) << i;
    // Not a text, and a dirty state VectorText does not have.
    EXPECT_FALSE(epIllustration::vectorTextFields(p.image, f));
    // The call takes a plain number, so it has to refuse one that is no dirty state and report
    // that with false.
    EXPECT_FALSE(epIllustration::vectorTextSetDirty(p.text, 3));
    EXPECT_TRUE(epIllustration::vectorTextSetDirty(p.text, VectorText::eDirtyNone));
    EXPECT_EQ(p.text->getDirty(), VectorText::eDirtyNone);
}

TEST(TextOnLayer, TheRealOperatorDrawsTheTextIntoTheLayersBlendAndUndoRedrawsIt)
{
    TextPage p;
    epDC::DCOperator* blend = p.layer->getCurveBlendOp();
    const int before = blend->getNumInputs(epIllustration::names::roleBlendInput());
    ASSERT_NE(epIllustration::vectorTextUtilServices().registerTextImage, nullptr);
    epKernel::Transaction* t = p.start("register");
    // The position -1 appends: the image must appear at the index equal to the old input count,
    // after the inputs already there.
    ASSERT_TRUE(epIllustration::vectorTextUtilServices().registerTextImage(p.layer, p.image, -1));
    p.end(t);
    ASSERT_EQ(blend->getNumInputs(epIllustration::names::roleBlendInput()), before + 1);
    EXPECT_EQ(blend->getInputEntity(epDC::Role(epIllustration::names::roleBlendInput(), before, true)), p.image);

    ASSERT_TRUE(p.op->evaluate(nullptr));
    // Evaluating clears the dirty state, so each later redraw needs it set again.
    EXPECT_EQ(p.text->getDirty(), VectorText::eDirtyNone);
    TextItemFields f;
    ASSERT_TRUE(epIllustration::vectorTextFields(p.text, f));
    const QRect b = epIllustration::QtPaintUtil::getSampleImageBound(f);
    const ilTile tile = p.op->getImageTiles().getUnionTile();
    // The bound is relative to the text's own origin, and the box starts at x = 20, hence the
    // shift.
    EXPECT_EQ(tile.x, b.left() + 20);
    EXPECT_EQ(tile.nx, b.width());
    const int first = p.ink();
    // A minimum of ink keeps the later comparisons meaningful, as two empty images would also have
    // equal counts.
    EXPECT_GT(first, 50);
    // Ink only inside the drawn tile.
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 256; ++x) {
            if (p.at(x, y) == 0) {
                ASSERT_TRUE(x >= tile.x && x < tile.x + tile.nx && y >= tile.y && y < tile.y + tile.ny) << x << "," << y;
            }
        }

    t = p.start("longer");
    p.text->setString(krString::IString("oo", krString::UTF8Encoding));
    p.text->setDirty(VectorText::eDirtyContent);
    p.end(t);
    ASSERT_TRUE(p.op->evaluate(nullptr));
    // Two letters should give about twice the ink. Asking for more than one and a half times
    // leaves room for edge pixels: with 100 at first, the count must pass 150.
    EXPECT_GT(p.ink(), first + first / 2);

    ASSERT_TRUE(p.undo());
    EXPECT_EQ(std::string(p.text->getString().asUTF8()), "o");
    // The redraw after an undo is asked for explicitly, so the test depends only on the string
    // having come back.
    p.text->setDirty(VectorText::eDirtyContent);
    ASSERT_TRUE(p.op->evaluate(nullptr));
    // The same string in the same box must give exactly the same count, so nothing of the longer
    // text may be left in the image.
    EXPECT_EQ(p.ink(), first);
}

TEST(TextOnLayer, AVisibilityChangeRedrawsTheGlyphsDrawnBefore)
{
    TextPage p;
    ASSERT_TRUE(p.op->evaluate(nullptr));
    const int first = p.ink();
    ASSERT_GT(first, 50);
    p.edit("hide", [](VectorText* text) { text->setVisibility(false); });
    // The setter marks the lighter state by itself, which tells the operator that the string has
    // not changed.
    EXPECT_EQ(p.text->getDirty(), VectorText::eDirtyVisibility);
    ASSERT_TRUE(p.op->evaluate(nullptr));
    // Hiding has to wipe the ink already in the image, not merely stop further drawing.
    EXPECT_EQ(p.ink(), 0);
    EXPECT_EQ(p.text->getDirty(), VectorText::eDirtyNone);
    p.edit("show", [](VectorText* text) { text->setVisibility(true); });
    ASSERT_TRUE(p.op->evaluate(nullptr));
    EXPECT_EQ(p.ink(), first);
    // The operator draws nothing new at this level: the glyphs stay those
    // of the string drawn before.
    p.edit("longer", [](VectorText* text) { text->setString(krString::IString("oo", krString::UTF8Encoding)); });
    // Lowers the state by hand from a changed string to a mere visibility change, so that the
    // operator keeps the old glyphs.
    p.text->setDirty(VectorText::eDirtyVisibility);
    ASSERT_TRUE(p.op->evaluate(nullptr));
    EXPECT_EQ(p.ink(), first);
}

TEST(TextOnLayer, AVisibilityChangeKeepsAPendingRedrawOfTheString)
{
    TextPage p;
    ASSERT_TRUE(p.op->evaluate(nullptr));
    const int first = p.ink();
    // The order matters: the visibility setter runs last and must not lower the state the string
    // setter has just raised.
    p.edit("longer, shown", [](VectorText* text) {
        text->setString(krString::IString("oo", krString::UTF8Encoding));
        text->setVisibility(true);
    });
    EXPECT_EQ(p.text->getDirty(), VectorText::eDirtyContent);
    ASSERT_TRUE(p.op->evaluate(nullptr));
    // Had only the visibility state remained, the old single letter would be shown and this count
    // would fall short.
    EXPECT_GT(p.ink(), first + first / 2);
}

}  // namespace
