// The reader or writer of one document file and the state of one read or
// write pass over it: errors, the document and group in hand, and the
// tables that tie what one packet file refers to (identifiers, add-ins,
// document keys, property objects) to what another one holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;
class Document;
class DocumentKey;
class DocumentRevision;
class Entity;
class EntityKeyNode;
class EntityType;
class Group;
class Instance;
class IPFReaderContext;
class IPFWriteInterface;
class IPFWriterContext;
class PFEventObject;

class DOCFRAME_API IPFReader : public epSupport::ReferenceCount {
public:
    virtual bool begin() = 0;
    virtual bool end() = 0;
    virtual PFEventObject* getPFPacketFileEventObject() { return nullptr; }
    virtual bool isBinary() const { return false; }
    virtual bool isXML() const { return false; }
    virtual bool read(const krString::DynamicIString& packetFileName);
    virtual kr::Reference<Document> read(bool loadDefaultGroup);

    const krString::IString& getFileName() const { return m_fileName; }
    IPFReaderContext* getContext() const { return m_context; }
    PFEventObject* getPFFileEventObject();
    // The context's document.
    Document* getDocument() const;
    void setDocument(Document* document);

protected:
    explicit IPFReader(const krString::IString& fileName);
    ~IPFReader() override;
    void setContext(IPFReaderContext* context) { m_context = context; }

private:
    friend class IPFReaderContext;
    krString::IString m_fileName;
    IPFReaderContext* m_context = nullptr;
    std::unique_ptr<PFEventObject> m_fileEvents;
};

// Fills a packet file with an object of another kind.
class DOCFRAME_API IUnknownObjectWriteHandler {
public:
    virtual bool write(const krString::DynamicIString& packetFileName, void* object, IPFWriteInterface* writer,
                       void* data) = 0;
    virtual ~IUnknownObjectWriteHandler();
};

class DOCFRAME_API IPFWriter : public epSupport::ReferenceCount {
public:
    virtual bool begin() { return true; }
    virtual bool end() { return true; }
    virtual PFEventObject* getPFPacketFileEventObject() { return nullptr; }
    virtual bool isBinary() const { return false; }
    virtual bool isXML() const { return false; }
    // One packet file copied unchanged from the previous package.
    virtual bool write(krString::IString& sourceFile, const krString::DynamicIString& packetFileName);
    // A group's detail with the packet files of its object proxies.
    virtual bool write(krString::IString& sourceFile, const krString::DynamicIString& packetFileName, Group* group);
    virtual bool write(const krString::DynamicIString& packetFileName, void* object,
                       IUnknownObjectWriteHandler* handler, void* data);
    virtual bool write(const krString::DynamicIString& packetFileName, Entity* entity);
    virtual bool write();

    Document* getDocument() const { return m_document; }
    const krString::IString& getFileName() const { return m_fileName; }
    IPFWriterContext* getContext() const { return m_context; }
    PFEventObject* getPFFileEventObject();

protected:
    IPFWriter(Document* document, const krString::IString& fileName);
    ~IPFWriter() override;
    void setContext(IPFWriterContext* context) { m_context = context; }

private:
    friend class IPFWriterContext;
    Document* m_document;
    krString::IString m_fileName;
    IPFWriterContext* m_context = nullptr;
    std::unique_ptr<PFEventObject> m_fileEvents;
};

// An XML form that reads and writes nothing.
class DOCFRAME_API PFXMLReader : public IPFReader {
public:
    static kr::Reference<IPFReader> create(const krString::IString& fileName);
    bool begin() override { return true; }
    bool end() override { return true; }
    bool isXML() const override { return true; }
    bool read(const krString::DynamicIString&) override { return true; }
    kr::Reference<Document> read(bool) override;

protected:
    using IPFReader::IPFReader;
    ~PFXMLReader() override;
};

class DOCFRAME_API PFXMLWriter : public IPFWriter {
public:
    static kr::Reference<IPFWriter> create(Document* document, const krString::IString& fileName);
    bool isXML() const override { return true; }
    bool write(krString::IString&, const krString::DynamicIString&) override { return true; }
    bool write(krString::IString&, const krString::DynamicIString&, Group*) override { return true; }
    bool write(const krString::DynamicIString&, void*, IUnknownObjectWriteHandler*, void*) override { return true; }
    bool write(const krString::DynamicIString&, Entity*) override { return true; }
    bool write() override { return true; }

protected:
    using IPFWriter::IPFWriter;
    ~PFXMLWriter() override;
};

