#include "Kernel/Persistence/PFContexts.h"

#include <algorithm>
#include <cinttypes>
#include <exception>
#include <new>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFEvents.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

// ---- readers and writers ------------------------------------------------------------

IPFReader::IPFReader(const krString::IString& fileName) : m_fileName(fileName) {}

IPFReader::~IPFReader() = default;

bool IPFReader::read(const krString::DynamicIString&)
{
    return true;
}

kr::Reference<Document> IPFReader::read(bool)
{
    return kr::Reference<Document>();
}

PFEventObject* IPFReader::getPFFileEventObject()
{
    if (!m_fileEvents)
        m_fileEvents = std::make_unique<PFEventObject>();
    return m_fileEvents.get();
}

Document* IPFReader::getDocument() const
{
    return m_context ? m_context->getDocument() : nullptr;
}

void IPFReader::setDocument(Document* document)
{
    if (m_context)
        m_context->setDocument(document);
}

IUnknownObjectWriteHandler::~IUnknownObjectWriteHandler() = default;

IPFWriter::IPFWriter(Document* document, const krString::IString& fileName)
    : m_document(document), m_fileName(fileName)
{
}

IPFWriter::~IPFWriter() = default;

bool IPFWriter::write(krString::IString&, const krString::DynamicIString&)
{
    return true;
}

bool IPFWriter::write(krString::IString&, const krString::DynamicIString&, Group*)
{
    return true;
}

bool IPFWriter::write(const krString::DynamicIString&, void*, IUnknownObjectWriteHandler*, void*)
{
    return true;
}

bool IPFWriter::write(const krString::DynamicIString&, Entity*)
{
    return true;
}

bool IPFWriter::write()
{
    return true;
}

PFEventObject* IPFWriter::getPFFileEventObject()
{
    if (!m_fileEvents)
        m_fileEvents = std::make_unique<PFEventObject>();
    return m_fileEvents.get();
}

kr::Reference<IPFReader> PFXMLReader::create(const krString::IString& fileName)
{
    return kr::Reference<IPFReader>(new PFXMLReader(fileName));
}

PFXMLReader::~PFXMLReader() = default;

kr::Reference<Document> PFXMLReader::read(bool)
{
    return kr::Reference<Document>();
}

kr::Reference<IPFWriter> PFXMLWriter::create(Document* document, const krString::IString& fileName)
{
    return kr::Reference<IPFWriter>(new PFXMLWriter(document, fileName));
}

PFXMLWriter::~PFXMLWriter() = default;

// ---- reader context -----------------------------------------------------------------

IPFReaderContext::IPFReaderContext(IPFReader* reader) : IPFErrContext(0), m_reader(reader)
{
    if (reader) {
        reader->setContext(this);
        reader->begin();
    }
}

IPFReaderContext::~IPFReaderContext()
{
    resolveAll();
    for (const auto& node : m_keyNodeOrder)
        node->_io_resolve();
    m_keyNodes.clear();
    m_keyNodeOrder.clear();
    m_kept.clear();
    resetDuplicatedEntities();
    done();
    reset();
    m_entities.clear();
    m_lastOwner = nullptr;
    m_lastEntities = nullptr;
    m_addIns.clear();
    m_documentKeys.clear();
    clearPropertyVec();
    clearUnusedRefs();
    m_unresolved.clear();
    m_group = nullptr;
    m_fileRevision = nullptr;
    m_duplicated.clear();
    m_document = nullptr;
    m_reader = nullptr;
}

bool IPFReaderContext::done()
{
    if (IPFReader* reader = m_reader.get()) {
        reader->end();
        reader->setContext(nullptr);
        m_reader = nullptr;
    }
    return good(true);
}

bool IPFReaderContext::isCompatible()
{
    if (!m_reader.isNull() &&
        m_reader->read(krString::intern_dynamic(krString::IString("DocumentRevision", krString::UTF8Encoding))))
        return true;
    return m_status != ePFUnknownDocumentType && m_status != ePFNewerSoftware && m_status != ePFPreReleaseSoftware;
}

