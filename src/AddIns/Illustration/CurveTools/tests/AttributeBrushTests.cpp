// The stroke attribute brush: its radius and opacity ranges from the size
// and intensity, a range of one value, the tolerance threshold on the
// painted coverage, the set mode, guide curves left alone, and a brush
// step over two strokes undone and redone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/Illustration/CurveTools/OverwritePressureTool.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::OverwritePressureTool;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;

namespace {

// A page with the brush already bound to its document and layer. The tests draw their strokes
// first, then start the tool, put coverage on its paint image with cover() or real brush points,
// and apply; pressures() reads the result back.
struct BrushOver : cttest::VectorPage {
    kr::Reference<OverwritePressureTool> tool = OverwritePressureTool::create(nullptr);
    BrushOver() { tool->initialize(doc.get(), layer); }
    ~BrushOver()
    {
        // A failed ASSERT leaves a test early with the tool still active. Ending it here happens
        // while the page, a base class, still exists.
        if (tool->isActive())
            tool->end(false, false, false);
    }
    // A stroke from (20, y) to (120, y + 20) with 21 stamp points at the
    // pressure (the layer's bound of a level stroke has no height).
    VectorStroke* stroke(double y, double pressure, bool guide = false,
                         epIllustration::Brush::EBrushType brush = epIllustration::Brush::ePencil)
    {
        epKernel::Transaction* t = start("stroke");
        epCommonModel::NurbsCurve* c = epCommonModel::NurbsCurve::create(vctest::segment(20, y, 120, y + 20), layer, 6).get();
        kr::Reference<VectorStrokeAttributeBase> a;
        // A guide gets no attribute at all: a stays null and is passed on that way, so it has no
        // stamp points to read or change.
        if (!guide) {
            a = layer->createVectorStrokeAttribute(brush, VectorStrokeAttributeBase::eNoStyle);
            // Starts from an empty set so that the stroke has exactly the 21 points added here, at
            // parameters 0, 0.05 and so on up to 1. The tests compare against vectors of that
            // length.
            a->setStampPoints(epIllustration::StampPoints());
            for (int i = 0; i <= 20; ++i)
                a->getStampPoints().addStampPoint(epIllustration::StampPoint(i / 20.0, pressure, 1.0, 1.0), false);
        }
        VectorStroke* s = layer->createVectorStroke(c, a, guide);
        layer->registerStroke(s, false);
        end(t);
        return s;
    }
    // Coverage c over the whole 400 by 300 paint image.
    void cover(uint8_t c)
    {
        // Writes the coverage straight into the tool's mask, so a test can choose an exact value
        // instead of depending on how a brush dab falls. The engine is then synchronised from the
        // image, as it did not paint these pixels itself. Every test calls this after start().
        kr::TempReference<ilWQMImage> raster = tool->getPaintImage()->getWQMImage(false);
        ilSmartImage* mask = ilSmartImage::As_ilSmartImage(raster.get());
        // A fatal assertion returns from this helper only; the calling test goes on.
        ASSERT_NE(mask, nullptr);
        // One byte per pixel in a single channel, which is why the fill below writes 400 * 300
        // bytes.
        kr::TempReference<ilZTMemoryImg> source(new ilZTMemoryImg(ilSize(400, 300, 1), ilTypeUChar, ilOrderInterleaved));
        auto* out = static_cast<uint8_t*>(source->getDataPtr());
        for (int i = 0; i < 400 * 300; ++i)
            out[i] = c;
        mask->copyTile3D(0, 0, 0, 400, 300, 1, source.get(), 0, 0, 0);
        // As if the engine had painted it.
        tool->getStrokeEngine()->syncFromPaintImage();
    }
    std::vector<double> pressures(VectorStroke* s) const
    {
        // One value per stamp point, in stamp order. Not for guides, whose attribute is null.
        std::vector<double> out;
        kr::Reference<VectorStrokeAttributeBase> a = s->getStrokeAttribute();
        for (int i = 0; i < a->getNumOfSPs(); ++i)
            out.push_back(a->getStampPoint(i).getPressure());
        return out;
    }
};

}  // namespace

