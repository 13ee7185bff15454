// The built-in catalogue as the add-in builds it at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionBuilders.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushResourceManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace {

// The definition registry is one shared instance while the brush list is made anew for each test,
// so tests compare registry contents relative to the count taken in SetUp().
struct CatalogueFixture : ::testing::Test {
    kr::Reference<epIllustration::Brushes> list;
    size_t before = 0;
    void SetUp() override
    {
        brushtest::registerBrushTypes();
        list = epIllustration::Brushes::create();
        // Taken before createBuiltInBrushes() adds its records, because the registry may already
        // hold those of an earlier set-up. Tests index from this count: the pencil is at before +
        // 0 and the smear brush at before + 11.
        before = epIllustration::BrushDefnRegistry::getInstance()->builtInCount();
        epIllustration::createBuiltInBrushes();
    }
    void TearDown() override { list->shutdown(false); }
    epIllustration::BuiltInBrushDefinition* definition(const char* name) const
    {
        // The brush found is dereferenced without a check, so the name must be one the catalogue
        // registers. The pointer is borrowed and must not be used after TearDown().
        return epIllustration::BuiltInBrushDefinition::getAsBuiltInBrushDefinition(list->getBrush(name)->getBrushDefn());
    }
};

}  // namespace

TEST_F(CatalogueFixture, ThirteenBrushesRegisteredInCatalogueOrder)
{
    // Twelve names here, in registration order. The thirteenth brush, CustomBrush, is looked up on
    // its own below because its definition goes to customs() and not to builtIns().
    const std::vector<std::string> order = {"Pencil",      "Marker",    "Pen",        "Airbrush",  "PaintBrush",
                                            "Solidbrush",  "Eraser",    "SharpenBrush", "BlurBrush", "DodgeBrush",
                                            "BurnBrush",   "SmearBrush"};
    for (const std::string& n : order)
        EXPECT_NE(list->getBrush(n.c_str()), nullptr) << n;
    ASSERT_NE(list->getBrush("CustomBrush"), nullptr);
    const auto& records = epIllustration::BrushDefnRegistry::getInstance()->builtIns();
    // Fatal on a mismatch, since the loop below indexes up to before + 11 and would run past the
    // end of a shorter list.
    ASSERT_EQ(records.size(), before + order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(std::string(records[before + i].getDefinition()->getBrushName().asChar()), order[i]);
    const auto& customs = epIllustration::BrushDefnRegistry::getInstance()->customs();
    // back() needs a non-empty list. The newest entry is the one this set-up added, whatever
    // earlier set-ups left in front of it.
    ASSERT_FALSE(customs.empty());
    EXPECT_EQ(std::string(customs.back().getDefinition()->getGuid().asChar()), "7133FD71-006E-41df-AC7B-FB647C65CD12");
    EXPECT_EQ(customs.back().getDefinition()->getBrushParams()->radiusRange()[1], 50);
}

TEST_F(CatalogueFixture, TipsDefaultsAndLabels)
{
    epIllustration::BuiltInBrushDefinition* pencil = definition("Pencil");
    EXPECT_EQ(std::string(pencil->getTipDefn(0)->getTipName().asChar()), "Sharp");
    EXPECT_EQ(pencil->getTipDefault(), 0);
    epIllustration::BuiltInBrushDefinition* air = definition("Airbrush");
    // Tip numbers count from zero, so a default of 1 selects the airbrush's second tip, checked by
    // name on the next line.
    EXPECT_EQ(air->getTipDefault(), 1);
    EXPECT_EQ(std::string(air->getTipDefn(1)->getTipName().asChar()), "Medium");
    epIllustration::BuiltInBrushDefinition* solid = definition("Solidbrush");
    EXPECT_TRUE(solid->getIcon().isEmpty());
    EXPECT_EQ(solid->getNumOfTipDefn(), 1);
    EXPECT_EQ(std::string(definition("Marker")->getGuid().asChar()), "A8C4B91F-8B74-4eed-929B-A3172B7BB1E4");
    const epIllustration::BrushTipDefinition* markerTip = definition("Marker")->getTipDefn(2);
    EXPECT_EQ(int(markerTip->getBrushParams()->getProfileType()), 2);
    EXPECT_EQ(markerTip->getBrushParams()->getProfilePoints().size(), 8);
    // Compared exactly, which holds as long as the aspect is kept as the same double the catalogue
    // gives; arithmetic on the way could call for a tolerance.
    EXPECT_EQ(markerTip->getBrushParams()->getAspect(), 1.85);
    EXPECT_EQ(dmtest::utf8(markerTip->getStampTexture()), "texture_stamp_marker_coarse.png");
    // Without a language package every label is the tip's name.
    int tips = 0;
    // The inner loop advances the tip total together with its index, so the total sums the tips of
    // all twelve built-in brushes. Adding or removing a tip in the catalogue changes the 34
    // expected below.
    for (const char* n : {"Pencil", "Marker", "Pen", "Airbrush", "PaintBrush", "Solidbrush", "Eraser", "SharpenBrush",
                          "BlurBrush", "DodgeBrush", "BurnBrush", "SmearBrush"})
        for (int i = 0; i < definition(n)->getNumOfTipDefn(); ++i, ++tips)
            EXPECT_EQ(dmtest::utf8(definition(n)->getTipDefn(i)->getLabel()),
                      std::string(definition(n)->getTipDefn(i)->getTipName().asChar()));
    EXPECT_EQ(tips, 34);
}

TEST_F(CatalogueFixture, PencilRadiiAtTheEndsOfItsSizeRange)
{
    epIllustration::BuiltInBrushDefinition* pencil = definition("Pencil");
    double r[2] = {};
    // The array receives the smaller radius first and the larger second. Size 0.1 gives 1 and 1,
    // so neither radius follows the size below one; size 12 gives 2 and 12, the larger being the
    // size itself.
    ASSERT_TRUE(pencil->computeMinMaxRadius(0.1, 0, r, false));
    EXPECT_DOUBLE_EQ(r[0], 1);
    EXPECT_DOUBLE_EQ(r[1], 1);
    ASSERT_TRUE(pencil->computeMinMaxRadius(12, 0, r, false));
    EXPECT_DOUBLE_EQ(r[0], 2);
    EXPECT_DOUBLE_EQ(r[1], 12);
    // The new pencil paints with them.
    auto* brush = epIllustration::BuiltInBrush::getAsBuiltInBrush(list->getBrush("Pencil"));
    EXPECT_EQ(brush->getSize(), 2);
    EXPECT_FALSE(brush->getParameters().isNull());
}

namespace {

// The lowest and highest channel value of the picture as the program reads
// it: icons whole, stamps as the resource manager reads them (512 square,
// one luminance channel for masks); -1 when it does not load so.
std::pair<int, int> valueRange(const krString::IString& path, int luminance)
{
    // The luminance argument both picks the reader and states the channels expected: 0 reads an
    // icon at its own size and expects four channels, 1 reads a mask with one, 4 reads a texture
    // with four.
    kr::TempReference<ilWQMImage> picture =
        luminance ? epIllustration::imageIOReadImage2(path, 512, luminance) : epIllustration::imageIORead(path);
    const int channels = luminance ? luminance : 4;
    // The pair of -1 fails the caller's lower-bound check, so a picture that does not load is told
    // apart from one that is flat.
    if (picture.isNull() || picture->getCsize() != channels)
        return {-1, -1};
    const int w = picture->getWidth(), h = picture->getHeight();
    // One byte per channel value. Widening the first factor makes the whole product size_t; a 512
    // by 512 texture of four channels takes 1,048,576 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
    picture->getTile(0, 0, w, h, pixels.data());
    // The range spans all channels together, alpha included, so in a four-channel picture the
    // contrast may come from alpha alone.
    const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
    return {*lo, *hi};
}

}  // namespace

// Every icon, tip mask and stamp texture the catalogue names is among the
// pictures the build draws, and loads as a stamp with real content.
TEST_F(CatalogueFixture, EveryNamedPictureResolvesAndLoads)
{
    const krString::IString folder(KR_BRUSH_RESOURCES_DIR, krString::UTF8Encoding);
    epIllustration::BrushResourceManager::setFolders(folder, folder);
    epIllustration::BrushResourceManager* resources = epIllustration::BrushResourceManager::getInstance();
    resources->releaseResource();
    int icons = 0, masks = 0, textures = 0;
    // A fatal assertion inside a lambda returns from the lambda alone, which is why this one
    // returns nothing. An unresolved name is reported and the loop goes on to the next picture.
    auto check = [&](const krString::IString& name, int luminance, const std::string& where) {
        const krString::IString path = resources->resolve(name);
        ASSERT_FALSE(path.isEmpty()) << where << ": " << dmtest::utf8(name);
        const std::pair<int, int> range = valueRange(path, luminance);
        EXPECT_GE(range.first, 0) << where << ": " << dmtest::utf8(name) << " does not load";
        // The spread must exceed 64: a range of 10 to 74 fails and 10 to 75 passes.
        EXPECT_GT(range.second - range.first, 64) << where << ": " << dmtest::utf8(name) << " is flat";
    };
    for (const char* n : {"Pencil", "Marker", "Pen", "Airbrush", "PaintBrush", "Solidbrush", "Eraser", "SharpenBrush",
                          "BlurBrush", "DodgeBrush", "BurnBrush", "SmearBrush", "CustomBrush"}) {
        epIllustration::BrushDefinition* d = list->getBrush(n)->getBrushDefn();
        if (!d->getIcon().isEmpty()) {
            ++icons;
            check(d->getIcon(), 0, std::string(n) + " icon");
        }
        auto* builtIn = epIllustration::BuiltInBrushDefinition::getAsBuiltInBrushDefinition(d);
        // The cast gives null for a definition that is not built in. The test in the loop
        // condition then skips the tips, while the icon has already been counted above.
        for (int i = 0; builtIn && i < builtIn->getNumOfTipDefn(); ++i) {
            const epIllustration::BrushTipDefinition* tip = builtIn->getTipDefn(i);
            const std::string where = std::string(n) + " tip " + tip->getTipName().asChar();
            if (!tip->getBrushParams()->getMask().isEmpty()) {
                ++masks;
                check(tip->getBrushParams()->getMask(), 1, where + " mask");
            }
            if (!tip->getStampTexture().isEmpty()) {
                ++textures;
                check(tip->getStampTexture(), 4, where + " texture");
            }
        }
    }
    // Every brush but the solid one has an icon; the pencil, marker, pen and
    // paint brush tips have masks.
    EXPECT_EQ(icons, 12);
    // Counts go up once per tip that names a picture, so a picture shared by two tips counts
    // twice. The 12 icons are the thirteen brushes less the solid one, with CustomBrush included.
    EXPECT_EQ(masks, 12);
    EXPECT_EQ(textures, 9);
    // And the manager makes a stamp of one.
    kr::Reference<ImagePaintObj> stamp =
        resources->getImagePaintObject(krString::IString(u"texture_stamp_pencil_dull.png"), 512, 4);
    ASSERT_FALSE(stamp.isNull());
    // The first level of the stamp has the width asked for in the request above.
    EXPECT_EQ(stamp->image(0, 0)->getWidth(), 512);
    resources->releaseResource();
    // The folders are static state. Left set, they would let names in later tests resolve against
    // the build's pictures.
    epIllustration::BrushResourceManager::setFolders(krString::IString(), krString::IString());
}
