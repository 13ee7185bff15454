// The stored types of one packet file. Before the first object packet of a
// type the writer puts a type record into the file; the record makes the
// type a packet type of that file (a wrapper), whose id then labels every
// object packet of the type. Add-in records name the add-ins of the types
// and go into the document summary only. Reading replays the records in
// file order, so both sides number the wrappers alike.
#pragma once

#include <cstdint>

#include "Base/Packet/PacketType.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "docframe_export.h"

class ioClientReadContext;
class ioWriteContext;

namespace epKernel {

class EntityType;
class IPFReadInterface;
class IPFWriterContext;
class PFTypeRegistry;
class Type;

class DOCFRAME_API PFTypeBase : public ioPacketType {
public:
    explicit PFTypeBase(const char* name) : ioPacketType(name) {}
    void read(ioClientReadContext&) override {}
    void setReadInterface(IPFReadInterface* reader) { m_readInterface = reader; }
    IPFReadInterface* getReadInterface() const { return m_readInterface; }
    // The registry that numbers this type in its packet file.
    void setTypeRegistry(PFTypeRegistry* registry) { m_registry = registry; }

protected:
    // A value or property type record: id, add-in index, name.
    void readPlainTypeRecord(ioClientReadContext& client);

    IPFReadInterface* m_readInterface = nullptr;
    PFTypeRegistry* m_registry = nullptr;
};

class DOCFRAME_API PFEntityType : public PFTypeBase {
public:
    PFEntityType() : PFTypeBase("EntityType") {}
    void read(ioClientReadContext& client) override;
};

class DOCFRAME_API PFAddinType : public PFTypeBase {
public:
    PFAddinType() : PFTypeBase("AddInType") {}
    void read(ioClientReadContext& client) override;
};

// Reads a stream packet into an untyped slot.
class DOCFRAME_API IPFStreamReadHandler {
public:
    virtual void readStream(IPFReadInterface* reader, void** object) = 0;

protected:
    IPFStreamReadHandler() = default;
    virtual ~IPFStreamReadHandler();
};

class DOCFRAME_API PFStreamType : public PFTypeBase {
public:
    PFStreamType() : PFTypeBase("StreamType") {}
    void read(ioClientReadContext& client) override;
    // Null keeps the installed handler.
    static void setReadHandler(IPFStreamReadHandler* handler);
    static void* getObject() { return m_pObject; }

    static IPFStreamReadHandler* m_pReader;
    static void* m_pObject;
};

class DOCFRAME_API PFValueType : public PFTypeBase {
public:
    PFValueType() : PFTypeBase("ValueType") {}
    void read(ioClientReadContext& client) override;
};

class DOCFRAME_API PFPropertyType : public PFTypeBase {
public:
    PFPropertyType() : PFTypeBase("PropertyType") {}
    void read(ioClientReadContext& client) override;
};

// A stored type as a packet type of one file; its packets are the objects.
class DOCFRAME_API PFTypeWrapper : public PFTypeBase {
public:
    // Named by the type; the empty name without one.
    explicit PFTypeWrapper(Type* type);
    ~PFTypeWrapper() override;
    Type* getType() const { return m_type.get(); }
    void setBaseTypeIndex(int index) { m_baseTypeIndex = index; }
    int getBaseTypeIndex() const { return m_baseTypeIndex; }
    // Packet types a packet value type adds behind this one.
    int onRegistered(IPFReadInterface* reader, ioPacketRegistry& registry);
    void read(ioClientReadContext& client) override;

private:
    // The non-generic type to read a generic one's packets as, or null.
    Type* readableType() const;
    // Whether the readable type is an instance type; known once that type
    // is registered, and then the same for every packet of the file.
    bool isInstanceType(const EntityType& type);
    // Whether the type is a kind of base, answered once per wrapper.
    static bool isTypeA(int8_t& known, const EntityType& type, const EntityType* base);
    kr::Reference<Type> m_type;
    int32_t m_baseTypeIndex = -1;
    int8_t m_isInstance = -1;
    int8_t m_isDocument = -1;
    int8_t m_isGroup = -1;
};

class DOCFRAME_API PFTypeRegistry : public ioPacketRegistry {
public:
    PFTypeRegistry(bool idsFromFile, IPFReadInterface* reader);
    void registerAllTypes() override;

    PFEntityType* getEntityType() const { return m_entityType; }
    PFAddinType* getAddinType() const { return m_addinType; }
    PFStreamType* getStreamType() const { return m_streamType; }
    PFValueType* getValueType() const { return m_valueType; }
    PFPropertyType* getPropertyType() const { return m_propertyType; }
    IPFReadInterface* getReadInterface() const { return m_readInterface; }

    PFTypeWrapper* getTypeWrapper(const char* name) const;
    PFTypeWrapper* getTypeWrapper(int id) const;
    // Registers a wrapper for the type: the next packet-type id.
    PFTypeWrapper* defineTypeWrapper(Type* type);
    // A name read from a file as a wrapper: the registered type of the
    // name or of its new name, else a wrapper without a type.
    PFTypeWrapper* registerTypeWrapper(const char* name, int addInIndex);

private:
    PFEntityType* m_entityType = nullptr;
    PFAddinType* m_addinType = nullptr;
    PFStreamType* m_streamType = nullptr;
    PFValueType* m_valueType = nullptr;
    PFPropertyType* m_propertyType = nullptr;
    IPFReadInterface* m_readInterface;
};

// Writes the type and add-in records of one packet file.
class DOCFRAME_API PFTypeRecordWriter {
public:
    // summary: the document summary's packet file, the only one with
    // add-in records.
    PFTypeRecordWriter(ioWriteContext& packets, PFTypeRegistry& registry, IPFWriterContext* context, bool summary);
    // The type's wrapper, its records (bases first) written when it has none.
    PFTypeWrapper* writeEntityType(const EntityType* type);
    PFTypeWrapper* writeValueType(const Type* type);
    PFTypeWrapper* writePropertyType(const Type* type);
    // The add-in's reference id, its record written when due.
    int writeAddIn(AddIn* addIn);

private:
    PFTypeWrapper* writePlainType(const Type* type, const char* recordType, bool& made);
    int addInIndexOf(const Type* type);

    ioWriteContext& m_packets;
    PFTypeRegistry& m_registry;
    IPFWriterContext* m_context;
    bool m_summary;
};

// Stands for an add-in that a file names and that is not loaded.
class DOCFRAME_API MissingAddIn : public AddIn {
public:
    explicit MissingAddIn(const krString::IString& name) : AddIn(name, true) {}
    ~MissingAddIn() override;
    // A placeholder kept for the rest of the run.
    static MissingAddIn* make(const krString::IString& name);
    // Frees every placeholder made; the application does it when it goes.
    static void releaseAll();
};

}  // namespace epKernel
