// The brush list, the builders that fill it and the layer copies of the
// run-time definitions handed to new strokes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionBuilders.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

using epIllustration::Brush;
using epIllustration::BrushAttribute;
using epIllustration::BrushDefinition;
using epIllustration::BrushDefinitionManager;
using epIllustration::BrushDefnRegistry;
using epIllustration::Brushes;
using epIllustration::BuiltInBrush;
using epIllustration::BuiltInBrushAttribute;
using epIllustration::BuiltInBrushDefn;
using epIllustration::BuiltInTipDefn;
using epIllustration::CustomBrush;
using epIllustration::CustomBrushDefn;

namespace {

// The builder is an unnamed temporary that ends with the statement, and by then its definition has
// been filed. Callers can therefore ask the list for the brush straight after this returns.
void fileBuiltIn(int32_t type, const char* guid)
{
    BuiltInBrushDefn(type, Brush::toBrushName(type), krString::IString(u"label"))
        .guid(guid)
        .sizeMinMax(1, 20)
        .sizeDefault(4)
        .intensityDefault(60)
        .minRadiusCurve(1, 2, 3)
        .maxRadiusCurve(2, 4, 6)
        .minOpacityCurve(50, 50, 50)
        .maxOpacityCurve(100, 100, 100)
        .tip(BuiltInTipDefn("Sharp", krString::IString(u"Sharp")).radiusMinMaxFactors(1, 1).opacityMinMaxFactors(1, 1));
}

// A list filled like the catalogue: every type but the guide brush.
struct ListFixture : ::testing::Test {
    kr::Reference<Brushes> list;
    void SetUp() override
    {
        brushtest::registerBrushTypes();
        list = Brushes::create();
        // Each GUID is made from the type number, so type 2 gets "guid-2", which the duplicate
        // check below relies on. The string made by to_string lives until the call ends, so its
        // c_str stays valid for the builder.
        for (int32_t t : {2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16})
            fileBuiltIn(t, ("guid-" + std::to_string(t)).c_str());
        CustomBrushDefn(19, "CustomBrush", krString::IString(u"Custom")).guid("custom-guid").minRadius(1).maxRadius(32);
    }
    void TearDown() override { list->shutdown(false); }
};

}  // namespace

TEST_F(ListFixture, BuildersFileOneBrushPerTypeAndUncommittedCopiesTryAgain)
{
    EXPECT_EQ(list->getBrush(2)->getBrushType(), 2);
    EXPECT_EQ(std::string(list->getBrush(19)->getBrushDefn()->getGuid().asChar()), "custom-guid");
    EXPECT_EQ(list->getBrush(20), nullptr);
    // Counts are compared with a starting value because the fixture has already filed its own
    // definitions in the same registry.
    const size_t kept = BrushDefnRegistry::getInstance()->builtInCount();
    Brush* pencil = list->getBrush(2);
    {
        // Both builders end with this inner scope, the copy first, and each files a definition of
        // its own: the count rises by two. Type 2 already has a brush, so the list keeps the very
        // same Brush object.
        BuiltInBrushDefn first(2, "Pencil", krString::IString(u"Pencil"));
        BuiltInBrushDefn copy(first);
        EXPECT_FALSE(copy.isCommitted());
    }
    EXPECT_EQ(BrushDefnRegistry::getInstance()->builtInCount(), kept + 2);
    EXPECT_EQ(list->getBrush(2), pencil);
}

TEST_F(ListFixture, CustomBuilderSetsOneEndOfARange)
{
    CustomBrushDefn b(19, "Other", krString::IString(u"Other"));
    // The second minRadius call must leave the maximum alone: the range goes from 1..32 to 4..32.
    // The builder b stays alive while r points into its parameters.
    b.minRadius(1).maxRadius(32).minRadius(4);
    const double* r = b.getDefinition()->getBrushParams()->radiusRange();
    EXPECT_EQ(r[0], 4);
    EXPECT_EQ(r[1], 32);
}

