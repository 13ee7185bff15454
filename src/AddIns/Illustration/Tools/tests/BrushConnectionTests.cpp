// The paint tool over the process-wide brush list: the current brush is
// the one that paints, the panels' settings change that brush and reach the
// engine, a setting of the other kind of brush is left alone.
#include <gtest/gtest.h>

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/Tools/StrokeContext.h"
#include "../../BrushesAndPresets/tests/BrushTestUtil.h"
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"
#include "../../RasterPaint/tests/StrokeEngineTestUtil.h"

using namespace epIllustration;

namespace {

// Runs a StrokeContext against the process-wide brush list on a page with one colour paint layer,
// all built afresh for each test. The tests choose a brush by name through the tool, then compare
// the brush object, the tool's getters and the parameters held by the stroke engine, which must
// agree. stroke() paints a real line and commits it, and paintedRows() reads its width back from
// the layer's raster. A stroke needs the tool to have been given its layer by initialize first.
struct WithBrushes : ::testing::Test, dmtest::PageDoc {
    kr::Reference<Brushes> list;
    PaintLayer* layer = nullptr;
    kr::Reference<StrokeContext> tool;

    void SetUp() override
    {
        brushtest::registerBrushTypes();
        list = Brushes::create();
        createBuiltInBrushes();
        // A step of its own, so one undo in a test takes back the stroke and leaves the layer that
        // paintedRows() still reads.
        epKernel::Transaction* t = start("layer");
        layer = PaintLayer::getPaintLayer(root->createPaintLayer(-1, eChannelModeColor));
        end(t);
        tool = StrokeContext::create(nullptr);
    }
    void TearDown() override
    {
        // An empty reference drops the fixture's hold on the tool before the brush list is shut
        // down.
        tool = kr::Reference<StrokeContext>();
        list->shutdown(false);
    }
    // Rows of column x the stroke along y = 40 covered.
    int paintedRows(int x)
    {
        kr::TempReference<ilWQMImage> raster = layer->getPaintImg()->getWQMImage(false);
        int rows = 0;
        // Row 79 stands for the bare background, 39 rows off the stroke's path, so a blank column
        // counts 0.
        for (int y = 0; y < 80; ++y)
            rows += setest::pixelOf(raster.get(), x, y) != setest::pixelOf(raster.get(), x, 79) ? 1 : 0;
        return rows;
    }
    void stroke()
    {
        tool->setRenderMode(StrokeEngine::eRenderNone);
        ASSERT_TRUE(tool->start(view.get()));
        tool->startStroke();
        // 41 points from x = 10 to x = 90; column 50, where the width is measured, is point 20,
        // the middle of the stroke.
        for (int i = 0; i <= 40; ++i)
            tool->addStrokePoint(krLinear::Point2(10 + 2 * i, 40), 1, 0, 0.02 * i);
        tool->applyStroke(false);
        tool->endStroke();
        EXPECT_EQ(tool->apply(tool->getOperationName()), 1);
        tool->end(false, true, false);
    }
};

TEST_F(WithBrushes, TheCurrentBrushPaintsAndItsSizeSetsTheStrokeWidth)
{
    tool->setCurrentBrush(krString::IString(u"Solidbrush"));
    Brush* brush = tool->getCurrentBrush();
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->getName(), krString::CString("Solidbrush"));
    EXPECT_EQ(list->getCurrentBrush(), brush);
    tool->initialize(doc.get(), layer);
    // Compares addresses: the engine must hold the brush's own parameter object, not an equal
    // copy.
    EXPECT_EQ(tool->getStrokeEngine()->getBrushParams().get(), brush->getParameters().get());

    tool->setBrushSize(3);
    EXPECT_DOUBLE_EQ(BuiltInBrush::getAsBuiltInBrush(brush)->getSize(), 3);
    EXPECT_DOUBLE_EQ(tool->getBrushSize(), 3);
    EXPECT_EQ(tool->getStrokeEngine()->getBrushParams().get(), brush->getParameters().get());
    stroke();
    const int thin = paintedRows(50);
    EXPECT_GT(thin, 0);

    ASSERT_TRUE(undo());
    EXPECT_EQ(paintedRows(50), 0);
    tool->setBrushSize(12);
    stroke();
    // The sizes differ by 9; asking for at least 5 more rows leaves room for how the edge rows
    // come out.
    EXPECT_GT(paintedRows(50), thin + 4);
}

TEST_F(WithBrushes, TheColourIsTheListsAndSettingsOfTheOtherKindAreLeftAlone)
{
    tool->initialize(doc.get(), layer);
    const PaintColor red{1.0f, 0.0f, 0.0f, 1.0f};
    tool->setBrushColor(red);
    EXPECT_EQ(list->getColor().r, 1.0f);
    EXPECT_EQ(tool->getBrushColor().g, 0.0f);

    tool->setCurrentBrush(krString::IString(u"CustomBrush"));
    auto* custom = CustomBrush::getAsCustomBrush(tool->getCurrentBrush());
    ASSERT_NE(custom, nullptr);
    // The layer was set before this brush was chosen, so the engine has to follow a later change
    // of brush.
    EXPECT_EQ(tool->getStrokeEngine()->getBrushParams().get(), custom->getParameters().get());
    tool->setBrushMaxRadius(17);
    tool->setBrushEdgeType(1);
    tool->setBrushSlantToStroke(true);
    EXPECT_DOUBLE_EQ(custom->getMaxRadius(), 17);
    // Edge type 1 is stored as profile type 2 and reads back as 1, so the tool converts both ways.
    EXPECT_EQ(custom->getProfileType(), static_cast<BrushProfile::BrushProfileType>(2));
    EXPECT_EQ(tool->getBrushEdgeType(), 1);
    EXPECT_TRUE(tool->getBrushSlantToStroke());
    EXPECT_DOUBLE_EQ(tool->getStrokeEngine()->getBrushParams()->radiusRange()[1], 17);
    // A built-in setting on the stamp brush reads neutral and changes nothing.
    tool->setBrushSize(9);
    EXPECT_EQ(tool->getBrushSize(), 0);

    tool->setCurrentBrush(krString::IString(u"Pencil"));
    auto* pencil = BuiltInBrush::getAsBuiltInBrush(tool->getCurrentBrush());
    ASSERT_NE(pencil, nullptr);
    const double radius = custom->getMaxRadius();
    // The stamp brush is no longer current: the 3 must neither reach it nor show in the tool's
    // getter.
    tool->setBrushMaxRadius(3);
    EXPECT_EQ(custom->getMaxRadius(), radius);
    EXPECT_EQ(tool->getBrushMaxRadius(), 0);
    // An unknown name keeps the current brush.
    tool->setCurrentBrush(krString::IString(u"NoSuchBrush"));
    EXPECT_EQ(tool->getCurrentBrush(), pencil);
}

TEST_F(WithBrushes, TheStampPreviewComesFromTheCurrentBrush)
{
    tool->setCurrentBrush(krString::IString(u"Airbrush"));
    kr::TempReference<ilImage> preview = tool->getStampTexturePreview(16, 12);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview->getSize().x, 16);
    EXPECT_EQ(preview->getSize().y, 12);
    // A zero side gives a null reference, not an empty image.
    EXPECT_TRUE(tool->getStampTexturePreview(0, 12).isNull());
}

}  // namespace
