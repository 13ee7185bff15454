/*
 * Reads the typed contents of one packet file from an ioReadContext that it owns. createRegistry
 * and useRegistry give it the table of packet types, then readFile runs through the packets; the
 * types in that table call back into the read methods here, with readData choosing the encoding by
 * member kind. Entity references are looked up by identifier in the reader's context, while value
 * references go by packet reference number and may be filled later by the packet layer. The reads
 * share one stream position, so fields must be taken in the order they were stored.
 */
#include "Kernel/Persistence/PFReadInterface.h"

#include <algorithm>
#include <cstring>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/OS/SysInfo.h"
#include "Base/Packet/ReadContext.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/DocumentType.h"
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

// With a null destination the value has already been taken from the stream and is dropped, so a
// member that is not wanted still leaves the position at the next field.
template <class T>
void pfBinReadStore(void* value, const T& v)
{
    if (value)
        *static_cast<T*>(value) = v;
}

}  // namespace

kr::Reference<PFBinReadInterface> PFBinReadInterface::create(ioReadContext* packets,
                                                             const krString::DynamicIString& kind, IPFReader* reader)
{
    return kr::Reference<PFBinReadInterface>(new PFBinReadInterface(packets, kind, reader));
}

// Ownership of packets passes to this object and ends in the destructor; reader is only borrowed.
// The kind is turned into its code once, so the isReading queries compare an enum and not a
// string.
PFBinReadInterface::PFBinReadInterface(ioReadContext* packets, const krString::DynamicIString& kind,
                                       IPFReader* reader)
    : m_packets(packets), m_reader(reader), m_kind(kind), m_kindCode(pfPacketFileKindOf(kind))
{
}

PFBinReadInterface::~PFBinReadInterface()
{
    // The NURBS reader holds a reference to *m_packets. As a member it would otherwise be
    // destroyed after this body, when the packet context is already gone.
    m_nux.reset();
    delete m_packets;
}

// The new registry belongs to this object but is not yet in use: useRegistry has to be called with
// it. A second call frees the registry made by the first.
PFTypeRegistry* PFBinReadInterface::createRegistry()
{
    m_ownRegistry = std::make_unique<PFTypeRegistry>(false, this);
    return m_ownRegistry.get();
}

// The registry is not taken over. The packet context is told as well, so that packet lookup and
// getTypeWrapper work from the same table.
void PFBinReadInterface::useRegistry(PFTypeRegistry* registry)
{
    m_registry = registry;
    if (m_packets)
        m_packets->associateRegistry(registry);
}

bool PFBinReadInterface::isReadingDocumentRevision() const { return m_kindCode == PFPacketFileKind::eDocumentRevision; }
bool PFBinReadInterface::isReadingDocumentSummary() const { return m_kindCode == PFPacketFileKind::eDocumentSummary; }
bool PFBinReadInterface::isReadingGroupSummary() const { return m_kindCode == PFPacketFileKind::eGroupSummary; }
bool PFBinReadInterface::isReadingGroupDetail() const { return m_kindCode == PFPacketFileKind::eGroupDetail; }

// A true result means the stream is still good after the start; closeSubPacket then ends the
// sub-packet.
bool PFBinReadInterface::openSubPacket()
{
    m_packets->startSubPacket();
    return m_packets->good();
}

void PFBinReadInterface::closeSubPacket() { m_packets->endSubPacket(); }

bool PFBinReadInterface::readInt(int32_t& value)
{
    // The value is overwritten whether or not the read succeeds, so only the returned state says
    // if it can be used.
    value = m_packets->readInt();
    return m_packets->good();
}

bool PFBinReadInterface::readUInt64(uint64_t& value)
{
    value = m_packets->readUInt64();
    return m_packets->good();
}

bool PFBinReadInterface::good() const { return m_packets->good(); }

// ---- values ------------------------------------------------------------------------

