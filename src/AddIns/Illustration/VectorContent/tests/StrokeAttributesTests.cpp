// Stroke attribute entities: what a new one holds, setters painting into a
// copy of shared brush settings, undo, clamping, copies into another group,
// the stamp image on a copied definition and getters of a mismatched kind.
#include <gtest/gtest.h>

#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/tests/BrushTestUtil.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"

using epIllustration::BrushAttribute;
using epIllustration::BuiltInBrushAttribute;
using epIllustration::BuiltInBrushDefinition;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::CustomBrushAttribute;
using epIllustration::CustomBrushDefinition;
using epIllustration::CustomVectorStrokeAttribute;
using epIllustration::StampPoint;
using epIllustration::VectorStrokeAttributeBase;

namespace {

// Each test here calls this first, so that it can run alone or in any order. Registration
// therefore has to stand being repeated within one process.
void registerTypes() { vctest::registerStrokeTypes(); }

// A pencil definition with the size range 1 to 11, which the clamping test relies on. The group
// may be null for a definition outside any document.
kr::Reference<BuiltInBrushDefinition> pencil(epKernel::Group* group)
{
    kr::Reference<BuiltInBrushDefinition> d = BuiltInBrushDefinition::create(group, 2);
    d->setBrushType(2);
    d->setBrushName("Pencil");
    d->setGuid("pencil-guid");
    // The range is written in place through what the getter returns, so the getter must give
    // access to the definition's own values.
    d->getSizeRange()[0] = 1;
    d->getSizeRange()[1] = 11;
    vctest::addTwoTips(d.get());
    return d;
}

TEST(StrokeAttributeTypes, NewAttributesAndTheirTypes)
{
    registerTypes();
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a->getColor().r, 0.0f);
    EXPECT_EQ(a->getColor().a, 1.0f);
    EXPECT_EQ(a->getNumOfSPs(), 0);
    EXPECT_EQ(a->getBrushDefn(), nullptr);
    ASSERT_NE(a->getBuiltInBrushAttribute(), nullptr);
    EXPECT_TRUE(a->isBuiltIn());
    EXPECT_FALSE(a->isCustom());
    // Without a group there is no document to record changes in. The attribute made in a
    // document's group further down is transactable.
    EXPECT_FALSE(a->getIsTransactable());
    // The parameters come from the brush definition, and a new attribute has none.
    EXPECT_TRUE(a->getBrushParams().isNull());

    kr::Reference<CustomVectorStrokeAttribute> c = CustomVectorStrokeAttribute::create(nullptr, 0);
    EXPECT_TRUE(c->isCustom());
    ASSERT_NE(c->getCustomBrushAttribute(), nullptr);

    ASSERT_NE(BuiltInVectorStrokeAttribute::type().getBaseType(), nullptr);
    // The built-in kind is registered directly under Entity, the custom kind under the shared
    // base. Code that walks the registered types will not meet the base above a built-in stroke,
    // although the cast to the base further down does succeed for it.
    EXPECT_STREQ(BuiltInVectorStrokeAttribute::type().getBaseType()->getName().asChar(), "Entity");
    EXPECT_STREQ(CustomVectorStrokeAttribute::type().getBaseType()->getName().asChar(), "VectorStrokeAttributeBase");
    EXPECT_STREQ(VectorStrokeAttributeBase::type().getBaseType()->getName().asChar(), "Entity");

    dmtest::UndoDoc doc;
    kr::Reference<BuiltInVectorStrokeAttribute> inGroup = BuiltInVectorStrokeAttribute::create(doc.group.get(), 2);
    EXPECT_EQ(inGroup->getMembership(), doc.group.get());
    EXPECT_TRUE(inGroup->getIsTransactable());
    EXPECT_NE(VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(inGroup.get()), nullptr);
    // A cast to the other kind gives null, so callers can use it to tell the two apart.
    EXPECT_EQ(CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(inGroup.get()), nullptr);
}

