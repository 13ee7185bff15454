// Members that older files store as property objects: each value is a
// packet of its property type ("Property<%s>" over the value type) in the
// group's detail, and the member holds its index. Reading hands the value to
// the owner's setter; nothing is written in that form any more.
#pragma once

#include <cstdint>
#include <functional>

#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/ValueTypes.h"

namespace epKernel {

// A property value read for (or written from) a group.
class DOCFRAME_API PropertyValueBase : public epSupport::ReferenceCount {
public:
    const PropertyType* getPropertyType() const { return m_type; }
    virtual void* valueAddress() = 0;
    virtual size_t valueSize() const = 0;

protected:
    explicit PropertyValueBase(const PropertyType* type) : m_type(type) {}
    ~PropertyValueBase() override;

private:
    const PropertyType* m_type;
};

template <class T>
class PropertyValue : public PropertyValueBase {
public:
    explicit PropertyValue(const PropertyType* type, const T& value = T()) : PropertyValueBase(type), m_value(value)
    {
    }
    void* valueAddress() override { return &m_value; }
    size_t valueSize() const override { return sizeof(T); }
    const T& get() const { return m_value; }

private:
    T m_value;
};

// "Property<name>".
DOCFRAME_API krString::CString propertyTypeName(const char* valueTypeName);

// The property type of the kernel: a packet holds the value's index in its
// group, then the value in its value type's encoding.
class DOCFRAME_API PropBuiltInTypeBase : public PropertyType {
public:
    // The object is a PropertyValueBase of this type; it gets the next index
    // of the writer's group unless it has one.
    void writeData(IPFWriteInterface* writer, const void* object) const override;
    // Stores the value read under its index for the reader's group.
    void readData(IPFReadInterface* reader, void* slot) const override;
    virtual kr::Reference<PropertyValueBase> makeValue() const = 0;

protected:
    PropBuiltInTypeBase(const char* valueTypeName, AddIn* addIn);
    ~PropBuiltInTypeBase() override;
};

template <class T>
class PropBuiltInType : public PropBuiltInTypeBase {
public:
    // The type registered as "Property<valueTypeName>", made and registered
    // for the add-in when missing; null when the name is taken by a type of
    // another kind or the value type is unknown.
    static const PropertyType* get(const char* valueTypeName, AddIn* addIn)
    {
        const krString::CString name = propertyTypeName(valueTypeName);
        if (const Type* found = TypeRegistry::get()->getType(name.asChar()))
            return found->isPropertyType() ? static_cast<const PropertyType*>(found) : nullptr;
        if (!TypeRegistry::get()->getType(valueTypeName))
            return nullptr;
        kr::Reference<PropBuiltInType<T>> made(new PropBuiltInType<T>(valueTypeName, addIn));
        TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
        return made.get();
    }
    kr::Reference<PropertyValueBase> makeValue() const override
    {
        return kr::Reference<PropertyValueBase>(new PropertyValue<T>(this));
    }

protected:
    PropBuiltInType(const char* valueTypeName, AddIn* addIn) : PropBuiltInTypeBase(valueTypeName, addIn) {}
    ~PropBuiltInType() override = default;
};

// The part of a property member that needs no value type.
class DOCFRAME_API PropRefMemberDescBase : public MemberDescBase {
public:
    int size() const override { return 8; }
    // Writes nothing: the property form is only read.
    void writeData(IPFWriteInterface*, Entity*) override {}
    void readData(IPFReadInterface* reader, Entity* entity) override;
    using MemberDescBase::readData;

protected:
    PropRefMemberDescBase(const krString::CString& name, const PropertyType* type, int64_t offset, int flags,
                          size_t valueSize);
    ~PropRefMemberDescBase() override;
    // Takes the value read (into the member or a temporary) to the setter.
    virtual void take(Entity* entity, const void* value) = 0;

private:
    size_t m_valueSize;
};

// A member of Owner stored as a property of value type T.
template <class T, class Owner>
class PropRefMemberDesc : public PropRefMemberDescBase {
public:
    using Setter = std::function<void(Owner&, const T&)>;

    // The property type is the registered "Property<valueTypeName>", made
    // for the add-in when missing. An obsolete member reads into a temporary;
    // a current one into the member at the offset. The setter, when given,
    // gets the value either way.
    PropRefMemberDesc(const krString::CString& name, const char* valueTypeName, AddIn* addIn, int64_t offset,
                      Setter setter, int flags)
        : PropRefMemberDescBase(name, PropBuiltInType<T>::get(valueTypeName, addIn), offset,
                                setter ? flags | kMemberHasSet : flags, sizeof(T)),
          m_setter(std::move(setter))
    {
    }
    template <class R, class A>
    PropRefMemberDesc(const krString::CString& name, const char* valueTypeName, AddIn* addIn, int64_t offset,
                      R (Owner::*setter)(A), int flags)
        : PropRefMemberDesc(name, valueTypeName, addIn, offset,
                            setter ? Setter([setter](Owner& o, const T& v) { (o.*setter)(v); }) : Setter(), flags)
    {
    }

protected:
    ~PropRefMemberDesc() override = default;
    void take(Entity* entity, const void* value) override
    {
        Owner* owner = dynamic_cast<Owner*>(entity);
        if (!owner)
            return;
        const T& read = *static_cast<const T*>(value);
        if (!isObsolete() && m_offset > 0) {
            T& member = *static_cast<T*>(getMember(entity, m_offset));
            member = read;
            if (m_setter)
                m_setter(*owner, member);
            return;
        }
        if (m_setter)
            m_setter(*owner, read);
    }

private:
    Setter m_setter;
};

}  // namespace epKernel