class DOCFRAME_API IPFReaderContext : public IPFErrContext {
public:
    using ResolveCallback = void (*)(void* found, void* data, void* context);

    // Registers with the reader and lets it begin (it opens the file).
    explicit IPFReaderContext(IPFReader* reader);
    IPFReaderContext(const IPFReaderContext&) = delete;
    IPFReaderContext& operator=(const IPFReaderContext&) = delete;
    // Resolves what is left, lets the reader end and empties every table.
    ~IPFReaderContext() override;

    // The reader's end; whether the pass went well enough.
    bool done();
    IPFReader* getReader() const { return m_reader.get(); }
    void setNormallyLoadingFile(bool on) { m_normallyLoadingFile = on; }
    bool isNormallyLoadingFile() const { return m_normallyLoadingFile; }
    void setOpeningGallery(bool on) { m_openingGallery = on; }
    bool isOpeningGallery() const { return m_openingGallery; }
    void setStatus(EPFileStatus status) { m_status = status; }
    EPFileStatus getStatus() const { return m_status; }
    // Reads "DocumentRevision": false only when that fails for a document
    // type, newer or pre-release software.
    bool isCompatible();

    void setDocument(Document* document);
    Document* getDocument() const { return m_document.get(); }
    // Keeps a group already held; null lets it go.
    void setGroup(Group* group);
    Group* getGroup() const { return m_group.get(); }
    void setFileRevision(DocumentRevision* revision);
    DocumentRevision* getFileRevision() const { return m_fileRevision.get(); }
    Group* getMembership(Entity* entity) const;
    Group* getMembership(const EntityType& type) const;

    // Takes the reference over.
    void pushEntity(Group* owner, kr::Reference<Entity>& entity);
    void removeEntity(Group* owner, uint64_t id);
    Entity* getEntity(Group* owner, const uint64_t& id) const;

    void pushAddIn(AddIn* addIn, int index);
    AddIn* getAddIn(int index) const;
    int getNumAddInSlots() const { return static_cast<int>(m_addIns.size()); }
    // Takes the reference over; its index is its position.
    void pushDocumentKey(kr::Reference<DocumentKey>& key);
    DocumentKey* getDocumentKey(int index) const;
    void clearDocumentKey();

    // Property objects read for a group, by the index written in the file.
    void setPropertyObject(Group* group, int index, kr::Reference<epSupport::ReferenceCount> object);
    // Marks the entry used; none beyond the group's table.
    void* getPropertyObject(Group* group, int index);
    // The number of property slots of the group (the next dense index).
    int getPropertyObjectCount(Group* group) const;
    void clearPropertyVec();
    void clearUnusedRefs();

    void pushInstances(Instance* instance, bool bound);
    void updateInstanceBounded(Instance* instance, bool bound);
    void bindTargetGroups(bool all);

    // Key nodes read in this pass, held until its end, when those whose
    // target was not read are found through their paths.
    void pushKeyNode(EntityKeyNode* node);
    // The node read at that address, else null.
    EntityKeyNode* findKeyNode(const void* object) const;
    const std::vector<kr::Reference<EntityKeyNode>>& getKeyNodes() const { return m_keyNodeOrder; }
    // Objects read for others to take; released at the end of the pass.
    void keepObject(kr::Reference<epSupport::ReferenceCount> object);

    // For an identifier that may not have been read yet.
    void pushUnresolvedRefs(uint64_t id, void* data, ResolveCallback callback);
    void resolveAll();
    void pushDuplicatedEntity(uint64_t readId, uint64_t keptId);
    void resetDuplicatedEntities();

private:
    struct PropertyEntry {
        kr::Reference<epSupport::ReferenceCount> object;
        bool used = false;
    };
    struct Unresolved {
        void* found;
        void* data;
        ResolveCallback callback;
    };

