/*
 * Keeps the stamp image and parameter block of a custom brush in the document, and lays a run-time
 * brush's settings over that block to get painting parameters. Both constructors run init, so
 * m_params exists before a setter, a copy or a stored member touches it. Changes made through
 * setStampImage are recorded for undo by the nested transaction state, which extends the base
 * definition's state with the image. Parameters are generated on a clone, so the brush's values
 * are not written into the stored block.
 */
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"

#include <utility>

#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"

namespace epIllustration {

namespace {

// The reference stays null until registerType passes it on to be filled, and type() tests for
// that.
kr::Reference<epKernel::EntityType>& customTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

struct CustomBrushDefinitionSchema {
    static void add(epKernel::EntityType* t)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t, true);
        // The three accessors give the current image, the raw m_ioStampImage slot and a way to
        // hand an Image over. The last goes through _io_setStampImage instead of the field, so an
        // image read from a document is adopted and loaded as well.
        r1->addMember(ImageReferenceMember::create(
            "m_stampImage",
            [](epKernel::Entity* e) { return static_cast<CustomBrushDefinition*>(e)->m_stampImage.get(); },
            [](epKernel::Entity* e) { return &static_cast<CustomBrushDefinition*>(e)->m_ioStampImage; },
            [](epKernel::Entity* e, Image* image) {
                static_cast<CustomBrushDefinition*>(e)->_io_setStampImage(kr::Reference<Image>(image));
            },
            flags));
        // This hands out the BrushParams object itself, not the reference, so a block must already
        // be in place; init creates it.
        r1->addMember(BrushParamsMember::create(
            [](epKernel::Entity* e) { return static_cast<CustomBrushDefinition*>(e)->m_params.get(); }, flags));
    }
};

kr::Reference<epKernel::ITxnState> CustomBrushDefinition::CustomBrushDefinitionTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new CustomBrushDefinitionTxnState());
}

CustomBrushDefinition::CustomBrushDefinitionTxnState::~CustomBrushDefinitionTxnState() = default;

// The image is recorded only after the base has recorded its part. The void pointer is taken as a
// TransactedObject before the cast down, because a direct cast would skip any base pointer
// adjustment.
bool CustomBrushDefinition::CustomBrushDefinitionTxnState::cache(void* object, ETxnStateType type)
{
    const bool ok = BrushDefinitionTxnState::cache(object, type);
    if (ok)
        m_stampImage =
            static_cast<CustomBrushDefinition*>(static_cast<epKernel::TransactedObject*>(object))->m_stampImage.get();
    return ok;
}

// Having nothing to restore counts as success. The base's part goes back first, and if that fails
// the image is left as it is.
bool CustomBrushDefinition::CustomBrushDefinitionTxnState::restore(void* object, ETxnStateStatus status,
                                                                   ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!BrushDefinitionTxnState::restore(object, status, type))
        return false;
    auto* d = static_cast<CustomBrushDefinition*>(static_cast<epKernel::TransactedObject*>(object));
    brushdetail::swapRecorded(d, d->m_stampImage, m_stampImage);
    return true;
}

bool CustomBrushDefinition::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<CustomBrushDefinition> creator;
    if (!epDC::dcRegisterEntityType(customTypeRef(), "CustomBrushDefinition", addIn, "BrushDefinition", &creator))
        return false;
    // The schema is attached to the type object, so it can only follow a successful registration.
    CustomBrushDefinitionSchema::add(customTypeRef().get());
    return true;
}

// Before registration this answers with the base definition's type, so there is no null reference
// to dereference.
const epKernel::EntityType& CustomBrushDefinition::type()
{
    return customTypeRef().isNull() ? BrushDefinition::type() : *customTypeRef();
}

const epKernel::EntityType& CustomBrushDefinition::getType() const { return type(); }

CustomBrushDefinition* CustomBrushDefinition::getAsCustomBrushDefinition(epKernel::Entity* entity)
{
    return dynamic_cast<CustomBrushDefinition*>(entity);
}

kr::Reference<CustomBrushDefinition> CustomBrushDefinition::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new CustomBrushDefinition(), group, flags, false);
}

