// Copies of whole groups: variants of a family in the same document,
// duplicates into another owner or document, and pasting a copied group.
#include "Kernel/DataModel/Group.h"

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Support/Thumbnail.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

// Scoped forms of the process-wide counters, so an early return cannot
// leave one raised.
struct GroupVariantsSuppress {
    GroupVariantsSuppress() { TxnHelper::instance().suppress(); }
    ~GroupVariantsSuppress() { TxnHelper::instance().unsuppress(); }
};
// Set while a paste duplicates the group it read from the clipboard's
// file: the groups it shows from there come along as copies.
thread_local bool s_groupVariantsPasting = false;
struct GroupVariantsPasting {
    bool was = s_groupVariantsPasting;
    GroupVariantsPasting() { s_groupVariantsPasting = true; }
    ~GroupVariantsPasting() { s_groupVariantsPasting = was; }
};
struct GroupVariantsSaveLock {
    GroupVariantsSaveLock() { saveLocker::lock(); }
    ~GroupVariantsSaveLock() { saveLocker::unlock(); }
};
struct GroupVariantsLoadLocks {
    GroupVariantsLoadLocks()
    {
        documentSummaryLoadLocker::lock();
        derivedGroupUpdateLocker::lock();
    }
    ~GroupVariantsLoadLocks()
    {
        derivedGroupUpdateLocker::unlock();
        documentSummaryLoadLocker::unlock();
    }
};

}  // namespace

Group* Group::getOwningVariation() const
{
    Document* document = getGroupDocument();
    if (!document || m_owningVariation == 0)
        return nullptr;
    return document->getGroup(EntityKey(m_owningVariation));
}

kr::Reference<Group> Group::createVariant(Group* owningVariation)
{
    CloneContext context = CloneContext::cloneVariant(this, nullptr);
    return doCreateVariant(context, owningVariation);
}

kr::Reference<Group> Group::doCreateVariant(CloneContext& context, Group* owningVariation)
{
    if (m_owningVariation == 0) {
        // The first variant makes this group the base of its family.
        transact(1);
        m_owningVariation = getId();
    }
    if (!save(true))
        return kr::Reference<Group>();
    kr::Reference<Group> made;
    if (context.isDuplicateGroup()) {
        GroupVariantsSaveLock lock;
        made = cloneForVariant(context);
    } else {
        made = cloneForVariant(context);
    }
    if (made.isNull())
        return made;
    made->setOwningVariation(owningVariation ? owningVariation : this);
    if (!context.isDuplicateGroup()) {
        updateInstanceKeys();
        setDirtyPersistence(true, false);
        // The document gained a group and this one was renumbered: its
        // summary must be written anew, not copied from the file the
        // variant was made from, or the renumbered group is lost.
        if (Document* document = getGroupDocument())
            document->setNeedSave(true);
    }
    return made;
}

kr::Reference<Group> Group::cloneForVariant(CloneContext& context)
{
    Group* source = dynamic_cast<Group*>(context.getSource());
    if (!source)
        return kr::Reference<Group>();
    if (context.isEntityCloned(source->getId())) {
        Entity* done = context.getClonedEntity(source->getId());
        return kr::Reference<Group>(done && done->isGroup() ? static_cast<Group*>(done) : nullptr);
    }
    Document* document = context.getDocument();
    EntityType* groupType = Group::type();
    if (document && groupType && !document->isAllowed(*groupType))
        return kr::Reference<Group>();
    kr::Reference<Entity> entity = source->getType().createInstance(context);
    kr::Reference<Group> made(entity && entity->isGroup() ? static_cast<Group*>(entity.get()) : nullptr);
    if (made.isNull())
        return made;
    made->deepCopy(context);
    // The copy carries the lock; the source is free again.
    source->setFlag(kLocked, false);
    return made;
}

