// The built-in catalogue as the add-in builds it at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionBuilders.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"

namespace {

struct CatalogueFixture : ::testing::Test {
    kr::Reference<epIllustration::Brushes> list;
    size_t before = 0;
    void SetUp() override
    {
        brushtest::registerBrushTypes();
        list = epIllustration::Brushes::create();
        before = epIllustration::BrushDefnRegistry::getInstance()->builtInCount();
        epIllustration::createBuiltInBrushes();
    }
    void TearDown() override { list->shutdown(false); }
    epIllustration::BuiltInBrushDefinition* definition(const char* name) const
    {
        return epIllustration::BuiltInBrushDefinition::getAsBuiltInBrushDefinition(list->getBrush(name)->getBrushDefn());
    }
};

}  // namespace

TEST_F(CatalogueFixture, ThirteenBrushesRegisteredInCatalogueOrder)
{
    const std::vector<std::string> order = {"Pencil",      "Marker",    "Pen",        "Airbrush",  "PaintBrush",
                                            "Solidbrush",  "Eraser",    "SharpenBrush", "BlurBrush", "DodgeBrush",
                                            "BurnBrush",   "SmearBrush"};
    for (const std::string& n : order)
        EXPECT_NE(list->getBrush(n.c_str()), nullptr) << n;
    ASSERT_NE(list->getBrush("CustomBrush"), nullptr);
    const auto& records = epIllustration::BrushDefnRegistry::getInstance()->builtIns();
    ASSERT_EQ(records.size(), before + order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(std::string(records[before + i].getDefinition()->getBrushName().asChar()), order[i]);
    const auto& customs = epIllustration::BrushDefnRegistry::getInstance()->customs();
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
    EXPECT_EQ(air->getTipDefault(), 1);
    EXPECT_EQ(std::string(air->getTipDefn(1)->getTipName().asChar()), "Medium");
    epIllustration::BuiltInBrushDefinition* solid = definition("Solidbrush");
    EXPECT_TRUE(solid->getIcon().isEmpty());
    EXPECT_EQ(solid->getNumOfTipDefn(), 1);
    EXPECT_EQ(std::string(definition("Marker")->getGuid().asChar()), "A8C4B91F-8B74-4eed-929B-A3172B7BB1E4");
    const epIllustration::BrushTipDefinition* markerTip = definition("Marker")->getTipDefn(2);
    EXPECT_EQ(int(markerTip->getBrushParams()->getProfileType()), 2);
    EXPECT_EQ(markerTip->getBrushParams()->getProfilePoints().size(), 8);
    EXPECT_EQ(markerTip->getBrushParams()->getAspect(), 1.85);
    EXPECT_EQ(dmtest::utf8(markerTip->getStampTexture()), "texture_stamp_marker_coarse.png");
    // Without a language package every label is the tip's name.
    int tips = 0;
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