void PFBinReadInterface::readPoint3d(krLinear::Point& p)
{
    // Starts at zero so that a component the array read leaves untouched is still defined when the
    // point is set.
    double v[3] = {0, 0, 0};
    m_packets->readDoubleArray(v, 3);
    p.set(v);
}

void PFBinReadInterface::readPoint2d(krLinear::Point2& p)
{
    double v[2] = {0, 0};
    m_packets->readDoubleArray(v, 2);
    p.set(v);
}

void PFBinReadInterface::readVector(krLinear::Vector& vec)
{
    double v[3] = {0, 0, 0};
    m_packets->readDoubleArray(v, 3);
    vec.set(v[0], v[1], v[2]);
}

void PFBinReadInterface::readVector2(krLinear::Vector2& vec)
{
    double v[2] = {0, 0};
    m_packets->readDoubleArray(v, 2);
    vec.set(v);
}

void PFBinReadInterface::readNormal(krLinear::Normal& n)
{
    // The flag makes the encoding variable in length: one bool alone, or one bool and three
    // doubles.
    if (!m_packets->readBool())
        return;
    double v[3] = {0, 0, 0};
    m_packets->readDoubleArray(v, 3);
    n.set(v[0], v[1], v[2]);
}

void PFBinReadInterface::readLine(krLinear::Line& line)
{
    // Origin before direction, as stored. A line takes six doubles and a bool when its direction
    // is present, and three doubles and a bool when it is not.
    readPoint3d(line.origin);
    readNormal(line.direction);
}

void PFBinReadInterface::readPlane(krLinear::Plane& plane)
{
    readPoint3d(plane.point);
    readNormal(plane.normal);
}

void PFBinReadInterface::readParamPlane(krLinear::ParamPlane& plane)
{
    // The normal sits between fixed-length fields and may be absent, so u and v can only be found
    // by reading the four parts in this order.
    readPoint3d(plane.origin);
    readNormal(plane.normal);
    readVector(plane.u);
    readVector(plane.v);
}

void PFBinReadInterface::readAffineMatrix(krLinear::AffineMatrix& m)
{
    double v[12] = {};
    m_packets->readDoubleArray(v, 12);
    m.set(v);
}

void PFBinReadInterface::readAffineMatrix2(krLinear::AffineMatrix2& m)
{
    double v[6] = {};
    m_packets->readDoubleArray(v, 6);
    m.set(v);
}

void PFBinReadInterface::readRange1d(krLinear::Range1d& r)
{
    // Two separate statements fix which double is read first; as arguments of one call their order
    // would be unspecified. The stored pair 0.0, 1.0 gives an ordinary range, and only the exact
    // reversed pair 1.0, 0.0 is the unbounded mark.
    const double a = m_packets->readDouble();
    const double b = m_packets->readDouble();
    if (a == 1.0 && b == 0.0)
        r.setUnbounded();
    else
        r.set(a, b);
}

void PFBinReadInterface::readRange2d(krLinear::Range2d& r)
{
    // The first stored pair lands in v[0] and v[1], the second in v[2] and v[3], and set takes
    // them as two arrays. There is no test for an unbounded mark here, unlike readRange1d.
    double v[4] = {};
    m_packets->readDoubleArray(v, 2);
    m_packets->readDoubleArray(v + 2, 2);
    r.set(v, v + 2);
}

void PFBinReadInterface::readRange3d(krLinear::Range3d& r)
{
    double v[6] = {};
    m_packets->readDoubleArray(v, 3);
    m_packets->readDoubleArray(v + 3, 3);
    r.set(v, v + 3);
}

void PFBinReadInterface::readIString(krString::IString& text)
{
    const char* utf8 = m_packets->readCString();
    text.assign(utf8 ? utf8 : "", krString::UTF8Encoding);
}

