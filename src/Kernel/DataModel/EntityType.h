// Transacted-object and entity types, their schemas by revision and the
// member descriptions that write and read stored members.
#pragma once

#include <cstdint>

#include "Base/Utility/String.h"
#include "Kernel/DataModel/Type.h"

namespace epKernel {

class ICreator;
class IPFContext;
class IPFReadInterface;
class IPFWriteInterface;
class TransactedObject;
class EntitySchema;

enum ESchemaVersion : int32_t { eSchemaVersion1 = 1, eSchemaVersion2 = 2, eSchemaVersion8 = 8 };
enum ESchemaType : int32_t { eSchemaReadOnly = 0, eSchemaWritten = 1 };

// Member flags.
enum : int32_t {
    kMemberPersistent = 1,
    kMemberTransacted = 2,
    kMemberObsolete = 4,
    kMemberOptional = 8,
    kMemberHasSet = 16,
    kMemberHasGet = 32,
    kMemberHasOverride = 64,
    kMemberCached = 128,
};

class DOCFRAME_API TransactedObjectType : public Type {
public:
    static kr::Reference<TransactedObjectType> create(const char* name, AddIn* addIn);
    static kr::Reference<TransactedObjectType> create(const krString::ConstantCString& name, AddIn* addIn);
    // Also registers the type; `registered` tells whether that worked.
    static kr::Reference<TransactedObjectType> create(const krString::ConstantCString& name, AddIn* addIn,
                                                      bool& registered);

    int size() const override { return 0; }
    bool isCollectionType() const override { return false; }
    bool isEntityType() const override { return false; }
    bool isValueType() const override { return false; }
    bool isPropertyType() const override { return false; }

    int getRevID() const { return m_revID; }
    void setRevID(int rev) { m_revID = rev; }
    const kr::vector<kr::Reference<EntitySchema>>& getSchemas() const { return m_schemas; }

    void writeData(IPFWriteInterface* writer, TransactedObject* object) const;
    void readData(IPFReadInterface* reader, TransactedObject* object) const;

protected:
    TransactedObjectType(const krString::ConstantCString& name, AddIn* addIn);
    ~TransactedObjectType() override = default;

    kr::vector<kr::Reference<EntitySchema>> m_schemas;
    int32_t m_revID;
};

class DOCFRAME_API EntityType : public TransactedObjectType {
public:
    // An abstract root type: no base, no creator, not registered.
    static kr::Reference<EntityType> create(const char* name, AddIn* addIn);
    static kr::Reference<EntityType> create(const char* name, AddIn* addIn, const char* baseName, ICreator* creator);
    // Also registers the type.
    static kr::Reference<EntityType> create(const krString::ConstantCString& name, AddIn* addIn,
                                            const krString::ConstantCString& baseName, bool& registered,
                                            ICreator* creator);

    int size() const override;
    bool isEntityType() const override { return true; }
    bool isAbstract() const override { return m_creator == nullptr; }

    virtual kr::Reference<Entity> createInstance(IPFContext& context) const;
    virtual kr::Reference<Entity> createInstance(Group* owner, int flags) const;
    virtual void writeData(IPFWriteInterface* writer, Entity* entity) const;
    virtual void readData(IPFReadInterface* reader, Entity* entity) const;

    const EntityType* getBaseType() const { return m_baseType; }
    ICreator* getCreator() const { return m_creator; }
    // This type or one of its base types.
    bool isA(const EntityType& other) const;
    // False (nothing added) for a schema equal in revision, version and kind.
    bool addSchema(EntitySchema* schema);

protected:
    EntityType(const krString::ConstantCString& name, AddIn* addIn);
    ~EntityType() override = default;
    EntityType(const krString::ConstantCString& name, AddIn* addIn, const krString::ConstantCString& baseName,
               ICreator* creator);

private:
    const EntityType* m_baseType;
    ICreator* m_creator;
};

// The effective packet type identifier of a member: kind bits 0xF000 win,
// otherwise the low byte of the value type's identifier.
DOCFRAME_API int getRealTypeId(const Type* type, int typeId);

class DOCFRAME_API MemberDescBase : public epSupport::ReferenceCount {
public:
    virtual bool isVirtual() const { return false; }
    virtual int size() const { return 0; }
    virtual void writeData(IPFWriteInterface* writer, Entity* entity) = 0;
    virtual void readData(IPFReadInterface*, Entity*, int revision) {}
    virtual void readData(IPFReadInterface* reader, Entity* entity) = 0;
    virtual int64_t getOffset() const { return m_offset; }

    const krString::CString& getName() const { return m_name; }
    const Type* getType() const { return m_type; }
    int getRealTypeId() const { return m_realTypeId; }
    bool isPersistent() const { return m_flags & kMemberPersistent; }
    bool isTransacted() const { return m_flags & kMemberTransacted; }
    bool isObsolete() const { return m_flags & kMemberObsolete; }
    bool isOptional() const { return m_flags & kMemberOptional; }
    bool hasSet() const { return m_flags & kMemberHasSet; }
    bool hasGet() const { return m_flags & kMemberHasGet; }
    bool hasOverride() const { return m_flags & kMemberHasOverride; }
    bool isCached() const { return m_flags & kMemberCached; }