TEST(StrokeAttributeSettings, SetterCopiesSharedSettingsFirst)
{
    registerTypes();
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    kr::Reference<BuiltInVectorStrokeAttribute> b = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    kr::Reference<BuiltInBrushAttribute> shared = BuiltInBrushAttribute::create(nullptr);
    shared->setSize(4);
    // Both strokes now hold the same settings object, as the setter stores the reference and makes
    // no copy.
    a->setBrushAttribute(kr::Reference<BrushAttribute>(shared.get()));
    b->setBrushAttribute(kr::Reference<BrushAttribute>(shared.get()));
    // The setter first gives this stroke its own copy and writes there. Writing into the shared
    // object would also resize the other stroke from 4 to 9.
    a->setSize(9);
    EXPECT_EQ(a->getSize(false), 9.0);
    EXPECT_EQ(b->getSize(false), 4.0);
    EXPECT_EQ(shared->getSize(), 4.0);
    EXPECT_NE(a->getBrushAttribute(), shared.get());

    kr::Reference<CustomVectorStrokeAttribute> c = CustomVectorStrokeAttribute::create(nullptr, 0);
    kr::Reference<CustomVectorStrokeAttribute> d = CustomVectorStrokeAttribute::create(nullptr, 0);
    // The second stroke borrows the settings of the first, so each setter below must leave them
    // untouched for it.
    d->setBrushAttribute(kr::Reference<BrushAttribute>(c->getBrushAttribute()));
    c->setAspect(0.25);
    c->setRotateToStrokeFlag(true);
    c->setProfilePoints({0.0, 1.0});
    EXPECT_EQ(c->getAspect(), 0.25);
    EXPECT_TRUE(c->getRotateToStrokeFlag());
    EXPECT_EQ(c->getProfilePoints().size(), 2u);
    // This works only while the default aspect is something other than 0.25. Choose another test
    // value if that default changes.
    EXPECT_NE(d->getAspect(), 0.25);
    EXPECT_FALSE(d->getRotateToStrokeFlag());
}

TEST(StrokeAttributeSettings, ClampedSizeFollowsTheDefinition)
{
    registerTypes();
    kr::Reference<BuiltInBrushDefinition> def = pencil(nullptr);
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    a->setSize(0.5);
    // With no definition there is no range, so even the clamped getter returns the stored size.
    EXPECT_EQ(a->getSize(true), 0.5);
    a->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(def.get()));
    EXPECT_EQ(a->getSize(true), 1.0);
    // Clamping happens on reading: 0.5 stays stored and reads as 1 under this pencil. A brush with
    // a wider range would show the stored size again.
    EXPECT_EQ(a->getSize(false), 0.5);
    a->setSize(30);
    // 30 is above the range of 1 to 11 and reads as its upper end.
    EXPECT_EQ(a->getSize(true), 11.0);
    EXPECT_EQ(a->getBrushType(), 2);
    EXPECT_FALSE(a->getBrushParams().isNull());
}

TEST(StrokeAttributeSettings, MismatchedKindsAnswerDefaults)
{
    registerTypes();
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    // The setter accepts settings of the wrong kind, so the getters must cope with finding them.
    a->setBrushAttribute(CustomBrushAttribute::create(nullptr));
    kr::Reference<BuiltInBrushAttribute> fresh = BuiltInBrushAttribute::create(nullptr);
    EXPECT_EQ(a->getBuiltInBrushAttribute(), nullptr);
    // The fallbacks equal those of freshly made settings, so the test compares with such an object
    // and holds no numbers of its own.
    EXPECT_EQ(a->getSize(false), fresh->getSize());
    EXPECT_EQ(a->getTip(), fresh->getTip());
    // Writing must work as well: the value may not be lost because the present settings cannot
    // hold a built-in size.
    a->setSize(7);
    EXPECT_EQ(a->getSize(false), 7.0);

    kr::Reference<CustomVectorStrokeAttribute> c = CustomVectorStrokeAttribute::create(nullptr, 0);
    // The temporary pencil lives until the end of the statement, long enough for the new reference
    // to be taken from its raw pointer.
    c->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(pencil(nullptr).get()));
    c->setBrushAttribute(BuiltInBrushAttribute::create(nullptr));
    // The typed getter answers null for a built-in definition, so callers must test the result
    // even when a definition is set.
    EXPECT_EQ(c->getCustomBrushDefn(), nullptr);
    EXPECT_EQ(c->getCustomBrushAttribute(), nullptr);
    EXPECT_TRUE(c->getStampImage().isNull());
    EXPECT_TRUE(c->getBrushParams().isNull());
    EXPECT_EQ(c->getMaxRadius(), CustomBrushAttribute::create(nullptr)->getMaxRadius());
    // With a built-in definition there is nothing to put the image on. The call must not fail, nor
    // swap in a custom definition.
    c->setStampImage(epIllustration::Image::create(nullptr, 6));
    EXPECT_EQ(c->getCustomBrushDefn(), nullptr);

    kr::Reference<VectorStrokeAttributeBase> bare = VectorStrokeAttributeBase::create(nullptr, 0);
    EXPECT_EQ(bare->getBrushType(), 0);
    // The bare base creates no settings of its own, unlike the two concrete kinds, so its getter
    // can return null.
    EXPECT_EQ(bare->getBrushAttribute(), nullptr);
}