void Group::deepCopy(CloneContext& context)
{
    Entity::deepCopy(context);
    Group* source = dynamic_cast<Group*>(context.getSource());
    if (!source)
        return;
    if (context.isCloneVariant() || context.isCloneGroup()) {
        m_owningVariation = source->m_owningVariation;
        setFlag(kLocked, source->isLocked());
        setFlag(kComponent, (source->m_flags & kComponent) != 0);
        _updateThumbnailProxy(source);
        if (epSupport::Thumbnail* picture = source->getThumbnail())
            setThumbnail(kr::Reference<epSupport::Thumbnail>(new epSupport::Thumbnail(*picture)));
        krOS::Uuid fresh;
        fresh.generate();
        m_creationId = fresh;
        updateRevisionGUID(fresh);
        m_creationTime = 0;
        m_revisionTime = 0;
        if (context.isDuplicateGroup()) {
            setMembership(nullptr);
            if (Document* temp = context.getTempDocument())
                temp->addEntitySilent(kr::Reference<Entity>(this), true);
        } else {
            setFlag(kRootGroup, source->isRootGroup());
            m_proxyIds = source->m_proxyIds;
            Document* document = context.getDocument();
            if (document && document->getEntity(EntityKey(getId())) != this)
                document->addEntity(kr::Reference<Entity>(this), true);
        }
    }
    if (context.isCloneGroup()) {
        kr::vector<Entity*> members;
        source->getAllMembers(members);
        for (Entity* member : members) {
            if (!member || !member->isOwnedByGroup())
                continue;
            if (member->isInstance()) {
                CloneContext child = CloneContext::cloneInstance(static_cast<Instance*>(member), this, &context);
                member->clone(child);
            } else if (member->isEntity()) {
                CloneContext child = CloneContext::cloneEntity(member, this, &context);
                member->clone(child);
            }
        }
    } else if (context.isCloneVariant() || context.isCloneTarget()) {
        CloneContext child(&context, nullptr);
        child.setGroup(this);
        child.setOwner(this);
        kr::vector<Instance*> instances;
        source->getAllInstances(instances);
        for (Instance* instance : instances) {
            if (!instance)
                continue;
            child.setSource(instance);
            instance->cloneForVariant(child);
        }
    }
    context.resolveAllEntities(this);
    if (context.isCloneGroup())
        resetEntityIds(context);
}

void Group::resetEntityIds(CloneContext& context)
{
    EntityIdResetter resetter(context);
    resetter.preVisit();
    resetter.apply(this);
    resetter.postVisit();
}

void Group::_updateThumbnailProxy(Group* source)
{
    if (!source || source->m_thumbnailProxy.isNull())
        return;
    // The source keeps a copy of its proxy; the copy takes the original
    // with the packet it names. A picture nobody loaded yet is read first:
    // the kept copy names no packet, so the source would save without it.
    source->getThumbnail();
    kr::Reference<IPFObjectProxy> kept(new PFObjectProxy<epSupport::Thumbnail>(nullptr, ThumbnailType::type()));
    kept->deepCopy(source->m_thumbnailProxy.get());
    kept->setMembership(source->getId());
    kept->setDirtyPersistence(true);
    kr::Reference<IPFObjectProxy> previous = source->m_thumbnailProxy;
    previous->disconnect(&source->m_thumbnailWatch);
    source->m_thumbnailProxy = kept;
    _io_setThumbnailProxy(previous.get());
    previous->setMembership(getId());
}

void Group::updateInstanceKeys()
{
    transact(1);
    kr::vector<Instance*> showing;
    getAllInstancedBy(showing);
    for (Instance* instance : showing) {
        if (!instance || !instance->getMembership())
            continue;
        if (instance->getGroupKey().getGroupId() == getId()) {
            instance->updateGroupKey();
            instance->getMembership()->setDirtyPersistence(true, false);
        } else {
            instance->unbindGroupOnly();
            instance->bindInstanceToGroup();
        }
    }
}

void Group::addSubGroup(Group* group)
{
    kr::Reference<Instance> instance = Instance::create(this, 6);
    if (instance)
        instance->setGroup(group);
}

