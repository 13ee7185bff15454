// Types of the document model: every stored class and every kind of stored
// value is described by a type object registered by name in the one
// process-wide registry.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace krOS {
class AppOutputStream;
}

namespace epKernel {

class AddIn;
class Entity;
class EntityType;
class Group;

using AttributeMap = kr::unordered_map<krString::ConstantCString, krString::ConstantIString>;

// Interned names hash by identity: equal texts share one entry.
struct InternedNameHash {
    size_t operator()(const krString::ConstantCString& s) const
    {
        return kr::hash<const void*>()(static_cast<const void*>(s.entry()));
    }
};

class DOCFRAME_API Type : public epSupport::ReferenceCount {
public:
    virtual int size() const = 0;
    virtual bool isCollectionType() const = 0;
    virtual bool isEntityType() const = 0;
    virtual bool isValueType() const = 0;
    virtual bool isPropertyType() const = 0;
    virtual bool isAbstract() const { return false; }
    virtual bool isGeneric() const { return false; }
    virtual void setAttributes(const AttributeMap&) {}
    virtual bool getAttribute(const krString::ConstantCString&, krString::ConstantIString&) const { return false; }
    // "abstract|concrete ValueType|CollectionType|EntityType|InvalidType".
    virtual void dump(krOS::AppOutputStream& stream) const;

    void setName(const krString::ConstantCString& name) { m_name = name; }
    const krString::ConstantCString& getName() const { return m_name; }
    const char* getNameText() const;
    AddIn* getAddIn() const { return m_addIn; }
    // 1, 2, 3, ... on successive calls.
    uint32_t getCounter() { return ++m_counter; }
    static const Type* getType(const krString::ConstantCString& name);

protected:
    Type(const krString::ConstantCString& name, AddIn* addIn);
    explicit Type(AddIn* addIn);
    ~Type() override;

private:
    krString::ConstantCString m_name;
    AddIn* m_addIn;
    uint32_t m_counter;
};

class DOCFRAME_API TypeRegistry : public epSupport::ReferenceCount {
public:
    // The registry, made on first use.
    static TypeRegistry* get();

    Type* getType(const krString::ConstantCString& name);
    const Type* getType(const krString::ConstantCString& name) const;
    Type* getType(const char* name);
    const Type* getType(const char* name) const;
    // False (the first type stays) when the name is taken.
    bool registerType(kr::Reference<Type> type);
    // An empty reference unless the name is a concrete entity type.
    kr::Reference<Entity> createInstance(const krString::ConstantCString& name, Group* owner, int flags);
    AddIn* getAddIn() const { return m_addIn; }

    virtual void onStartup(AddIn* kernelAddIn);
    virtual void onShutdown();

protected:
    ~TypeRegistry() override;

private:
    friend class Type;
    TypeRegistry();
    void addCreatedType(kr::Reference<Type> type);

    kr::unordered_map<krString::ConstantCString, kr::Reference<Type>, InternedNameHash> m_types;
    AddIn* m_addIn;
    kr::vector<kr::Reference<Type>> m_createdTypes;
};

// The entity type registered under the name; null for an unregistered name.
DOCFRAME_API const EntityType* lookupEntityType(const krString::ConstantCString& name);

}  // namespace epKernel
