// Vector underlay layers (identity, stored names, copies, conversion) and
// the guide-curve display setting (the stored preference and the display
// modes it gives guide curves).
#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "AddIns/Illustration/VectorContent/VectorUnderlayLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"

using epCommonModel::NurbsCurve;
using epCommonModel::Shader;
using epIllustration::GuideCurveDisplaySetting;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorUnderlayLayer;

namespace {

// Checks vector underlay layers and the guide-curve display setting on a real document. The
// function below registers the entity types once per process, and GuidePage calls it, connects the
// stroke services and opens a small document. Edits run between start and end, which makes them
// one undoable step. The setting tests also share state that outlives a page, the stored
// GuideCurveMode preference: they write it through storeMode before they build a page, and remove
// it again at their end. Display results are read from a curve's shader through displayMode.
void registerUnderlayTypes()
{
    static const bool done = [] {
        vctest::registerStrokeTypes();
        epCommonModel::registerConstraintTypes(dmtest::addIn());
        VectorLayer::registerType(dmtest::addIn());
        VectorUnderlayLayer::registerType(dmtest::addIn());
        vctest::registerLayerOperatorTypes();
        // The preference goes to Qt's test location, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        return true;
    }();
    (void)done;
}

struct GuidePage : dmtest::PageDoc {
    // Being a member, this connects the stroke services before the constructor body runs, and puts
    // the earlier ones back before the PageDoc base is destroyed.
    vctest::ConnectedStrokes connected;
    GuidePage()
    {
        registerUnderlayTypes();
        epKernel::Transaction* t = start("size");
        doc->setSize(32, 32);
        end(t);
    }
    // A stroke on the layer, a guide or an ordinary one.
    VectorStroke* stroke(VectorLayer* layer, bool guide)
    {
        // The reference create returns is gone at the end of this statement, so the raw pointer
        // relies on the layer holding the curve.
        NurbsCurve* c = NurbsCurve::create(vctest::segment(1, 1, 9, 9), layer, 6).get();
        // Stays null for a guide: guides are created without an attribute, ordinary strokes with a
        // built-in one.
        kr::Reference<epIllustration::VectorStrokeAttributeBase> a;
        if (!guide)
            a = kr::Reference<epIllustration::VectorStrokeAttributeBase>(
                epIllustration::BuiltInVectorStrokeAttribute::create(layer, 3).get());
        VectorStroke* s = layer->createVectorStroke(c, a, guide);
        layer->registerStroke(s, false);
        return s;
    }
};

// Follows stroke, curve and shader without null checks, so the stroke must have a curve. The int
// makes a failed comparison print as a number.
int displayMode(VectorStroke* s) { return int(s->getNurbsCurve()->getShader()->getDisplayMode()); }

// Writes the preference directly, past the setting object. A null QVariant removes the key, so
// QVariant() means "nothing stored", while QVariant(0) is not null and stores mode 0.
void storeMode(const QVariant& v)
{
    QSettings settings;
    if (v.isNull())
        settings.remove(QStringLiteral("GuideCurveMode"));
    else
        settings.setValue(QStringLiteral("GuideCurveMode"), v);
    // Writes the change out now instead of leaving it to the destructor or the event loop.
    settings.sync();
}

TEST(VectorUnderlay, IdentityCopiesAndNames)
{
    GuidePage p;
    epKernel::Transaction* t = p.start("underlay");
    kr::Reference<VectorUnderlayLayer> u = VectorUnderlayLayer::create(p.doc.get(), 2);
    p.end(t);
    ASSERT_FALSE(u.isNull());
    // The type query and the cast differ on purpose: an underlay answers false to isVectorLayer,
    // yet getAsVectorLayer returns it, because its type derives from VectorLayer.
    EXPECT_FALSE(u->isVectorLayer());
    EXPECT_TRUE(u->isVectorUnderlayLayer());
    EXPECT_EQ(VectorLayer::getAsVectorLayer(u.get()), u.get());
    EXPECT_STREQ(VectorUnderlayLayer::type().getName().asChar(), "VectorUnderlayLayer");
    EXPECT_STREQ(VectorUnderlayLayer::type().getBaseType()->getName().asChar(), "VectorLayer");
    EXPECT_NE(u->getCurveBlendOp(), nullptr);
    EXPECT_EQ(dmtest::utf8(u->getDisplayBaseName()), "VectorUnderlay");

    t = p.start("plain");
    kr::Reference<VectorLayer> plain = VectorLayer::create(p.doc.get(), 1, 2);
    p.end(t);
    EXPECT_EQ(dmtest::utf8(plain->getDisplayBaseName()), "Vector");

    const struct {
        const char* name;
        bool resolved;
        // Compared only for names that resolve; the 0 in the last row is a filler.
        // "VectorUnderlayLayer#3" becomes "VectorUnderlay" with number 3, a missing number gives
        // 0, and "Elsewhere" keeps its name.
        int unique;
    } names[] = {{"VectorUnderlayLayer#3", true, 3}, {"VectorUnderlayLayer#", true, 0}, {"Elsewhere", false, 0}};
    for (const auto& c : names) {
        u->setName(krString::intern_dynamic(dmtest::wide(c.name)), 0);
        EXPECT_EQ(u->resolveName(), c.resolved) << c.name;
        if (c.resolved) {
            EXPECT_EQ(dmtest::utf8(krString::IString(u->getName())), "VectorUnderlay") << c.name;
            EXPECT_EQ(u->getUnique(), c.unique) << c.name;
        } else {
            EXPECT_EQ(dmtest::utf8(krString::IString(u->getName())), c.name);
        }
    }

    // Unlike create above, this entry gives a layer that belongs to no group but still takes part
    // in transactions.
    kr::Reference<epKernel::Entity> free = VectorUnderlayLayer::createEntity(p.doc.get(), 2);
    ASSERT_NE(VectorUnderlayLayer::getAsVectorUnderlayLayer(free.get()), nullptr);
    EXPECT_EQ(free->getMembership(), nullptr);
    EXPECT_TRUE(free->getIsTransactable());

    t = p.start("copy");
    epKernel::CloneContext context = epKernel::CloneContext::cloneGroup(u.get(), p.doc.get(), nullptr);
    kr::Reference<epKernel::Entity> copy = u->clone(context);
    p.end(t);
    // The cast is the point here: a copy that came out as a plain VectorLayer would give null.
    ASSERT_NE(VectorUnderlayLayer::getAsVectorUnderlayLayer(copy.get()), nullptr);
}

TEST(VectorUnderlay, FolderMakesOneAndConversionGivesAVectorLayer)
{
    GuidePage p;
    epKernel::Transaction* t = p.start("underlay");
    // The entry returns the Instance that shows the layer, not the layer itself, so the next
    // lookup goes from the Instance to the layer.
    epKernel::Instance* shown = epIllustration::layerGroupCreateVectorUnderlayLayer(p.root, -1);
    ASSERT_NE(shown, nullptr);
    VectorUnderlayLayer* u = VectorUnderlayLayer::getVectorUnderlayLayer(shown);
    ASSERT_NE(u, nullptr);
    // One ordinary stroke, so that the conversion has both a stroke and its curve to copy.
    p.stroke(u, false);
    p.end(t);
    EXPECT_EQ(epIllustration::layerGroupCreateVectorUnderlayLayer(nullptr, -1), nullptr);

    t = p.start("convert");
    epKernel::Instance* converted = p.root->convertToVectorLayer(shown, true);
    p.end(t);
    ASSERT_NE(converted, nullptr);
    VectorLayer* v = VectorLayer::getVectorLayer(converted);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVectorLayer());
    // Null here shows that the result is a layer of the plain type, not the underlay handed back.
    EXPECT_EQ(VectorUnderlayLayer::getAsVectorUnderlayLayer(v), nullptr);
    // The copied stroke draws the copied curve.
    kr::vector<epKernel::Entity*> strokes;
    ASSERT_EQ(v->getAllVectorStrokes(strokes), 1);
    NurbsCurve* curve = VectorStroke::getAsVectorStroke(strokes[0])->getNurbsCurve();
    ASSERT_NE(curve, nullptr);
    // The curve must belong to the new layer. A stroke copied without its curve would still point
    // into the underlay.
    EXPECT_EQ(curve->getMembership(), v);
}