    bool m_normallyLoadingFile = false;
    bool m_openingGallery = false;
    EPFileStatus m_status = ePFGood;
    kr::Reference<IPFReader> m_reader;
    kr::Reference<Document> m_document;
    kr::Reference<Group> m_group;
    kr::Reference<DocumentRevision> m_fileRevision;
    // The entities read for one owner, held until the pass ends, by
    // identifier in an open-addressed table (a file lists them in any
    // order). Taking one out leaves its identifier with an empty slot.
    struct ReadEntities {
        std::vector<std::pair<uint64_t, kr::Reference<Entity>>> slots;  // identifier 0: free
        size_t used = 0;
        // Held without an identifier: none finds them.
        std::vector<kr::Reference<Entity>> unnumbered;
        // The slot of the identifier, or the free one where it would go.
        std::pair<uint64_t, kr::Reference<Entity>>& place(uint64_t id);
        kr::Reference<Entity>* slot(uint64_t id);
        void put(uint64_t id, kr::Reference<Entity> entity);
        Entity* find(uint64_t id) const;
    };
    ReadEntities& entitiesOf(Group* owner);
    std::map<Group*, ReadEntities> m_entities;
    // Most entities of a pass share one owner.
    Group* m_lastOwner = nullptr;
    ReadEntities* m_lastEntities = nullptr;
    std::vector<AddIn*> m_addIns;
    std::vector<kr::Reference<DocumentKey>> m_documentKeys;
    std::map<Group*, std::vector<PropertyEntry>> m_properties;
    std::map<Instance*, bool> m_instances;
    std::map<const void*, kr::Reference<EntityKeyNode>> m_keyNodes;
    std::vector<kr::Reference<EntityKeyNode>> m_keyNodeOrder;
    std::vector<kr::Reference<epSupport::ReferenceCount>> m_kept;
    std::vector<kr::Reference<epSupport::ReferenceCount>> m_unclaimed;
    std::map<uint64_t, std::vector<Unresolved>> m_unresolved;
    std::map<uint64_t, uint64_t> m_duplicated;
};

class DOCFRAME_API IPFWriterContext : public IPFErrContext {
public:
    explicit IPFWriterContext(IPFWriter* writer);
    IPFWriterContext(const IPFWriterContext&) = delete;
    IPFWriterContext& operator=(const IPFWriterContext&) = delete;
    ~IPFWriterContext() override;

    bool done();
    IPFWriter* getWriter() const { return m_writer.get(); }
    void setGroup(Group* group) { m_group = group; }
    Group* getGroup() const { return m_group; }

    // Indexes 0, 1, 2, ... in order of first use.
    void pushAddIn(AddIn* addIn);
    int getAddInIndex(const AddIn* addIn) const;
    const std::map<AddIn*, int>& getAddInMap() const { return m_addIns; }

    void pushEntity(Group* group, Entity* entity);
    bool isEntityWritten(Group* group, Entity* entity) const;
    // Records the entity as written; true the first time only.
    bool markEntityWritten(Group* group, Entity* entity);
    std::unordered_set<Entity*>& getEntitySet(Group* group) { return m_written[group]; }

    void pushDocumentKey(DocumentKey* key);
    int getDocumentKeyIndex(DocumentKey* key) const;
    void clearDocumentKeys() { m_documentKeys.clear(); }

    void addPropertyObject(Group* group, kr::Reference<epSupport::ReferenceCount> object);
    int getPropertyObjectIndex(Group* group, void* object) const;
    void clearPropertyVec() { m_properties.clear(); }

private:
    kr::Reference<IPFWriter> m_writer;
    std::map<AddIn*, int> m_addIns;
    // Asked once per entity written: hashed, not ordered.
    std::unordered_map<Group*, std::unordered_set<Entity*>> m_written;
    // The set of the group asked last: a group's members come one after
    // another. The map's elements stay where they are until it is cleared.
    Group* m_lastWrittenGroup = nullptr;
    std::unordered_set<Entity*>* m_lastWrittenSet = nullptr;
    std::map<DocumentKey*, int> m_documentKeys;
    std::map<Group*, std::vector<kr::Reference<epSupport::ReferenceCount>>> m_properties;
    Group* m_group = nullptr;
    // Exceptions in flight when it was made: one more at its end is a
    // write given up part way, which must not put its package in place.
    int m_exceptionsAtStart;
};

}  // namespace epKernel
