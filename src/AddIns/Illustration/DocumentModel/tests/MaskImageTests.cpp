// Selection masks: how a new mask combines with the stored one, the magic
// wands and their colour distance, select all, invert, clear, emptiness,
// the enabled state, undo, and masks outside an illustration.
#include <gtest/gtest.h>

#include <string>

#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::MaskImage;

namespace masktest {

constexpr int kW = 40;
constexpr int kH = 30;

bool maskCanvas(epKernel::Entity&, int& x, int& y)
{
    x = kW;
    y = kH;
    return true;
}

// The mask behaves as a member of a 40 x 30 page while it lives.
struct InIllustration {
    epIllustration::CanvasSizeResolver old;
    InIllustration() : old(epIllustration::setCanvasSizeResolver(&maskCanvas)) {}
    ~InIllustration() { epIllustration::setCanvasSizeResolver(old); }
};

ilSmartImage* maskSmart(ilWQMImage* image) { return ilSmartImage::As_ilSmartImage(image); }
unsigned maskAt(MaskImage& m, int x, int y) { return maskSmart(m.getWQMImage(false).get())->GetPixel(x, y); }
void maskSet(MaskImage& m, int x, int y, unsigned v) { maskSmart(m.getWQMImage(false).get())->SetPixelExp(x, y, v); }

// The number of canvas pixels holding v.
int maskCount(MaskImage& m, unsigned v)
{
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            n += maskAt(m, x, y) == v;
    return n;
}

uint32_t maskRgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | (g << 8) | (b << 16) | (a << 24); }

// A four-channel picture: the left half red, the right half blue, with a
// green pixel at (10, 3).
kr::TempReference<ilSmartImage> maskPicture()
{
    kr::TempReference<ilSmartImage> p(new ilSmartImage(NullPixel));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            p->SetPixelExp(x, y, x < kW / 2 ? maskRgba(255, 0, 0, 255) : maskRgba(0, 0, 255, 255));
    p->SetPixelExp(10, 3, maskRgba(0, 255, 0, 255));
    return p;
}

const ilTile kCanvas(0, 0, 0, kW, kH, 1);

bool damagedWhole(MaskImage& m)
{
    return m.getViewableDamageTile().isEqual(ilTileManager(kCanvas)) &&
           ilTileManager(kCanvas).isEqual(m.getViewableDamageTile());
}

struct MaskFixture : ::testing::Test {
    InIllustration page;
    dmtest::UndoDoc d;
    kr::Reference<MaskImage> mask;
    void SetUp() override
    {
        mask = MaskImage::create(d.group.get(), 6);
        ASSERT_FALSE(mask.isNull());
    }
    // Selects the left (red) half through the wand, in the given mode.
    void selectLeft(MaskImage::EType mode)
    {
        kr::TempReference<ilSmartImage> p = maskPicture();
        mask->applyIncontiguousMagicWand(p.get(), kCanvas, krLinear::Point2(0.0, 0.0), mode, 0.0, false);
    }
};

}  // namespace masktest

using namespace masktest;

TEST_F(MaskFixture, NewMaskIsOneEmptyChannel)
{
    EXPECT_EQ(mask->getPixel().nc(), 1);
    EXPECT_EQ(mask->getNumChannel(), 1);
    EXPECT_TRUE(mask->isEmpty());
    EXPECT_FALSE(mask->isValid());
    EXPECT_EQ(&mask->getType(), &MaskImage::type());
    EXPECT_EQ(MaskImage::getAsMaskImage(mask.get()), mask.get());
    kr::Reference<epIllustration::Image> plain = epIllustration::Image::create(d.group.get(), 6);
    EXPECT_EQ(MaskImage::getAsMaskImage(plain.get()), nullptr);
}

TEST_F(MaskFixture, ModesCombineTheNewMaskWithTheStoredOne)
{
    // Replace: exactly the wand's pixels (the left half less the green one).
    selectLeft(MaskImage::eReplace);
    EXPECT_EQ(maskCount(*mask, 255), kW / 2 * kH - 1);
    EXPECT_EQ(maskAt(*mask, 0, 0), 255u);
    EXPECT_EQ(maskAt(*mask, 10, 3), 0u);
    EXPECT_EQ(maskAt(*mask, kW - 1, 0), 0u);
    EXPECT_TRUE(damagedWhole(*mask));

    // Add over what is selected already keeps 255 and adds nothing else.
    maskSet(*mask, 30, 5, 200);
    selectLeft(MaskImage::eAdd);
    EXPECT_EQ(maskAt(*mask, 0, 0), 255u);
    EXPECT_EQ(maskAt(*mask, 30, 5), 200u);
    EXPECT_EQ(maskCount(*mask, 255), kW / 2 * kH - 1);

    // Subtract of a fully selected new mask clears those pixels only.
    mask->maskAll();
    selectLeft(MaskImage::eSubtract);
    EXPECT_EQ(maskAt(*mask, 0, 0), 0u);
    EXPECT_EQ(maskAt(*mask, 10, 3), 255u);
    EXPECT_EQ(maskAt(*mask, kW - 1, kH - 1), 255u);
    EXPECT_EQ(maskCount(*mask, 255), kW / 2 * kH + 1);

    // Another mode changes no pixel and still damages the whole canvas.
    mask->resetDamageTile();
    selectLeft(static_cast<MaskImage::EType>(5));
    EXPECT_EQ(maskCount(*mask, 255), kW / 2 * kH + 1);
    EXPECT_TRUE(damagedWhole(*mask));
}

