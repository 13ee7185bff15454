// Packet types and the registries that give them the ids of one file.
#pragma once

#include <cstdint>

#include "Base/Packet/PacketFile.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/krTypes.h"

class ioClientReadContext;
class ioWriteContext;

class PLINTHAR_API ioPacketType {
public:
    explicit ioPacketType(const char* name);
    ioPacketType(const ioPacketType&) = delete;
    ioPacketType& operator=(const ioPacketType&) = delete;
    virtual ~ioPacketType();

    // Reads one packet of this type. The base marks the packet invalid, so
    // packets of types nobody reads are passed over silently.
    virtual void read(ioClientReadContext& client);
    virtual void memoryNotReferenced(ioClientReadContext& client, void* object);
    virtual void hasUnresolvedPointer(ioClientReadContext& client, void* location, int value);

    int getId() const { return m_id; }
    const char* getName() const { return m_name; }
    void used() { ++m_usages; }
    int getNumUsages() const { return m_usages; }
    bool isUnresolved() const { return (m_reportFlags & 1u) != 0; }
    bool isUnreferenced() const { return (m_reportFlags & 2u) != 0; }
    void handleUnresolvedPtr(ioClientReadContext& client, void* location, int value);
    void handleUnreferencedMemory(ioClientReadContext& client, void* object);

private:
    friend class ioPacketRegistry;
    char* m_name;
    int32_t m_id;
    int32_t m_usages;
    uint32_t m_reportFlags;
};

class PLINTHAR_API ioReadPacketByFunction : public ioPacketType {
public:
    ioReadPacketByFunction(const char* name, void (*function)(ioClientReadContext&));
    void read(ioClientReadContext& client) override;

private:
    void (*m_function)(ioClientReadContext&);
};

// A packet type read by one operation of a reader object; without a reader
// the packet is passed over as the base does.
template <class Reader>
class ioPacketReadByOperation : public ioPacketType {
public:
    ioPacketReadByOperation(const char* name, Reader* reader, void (Reader::*operation)())
        : ioPacketType(name), m_reader(reader), m_operation(operation)
    {
    }
    void read(ioClientReadContext& client) override
    {
        if (m_reader)
            (m_reader->*m_operation)();
        else
            ioPacketType::read(client);
    }

private:
    Reader* m_reader;
    void (Reader::*m_operation)();
};

// "packetFile_string": a shared string; its read defines the packet's
// reference as a heap copy of the text (released with free by the client).
class PLINTHAR_API ioPacketString : public ioPacketType {
public:
    ioPacketString();
    void read(ioClientReadContext& client) override;
};

// "packetFile_EOF": the end packet.
class PLINTHAR_API ioPacketEOF : public ioPacketType {
public:
    ioPacketEOF();
    void read(ioClientReadContext& client) override;
    virtual void startEndPacket(ioWriteContext& context);
};

class PLINTHAR_API ioPacketRegistry {
public:
    explicit ioPacketRegistry(bool idsFromFile);
    ioPacketRegistry(const ioPacketRegistry&) = delete;
    ioPacketRegistry& operator=(const ioPacketRegistry&) = delete;
    // Deletes every type the registry knows by name.
    virtual ~ioPacketRegistry();
    virtual void registerAllTypes() = 0;

    // Registers a type and takes ownership of it.
    void supportedType(ioPacketType* type);
    void init();
    bool isInitialised() const { return m_initialised; }
    ioPacketType* lookup(int id) const;
    ioPacketType* lookup(const char* name) const;
    int numTypes() const;
    int numIds() const;
    void writeRegistry(ioBufferedStreamOutput& out, bool withTypes) const;
    ioStatus readRegistry(ioBufferedStreamInput& in);

private:
    void assignId(ioPacketType* type);

    struct Table;
    Table* m_table;
    bool m_initialised;
    bool m_idsFromFile;
};

class PLINTHAR_API ioReadCallback {
public:
    ioReadCallback() = default;
    ioReadCallback(const ioReadCallback&) = delete;
    ioReadCallback& operator=(const ioReadCallback&) = delete;
    virtual ~ioReadCallback();
    virtual void read() = 0;
};

class PLINTHAR_API ioGlobalReadCallback : public ioReadCallback {
public:
    explicit ioGlobalReadCallback(void (*function)());
    void read() override;

private:
    void (*m_function)();
};

class PLINTHAR_API ioSimplePacketType : public ioPacketType {
public:
    // Takes ownership of the callback (may be null).
    ioSimplePacketType(const char* name, ioReadCallback* callback);
    ~ioSimplePacketType() override;
    void read(ioClientReadContext& client) override;

private:
    ioReadCallback* m_callback;
};

class PLINTHAR_API ioSimplePacketRegistry : public ioPacketRegistry {
public:
    explicit ioSimplePacketRegistry(bool idsFromFile);

    void add(const char* name);
    void add(const char* name, void (*function)());
    void registerAllTypes() override;

    // Functions connected here register their types when the registry
    // initialises.
    krRTB::SignalArg<ioSimplePacketRegistry*> registerTypesSignal;
};
