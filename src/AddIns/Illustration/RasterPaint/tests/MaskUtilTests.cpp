// The page's masks as painting sees them, in a real illustration: the
// frisket folder, inversion over the canvas, the selection with the frisket
// taken out, grey levels, and the mask builder's modes and paper textures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/RasterPaint/MaskBuilder.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "Base/OS/Filename.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterImage/ImageFile.h"

using epIllustration::MaskBuilder;
using epIllustration::MaskImage;
using epIllustration::RootLayerGroup;

namespace masktest {

// Builds small pages, writes rectangles into their selection and frisket masks, and checks the
// masks derived from them pixel by pixel. Page supplies the document with its default layers,
// maskOf draws the rectangles and at reads a value back. The mask builder is one shared instance,
// so the texture it keeps outlives a single call, and the texture tests put their files in a
// temporary resource folder that is in force only while its guard object lives.
constexpr int kW = 120, kH = 80;

// Reads a single channel, so it suits masks; on a colour image the one byte would not stand for
// the whole pixel.
int at(ilImage* image, int x, int y)
{
    uint8_t v = 0;
    const ilConfig one(ilTypeUChar, ilOrderInterleaved, 1);
    image->getTile(x, y, 1, 1, &v, &one);
    return v;
}

// Each entry is left, top, right, bottom and value, with right and bottom excluded. Where
// rectangles overlap, the later one wins; elsewhere the mask is 0.
kr::TempReference<ilSmartImage> maskOf(std::initializer_list<std::array<int, 5>> rects)
{
    kr::TempReference<ilSmartImage> m(new ilSmartImage(NullMaskPixel));
    for (const auto& r : rects)
        for (int y = r[1]; y < r[3]; ++y)
            for (int x = r[0]; x < r[2]; ++x)
                m->SetPixelExp(x, y, unsigned(r[4]));
    return m;
}

// A page of 120 x 80 pixels with its default layers. They bring the frisket folder with them: a
// bare PageDoc has none, and frisket() below depends on it.
struct Page : dmtest::PageDoc {
    Page()
    {
        doc->setSize(kW, kH);
        root->createDefaultLayers(true, false);
    }
    // Replaces the whole selection, so a second call does not add to the first.
    void select(std::initializer_list<std::array<int, 5>> rects)
    {
        root->getMask()->setWQMImage(kr::TempReference<ilWQMImage>(maskOf(rects).get()), false);
    }
    // Writes into the page's existing frisket mask. A failed assertion leaves only this helper,
    // and the calling test goes on.
    void frisket(std::initializer_list<std::array<int, 5>> rects)
    {
        epIllustration::Image* f = epMaskUtil::GetFrisketMask(root);
        ASSERT_NE(f, nullptr);
        f->setWQMImage(kr::TempReference<ilWQMImage>(maskOf(rects).get()), false);
    }
};

TEST(FrisketFolder, FoundByItsNameAndMadeOnce)
{
    // No default layers are made here, so the search must first come back empty.
    dmtest::PageDoc bare;
    ASSERT_EQ(epFrisketLayerUtil::getRootFrisketLayerGroupInstance(bare.root), nullptr);
    EXPECT_EQ(epMaskUtil::GetFrisketMask(bare.root), nullptr);
    epKernel::Instance* made = epFrisketLayerUtil::CreateRootFrisketLayerGroup(bare.root);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(epFrisketLayerUtil::getRootFrisketLayerGroupInstance(bare.root), made);
    epIllustration::FrisketLayerGroup* folder = epFrisketLayerUtil::getRootFrisketLayerGroup(bare.root);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(epFrisketLayerUtil::isFrisketLayerGroupItem(folder));
    EXPECT_FALSE(epFrisketLayerUtil::isFrisketLayerGroupItem(bare.root));
    EXPECT_FALSE(epFrisketLayerUtil::isFrisketLayerGroupItem(nullptr));
    // A second request gives null and makes no second folder; so does a null root.
    EXPECT_EQ(epFrisketLayerUtil::CreateRootFrisketLayerGroup(bare.root), nullptr);
    EXPECT_EQ(epFrisketLayerUtil::CreateRootFrisketLayerGroup(nullptr), nullptr);
    EXPECT_EQ(epMaskUtil::GetSelectionMask(bare.root), bare.root->getMask());
    EXPECT_EQ(epMaskUtil::GetSelectionMask(nullptr), nullptr);
    // Opaque red, with red in the low byte.
    EXPECT_EQ(epMaskUtil::getFrisketMaskColor(), 0xFF0000FFu);
}

TEST(InvertMask, InsideTheTilesOnly)
{
    kr::TempReference<ilSmartImage> m = maskOf({{{0, 0, 40, 40, 255}}, {{50, 0, 60, 10, 100}}});
    // An empty tile list inverts nothing, yet the result is a new image with equal pixels. A
    // caller may change it without touching the mask passed in.
    kr::TempReference<ilWQMImage> same = epMaskUtil::InvertMaskImage(kr::TempReference<ilWQMImage>(m.get()),
                                                                      ilTileManager());
    ASSERT_FALSE(same.isNull());
    EXPECT_NE(same.get(), static_cast<ilWQMImage*>(m.get()));
    for (const auto& p : {std::pair{5, 5}, {55, 5}, {45, 45}})
        EXPECT_EQ(at(same.get(), p.first, p.second), at(m.get(), p.first, p.second));

    kr::TempReference<ilWQMImage> inv = epMaskUtil::InvertMaskImage(kr::TempReference<ilWQMImage>(m.get()),
                                                                     ilTileManager(ilTile(0, 0, 0, 55, 20, 1)));
    // The tile covers columns 0 to 54 and rows 0 to 19. So the 100 at column 52 becomes 155 while
    // the same 100 at column 57 stays, empty pixels within the tile become 255, and the 255 at row
    // 30 is left as it was.
    const int cases[][3] = {{5, 5, 0}, {45, 5, 255}, {52, 5, 155}, {57, 5, 100}, {5, 30, 255}, {45, 45, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(at(inv.get(), c[0], c[1]), c[2]) << c[0] << "," << c[1];
    EXPECT_EQ(at(m.get(), 5, 5), 255) << "the mask itself is left alone";
}

TEST(InvertMask, OverTheCanvasKeepsEmptyMasksEmpty)
{
    Page p;
    kr::TempReference<ilWQMImage> empty = p.root->getMask()->getWQMImage(false);
    // An empty mask comes back as the same object. Inverting it would give a mask that is full
    // over the whole canvas.
    EXPECT_EQ(epIllustration::invertMaskOverCanvas(p.root, empty).get(), empty.get());
    p.select({{{10, 10, 20, 20, 255}}});
    kr::TempReference<ilWQMImage> inv = epIllustration::invertMaskOverCanvas(p.root, p.root->getMask()->getWQMImage(false));
    EXPECT_EQ(at(inv.get(), 15, 15), 0);
    EXPECT_EQ(at(inv.get(), 0, 0), 255);
    // The last pixel of the canvas, to catch an area that falls one short.
    EXPECT_EQ(at(inv.get(), kW - 1, kH - 1), 255);
    EXPECT_EQ(at(inv.get(), kW + 3, 5), 0) << "beyond the canvas";
}

TEST(SelectionAndFrisket, ProtectedAreasStayClosed)
{
    Page p;
    p.select({{{0, 0, 60, 60, 255}}, {{60, 0, 70, 10, 128}}});
    // The rectangles meet the selection in four ways: full and half protection over a full
    // selection, full protection over a half selection, and protection where nothing is selected.
    p.frisket({{{10, 10, 20, 20, 255}}, {{30, 30, 40, 40, 128}}, {{60, 0, 65, 10, 255}}, {{80, 0, 90, 10, 255}}});
    kr::TempReference<ilWQMImage> r = epMaskUtil::GetCompositeSelectionAndFrisket(p.root);
    ASSERT_FALSE(r.isNull());
    // round(S * (255 - F) / 255)
    const int cases[][3] = {{5, 5, 255}, {15, 15, 0}, {35, 35, 127}, {62, 5, 0}, {67, 5, 128}, {85, 5, 0}, {65, 30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(at(r.get(), c[0], c[1]), c[2]) << c[0] << "," << c[1];
    EXPECT_TRUE(epMaskUtil::GetCompositeSelectionAndFrisket(nullptr).isNull());
}

TEST(SelectionAndFrisket, DumpGoesToAPrivateFile)
{
    Page p;
    p.frisket({{{1, 1, 3, 3, 255}}});
    const krString::IString path = epMaskUtil::writeFrisketsToTempFile(p.root);
    ASSERT_FALSE(path.isEmpty());
    const std::string name(path.asUTF8());
    // rfind gives the last place of the ending, so this holds only if the name ends with it.
    EXPECT_EQ(name.rfind(".bmp"), name.size() - 4);
    krImage::TypedImage<krImage::Byte4> back;
    EXPECT_TRUE(krImage::loadImage(krOS::Filename(path), back, true));
    // The size is asserted before the pixels are read, so a picture that is too small ends the
    // test instead of being read past its end.
    ASSERT_GE(back.xSize(), 3);
    ASSERT_GE(back.ySize(), 3);
    EXPECT_EQ(back.at(2, 2).r, 255);
    EXPECT_EQ(back.at(0, 0).r, 0);
    // Asked for while the first file still exists. Both files stay on disk after the calls, so the
    // test removes them itself.
    const krString::IString again = epMaskUtil::writeFrisketsToTempFile(p.root);
    EXPECT_FALSE(again == path) << "each dump gets a name of its own";
    std::remove(name.c_str());
    std::remove(again.asUTF8());
    EXPECT_TRUE(epMaskUtil::writeFrisketsToTempFile(nullptr).isEmpty());
}

TEST(GreyLevels, ColourToGreyModes)
{
    // A premultiplied colour, the mode and the grey expected. Mode 0 takes the alpha alone. Mode 1
    // undoes the premultiplication and inverts the lightness: 0.25 at alpha 0.5 is really 0.5, the
    // same grey as the first case. In mode 2 opaque white gives 0 and opaque black 1. A fully
    // transparent colour gives 0 in both of the latter modes, though its channels are black.
    struct Case {
        PaintColor in;
        int mode;
        float grey;
    };
    const Case cases[] = {
        {PaintColor(0.5f, 0.5f, 0.5f, 1.0f), 1, 128.0f / 255},   // bytes 127: int(255 - 127 + 0.5)
        {PaintColor(0.25f, 0.25f, 0.25f, 0.5f), 1, 128.0f / 255}, // straight colour first
        {PaintColor(0.2f, 0.4f, 0.6f, 0.7f), 0, 0.7f},
        {PaintColor(1.0f, 1.0f, 1.0f, 1.0f), 2, 0.0f},
        {PaintColor(0.0f, 0.0f, 0.0f, 1.0f), 2, 1.0f},
        {PaintColor(0.0f, 0.0f, 0.0f, 0.0f), 1, 0.0f},
        {PaintColor(0.0f, 0.0f, 0.0f, 0.0f), 2, 0.0f},
    };
    for (const Case& c : cases) {
        PaintColor out;
        epIllustration::colorToGrey(out, c.in, c.mode);
        // The grey is written to the alpha as well as to the colour channels.
        EXPECT_FLOAT_EQ(out.r, c.grey) << c.mode;
        EXPECT_FLOAT_EQ(out.a, c.grey) << c.mode;
    }
    PaintColor out;
    // Lightness is the mean of the largest and smallest channel, (1 + 0) / 2, so the 0.2 in
    // between has no effect.
    epIllustration::inverseLightnessColor(out, PaintColor(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_FLOAT_EQ(out.g, 0.5f);
    EXPECT_EQ(epMaskUtil::colorToInverseLightness(0x00FFFFFFu), 0);
    EXPECT_EQ(epMaskUtil::colorToInverseLightness(0xFF7F7F7Fu), 128);
    // Black loses nothing to lightness, so the alpha comes through unchanged as 128.
    EXPECT_EQ(epMaskUtil::colorToMaskAlpha(0x80000000u), 128);
    EXPECT_EQ(epMaskUtil::colorToMaskAlpha(0x80FF00FFu), 64);  // 128 - 128 * 255 / 510 + 0.5
}

TEST(GreyLevels, ChannelConversionsOverTheArea)
{
    const uint32_t word = 0xC0204080u;  // alpha 192, blue 32, green 64, red 128
    kr::TempReference<ilSmartImage> colour(new ilSmartImage(NullPixel));
    colour->SetPixelExp(3, 4, word);
    const ilTile area(0, 0, 0, 10, 10, 1);
    // The largest channel is 128 and the smallest 32. Type 0 gives the alpha, 192. Type 1 gives
    // 255 - 80 + 0.5, cut to 175, and type 2 gives 192 - 60.2 + 0.5, cut to 132.
    const int expected[3] = {192, int(255 - (128 + 32) * 0.5 + 0.5), int(192 - 192 * 160.0f / 510 + 0.5f)};
    for (int type = 0; type < 3; ++type) {
        kr::TempReference<ilWQMImage> grey =
            epIllustration::convertImageChannels(kr::TempReference<ilWQMImage>(colour.get()), area, type);
        ASSERT_FALSE(grey.isNull());
        EXPECT_EQ(grey->getCsize(), 1);
        EXPECT_EQ(at(grey.get(), 3, 4), expected[type]) << type;
        // A pixel that was never painted stays 0 for each type. By type 1's formula alone, its
        // zero channels would have given 255.
        EXPECT_EQ(at(grey.get(), 2, 4), 0) << type;
    }
    kr::TempReference<ilWQMImage> none =
        epIllustration::convertImageChannels(kr::TempReference<ilWQMImage>(colour.get()), area, 3);
    // A type beyond the three still gives an image, but an empty one.
    EXPECT_EQ(at(none.get(), 3, 4), 0);

    kr::TempReference<ilSmartImage> mask = maskOf({{{1, 1, 2, 2, 77}}});
    kr::TempReference<ilWQMImage> alpha =
        epIllustration::alphaToMaskImage(kr::TempReference<ilWQMImage>(mask.get()), area);
    // Asserted first because the read below passes no layout and takes the pixel in the image's
    // own format, which has to fit the four bytes of v.
    ASSERT_EQ(alpha->getCsize(), 4);
    uint32_t v = 1;
    alpha->getTile(1, 1, 1, 1, &v);
    // The mask value moves into the alpha, and the colour channels stay 0.
    EXPECT_EQ(v, 77u << 24);
}

TEST(MaskBuilderModes, SelectionAddOnAndFrisket)
{
    Page p;
    MaskBuilder& b = MaskBuilder::getInstance();
    // One instance serves the whole program, so a texture cached in one test is still there in the
    // next.
    EXPECT_EQ(&b, &MaskBuilder::getInstance());
    const krString::IString none("NONE", krString::UTF8Encoding);
    // Modes 0 and 8 lie on either side of those used here and give no mask.
    EXPECT_TRUE(b.getMask(p.root, 0, none).isNull());
    EXPECT_TRUE(b.getMask(p.root, 8, none).isNull());
    // An empty selection comes back itself, not as a full mask.
    EXPECT_EQ(b.getMask(p.root, 1, none).get(), p.root->getMask()->getWQMImage(false).get());

    p.select({{{0, 0, 30, 30, 255}}});
    kr::TempReference<ilWQMImage> m1 = b.getMask(p.root, 1, none);
    // The result tells where paint is kept out: the selection turns to 0 and the rest of the
    // canvas to 255.
    EXPECT_EQ(at(m1.get(), 5, 5), 0);
    EXPECT_EQ(at(m1.get(), 50, 50), 255);

    // The composite equals the selection while no add-on is in use: mode 7
    // without texture or frisket is the inverted composite.
    p.root->getCompositeMask()->setWQMImage(p.root->getMask()->getWQMImage(false), false);
    kr::TempReference<ilWQMImage> m7 = b.getMask(p.root, 7, none);
    for (const auto& q : {std::pair{5, 5}, {50, 50}, {kW - 1, 0}})
        EXPECT_EQ(at(m7.get(), q.first, q.second), at(m1.get(), q.first, q.second));

    // Mode 5 adds the frisket, saturating.
    MaskImage* f = p.root->getCompositeFrisket();
    ASSERT_NE(f, nullptr);
    f->setWQMImage(kr::TempReference<ilWQMImage>(maskOf({{{0, 0, 10, 10, 200}}, {{40, 40, 50, 50, 100}}}).get()),
                   false);
    kr::TempReference<ilWQMImage> m5 = b.getMask(p.root, 5, none);
    // Inside the selection the inverted mask is 0, so the frisket's 200 stands alone. At (45, 45)
    // the sum 255 + 100 stops at 255 and does not wrap round to 99. At (20, 20) neither closes the
    // pixel.
    EXPECT_EQ(at(m5.get(), 5, 5), 200);
    EXPECT_EQ(at(m5.get(), 45, 45), 255);
    EXPECT_EQ(at(m5.get(), 20, 20), 0);
}

// Points the program's resource location at a temporary folder and puts the old one back at the
// end. The destructor body runs before the members are destroyed, so the location is restored
// before the folder object goes.
struct ResourceFolder {
    dmtest::TempFolder dir;
    krString::IString saved;
    ResourceFolder()
    {
        // Must be read before the next statement replaces it.
        saved = epSupport::ApplicationFiles::getInstance().getResourceLocation();
        epSupport::ApplicationFiles::getInstance().setResourceLocation(
            krString::IString(dir.path.c_str(), krString::UTF8Encoding));
    }
    ~ResourceFolder() { epSupport::ApplicationFiles::getInstance().setResourceLocation(saved); }
    krString::IString file(const std::string& name) const
    {
        return epSupport::ApplicationFiles::resourceFile(krString::IString(name.c_str(), krString::UTF8Encoding));
    }
};

TEST(MaskBuilderTextures, PaperNamesAndUnsafeNames)
{
    Page p;
    ResourceFolder res;
    MaskBuilder& b = MaskBuilder::getInstance();
    auto path = [&](const char* n) {
        return std::string(b.generateFilePath(p.root, krString::IString(n, krString::UTF8Encoding)).asUTF8());
    };
    // The paper type chooses the prefix of the file name: 3 gives mask_paper3_, 9 gives mask_
    // without a paper, and 0 uses the plain name.
    p.root->getBackgroundLayer()->setTextureType(3);
    EXPECT_EQ(path("grain.png"), std::string(res.file("mask_paper3_grain.png").asUTF8()));
    p.root->getBackgroundLayer()->setTextureType(9);
    EXPECT_EQ(path("grain.png"), std::string(res.file("mask_grain.png").asUTF8()));
    p.root->getBackgroundLayer()->setTextureType(0);
    EXPECT_EQ(path("grain.png"), std::string(res.file("grain.png").asUTF8()));
    // An empty name, the word NONE, an absolute path, a step to the parent at the front or in the
    // middle, and a home path all yield the name that stands for no texture.
    for (const char* bad : {"", "NONE", "/etc/passwd", "../grain.png", "a/../../b.png", "~/x.png"})
        EXPECT_EQ(path(bad), "NONE") << bad;
}

TEST(MaskBuilderTextures, RepeatedOverTheCanvasAndCachedPerSize)
{
    Page p;
    ResourceFolder res;
    MaskBuilder& b = MaskBuilder::getInstance();
    // A 4 x 2 grain: the left column white, the rest black.
    std::vector<uint8_t> px(4 * 2 * 4, 0);
    // Each of the eight pixels is made opaque, so the black ones are truly black and not
    // transparent.
    for (int i = 0; i < 8; ++i)
        px[size_t(i) * 4 + 3] = 255;
    // Bytes 0 to 2 are the first pixel of the first row. A row takes 4 * 4 = 16 bytes, so 16 to 18
    // begin the second.
    px[0] = px[1] = px[2] = 255;
    px[16] = px[17] = px[18] = 255;
    // Set before the file is saved and asked for: with type 3, grain.png is looked up as
    // mask_paper3_grain.png, the name written below.
    p.root->getBackgroundLayer()->setTextureType(3);
    ASSERT_TRUE(krImage::saveImage(krOS::Filename(res.file("mask_paper3_grain.png")), 4, 2, 4, 8, px.data()));
    const krString::IString grain("grain.png", krString::UTF8Encoding);
    kr::TempReference<ilWQMImage> t = b.getMask(p.root, 2, grain);
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(at(t.get(), 0, 0), 255);
    EXPECT_EQ(at(t.get(), 1, 0), 0);
    // White falls on every fourth column: 8 and 116 are multiples of 4, and column 1 is not.
    EXPECT_EQ(at(t.get(), 8, 7), 255);
    EXPECT_EQ(at(t.get(), kW - 4, kH - 1), 255);
    EXPECT_EQ(at(t.get(), kW, 0), 0) << "repeated over the canvas only";
    // The same object, so a repeated request neither reads the file nor repeats the grain again.
    EXPECT_EQ(b.getMask(p.root, 2, grain).get(), t.get()) << "cached";
    // Only the canvas grows; the name and the paper stay the same. The cached texture would end at
    // column 119, so the size has to count when the cache is matched.
    p.doc->setSize(kW + 40, kH);
    kr::TempReference<ilWQMImage> wider = b.getMask(p.root, 2, grain);
    ASSERT_FALSE(wider.isNull());
    EXPECT_NE(wider.get(), t.get());
    EXPECT_EQ(at(wider.get(), kW + 36, 0), 255) << "read again for the larger canvas";

    const krString::IString missing("missing.png", krString::UTF8Encoding);
    // A file that cannot be read gives no mask, yet its path replaces the grain's as the cached
    // one.
    EXPECT_TRUE(b.getMask(p.root, 2, missing).isNull());
    EXPECT_EQ(std::string(b.cachedTexturePath().asUTF8()), std::string(res.file("mask_paper3_missing.png").asUTF8()));
    // NONE also takes the place of the path remembered before.
    EXPECT_TRUE(b.getMask(p.root, 2, krString::IString("NONE", krString::UTF8Encoding)).isNull());
    EXPECT_EQ(std::string(b.cachedTexturePath().asUTF8()), "NONE");
}

}  // namespace masktest