TEST(GuideCurveSetting, StoredValueOutsideTheModesReadsAsAllLayers)
{
    registerUnderlayTypes();
    const struct {
        QVariant stored;
        int mode;
    } cases[] = {{QVariant(), 1}, {QVariant(7), 1}, {QVariant(-1), 1}, {QVariant(0), 0}, {QVariant(2), 2},
                 {QVariant(QStringLiteral("x")), 1}};
    for (const auto& c : cases) {
        storeMode(c.stored);
        EXPECT_EQ(int(GuideCurveDisplaySetting::readVisibilitySetting()), c.mode) << c.stored.toString().toStdString();
    }
    // A new document starts from the stored preference; setting a mode
    // stores it, also when unchanged.
    storeMode(QVariant());
    GuidePage p;
    GuideCurveDisplaySetting* s = p.doc->getGuideCurveDisplaySetting();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, GuideCurveDisplaySetting::of(p.doc.get()));
    EXPECT_EQ(int(s->getMode()), 1);
    // Puts 2 in the store while the setting still has mode 1. Setting mode 1 again must therefore
    // write, or the read below would return 2.
    storeMode(QVariant(2));
    s->setMode(epIllustration::eGuideCurveAllLayers);
    EXPECT_EQ(int(GuideCurveDisplaySetting::readVisibilitySetting()), 1);
    s->setMode(epIllustration::eGuideCurveHidden);
    EXPECT_EQ(int(s->getMode()), 2);
    EXPECT_EQ(int(GuideCurveDisplaySetting::readVisibilitySetting()), 2);
    storeMode(QVariant());
}