void IPFReaderContext::setDocument(Document* document)
{
    m_document = document;
    if (document && m_normallyLoadingFile && !m_reader.isNull())
        document->setFilename(m_reader->getFileName());
}

void IPFReaderContext::setGroup(Group* group)
{
    if (m_group.get() == group)
        return;
    m_group = group;
}

void IPFReaderContext::setFileRevision(DocumentRevision* revision)
{
    m_fileRevision = revision;
}

Group* IPFReaderContext::getMembership(Entity* entity) const
{
    if (!entity)
        return m_group.get();
    if (entity->isDocument())
        return static_cast<Group*>(entity);
    if (entity->isGroup())
        return m_document.get();
    return m_group.get();
}

Group* IPFReaderContext::getMembership(const EntityType& type) const
{
    if (type.isA(*Document::type()) || type.isA(*Group::type()))
        return m_document.get();
    return m_group.get();
}

std::pair<uint64_t, kr::Reference<Entity>>& IPFReaderContext::ReadEntities::place(uint64_t id)
{
    // Identifiers are odd and mostly dense: a multiplicative hash spreads
    // them over a power-of-two table, probed linearly.
    const size_t mask = slots.size() - 1;
    size_t at = static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (slots[at].first != 0 && slots[at].first != id)
        at = (at + 1) & mask;
    return slots[at];
}

kr::Reference<Entity>* IPFReaderContext::ReadEntities::slot(uint64_t id)
{
    if (slots.empty() || id == 0)
        return nullptr;
    auto& entry = place(id);
    return entry.first == id ? &entry.second : nullptr;
}

void IPFReaderContext::ReadEntities::put(uint64_t id, kr::Reference<Entity> entity)
{
    if (id == 0) {
        unnumbered.push_back(std::move(entity));
        return;
    }
    // At most half full, so that probes stay short.
    if (2 * (used + 1) > slots.size()) {
        std::vector<std::pair<uint64_t, kr::Reference<Entity>>> old(slots.empty() ? 64 : 2 * slots.size());
        old.swap(slots);
        for (auto& entry : old)
            if (entry.first != 0)
                place(entry.first) = std::move(entry);
    }
    auto& entry = place(id);
    if (entry.first == 0) {
        entry.first = id;
        ++used;
    }
    entry.second = std::move(entity);
}

Entity* IPFReaderContext::ReadEntities::find(uint64_t id) const
{
    kr::Reference<Entity>* held = const_cast<ReadEntities*>(this)->slot(id);
    return held ? held->get() : nullptr;
}

IPFReaderContext::ReadEntities& IPFReaderContext::entitiesOf(Group* owner)
{
    if (!m_lastEntities || m_lastOwner != owner) {
        m_lastEntities = &m_entities[owner];
        m_lastOwner = owner;
    }
    return *m_lastEntities;
}

void IPFReaderContext::pushEntity(Group* owner, kr::Reference<Entity>& entity)
{
    if (entity.isNull())
        return;
    const uint64_t id = entity->getId();
    if (Document* document = m_document.get())
        document->noteReadId(id);
    entitiesOf(owner).put(id, std::move(entity));
    entity = nullptr;
}

void IPFReaderContext::removeEntity(Group* owner, uint64_t id)
{
    auto it = m_entities.find(owner);
    if (it == m_entities.end())
        return;
    if (kr::Reference<Entity>* held = it->second.slot(id))
        *held = nullptr;
}

Entity* IPFReaderContext::getEntity(Group* owner, const uint64_t& id) const
{
    if (m_group && m_group->getId() == id)
        return m_group.get();
    if (m_document && m_document->getId() == id)
        return m_document.get();
    if (!owner || id == 0)
        return nullptr;
    if (owner == m_group.get() || owner == m_document.get())
        return owner->getEntity(EntityKey(id));
    auto it = m_entities.find(owner);
    return it == m_entities.end() ? nullptr : it->second.find(id);
}

