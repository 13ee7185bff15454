// The steps every stored entity class of the graph shares: creation in a
// group, copying into a clone target, and registration of its type.
#pragma once

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"

namespace epDC {

// A new entity, added to `group` when given (a group that refuses it leaves
// it a member of none); bit 1 of `flags` makes it transactable.
template <class C>
kr::Reference<C> dcCreateMember(epKernel::Group* group, int flags)
{
    kr::Reference<C> made(new C());
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

// A copy of the context's source, or none when `owner` (the group the copy
// goes to, if any) refuses `allowed`; the copy joins no group here.
template <class C>
kr::Reference<epKernel::Entity> dcCloneEntity(epKernel::CloneContext& context, epKernel::Group* owner,
                                              const epKernel::EntityType* allowed)
{
    if (owner && (!allowed || !owner->isAllowed(*allowed)))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<C> copy(new C());
    copy->setTransactable(false);
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

// Registers a new entity type into `slot`. A second registration keeps the
// registered type (false), so that derived types and the registry agree.
inline bool dcRegisterEntityType(kr::Reference<epKernel::EntityType>& slot, const char* name,
                                 epKernel::AddIn* addIn, const char* base, epKernel::ICreator* creator)
{
    kr::Reference<epKernel::EntityType> made = epKernel::EntityType::create(name, addIn, base, creator);
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    if (!registered && !slot.isNull())
        return false;
    slot = made;
    return registered;
}

// The clone context's owner as a group, or null.
inline epKernel::Group* dcCloneOwner(epKernel::CloneContext& context)
{
    return dynamic_cast<epKernel::Group*>(context.getOwner());
}

}  // namespace epDC