void Group::transferGroupsTo(Document* document, Group* owningVariation)
{
    if (!document)
        return;
    kr::Reference<Group> keep(this);
    // Only groups read along with this one move; a group of another open
    // document stays there and is shown across documents.
    Document* from = getGroupDocument();
    setMembership(nullptr);
    document->addEntity(kr::Reference<Entity>(this), true);
    // The name it had in the document it was read into is filed here too,
    // with the next free number when another bears it: a name left out of
    // the table is given again, and a file keeps both.
    if (getKey().isName()) {
        EntityKeyName keyName = createKeyName();
        document->addMemberByNameKey(keyName, this);
    }
    m_owningVariation = owningVariation ? owningVariation->getId() : 0;
    kr::vector<Instance*> instances;
    getAllInstances(instances);
    for (Instance* instance : instances) {
        Group* shown = instance ? instance->getGroupIfBound() : nullptr;
        if (!shown)
            continue;
        kr::Reference<Group> hold(shown);
        Document* home = shown->getGroupDocument();
        if ((home == from || !home) && home != document && !document->hasEntity(EntityKey(shown->getId())))
            shown->transferGroupsTo(document, owningVariation);
        instance->unbindGroupOnly();
        instance->setGroup(shown);
    }
    if (derivedGroupUpdateLocker::canUpdate())
        postRestore();
}

kr::Reference<Group> Group::duplicate(Group* targetOwner, OccurrenceRoot* root)
{
    Document* sourceDocument = getGroupDocument();
    Document* targetDocument = targetOwner ? targetOwner->getGroupDocument() : nullptr;
    if (!sourceDocument || !targetDocument)
        return kr::Reference<Group>();
    const bool documentTarget = targetOwner == targetDocument;
    CloneContext context = CloneContext::duplicateGroup(this, targetOwner, nullptr);
    kr::Reference<PFObjectProxyManager> targetManager(targetDocument->getPFObjectProxyManager());
    kr::Reference<PFObjectProxyManager> tempManager;
    kr::Reference<Group> made;
    Group* owningVariation = nullptr;
    kr::Reference<Document> temp;
    {
        GroupVariantsSuppress suppress;
        temp = Document::create(2);
        context.setTempDocument(temp.get());
        temp->getMaxIdFrom(sourceDocument);
        temp->setTransactable(false);
        owningVariation = documentTarget ? nullptr : getOwningVariation();
        made = doCreateVariant(context, owningVariation);
        if (made.isNull())
            return made;
        if (!owningVariation)
            owningVariation = made.get();
        if (documentTarget)
            made->setIsRootGroup(true);
    }
    GroupVariantsSaveLock saveLock;
    {
        GroupVariantsSuppress suppress;
        temp->setFilename(sourceDocument->getSrcFilename());
        {
            GroupVariantsLoadLocks locks;
            temp->load(made.get());
        }
        // Stored objects of the copy (pixels) are in the source's file,
        // which the target never reads: they come in while it is at hand.
        // Left unloaded they would be looked for in the target's own file.
        if (PFObjectProxyManager* copied = temp->getPFObjectProxyManager())
            copied->load(false);
        temp->getMaxIdFrom(targetDocument);
        made->resetEntityIds(context);
        targetDocument->getMaxIdFrom(temp.get());
        tempManager = temp->getPFObjectProxyManager();
        context.setTempDocument(nullptr);
        temp = kr::Reference<Document>();
    }
    // A pasted group's folders and layers are the target's own, each copied
    // as the group is and shown by the copy's instance: left in the
    // clipboard's document they were never read, and went with it.
    if (s_groupVariantsPasting && sourceDocument != targetDocument) {
        kr::vector<Instance*> instances;
        made->getAllInstances(instances);
        for (Instance* instance : instances) {
            Group* shown = instance ? instance->getGroupIfBound() : nullptr;
            if (!shown || shown->getGroupDocument() != sourceDocument || shown->isRootGroup())
                continue;
            kr::Reference<Group> hold(shown);
            {
                GroupVariantsSuppress suppress;
                sourceDocument->load(shown);
            }
            kr::Reference<Group> copy = shown->duplicate(targetDocument, nullptr);
            if (copy.isNull())
                continue;
            // Copied into the document itself, which made it a page.
            copy->setIsRootGroup(false);
            targetDocument->removeRoot(copy.get());
            GroupVariantsSuppress suppress;
            instance->setGroup(copy.get());
        }
    }
    if (TransactionManager* manager = getActiveTxnMgr())
        if (manager->isTransacting())
            made->updateBulletinType(Bulletin::eModification, Bulletin::eCreation);
    {
        GroupVariantsSuppress suppress;
        if (tempManager) {
            tempManager->setDocument(targetDocument);
            targetDocument->setPFObjectProxyManager(tempManager.get());
        }
    }
    made->transferGroupsTo(targetDocument, owningVariation);
    if (documentTarget) {
        if (!made->isRootGroup() && root) {
            OccurrenceRoot* active = Application::instance().getActiveOccurrenceRoot();
            if (Instance* instance = root->getInstance()) {
                if (active && active != root)
                    instance->setGroup(this);
                else
                    instance->setVariant(made.get());
            }
        }
    } else {
        targetOwner->addSubGroup(made.get());
    }
    {
        GroupVariantsSuppress suppress;
        targetDocument->setPFObjectProxyManager(targetManager.get());
    }
    return made;
}

