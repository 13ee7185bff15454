/*
 * Describes entity types at run time and moves entities to and from a stream by those
 * descriptions. An EntityType writes its revision and then lets each schema write a sub-packet, in
 * which the member descriptions write their values. A base class is itself a member description
 * that calls the base type's writeData or readData, so the data of the whole hierarchy nests.
 * Reading takes the same path and matches stored revisions against the schema list, which
 * therefore has to be in ascending order of revision. Base types and member types are looked up by
 * name when the descriptions are built, so they have to be registered earlier.
 */
#include "Kernel/DataModel/EntityType.h"

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace epKernel {

// ---- TransactedObjectType --------------------------------------------------

TransactedObjectType::TransactedObjectType(const krString::ConstantCString& name, AddIn* addIn)
    : Type(name, addIn), m_revID(0)
{
}

kr::Reference<TransactedObjectType> TransactedObjectType::create(const char* name, AddIn* addIn)
{
    return create(krString::intern(name), addIn);
}

kr::Reference<TransactedObjectType> TransactedObjectType::create(const krString::ConstantCString& name, AddIn* addIn)
{
    return kr::Reference<TransactedObjectType>(new TransactedObjectType(name, addIn));
}

kr::Reference<TransactedObjectType> TransactedObjectType::create(const krString::ConstantCString& name, AddIn* addIn,
                                                                 bool& registered)
{
    kr::Reference<TransactedObjectType> t = create(name, addIn);
    // The type is handed back whether or not the registry accepted it; the flag carries the
    // registry's answer.
    registered = TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    return t;
}

void TransactedObjectType::writeData(IPFWriteInterface* writer, TransactedObject*) const
{
    // The packet is empty but still has to be written, since readData opens and closes one in the
    // same place.
    MemberDescBase::startSubPacket(writer);
    MemberDescBase::endSubPacket(writer);
}

void TransactedObjectType::readData(IPFReadInterface* reader, TransactedObject*) const
{
    MemberDescBase::startSubPacket(reader);
    MemberDescBase::endSubPacket(reader);
}

// ---- EntityType --------------------------------------------------------------

EntityType::EntityType(const krString::ConstantCString& name, AddIn* addIn)
    : TransactedObjectType(name, addIn), m_baseType(nullptr), m_creator(nullptr)
{
}

EntityType::EntityType(const krString::ConstantCString& name, AddIn* addIn, const krString::ConstantCString& baseName,
                       ICreator* creator)
    : TransactedObjectType(name, addIn), m_baseType(lookupEntityType(baseName)), m_creator(creator)
{
}

kr::Reference<EntityType> EntityType::create(const char* name, AddIn* addIn)
{
    return kr::Reference<EntityType>(new EntityType(krString::intern(name), addIn));
}

kr::Reference<EntityType> EntityType::create(const char* name, AddIn* addIn, const char* baseName, ICreator* creator)
{
    return kr::Reference<EntityType>(
        new EntityType(krString::intern(name), addIn, krString::intern(baseName), creator));
}

kr::Reference<EntityType> EntityType::create(const krString::ConstantCString& name, AddIn* addIn,
                                             const krString::ConstantCString& baseName, bool& registered,
                                             ICreator* creator)
{
    kr::Reference<EntityType> t(new EntityType(name, addIn, baseName, creator));
    registered = TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    return t;
}

int EntityType::size() const
{
    return m_baseType ? m_baseType->size() : 0;
}

bool EntityType::isA(const EntityType& other) const
{
    // The walk starts with the type itself and goes towards the base. A base type asked about a
    // derived one answers false, and writeData and readData use this to do their closing steps
    // once per entity, not at each level of the hierarchy.
    for (const EntityType* t = this; t; t = t->m_baseType)
        if (t == &other)
            return true;
    return false;
}

kr::Reference<Entity> EntityType::createInstance(IPFContext& context) const
{
    kr::Reference<Entity> e;
    // A type without a creator yields a null reference, so callers have to test the result.
    if (m_creator)
        m_creator->create(e, context);
    return e;
}

kr::Reference<Entity> EntityType::createInstance(Group* owner, int flags) const
{
    kr::Reference<Entity> e;
    if (m_creator)
        m_creator->createEntity(e, owner, flags);
    return e;
}

bool EntityType::addSchema(EntitySchema* schema)
{
    if (!schema)
        return false;
    // Revision, version and schema type together identify a schema; a second one with the same
    // three values is refused and the type stays as it was.
    for (int i = m_schemas.size() - 1; i >= 0; --i) {
        const EntitySchema* s = m_schemas[i].get();
        if (s->getRevID() == schema->getRevID() && s->getSchemaVersion() == schema->getSchemaVersion() &&
            s->getSchemaType() == schema->getSchemaType())
            return false;
    }
    m_schemas.append(kr::Reference<EntitySchema>(schema));
    // The type's revision is that of the schema added last. Adding revisions 1, 3 and 5 in this
    // order leaves 5, the value that readData takes as the newest known.
    m_revID = schema->getRevID();
    return true;
}

void EntityType::writeData(IPFWriteInterface* writer, Entity* entity) const
{
    if (!writer || !entity)
        return;
    // The revision goes ahead of the packets because readData needs it to recognise the last one.
    writer->writeInt(m_revID);
    for (const auto& s : m_schemas)
        if (!s->isReadOnly())
            s->writeData(writer, entity);
    // The transacted object's share: one empty sub-packet, at the entity's
    // own type only.
    if (isA(entity->getType())) {
        writer->startSubPacket();
        writer->endSubPacket();
    }
}

void EntityType::readData(IPFReadInterface* reader, Entity* entity) const
{
    if (!reader || !entity)
        return;
    IPFPrintf("EntityType::readData \n");
    int32_t stored = 0;
    reader->readInt(stored);
    // A type without schemas goes straight to the closing packet. Otherwise that packet is
    // expected only after the packet of the stored revision has been read.
    bool trailer = m_schemas.empty();
    int current = 0;
    // With schemas 1, 3 and 5 and a stored revision of 3, packet 1 is read by the first schema and
    // packet 3 by the second. There the loop ends, since an object saved at revision 3 has no
    // packet 5.
    while (current < m_schemas.size()) {
        reader->openSubPacket();
        int32_t rev = 0, version = 0, kind = 0;
        reader->readInt(rev);
        reader->readInt(version);
        reader->readInt(kind);
        IPFPrintf("Reading schema: revId - %d, releaseId - %d, schemaType - %d.\n", rev, version, kind);
        // Passes over schemas that have no packet in the stream, such as read-only ones, which
        // writeData leaves out. The bound on current keeps the index on the last schema, and a
        // revision above m_revID moves nothing.
        while (m_revID >= rev && m_schemas[current]->getRevID() < rev && current + 1 < m_schemas.size())
            ++current;
        if (m_revID < rev || m_schemas[current]->getRevID() != rev) {
            // Newer than the program, or a revision it never had: the rest of
            // the object stays unread rather than half-read.
            if (IPFReaderContext* ctx = reader->getReaderContext()) {
                ctx->setStatus(ePFNewerSoftware);
                ctx->pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(ePFNewerSoftware, IPFErr::eStopped).get()));
            }
            reader->closeSubPacket();
            return;
        }
        // Obsolete members are read just from the packet of the stored revision. An object saved
        // at revision 1 still supplies them from packet 1; in one saved at 3, packet 1 is read
        // without them.
        m_schemas[current]->readData(reader, entity, rev == stored);
        reader->closeSubPacket();
        if (rev == stored) {
            trailer = true;
            break;
        }
        ++current;
        if (current >= m_schemas.size()) {
            // More stored revisions than the type knows.
            if (IPFReaderContext* ctx = reader->getReaderContext()) {
                ctx->setStatus(ePFNewerSoftware);
                ctx->pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(ePFNewerSoftware, IPFErr::eStopped).get()));
            }
            return;
        }
    }
    if (isA(entity->getType())) {
        if (trailer) {
            reader->openSubPacket();
            reader->closeSubPacket();
        }
        // Migration comes last, when the schemas, and through them the base class data, have been
        // read. An object stored at 3 under a type at 5 gets migrate(3); one stored at 5 gets no
        // call.
        if (stored < m_revID)
            entity->migrate(stored);
    }
}

