// The typed writer of one packet file of the binary document package: the
// encodings of the linear-algebra values, strings, entity heads, pointers
// and references, the type records that make the file self-describing,
// and the framing of packets. It sits on the packet file's write context
// and knows the document writer whose context spans the whole save.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/Linear/LinearFwd.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

class ioWriteContext;

namespace krNUX {
class WriteInterface;
}

namespace epKernel {

class AddIn;
class EntityType;
class PFTypeRecordWriter;
class PFTypeRegistry;
class PFTypeWrapper;
class PropertyType;
class ValueType;

class DOCFRAME_API PFBinWriteInterface : public IPFWriteInterface, public epSupport::ReferenceCount {
public:
    // Takes over the packet write context. The kind is the packet file's
    // name without its identifier ("DocumentSummary", "GroupDetail", ...).
    static kr::Reference<PFBinWriteInterface> create(ioWriteContext* packets, const krString::DynamicIString& kind,
                                                     IPFWriter* writer);

    // A new registry for writing, kept by the interface; useRegistry
    // attaches one to the packet write context.
    PFTypeRegistry* createRegistry();
    void useRegistry(PFTypeRegistry* registry);
    PFTypeRegistry* getRegistry() const { return m_registry; }
    ioWriteContext* getPacketContext() const { return m_packets; }
    const krString::DynamicIString& getKind() const { return m_kind; }

    bool isWritingDocumentRevision() const;
    bool isWritingDocumentSummary() const override;
    bool isWritingGroupSummary() const override;
    bool isWritingGroupDetail() const override;

    void writePoint3d(const krLinear::Point& p);
    void writePoint2d(const krLinear::Point2& p);
    void writeVector(const krLinear::Vector& v);
    void writeVector2(const krLinear::Vector2& v);
    void writeLine(const krLinear::Line& line);
    // A flag, and the components only when the normal is set.
    void writeNormal(const krLinear::Normal& n);
    void writeAffineMatrix(const krLinear::AffineMatrix& m);
    void writeAffineMatrix2(const krLinear::AffineMatrix2& m);
    void writePlane(const krLinear::Plane& plane);
    void writeParamPlane(const krLinear::ParamPlane& plane);
    // An unbounded range is stored as 1.0, 0.0.
    void writeRange1d(const krLinear::Range1d& r);
    void writeRange2d(const krLinear::Range2d& r);
    void writeRange3d(const krLinear::Range3d& r);
    void writeIString(const krString::IString& text);

    // The entity's identifier and a usage of its reference; the entity
    // itself is not written. False for a null object.
    bool writePointer(const void* object, const Type* type);
    // The same for an entity that is not in memory (its group still in
    // the file): its identifier, and a usage of the reference `stand`
    // takes for it in this packet file.
    void writeAbsentEntityPointer(uint64_t id, const void* stand);
    // Writes the entity's packet unless this save has it already (groups
    // and instances once per packet file); its identifier.
    uint64_t writeEntity(const Entity* entity);
    void writeEntityIdAndName(const Entity* entity) override;
    // By the member's kind: the built-in encodings, a value type's own,
    // or a pointer or reference (null ones in their null forms).
    void writeData(const void* value, const Type* type, int kind) override;
    void writeValueData(const void* value, const ValueType* type);
    PFTypeWrapper* writeEntityType(const EntityType* type);
    PFTypeWrapper* writeValueType(const ValueType* type);
    PFTypeWrapper* writePropertyType(const PropertyType* type);
    // The add-in's reference number; its record goes into the summary only.
    int writeAddIn(const AddIn* addIn);
    // The reference number (the identifier for an entity); -1 for a
    // property object, of which nothing is written.
    int64_t writeReference(const void* object, const Type* type);

    void startPacket(const void* value, const PropertyType& type);
    void startPacket(const void* value, const ValueType& type);
    void startPacket(const EntityType& type);
    void startPacket(const Entity* entity) override;
    void endPacket() override;
    void startSubPacket() override;
    void endSubPacket() override;
    void writeInt(int32_t value) override;

    // -1 when the object has no reference number in this packet file.
    int getObjectId(const void* object) const;
    bool isReferenceDefined(const void* object) const override;
    bool isValidId(int id) const;
    bool isEntityWritten(Group* group, Entity* entity);
    // Made on first use over the same packet write context, so kernel
    // packets share this file's reference numbers.
    krNUX::WriteInterface* getNUXWriteInterface();
    IPFWriter* getPFWriter() const { return m_writer; }
    IPFWriterContext* getWriterContext() override;

protected:
    PFBinWriteInterface(ioWriteContext* packets, const krString::DynamicIString& kind, IPFWriter* writer);
    ~PFBinWriteInterface() override;

    PFTypeWrapper* defineTypeWrapper(const Type* type);
    PFTypeWrapper* getTypeWrapper(const Type* type) const;

private:
    // Type and add-in records go through one per call; add-in records
    // only into the summary.
    PFTypeRecordWriter recordWriter();

    ioWriteContext* m_packets;
    IPFWriter* m_writer;
    PFTypeRegistry* m_registry = nullptr;
    std::unique_ptr<PFTypeRegistry> m_ownRegistry;
    std::unique_ptr<krNUX::WriteInterface> m_nux;
    krString::DynamicIString m_kind;
    PFPacketFileKind m_kindCode;
    // The entity type of the last packet started and its record: most
    // packets of a file are of the type before them.
    const EntityType* m_lastEntityType = nullptr;
    PFTypeWrapper* m_lastEntityWrapper = nullptr;
};

}  // namespace epKernel