kr::Reference<epKernel::Entity> CustomBrushDefinition::createEntity(epKernel::Group* group, int flags)
{
    // The temporary from create lives to the end of this expression and keeps its count until the
    // Entity reference has taken one.
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

CustomBrushDefinition::CustomBrushDefinition() { init(); }

CustomBrushDefinition::CustomBrushDefinition(epKernel::IPFContext& context) : BrushDefinition(context) { init(); }

CustomBrushDefinition::~CustomBrushDefinition() = default;

// Runs in the constructor body, after the base is built. Without this state creator, the image
// would not be part of what undo records.
void CustomBrushDefinition::init()
{
    m_params = BrushParams::create();
    m_params->setBrushMode(BrushParams::eShapeAndTexture);
    defineTxnStateCreator(&CustomBrushDefinitionTxnState::create);
}

// Gives a definition with init's defaults, not this one's contents; image and parameters follow in
// deepCopy, which runs on the new object.
kr::Reference<BrushDefinition> CustomBrushDefinition::makeCopy() const
{
    return kr::Reference<BrushDefinition>(new CustomBrushDefinition());
}

void CustomBrushDefinition::deepCopy(epKernel::CloneContext& context)
{
    BrushDefinition::deepCopy(context);
    auto* source = dynamic_cast<CustomBrushDefinition*>(context.getSource());
    // With a source of another kind, only the base part is copied.
    if (!source)
        return;
    if (kr::Reference<Image> copy = brushdetail::cloneImage(context, source->m_stampImage.get()); !copy.isNull())
        setStampImage(copy);
    // The block is cloned, not shared, so a later setStampTexture on one definition does not
    // rename the texture of the other.
    if (!source->m_params.isNull())
        m_params = source->m_params->clone();
}

void CustomBrushDefinition::txnDestroy()
{
    BrushDefinition::txnDestroy();
    m_stampImage = kr::Reference<Image>();
}

// The result refers into m_params and should not be kept across deepCopy, which replaces the
// block.
const krString::IString& CustomBrushDefinition::getStampTexture() const { return m_params->getStampTexture(); }

void CustomBrushDefinition::setStampTexture(const krString::IString& name, bool dropImage)
{
    // An unchanged name returns before dropImage is looked at, so the image is dropped only
    // together with a real change of name.
    if (name == m_params->getStampTexture())
        return;
    m_params->setStampTexture(name);
    if (dropImage)
        m_stampImage = kr::Reference<Image>();
}

void CustomBrushDefinition::setStampImage(kr::Reference<Image> image)
{
    if (image.get() == m_stampImage.get())
        return;
    // This must come before the assignment, so that the state records the former image and not the
    // new one.
    transact(1);
    m_stampImage = image;
    // The stamp object that went with the former image is cleared, so it cannot outlast it.
    setStampObj(kr::Reference<ImagePaintObj>());
    brushdetail::adoptImage(*this, image.get());
}

void CustomBrushDefinition::_io_setStampImage(kr::Reference<Image> image)
{
    setStampImage(image);
    if (!m_stampImage.isNull())
        m_stampImage->getWQMImage(true);
}

// Returns null for a brush that is not a CustomBrush. Values that this method does not set, such
// as strength and sharpness, come from the stored block through the clone.
kr::Reference<BrushParams> CustomBrushDefinition::generateBrushParameters(const Brush* brush)
{
    const CustomBrush* b = CustomBrush::getAsCustomBrush(brush);
    if (!b)
        return kr::Reference<BrushParams>();
    kr::Reference<BrushParams> params = m_params->clone();
    params->setBrushMode(b->getBrushMode());
    // A marker takes its wetness from the upper opacity: a maximum of 0.6 gives wetness 0.6, and
    // 0.6 is still the top of the opacity range below. Other modes keep the stored wetness.
    if (b->getBrushMode() == BrushParams::eMarker)
        params->setWetness(b->getMaxOpacity());
    // The mode is set on this definition, not on the clone, so it remains after the call. It comes
    // before updateStamp so that the stamp is updated under the brush's mode.
    setStampMode(static_cast<EStampMode>(b->getStampMode()));
    updateStamp(params.get(), brush);
    // Ranges are passed as two doubles, lower end first.
    const double radius[2] = {b->getMinRadius(), b->getMaxRadius()};
    params->setRadius(radius);
    const double opacity[2] = {b->getMinOpacity(), b->getMaxOpacity()};
    params->setOpacity(opacity);
    params->setAspect(b->getAspect());
    params->setRotation(b->getRotation());
    params->setSpacingBias(b->getSpacingBias());
    params->setSpacingNoise(b->getSpacingNoise());
    params->setRotationJitter(b->getRotationJitter());
    params->setRotateToStrokeFlag(b->getRotateToStrokeFlag());
    params->setProfileType(b->getProfileType());
    params->setProfilePoints(b->getProfilePoints());
    return params;
}

}  // namespace epIllustration