// The kind decides both how much is read and what the untyped pointer must point to, so it has to
// match the member exactly. With a null value the numeric, string and uuid kinds are still read
// and dropped, while the pointer, reference and linear-algebra kinds take nothing from the packet.
void PFBinReadInterface::readData(void* value, const Type* type, int kind)
{
    ioReadContext& p = *m_packets;
    switch (kind) {
    // The value type reads itself back through this interface and receives the pointer even when
    // it is null. Any other type reads nothing here.
    case pfKindOwnEncoding:
        if (type && type->isValueType())
            static_cast<const ValueType*>(type)->readData(this, value);
        return;
    // The template argument is spelled out in these cases so that the store has the width of the
    // member, whatever type the packet read returns.
    case pfKindInt: pfBinReadStore<int32_t>(value, p.readInt()); return;
    case pfKindUInt: pfBinReadStore<uint32_t>(value, p.readUInt()); return;
    case pfKindShort: pfBinReadStore<int16_t>(value, p.readShort()); return;
    case pfKindUShort: pfBinReadStore<uint16_t>(value, p.readUShort()); return;
    case pfKindInt64: pfBinReadStore<int64_t>(value, p.readInt64()); return;
    case pfKindUInt64: pfBinReadStore<uint64_t>(value, p.readUInt64()); return;
    case pfKindBool: pfBinReadStore<bool>(value, p.readBool()); return;
    case pfKindChar: pfBinReadStore<char>(value, p.readChar()); return;
    case pfKindUChar: pfBinReadStore<unsigned char>(value, p.readUChar()); return;
    case pfKindFloat: pfBinReadStore<float>(value, p.readFloat()); return;
    case pfKindDouble: pfBinReadStore<double>(value, p.readDouble()); return;
    case pfKindString: {
        krString::IString text;
        readIString(text);
        pfBinReadStore(value, text);
        return;
    }
    case pfKindCString: {
        const char* text = p.readCString();
        pfBinReadStore(value, krString::CString(text ? text : ""));
        return;
    }
    case pfKindUuid: {
        // Four 32-bit words make up the 128 bits of the identifier, and all four are read even
        // when there is nowhere to put them.
        unsigned int words[4] = {};
        p.readUIntArray(words, 4);
        if (value)
            static_cast<krOS::Uuid*>(value)->set(words);
        return;
    }
    case pfKindPointer:
    case pfKindReference:
        if (value) {
            if (kind == pfKindPointer)
                readPointer(static_cast<void**>(value), type);
            else
                readReference(static_cast<void**>(value), type);
        }
        return;
    default:
        break;
    }
    // The linear-algebra kinds need somewhere to read into.
    if (!value)
        return;
    switch (kind) {
    case pfKindVector: readVector(*static_cast<krLinear::Vector*>(value)); return;
    case pfKindVector2: readVector2(*static_cast<krLinear::Vector2*>(value)); return;
    case pfKindNormal: readNormal(*static_cast<krLinear::Normal*>(value)); return;
    case pfKindPoint: readPoint3d(*static_cast<krLinear::Point*>(value)); return;
    case pfKindPoint2: readPoint2d(*static_cast<krLinear::Point2*>(value)); return;
    case pfKindLine: readLine(*static_cast<krLinear::Line*>(value)); return;
    case pfKindRange1d: readRange1d(*static_cast<krLinear::Range1d*>(value)); return;
    case pfKindRange2d: readRange2d(*static_cast<krLinear::Range2d*>(value)); return;
    case pfKindRange3d: readRange3d(*static_cast<krLinear::Range3d*>(value)); return;
    case pfKindPlane: readPlane(*static_cast<krLinear::Plane*>(value)); return;
    case pfKindParamPlane: readParamPlane(*static_cast<krLinear::ParamPlane*>(value)); return;
    case pfKindAffineMatrix: readAffineMatrix(*static_cast<krLinear::AffineMatrix*>(value)); return;
    case pfKindAffineMatrix2: readAffineMatrix2(*static_cast<krLinear::AffineMatrix2*>(value)); return;
    default:
        // Kinds without an encoding store nothing.
        return;
    }
}