// ---- member descriptions -----------------------------------------------------

int getRealTypeId(const Type* type, int typeId)
{
    // Here -1 means that no number is known. A collection takes the number of its element type,
    // provided that is a value type.
    int own = -1;
    if (type) {
        if (type->isValueType()) {
            own = static_cast<const ValueType*>(type)->getTypeId();
        } else if (type->isCollectionType()) {
            const Type* element = static_cast<const CollectionType*>(type)->getElementType();
            if (element && element->isValueType())
                own = static_cast<const ValueType*>(element)->getTypeId();
        } else if (type->isEntityType()) {
            own = 0;
        }
    }
    // Each -1 becomes 0 first, as its set bits would otherwise swamp the other operand.
    const int combined = (typeId == -1 ? 0 : typeId) | (own == -1 ? 0 : own);
    // Bits under 0xF000 win and the low byte is then dropped: 0x2000 combined with 0x0B gives
    // 0x2000, while 0x0B alone stays 0x0B. Bits under 0x0F00 are lost either way.
    return (combined & 0xF000) ? (combined & 0xF000) : (combined & 0xFF);
}

MemberDescBase::MemberDescBase(const krString::CString& name, const Type* type, int64_t offset, int32_t flags)
    : m_type(type), m_realTypeId(-1), m_flags(flags), m_offset(offset), m_name(name)
{
}

