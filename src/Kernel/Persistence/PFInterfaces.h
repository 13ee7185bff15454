// The typed reader and writer of the native document file, as the data
// model uses them: sub-packets, 32-bit integers, typed values, stored
// identifiers and names. The file format itself lives with the document
// files; here are the interfaces and the small records the model needs.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class Group;
class Type;
class IPFContext;

class DOCFRAME_API IPFReadInterface {
public:
    virtual ~IPFReadInterface();

    virtual bool isReadingDocumentSummary() const { return false; }
    virtual bool isReadingGroupSummary() const { return false; }
    virtual bool isReadingGroupDetail() const { return false; }

    // Sub-packets of the packet being read; each open is closed once.
    virtual bool openSubPacket() = 0;
    virtual void closeSubPacket() = 0;
    virtual bool readInt(int32_t& value) = 0;
    virtual bool readUInt64(uint64_t& value) = 0;
    // False once the packet's data are exhausted or bad.
    virtual bool good() const { return true; }
    // A value of a registered type into the address (null: read past it).
    virtual void readData(void* address, const Type* type, int realTypeId) = 0;
    // The stored identifier, name and unique number; whether a name was
    // stored. The number is -1 when none was stored.
    virtual bool readEntityIdAndName(uint64_t& id, krString::DynamicIString& name, int& unique) = 0;
    // The entity of that identifier in the group being read, or null.
    virtual Entity* getEntity(Group* group, uint64_t id) = 0;
    virtual IPFReaderContext* getReaderContext() = 0;
    virtual void setIPFContext(IPFContext* context) = 0;
};

class DOCFRAME_API IPFWriteInterface {
public:
    virtual ~IPFWriteInterface();

    virtual bool isWritingDocumentSummary() const { return false; }
    virtual bool isWritingGroupSummary() const { return false; }
    virtual bool isWritingGroupDetail() const { return false; }

    virtual void startSubPacket() = 0;
    virtual void endSubPacket() = 0;
    virtual void writeInt(int32_t value) = 0;
    virtual void writeData(const void* address, const Type* type, int realTypeId) = 0;
    virtual bool isReferenceDefined(const void* object) const = 0;
    virtual void startPacket(const Entity* entity) = 0;
    virtual void writeEntityIdAndName(const Entity* entity) = 0;
    virtual void endPacket() = 0;
    virtual IPFWriterContext* getWriterContext() = 0;
};

// The process-wide marker that additions to groups are part of loading.
// Locks nest: the marker goes with the last unlock.
class DOCFRAME_API ioState {
public:
    static void lock(const void* object);
    static void unlock();
    // Whether a marker exists (the object is not compared).
    static bool isPersisting(const void* object = nullptr);
};

// Persistence trace lines on standard output, printed only when
// ID_PERSISTENCE_DEBUG is set (read once per process).
DOCFRAME_API void IPFPrintf(const char* format, ...);
// Whether IPFPrintf prints: callers skip building what only it would show.
DOCFRAME_API bool IPFPrintfEnabled();

// The kind of packet file a packet file's kind name is, found once per
// interface: the typed readers and writers ask it for every object.
enum class PFPacketFileKind : uint8_t { eOther, eDocumentRevision, eDocumentSummary, eGroupSummary, eGroupDetail };
DOCFRAME_API PFPacketFileKind pfPacketFileKindOf(const krString::DynamicIString& kind);

}  // namespace epKernel