// ---- entities, pointers and references ---------------------------------------------

bool PFBinReadInterface::readEntityIdAndName(uint64_t& id, krString::DynamicIString& name, int& unique)
{
    // -1 stays in place when no uniqueness number is stored.
    unique = -1;
    const uint64_t v = m_packets->readUInt64();
    if (v == 0) {
        // No entity is numbered 0: the head is not one the writer made.
        m_packets->badData("Entity identifier 0.\n");
        id = 0;
        return false;
    }
    if (v % 2 == 0) {
        id = v - 1;
        // The first integer says if a second one follows: 0 ends the field with unique at -1,
        // while 1 and then 4 gives unique 4.
        if (m_packets->readInt() >= 1)
            unique = m_packets->readInt();
    } else {
        id = v;
    }
    if (!m_packets->readBool())
        return false;
    krString::IString text;
    readIString(text);
    if (!m_packets->good())
        return false;
    Document* document = getDocument();
    // No revision is known until the document has been set; the test on '?' is then skipped and
    // the name is kept. When the test does match, the result is true but name is left as the
    // caller had it.
    DocumentRevision* revision = document ? document->getCurrentRevision(false) : nullptr;
    // Older software stored names it could not convert with '?' in them.
    if (revision && revision->getSoftwareRev() <= 5 && text.find(u'?') != krString::IString::npos)
        return true;
    name = krString::intern_dynamic(text);
    return true;
}

// Each sort of type has its own encoding: an entity is an identifier and a reference number, a
// value is a reference number, and a property is an index. A type of none of these sorts reads
// nothing and gives false.
bool PFBinReadInterface::readReference(void** target, const Type* type)
{
    if (!type || !target)
        return false;
    ioReadContext& p = *m_packets;
    if (type->isEntityType()) {
        const uint64_t id = p.readUInt64();
        // Nothing follows identifier 0, and target keeps its earlier content, whereas the value
        // branch below stores null for number 0.
        if (id == 0)
            return true;
        IPFReaderContext* context = getReaderContext();
        Entity* found = context ? context->getEntity(context->getMembership(*static_cast<const EntityType*>(type)), id)
                                : nullptr;
        if (found) {
            *target = found;
            // The reference number follows the identifier even if the entity is already known; it
            // is read to step past it.
            p.readReference();
        } else {
            // The packet layer keeps the address and fills it when the entity's packet defines its
            // reference, so target must stay valid until then.
            p.readReferenceUsage(target, 0);
        }
        return true;
    }
    if (type->isValueType()) {
        int number = 0;
        void* object = p.readReferenceUsage(number);
        if (number == 0) {
            *target = nullptr;
            return true;
        }
        if (object) {
            *target = object;
            return number >= 0;
        }
        const ValueType* value = static_cast<const ValueType*>(type);
        // A generic value is stored in line at its first use. It is read here and then defined
        // under its number, so later uses find the object. Other values have packets of their own
        // and are resolved when those arrive.
        if (value->isGenericValue()) {
            value->readData(this, target);
            p.defineReference(number, *target);
        } else {
            p.resolveReference(number, target, 0);
        }
        return number >= 0;
    }
    if (type->isPropertyType()) {
        // The index counts within the context's current group. A negative one gives null and
        // false; with no context the target is null but the index alone decides the result.
        const int index = p.readInt();
        IPFReaderContext* context = getReaderContext();
        *target = context && index >= 0 ? context->getPropertyObject(context->getGroup(), index) : nullptr;
        return index >= 0;
    }
    return false;
}

bool PFBinReadInterface::readDefinedReference(void*& object)
{
    int number = 0;
    // The number is needed beside the object, because a null object can mean either reference 0 or
    // a packet that has not been read.
    object = m_packets->readReferenceUsage(number);
    if (number == 0 || object)
        return m_packets->good();
    m_packets->badData("Reference %d names no packet read before.\n", number);
    return false;
}

