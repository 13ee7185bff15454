// The typed reader of one packet file of the binary document package: the
// twin of the typed writer, reading every member kind in the writer's
// encoding and turning stored identifiers, add-in, key and property indexes
// back into objects through the read pass's context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/Linear/LinearFwd.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

class ioReadContext;

namespace krNUX {
class ReadInterface;
}

namespace epKernel {

class Document;
class DocumentKey;
class PFTypeRegistry;
class PFTypeWrapper;

class DOCFRAME_API PFBinReadInterface : public IPFReadInterface, public epSupport::ReferenceCount {
public:
    // Takes over the packet read context; the kind is the packet file's name
    // without its identifier.
    static kr::Reference<PFBinReadInterface> create(ioReadContext* packets, const krString::DynamicIString& kind,
                                                    IPFReader* reader);

    PFTypeRegistry* createRegistry();
    void useRegistry(PFTypeRegistry* registry);
    PFTypeRegistry* getRegistry() const { return m_registry; }
    ioReadContext* getPacketContext() const { return m_packets; }
    const krString::DynamicIString& getKind() const { return m_kind; }

    bool isReadingDocumentRevision() const;
    bool isReadingDocumentSummary() const override;
    bool isReadingGroupSummary() const override;
    bool isReadingGroupDetail() const override;

    bool openSubPacket() override;
    void closeSubPacket() override;
    bool readInt(int32_t& value) override;
    bool readUInt64(uint64_t& value) override;
    bool good() const override;

    void readPoint3d(krLinear::Point& p);
    void readPoint2d(krLinear::Point2& p);
    void readVector(krLinear::Vector& v);
    void readVector2(krLinear::Vector2& v);
    void readLine(krLinear::Line& line);
    // The components only when the stored flag is set; else left as it was.
    void readNormal(krLinear::Normal& n);
    void readAffineMatrix(krLinear::AffineMatrix& m);
    void readAffineMatrix2(krLinear::AffineMatrix2& m);
    void readPlane(krLinear::Plane& plane);
    void readParamPlane(krLinear::ParamPlane& plane);
    // 1.0, 0.0 reads as unbounded.
    void readRange1d(krLinear::Range1d& r);
    void readRange2d(krLinear::Range2d& r);
    void readRange3d(krLinear::Range3d& r);
    void readIString(krString::IString& text);

    // The twin of writeReference: target filled now or once the defining
    // packet has been read.
    bool readReference(void** target, const Type* type);
    bool readPointer(void** target, const Type* type);
    // A reference to a packet read before: false (bad data) for one not
    // yet defined; reference 0 gives null.
    bool readDefinedReference(void*& object);
    // As readDefinedReference, but a packet of this file whose type this
    // program cannot make gives null and true: a list naming it keeps the rest.
    bool readListedReference(void*& object);
    // The packet being read made no object (its type cannot be made here).
    void notePacketNotMade();
    // No late resolution: the identifier is handed back.
    bool readEntityPointer(void** target, const Type* type, uint64_t& id);
    void readData(void* value, const Type* type, int kind) override;
    // The registry table and every packet of the file.
    int readFile();
    bool readEntityIdAndName(uint64_t& id, krString::DynamicIString& name, int& unique) override;

    Entity* getEntity(Group* group, uint64_t id) override;
    IPFReader* getPFReader() const { return m_reader; }
    IPFReaderContext* getReaderContext() override;
    Document* getDocument();
    void pushDocumentKey(DocumentKey* key);
    krNUX::ReadInterface* getNUXReadInterface();
    void setIPFContext(IPFContext* context) override;
    IPFContext* getIPFContext() const { return m_context; }
    PFTypeWrapper* getTypeWrapper(const char* name) const;
    PFTypeWrapper* getTypeWrapper(int packetTypeId) const;
    PFTypeWrapper* registerTypeWrapper(const char* name, int addInIndex);

protected:
    PFBinReadInterface(ioReadContext* packets, const krString::DynamicIString& kind, IPFReader* reader);
    ~PFBinReadInterface() override;

private:

    ioReadContext* m_packets;
    IPFReader* m_reader;
    PFTypeRegistry* m_registry = nullptr;
    std::unique_ptr<PFTypeRegistry> m_ownRegistry;
    std::unique_ptr<krNUX::ReadInterface> m_nux;
    IPFContext* m_context = nullptr;
    krString::DynamicIString m_kind;
    PFPacketFileKind m_kindCode;
    // Reference numbers of packets read but not made, ascending.
    std::vector<int> m_notMade;
};

}  // namespace epKernel