TEST_F(MaskFixture, WandSamplesThePixelTheSeedFallsIn)
{
    // (10.9, 3.2) lies in the green pixel (10, 3): only it matches.
    kr::TempReference<ilSmartImage> p = maskPicture();
    mask->applyIncontiguousMagicWand(p.get(), kCanvas, krLinear::Point2(10.9, 3.2), MaskImage::eReplace, 0.0, false);
    EXPECT_EQ(maskCount(*mask, 255), 1);
    EXPECT_EQ(maskAt(*mask, 10, 3), 255u);

    // The wand looks only inside its area.
    mask->applyIncontiguousMagicWand(p.get(), ilTile(0, 0, 0, 5, 5, 1), krLinear::Point2(0.0, 0.0),
                                     MaskImage::eReplace, 0.0, false);
    EXPECT_EQ(maskCount(*mask, 255), 25);
}

TEST_F(MaskFixture, TransparentReferenceComparesOnlyAlpha)
{
    kr::TempReference<ilSmartImage> p(new ilSmartImage(NullPixel));
    p->SetPixelExp(1, 1, maskRgba(0, 0, 0, 0));
    p->SetPixelExp(2, 1, maskRgba(255, 255, 255, 10));  // any colour, alpha within 10
    p->SetPixelExp(3, 1, maskRgba(0, 0, 0, 11));
    mask->applyIncontiguousMagicWand(p.get(), ilTile(0, 0, 0, 5, 3, 1), krLinear::Point2(1.0, 1.0),
                                     MaskImage::eReplace, 10.0, false);
    EXPECT_EQ(maskAt(*mask, 2, 1), 255u);
    EXPECT_EQ(maskAt(*mask, 3, 1), 0u);
    // Every transparent pixel of the area matches.
    EXPECT_EQ(maskAt(*mask, 0, 0), 255u);
    EXPECT_EQ(maskCount(*mask, 255), 14);
}

