/*
 * Registers the effect stage as an entity type, creates and clones it, and hands both damage and
 * pixels from input to output unchanged. registerType fills the shared type reference that type(),
 * create and clone then use; before that, type() answers with the base operator's type.
 */
#include "AddIns/Illustration/DocumentModel/EffectOperator.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& effectTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

EffectOperator::EffectOperator() = default;
EffectOperator::EffectOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context) {}
EffectOperator::~EffectOperator() = default;

bool EffectOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<EffectOperator> creator;
    if (!epDC::dcRegisterEntityType(effectTypeRef(), "epIllustration::EffectOperator", addIn,
                                    "epIllustration::LayerProcessingOperator", &creator))
        return false;
    // The schema call reads the reference that the registration above has just filled, so it
    // cannot move ahead of it.
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     effectTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& EffectOperator::type()
{
    return effectTypeRef().isNull() ? LayerProcessingOperator::type() : *effectTypeRef();
}

const epKernel::EntityType& EffectOperator::getType() const { return type(); }

EffectOperator* EffectOperator::getAsEffectOperator(epKernel::Entity* entity)
{
    return dynamic_cast<EffectOperator*>(entity);
}

kr::Reference<EffectOperator> EffectOperator::create(epKernel::Group* group, int flags)
{
    // Without a group the permission check is skipped, so a null group is not refused here.
    if (group && !group->isAllowed(type()))
        return kr::Reference<EffectOperator>();
    return epDC::dcCreateMember<EffectOperator>(group, flags);
}

kr::Reference<epKernel::Entity> EffectOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

bool EffectOperator::resetAllFilters() { return false; }

kr::Reference<epKernel::Entity> EffectOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<EffectOperator>(context, epDC::dcCloneOwner(context), &type());
}

void EffectOperator::computeTile(Image* input, Image* output)
{
    // Neither tile is grown, because the copy in compute needs just one input pixel for each
    // output pixel.
    output->addDamageTile(input->getViewableDamageTile(), input->getExpandedDamageTile());
}

void EffectOperator::compute(Image* input, Image* output)
{
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    // An input without pixels leaves the output as it was.
    if (in.isNull())
        return;
    // The tile's own corner is passed as the target, so a tile at (64, 0) stays at (64, 0).
    for (const ilTile& p : input->getExpandedDamageTile().getTiles())
        output->copyImageFrom(in, p, p.x, p.y);
}

}  // namespace epIllustration