MemberDescBase::~MemberDescBase() = default;

void* MemberDescBase::getMember(Entity* entity, int64_t offset)
{
    // The offset counts bytes from the Entity pointer, so it must be measured from the Entity part
    // of the object and not from some other base.
    return reinterpret_cast<char*>(entity) + offset;
}

void MemberDescBase::writeValueData(IPFWriteInterface* writer, const void* address, const Type* type) const
{
    if (writer)
        writer->writeData(address, type, m_realTypeId);
}

void MemberDescBase::readValueData(IPFReadInterface* reader, void* address, const Type* type) const
{
    if (reader)
        reader->readData(address, type, m_realTypeId);
}

void MemberDescBase::startSubPacket(IPFWriteInterface* writer)
{
    // This helper and those after it do nothing without a stream, so callers need no test of their
    // own.
    if (writer)
        writer->startSubPacket();
}

void MemberDescBase::endSubPacket(IPFWriteInterface* writer)
{
    if (writer)
        writer->endSubPacket();
}

void MemberDescBase::startSubPacket(IPFReadInterface* reader)
{
    if (reader)
        reader->openSubPacket();
}

void MemberDescBase::endSubPacket(IPFReadInterface* reader)
{
    if (reader)
        reader->closeSubPacket();
}

void MemberDescBase::writeSize(IPFWriteInterface* writer, int size)
{
    if (writer)
        writer->writeInt(size);
}

void MemberDescBase::readSize(IPFReadInterface* reader, int& size)
{
    // Without a reader, size keeps its old value, so the caller should set it beforehand.
    if (reader) {
        int32_t v = 0;
        reader->readInt(v);
        size = v;
    }
}

ExplicitMemberDesc::ExplicitMemberDesc(const krString::CString& name, const Type* type, int64_t offset, int typeId,
                                       int flags)
    : MemberDescBase(name, type, offset, flags)
{
    // The qualified name reaches the namespace function even where the class has a member of the
    // same name.
    m_realTypeId = epKernel::getRealTypeId(type, typeId);
}

int ExplicitMemberDesc::size() const
{
    return m_type ? m_type->size() : 0;
}

void ExplicitMemberDesc::writeData(IPFWriteInterface* writer, Entity* entity)
{
    // Offset 0 stands for a member with no place in the object, so there is nothing to write.
    if (!isPersistent() || !writer || !entity || m_offset == 0)
        return;
    writeValueData(writer, getMember(entity, m_offset), m_type);
}

void ExplicitMemberDesc::readData(IPFReadInterface* reader, Entity* entity)
{
    // An obsolete member may have lost its place in the object while its value is still in the
    // packet. It is therefore passed on to the reader, with a null address, and not skipped like
    // other members at offset 0.
    if (!isPersistent() || !reader || !entity || (m_offset == 0 && !isObsolete()))
        return;
    readValueData(reader, m_offset > 0 ? getMember(entity, m_offset) : nullptr, m_type);
}

AccessorMemberDesc::AccessorMemberDesc(const krString::CString& name, const Type* type, Getter get, Setter set,
                                       int flags)
    : MemberDescBase(name, type, 0, flags), m_get(get), m_set(set)
{
    m_realTypeId = pfKindReference;
}

void AccessorMemberDesc::writeData(IPFWriteInterface* writer, Entity* entity)
{
    if (!isPersistent() || !writer || !entity || !m_get)
        return;
    const void* object = m_get(entity);
    // The writer expects the address of the value, and the value here is the pointer itself, hence
    // the address of the local variable.
    writer->writeData(&object, m_type, pfKindReference);
}

void AccessorMemberDesc::readData(IPFReadInterface* reader, Entity* entity)
{
    // References are read through the binary reader alone. The cast also gives null for a null
    // reader, so one test covers both cases.
    PFBinReadInterface* binary = dynamic_cast<PFBinReadInterface*>(reader);
    if (!isPersistent() || !binary || !entity)
        return;
    void* object = nullptr;
    // The reference is read before the setter and the obsolete flag are looked at. Testing those
    // first would leave it in the stream, where the next member would read it as its own.
    if (binary->readDefinedReference(object) && object && m_set && !isObsolete())
        m_set(entity, object, reader);
}

EntityBaseClassDesc::EntityBaseClassDesc(const EntityType* baseType)
    : MemberDescBase("EntityBaseClass", baseType, 0, kMemberPersistent | kMemberTransacted)
{
}