TEST(AttributeBrush, SizeAndIntensityGiveTheRadiusAndOpacityRanges)
{
    BrushOver p;
    EXPECT_EQ(std::u16string(p.tool->getOperationName().asWChar()), u"Overwrite Pressure Operation");
    // The place of the default size between 2 and 128, here 64: (64 - 2) / 126. The expected
    // radius is a quadratic Bezier through the values 2, 64 and 128, which gives about 63.5 at
    // this t.
    double t = 62.0 / 126, u = 1 - t;
    EXPECT_DOUBLE_EQ(p.tool->getMinRadius(), 1.0);
    EXPECT_NEAR(p.tool->getMaxRadius(), 2 * u * u + 128 * u * t + 128 * t * t, 1e-12);
    EXPECT_NEAR(p.tool->getMaxRadius(), 63.5, 0.1);
    // The same for the intensity, 50 between 1 and 100. The curve's values are 1, 10 and 40,
    // divided by 100, so the middle setting gives about 0.15 and not half of the largest opacity.
    t = 49.0 / 99;
    u = 1 - t;
    EXPECT_DOUBLE_EQ(p.tool->getMinOpacity(), 0.0);
    EXPECT_NEAR(p.tool->getMaxOpacity(), (u * u + 20 * u * t + 40 * t * t) / 100, 1e-12);
    EXPECT_NEAR(p.tool->getMaxOpacity(), 0.151, 0.001);
    const struct {
        double size, radius;
    } sizes[] = {{2, 2}, {128, 128}};
    // At either end of the range only one curve value is left, so the radius equals the size
    // itself.
    for (const auto& c : sizes) {
        p.tool->setSize(c.size);
        EXPECT_NEAR(p.tool->getMaxRadius(), c.radius, 1e-12) << c.size;
    }
    const struct {
        double intensity, opacity;
    } intensities[] = {{1, 0.01}, {100, 0.40}};
    for (const auto& c : intensities) {
        p.tool->setIntensity(c.intensity);
        EXPECT_NEAR(p.tool->getMaxOpacity(), c.opacity, 1e-12) << c.intensity;
    }
}

// A range of one value maps every setting to its start, not to 0/0.
TEST(AttributeBrush, ARangeOfOneValueGivesItsLowEnd)
{
    BrushOver p;
    const double one[2] = {10, 10};
    p.tool->setSizeRange(one);
    p.tool->setSize(10);
    // With t = 0 only the first curve value remains, 2 for the radius and 1 / 100 for the opacity,
    // so exact comparison works. A NaN would fail it, as it equals nothing.
    EXPECT_EQ(p.tool->getMaxRadius(), 2.0);
    p.tool->setIntensityRange(one);
    p.tool->setIntensity(10);
    EXPECT_EQ(p.tool->getMaxOpacity(), 0.01);
    EXPECT_FALSE(std::isnan(p.tool->getMinOpacity()));
}

TEST(AttributeBrush, OnlyCoverageAboveTheToleranceChangesAStampPoint)
{
    // A point changes when its coverage is greater than 255 - tolerance. Tolerance 200 puts the
    // limit at 55, so 55 is left alone and 56 counts; tolerance 255 lets a coverage of 1 through,
    // and tolerance 0 blocks even 255.
    const struct {
        int tolerance;
        uint8_t coverage;
        bool changes;
    } cases[] = {{200, 55, false}, {200, 56, true}, {255, 1, true}, {0, 255, false}};
    for (const auto& c : cases) {
        // A fresh page for each case, so that no pressure or coverage carries over.
        BrushOver p;
        VectorStroke* s = p.stroke(80, 0.5);
        p.tool->setTolerance(static_cast<unsigned char>(c.tolerance));
        p.tool->setEffectMode(OverwritePressureTool::Add);
        ASSERT_TRUE(p.tool->start(p.view.get()));
        p.cover(c.coverage);
        // The step is counted as applied even when the tolerance kept every point as it was.
        EXPECT_EQ(p.tool->apply(krString::intern_dynamic(u"brush")), 1);
        // Add raises the pressure by 0.2 times the coverage: at 56 that is 0.5 + 0.2 * 56 / 255,
        // about 0.544.
        const double expected = c.changes ? 0.5 + 0.2 * c.coverage / 255.0 : 0.5;
        for (double pressure : p.pressures(s))
            EXPECT_NEAR(pressure, expected, 1e-9) << c.tolerance << " " << int(c.coverage);
    }
}

TEST(AttributeBrush, SetModeAtFullCoverageSetsPressureAndSizeAndGuidesStay)
{
    BrushOver p;
    VectorStroke* s = p.stroke(80, 0.9);
    VectorStroke* guide = p.stroke(120, 0.9, true);
    p.tool->setEffectMode(OverwritePressureTool::Set);
    ASSERT_TRUE(p.tool->start(p.view.get()));
    // The guide is a candidate too, so the check further down shows that apply() passes over a
    // stroke without an attribute.
    EXPECT_EQ(p.tool->getCandidates().size(), 2);
    p.cover(255);
    p.tool->apply(krString::intern_dynamic(u"brush"));
    // At full coverage nothing of the old 0.9 is left: Set replaces the pressure and does not add
    // to it.
    for (double pressure : p.pressures(s))
        EXPECT_NEAR(pressure, 0.2, 1e-12);
    EXPECT_TRUE(guide->getStrokeAttribute().isNull());
    p.tool->end(false, false, false);

    BrushOver q;
    // A marker: its radius keeps 0.4 inside the size factor's bounds.
    VectorStroke* sized = q.stroke(80, 0.9, false, epIllustration::Brush::eMarker);
    q.tool->setEffectType(OverwritePressureTool::Size);
    q.tool->setEffectMode(OverwritePressureTool::Set);
    ASSERT_TRUE(q.tool->start(q.view.get()));
    q.cover(255);
    q.tool->apply(krString::intern_dynamic(u"brush"));
    kr::Reference<VectorStrokeAttributeBase> a = sized->getStrokeAttribute();
    for (int i = 0; i < a->getNumOfSPs(); ++i)
        EXPECT_NEAR(a->getStampPoint(i).getSizeFactor(), 0.4, 1e-12);
}

