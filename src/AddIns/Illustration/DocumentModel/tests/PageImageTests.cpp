// Images made from the page as a whole: the composite over the paper, the
// copy of the active layer cut by the selection, and the transient mask.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "DocumentModelTestUtil.h"

using namespace epIllustration;

namespace pageimage {

constexpr uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }

struct Page : dmtest::PageDoc {
    // Without its default layers the page has no paper, as the program's
    // new pages.
    explicit Page(bool defaultLayers = true)
    {
        epKernel::Transaction* t = start("set up");
        doc->setSize(16, 8);
        if (defaultLayers)
            root->createDefaultLayers(false, false);
        end(t);
    }
    epKernel::Instance* paint(const std::initializer_list<std::pair<int, uint32_t>>& columns)
    {
        epKernel::Transaction* t = start("paint");
        epKernel::Instance* made = root->createPaintLayer(-1, eChannelModeColor);
        Image* image = PaintLayer::getPaintLayer(made)->getPaintImg();
        image->transactWQMImage();
        for (const auto& [x, value] : columns)
            smart(image)->SetPixelExp(x, 2, value);
        image->addDamageTile(ilTileManager(ilTile(0, 0, 0, 16, 8, 1)));
        end(t);
        return made;
    }
    static ilSmartImage* smart(Image* image) { return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()); }
};

uint32_t at(Image* image, int x, int y) { return Page::smart(image)->GetPixel(x, y); }

// Each channel within one step of the rounding of the blend.
::testing::AssertionResult near(uint32_t got, uint32_t want)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 1)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    return ::testing::AssertionSuccess();
}

}  // namespace pageimage


TEST(PageImages, ActiveCopyIsCutByTheSelectionAndLeavesTheLayer)
{
    const uint32_t red = pageimage::rgba(255, 0, 0, 255), blue = pageimage::rgba(0, 0, 255, 255);
    pageimage::Page p;
    epKernel::Instance* layer = p.paint({});
    p.root->setSelectedLayer(layer, true, eSetReplace, LayerGroup::eBuildNow);
    // The pixels as the layer's chain leaves them in its output.
    Image* pixels = PaintLayer::getPaintLayer(layer)->getOutputImage();
    pixels->getWQMImage(false);
    pageimage::Page::smart(pixels)->SetPixelExp(2, 2, red);
    pageimage::Page::smart(pixels)->SetPixelExp(9, 2, blue);

    // An empty selection cuts nothing.
    kr::Reference<Image> whole = p.root->getActive(true);
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(pageimage::at(whole.get(), 2, 2), red);
    EXPECT_EQ(pageimage::at(whole.get(), 9, 2), blue);

    MaskImage* mask = p.root->getMask();
    mask->getWQMImage(false);
    ilSmartImage::As_ilSmartImage(mask->getWQMImage(false).get())->SetPixelExp(2, 2, 255u);
    kr::Reference<Image> cut = p.root->getActive(true);
    EXPECT_EQ(pageimage::at(cut.get(), 2, 2), red);
    EXPECT_EQ(pageimage::at(cut.get(), 9, 2), 0u);
    EXPECT_EQ(pageimage::at(p.root->getActive(false).get(), 9, 2), blue);
    // The copy shared the layer's pages: the cut wrote only its own.
    EXPECT_EQ(pageimage::at(pixels, 9, 2), blue);
    EXPECT_NE(pixels->getMembership(), nullptr);
    EXPECT_EQ(cut->getMembership(), nullptr);
}

TEST(PageImages, ActiveCopyOfAFolderOrOfNothingIsEmpty)
{
    pageimage::Page p;
    p.paint({{2, pageimage::rgba(255, 0, 0, 255)}});
    epKernel::Transaction* t = p.start("folder");
    epKernel::Instance* folder = p.root->createLayerFolder(-1);
    p.end(t);
    p.root->setSelectedLayer(folder, true, eSetReplace, LayerGroup::eBuildNow);
    ASSERT_EQ(p.root->getActiveLayer(), folder);
    for (bool masked : {false, true}) {
        kr::Reference<Image> copy = p.root->getActive(masked);
        ASSERT_FALSE(copy.isNull());
        kr::TempReference<ilWQMImage> image = copy->getWQMImage(false);
        if (!image.isNull()) {
            const ilTile bounds = image->getBounds();
            EXPECT_TRUE(bounds.nx <= 0 || bounds.ny <= 0) << masked;
        }
    }
}

TEST(PageImages, LostTransientMaskIsMadeAgainAndRefilledEachCall)
{
    pageimage::Page p;
    MaskImage* old = p.root->getTransientMask();
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(p.root->removeMember(old));
    ASSERT_EQ(p.root->getTransientMask(), nullptr);
    // Mode 0 builds nothing on this page: no mask is handed out.
    EXPECT_EQ(p.root->getTransientMask(0, krString::IString()), nullptr);
    MaskImage* made = p.root->getTransientMask();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getNumChannel(), 1);
    EXPECT_EQ(dmtest::utf8(made->getName().str()), "TransientMaskImage");
    // Pixels of an earlier fill never stay behind.
    made->maskAll();
    ASSERT_FALSE(made->isEmpty());
    p.root->getTransientMask(2, dmtest::wide("paper1"));
    EXPECT_TRUE(made->isEmpty());
}