void EntityBaseClassDesc::writeData(IPFWriteInterface* writer, Entity* entity)
{
    // Null selects the base type given to the constructor; a caller of writeBaseClassData can name
    // another type instead.
    writeBaseClassData(writer, entity, nullptr);
}

void EntityBaseClassDesc::readData(IPFReadInterface* reader, Entity* entity)
{
    readBaseClassData(reader, entity, nullptr);
}

void EntityBaseClassDesc::writeBaseClassData(IPFWriteInterface* writer, Entity* entity, const EntityType* type)
{
    const Type* t = type ? type : m_type;
    // The isEntityType test has to precede the static_cast, because m_type is held as a plain
    // Type.
    if (writer && entity && t && t->isEntityType())
        static_cast<const EntityType*>(t)->writeData(writer, entity);
}

void EntityBaseClassDesc::readBaseClassData(IPFReadInterface* reader, Entity* entity, const EntityType* type)
{
    const Type* t = type ? type : m_type;
    if (reader && entity && t && t->isEntityType())
        static_cast<const EntityType*>(t)->readData(reader, entity);
}

// ---- schemas -------------------------------------------------------------------

EntitySchema::~EntitySchema() = default;

bool EntitySchema::addMember(MemberDescBase* member, EntityType*)
{
    // The list holds a reference to the member, so the schema keeps it alive. A null member is not
    // added.
    if (member)
        m_members.append(kr::Reference<MemberDescBase>(member));
    return true;
}

void EntitySchema::writeData(IPFWriteInterface* writer, Entity* entity)
{
    if (!writer)
        return;
    // The packet opens with revision, version and schema type, in the order in which
    // EntityType::readData takes them.
    writer->startSubPacket();
    writer->writeInt(m_revision);
    writer->writeInt(m_version);
    writer->writeInt(m_type);
    for (const auto& m : m_members)
        if (!m->isObsolete())
            m->writeData(writer, entity);
    writer->endSubPacket();
}

void EntitySchema::readData(IPFReadInterface* reader, Entity* entity, bool readObsolete)
{
    // The packet is already open and its three leading numbers consumed by EntityType::readData,
    // which also closes it. Members have to be read in the order they were added, as that is the
    // order of writing.
    for (const auto& m : m_members) {
        if (m->isObsolete() && !readObsolete)
            continue;
        // Virtual members also receive the schema's revision, so that they can tell which layout
        // they are reading.
        if (m->isVirtual())
            m->readData(reader, entity, m_revision);
        else
            m->readData(reader, entity);
    }
}

MemberDescHelper::~MemberDescHelper() = default;

kr::Reference<MemberDescHelper> MemberDescHelper::registerEntitySchema(int revision, ESchemaVersion version,
                                                                     ESchemaType schemaType, EntityType* type,
                                                                     bool withBaseClassMember,
                                                                     const EntityType* baseType)
{
    kr::Reference<EntitySchema> schema(new EntitySchema(revision, version, schemaType));
    kr::Reference<MemberDescHelper> helper(new MemberDescHelper(type, schema));
    if (type)
        type->addSchema(schema.get());
    // The base class member is added before the helper is returned, so base class data precedes
    // the members added through it. An explicit baseType outranks the type's own base, and with
    // neither no member is added.
    if (withBaseClassMember)
        helper->_addBaseMemDesc(baseType ? baseType : (type ? type->getBaseType() : nullptr));
    return helper;
}

kr::Reference<MemberDescHelper> MemberDescHelper::createMemberDescHelper(EntityType* type,
                                                                       kr::Reference<EntitySchema> schema)
{
    return kr::Reference<MemberDescHelper>(new MemberDescHelper(type, schema));
}

bool MemberDescHelper::addExplicitMemDesc(const krString::CString& name, const char* typeName, int64_t offset,
                                          int typeId, int flags)
{
    if (m_schema.isNull())
        return false;
    const Type* t = TypeRegistry::get()->getType(typeName);
    m_schema->addMember(new ExplicitMemberDesc(name, t, offset, typeId, flags), m_type);
    return true;
}

bool MemberDescHelper::addMember(MemberDescBase* member)
{
    // On false the member has not been taken over and still belongs to the caller.
    if (m_schema.isNull())
        return false;
    return m_schema->addMember(member, m_type);
}

bool MemberDescHelper::_addBaseMemDesc(const EntityType* type)
{
    // A root type has no base to describe; false then means that the schema is unchanged.
    if (!type || m_schema.isNull())
        return false;
    m_schema->addMember(new EntityBaseClassDesc(type), m_type);
    return true;
}

}  // namespace epKernel
