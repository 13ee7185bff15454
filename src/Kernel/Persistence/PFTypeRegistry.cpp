/*
 * Keeps the table that ties the packet types of a file to the program's own types, for reading and
 * writing. On reading, type records register a PFTypeWrapper for the type they name, and the
 * wrapper's read then handles the packets of that type, finding or making entities and filling
 * them. On writing, PFTypeRecordWriter puts out a type's record at its first use, after that of
 * its base. A base is named by its number in the table, so both sides depend on the order of
 * registration. The placeholder add-ins and the stream handler are static and shared between
 * registries.
 */
#include "Kernel/Persistence/PFTypeRegistry.h"

#include <memory>
#include <string>
#include <vector>

#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace epKernel {

namespace {

// A wide string of a record: its UTF-8 text.
krString::IString pfTypeReadWide(ioReadContext& packets)
{
    const char* text = packets.readCString();
    return krString::IString(text ? text : "", krString::UTF8Encoding);
}

std::string pfTypeReadNarrow(ioReadContext& packets)
{
    const char* text = packets.readCString();
    // Building a std::string from a null pointer is undefined, so a null text becomes an empty
    // one.
    return text ? text : "";
}

}  // namespace

IPFStreamReadHandler::~IPFStreamReadHandler() = default;
MissingAddIn::~MissingAddIn() = default;

namespace {

// The list holds pointers, not objects, so the placeholders keep their addresses when it grows.
// Being a local static, it is made at first use.
std::vector<std::unique_ptr<MissingAddIn>>& pfTypeMissingAddIns()
{
    static std::vector<std::unique_ptr<MissingAddIn>> made;
    return made;
}

}  // namespace

// The list keeps ownership; the returned pointer is good until releaseAll.
MissingAddIn* MissingAddIn::make(const krString::IString& name)
{
    pfTypeMissingAddIns().push_back(std::make_unique<MissingAddIn>(name));
    return pfTypeMissingAddIns().back().get();
}

// Ends the life of every placeholder make has returned, so contexts that were given one must be
// finished with it by then.
void MissingAddIn::releaseAll()
{
    pfTypeMissingAddIns().clear();
}

// Both are shared by all PFStreamType objects: there is one handler at a time, and the object
// pointer keeps its value from one stream packet to the next.
IPFStreamReadHandler* PFStreamType::m_pReader = nullptr;
void* PFStreamType::m_pObject = nullptr;

// Null is ignored, so a handler can be replaced but not removed.
void PFStreamType::setReadHandler(IPFStreamReadHandler* handler)
{
    if (handler)
        m_pReader = handler;
}

// ---- records read -------------------------------------------------------------------

void PFEntityType::read(ioClientReadContext& client)
{
    ioReadContext& packets = client.readContext;
    // The fields come in the order writeEntityType puts them out. The stored id serves the trace
    // only: it is not handed to registerTypeWrapper.
    const int id = packets.readInt();
    const int addIn = packets.readInt();
    const int base = packets.readInt();
    const std::string name = pfTypeReadNarrow(packets);
    IPFPrintf("Reading type: index - %d, addin - %d, base - %d, typename - %s\n", id, addIn, base, name.c_str());
    // Tested after the fields are read, so the record is consumed in either case.
    if (!m_registry)
        return;
    // Base 0 means the type has none. A missing base is only reported here; it matters later, if
    // readableType has to follow the index.
    if (base != 0 && !m_registry->getTypeWrapper(base))
        IPFPrintf("The base type %d of type %s is not available\n", base, name.c_str());
    // The wrapper may be one that an earlier record registered, and its base index is then set
    // again from this record.
    if (PFTypeWrapper* w = m_registry->registerTypeWrapper(name.c_str(), addIn))
        w->setBaseTypeIndex(base);
}

// Value and property records share this layout, which is the entity record without the base and
// matches writePlainType.
void PFTypeBase::readPlainTypeRecord(ioClientReadContext& client)
{
    ioReadContext& packets = client.readContext;
    const int id = packets.readInt();
    const int addIn = packets.readInt();
    const std::string name = pfTypeReadNarrow(packets);
    IPFPrintf("Reading type: index - %d, addin - %d, typename - %s\n", id, addIn, name.c_str());
    if (m_registry)
        m_registry->registerTypeWrapper(name.c_str(), addIn);
}