TEST(StrokeAttributeUndo, SizeColourAndStampPointsComeBack)
{
    registerTypes();
    dmtest::UndoDoc doc;
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(doc.group.get(), 2);
    // The starting values get a step of their own. Were they in the edit's step, one undo would
    // take them back too, and the size of 3 could not be checked.
    epKernel::Transaction* t = doc.start("set up");
    a->setSize(3);
    a->useDefaultStampPoints();
    doc.end(t);
    BrushAttribute* before = a->getBrushAttribute();

    t = doc.start("edit");
    // Size, colour and points change in a single step, so one undo has to bring back all three
    // together.
    a->setSize(8);
    a->setColor(PaintColor(1.f, 0.f, 0.f, 1.f));
    a->quantizeStampPoints(41);
    doc.end(t);
    ASSERT_EQ(a->getNumOfSPs(), 41);

    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(a->getSize(false), 3.0);
    EXPECT_EQ(a->getColor().r, 0.0f);
    // The taper set up before has 12 points, the quantized list 41.
    EXPECT_EQ(a->getNumOfSPs(), 12);
    // The flag and step come back with the points: an unquantized taper
    // matches 0.22 to nothing.
    EXPECT_FALSE(a->hasQuantized());
    EXPECT_EQ(a->getDeltaT(), 0.05);
    EXPECT_EQ(a->getStampPointIndex(0.22), -1);
    (void)before;

    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(a->getSize(false), 8.0);
    EXPECT_EQ(a->getNumOfSPs(), 41);
    EXPECT_TRUE(a->hasQuantized());
    EXPECT_DOUBLE_EQ(a->getDeltaT(), 0.025);
}

TEST(StrokeAttributeCopies, IntoAnotherGroupCopiesDefinitionAndSettings)
{
    registerTypes();
    dmtest::UndoDoc doc;
    // A second group in the same document, so the copy crosses a group boundary without leaving
    // the document.
    kr::Reference<epKernel::Group> other = epKernel::Group::create(doc.doc.get(), 2);
    kr::Reference<BuiltInBrushDefinition> def = pencil(doc.group.get());
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(doc.group.get(), 2);
    a->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(def.get()));
    a->setSize(5);
    a->setColor(PaintColor(0.f, 0.f, 1.f, 1.f));
    a->useDefaultStampPoints();
    a->quantizeStampPoints(21);

    // The context is made for the source entity and the target group, and clone() needs it to know
    // where the copies go.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(a.get(), other.get());
    kr::Reference<epKernel::Entity> made = a->clone(context);
    // This is a raw pointer into the entity that the reference above owns, so it is valid only
    // while that reference lives.
    auto* copy = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSize(false), 5.0);
    EXPECT_EQ(copy->getColor().b, 1.0f);
    EXPECT_EQ(copy->getNumOfSPs(), 21);
    EXPECT_TRUE(copy->hasQuantized());
    EXPECT_TRUE(copy->getUseDefaultStampPoints());
    EXPECT_NE(copy->getBrushAttribute(), a->getBrushAttribute());
    ASSERT_NE(copy->getBrushDefn(), nullptr);
    // The definition is copied along with the stroke, since the original belongs to the first
    // group. It keeps its guid, so both still count as the same brush.
    EXPECT_NE(copy->getBrushDefn(), def.get());
    EXPECT_EQ(copy->getBrushDefn()->getGuid(), def->getGuid());
    // The copy's settings are its own.
    copy->setSize(2);
    EXPECT_EQ(a->getSize(false), 5.0);
}

TEST(StrokeAttributeStamp, NewImageGoesOnACopiedDefinition)
{
    registerTypes();
    dmtest::UndoDoc doc;
    kr::Reference<CustomBrushDefinition> def = CustomBrushDefinition::create(doc.group.get(), 2);
    def->setGuid("custom-guid");
    kr::Reference<CustomVectorStrokeAttribute> a = CustomVectorStrokeAttribute::create(doc.group.get(), 2);
    kr::Reference<CustomVectorStrokeAttribute> b = CustomVectorStrokeAttribute::create(doc.group.get(), 2);
    a->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(def.get()));
    b->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(def.get()));
    // Held by reference, so that the definition's image can be compared by identity after the
    // edit.
    kr::Reference<epIllustration::Image> old = def->getStampImage();
    kr::Reference<epIllustration::Image> image = epIllustration::Image::create(nullptr, 6);

    epKernel::Transaction* t = doc.start("stamp");
    // Two strokes use this definition. Changing its image in place would change the other stroke
    // as well, so the stroke is moved to a copy that carries the new image.
    a->setStampImage(image);
    doc.end(t);
    ASSERT_NE(a->getCustomBrushDefn(), nullptr);
    EXPECT_NE(a->getCustomBrushDefn(), def.get());
    // The copy gets a new guid because it is now a different brush, whereas a plain clone into
    // another group keeps the old one.
    EXPECT_NE(a->getBrushDefn()->getGuid(), def->getGuid());
    EXPECT_EQ(a->getStampImage().get(), image.get());
    EXPECT_EQ(def->getStampImage().get(), old.get());
    EXPECT_EQ(b->getBrushDefn(), def.get());

    ASSERT_TRUE(doc.undo());
    // Undo points the stroke back at the very same shared definition, not at an equal copy of it.
    EXPECT_EQ(a->getBrushDefn(), def.get());
}

}  // namespace