    static void* getMember(Entity* entity, int64_t offset);
    void writeValueData(IPFWriteInterface* writer, const void* address, const Type* type) const;
    void readValueData(IPFReadInterface* reader, void* address, const Type* type) const;
    static void startSubPacket(IPFWriteInterface* writer);
    static void endSubPacket(IPFWriteInterface* writer);
    static void startSubPacket(IPFReadInterface* reader);
    static void endSubPacket(IPFReadInterface* reader);
    static void writeSize(IPFWriteInterface* writer, int size);
    static void readSize(IPFReadInterface* reader, int& size);

protected:
    MemberDescBase(const krString::CString& name, const Type* type, int64_t offset, int32_t flags);
    ~MemberDescBase() override;

    const Type* m_type;
    int32_t m_realTypeId;
    int32_t m_flags;
    int64_t m_offset;
    krString::CString m_name;
};

class DOCFRAME_API ExplicitMemberDesc : public MemberDescBase {
public:
    ExplicitMemberDesc(const krString::CString& name, const Type* type, int64_t offset, int typeId, int flags);
    int size() const override;
    void writeData(IPFWriteInterface* writer, Entity* entity) override;
    void readData(IPFReadInterface* reader, Entity* entity) override;
    using MemberDescBase::readData;
};

// A reference member that its class hands out and takes through functions
// (counted fields cannot be filled as raw pointers). The reference must
// name a packet read before it; anything else is bad data.
class DOCFRAME_API AccessorMemberDesc : public MemberDescBase {
public:
    using Getter = const void* (*)(Entity* entity);
    // Checks that the object read is one of its kind before taking it.
    using Setter = void (*)(Entity* entity, void* object, IPFReadInterface* reader);
    AccessorMemberDesc(const krString::CString& name, const Type* type, Getter get, Setter set, int flags);
    void writeData(IPFWriteInterface* writer, Entity* entity) override;
    void readData(IPFReadInterface* reader, Entity* entity) override;
    using MemberDescBase::readData;

private:
    Getter m_get;
    Setter m_set;
};

// The part of an entity that its base class stores.
class DOCFRAME_API EntityBaseClassDesc : public MemberDescBase {
public:
    explicit EntityBaseClassDesc(const EntityType* baseType);
    void writeData(IPFWriteInterface* writer, Entity* entity) override;
    void readData(IPFReadInterface* reader, Entity* entity) override;
    using MemberDescBase::readData;
    void writeBaseClassData(IPFWriteInterface* writer, Entity* entity, const EntityType* type);
    void readBaseClassData(IPFReadInterface* reader, Entity* entity, const EntityType* type);
};

// A map member without storage: declared so that data of its revision are
// recognised; nothing is transferred.
class DOCFRAME_API UnstoredMemberDesc : public MemberDescBase {
public:
    UnstoredMemberDesc(const krString::CString& name, const Type* type, int flags)
        : MemberDescBase(name, type, 0, flags)
    {
    }
    void writeData(IPFWriteInterface*, Entity*) override {}
    void readData(IPFReadInterface*, Entity*) override {}
    using MemberDescBase::readData;
};

class DOCFRAME_API EntitySchema : public epSupport::ReferenceCount {
public:
    EntitySchema(int revision, ESchemaVersion version, ESchemaType type)
        : m_revision(revision), m_version(version), m_type(type)
    {
    }
    int getRevID() const { return m_revision; }
    int getSchemaVersion() const { return m_version; }
    int getSchemaType() const { return m_type; }
    bool isReadOnly() const { return m_type == eSchemaReadOnly; }
    bool addMember(MemberDescBase* member, EntityType* type = nullptr);
    const kr::vector<kr::Reference<MemberDescBase>>& getMembers() const { return m_members; }

    void writeData(IPFWriteInterface* writer, Entity* entity);
    void readData(IPFReadInterface* reader, Entity* entity, bool readObsolete);

protected:
    ~EntitySchema() override;

private:
    int32_t m_revision;
    ESchemaVersion m_version;
    ESchemaType m_type;
    kr::vector<kr::Reference<MemberDescBase>> m_members;
};

class DOCFRAME_API MemberDescHelper : public epSupport::ReferenceCount {
public:
    // Starts a new schema of the type, with the base-class member first
    // when asked.
    static kr::Reference<MemberDescHelper> registerEntitySchema(int revision, ESchemaVersion version,
                                                               ESchemaType schemaType, EntityType* type,
                                                               bool withBaseClassMember,
                                                               const EntityType* baseType = nullptr);
    static kr::Reference<MemberDescHelper> createMemberDescHelper(EntityType* type,
                                                                 kr::Reference<EntitySchema> schema);

    bool addExplicitMemDesc(const krString::CString& name, const char* typeName, int64_t offset, int typeId,
                            int flags);
    bool addMember(MemberDescBase* member);
    bool _addBaseMemDesc(const EntityType* type);
    EntitySchema* getSchema() const { return m_schema.get(); }

protected:
    ~MemberDescHelper() override;

private:
    MemberDescHelper(EntityType* type, kr::Reference<EntitySchema> schema) : m_schema(schema), m_type(type) {}
    kr::Reference<EntitySchema> m_schema;
    EntityType* m_type;
};

}  // namespace epKernel