void PFValueType::read(ioClientReadContext& client)
{
    readPlainTypeRecord(client);
}

void PFPropertyType::read(ioClientReadContext& client)
{
    readPlainTypeRecord(client);
}

void PFAddinType::read(ioClientReadContext& client)
{
    ioReadContext& packets = client.readContext;
    // The add-in object is ours, not the packet layer's to define.
    packets.invalidPacket();
    const int index = packets.readInt();
    const krString::IString name = pfTypeReadWide(packets);
    const krString::IString url = pfTypeReadWide(packets);
    const krString::IString version = pfTypeReadWide(packets);
    const std::string shownName = name.asMultibyte(), shownUrl = url.asMultibyte(),
                      shownVersion = version.asMultibyte();
    IPFPrintf("Reading AddIn, Index: %d, Name: %s  URL: %s,  Version: %s!\n", index, shownName.c_str(),
              shownUrl.c_str(), shownVersion.c_str());
    // The name alone decides the match; the URL and version go to the trace only.
    AddIn* addIn = Application::instance().getAddInRegistry().findAddIn(name);
    // Kept registered for the rest of the run, so that later files naming
    // the add-in find the same placeholder.
    if (!addIn)
        addIn = MissingAddIn::make(name);
    // Files the add-in under the index used in this file, so that later mentions of that index
    // lead to it.
    if (IPFReaderContext* context = m_readInterface ? m_readInterface->getReaderContext() : nullptr)
        context->pushAddIn(addIn, index);
}

void PFStreamType::read(ioClientReadContext&)
{
    // The handler does the reading itself and gets the address of the shared object pointer. With
    // no handler set, nothing is read here.
    if (m_readInterface && m_pReader)
        m_pReader->readStream(m_readInterface, &m_pObject);
}

// ---- wrappers -----------------------------------------------------------------------

PFTypeWrapper::PFTypeWrapper(Type* type) : PFTypeBase(type ? type->getNameText() : ""), m_type(type) {}

PFTypeWrapper::~PFTypeWrapper() = default;

// Lets a packet value add packet types of its own to the table. The reading side calls this from
// registerTypeWrapper and the writing side from writeValueType, there with a null reader, so that
// both tables grow alike.
int PFTypeWrapper::onRegistered(IPFReadInterface* reader, ioPacketRegistry& registry)
{
    Type* t = m_type.get();
    if (!t || !t->isValueType())
        return 0;
    const ValueType* value = static_cast<const ValueType*>(t);
    return value->isPacketValue() ? value->onRegistered(reader, &registry) : 0;
}

// Finds the nearest type that is not generic, starting with the wrapper's own and going up the
// base indexes. If this type is generic with base index 9, wrapper 9 is tried next. The result is
// null when the wrapper has no type, the chain ends at index 0 or a link is missing.
Type* PFTypeWrapper::readableType() const
{
    Type* t = m_type.get();
    // A base chain from a file may loop: it cannot be longer than the file's
    // list of packet types.
    int steps = m_registry ? m_registry->numIds() : 0;
    const PFTypeWrapper* at = this;
    while (t && t->isGeneric()) {
        // The step count drops only when there is a link to follow. With three packet types three
        // links are allowed, and a fourth gives null, which ends a loop.
        if (!m_registry || at->m_baseTypeIndex <= 0 || steps-- <= 0)
            return nullptr;
        at = m_registry->getTypeWrapper(at->m_baseTypeIndex);
        t = at ? at->getType() : nullptr;
    }
    return t;
}

// A negative m_isInstance means not yet worked out; 0 and 1 are answers kept for later packets.
// While the Instance type cannot be found the answer is false but is not kept, so the next call
// asks again. One wrapper must always ask about the same type.
bool PFTypeWrapper::isInstanceType(const EntityType& type)
{
    if (m_isInstance < 0) {
        TypeRegistry* types = TypeRegistry::get();
        const EntityType* instance = types ? dynamic_cast<const EntityType*>(types->getType("Instance")) : nullptr;
        if (!instance)
            return false;
        m_isInstance = type.isA(*instance) ? 1 : 0;
    }
    return m_isInstance == 1;
}