void IPFReaderContext::pushAddIn(AddIn* addIn, int index)
{
    // Indexes come from the file: a negative one names no slot.
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_addIns.size())
        m_addIns.resize(static_cast<size_t>(index) + 1, nullptr);
    m_addIns[index] = addIn;
}

AddIn* IPFReaderContext::getAddIn(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_addIns.size())
        return nullptr;
    return m_addIns[index];
}

void IPFReaderContext::pushDocumentKey(kr::Reference<DocumentKey>& key)
{
    m_documentKeys.push_back(std::move(key));
    key = nullptr;
}

void IPFReaderContext::clearDocumentKey()
{
    m_documentKeys.clear();
}

DocumentKey* IPFReaderContext::getDocumentKey(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_documentKeys.size())
        return nullptr;
    return m_documentKeys[index].get();
}

void IPFReaderContext::setPropertyObject(Group* group, int index, kr::Reference<epSupport::ReferenceCount> object)
{
    if (index < 0)
        return;
    std::vector<PropertyEntry>& entries = m_properties[group];
    if (static_cast<size_t>(index) >= entries.size())
        entries.resize(static_cast<size_t>(index) + 1);
    entries[index].object = std::move(object);
    entries[index].used = false;
}

void* IPFReaderContext::getPropertyObject(Group* group, int index)
{
    auto it = m_properties.find(group);
    if (it == m_properties.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
        return nullptr;
    PropertyEntry& entry = it->second[index];
    entry.used = true;
    return entry.object.get();
}

int IPFReaderContext::getPropertyObjectCount(Group* group) const
{
    auto it = m_properties.find(group);
    return it == m_properties.end() ? 0 : static_cast<int>(it->second.size());
}

void IPFReaderContext::clearPropertyVec()
{
    for (auto& [group, entries] : m_properties)
        for (PropertyEntry& entry : entries)
            if (!entry.used && !entry.object.isNull())
                m_unclaimed.push_back(entry.object);
    m_properties.clear();
}

void IPFReaderContext::clearUnusedRefs()
{
    TxnHelper& helper = TxnHelper::instance();
    helper.suppress();
    m_unclaimed.clear();
    helper.unsuppress();
}

void IPFReaderContext::pushInstances(Instance* instance, bool bound)
{
    if (instance)
        m_instances[instance] = bound;
}

void IPFReaderContext::updateInstanceBounded(Instance* instance, bool bound)
{
    auto it = m_instances.find(instance);
    if (it != m_instances.end())
        it->second = bound;
}

void IPFReaderContext::bindTargetGroups(bool all)
{
    for (auto& [instance, bound] : m_instances) {
        if (!bound && !all)
            continue;
        Group* group = instance->bindInstanceToGroup();
        IPFPrintf("Instance id: %lld , it's GroupId: %lld\n", static_cast<long long>(instance->getId()),
                  static_cast<long long>(group ? group->getId() : 0));
    }
}

void IPFReaderContext::pushKeyNode(EntityKeyNode* node)
{
    if (!node || m_keyNodes.count(node))
        return;
    kr::Reference<EntityKeyNode> held(node);
    m_keyNodes.emplace(node, held);
    m_keyNodeOrder.push_back(held);
}

EntityKeyNode* IPFReaderContext::findKeyNode(const void* object) const
{
    auto it = m_keyNodes.find(object);
    return it == m_keyNodes.end() ? nullptr : it->second.get();
}

void IPFReaderContext::keepObject(kr::Reference<epSupport::ReferenceCount> object)
{
    if (!object.isNull())
        m_kept.push_back(std::move(object));
}

void IPFReaderContext::pushUnresolvedRefs(uint64_t id, void* data, ResolveCallback callback)
{
    m_unresolved[id].push_back(Unresolved{nullptr, data, callback});
}

void IPFReaderContext::resolveAll()
{
    for (auto& [id, records] : m_unresolved) {
        for (Unresolved& r : records) {
            Entity* found = m_group ? m_group->getEntity(EntityKey(id)) : nullptr;
            r.found = found;
            if (found && r.callback)
                r.callback(found, r.data, this);
        }
    }
}

void IPFReaderContext::pushDuplicatedEntity(uint64_t readId, uint64_t keptId)
{
    m_duplicated[readId] = keptId;
}

void IPFReaderContext::resetDuplicatedEntities()
{
    for (const auto& [readId, keptId] : m_duplicated) {
        removeEntity(m_group.get(), readId);
        if (m_group.isNull())
            continue;
        CloneContext context = CloneContext::changeEntityId(readId, keptId);
        EntityIdChanger changer(context);
        changer.preVisit();
        changer.apply(m_group.get());
        changer.postVisit();
    }
}

// ---- writer context -----------------------------------------------------------------

IPFWriterContext::IPFWriterContext(IPFWriter* writer)
    : IPFErrContext(1), m_writer(writer), m_exceptionsAtStart(std::uncaught_exceptions())
{
    if (writer) {
        writer->setContext(this);
        writer->begin();
    }
}

IPFWriterContext::~IPFWriterContext()
{
    if (std::uncaught_exceptions() > m_exceptionsAtStart) {
        // Given up part way (memory that ran out, most often): the writer
        // is not ended, so that nothing it wrote takes the target's place;
        // its files go with it.
        if (IPFWriter* writer = m_writer.get())
            writer->setContext(nullptr);
        m_writer = nullptr;
    } else {
        try {
            done();
        } catch (const std::bad_alloc&) {
        } catch (const kr::Reference<IPFErr>&) {
        }
    }
    reset();
    m_addIns.clear();
    m_written.clear();
    m_lastWrittenGroup = nullptr;
    m_lastWrittenSet = nullptr;
    m_documentKeys.clear();
    clearPropertyVec();
    m_group = nullptr;
    m_writer = nullptr;
}

bool IPFWriterContext::done()
{
    if (IPFWriter* writer = m_writer.get()) {
        writer->end();
        writer->setContext(nullptr);
        m_writer = nullptr;
    }
    return good(true);
}

void IPFWriterContext::pushAddIn(AddIn* addIn)
{
    if (!addIn || m_addIns.count(addIn))
        return;
    const int index = static_cast<int>(m_addIns.size());
    m_addIns.emplace(addIn, index);
}

int IPFWriterContext::getAddInIndex(const AddIn* addIn) const
{
    if (!addIn)
        return -1;
    auto it = m_addIns.find(const_cast<AddIn*>(addIn));
    return it == m_addIns.end() ? -1 : it->second;
}

void IPFWriterContext::pushEntity(Group* group, Entity* entity)
{
    m_written[group].insert(entity);
}

bool IPFWriterContext::isEntityWritten(Group* group, Entity* entity) const
{
    auto it = m_written.find(group);
    return it != m_written.end() && it->second.count(entity) != 0;
}

bool IPFWriterContext::markEntityWritten(Group* group, Entity* entity)
{
    if (!m_lastWrittenSet || m_lastWrittenGroup != group) {
        m_lastWrittenSet = &m_written[group];
        m_lastWrittenGroup = group;
    }
    return m_lastWrittenSet->insert(entity).second;
}

void IPFWriterContext::pushDocumentKey(DocumentKey* key)
{
    if (!key || m_documentKeys.count(key))
        return;
    const int index = static_cast<int>(m_documentKeys.size());
    m_documentKeys.emplace(key, index);
}

int IPFWriterContext::getDocumentKeyIndex(DocumentKey* key) const
{
    auto it = m_documentKeys.find(key);
    return it == m_documentKeys.end() ? -1 : it->second;
}

void IPFWriterContext::addPropertyObject(Group* group, kr::Reference<epSupport::ReferenceCount> object)
{
    m_properties[group].push_back(std::move(object));
}

int IPFWriterContext::getPropertyObjectIndex(Group* group, void* object) const
{
    auto it = m_properties.find(group);
    if (it == m_properties.end())
        return -1;
    for (size_t i = 0; i < it->second.size(); ++i)
        if (it->second[i].get() == object)
            return static_cast<int>(i);
    return -1;
}

}  // namespace epKernel