TEST(MaskColourDistance, ColourWeightedByReferenceAlphaAgainstAlpha)
{
    const struct {
        uint32_t reference, pixel;
        int distance;
    } cases[] = {
        {maskRgba(10, 20, 30, 255), maskRgba(10, 20, 30, 255), 0},
        {maskRgba(10, 20, 30, 255), maskRgba(13, 18, 30, 255), 5},
        // Half alpha halves the colour difference, truncating: 6 * 0.50196.
        {maskRgba(10, 20, 30, 128), maskRgba(13, 17, 30, 128), 3},
        {maskRgba(0, 0, 0, 255), maskRgba(255, 255, 255, 255), 255},
        {maskRgba(0, 0, 0, 0), maskRgba(255, 255, 255, 40), 40},
        {maskRgba(5, 5, 5, 255), maskRgba(5, 5, 5, 0), 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskImage::colorDist(c.reference, c.pixel), c.distance) << std::hex << c.pixel;
    EXPECT_EQ(MaskImage::colorDist(uint8_t(200), uint8_t(50)), 150);
    EXPECT_EQ(MaskImage::colorDist(uint8_t(50), uint8_t(200)), 150);
}

TEST_F(MaskFixture, ContiguousWandFloodsOnlyTheConnectedRegion)
{
    // Two red halves kept apart by a blue column.
    kr::TempReference<ilSmartImage> p(new ilSmartImage(NullPixel));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            p->SetPixelExp(x, y, x == 20 ? maskRgba(0, 0, 255, 255) : maskRgba(255, 0, 0, 255));
    mask->applyContiguousMagicWand(p.get(), kCanvas, krLinear::Point2(3.5, 3.5), MaskImage::eReplace, 10.0, false);
    EXPECT_EQ(maskAt(*mask, 3, 3), 255u);
    EXPECT_EQ(maskAt(*mask, 10, 0), 255u);
    EXPECT_EQ(maskAt(*mask, 19, kH - 1), 255u);
    EXPECT_LT(maskAt(*mask, 20, 5), 255u);
    EXPECT_EQ(maskAt(*mask, 30, 5), 0u);
    EXPECT_EQ(maskAt(*mask, kW - 1, 0), 0u);
}

TEST_F(MaskFixture, SelectAllInvertAndClear)
{
    mask->maskAll();
    EXPECT_EQ(maskCount(*mask, 255), kW * kH);
    // Nothing outside the canvas is selected.
    EXPECT_EQ(maskAt(*mask, kW, 0), 0u);
    EXPECT_EQ(maskAt(*mask, 0, kH), 0u);
    EXPECT_EQ(maskAt(*mask, -1, -1), 0u);
    EXPECT_FALSE(mask->isEmpty());

    mask->clear();
    EXPECT_TRUE(mask->isEmpty());
    EXPECT_EQ(maskCount(*mask, 0), kW * kH);

    // Invert of an empty mask selects the canvas; twice gives it back.
    mask->invert();
    EXPECT_EQ(maskCount(*mask, 255), kW * kH);
    EXPECT_EQ(maskAt(*mask, kW, 0), 0u);
    maskSet(*mask, 4, 4, 0);
    maskSet(*mask, 5, 4, 100);
    mask->invert();
    EXPECT_EQ(maskAt(*mask, 4, 4), 255u);
    EXPECT_EQ(maskAt(*mask, 5, 4), 155u);
    EXPECT_EQ(maskCount(*mask, 0), kW * kH - 2);
}

TEST_F(MaskFixture, AnEmptyMaskWritesNoPixels)
{
    // Asking a mask that never had pixels makes none.
    EXPECT_TRUE(mask->isEmpty());
    EXPECT_EQ(mask->rasterImage(), nullptr);
    mask->setNeedPersistWQMImage(true);
    EXPECT_FALSE(mask->shouldPersistProxy());
    maskSet(*mask, 1, 1, 255);
    EXPECT_TRUE(mask->shouldPersistProxy());
    EXPECT_TRUE(mask->isValid());
    mask->setNeedPersistWQMImage(false);
    EXPECT_FALSE(mask->shouldPersistProxy());
}

TEST_F(MaskFixture, EnableAnswersThePreviousStateAndDamagesOnChange)
{
    EXPECT_TRUE(mask->enabled());
    EXPECT_TRUE(mask->enable(true));
    EXPECT_FALSE(mask->isDamaged());
    EXPECT_TRUE(mask->enable(false));
    EXPECT_FALSE(mask->enabled());
    EXPECT_TRUE(mask->isSuppressed());
    EXPECT_TRUE(damagedWhole(*mask));
    maskSet(*mask, 1, 1, 255);
    EXPECT_FALSE(mask->isValid());
    EXPECT_FALSE(mask->enable(true));
    EXPECT_TRUE(mask->isValid());
}

TEST_F(MaskFixture, CombiningIsUndone)
{
    epKernel::Transaction* t = d.start("select all");
    mask->maskAll();
    d.end(t);
    t = d.start("subtract");
    selectLeft(MaskImage::eSubtract);
    d.end(t);
    ASSERT_EQ(maskAt(*mask, 0, 0), 0u);

    ASSERT_TRUE(d.undo());
    EXPECT_EQ(maskCount(*mask, 255), kW * kH);
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(mask->isEmpty());
    ASSERT_TRUE(d.redo());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(maskAt(*mask, 0, 0), 0u);
    EXPECT_EQ(maskAt(*mask, kW - 1, 0), 255u);
}

TEST_F(MaskFixture, CloneSharesTheRasterImage)
{
    maskSet(*mask, 2, 2, 255);
    kr::Reference<epIllustration::Image> copy = mask->clone(static_cast<epKernel::Group*>(nullptr));
    ASSERT_FALSE(copy.isNull());
    ASSERT_NE(MaskImage::getAsMaskImage(copy.get()), nullptr);
    EXPECT_EQ(copy->getMembership(), d.group.get());
    EXPECT_EQ(copy->rasterImage(), mask->rasterImage());
}

// Outside an illustration there is no canvas: nothing is combined, filled
// or damaged.
TEST(MaskOutsideIllustration, OperationsThatNeedTheCanvasDoNothing)
{
    dmtest::UndoDoc d;
    kr::Reference<MaskImage> mask = MaskImage::create(d.group.get(), 6);
    maskSet(*mask, 1, 1, 77);
    kr::TempReference<ilSmartImage> p = maskPicture();
    mask->applyIncontiguousMagicWand(p.get(), kCanvas, krLinear::Point2(0.0, 0.0), MaskImage::eReplace, 0.0, false);
    mask->maskAll();
    mask->invert();
    EXPECT_EQ(maskAt(*mask, 0, 0), 0u);
    EXPECT_EQ(maskAt(*mask, 1, 1), 0u);  // the clear of maskAll still ran
    EXPECT_FALSE(mask->isDamaged());
    EXPECT_TRUE(mask->enable(false));
    EXPECT_FALSE(mask->isDamaged());
}

TEST(MaskStore, SavedMaskReadsBackAsAMask)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/mask.ils";
    uint64_t groupId = 0, id = 0;
    {
        dmtest::UndoDoc d;
        kr::Reference<MaskImage> mask = MaskImage::create(d.group.get(), 6);
        groupId = d.group->getId();
        id = mask->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    MaskImage* back = MaskImage::getAsMaskImage(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(&back->getType(), &MaskImage::type());
}