// The same scheme with the cached answer passed in by the caller, so that the document and group
// tests each keep their own.
bool PFTypeWrapper::isTypeA(int8_t& known, const EntityType& type, const EntityType* base)
{
    if (known < 0) {
        if (!base)
            return false;
        known = type.isA(*base) ? 1 : 0;
    }
    return known == 1;
}

// Runs once for each packet of this type. Values and properties read themselves; for an entity the
// object is found or made, announced to the context and the packet layer, and only then filled.
void PFTypeWrapper::read(ioClientReadContext& client)
{
    ioReadContext& packets = client.readContext;
    Type* t = readableType();
    IPFReadInterface* reader = m_readInterface;
    if (t && t->isValueType()) {
        const ValueType* value = static_cast<const ValueType*>(t);
        // Only gives readData an address to write to; the result is not used further here.
        void* slot = nullptr;
        if (value->isPacketValue() && reader)
            value->readData(reader, &slot);
        return;
    }
    if (t && t->isPropertyType()) {
        void* slot = nullptr;
        if (reader)
            static_cast<const PropertyType*>(t)->readData(reader, &slot);
        return;
    }
    // Covers types this program does not know, for which readableType gives null: the packet is
    // marked and its content left unread.
    if (!reader || !t || !t->isEntityType()) {
        packets.invalidPacket();
        return;
    }
    // The packet layer is not to define an object for this packet; a new entity gets its reference
    // from definePacketReference below.
    packets.invalidPacket();
    const EntityType* type = static_cast<const EntityType*>(t);
    IPFContext context(type, reader);
    IPFReaderContext* readerContext = reader->getReaderContext();
    const bool detail = context.isGroupDetail();
    const char* label = !IPFPrintfEnabled()          ? ""
                        : detail                      ? "GroupDetail"
                        : context.isDocumentSummary() ? "DocumentSummary"
                                                      : "NoName";
    // Documents, groups and instances come in several packets: a later one
    // fills the object that exists.
    kr::Reference<Entity> entity;
    bool existing = false;
    Document* document = readerContext ? readerContext->getDocument() : nullptr;
    uint64_t id = 0;
    krString::DynamicIString name;
    int unique = -1;
    // True for the first document packet as well. No document is set at that point, so the lookups
    // are passed by and the packet goes on to createInstance.
    const bool isDocument = isTypeA(m_isDocument, *type, Document::type());
    if (isDocument && document) {
        // The lookup branches take the identifier and name off the stream here, and readData goes
        // on after them. The result is ignored because false may just mean no name.
        reader->readEntityIdAndName(id, name, unique);
        entity = document;
        IPFPrintf("%s: {2nd packet: %lld}\n", label, static_cast<long long>(id));
    } else if (detail && isTypeA(m_isGroup, *type, Group::type())) {
        reader->readEntityIdAndName(id, name, unique);
        entity = reader->getEntity(document, id);
        IPFPrintf("%s: {Group id: %lld}\n", label, static_cast<long long>(id));
    } else if (detail && isInstanceType(*type)) {
        reader->readEntityIdAndName(id, name, unique);
        entity = reader->getEntity(readerContext ? readerContext->getGroup() : nullptr, id);
        IPFPrintf("%s: {Instance id: %lld}\n", label, static_cast<long long>(id));
    }
    existing = !entity.isNull();
    if (!existing) {
        entity = type->createInstance(context);
        if (entity.isNull()) {
            // A list naming this packet skips it rather than failing the file.
            if (auto* binary = dynamic_cast<PFBinReadInterface*>(reader))
                binary->notePacketNotMade();
            return;
        }
    }
    IPFReader* fileReader = readerContext ? readerContext->getReader() : nullptr;
    // The document is set in the context and the file reader before its data is read, so that
    // anything in readData that asks for the document finds it.
    if (isDocument && readerContext && !readerContext->getDocument()) {
        readerContext->setDocument(static_cast<Document*>(entity.get()));
        if (fileReader)
            fileReader->setDocument(static_cast<Document*>(entity.get()));
    } else if (!existing && readerContext) {
        // Pushed and defined before readData, so that a reference back to this entity from its own
        // data can be resolved, and targets waiting for it can be filled. An entity that already
        // existed skips this step.
        Group* owner = readerContext->getMembership(*type);
        kr::Reference<Entity> pushed = entity;
        readerContext->pushEntity(owner, pushed);
        packets.definePacketReference(entity.get());
    }
    // Files of software before revision 5 never change this flag.
    bool restoreOwned = true;
    // Without a document or revision the flag is restored. For revision 4, an entity owned before
    // readData is owned afterwards whatever the data set; for revision 5 the value from the data
    // stays.
    if (Document* d = readerContext ? readerContext->getDocument() : nullptr)
        if (DocumentRevision* revision = d->getCurrentRevision(false))
            restoreOwned = revision->getSoftwareRev() < 5;
    // Taken before readData, which may change it.
    const bool owned = entity->isOwnedByGroup();
    entity->readData(reader);
    if (restoreOwned)
        entity->setGroupOwns(owned);
}