TEST(AttributeBrush, SelectedStrokesAloneAreCandidatesAndTheirCurvesArePierced)
{
    BrushOver p;
    VectorStroke* a = p.stroke(80, 0.5);
    VectorStroke* b = p.stroke(120, 0.5);
    // The selection is filled before start(), which is where the candidates are gathered from it.
    epKernel::SelectionSet* selection = p.view->getSelectionSet();
    ASSERT_NE(selection, nullptr);
    // What is selected is the stroke's curve, not the stroke; the tool has to find its way back
    // from the curve to stroke b.
    kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(p.view.get(), b->getNurbsCurve()),
        kr::Reference<epKernel::SelectionSubItem>()));
    selection->insert(item.get());
    ASSERT_TRUE(p.tool->start(p.view.get()));
    // Fatal, because the next line indexes the first candidate.
    ASSERT_EQ(p.tool->getCandidates().size(), 1);
    EXPECT_EQ(p.tool->getCandidates()[0], b);
    // The curve is marked while the tool is active and the mark is gone after end(), which the
    // last check of this test confirms.
    EXPECT_TRUE(b->getNurbsCurve()->isPierce());
    p.cover(255);
    p.tool->apply(krString::intern_dynamic(u"brush"));
    // The whole image is covered, so stroke a keeps its exact 0.5 only because it is not a
    // candidate.
    EXPECT_EQ(p.pressures(a), std::vector<double>(21, 0.5));
    EXPECT_NE(p.pressures(b), std::vector<double>(21, 0.5));
    p.tool->end(false, false, false);
    EXPECT_FALSE(b->getNurbsCurve()->isPierce());
    selection->clear();
}

TEST(AttributeBrush, WithoutALayerNothingStarts)
{
    // The plain page is used because BrushOver would call initialize() and give the tool its
    // layer. Without one start() returns false, and a point sent afterwards is refused.
    cttest::VectorPage p;
    kr::Reference<OverwritePressureTool> tool = OverwritePressureTool::create(nullptr);
    EXPECT_FALSE(tool->start(p.view.get()));
    EXPECT_FALSE(tool->addPoint(krLinear::Point2(1, 1), 1, 0));
}

TEST(AttributeBrushEndToEnd, ABrushStrokeRewritesTwoStrokesAsOneStep)
{
    // The one test that paints with real brush points instead of cover(). No mode is set, so it
    // runs in the default one, which lowers the pressure.
    BrushOver p;
    VectorStroke* a = p.stroke(80, 0.8);
    VectorStroke* b = p.stroke(100, 0.6);
    const std::vector<double> beforeA = p.pressures(a), beforeB = p.pressures(b);
    ASSERT_TRUE(p.tool->start(p.view.get()));
    // The brush paints over both strokes.
    for (int i = 0; i <= 50; ++i)
        p.tool->addPoint(krLinear::Point2(20 + 2 * i, 90 + 0.4 * i), 1.0, 0.0);
    // Back along the same line, from (120, 110) to (20, 90). That line runs midway between the
    // strokes, 10 from each in y, well inside the default largest radius of about 63.5.
    for (int i = 0; i <= 50; ++i)
        p.tool->addPoint(krLinear::Point2(120 - 2 * i, 110 - 0.4 * i), 1.0, 0.0);
    EXPECT_EQ(p.tool->apply(krString::intern_dynamic(u"brush")), 1);
    const std::vector<double> afterA = p.pressures(a), afterB = p.pressures(b);
    // Only some change is required here, as the exact values depend on how the dabs overlap; the
    // loop below checks the direction, and a point may also stay equal.
    EXPECT_NE(afterA, beforeA);
    EXPECT_NE(afterB, beforeB);
    for (size_t i = 0; i < afterA.size(); ++i)
        EXPECT_LE(afterA[i], beforeA[i]) << "subtract lowers";
    // The brush step undoes and redoes as one, inside the tool.
    ASSERT_TRUE(p.tool->undo());
    // One undo has to restore both strokes, and the comparison is exact: the old pressures must
    // come back unchanged, with no rounding.
    EXPECT_EQ(p.pressures(a), beforeA);
    EXPECT_EQ(p.pressures(b), beforeB);
    ASSERT_TRUE(p.tool->redo());
    EXPECT_EQ(p.pressures(a), afterA);
    EXPECT_EQ(p.pressures(b), afterB);
}