TEST(GuideCurveSetting, ModesGiveTheShadersTheirDisplay)
{
    storeMode(QVariant());
    GuidePage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* folderShown = p.root->createLayerFolder(-1);
    epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getAsLayerGroup(folderShown->getGroupIfBound());
    ASSERT_NE(folder, nullptr);
    epKernel::Instance* activeShown = p.root->createVectorLayer(-1, 1);
    // Created through the folder, so hiding the folder later hides this layer without touching its
    // own visibility.
    epKernel::Instance* innerShown = folder->createVectorLayer(-1, 1);
    VectorLayer* active = VectorLayer::getVectorLayer(activeShown);
    VectorLayer* inner = VectorLayer::getVectorLayer(innerShown);
    // One guide in the active layer, one in another layer, and an ordinary stroke as the control:
    // its shader must stay at the default display in each mode.
    VectorStroke* activeGuide = p.stroke(active, true);
    VectorStroke* innerGuide = p.stroke(inner, true);
    VectorStroke* ordinary = p.stroke(active, false);
    p.root->setSelectedLayer(activeShown, true, epIllustration::ESetMode(0), epIllustration::LayerGroup::EBuildCache(0));
    p.end(t);
    GuideCurveDisplaySetting* s = p.doc->getGuideCurveDisplaySetting();
    ASSERT_EQ(p.root->getActiveLayer(), activeShown);

    // Mode 0 shows the active layer's guides even while it is hidden.
    t = p.start("hide");
    active->setVisibility(false);
    p.end(t);
    // The mode is set after the layer is hidden, so the shaders are worked out from the hidden
    // state. The guide of the inactive layer drops to the default display.
    s->setMode(epIllustration::eGuideCurveActiveLayerOnly);
    EXPECT_EQ(displayMode(activeGuide), int(Shader::eAlwaysDisplay));
    EXPECT_EQ(displayMode(innerGuide), int(Shader::eDefaultDisplay));
    EXPECT_EQ(displayMode(ordinary), int(Shader::eDefaultDisplay));

    // Mode 1: a guide under a hidden folder is never drawn.
    t = p.start("folder");
    active->setVisibility(true);
    folder->setVisibility(false);
    p.end(t);
    s->setMode(epIllustration::eGuideCurveAllLayers);
    // Updates one stroke without a change of mode. The inner layer is itself visible, so the
    // result below has to come from the folder above it.
    GuideCurveDisplaySetting::updateDisplayOf(p.doc.get(), innerGuide, false);
    EXPECT_EQ(displayMode(innerGuide), int(Shader::eNeverDisplay));
    EXPECT_EQ(displayMode(activeGuide), int(Shader::eVisibleDisplay));
    EXPECT_EQ(displayMode(ordinary), int(Shader::eDefaultDisplay));

    // Hidden overrides visibility: the active layer is visible at this point and its guide is
    // still not displayed.
    s->setMode(epIllustration::eGuideCurveHidden);
    EXPECT_EQ(displayMode(activeGuide), int(Shader::eNeverDisplay));
    EXPECT_EQ(displayMode(ordinary), int(Shader::eDefaultDisplay));
    // Leaves no stored mode behind for a test that runs later in the same process.
    storeMode(QVariant());
}

}  // namespace