// ---- registry -----------------------------------------------------------------------

PFTypeRegistry::PFTypeRegistry(bool idsFromFile, IPFReadInterface* reader)
    : ioPacketRegistry(idsFromFile), m_readInterface(reader)
{
}

void PFTypeRegistry::registerAllTypes()
{
    // Each registered as soon as it is made: the registry owns it then,
    // and memory that runs out before the next leaves none behind.
    auto registered = [this](auto* t) {
        // The pointers are set before registration because the read methods of these record types
        // work through them.
        t->setTypeRegistry(this);
        if (m_readInterface)
            t->setReadInterface(m_readInterface);
        supportedType(t);
        return t;
    };
    // The typed pointers are kept because PFTypeRecordWriter passes the entity and add-in types to
    // startPacket, so this method has to run before records are written.
    m_entityType = registered(new PFEntityType());
    m_addinType = registered(new PFAddinType());
    m_streamType = registered(new PFStreamType());
    m_valueType = registered(new PFValueType());
    m_propertyType = registered(new PFPropertyType());
}

// The table also holds the record types from registerAllTypes. The cast turns those into null, as
// it does a name that is not found.
PFTypeWrapper* PFTypeRegistry::getTypeWrapper(const char* name) const
{
    return name ? dynamic_cast<PFTypeWrapper*>(lookup(name)) : nullptr;
}

PFTypeWrapper* PFTypeRegistry::getTypeWrapper(int id) const
{
    return dynamic_cast<PFTypeWrapper*>(lookup(id));
}

// For the writing side. It does not look for an existing wrapper, so callers check getTypeWrapper
// first; the registry owns the result.
PFTypeWrapper* PFTypeRegistry::defineTypeWrapper(Type* type)
{
    PFTypeWrapper* w = new PFTypeWrapper(type);
    w->setTypeRegistry(this);
    supportedType(w);
    return w;
}

PFTypeWrapper* PFTypeRegistry::registerTypeWrapper(const char* name, int)
{
    // A type named by two records keeps its first wrapper and is not registered twice.
    if (PFTypeWrapper* known = getTypeWrapper(name))
        return known;
    TypeRegistry* types = TypeRegistry::get();
    Type* t = types && name ? types->getType(name) : nullptr;
    if (!t && name) {
        // A type that has been renamed is looked up again under the name it has now.
        const krString::DynamicCString renamed =
            changedTypenameCollection::get(krString::intern_dynamic(krString::CString(name)));
        if (!renamed.isNull())
            t = types->getType(renamed.asChar());
    }
    // A wrapper is made even when no type was found. It still takes its place in the table, and
    // its packets are passed over in PFTypeWrapper::read.
    PFTypeWrapper* w = new PFTypeWrapper(t);
    w->setTypeRegistry(this);
    supportedType(w);
    w->setReadInterface(m_readInterface);
    // After supportedType, so the wrapper enters the table ahead of the packet types its value
    // adds; writeValueType keeps the same order.
    w->onRegistered(m_readInterface, *this);
    return w;
}

// ---- records written ----------------------------------------------------------------

PFTypeRecordWriter::PFTypeRecordWriter(ioWriteContext& packets, PFTypeRegistry& registry, IPFWriterContext* context,
                                       bool summary)
    : m_packets(packets), m_registry(registry), m_context(context), m_summary(summary)
{
}

