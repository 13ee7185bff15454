// Brush previews: the sample stroke of the thumbnails, the brush's largest
// radius handed to the engine, thumbnails painted by the brush collection,
// and the engine's own settings put back after a live preview.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

using epIllustration::BrushPreviewRender;
using epIllustration::SamplePoint;

namespace {

struct Catalogue : ::testing::Test {
    kr::Reference<epIllustration::Brushes> list;
    void SetUp() override
    {
        brushtest::registerBrushTypes();
        list = epIllustration::Brushes::create();
        epIllustration::createBuiltInBrushes();
    }
    void TearDown() override { list->shutdown(false); }
};

int alphaAt(ilWQMImage* image, int x, int y)
{
    ilPixel px;
    image->getPixel(x, y, px);
    return int(px.getElem(3));
}

}  // namespace

TEST(BrushPreviewStroke, SineStrokeOfTheThumbnails)
{
    const kr::vector<SamplePoint> s =
        BrushPreviewRender::computeSineCurveStroke(krLinear::Point2(256, 0), 512, 81.48733086305042);
    ASSERT_EQ(s.size(), 129u);
    struct Row {
        int index;
        double x, pressure;
    } rows[] = {{0, 0, 0}, {1, 4, 0.03125}, {32, 128, 1}, {64, 256, 1}, {96, 384, 1}, {97, 388, 0.96875}, {128, 512, 0}};
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(s[r.index].x, r.x) << r.index;
        EXPECT_DOUBLE_EQ(s[r.index].pressure, r.pressure) << r.index;
        EXPECT_EQ(s[r.index].second, 0) << r.index;
    }
    for (int i : {0, 64, 128})
        EXPECT_NEAR(s[i].y, 0, 1e-9) << i;
    // The crest of the first half lies above the centre line.
    EXPECT_NEAR(s[32].y, -81.48733086305042, 1e-9);
    EXPECT_NEAR(s[96].y, 81.48733086305042, 1e-9);
    EXPECT_TRUE(BrushPreviewRender::computeSineCurveStroke(krLinear::Point2(0, 0), -3, 10).empty());
    EXPECT_EQ(BrushPreviewRender::computeSineCurveStroke(krLinear::Point2(0, 0), 6.9, 10).size(), 2u);
}

TEST_F(Catalogue, EngineTakesTheBrushAndItsLargestRadius)
{
    kr::Reference<BrushPreviewRender> r = BrushPreviewRender::create();
    r->constructStrokeEngine(nullptr);
    ASSERT_NE(r->getPreviewImage(), nullptr);
    EXPECT_EQ(r->getStrokeEngine()->getRenderMode(), epIllustration::StrokeEngine::eRenderAuto);
    EXPECT_FALSE(r->getStrokeEngine()->getInvColorLum());
    // Without a brush the engine keeps what it was given.
    kr::Reference<epIllustration::BrushParams> given = epIllustration::BrushParams::create();
    r->setBrushParams(given);
    r->updateStrokeEngine();
    EXPECT_EQ(r->getBrushParams().get(), given.get());

    struct Case {
        const char* brush;
        double radius;
    } cases[] = {{"Pencil", 12}, {"Airbrush", 512}, {"Marker", 128}, {"CustomBrush", 512}};
    for (const Case& c : cases) {
        epIllustration::Brush* brush = list->getBrush(c.brush);
        ASSERT_NE(brush, nullptr) << c.brush;
        r->setBrush(brush);
        EXPECT_EQ(r->getBrush(), brush);
        EXPECT_EQ(r->getStrokeEngine()->getStrokeMaxRadius(), c.radius) << c.brush;
        EXPECT_EQ(r->getBrushParams().get(), brush->getParameters().get()) << c.brush;
    }
    r->updateStrokeEngine(true);
    EXPECT_TRUE(r->getStrokeEngine()->getInvColorLum());
}