kr::Reference<Group> Group::onPaste(const GroupCopiedData& data, OccurrenceRoot* root)
{
    const bool duplicated = data.m_type != GroupCopiedData::eContent;
    kr::Reference<Group> copied;
    kr::vector<kr::Reference<Group>> related;
    kr::Reference<Group> result;
    {
        GroupVariantsSaveLock saveLock;
        kr::Reference<Document> read;
        {
            GroupVariantsSuppress suppress;
            const char* path = data.m_filePath.isEmpty() ? nullptr : data.m_filePath.asUTF8();
            if (!path || !PFFileOperations::getFileStatus(data.m_filePath).exists()) {
                IPFPrintf("The group[%lld]'s file[%s] is not existed! \n", static_cast<long long>(data.m_groupId),
                          path ? path : "");
            } else {
                kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(data.m_filePath);
                if (reader) {
                    IPFReaderContext readContext(reader.get());
                    readContext.setNormallyLoadingFile(true);
                    if (readContext.good(false)) {
                        read = reader->read(false);
                        if (read)
                            read->setFilename(data.m_filePath);
                    }
                }
            }
        }
        if (read) {
            {
                GroupVariantsSuppress suppress;
                documentSummaryLoadLocker::lock();
                copied = kr::Reference<Group>(read->getGroup(EntityKey(data.m_groupId)));
                if (copied)
                    read->load(copied.get());
                for (uint64_t id : data.m_relatedGroupIds) {
                    Group* other = read->getGroup(EntityKey(id));
                    if (!other)
                        continue;
                    read->load(other);
                    related.push_back(kr::Reference<Group>(other));
                }
                if (PFObjectProxyManager* manager = read->getPFObjectProxyManager())
                    manager->load(false);
            }
            {
                GroupVariantsPasting pasting;
                result = duplicated && copied ? copied->duplicate(this, root) : copied;
            }
            documentSummaryLoadLocker::unlock();
            GroupVariantsSuppress suppress;
            read = kr::Reference<Document>();
        }
    }
    onPasting(data, result.get(), related, root);
    // The groups read back belong to the clipboard's file, not to this
    // document: dropped inside the paste's transaction they would be
    // recorded there and outlive it.
    GroupVariantsSuppress suppress;
    if (!duplicated)
        result = kr::Reference<Group>();
    related.clear();
    copied = kr::Reference<Group>();
    return result;
}

}  // namespace epKernel
