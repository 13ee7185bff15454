/*
 * Encodes values, entities, pointers and type records into one packet file through a write context
 * that the interface owns. Composite values break down into points, vectors and normals, and these
 * into double arrays; writeData picks the encoding from a member's kind code. Entities and packet
 * values need a type record ahead of their packet, so the startPacket overloads and the value
 * writers go through the record writer first. That needs a registry: useRegistry has to run before
 * type records are wanted, since without one the type writers return null. Which entities are
 * already stored is tracked in the document writer's context, not here.
 */
#include "Kernel/Persistence/PFWriteInterface.h"

#include <cstring>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/OS/SysInfo.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFTypeRegistry.h"
#include "NurbsKernel/Classes/nuxPackets.h"

namespace epKernel {

namespace {

// Reinterprets the untyped slot without any check, so the kind that selects T in writeData must
// match what the member really holds.
template <class T>
const T& pfBinWriteAs(const void* value)
{
    return *static_cast<const T*>(value);
}

// Packs the components into one array so that they go out in a single array write, not as three
// separate doubles.
void pfBinWrite3(ioWriteContext& packets, double a, double b, double c)
{
    const double v[3] = {a, b, c};
    packets.writeDoubleArray(v, 3);
}

void pfBinWrite2(ioWriteContext& packets, double a, double b)
{
    const double v[2] = {a, b};
    packets.writeDoubleArray(v, 2);
}

}  // namespace

kr::Reference<PFBinWriteInterface> PFBinWriteInterface::create(ioWriteContext* packets,
                                                               const krString::DynamicIString& kind,
                                                               IPFWriter* writer)
{
    return kr::Reference<PFBinWriteInterface>(new PFBinWriteInterface(packets, kind, writer));
}

// The kind is turned into its code once here; the isWriting queries then compare codes instead of
// strings.
PFBinWriteInterface::PFBinWriteInterface(ioWriteContext* packets, const krString::DynamicIString& kind,
                                         IPFWriter* writer)
    : m_packets(packets), m_writer(writer), m_kind(kind), m_kindCode(pfPacketFileKindOf(kind))
{
}

PFBinWriteInterface::~PFBinWriteInterface()
{
    // The kernel writer works on the context, so it goes first.
    m_nux.reset();
    // The context was handed over in create, so nobody else may delete it or use it after this
    // interface is gone.
    delete m_packets;
}

// The new registry is only kept, not attached: the caller still passes it to useRegistry. A second
// call destroys the registry made before, so pointers to that one end there.
PFTypeRegistry* PFBinWriteInterface::createRegistry()
{
    m_ownRegistry = std::make_unique<PFTypeRegistry>(false, nullptr);
    return m_ownRegistry.get();
}

void PFBinWriteInterface::useRegistry(PFTypeRegistry* registry)
{
    m_registry = registry;
    // The cached wrapper carries an id from the previous registry. Kept across the switch, it
    // would label packets of the new file with a number from the old one.
    m_lastEntityType = nullptr;
    m_lastEntityWrapper = nullptr;
    if (m_packets)
        m_packets->associateRegistry(registry);
}

bool PFBinWriteInterface::isWritingDocumentRevision() const { return m_kindCode == PFPacketFileKind::eDocumentRevision; }
bool PFBinWriteInterface::isWritingDocumentSummary() const { return m_kindCode == PFPacketFileKind::eDocumentSummary; }
bool PFBinWriteInterface::isWritingGroupSummary() const { return m_kindCode == PFPacketFileKind::eGroupSummary; }
bool PFBinWriteInterface::isWritingGroupDetail() const { return m_kindCode == PFPacketFileKind::eGroupDetail; }

// ---- values ------------------------------------------------------------------------

void PFBinWriteInterface::writePoint3d(const krLinear::Point& p) { pfBinWrite3(*m_packets, p[0], p[1], p[2]); }

void PFBinWriteInterface::writePoint2d(const krLinear::Point2& p) { pfBinWrite2(*m_packets, p[0], p[1]); }

void PFBinWriteInterface::writeVector(const krLinear::Vector& v) { pfBinWrite3(*m_packets, v[0], v[1], v[2]); }

void PFBinWriteInterface::writeVector2(const krLinear::Vector2& v) { pfBinWrite2(*m_packets, v[0], v[1]); }

// The length varies: an unset normal is the flag alone, a set one the flag and three doubles. A
// reader has to take the flag before it knows whether components follow, and this carries over to
// lines and planes, which embed a normal.
void PFBinWriteInterface::writeNormal(const krLinear::Normal& n)
{
    m_packets->writeBool(n.isValid());
    if (n.isValid())
        pfBinWrite3(*m_packets, n[0], n[1], n[2]);
}

void PFBinWriteInterface::writeLine(const krLinear::Line& line)
{
    writePoint3d(line.origin);
    writeNormal(line.direction);
}

void PFBinWriteInterface::writePlane(const krLinear::Plane& plane)
{
    writePoint3d(plane.point);
    writeNormal(plane.normal);
}

void PFBinWriteInterface::writeParamPlane(const krLinear::ParamPlane& plane)
{
    writePoint3d(plane.origin);
    writeNormal(plane.normal);
    writeVector(plane.u);
    writeVector(plane.v);
}

void PFBinWriteInterface::writeAffineMatrix(const krLinear::AffineMatrix& m)
{
    double v[12];
    m.get(v);
    m_packets->writeDoubleArray(v, 12);
}

void PFBinWriteInterface::writeAffineMatrix2(const krLinear::AffineMatrix2& m)
{
    double v[6];
    m.get(v);
    m_packets->writeDoubleArray(v, 6);
}

void PFBinWriteInterface::writeRange1d(const krLinear::Range1d& r)
{
    // The bounds are reversed on purpose here: 1.0 then 0.0 has its minimum above its maximum, so
    // it can't be taken for an ordered range such as 2.0, 5.0.
    if (r.isUnbounded()) {
        m_packets->writeDouble(1.0);
        m_packets->writeDouble(0.0);
        return;
    }
    m_packets->writeDouble(r.min());
    m_packets->writeDouble(r.max());
}

void PFBinWriteInterface::writeRange2d(const krLinear::Range2d& r)
{
    writePoint2d(r.min());
    writePoint2d(r.max());
}

void PFBinWriteInterface::writeRange3d(const krLinear::Range3d& r)
{
    writePoint3d(r.min());
    writePoint3d(r.max());
}

void PFBinWriteInterface::writeIString(const krString::IString& text)
{
    const char* utf8 = text.asUTF8();
    // Text without a UTF-8 form is stored as the empty string, so the two can't be told apart on
    // reading.
    m_packets->writeCString(utf8 ? utf8 : "");
}

// The value is the address of the member, also for pointers and references, where it is the
// address of the slot that holds the pointer. The type matters only to the own-encoding, pointer
// and reference kinds; the built-in kinds ignore it.
void PFBinWriteInterface::writeData(const void* value, const Type* type, int kind)
{
    ioWriteContext& p = *m_packets;
    switch (kind) {
    case pfKindOwnEncoding:
        if (type && type->isValueType())
            writeValueData(value, static_cast<const ValueType*>(type));
        return;
    case pfKindInt: p.writeInt(pfBinWriteAs<int32_t>(value)); return;
    case pfKindUInt: p.writeUInt(pfBinWriteAs<uint32_t>(value)); return;
    case pfKindShort: p.writeShort(pfBinWriteAs<int16_t>(value)); return;
    case pfKindUShort: p.writeUShort(pfBinWriteAs<uint16_t>(value)); return;
    case pfKindInt64: p.writeInt64(pfBinWriteAs<int64_t>(value)); return;
    case pfKindUInt64: p.writeUInt64(pfBinWriteAs<uint64_t>(value)); return;
    case pfKindBool: p.writeBool(pfBinWriteAs<bool>(value)); return;
    case pfKindChar: p.writeChar(pfBinWriteAs<char>(value)); return;
    case pfKindUChar: p.writeUChar(pfBinWriteAs<unsigned char>(value)); return;
    case pfKindFloat: p.writeFloat(pfBinWriteAs<float>(value)); return;
    case pfKindDouble: p.writeDouble(pfBinWriteAs<double>(value)); return;
    case pfKindString: writeIString(pfBinWriteAs<krString::IString>(value)); return;
    case pfKindVector: writeVector(pfBinWriteAs<krLinear::Vector>(value)); return;
    case pfKindVector2: writeVector2(pfBinWriteAs<krLinear::Vector2>(value)); return;
    case pfKindNormal: writeNormal(pfBinWriteAs<krLinear::Normal>(value)); return;
    case pfKindPoint: writePoint3d(pfBinWriteAs<krLinear::Point>(value)); return;
    case pfKindPoint2: writePoint2d(pfBinWriteAs<krLinear::Point2>(value)); return;
    case pfKindLine: writeLine(pfBinWriteAs<krLinear::Line>(value)); return;
    case pfKindRange1d: writeRange1d(pfBinWriteAs<krLinear::Range1d>(value)); return;
    case pfKindRange2d: writeRange2d(pfBinWriteAs<krLinear::Range2d>(value)); return;
    case pfKindRange3d: writeRange3d(pfBinWriteAs<krLinear::Range3d>(value)); return;
    case pfKindPlane: writePlane(pfBinWriteAs<krLinear::Plane>(value)); return;
    case pfKindParamPlane: writeParamPlane(pfBinWriteAs<krLinear::ParamPlane>(value)); return;
    case pfKindAffineMatrix: writeAffineMatrix(pfBinWriteAs<krLinear::AffineMatrix>(value)); return;
    case pfKindAffineMatrix2: writeAffineMatrix2(pfBinWriteAs<krLinear::AffineMatrix2>(value)); return;
    case pfKindCString: {
        const char* text = pfBinWriteAs<krString::CString>(value).asChar();
        p.writeCString(text ? text : "");
        return;
    }
    case pfKindUuid: {
        unsigned int words[4];
        pfBinWriteAs<krOS::Uuid>(value).get(words);
        p.writeUIntArray(words, 4);
        return;
    }
    case pfKindPointer:
    case pfKindReference: {
        // One extra indirection: the slot holds the object's address, and a null there takes the
        // null forms below.
        const void* object = *static_cast<const void* const*>(value);
        if (object) {
            if (kind == pfKindPointer)
                writePointer(object, type);
            else
                writeReference(object, type);
        } else if (type && type->isEntityType()) {
            // A null entity is the identifier 0 alone, with no reference usage behind it, the same
            // form writeAbsentEntityPointer gives for id 0.
            p.writeUInt64(0);
        } else if (type && type->isValueType()) {
            // A null value object has no identifier in front, just a usage of reference 0. For a
            // type that is neither entity nor value, nothing is written.
            p.writeReference(0, false);
        }
        return;
    }
    default:
        // Kinds without an encoding of their own store nothing.
        return;
    }
}

// A plain value is stored in place by its type. A packet value needs its type record first, then
// its data, then a usage that ties this spot to the packet.
void PFBinWriteInterface::writeValueData(const void* value, const ValueType* type)
{
    if (!type)
        return;
    if (!type->isPacketValue()) {
        type->writeData(this, value);
        return;
    }
    writeValueType(type);
    type->writeData(this, value);
    // The usage is written only when the value's address has a defined reference after its data
    // was written.
    if (m_packets->isReferenceDefined(value))
        m_packets->writeReference(value, false);
}

// ---- entities, pointers and references ---------------------------------------------

void PFBinWriteInterface::writeEntityIdAndName(const Entity* entity)
{
    // Stored one higher than the identifier, so id 41 goes out as 42. Pointers and references
    // store the id unshifted, and the two forms must not be mixed.
    m_packets->writeUInt64(entity->getId() + 1);
    m_packets->writeInt(1);
    m_packets->writeInt(entity->getUnique());
    // The string follows only when the key is a name; otherwise the false flag ends the record.
    const bool named = entity->getKey().isName();
    m_packets->writeBool(named);
    if (named)
        writeIString(entity->getName().str());
}

uint64_t PFBinWriteInterface::writeEntity(const Entity* entity)
{
    if (!entity)
        return 0;
    Entity* e = const_cast<Entity*>(entity);
    // A document counts as its own group; other entities are marked under the group they belong
    // to.
    Group* owner = e->isDocument() ? static_cast<Group*>(e) : e->getMembership();
    IPFWriterContext* context = getWriterContext();
    // Groups and instances are written each time they are met.
    const bool first = !context || context->markEntityWritten(owner, e);
    // The mark is made before the entity writes itself, so an ordinary entity reached again
    // through its own members is not written a second time. Without a writer context nothing is
    // tracked and every call writes.
    if (first || e->isGroup() || e->isInstance())
        e->write(this, true);
    return entity->getId();
}

// An entity is only pointed at, but a value object has no other place in the file, so it goes
// through writeReference and is written out if it isn't yet. The result then tells whether its
// reference is defined; a -1 from there gives false.
bool PFBinWriteInterface::writePointer(const void* object, const Type* type)
{
    if (!object || !type)
        return false;
    if (type->isEntityType()) {
        m_packets->writeUInt64(static_cast<const Entity*>(object)->getId());
        m_packets->writeReference(object, false);
        return true;
    }
    const int64_t id = writeReference(object, type);
    return id >= 0 && m_packets->isReferenceDefined(static_cast<int>(id));
}

// References are looked up by address, so the same stand has to be passed for the same entity
// throughout the packet file.
void PFBinWriteInterface::writeAbsentEntityPointer(uint64_t id, const void* stand)
{
    m_packets->writeUInt64(id);
    if (id != 0)
        m_packets->writeReference(stand, false);
}

int64_t PFBinWriteInterface::writeReference(const void* object, const Type* type)
{
    if (!object || !type)
        return -1;
    if (type->isEntityType()) {
        // The entity is written before its identifier and usage go out, which sets this apart from
        // writePointer.
        const uint64_t id = writeEntity(static_cast<const Entity*>(object));
        m_packets->writeUInt64(id);
        m_packets->writeReference(object, false);
        return static_cast<int64_t>(id);
    }
    if (!type->isValueType())
        return -1;
    const ValueType* value = static_cast<const ValueType*>(type);
    // Asked before the write below, because that write defines the reference of a generic value.
    // Asked afterwards, a new generic object would look defined already and its data would be
    // skipped.
    const bool defined = m_packets->isReferenceDefined(object);
    if (value->isGenericValue())
        m_packets->writeReference(object, !defined);
    if (defined) {
        IPFPrintf("suprise\n");
    } else {
        if (value->isPacketValue())
            writeValueType(value);
        value->writeData(this, object);
    }
    // For a packet value the usage comes last, after the type record and the data, both for a new
    // object and for one met again.
    if (value->isPacketValue())
        m_packets->writeReference(object, false);
    return m_packets->getReference(object);
}

// ---- type records and packets ------------------------------------------------------

PFTypeRecordWriter PFBinWriteInterface::recordWriter()
{
    // Dereferences the registry, so callers check it for null first. The writer holds references
    // to this interface's context and registry and is meant to last for one call only.
    return PFTypeRecordWriter(*m_packets, *m_registry, getWriterContext(), isWritingDocumentSummary());
}

PFTypeWrapper* PFBinWriteInterface::writeEntityType(const EntityType* type)
{
    if (!type || !m_registry)
        return nullptr;
    // Only a non-null wrapper counts as a hit; after a null result the same type is tried again.
    if (type == m_lastEntityType && m_lastEntityWrapper)
        return m_lastEntityWrapper;
    PFTypeWrapper* w = recordWriter().writeEntityType(type);
    m_lastEntityType = type;
    m_lastEntityWrapper = w;
    return w;
}

PFTypeWrapper* PFBinWriteInterface::writeValueType(const ValueType* type)
{
    if (!type || !m_registry)
        return nullptr;
    return recordWriter().writeValueType(type);
}

PFTypeWrapper* PFBinWriteInterface::writePropertyType(const PropertyType* type)
{
    if (!type || !m_registry)
        return nullptr;
    return recordWriter().writePropertyType(type);
}

// Returns -1 when there is no add-in or no registry, and writes nothing then.
int PFBinWriteInterface::writeAddIn(const AddIn* addIn)
{
    if (!addIn || !m_registry)
        return -1;
    return recordWriter().writeAddIn(const_cast<AddIn*>(addIn));
}

// The type argument is evaluated before the packet starts, so a type record that is due lands
// ahead of the packet and not inside it. The other overloads rely on the same order. No object is
// passed, so the packet defines no reference.
void PFBinWriteInterface::startPacket(const void*, const PropertyType& type)
{
    m_packets->startPacket(writePropertyType(&type), nullptr);
}

// Passing the value's address lets later usages in this file refer to the packet.
void PFBinWriteInterface::startPacket(const void* value, const ValueType& type)
{
    m_packets->startPacket(writeValueType(&type), value);
}

void PFBinWriteInterface::startPacket(const EntityType& type)
{
    m_packets->startPacket(writeEntityType(&type), nullptr);
}

void PFBinWriteInterface::startPacket(const Entity* entity)
{
    m_packets->startPacket(writeEntityType(&entity->getType()), entity);
}

void PFBinWriteInterface::endPacket() { m_packets->endPacket(); }
void PFBinWriteInterface::startSubPacket() { m_packets->startSubPacket(); }
void PFBinWriteInterface::endSubPacket() { m_packets->endSubPacket(); }
void PFBinWriteInterface::writeInt(int32_t value) { m_packets->writeInt(value); }

PFTypeWrapper* PFBinWriteInterface::defineTypeWrapper(const Type* type)
{
    return m_registry && type ? m_registry->defineTypeWrapper(const_cast<Type*>(type)) : nullptr;
}

// Looks up by the type's name and registers nothing, unlike defineTypeWrapper.
PFTypeWrapper* PFBinWriteInterface::getTypeWrapper(const Type* type) const
{
    return m_registry && type ? m_registry->getTypeWrapper(type->getNameText()) : nullptr;
}

// ---- queries -----------------------------------------------------------------------

int PFBinWriteInterface::getObjectId(const void* object) const { return m_packets->getReference(object); }

// Having a number is not enough: an entity that was only pointed at can have one from the usage
// while its packet is still to come.
bool PFBinWriteInterface::isReferenceDefined(const void* object) const
{
    return m_packets->getReference(object) >= 0 && m_packets->isReferenceDefined(object);
}

// Rejects the -1 that getObjectId gives for an unknown object before asking the context.
bool PFBinWriteInterface::isValidId(int id) const { return id >= 0 && m_packets->isReferenceDefined(id); }

// Without a writer context the answer is false, which fits writeEntity writing every time in that
// case.
bool PFBinWriteInterface::isEntityWritten(Group* group, Entity* entity)
{
    IPFWriterContext* context = getWriterContext();
    return context && context->isEntityWritten(group, entity);
}

// The interface keeps ownership of the returned writer, which is valid only as long as the
// interface itself.
krNUX::WriteInterface* PFBinWriteInterface::getNUXWriteInterface()
{
    if (!m_nux)
        m_nux = std::make_unique<krNUX::WriteInterface>(*m_packets);
    return m_nux.get();
}

// Null when there is no document writer; the callers here treat that as nothing being tracked.
IPFWriterContext* PFBinWriteInterface::getWriterContext() { return m_writer ? m_writer->getContext() : nullptr; }

}  // namespace epKernel