TEST_F(ListFixture, CurrentBrushAndRefusedDuplicates)
{
    // Nothing has been selected yet, so this is the brush the list offers by itself.
    EXPECT_EQ(std::string(list->getCurrentBrush()->getName().asChar()), "Airbrush");
    // An empty name and a name with no brush in the list both leave the selection as it was. The
    // fixture files no guide brush, so that name finds nothing.
    list->setCurrentBrush("");
    list->setCurrentBrush("GuideBrush");
    EXPECT_EQ(std::string(list->getCurrentBrush()->getName().asChar()), "Airbrush");
    // Once a valid name has been taken, a refused one keeps the Marker (type 3) and does not fall
    // back to the Airbrush.
    list->setCurrentBrush("Marker");
    list->setCurrentBrush("GuideBrush");
    EXPECT_EQ(list->getCurrentBrush()->getBrushType(), 3);

    kr::Reference<BrushAttribute> pencilDefault = list->getDefaultBrushAttribute(2);
    ASSERT_FALSE(pencilDefault.isNull());
    // Filing type 2 a second time with another GUID changes neither the brush's definition nor its
    // default attribute, which stays the same object, so references taken earlier remain current.
    fileBuiltIn(2, "another-pencil");
    EXPECT_EQ(std::string(list->getBrush(2)->getBrushDefn()->getGuid().asChar()), "guid-2");
    EXPECT_EQ(list->getDefaultBrushAttribute(2).get(), pencilDefault.get());
    EXPECT_TRUE(list->getDefaultBrushAttribute(99).isNull());

    // The twelve built-in brushes split into seven media and five effect brushes, and the custom
    // brush appears in neither group. The media names come back in alphabetical order, not in the
    // order of their type numbers.
    std::vector<std::string> media, effects;
    for (const auto& b : list->getAllMediaBuiltInBrushes())
        media.push_back(b->getName().asChar());
    for (const auto& b : list->getAllEffectBuiltInBrushes())
        effects.push_back(b->getName().asChar());
    EXPECT_EQ(media, (std::vector<std::string>{"Airbrush", "Eraser", "Marker", "PaintBrush", "Pen", "Pencil",
                                               "Solidbrush"}));
    EXPECT_EQ(effects.front(), "BlurBrush");
    EXPECT_EQ(effects.size(), 5u);
}

TEST_F(ListFixture, SnapshotsAreSharedUntilTheBrushChanges)
{
    // An unchanged brush hands out the same attribute object on each request. Changing the size
    // makes the next request return a new object, while the earlier one keeps the old size, so a
    // holder of a snapshot is not affected by later edits.
    kr::Reference<BrushAttribute> a = list->getBrushAttribute(2);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(list->getBrushAttribute(2).get(), a.get());
    auto* pencil = BuiltInBrush::getAsBuiltInBrush(list->getBrush(2));
    const double before = pencil->getSize();
    pencil->setSize(before + 3);
    kr::Reference<BrushAttribute> b = list->getBrushAttribute(2);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(static_cast<BuiltInBrushAttribute*>(a.get())->getSize(), before);
    EXPECT_EQ(static_cast<BuiltInBrushAttribute*>(b.get())->getSize(), before + 3);

    Brushes::create()->shutdown(false);
    // The fixture's builders ran before this list was created, so it has no brushes: the attribute
    // comes back null and there is no current brush.
    kr::Reference<Brushes> empty = Brushes::create();
    EXPECT_TRUE(empty->getBrushAttribute(3).isNull());
    EXPECT_EQ(empty->getCurrentBrush(), nullptr);
    empty->shutdown(false);
    // TearDown shuts down whatever list refers to, so the fixture needs a list again here.
    list = Brushes::create();
}

