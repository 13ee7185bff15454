// Value, collection and property types, and the built-in types the kernel
// registers when its add-in starts.
#pragma once

#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Type.h"

namespace epKernel {

class IPFReadInterface;
class IPFWriteInterface;

class DOCFRAME_API ValueType : public Type {
public:
    ValueType(const krString::ConstantCString& name, AddIn* addIn) : Type(name, addIn) {}

    int size() const override { return 0; }
    bool isCollectionType() const override { return false; }
    bool isEntityType() const override { return false; }
    bool isValueType() const override { return true; }
    bool isPropertyType() const override { return false; }

    // -1: no built-in encoding, the type writes its values itself.
    virtual int getTypeId() const { return -1; }
    virtual void writeData(IPFWriteInterface*, const void*) const {}
    virtual void readData(IPFReadInterface*, void*) const {}
    virtual bool isGenericValue() const { return true; }
    virtual bool isPacketValue() const { return false; }
    virtual int onRegistered(IPFReadInterface*, void* packetRegistry) const { return 0; }

protected:
    // Types live in the registry's list of made types, never on the stack.
    ~ValueType() override = default;
};

// The built-in value types: a name, a size and a type identifier each.
class DOCFRAME_API BuiltInValueType : public ValueType {
public:
    BuiltInValueType(const char* name, int size, int typeId, AddIn* addIn);
    int size() const override { return m_size; }
    int getTypeId() const override { return m_typeId; }

protected:
    ~BuiltInValueType() override = default;

private:
    int m_size;
    int m_typeId;
};

#define KR_BUILTIN_VALUE_TYPE(Class)                          \
    class DOCFRAME_API Class : public BuiltInValueType {      \
    public:                                                   \
        explicit Class(AddIn* addIn);                         \
                                                              \
    protected:                                                \
        ~Class() override = default;                          \
    };
KR_BUILTIN_VALUE_TYPE(IntType)
KR_BUILTIN_VALUE_TYPE(UIntType)
KR_BUILTIN_VALUE_TYPE(ShortType)
KR_BUILTIN_VALUE_TYPE(UShortType)
KR_BUILTIN_VALUE_TYPE(Int64Type)
KR_BUILTIN_VALUE_TYPE(UInt64Type)
KR_BUILTIN_VALUE_TYPE(BoolType)
KR_BUILTIN_VALUE_TYPE(CharType)
KR_BUILTIN_VALUE_TYPE(UCharType)
KR_BUILTIN_VALUE_TYPE(FloatType)
KR_BUILTIN_VALUE_TYPE(DoubleType)
KR_BUILTIN_VALUE_TYPE(StringType)
KR_BUILTIN_VALUE_TYPE(CStringType)
KR_BUILTIN_VALUE_TYPE(PointerType)
KR_BUILTIN_VALUE_TYPE(ReferenceType)
KR_BUILTIN_VALUE_TYPE(UuidType)
KR_BUILTIN_VALUE_TYPE(LVectorType)
KR_BUILTIN_VALUE_TYPE(LVector2Type)
KR_BUILTIN_VALUE_TYPE(LNormalType)
KR_BUILTIN_VALUE_TYPE(LPointType)
KR_BUILTIN_VALUE_TYPE(LPoint2Type)
KR_BUILTIN_VALUE_TYPE(LLineType)
KR_BUILTIN_VALUE_TYPE(LRange1dType)
KR_BUILTIN_VALUE_TYPE(LRange2dType)
KR_BUILTIN_VALUE_TYPE(LRange3dType)
KR_BUILTIN_VALUE_TYPE(LPlaneType)
KR_BUILTIN_VALUE_TYPE(LParamPlaneType)
KR_BUILTIN_VALUE_TYPE(LAffineMatrixType)
KR_BUILTIN_VALUE_TYPE(LAffineMatrix2Type)
#undef KR_BUILTIN_VALUE_TYPE

class DOCFRAME_API CollectionType : public Type {
public:
    int size() const override { return 0; }
    bool isCollectionType() const override { return true; }
    bool isEntityType() const override { return false; }
    bool isValueType() const override { return false; }
    bool isPropertyType() const override { return false; }

    virtual bool hasKey() const = 0;
    virtual const ValueType* getKeyType() const = 0;
    virtual const Type* getElementType() const = 0;

protected:
    explicit CollectionType(AddIn* addIn) : Type(addIn) {}
};

// "Vector<%s>" over the element type's name.
class DOCFRAME_API VectorType : public CollectionType {
public:
    VectorType(Type* element, AddIn* addIn);
    int size() const override { return 24; }
    bool hasKey() const override { return false; }
    const ValueType* getKeyType() const override { return nullptr; }
    const Type* getElementType() const override { return m_element; }

protected:
    ~VectorType() override = default;

private:
    Type* m_element;
};

// "Set<%s>" over the element type's name.
class DOCFRAME_API SetType : public CollectionType {
public:
    SetType(Type* element, AddIn* addIn);
    int size() const override { return 104; }
    bool hasKey() const override { return false; }
    const ValueType* getKeyType() const override { return nullptr; }
    const Type* getElementType() const override { return m_element; }

protected:
    ~SetType() override = default;

private:
    Type* m_element;
};

// "Map<%s,%s>", key name first.
class DOCFRAME_API MapType : public CollectionType {
public:
    MapType(ValueType* key, Type* element, AddIn* addIn);
    MapType(const MapType& other);
    MapType& operator=(const MapType& other);
    int size() const override { return 104; }
    bool hasKey() const override { return true; }
    const ValueType* getKeyType() const override { return m_key; }
    const Type* getElementType() const override { return m_element; }

protected:
    ~MapType() override = default;

private:
    ValueType* m_key;
    Type* m_element;
};

// Members held as objects of their own; named "Property<%s>" after their
// value type.
class DOCFRAME_API PropertyType : public TransactedObjectType {
public:
    int size() const override { return 8; }
    bool isPropertyType() const override { return true; }
    void setTypeId(int id) { m_typeId = id; }
    int getTypeId() const { return m_typeId; }
    Type* getValueType() const { return m_valueType; }
    virtual void writeData(IPFWriteInterface*, const void*) const {}
    virtual void readData(IPFReadInterface*, void*) const {}

protected:
    PropertyType(const char* name, AddIn* addIn);
    ~PropertyType() override = default;
    void setValueType(Type* t) { m_valueType = t; }

private:
    int32_t m_typeId;
    Type* m_valueType;
};

class DOCFRAME_API BuiltIns {
public:
    BuiltIns() : m_done(false) {}
    // Once per object; a second call does nothing.
    void registerBuiltInTypes(TypeRegistry* registry);

private:
    void registerBasicTypes(TypeRegistry* registry);
    void registerPrimitiveTypes(TypeRegistry* registry);
    void registerDataTypes(TypeRegistry* registry);
    void registerEntityTypes(TypeRegistry* registry);
    bool m_done;
};

}  // namespace epKernel
