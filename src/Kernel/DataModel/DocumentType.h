// What a kind of document shows of itself (name, GUID, extension, icon) and
// the record of the software that wrote a document.
#pragma once

#include <cstdint>

#include "Base/Utility/String.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"

namespace epKernel {

class Document;
class Group;
class IPFReadInterface;
class IPFWriteInterface;

class DOCFRAME_API DocumentType : public GroupType {
public:
    static kr::Reference<DocumentType> create(const krString::ConstantCString& typeName, AddIn* addIn,
                                              const krString::ConstantCString& baseTypeName, ICreator* creator);
    static kr::Reference<DocumentType> create(const krString::ConstantCString& typeName, AddIn* addIn);

    void setDocumentTypeName(const krString::IString& name) { m_typeName = name; }
    const krString::IString& getDocumentTypeName() const { return m_typeName; }
    void setGUID(const krString::CString& guid) { m_guid = guid; }
    const krString::CString& getGUID() const { return m_guid; }
    void setDocumentExtension(const krString::IString& extension) { m_extension = extension; }
    const krString::IString& getDocumentExtension() const { return m_extension; }
    void setIconName(const krString::IString& icon) { m_icon = icon; }
    const krString::IString& getIconName() const { return m_icon; }

    // "name", "guid", "extension" and "icon"; other names are not attributes.
    bool getAttribute(const krString::ConstantCString& name, krString::ConstantIString& value) const override;
    void setAttributes(const AttributeMap& attributes) override;
    virtual void copyFrom(const DocumentType& other);
    // Hooks of the full file header; the kernel's kinds add nothing.
    virtual bool writeHeader(void* stream, int format) { return true; }
    virtual bool readHeader(void* stream, int format) { return true; }
    virtual const char* getTypeName() const { return "DocumentType"; }
    // After the group records of a document: the add-in records of the
    // save, the document's UUID and the UUIDs of the documents it refers to.
    void writeData(IPFWriteInterface* writer, Entity* entity) const override;
    // The group records, then the document takes the revision the file
    // was read with when it has none or another, its identity, and a key
    // per referenced document.
    void readData(IPFReadInterface* reader, Entity* entity) const override;
    // Writes the document's groups, root groups first (plain roots, then
    // components), each followed by its instances; transient ones are
    // left out.
    virtual bool writeGroupsAndInstances(IPFWriteInterface* writer, Document* document);
    // The document's groups in the order they are written.
    static void getGroupsToWrite(Document* document, kr::vector<Group*>& groups);

protected:
    DocumentType(const krString::ConstantCString& typeName, AddIn* addIn, const krString::ConstantCString& baseTypeName,
                 ICreator* creator);
    ~DocumentType() override;
    virtual bool writeInstances(IPFWriteInterface* writer, Group* group);

private:
    krString::IString m_typeName;
    krString::CString m_guid;
    krString::IString m_extension;
    krString::IString m_icon;
};

// The software that wrote a document.
class DOCFRAME_API DocumentRevision : public epSupport::ReferenceCount {
public:
    DocumentRevision() = default;
    DocumentRevision(const krString::IString& appName, const krString::IString& buildId, uint64_t hiObjectId,
                     int32_t softwareRev, int32_t fileSchemaRev, int32_t productionInfo);

    const krString::IString& getAppName() const { return m_appName; }
    const krString::IString& getBuildId() const { return m_buildId; }
    uint64_t getHiObjectId() const { return m_hiObjectId; }
    void setHiObjectId(uint64_t id) { m_hiObjectId = id; }
    int32_t getSoftwareRev() const { return m_softwareRev; }
    int32_t getFileSchemaRev() const { return m_fileSchemaRev; }
    int32_t getProductionInfo() const { return m_productionInfo; }
    // Bits 28-31 (an arithmetic shift of the signed word), 24-27, 0-23.
    int32_t getBuildCat() const { return m_productionInfo >> 28; }
    int32_t getCatQualifier() const { return (m_productionInfo >> 24) & 0xF; }
    int32_t getBuildSequence() const { return m_productionInfo & 0xFFFFFF; }
    // 0 the application's own revisions, 1 newer in either, -1 older.
    int compareWithApp(int& result) const;
    bool operator==(const DocumentRevision& other) const;
    bool operator!=(const DocumentRevision& other) const { return !(*this == other); }
    bool isSameWithoutHiObjectId(const DocumentRevision& other) const;

protected:
    ~DocumentRevision() override;

private:
    krString::IString m_appName;
    krString::IString m_buildId;
    uint64_t m_hiObjectId = 0;
    int32_t m_softwareRev = 0;
    int32_t m_fileSchemaRev = 0;
    int32_t m_productionInfo = 0;
};

// A revision as one packet: application name, build, highest identifier,
// software and file-schema revisions, production information.
class DOCFRAME_API DocumentRevisionType : public ValueType {
public:
    static bool registerType(AddIn* addIn);
    // Null before the kernel's types are registered.
    static DocumentRevisionType* type();
    int size() const override { return 80; }
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    void writeData(IPFWriteInterface* writer, const void* value) const override;
    // Makes a new revision, the reader context's file revision; a revision
    // of newer software ends the read with status 13.
    void readData(IPFReadInterface* reader, void* valueOut) const override;
    // With check set fails only for newer software, else only for older.
    static bool isCompatibleVersion(IPFReadInterface* reader, bool check);

protected:
    explicit DocumentRevisionType(AddIn* addIn);
    ~DocumentRevisionType() override;
};

}  // namespace epKernel
