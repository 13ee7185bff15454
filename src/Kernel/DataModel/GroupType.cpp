#include "Kernel/DataModel/GroupType.h"

#include <cinttypes>

#include "Base/OS/SysInfo.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epKernel {

namespace {


template <class T>
void groupTypeWrite(IPFWriteInterface* writer, const T& value, int kind)
{
    writer->writeData(&value, nullptr, kind);
}

template <class T>
T groupTypeRead(IPFReadInterface* reader, int kind)
{
    T value{};
    reader->readData(&value, nullptr, kind);
    return value;
}

void groupTypeWriteFlags(IPFWriteInterface* writer, Group* group)
{
    writer->startSubPacket();
    writer->writeInt(1);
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
    if (version > 0) {
        group->_io_setLocked(groupTypeRead<uint32_t>(reader, pfKindUInt) != 0);
        group->_io_setVisible(groupTypeRead<bool>(reader, pfKindBool));
        group->_io_setIsRootGroup(groupTypeRead<bool>(reader, pfKindBool));
        group->_io_setIsComponent(groupTypeRead<bool>(reader, pfKindBool));
    }
    reader->closeSubPacket();
}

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

// The lazily loaded objects of the group: none are kept until object
// proxies exist, so the list is empty and read past.
void groupTypeWriteProxies(IPFWriteInterface* writer, Group*)
{
    writer->startSubPacket();
    writer->writeInt(0);
    writer->endSubPacket();
}

void groupTypeReadProxies(IPFReadInterface* reader, Group*)
{
    reader->openSubPacket();
    int32_t n = 0;
    reader->readInt(n);
    // A count from a damaged file ends with the packet's data.
    for (int32_t i = 0; i < n && reader->good(); ++i) {
        krString::IString id;
        reader->readData(&id, nullptr, pfKindString);
    }
    reader->closeSubPacket();
}

bool groupTypeIsOwn(const EntityType* type, const Entity* entity) { return &entity->getType() == type; }

}  // namespace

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
    registered = TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    return t;
}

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
    if (reader->isReadingDocumentSummary() && !entity->isDocument())
        readDocumentSummary(reader, group);
    else if (!reader->isReadingGroupSummary() && (reader->isReadingGroupDetail() || entity->isDocument()))
        readGroupDetail(reader, group);
}

void GroupType::writeDocumentSummary(IPFWriteInterface* writer, Group* group) const
{
    // A group known only by its summary re-saves in the revision it was read in.
    int32_t revision = getRevID();
    bool older = false;
    if (group->getLoadStatus() == Group::eSummaryOnly && group->validPrevSavedRevId() &&
        group->getPrevSavedRevId() < revision) {
        revision = group->getPrevSavedRevId();
        older = true;
    }
    writer->writeInt(revision);
    for (const auto& schema : getSchemas()) {
        if ((!older && schema->isReadOnly()) || schema->getRevID() > revision)
            continue;
        writer->startSubPacket();
        writer->writeInt(schema->getRevID());
        writer->writeInt(schema->getSchemaVersion());
        writer->writeInt(schema->getSchemaType());
        if (schema->getRevID() == revision) {
            writer->startSubPacket();
            writer->endSubPacket();
            groupTypeWriteFlags(writer, group);
            groupTypeWriteGUID(writer, group);
            groupTypeWriteProxies(writer, group);
            // No thumbnail proxy.
            groupTypeWrite<bool>(writer, false, pfKindBool);
        }
        writer->endSubPacket();
    }
}

void GroupType::readDocumentSummary(IPFReadInterface* reader, Group* group) const
{
    IPFReaderContext* context = reader->getReaderContext();
    if (context)
        context->setGroup(group);
    int32_t stored = 0;
    reader->readInt(stored);
    if (stored < getRevID())
        group->setPrevSavedRevId(stored);
    const auto& schemas = getSchemas();
    int current = 0;
    while (current < schemas.size()) {
        if (!reader->openSubPacket())
            return;
        int32_t rev = 0, version = 0, kind = 0;
        reader->readInt(rev);
        reader->readInt(version);
        reader->readInt(kind);
        IPFPrintf("Reading schema: revId - %d, releaseId - %d, buildId - %d.\n", rev, version, kind);
        while (current + 1 < schemas.size() && schemas[current]->getRevID() < rev)
            ++current;
        if (getRevID() < rev) {
            reader->closeSubPacket();
            return;
        }
        if (rev != stored) {
            reader->closeSubPacket();
            ++current;
            continue;
        }
        reader->openSubPacket();
        reader->closeSubPacket();
        groupTypeReadFlags(reader, group);
        Document* document = context ? context->getDocument() : nullptr;
        if (document && !document->hasEntity(EntityKey(group->getId()))) {
            ioState::lock(group);
            document->addEntity(kr::Reference<Entity>(group), true);
            ioState::unlock();
        }
        groupTypeReadGUID(reader, group);
        groupTypeReadProxies(reader, group);
        if (groupTypeRead<bool>(reader, pfKindBool)) {
            // A thumbnail proxy's identifier; proxies are not kept yet.
            krString::IString id;
            reader->readData(&id, nullptr, pfKindString);
        }
        reader->closeSubPacket();
        return;
    }
}

void GroupType::writeGroupDetail(IPFWriteInterface* writer, Group* group) const
{
    EntityType::writeData(writer, group);
    if (!groupTypeIsOwn(this, group))
        return;
    if (IPFWriterContext* context = writer->getWriterContext())
        context->setGroup(group);
    kr::vector<Entity*> members;
    group->getAllEntities(members);
    kr::vector<Entity*> kept;
    int32_t n = 0;
    for (Entity* e : members) {
        if (!e || e->isTransient())
            continue;
        kept.push_back(e);
        if (!e->isInstance())
            ++n;
    }
    PFBinWriteInterface* binary = dynamic_cast<PFBinWriteInterface*>(writer);
    writer->startSubPacket();
    writer->writeInt(n);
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
        if (!reader->readUInt64(id))
            break;
        Entity* found = reader->getEntity(group, id);
        if (found && found->isOwnedByGroup() && roots && !group->isDocument())
            roots->addEntity(kr::Reference<Entity>(found));
    }
    reader->closeSubPacket();
}

}  // namespace epKernel
