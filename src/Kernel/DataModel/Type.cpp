#include "Kernel/DataModel/Type.h"

#include "Base/OS/AppOutput.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/ValueTypes.h"

namespace epKernel {

namespace {

// The one registry, held by one counted reference.
TypeRegistry*& registryPointer()
{
    static TypeRegistry* registry = nullptr;
    return registry;
}

}  // namespace

Type::Type(const krString::ConstantCString& name, AddIn* addIn) : m_name(name), m_addIn(addIn), m_counter(0)
{
    TypeRegistry::get()->addCreatedType(kr::Reference<Type>(this));
}

Type::Type(AddIn* addIn) : m_addIn(addIn), m_counter(0)
{
    TypeRegistry::get()->addCreatedType(kr::Reference<Type>(this));
}

Type::~Type() = default;

const char* Type::getNameText() const
{
    return m_name.asChar();
}

void Type::dump(krOS::AppOutputStream& stream) const
{
    const char* kind = isValueType() ? "ValueType"
                       : isCollectionType() ? "CollectionType"
                       : isEntityType()     ? "EntityType"
                                            : "InvalidType";
    stream.printf("%s %s\n", isAbstract() ? "abstract" : "concrete", kind);
}

const Type* Type::getType(const krString::ConstantCString& name)
{
    return TypeRegistry::get()->getType(name);
}

TypeRegistry::TypeRegistry() : m_addIn(nullptr) {}

TypeRegistry::~TypeRegistry()
{
    m_types.clear();
    m_createdTypes.clear();
}

TypeRegistry* TypeRegistry::get()
{
    TypeRegistry*& r = registryPointer();
    if (!r) {
        r = new TypeRegistry();
        r->ref();
    }
    return r;
}

void TypeRegistry::addCreatedType(kr::Reference<Type> type)
{
    m_createdTypes.append(type);
}

Type* TypeRegistry::getType(const krString::ConstantCString& name)
{
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : it->second.get();
}

const Type* TypeRegistry::getType(const krString::ConstantCString& name) const
{
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : it->second.get();
}

Type* TypeRegistry::getType(const char* name)
{
    return getType(krString::intern(name));
}

const Type* TypeRegistry::getType(const char* name) const
{
    return getType(krString::intern(name));
}

bool TypeRegistry::registerType(kr::Reference<Type> type)
{
    if (type.isNull())
        return false;
    const krString::ConstantCString name = type->getName();
    if (getType(name))
        return false;
    m_types[name] = type;
    return true;
}

kr::Reference<Entity> TypeRegistry::createInstance(const krString::ConstantCString& name, Group* owner, int flags)
{
    const Type* t = getType(name);
    if (!t || !t->isEntityType())
        return nullptr;
    return static_cast<const EntityType*>(t)->createInstance(owner, flags);
}

void TypeRegistry::onStartup(AddIn* kernelAddIn)
{
    m_addIn = kernelAddIn;
    BuiltIns builtIns;
    builtIns.registerBuiltInTypes(this);
}

void TypeRegistry::onShutdown()
{
    TypeRegistry*& r = registryPointer();
    if (r == this) {
        r = nullptr;
        unref();
    }
}

const EntityType* lookupEntityType(const krString::ConstantCString& name)
{
    const Type* t = TypeRegistry::get()->getType(name);
    // Only entity types answer; any other kind of that name is no entity type.
    return t && t->isEntityType() ? static_cast<const EntityType*>(t) : nullptr;
}

}  // namespace epKernel
