// Previews paint the image entity's proxy copy: each repaint restores the
// previous one, and the end leaves the stored pixels as they were.
#include <gtest/gtest.h>

#include "RasterEngine/BrushEngine/Stroke.h"
#include "StrokeEngineTestUtil.h"

using epIllustration::BrushParams;
using epIllustration::SamplePoint;
using epIllustration::StrokeEngine;
using namespace setest;

namespace previewtest {

// The members are built in declaration order: the document first, then an image inside its group,
// then the engine the constructor body sets up. White paint at full opacity on a 0xFF202020 image
// lets a test detect paint by comparing a pixel with that one value.
struct Previewing {
    dmtest::UndoDoc d;
    kr::Reference<epIllustration::Image> image = solidImage(d.group.get(), 0xFF202020u);
    kr::Reference<StrokeEngine> engine = StrokeEngine::create();
    Previewing()
    {
        engine->setPaintImage(image.get());
        engine->setBrushParams(roundBrush(6, 1, BrushParams::eShapeAndTexture), true);
        engine->setBrushColor(PaintColor(1.0f, 1.0f, 1.0f, 1.0f));
        engine->setRenderMode(StrokeEngine::eRenderNone);
    }
    uint32_t shown(int x, int y) { return pixelOf(image->getWQMImage(false).get(), x, y); }
    // The flag picks the side: true reads the stored pixels, while false in shown() reads what is
    // displayed, which is the proxy copy during a preview.
    uint32_t stored(int x, int y) { return pixelOf(image->getWQMImage(true).get(), x, y); }
};

}  // namespace previewtest

using namespace previewtest;

TEST(StrokePreviewStamp, OnlyTheLastStampShowsAndStoredPixelsStay)
{
    Previewing p;
    p.engine->startStampPreview(nullptr);
    EXPECT_TRUE(p.image->getProxyMode());
    p.engine->renderStampPreview(SamplePoint(krLinear::Point2(30, 30), 1, 0));
    EXPECT_NE(p.shown(30, 30), 0xFF202020u);
    p.engine->renderStampPreview(SamplePoint(krLinear::Point2(90, 90), 1, 0));
    // The second stamp had to put back the pixels under the first. The centres are 60 px apart on
    // both axes and the radius is 6, so the stamps can't overlap.
    EXPECT_EQ(p.shown(30, 30), 0xFF202020u);
    EXPECT_NE(p.shown(90, 90), 0xFF202020u);
    EXPECT_EQ(p.stored(90, 90), 0xFF202020u);
    p.engine->endStampPreview();
    EXPECT_FALSE(p.image->getProxyMode());
    EXPECT_EQ(p.shown(90, 90), 0xFF202020u);
    EXPECT_EQ(p.shown(30, 30), 0xFF202020u);
}

TEST(StrokePreviewStamp, StampShowsStrongerThanOneStampOfTheStroke)
{
    Previewing p;
    kr::Reference<BrushParams> half = roundBrush(6, 0.5, BrushParams::eShapeAndTexture);
    p.engine->setBrushParams(half, true);
    kr::vector<StrokePoint> points;
    p.engine->recordStampPoints(&points);
    p.engine->startStampPreview(nullptr);
    p.engine->renderStampPreview(SamplePoint(krLinear::Point2(40, 40), 1, 0));
    // One preview stamp records two points. The assertion stops the test before the indexing below
    // could run past the end.
    ASSERT_EQ(points.size(), 2);
    // 0.75 is one and a half times the brush's 0.5. At opacity 1 the boost couldn't be seen, hence
    // the half-opaque brush.
    EXPECT_FLOAT_EQ(points[0].opacity, 0.75f);
    EXPECT_FLOAT_EQ(points[1].opacity, 0.75f);
    p.engine->endStampPreview();
}

TEST(StrokePreviewStroke, SecondRenderingReplacesTheFirst)
{
    Previewing p;
    kr::vector<SamplePoint> upper, lower;
    // Two rows of samples from x = 20 to x = 70, at y = 20 and y = 80. The pixels checked at x =
    // 40 lie on the third sample, i = 2.
    for (int i = 0; i < 6; ++i) {
        upper.push_back(SamplePoint(krLinear::Point2(20 + 10 * i, 20), 1, 0));
        lower.push_back(SamplePoint(krLinear::Point2(20 + 10 * i, 80), 1, 0));
    }
    p.engine->startStrokePreview();
    p.engine->renderStrokePreview(upper, nullptr);
    EXPECT_NE(p.shown(40, 20), 0xFF202020u);
    // Changing the radius from 6 to 9 between renderings checks that the restore still covers what
    // the previous brush painted.
    p.engine->setBrushParams(roundBrush(9, 1, BrushParams::eShapeAndTexture), true);
    p.engine->renderStrokePreview(lower, nullptr);
    EXPECT_EQ(p.shown(40, 20), 0xFF202020u);
    EXPECT_NE(p.shown(40, 80), 0xFF202020u);
    EXPECT_EQ(p.stored(40, 80), 0xFF202020u);
    p.engine->endStrokePreview();
    EXPECT_FALSE(p.image->getProxyMode());
    EXPECT_EQ(p.shown(40, 80), 0xFF202020u);
}

TEST(StrokePreviewStroke, WithoutPaintImagePreviewsDoNothing)
{
    kr::Reference<StrokeEngine> engine = StrokeEngine::create();
    engine->setBrushParams(roundBrush(6, 1, BrushParams::eShapeAndTexture), true);
    kr::Reference<Interpolate2D> interp = StrokeEngine::createSmoothInterpolate2D(0.9f, 0.921f, 6);
    // An equal count at the end shows that the engine kept no reference to the interpolator after
    // either preview.
    const int before = interp->refs();
    engine->startStampPreview(interp);
    engine->renderStampPreview(SamplePoint(krLinear::Point2(5, 5), 1, 0));
    engine->endStampPreview();
    engine->startRealStrokePreview(interp);
    engine->endRealStrokePreview();
    EXPECT_EQ(interp->refs(), before);
    EXPECT_EQ(engine->getStampStroke(), nullptr);
}
