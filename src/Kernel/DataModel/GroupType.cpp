/*
 * Saves and loads groups and instances as nested sub-packets. The mode of the reader or writer
 * selects either the document summary, a short record of each object, or the group detail, which
 * holds the members. Fields carry no names, so each read function must take them in the order its
 * write function puts them. In the summary a group makes itself the context's current group, and
 * instances read afterwards join that group, so a group has to be read before its instances. Older
 * files are handled by the revision numbers stored with each schema.
 */
#include "Kernel/DataModel/GroupType.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "Base/OS/SysInfo.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/Support/Thumbnail.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Base/Packet/ReadContext.h"
#include "Kernel/DataModel/DocumentIdentity.h"

namespace epKernel {

namespace {


// T and kind are given separately and must agree: uint32_t goes with pfKindUInt, uint64_t with
// pfKindUInt64, and groupTypeRead has to be called with the same pair for the same field.
template <class T>
void groupTypeWrite(IPFWriteInterface* writer, const T& value, int kind)
{
    writer->writeData(&value, nullptr, kind);
}

template <class T>
T groupTypeRead(IPFReadInterface* reader, int kind)
{
    // Starting from T{} gives a defined result when the read stores nothing: false for a bool, 0
    // for a number.
    T value{};
    reader->readData(&value, nullptr, kind);
    return value;
}

void groupTypeWriteFlags(IPFWriteInterface* writer, Group* group)
{
    writer->startSubPacket();
    writer->writeInt(1);
    // The lock state takes a 32-bit field, unlike the three bools after it, so the reader must
    // fetch it as uint32_t and compare with 0.
    groupTypeWrite<uint32_t>(writer, group->isLocked() ? 1u : 0u, pfKindUInt);
    groupTypeWrite<bool>(writer, group->isVisible(), pfKindBool);
    groupTypeWrite<bool>(writer, group->isRootGroup(), pfKindBool);
    groupTypeWrite<bool>(writer, group->isComponent(), pfKindBool);
    writer->endSubPacket();
}

void groupTypeReadFlags(IPFReadInterface* reader, Group* group)
{
    reader->openSubPacket();
    int32_t version = 0;
    reader->readInt(version);
    // Version 0 is also what a failed read leaves behind; the group then keeps the flags it has
    // instead of having them all cleared.
    if (version > 0) {
        group->_io_setLocked(groupTypeRead<uint32_t>(reader, pfKindUInt) != 0);
        group->_io_setVisible(groupTypeRead<bool>(reader, pfKindBool));
        group->_io_setIsRootGroup(groupTypeRead<bool>(reader, pfKindBool));
        group->_io_setIsComponent(groupTypeRead<bool>(reader, pfKindBool));
    }
    reader->closeSubPacket();
}

// There is no version number in this packet, so its four fields and their order are fixed:
// creation before revision, identifiers before times.
void groupTypeWriteGUID(IPFWriteInterface* writer, Group* group)
{
    writer->startSubPacket();
    groupTypeWrite<krOS::Uuid>(writer, group->getCreationGUID(), pfKindUuid);
    groupTypeWrite<krOS::Uuid>(writer, group->getRevisionGUID(), pfKindUuid);
    writer->writeInt(group->getCreationTime());
    writer->writeInt(group->getRevisionTime());
    writer->endSubPacket();
}

void groupTypeReadGUID(IPFReadInterface* reader, Group* group)
{
    reader->openSubPacket();
    group->_io_setCreationId(groupTypeRead<krOS::Uuid>(reader, pfKindUuid));
    group->_io_setRevisionId(groupTypeRead<krOS::Uuid>(reader, pfKindUuid));
    int32_t created = 0, revised = 0;
    reader->readInt(created);
    reader->readInt(revised);
    group->_io_setCreationTime(created);
    group->_io_setRevisionTime(revised);
    reader->closeSubPacket();
}

// The identifiers of the group's objects kept behind proxies.
void groupTypeWriteProxies(IPFWriteInterface* writer, Group* group)
{
    kr::vector<krString::IString> ids;
    group->getPFObjProxies(ids);
    writer->startSubPacket();
    // The count goes first because the reader sizes its loop by it.
    writer->writeInt(static_cast<int32_t>(ids.size()));
    for (const krString::IString& id : ids)
        writer->writeData(&id, nullptr, pfKindString);
    writer->endSubPacket();
}

void groupTypeReadProxies(IPFReadInterface* reader, Group* group)
{
    reader->openSubPacket();
    int32_t n = 0;
    reader->readInt(n);
    // A count from a damaged file ends with the packet's data.
    for (int32_t i = 0; i < n && reader->good(); ++i) {
        krString::IString id;
        reader->readData(&id, nullptr, pfKindString);
        // The state is tested again after the read, since the loop's own test came before it and
        // the string may be what failed. Empty identifiers are dropped, and a negative count adds
        // nothing.
        if (reader->good() && !id.isEmpty())
            group->addPFObjProxy(id);
    }
    reader->closeSubPacket();
}

// A bool tells whether an identifier follows, so a group without a thumbnail costs one field and
// the reader knows when to stop.
void groupTypeWriteThumbnail(IPFWriteInterface* writer, Group* group)
{
    IPFObjectProxy* proxy = group->getThumbnailProxy();
    const bool has = proxy != nullptr;
    groupTypeWrite<bool>(writer, has, pfKindBool);
    if (has)
        proxy->writeId(writer);
}

void groupTypeReadThumbnail(IPFReadInterface* reader, Group* group, Document* document)
{
    if (!groupTypeRead<bool>(reader, pfKindBool))
        return;
    krString::IString id;
    // The identifier is read before the other two tests so that the reader moves past it even when
    // it is not used. A proxy the group already has is kept.
    if (!IPFObjectProxy::readId(reader, id) || group->getThumbnailProxy() || !document)
        return;
    group->_io_setThumbnailProxy(document->getPFObjectProxyManager()->proxyFor<epSupport::Thumbnail>(
        id, ThumbnailType::type()));
}

// Compares the type objects themselves, so an entity of a type derived from this one does not
// count as its own.
bool groupTypeIsOwn(const EntityType* type, const Entity* entity) { return &entity->getType() == type; }

// A node before its children, each node once per packet file, so that a
// parent reference always names a packet already written.
void groupTypeWriteIKN(IPFWriteInterface* writer, const InstanceKeyNode* node)
{
    const InstanceKeyNodeType* interior = InstanceKeyNodeType::getType();
    const EntityKeyNodeType* leaf = EntityKeyNodeType::getType();
    if (!interior || !leaf)
        return;
    // Only the node's own packet is skipped when it was written before; its children are still
    // visited, as some of them may be new.
    if (!writer->isReferenceDefined(node))
        interior->writeData(writer, static_cast<const EntityKeyNode*>(node));
    for (const EntityKeyNode* child : node->getChildren()) {
        if (!child->isLeaf())
            groupTypeWriteIKN(writer, static_cast<const InstanceKeyNode*>(child));
        else if (!writer->isReferenceDefined(child))
            leaf->writeData(writer, static_cast<const EntityKeyNode*>(child));
    }
}

// The summary's schema sub-packets, the records in the one of the revision
// written. An object whose group is known only by its summary re-saves in
// the revision it was read in, read-only schemas included.
template <class Records>
void groupTypeWriteSummary(IPFWriteInterface* writer, const EntityType* type, Entity* object, Group* owner,
                           Records records)
{
    // With the type at revision 5 and an object read at revision 3 whose owner has only its
    // summary loaded, revision becomes 3 and older true: schemas up to 3 are written, 4 and 5 are
    // left out, and the records go into schema 3. With the owner loaded further, revision stays 5.
    int32_t revision = type->getRevID();
    bool older = false;
    if (owner && owner->getLoadStatus() == Group::eSummaryOnly && object->validPrevSavedRevId() &&
        object->getPrevSavedRevId() < revision) {
        revision = object->getPrevSavedRevId();
        older = true;
    }
    writer->writeInt(revision);
    for (const auto& schema : type->getSchemas()) {
        if ((!older && schema->isReadOnly()) || schema->getRevID() > revision)
            continue;
        writer->startSubPacket();
        writer->writeInt(schema->getRevID());
        writer->writeInt(schema->getSchemaVersion());
        writer->writeInt(schema->getSchemaType());
        // Schemas below the chosen revision get a header of three numbers and no records; the
        // reader passes over them by comparing their revision with the stored one.
        if (schema->getRevID() == revision)
            records(writer);
        writer->endSubPacket();
    }
}

// Walks the stored schema sub-packets up to the one of the stored
// revision and reads its records; a newer one ends the walk unread.
template <class Records>
void groupTypeReadSummary(IPFReadInterface* reader, const EntityType* type, Entity* object, Records records)
{
    int32_t stored = 0;
    reader->readInt(stored);
    // Remembered for a later save: groupTypeWriteSummary uses this number to write the object back
    // in the revision it came from. It is left unset when the file is as new as the type.
    if (stored < type->getRevID())
        object->setPrevSavedRevId(stored);
    const auto& schemas = type->getSchemas();
    int current = 0;
    while (current < schemas.size()) {
        // When no further sub-packet opens, the object keeps its state and the records callback is
        // not called.
        if (!reader->openSubPacket())
            return;
        int32_t rev = 0, version = 0, kind = 0;
        reader->readInt(rev);
        reader->readInt(version);
        reader->readInt(kind);
        IPFPrintf("Reading schema: revId - %d, releaseId - %d, buildId - %d.\n", rev, version, kind);
        // A file may leave out read-only schemas, so the position catches up with the packet. With
        // schemas 1, 2, 3 and a first packet of revision 2, current moves from 0 to 1. It stops at
        // the last schema at the latest.
        while (current + 1 < schemas.size() && schemas[current]->getRevID() < rev)
            ++current;
        // For a file newer than the type, say stored 6 against 5, packets up to revision 5 are
        // passed over because they differ from 6, and the packet of revision 6 ends the walk here.
        if (type->getRevID() < rev) {
            reader->closeSubPacket();
            return;
        }
        // Each packet passed over uses up one schema, so the walk opens no more packets than the
        // type has schemas, even in a damaged file.
        if (rev != stored) {
            reader->closeSubPacket();
            ++current;
            continue;
        }
        records(reader);
        reader->closeSubPacket();
        return;
    }
}

}  // namespace

// The type is made but not registered; the overload with the registered argument does that too.
kr::Reference<GroupType> GroupType::create(const char* name, AddIn* addIn)
{
    return kr::Reference<GroupType>(new GroupType(krString::intern(name), addIn));
}

kr::Reference<GroupType> GroupType::create(const char* name, AddIn* addIn, const char* baseName, ICreator* creator)
{
    return kr::Reference<GroupType>(new GroupType(krString::intern(name), addIn, krString::intern(baseName), creator));
}

kr::Reference<GroupType> GroupType::create(const krString::ConstantCString& name, AddIn* addIn,
                                           const krString::ConstantCString& baseName, bool& registered,
                                           ICreator* creator)
{
    kr::Reference<GroupType> t(new GroupType(name, addIn, baseName, creator));
    // The registry's answer goes to the caller through registered, and the new type is returned
    // whatever that answer is, so the caller has to check it.
    registered = TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    return t;
}

// Documents are groups too but have no document summary of their own: in that mode they fall
// through to the second test and write their detail, unless a group summary is being written.
// Other groups write detail only in the detail mode. An entity that is not a group is ignored.
void GroupType::writeData(IPFWriteInterface* writer, Entity* entity) const
{
    if (!writer || !entity || !entity->isGroup())
        return;
    Group* group = static_cast<Group*>(entity);
    if (writer->isWritingDocumentSummary() && !entity->isDocument())
        writeDocumentSummary(writer, group);
    else if (!writer->isWritingGroupSummary() && (writer->isWritingGroupDetail() || entity->isDocument()))
        writeGroupDetail(writer, group);
}

void GroupType::readData(IPFReadInterface* reader, Entity* entity) const
{
    if (!reader || !entity || !entity->isGroup())
        return;
    Group* group = static_cast<Group*>(entity);
    // These tests mirror those of writeData; changing one side alone would make the reader expect
    // a layout that was not written.
    if (reader->isReadingDocumentSummary() && !entity->isDocument())
        readDocumentSummary(reader, group);
    else if (!reader->isReadingGroupSummary() && (reader->isReadingGroupDetail() || entity->isDocument()))
        readGroupDetail(reader, group);
}

void GroupType::writeDocumentSummary(IPFWriteInterface* writer, Group* group) const
{
    groupTypeWriteSummary(writer, this, group, group, [group](IPFWriteInterface* w) {
        // An empty sub-packet opens the records, and readDocumentSummary opens and closes one at
        // the same place. Dropping it on one side would shift all that follows.
        w->startSubPacket();
        w->endSubPacket();
        groupTypeWriteFlags(w, group);
        groupTypeWriteGUID(w, group);
        groupTypeWriteProxies(w, group);
        groupTypeWriteThumbnail(w, group);
    });
}

void GroupType::readDocumentSummary(IPFReadInterface* reader, Group* group) const
{
    IPFReaderContext* context = reader->getReaderContext();
    // Set before the schemas are walked, so that the instances' readDocumentSummary finds this
    // group even if its own records turn out to be unreadable.
    if (context)
        context->setGroup(group);
    groupTypeReadSummary(reader, this, group, [group, context](IPFReadInterface* r) {
        r->openSubPacket();
        r->closeSubPacket();
        groupTypeReadFlags(r, group);
        Document* document = context ? context->getDocument() : nullptr;
        // A group the document already has is not added twice. The lock is held just for the
        // addition, and the flags above are already set when the document receives the group.
        if (document && !document->hasEntity(EntityKey(group->getId()))) {
            ioState::lock(group);
            document->addEntity(kr::Reference<Entity>(group), true);
            ioState::unlock();
        }
        // Done for a group that was already in the document as well as for one just added.
        if (document)
            document->holdReadGroup(group);
        groupTypeReadGUID(r, group);
        groupTypeReadProxies(r, group);
        groupTypeReadThumbnail(r, group, document);
    });
}

void GroupType::writeGroupDetail(IPFWriteInterface* writer, Group* group) const
{
    EntityType::writeData(writer, group);
    // The member list belongs to groups of exactly this type; for a derived type only the base
    // data above is written. readGroupDetail makes the same test, and the two must agree.
    if (!groupTypeIsOwn(this, group))
        return;
    if (IPFWriterContext* context = writer->getWriterContext())
        context->setGroup(group);
    kr::vector<Entity*> members;
    group->getAllEntities(members);
    kr::vector<Entity*> kept;
    kept.reserve(members.size());
    // Counts the identifiers that will follow, not the members written. With three plain entities
    // and two instances, kept holds five and n is 3, since instances are written but not listed.
    int32_t n = 0;
    for (Entity* e : members) {
        // Transient members are left out of both the data and the count.
        if (!e || e->isTransient())
            continue;
        kept.push_back(e);
        if (!e->isInstance())
            ++n;
    }
    PFBinWriteInterface* binary = dynamic_cast<PFBinWriteInterface*>(writer);
    writer->startSubPacket();
    writer->writeInt(n);
    // A second pass is needed because the count has to stand before the first identifier.
    for (Entity* e : kept) {
        // A document's groups follow its packet as packets of their own, so
        // that they find the document when read; its list names them only.
        if (!group->isDocument()) {
            if (binary) {
                if (binary->writeEntity(e) == 0)
                    return;
            } else {
                e->write(writer, true);
            }
        }
        if (!e->isInstance())
            groupTypeWrite<uint64_t>(writer, e->getId(), pfKindUInt64);
    }
    writer->endSubPacket();
    // Key nodes come after the list's sub-packet is closed, written through their own types;
    // readGroupDetail does not read them.
    writeEntityKeyNodes(writer, group);
}

void GroupType::writeEntityKeyNodes(IPFWriteInterface* writer, Group* group) const
{
    // A group without a key node tree writes nothing here.
    if (InstanceKeyNode* root = group->getInstanceKeyNode())
        groupTypeWriteIKN(writer, root);
}

void GroupType::readGroupDetail(IPFReadInterface* reader, Group* group) const
{
    EntityType::readData(reader, group);
    if (!groupTypeIsOwn(this, group))
        return;
    if (!reader->openSubPacket())
        return;
    int32_t n = 0;
    reader->readInt(n);
    EntityCollection* roots = group->getRootCollection();
    for (int32_t i = 0; i < n; ++i) {
        uint64_t id = 0;
        // A count larger than the data ends the loop at the first identifier that cannot be read;
        // members found before it stay.
        if (!reader->readUInt64(id))
            break;
        Entity* found = reader->getEntity(group, id);
        // An identifier that resolves to nothing is passed over. Only entities owned by a group
        // enter the root collection, and a document's list adds none, though its identifiers are
        // still read to get through the packet.
        if (found && found->isOwnedByGroup() && roots && !group->isDocument())
            roots->addEntity(kr::Reference<Entity>(found));
    }
    reader->closeSubPacket();
}

// ---- instances ----------------------------------------------------------------------------

kr::Reference<InstanceType> InstanceType::create(const char* name, AddIn* addIn)
{
    return kr::Reference<InstanceType>(new InstanceType(krString::intern(name), addIn));
}

kr::Reference<InstanceType> InstanceType::create(const char* name, AddIn* addIn, const char* baseName,
                                                 ICreator* creator)
{
    return kr::Reference<InstanceType>(
        new InstanceType(krString::intern(name), addIn, krString::intern(baseName), creator));
}

// Unlike the two overloads above, this one registers the type; the reference comes back even when
// registered is false.
kr::Reference<InstanceType> InstanceType::create(const krString::ConstantCString& name, AddIn* addIn,
                                                 const krString::ConstantCString& baseName, bool& registered,
                                                 ICreator* creator)
{
    kr::Reference<InstanceType> t(new InstanceType(name, addIn, baseName, creator));
    registered = TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    return t;
}

void InstanceType::writeData(IPFWriteInterface* writer, Entity* entity) const
{
    if (!writer || !entity || !entity->isInstance())
        return;
    Instance* instance = static_cast<Instance*>(entity);
    // Checked before the mode, so an instance without a valid key is reported in every kind of
    // write and none of its data goes out. The error carries eStopped and needs a writer context;
    // without one, the printed line is the sole report.
    if (!instance->isValid()) {
        std::printf("The invalid instance[%lld] : Doesn't have the valid groupkey. \n",
                    static_cast<long long>(instance->getId()));
        std::fflush(stdout);
        // A file without the instance would silently lose what it shows.
        if (IPFWriterContext* context = writer->getWriterContext()) {
            krString::CString text;
            text.format("The instance %" PRIu64 " names no group.\n", instance->getId());
            context->pushErr(kr::Reference<IPFErr>(
                PFWriteErr::create(krString::IString(text.asChar(), krString::UTF8Encoding), IPFErr::eStopped).get()));
        }
        return;
    }
    // Nothing is written for an instance while a group summary is being written, nor outside the
    // document summary and detail modes.
    if (writer->isWritingDocumentSummary())
        writeDocumentSummary(writer, instance);
    else if (!writer->isWritingGroupSummary() && writer->isWritingGroupDetail())
        EntityType::writeData(writer, instance);
}

void InstanceType::readData(IPFReadInterface* reader, Entity* entity) const
{
    if (!reader || !entity || !entity->isInstance())
        return;
    Instance* instance = static_cast<Instance*>(entity);
    if (reader->isReadingDocumentSummary()) {
        readDocumentSummary(reader, instance);
    } else if (!reader->isReadingGroupSummary() && reader->isReadingGroupDetail()) {
        EntityType::readData(reader, instance);
        // The result is dropped: the call is made for its effect on an instance that is not fully
        // bound once its data has been read.
        if (!instance->isFullBound())
            instance->getGroup();
    }
}

void InstanceType::writeDocumentSummary(IPFWriteInterface* writer, Instance* instance) const
{
    // The owner passed is the group that contains the instance, not the one it shows: the load
    // status of the container decides whether an older revision is kept.
    groupTypeWriteSummary(writer, this, instance, instance->getMembership(),
                          [this, instance](IPFWriteInterface* w) { writeTargetGroup(w, instance); });
    // An instance of exactly this type is followed by an empty sub-packet outside the schemas; a
    // derived type gets none from here.
    if (groupTypeIsOwn(this, instance)) {
        writer->startSubPacket();
        writer->endSubPacket();
    }
}

void InstanceType::readDocumentSummary(IPFReadInterface* reader, Instance* instance) const
{
    IPFReaderContext* context = reader->getReaderContext();
    // Pushed before the walk, so the context learns of the instance even when no schema matches
    // the stored revision.
    if (context)
        context->pushInstances(instance, true);
    groupTypeReadSummary(reader, this, instance, [this, instance, context](IPFReadInterface* r) {
        Group* group = context ? context->getGroup() : nullptr;
        // The instance joins the group whose summary was read last, unless that group has it
        // already. Its target is read afterwards, so that happens with or without a current group.
        if (group && !group->hasEntity(EntityKey(instance->getId()))) {
            ioState::lock(group);
            group->addEntity(kr::Reference<Entity>(instance), true);
            ioState::unlock();
        }
        readTargetGroup(r, instance);
    });
}

void InstanceType::writeTargetGroup(IPFWriteInterface* writer, Instance* instance) const
{
    IPFWriterContext* context = writer->getWriterContext();
    const GroupKey& key = instance->getGroupKey();
    DocumentKey* documentKey = key.getDocumentKey();
    writer->startSubPacket();
    // The document is stored as an index into the context's keys, not as the key itself; -1 stands
    // for no key or no context.
    writer->writeInt(context && documentKey ? context->getDocumentKeyIndex(documentKey) : -1);
    groupTypeWrite<bool>(writer, instance->isBound(), pfKindBool);
    groupTypeWrite<uint64_t>(writer, key.getGroupId(), pfKindUInt64);
    writer->endSubPacket();
}

void InstanceType::readTargetGroup(IPFReadInterface* reader, Instance* instance) const
{
    IPFReaderContext* context = reader->getReaderContext();
    if (!reader->openSubPacket())
        return;
    int32_t index = -1;
    // Preset to -1 so that an index that cannot be read counts as no key and is not taken for the
    // first one.
    reader->readInt(index);
    DocumentKey* key = context && index >= 0 ? context->getDocumentKey(index) : nullptr;
    const bool bound = groupTypeRead<bool>(reader, pfKindBool);
    // Only the unbound state is passed on; a true value needs no call.
    if (!bound && context)
        context->updateInstanceBounded(instance, false);
    uint64_t groupId = 0;
    reader->readUInt64(groupId);
    // There are three outcomes. Index 2 with its key read sets the group; -1 leaves the instance
    // as it is, without complaint; 2 with no such key, or another negative number such as -5, is
    // reported as bad data when the reader is a binary one.
    if (key) {
        // Without this test a failed read would point the instance at group 0, the preset value of
        // groupId.
        if (reader->good())
            instance->setGroup(key->getId(), groupId);
    } else if (index != -1) {
        // An index that names no key read is damage.
        if (PFBinReadInterface* binary = dynamic_cast<PFBinReadInterface*>(reader))
            binary->getPacketContext()->badData("Instance document key %d was not read.\n", static_cast<int>(index));
    }
    reader->closeSubPacket();
}

}  // namespace epKernel