TEST(PageImages, CompositeLaysTheLayersOverThePaper)
{
    const uint32_t red = pageimage::rgba(255, 0, 0, 255);
    const uint32_t halfRed = pageimage::rgba(128, 0, 0, 128);  // premultiplied
    const uint32_t grey = pageimage::rgba(128, 128, 128, 255);
    struct Case {
        const char* name;
        bool paperShown;
        int textureType;
        uint32_t bare, full, half;
    } cases[] = {
        // A hidden paper leaves the page transparent and brings no grain.
        {"hidden", false, 3, 0u, red, halfRed},
        {"plain white", true, 0, pageimage::rgba(255, 255, 255, 255), red, pageimage::rgba(255, 127, 127, 255)},
        // The grain multiplies whatever lies over the paper.
        {"grain", true, 3, grey, pageimage::rgba(128, 0, 0, 255), pageimage::rgba(128, 64, 64, 255)},
    };
    for (const Case& c : cases) {
        pageimage::Page p;
        p.paint({{1, red}, {3, halfRed}});
        BackgroundLayer* paper = p.root->getBackgroundLayer();
        epKernel::Transaction* t = p.start("paper");
        paper->setTextureType(c.textureType);
        paper->setVisibility(c.paperShown);
        p.end(t);
        paper->getBackgroundTexture()->setWQMImage(
            kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &grey))), false);
        kr::Reference<Image> page = p.root->getCompositedVisibleLayers();
        ASSERT_FALSE(page.isNull()) << c.name;
        EXPECT_EQ(page->getMembership(), nullptr) << c.name;
        EXPECT_EQ(page->getWidth(), 16) << c.name;
        EXPECT_EQ(page->getHeight(), 8) << c.name;
        EXPECT_TRUE(pageimage::near(pageimage::at(page.get(), 15, 7), c.bare)) << c.name;
        EXPECT_TRUE(pageimage::near(pageimage::at(page.get(), 1, 2), c.full)) << c.name;
        EXPECT_TRUE(pageimage::near(pageimage::at(page.get(), 3, 2), c.half)) << c.name;
        // What the document's thumbnail reads is the same composite.
        kr::TempReference<ilWQMImage> thumb = rootLayerGroupCompositedVisibleLayers(p.root);
        ASSERT_FALSE(thumb.isNull());
        EXPECT_EQ(ilSmartImage::As_ilSmartImage(thumb.get())->GetPixel(3, 2), pageimage::at(page.get(), 3, 2));
    }
    // A group that is no page root has no composite.
    EXPECT_TRUE(rootLayerGroupCompositedVisibleLayers(nullptr).isNull());
}

// Layers drawn for a smaller view, and pages wider than one render piece,
// still give every layer's pixels, each time.
TEST(PageImages, CompositeIsWholeEveryTimeAndOnLargePages)
{
    const uint32_t red = pageimage::rgba(255, 0, 0, 255), green = pageimage::rgba(0, 255, 0, 255);
    pageimage::Page p;
    epKernel::Transaction* t = p.start("size");
    p.doc->setSize(1100, 8);
    p.root->getBackgroundLayer()->setVisibility(false);
    p.end(t);
    p.paint({{1, red}, {1050, green}});
    for (int round = 0; round < 2; ++round) {
        kr::Reference<Image> page = p.root->getCompositedVisibleLayers();
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(pageimage::at(page.get(), 1, 2), red) << round;
        EXPECT_EQ(pageimage::at(page.get(), 1050, 2), green) << round;
        EXPECT_EQ(pageimage::at(page.get(), 26, 2), 0u) << round;
    }
}

// The flat picture is the page as the view shows it: over its paper, and a
// page without a paper of its own over the white it is shown on; a hidden
// paper stays out. The composite itself keeps such a page clear.
TEST(PageImages, TheFlatPictureHoldsThePaperThePageShows)
{
    const uint32_t halfRed = pageimage::rgba(128, 0, 0, 128), white = pageimage::rgba(255, 255, 255, 255);
    struct Case {
        const char* name;
        bool paper, shown;
        uint32_t bare, half;
    } cases[] = {
        {"no paper", false, false, white, pageimage::rgba(255, 127, 127, 255)},
        {"paper shown", true, true, pageimage::rgba(51, 102, 204, 255), pageimage::rgba(153, 51, 102, 255)},
        {"paper hidden", true, false, 0u, halfRed},
    };
    for (const Case& c : cases) {
        pageimage::Page p(c.paper);
        if (c.paper) {
            epKernel::Transaction* t = p.start("paper");
            p.root->getBackgroundLayer()->setBackgroundColor(0xFFCC6633u);
            p.root->getBackgroundLayer()->setVisibility(c.shown);
            p.end(t);
        }
        ASSERT_EQ(p.root->getBackgroundInstance() != nullptr, c.paper) << c.name;
        p.paint({{3, halfRed}});
        kr::Reference<Image> flat = p.root->getFlatPicture();
        ASSERT_FALSE(flat.isNull()) << c.name;
        EXPECT_TRUE(pageimage::near(pageimage::at(flat.get(), 15, 7), c.bare)) << c.name;
        EXPECT_TRUE(pageimage::near(pageimage::at(flat.get(), 3, 2), c.half)) << c.name;
        EXPECT_EQ(illustrationFlatPicture(p.doc.get()).isNull(), false) << c.name;
        if (!c.paper)
            EXPECT_EQ(pageimage::at(p.root->getCompositedVisibleLayers().get(), 15, 7), 0u);
    }
}