// Gives the index stored in type records, or -1 for a type without an add-in or a writer without a
// context. The add-in is pushed before its index is asked for, and its record goes out ahead of
// the type record that uses the index.
int PFTypeRecordWriter::addInIndexOf(const Type* type)
{
    AddIn* addIn = type->getAddIn();
    if (!addIn)
        return -1;
    if (m_context)
        m_context->pushAddIn(addIn);
    writeAddIn(addIn);
    return m_context ? m_context->getAddInIndex(addIn) : -1;
}

PFTypeWrapper* PFTypeRecordWriter::writeEntityType(const EntityType* type)
{
    if (!type)
        return nullptr;
    if (PFTypeWrapper* known = m_registry.getTypeWrapper(type->getNameText()))
        return known;
    IPFPrintf("Write type %s\n", type->getNameText());
    const int addIn = addInIndexOf(type);
    int base = 0;
    if (const EntityType* b = type->getBaseType()) {
        IPFPrintf("\t Write base type %s.\n", b->getNameText());
        // The recursion writes the base first, so its number is known here and its record is
        // already in the file when a reader meets this one. For C derived from B derived from A,
        // the records come out as A with base 0, then B, then C.
        if (PFTypeWrapper* bw = writeEntityType(b))
            base = bw->getId();
    } else {
        IPFPrintf("\t No base type.\n");
    }
    PFTypeWrapper* w = m_registry.defineTypeWrapper(const_cast<EntityType*>(type));
    // Started only after the add-in and base records are complete, so no record is opened inside
    // another.
    m_packets.startPacket(m_registry.getEntityType(), nullptr);
    m_packets.writeInt(w->getId());
    m_packets.writeInt(addIn);
    m_packets.writeInt(base);
    m_packets.writeCString(type->getNameText());
    m_packets.endPacket();
    return w;
}

// made is true only when this call wrote the record, which lets the caller tell a new type from a
// known one, as the wrapper is returned for both.
PFTypeWrapper* PFTypeRecordWriter::writePlainType(const Type* type, const char* recordType, bool& made)
{
    made = false;
    if (!type)
        return nullptr;
    if (PFTypeWrapper* known = m_registry.getTypeWrapper(type->getNameText()))
        return known;
    IPFPrintf("Write type %s\n", type->getNameText());
    const int addIn = addInIndexOf(type);
    PFTypeWrapper* w = m_registry.defineTypeWrapper(const_cast<Type*>(type));
    m_packets.startPacket(recordType, nullptr);
    m_packets.writeInt(w->getId());
    m_packets.writeInt(addIn);
    m_packets.writeCString(type->getNameText());
    m_packets.endPacket();
    made = true;
    return w;
}

PFTypeWrapper* PFTypeRecordWriter::writeValueType(const Type* type)
{
    bool made = false;
    PFTypeWrapper* w = writePlainType(type, "ValueType", made);
    // A packet value registers its own packet types where the reader will.
    if (made)
        w->onRegistered(nullptr, m_registry);
    return w;
}

PFTypeWrapper* PFTypeRecordWriter::writePropertyType(const Type* type)
{
    // Property types add no packet types of their own, so made is not looked at.
    bool made = false;
    return writePlainType(type, "PropertyType", made);
}

int PFTypeRecordWriter::writeAddIn(AddIn* addIn)
{
    const int id = m_packets.getReference(addIn);
    // Records go out only for a summary, and only while the add-in's reference is undefined, so a
    // second type from the same add-in does not repeat them.
    if (!m_summary || (id >= 0 && m_packets.isReferenceDefined(addIn)))
        return id;
    const std::string name = addIn->getName().asUTF8();
    IPFPrintf("Write Addin %s, ref_id is %d\n", name.c_str(), id);
    m_packets.startPacket(m_registry.getAddinType(), addIn);
    // Index, name, URL and version, in the order PFAddinType::read takes them.
    m_packets.writeInt(m_context ? m_context->getAddInIndex(addIn) : -1);
    m_packets.writeCString(name.c_str());
    m_packets.writeCString("");
    m_packets.writeCString("1.0");
    m_packets.endPacket();
    // Asked for again because the packet just written may have given the add-in its number.
    return m_packets.getReference(addIn);
}

}  // namespace epKernel