TEST_F(ListFixture, StampPreviewShowsTheStampOverWhite)
{
    kr::Reference<epIllustration::BrushParams> none = epIllustration::BrushParams::create();
    kr::TempReference<ilWQMImage> white = list->getStampTexturePreview(*none, 8, 6);
    ASSERT_FALSE(white.isNull());
    ilPixel p;
    // Column 7 and row 5 are the last pixel of an 8 by 6 preview, so the white reaches the far
    // corner.
    white->getPixel(7, 5, p);
    EXPECT_EQ(int(p.getElem(0)), 255);
    EXPECT_EQ(int(p.getElem(3)), 255);

    kr::TempReference<ilZTMemoryImg> shape(new ilZTMemoryImg(ilSize(8, 6, 1), ilTypeUChar, ilOrderInterleaved));
    // The shape has one channel of one byte, so 8 * 6 bytes fill it. The preview shows its
    // inverse: 255 - 200 = 55 in the colour channels, with alpha at 255.
    std::memset(shape->getDataPtr(), 200, 8 * 6);
    kr::Reference<epIllustration::BrushParams> stamped = epIllustration::BrushParams::create();
    stamped->setStampImage(kr::TempReference<ilWQMImage>(shape.get()));
    kr::TempReference<ilWQMImage> grey = list->getStampTexturePreview(*stamped, 8, 6);
    ASSERT_EQ(grey->getCsize(), 4);
    grey->getPixel(3, 3, p);
    EXPECT_EQ(int(p.getElem(0)), 55);
    EXPECT_EQ(int(p.getElem(2)), 55);
    EXPECT_EQ(int(p.getElem(3)), 255);
}

TEST_F(ListFixture, StrokesShareALayerCopyUntilTheStampIsCaptured)
{
    dmtest::UndoDoc doc;
    BrushDefinitionManager layer;
    layer.setGroup(doc.group.get());
    // The strokes hold what the layer hands them.
    kr::Reference<BrushDefinition> first = layer.getBrushDefn(19);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(layer.getBrushDefn(19).get(), first.get());
    EXPECT_EQ(std::string(first->getGuid().asChar()), "custom-guid");
    // The layer gives strokes a copy that belongs to the document's group. The definition in the
    // brush list stays separate, so later changes to the brush do not reach strokes that already
    // hold the copy.
    EXPECT_NE(first.get(), list->getBrush(19)->getBrushDefn());
    EXPECT_EQ(first->getMembership(), doc.group.get());

    auto* custom = CustomBrush::getAsCustomBrush(list->getBrush(19));
    // With a radius of 3, a capture around (8, 8) lies well inside the 16 by 16 source. The
    // capture gives the brush's definition another GUID, which is why the layer then makes a
    // second copy instead of sharing the first.
    custom->setMaxRadius(3);
    kr::TempReference<ilZTMemoryImg> source(new ilZTMemoryImg(ilSize(16, 16, 4), ilTypeUChar, ilOrderInterleaved));
    std::memset(source->getDataPtr(), 120, 16 * 16 * 4);
    ASSERT_TRUE(custom->captureStamp(source.get(), krLinear::Point2(8, 8)));
    kr::Reference<BrushDefinition> second = layer.getBrushDefn(19);
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->getGuid(), custom->getBrushDefn()->getGuid());
    EXPECT_EQ(std::string(first->getGuid().asChar()), "custom-guid");
    // The index still finds the earlier copy by its GUID, because first holds it.
    EXPECT_EQ(layer.findBrushDefn("custom-guid"), first.get());

    // A GUID already in use in this layer is refused even though the requested type differs from
    // that of its holder. An unused GUID gives a new definition of the requested type.
    EXPECT_TRUE(layer.createBrushDefn(2, krString::CString("custom-guid")).isNull());
    kr::Reference<BrushDefinition> pencil = layer.createBrushDefn(2, krString::CString("fresh"));
    ASSERT_FALSE(pencil.isNull());
    EXPECT_EQ(pencil->getBrushType(), 2);
    EXPECT_EQ(layer.findBrushDefn("fresh"), pencil.get());
    EXPECT_TRUE(layer.getBrushDefn(99).isNull());
    // A copy nobody holds leaves the index.
    second = kr::Reference<BrushDefinition>();
    EXPECT_EQ(layer.findBrushDefn(custom->getBrushDefn()->getGuid()), nullptr);
    // Asking by type again makes the copy anew, so a dropped index entry does not stop later
    // strokes.
    EXPECT_FALSE(layer.getBrushDefn(19).isNull());
}
