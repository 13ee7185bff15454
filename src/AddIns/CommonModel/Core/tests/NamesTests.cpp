// The stored names of the curve model: texts that documents and peers rely
// on letter for letter, and the add-in object made at load.
#include <gtest/gtest.h>

#include <string>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epCommonModel;

namespace {

// Copies the characters into a std::string so that EXPECT_EQ compares the texts themselves. Two
// plain character pointers would be compared by address, and equal texts at different places would
// then count as different.
std::string text(const krString::ConstantCString& s)
{
    return s.asChar();
}

}  // namespace

TEST(CMNames, StoredTypeNamesAndParentsKeepTheirExactTexts)
{
    // Each row gives the type's text and its parent's text in full, because the texts follow no
    // single pattern: ModelEntity carries the epCommonModel:: prefix, ColorGallery carries none,
    // and the parent of ModelOperator is under epDC::.
    struct Case {
        CMType type;
        const char* name;
        const char* parent;
    } cases[] = {
        {CMType::AffineTransformInstance, "epCommonModel::AffineTransformInstance", "Instance"},
        {CMType::ModelEntity, "epCommonModel::ModelEntity", "Entity"},
        {CMType::ModelOperator, "epCommonModel::ModelOperator", "epDC::DCOperator"},
        {CMType::MirrorCoincidentCurvePointOperator, "epCommonModel:: MirrorCoincidentCurvePointOperator",
         "epCommonModel::MirrorOperator"},
        {CMType::NurbsCurve, "epCommonModel::NurbsCurve", "epCommonModel::BoundedCurve"},
        {CMType::GroundPlane, "epCommonModel::GroundPlane", "epCommonModel::ParamClippedPlane"},
        {CMType::ColorGallery, "ColorGallery", "PresetGallery"},
        {CMType::CommandPreset, "CommandPreset", "Preset"},
        {CMType::ColorPreset, "ColorPreset", "Preset"},
        {CMType::Real, "epCommonModel::Real", "epCommonModel::ModelEntity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(names::typeName(c.type)), c.name);
        EXPECT_EQ(text(names::parentTypeName(c.type)), c.parent);
    }
    // These constants have to be the same names as the CommandPreset and ColorPreset rows above,
    // so a change to either text must be made in both places.
    EXPECT_EQ(names::commandPresetType, krString::CString("CommandPreset"));
    EXPECT_EQ(names::colorPresetType, krString::CString("ColorPreset"));
}

TEST(CMNames, TheMirrorCoincidenceTypeIsFoundOnlyUnderItsTextWithTheBlank)
{
    // Names are compared here, not characters, so the single blank after the colons is enough to
    // make two different names. Removing it from the table would leave a lookup by the stored text
    // without a match.
    const krString::ConstantCString& stored = names::typeName(CMType::MirrorCoincidentCurvePointOperator);
    EXPECT_EQ(stored, krString::intern("epCommonModel:: MirrorCoincidentCurvePointOperator"));
    EXPECT_NE(stored, krString::intern("epCommonModel::MirrorCoincidentCurvePointOperator"));
}

TEST(CMNames, RolesKeepTheirSpellingsAndCase)
{
    // The texts are spelled out because they can't be derived from the constants' names: rolePoint
    // holds "pt" and roleUDir holds "u_direction". Renaming a constant is harmless here, changing
    // its text is not.
    EXPECT_EQ(text(names::outerContour), "outerContor");
    EXPECT_EQ(text(names::roleInnerContour), "innerContour");
    // Two roles that differ only in case are two roles.
    EXPECT_EQ(text(names::roleRegionBaseCurve), "BaseCurve");
    EXPECT_EQ(text(names::roleBaseCurve), "baseCurve");
    EXPECT_NE(names::roleRegionBaseCurve, names::roleBaseCurve);
    // Equal texts are the same interned name wherever they are made.
    EXPECT_EQ(names::roleRegion, krString::intern("Region"));
    EXPECT_EQ(text(names::RoleClippedPlaneValid), "ClippedPlaneValid");
    EXPECT_EQ(text(names::RoleDataModelCurve), "dmCurve");
    EXPECT_EQ(text(names::rolePoint), "pt");
    EXPECT_EQ(text(names::roleUDir), "u_direction");
    EXPECT_EQ(names::symmAxis3d, krString::IString(u"SymmetryAxis3d"));
    EXPECT_EQ(names::originSymTransformName, krString::IString(u"SymOriginTransform"));
}

TEST(CMNames, TheAddInIsRegisteredAtLoadAfterTheLibrariesItLinks)
{
    epKernel::AddInRegistry& registry = epKernel::Application::instance().getAddInRegistry();
    epKernel::AddIn* found = registry.findAddIn(krString::IString(u"QuendrixQXD:CommonModel"));
    // Pointers are compared, so the lookup by name must give the very object made at load and not
    // merely an add-in of the same name.
    ASSERT_EQ(found, commonModelAddInObject());
    EXPECT_TRUE(found->isRegistered());
    // Both positions start at -1, which stands for not found. The order in the registry's list is
    // taken as the order of registration.
    int graph = -1, model = -1;
    const auto& all = registry.getAddIns();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (all[i]->getName() == krString::IString(u"QuendrixQXD:DesignCapture"))
            graph = i;
        if (all[i] == found)
            model = i;
    }
    // Needed for the next check to mean anything: if DesignCapture were absent, graph would stay
    // -1 and a model at position 0 would still pass as coming later.
    EXPECT_GE(graph, 0);
    EXPECT_GT(model, graph);
}