// The collection's thumbnails: the sample stroke in the brush's colour,
// each one replacing the one before.
TEST_F(Catalogue, ThumbnailsPaintTheSampleStrokeAndReplaceEachOther)
{
    epIllustration::Brush* pencil = list->getBrush("Pencil");
    kr::Reference<epIllustration::BrushParams> params = pencil->getParameters();
    ASSERT_FALSE(params.isNull());
    kr::TempReference<ilWQMImage> first = list->getBrushPreview(*params, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_FALSE(first.isNull());
    // On the stroke at its middle and its crest; nothing between the two
    // halves or beyond its ends.
    EXPECT_GT(alphaAt(first.get(), 256, 0), 0);
    EXPECT_GT(alphaAt(first.get(), 128, -81), 0);
    EXPECT_EQ(alphaAt(first.get(), 128, 60), 0);
    EXPECT_EQ(alphaAt(first.get(), 600, 0), 0);
    ilPixel red;
    first->getPixel(256, 0, red);

    // A larger pencil paints where the small one did not reach: 7 pixels
    // off the stroke, across it at its middle (it runs down at 45 degrees).
    auto* big = epIllustration::BuiltInBrush::getAsBuiltInBrush(pencil);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(alphaAt(first.get(), 261, -5), 0);
    big->setSize(12);
    kr::TempReference<ilWQMImage> second =
        list->getBrushPreview(*pencil->getParameters(), PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_FALSE(second.isNull());
    EXPECT_GT(alphaAt(second.get(), 256, 0), 0);
    EXPECT_GT(alphaAt(second.get(), 261, -5), 0);
    ilPixel blue;
    second->getPixel(256, 0, blue);
    EXPECT_NE(int(blue.getElem(0)), int(red.getElem(0)));
    EXPECT_NE(int(blue.getElem(2)), int(red.getElem(2)));

    // The icon of a brush is a copy cut to the stroke's bounds.
    kr::Reference<epIllustration::Image> icon = pencil->createIconImage();
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(icon->getWQMImage(true).isNull());
    EXPECT_GE(icon->getWQMImage(true)->getWidth(), 512);
}

TEST_F(Catalogue, LivePreviewPutsTheEnginesPressureSettingBack)
{
    for (bool engineSetting : {false, true}) {
        kr::Reference<BrushPreviewRender> r = BrushPreviewRender::create();
        r->constructStrokeEngine(nullptr);
        r->setBrush(list->getBrush("Pen"));
        r->getStrokeEngine()->setSyntheticPressure(engineSetting);
        r->setSyntheticPressure(!engineSetting);
        r->startRealStrokePreview();
        EXPECT_EQ(r->getPreviewMode(), BrushPreviewRender::eRealStroke);
        EXPECT_EQ(r->getStrokeEngine()->getSyntheticPressure(), !engineSetting);
        for (int i = 0; i < 10; ++i)
            r->addStrokePoint(krLinear::Point2(10 + 4 * i, 10), 1, 0.01 * i, 0);
        r->stopRealStrokePreview();
        EXPECT_EQ(r->getPreviewMode(), BrushPreviewRender::eNone);
        EXPECT_EQ(r->getStrokeEngine()->getSyntheticPressure(), engineSetting);
    }
}

TEST_F(Catalogue, SharedEngineAndStampPreviewModes)
{
    kr::Reference<BrushPreviewRender> owner = BrushPreviewRender::create();
    owner->constructStrokeEngine(nullptr);
    kr::Reference<BrushPreviewRender> r = BrushPreviewRender::create();
    r->shareStrokeEngine(owner->getStrokeEngine());
    EXPECT_EQ(r->getPreviewImage(), owner->getPreviewImage());
    r->setBrush(list->getBrush("Marker"));
    r->setBrushColor(PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
    r->startStampPreview();
    EXPECT_EQ(r->getPreviewMode(), BrushPreviewRender::eStamp);
    EXPECT_TRUE(r->getPreviewImage()->getProxyMode());
    r->updateStampPreview(krLinear::Point2(40, 40), 1, 0);
    EXPECT_GT(alphaAt(r->getPreviewImage()->getWQMImage(false).get(), 40, 40), 0);
    r->stopStampPreview();
    EXPECT_EQ(r->getPreviewMode(), BrushPreviewRender::eNone);
    EXPECT_FALSE(r->getPreviewImage()->getProxyMode());
    // The stored pixels stay as they were.
    EXPECT_EQ(alphaAt(r->getPreviewImage()->getWQMImage(true).get(), 40, 40), 0);
}
