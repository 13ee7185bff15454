// Steps the stored brush classes share: making a new entity in a group,
// copying an image they hold into a clone's group, and counting such an
// image among their group's entities without the group owning it.
#pragma once

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration::brushdetail {

// Undo records name the entities they bring back by plain pointer: the
// kernel keeps those alive, and a counted one would outlive the entity when
// the document closes. Swapping holds the entity going out until the
// transaction's notices have run.
template <class T>
void swapRecorded(epKernel::TransactedObject* owner, kr::Reference<T>& live, T*& recorded)
{
    if (!live.isNull())
        if (epKernel::TransactionManager* manager = owner->getActiveTxnMgr())
            if (epKernel::TxnManagerHelper* helper = epKernel::TxnManagerHelper::get(manager))
                helper->pushRefholder(live.get());
    T* out = live.get();
    live = kr::Reference<T>(recorded);
    recorded = out;
}

// Null when the group refuses the type; transactable with flag bit 1.
template <class T>
kr::Reference<T> joinNew(T* fresh, epKernel::Group* group, int flags, bool asRoot)
{
    kr::Reference<T> made(fresh);
    if (group && !group->isAllowed(made->getType()))
        return kr::Reference<T>();
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), asRoot);
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

// The image copied into the clone context's group.
inline kr::Reference<Image> cloneImage(epKernel::CloneContext& context, Image* image)
{
    if (!image)
        return kr::Reference<Image>();
    epKernel::CloneContext inner = epKernel::CloneContext::cloneEntity(image, context.getGroup(), &context);
    return kr::Reference<Image>(Image::getAsImage(image->clone(inner).get()));
}

// The holder keeps the image; its group lists it without owning it.
inline void adoptImage(epKernel::Entity& holder, Image* image)
{
    if (!image)
        return;
    image->setGroupOwns(false);
    epKernel::Group* group = holder.getMembership();
    if (group && !image->getMembership())
        group->addEntity(kr::Reference<epKernel::Entity>(image), true);
}

}  // namespace epIllustration::brushdetail
