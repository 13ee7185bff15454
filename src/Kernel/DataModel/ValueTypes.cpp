#include "Kernel/DataModel/ValueTypes.h"

#include "Kernel/DataModel/DocumentType.h"

#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/DataModel/Gallery.h"

namespace epKernel {

BuiltInValueType::BuiltInValueType(const char* name, int size, int typeId, AddIn* addIn)
    : ValueType(krString::intern(name), addIn), m_size(size), m_typeId(typeId)
{
}

#define KR_DEFINE_VALUE_TYPE(Class, name, id, bytes) \
    Class::Class(AddIn* addIn) : BuiltInValueType(name, bytes, id, addIn) {}
KR_DEFINE_VALUE_TYPE(IntType, "Int", 1, 4)
KR_DEFINE_VALUE_TYPE(UIntType, "UInt", 2, 4)
KR_DEFINE_VALUE_TYPE(ShortType, "Short", 3, 2)
KR_DEFINE_VALUE_TYPE(UShortType, "UShort", 4, 2)
KR_DEFINE_VALUE_TYPE(Int64Type, "Int64", 5, 8)
KR_DEFINE_VALUE_TYPE(UInt64Type, "UInt64", 6, 8)
KR_DEFINE_VALUE_TYPE(BoolType, "Bool", 7, 1)
KR_DEFINE_VALUE_TYPE(CharType, "Char", 8, 1)
KR_DEFINE_VALUE_TYPE(UCharType, "UChar", 9, 1)
KR_DEFINE_VALUE_TYPE(FloatType, "Float", 10, 4)
KR_DEFINE_VALUE_TYPE(DoubleType, "Double", 11, 8)
KR_DEFINE_VALUE_TYPE(StringType, "String", 12, 16)
KR_DEFINE_VALUE_TYPE(CStringType, "CString", 40, 16)
KR_DEFINE_VALUE_TYPE(PointerType, "Pointer", 4096, 8)
KR_DEFINE_VALUE_TYPE(ReferenceType, "Reference", 8192, 8)
KR_DEFINE_VALUE_TYPE(UuidType, "krOS::Uuid", 41, 16)
KR_DEFINE_VALUE_TYPE(LVectorType, "LVector", 27, 24)
KR_DEFINE_VALUE_TYPE(LVector2Type, "LVector2", 28, 16)
KR_DEFINE_VALUE_TYPE(LNormalType, "LNormal", 29, 25)
KR_DEFINE_VALUE_TYPE(LPointType, "LPoint", 30, 24)
KR_DEFINE_VALUE_TYPE(LPoint2Type, "LPoint2", 31, 16)
KR_DEFINE_VALUE_TYPE(LLineType, "LLine", 32, 49)
KR_DEFINE_VALUE_TYPE(LRange1dType, "LRange1d", 33, 16)
KR_DEFINE_VALUE_TYPE(LRange2dType, "LRange2d", 34, 32)
KR_DEFINE_VALUE_TYPE(LRange3dType, "LRange3d", 35, 48)
KR_DEFINE_VALUE_TYPE(LPlaneType, "LPlane", 36, 49)
KR_DEFINE_VALUE_TYPE(LParamPlaneType, "LParamPlane", 37, 97)
KR_DEFINE_VALUE_TYPE(LAffineMatrixType, "LAffineMatrix", 38, 96)
KR_DEFINE_VALUE_TYPE(LAffineMatrix2Type, "LAffineMatrix2", 39, 48)
#undef KR_DEFINE_VALUE_TYPE

namespace {

krString::ConstantCString formName(const char* format, const Type* a, const Type* b = nullptr)
{
    krString::CString name;
    if (b)
        name.format(format, a ? a->getNameText() : "", b->getNameText());
    else
        name.format(format, a ? a->getNameText() : "");
    return krString::intern(name);
}

}  // namespace

VectorType::VectorType(Type* element, AddIn* addIn) : CollectionType(addIn), m_element(element)
{
    setName(formName("Vector<%s>", element));
}

SetType::SetType(Type* element, AddIn* addIn) : CollectionType(addIn), m_element(element)
{
    setName(formName("Set<%s>", element));
}

MapType::MapType(ValueType* key, Type* element, AddIn* addIn) : CollectionType(addIn), m_key(key), m_element(element)
{
    setName(formName("Map<%s,%s>", key, element));
}

MapType::MapType(const MapType& other) : CollectionType(other.getAddIn()), m_key(other.m_key), m_element(other.m_element)
{
    setName(other.getName());
}

MapType& MapType::operator=(const MapType& other)
{
    setName(other.getName());
    m_key = other.m_key;
    m_element = other.m_element;
    return *this;
}

PropertyType::PropertyType(const char* name, AddIn* addIn)
    : TransactedObjectType(krString::intern(name), addIn), m_typeId(-1), m_valueType(nullptr)
{
}

void BuiltIns::registerBuiltInTypes(TypeRegistry* registry)
{
    if (m_done || !registry)
        return;
    registerBasicTypes(registry);
    registerPrimitiveTypes(registry);
    registerDataTypes(registry);
    registerEntityTypes(registry);
    m_done = true;
}

void BuiltIns::registerBasicTypes(TypeRegistry* registry)
{
    AddIn* a = registry->getAddIn();
    Type* basic[] = {new IntType(a),    new UIntType(a),   new ShortType(a),   new UShortType(a),
                     new Int64Type(a),  new UInt64Type(a), new BoolType(a),    new CharType(a),
                     new UCharType(a),  new FloatType(a),  new DoubleType(a),  new StringType(a),
                     new CStringType(a), new PointerType(a), new ReferenceType(a), new UuidType(a)};
    // Every type is held by the registry's list of made types from here on.
    for (Type* t : basic) {
        if (!registry->registerType(kr::Reference<Type>(t)))
            continue;
        registry->registerType(kr::Reference<Type>(new VectorType(t, a)));
        registry->registerType(kr::Reference<Type>(new SetType(t, a)));
    }
}

void BuiltIns::registerPrimitiveTypes(TypeRegistry* registry)
{
    AddIn* a = registry->getAddIn();
    Type* primitive[] = {new LVectorType(a),     new LVector2Type(a),  new LNormalType(a),  new LPointType(a),
                         new LPoint2Type(a),     new LLineType(a),     new LRange1dType(a), new LRange2dType(a),
                         new LRange3dType(a),    new LPlaneType(a),    new LParamPlaneType(a),
                         new LAffineMatrixType(a), new LAffineMatrix2Type(a)};
    for (Type* t : primitive)
        registry->registerType(kr::Reference<Type>(t));
}

void BuiltIns::registerDataTypes(TypeRegistry* registry)
{
    AddIn* a = registry->getAddIn();
    DocumentRevisionType::registerType(a);
    ThumbnailType::registerType(a);
    IPFObjectProxy::registerType(a);
    EntityKeyNodeType::registerType(a);
    InstanceKeyNodeType::registerType(a);
    XGroupBaseType::registerType(a);
}

void BuiltIns::registerEntityTypes(TypeRegistry* registry)
{
    AddIn* a = registry->getAddIn();
    TransactedObject::registerType(a);
    Entity::registerType(a);
    EntityCollection::registerType(a);
    Instance::registerType(a);
    Group::registerType(a);
    GalleryGroup::registerType(a);
    Document::registerType(a);
    Preset::registerType(a);
    PresetGallery::registerType(a);
}

}  // namespace epKernel
