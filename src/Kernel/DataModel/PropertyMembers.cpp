/*
 * Moves property values between packets and the members that refer to them by index. Loading has
 * two steps: a value's packet files it in the reader context's table for the current group, then
 * the member's read fetches it from there and passes it to take(). That table is the only link
 * between the steps, so a value has to be filed before its member is read.
 */
#include "Kernel/DataModel/PropertyMembers.h"

#include "Base/Packet/ReadContext.h"

#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace epKernel {

PropertyValueBase::~PropertyValueBase() = default;

krString::CString propertyTypeName(const char* valueTypeName)
{
    // "Foo" gives "Property<Foo>"; a null name gives "Property<>".
    krString::CString name;
    name.format("Property<%s>", valueTypeName ? valueTypeName : "");
    return name;
}

PropBuiltInTypeBase::PropBuiltInTypeBase(const char* valueTypeName, AddIn* addIn)
    : PropertyType(propertyTypeName(valueTypeName).asChar(), addIn)
{
    setValueType(TypeRegistry::get()->getType(valueTypeName));
}

PropBuiltInTypeBase::~PropBuiltInTypeBase() = default;

void PropBuiltInTypeBase::writeData(IPFWriteInterface* writer, const void* object) const
{
    // The void pointer must come from a PropertyValueBase pointer, as this cast adjusts nothing.
    // Const goes because the context's table takes a counted reference.
    auto* value = static_cast<PropertyValueBase*>(const_cast<void*>(object));
    if (!writer || !value || value->getPropertyType() != this)
        return;
    IPFWriterContext* context = writer->getWriterContext();
    Group* group = context ? context->getGroup() : nullptr;
    // Without a context the index stays -1, which readData reads past without storing.
    int32_t index = context ? context->getPropertyObjectIndex(group, value) : -1;
    if (context && index < 0) {
        context->addPropertyObject(group, kr::Reference<epSupport::ReferenceCount>(value));
        index = context->getPropertyObjectIndex(group, value);
    }
    writer->writeInt(index);
    writer->writeData(value->valueAddress(), getValueType(), getRealTypeId(getValueType(), -1));
}

void PropBuiltInTypeBase::readData(IPFReadInterface* reader, void*) const
{
    if (!reader)
        return;
    int32_t index = -1;
    reader->readInt(index);
    // The value is read before the index is judged, so the stream moves past it even when it is
    // dropped.
    kr::Reference<PropertyValueBase> value = makeValue();
    reader->readData(value->valueAddress(), getValueType(), getRealTypeId(getValueType(), -1));
    IPFReaderContext* context = reader->getReaderContext();
    // A negative index names no slot: the value is read past.
    if (!context || index < 0 || !reader->good())
        return;
    // Writers number a group's values densely; an index past the next one
    // would make the table grow at the file's word.
    if (index > context->getPropertyObjectCount(context->getGroup())) {
        // With 3 values in the table, index 3 is accepted as the next one and 4 is refused. Only a
        // binary reader reports it; others just drop the value.
        if (auto* binary = dynamic_cast<PFBinReadInterface*>(reader))
            binary->getPacketContext()->badData("Property index %d skips values.\n", static_cast<int>(index));
        return;
    }
    context->setPropertyObject(context->getGroup(), index, kr::Reference<epSupport::ReferenceCount>(value.get()));
}

PropRefMemberDescBase::PropRefMemberDescBase(const krString::CString& name, const PropertyType* type, int64_t offset,
                                             int flags, size_t valueSize)
    : MemberDescBase(name, type, offset, flags), m_valueSize(valueSize)
{
    m_realTypeId = pfKindReference;
}

PropRefMemberDescBase::~PropRefMemberDescBase() = default;

void PropRefMemberDescBase::readData(IPFReadInterface* reader, Entity* entity)
{
    if (!isPersistent() || !reader || !entity || !m_type)
        return;
    // The stored index: the value came before, in its own packet.
    void* object = nullptr;
    reader->readData(&object, m_type, pfKindReference);
    auto* value = object ? dynamic_cast<PropertyValueBase*>(static_cast<epSupport::ReferenceCount*>(object)) : nullptr;
    // take() casts the bare address to its own value type, so both size and value type must match
    // first.
    if (!value || value->valueSize() != m_valueSize ||
        value->getPropertyType()->getValueType() != static_cast<const PropertyType*>(m_type)->getValueType())
        return;
    // Whatever the setter adds to the group is part of the loading.
    ioState::lock(entity);
    take(entity, value->valueAddress());
    ioState::unlock();
}

}  // namespace epKernel