bool PFBinReadInterface::readListedReference(void*& object)
{
    int number = 0;
    object = m_packets->readReferenceUsage(number);
    if (number == 0 || object)
        return m_packets->good();
    // The search relies on the ascending order that notePacketNotMade keeps. With 3 and 7 noted,
    // reference 7 gives null and no error, while an undefined reference 5 is bad data.
    if (std::binary_search(m_notMade.begin(), m_notMade.end(), number))
        return m_packets->good();
    m_packets->badData("Reference %d names no packet read before.\n", number);
    return false;
}

void PFBinReadInterface::notePacketNotMade()
{
    const int number = m_packets->getPacketReference();
    // Packets without a positive reference number cannot be named by a list and are not noted.
    // Taking only numbers above the last one keeps the list sorted and free of duplicates: after 3
    // and 7, another 7 is dropped.
    if (number > 0 && (m_notMade.empty() || m_notMade.back() < number))
        m_notMade.push_back(number);
}

bool PFBinReadInterface::readPointer(void** target, const Type* type) { return readReference(target, type); }

// An entity that is not found leaves target unchanged and the result true, so the caller has to
// keep id if it wants to look again later.
bool PFBinReadInterface::readEntityPointer(void** target, const Type* type, uint64_t& id)
{
    id = m_packets->readUInt64();
    if (id == 0)
        return true;
    IPFReaderContext* context = getReaderContext();
    if (target && context && type && type->isEntityType())
        *target = context->getEntity(context->getMembership(*static_cast<const EntityType*>(type)), id);
    // Steps over the reference number that follows a nonzero identifier.
    m_packets->readReference();
    return true;
}

int PFBinReadInterface::readFile()
{
    // This wrapper is what the read methods of the registered types receive. useRegistry comes
    // before this call, since it gives the packet context its table of types.
    ioClientReadContext client(*m_packets);
    return m_packets->readFile(client);
}

// ---- queries -----------------------------------------------------------------------

Entity* PFBinReadInterface::getEntity(Group* group, uint64_t id)
{
    IPFReaderContext* context = getReaderContext();
    return context ? context->getEntity(group, id) : nullptr;
}

// Null without a reader, so the methods here test the result before they use it.
IPFReaderContext* PFBinReadInterface::getReaderContext() { return m_reader ? m_reader->getContext() : nullptr; }

Document* PFBinReadInterface::getDocument()
{
    IPFReaderContext* context = getReaderContext();
    return context ? context->getDocument() : nullptr;
}

void PFBinReadInterface::pushDocumentKey(DocumentKey* key)
{
    IPFReaderContext* context = getReaderContext();
    if (!context)
        return;
    kr::Reference<DocumentKey> held(key);
    context->pushDocumentKey(held);
}

krNUX::ReadInterface* PFBinReadInterface::getNUXReadInterface()
{
    // Made at first use and then kept. It works on the same packet context, so its reads move the
    // position of this reader too.
    if (!m_nux)
        m_nux = std::make_unique<krNUX::ReadInterface>(*m_packets);
    return m_nux.get();
}

void PFBinReadInterface::setIPFContext(IPFContext* context)
{
    if (m_context != context)
        m_context = context;
}

PFTypeWrapper* PFBinReadInterface::getTypeWrapper(const char* name) const
{
    return m_registry ? m_registry->getTypeWrapper(name) : nullptr;
}

PFTypeWrapper* PFBinReadInterface::getTypeWrapper(int packetTypeId) const
{
    return m_registry ? m_registry->getTypeWrapper(packetTypeId) : nullptr;
}

PFTypeWrapper* PFBinReadInterface::registerTypeWrapper(const char* name, int addInIndex)
{
    return m_registry ? m_registry->registerTypeWrapper(name, addInIndex) : nullptr;
}

}  // namespace epKernel
