// A paint layer's symmetry on a page: its source section becomes the
// page's add-on mask (what painting is limited to), the layer item reads
// and moves the filter's origin, and a crop of the page moves it with the
// pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Linear/Point.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

struct SymmetryPage : dmtest::PageDoc {
    PaintLayer* layer = nullptr;
    SymmetryEffectFilter* filter = nullptr;
    SymmetryPage(int w, int h)
    {
        epKernel::Transaction* t = start("set up");
        doc->setSize(w, h);
        root->createDefaultLayers(false, false);
        layer = PaintLayer::getPaintLayer(root->createPaintLayer(-1, eChannelModeColor));
        end(t);
        EffectOperator* op = layer ? layer->getEffectOperator() : nullptr;
        if (op)
            for (EffectFilter* f : op->getFilters())
                if (SymmetryEffectFilter* s = SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
                    filter = s;
    }
    void enable(bool on)
    {
        epKernel::Transaction* t = start("symmetry");
        filter->setEnabled(on);
        end(t);
    }
};

ilSmartImage* addOnPixels(RootLayerGroup* root)
{
    MaskImage* addOn = root->getAddOnMask();
    return addOn ? ilSmartImage::As_ilSmartImage(addOn->getWQMImage(false).get()) : nullptr;
}

uint32_t value(ilSmartImage* image, int x, int y)
{
    return image->GetPixel(x, y) & 0xffu;
}

} // namespace

TEST(SymmetryOnPage, TheSourceSectionBecomesThePagesAddOnMask)
{
    SymmetryPage p(200, 100);
    ASSERT_NE(p.filter, nullptr);
    p.enable(true);
    ilSmartImage* mask = addOnPixels(p.root);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->getNumChans(), 1);
    // Upright mirror through (100, 50): the left half is where one paints.
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            if (std::fabs(x + 0.5 - 100.0) <= 1.01)
                continue;
            const bool in = p.filter->isPointInSourceSectionPoly(krLinear::Point2(x + 0.5, y + 0.5));
            wrong += value(mask, x, y) != (in ? 255u : 0u);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(value(mask, 20, 50), 255u);
    EXPECT_EQ(value(mask, 180, 50), 0u);

    // Switched off, nothing limits painting any more.
    p.enable(false);
    mask = addOnPixels(p.root);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(value(mask, 20, 50), 0u);
    EXPECT_EQ(value(mask, 180, 50), 0u);
}

TEST(SymmetryOnPage, ClearingTheAddOnMaskLeavesTheFiltersMaskWhole)
{
    SymmetryPage p(200, 100);
    ASSERT_NE(p.filter, nullptr);
    p.enable(true);
    // A change of selection clears the page's add-on mask; the filter's own
    // mask, which the page shared, keeps its section.
    epKernel::Transaction* t = p.start("select");
    p.root->setSelectedLayer(nullptr, true, eSetReplace, LayerGroup::eBuildNow);
    p.end(t);
    ilSmartImage* mask = addOnPixels(p.root);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(value(mask, 20, 50), 0u);
    kr::TempReference<ilSmartImage> own = p.filter->getCanvasMask();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(value(own.get(), 20, 50), 255u);
    EXPECT_EQ(value(own.get(), 180, 50), 0u);
}

TEST(SymmetryOnPage, TheItemReadsAndMovesTheOrigin)
{
    SymmetryPage p(200, 100);
    ASSERT_NE(p.filter, nullptr);
    EXPECT_FALSE(p.layer->hasSymmetry());
    // Off, the item leaves the origin where it is.
    EXPECT_FALSE(p.layer->translateEffectLocation(5, 5));
    p.enable(true);
    epKernel::Transaction* t = p.start("settings");
    p.filter->setSymmetryType(kRadial);
    p.filter->setNumRadialSections(5);
    p.filter->setAngleInDegrees(30);
    p.end(t);
    SymmetryFilterState s;
    ASSERT_TRUE(symmetryEffectFilterState(p.layer, s));
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.originSet);
    EXPECT_EQ(s.origin[0], 100.0);
    EXPECT_EQ(s.origin[1], 50.0);
    EXPECT_EQ(s.angleDegrees, 30.0);
    EXPECT_EQ(s.kind, kRadial);
    EXPECT_EQ(s.radialSections, 5);
    EXPECT_TRUE(p.layer->hasSymmetry());

    t = p.start("move");
    EXPECT_TRUE(p.layer->translateEffectLocation(7, -4));
    p.end(t);
    EXPECT_EQ(p.filter->getOriginInCanvasSpace()[0], 107.0);
    EXPECT_EQ(p.filter->getOriginInCanvasSpace()[1], 46.0);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.filter->getOriginInCanvasSpace()[0], 100.0);
    EXPECT_EQ(p.filter->getOriginInCanvasSpace()[1], 50.0);

    // An item without an effect chain has no symmetry to report.
    EXPECT_FALSE(symmetryEffectFilterState(nullptr, s));
}

TEST(SymmetryOnPage, ACropOfThePageMovesTheOriginWithThePixels)
{
    SymmetryPage p(200, 100);
    ASSERT_NE(p.filter, nullptr);
    p.enable(true);
    epKernel::Transaction* t = p.start("crop");
    epIllustration::Rect8f r;
    const float v[8] = {30, 20, 30, 80, 130, 80, 130, 20};
    for (int i = 0; i < 8; ++i)
        r.v[i] = v[i];
    p.root->crop(r);
    p.end(t);
    EXPECT_EQ(p.filter->getOriginInCanvasSpace()[0], 70.0);
    EXPECT_EQ(p.filter->getOriginInCanvasSpace()[1], 30.0);
}
