#include "Kernel/DataModel/DocumentType.h"

#include <algorithm>
#include <vector>

#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Base/Packet/ReadContext.h"

namespace epKernel {

DocumentType::DocumentType(const krString::ConstantCString& typeName, AddIn* addIn,
                           const krString::ConstantCString& baseTypeName, ICreator* creator)
    : GroupType(typeName, addIn, baseTypeName, creator)
{
}

DocumentType::~DocumentType() = default;

kr::Reference<DocumentType> DocumentType::create(const krString::ConstantCString& typeName, AddIn* addIn,
                                                 const krString::ConstantCString& baseTypeName, ICreator* creator)
{
    return kr::Reference<DocumentType>(new DocumentType(typeName, addIn, baseTypeName, creator));
}

kr::Reference<DocumentType> DocumentType::create(const krString::ConstantCString& typeName, AddIn* addIn)
{
    return create(typeName, addIn, krString::ConstantCString(), nullptr);
}

bool DocumentType::getAttribute(const krString::ConstantCString& name, krString::ConstantIString& value) const
{
    if (name == krString::intern("name"))
        value = krString::intern(m_typeName);
    else if (name == krString::intern("guid"))
        value = krString::intern(krString::IString(m_guid, krString::UTF8Encoding));
    else if (name == krString::intern("extension"))
        value = krString::intern(m_extension);
    else if (name == krString::intern("icon"))
        value = krString::intern(m_icon);
    else
        return false;
    return true;
}

void DocumentType::setAttributes(const AttributeMap& attributes)
{
    for (const auto& a : attributes) {
        const krString::IString& text = a.second.str();
        if (a.first == krString::intern("name"))
            m_typeName = text;
        else if (a.first == krString::intern("guid"))
            m_guid = krString::CString(text.asUTF8());
        else if (a.first == krString::intern("extension"))
            m_extension = text;
        else if (a.first == krString::intern("icon"))
            m_icon = text;
    }
}

void DocumentType::copyFrom(const DocumentType& other)
{
    m_typeName = other.m_typeName;
    m_guid = other.m_guid;
    m_extension = other.m_extension;
    m_icon = other.m_icon;
}

void DocumentType::getGroupsToWrite(Document* document, kr::vector<Group*>& groups)
{
    groups.clear();
    if (!document)
        return;
    kr::vector<Entity*> members;
    document->getAllMembers(members);
    kr::vector<Group*> roots;
    document->getRoots(Document::ePlainRoot, roots);
    document->getRoots(Document::eComponent, roots);
    kr::vector<Entity*> ordered;
    for (Group* g : roots)
        if (std::find(ordered.begin(), ordered.end(), static_cast<Entity*>(g)) == ordered.end())
            ordered.push_back(g);
    for (Entity* e : members)
        if (std::find(ordered.begin(), ordered.end(), e) == ordered.end())
            ordered.push_back(e);
    for (Entity* e : ordered)
        if (e && e->isGroup() && !e->isTransient())
            groups.push_back(static_cast<Group*>(e));
}

void DocumentType::writeData(IPFWriteInterface* writer, Entity* entity) const
{
    GroupType::writeData(writer, entity);
    if (!writer || !entity || !entity->isDocument() || !entity->getType().isA(*this))
        return;
    Document* document = static_cast<Document*>(entity);
    if (PFBinWriteInterface* binary = dynamic_cast<PFBinWriteInterface*>(writer)) {
        IPFWriterContext* context = writer->getWriterContext();
        if (context) {
            // In index order, as the reader numbers them.
            std::vector<AddIn*> addIns(context->getAddInMap().size(), nullptr);
            for (const auto& item : context->getAddInMap())
                if (item.second >= 0 && static_cast<size_t>(item.second) < addIns.size())
                    addIns[static_cast<size_t>(item.second)] = item.first;
            for (AddIn* a : addIns)
                if (a)
                    binary->writeAddIn(a);
        }
    }
    const krOS::Uuid uuid = document->getDocumentId().getUuid();
    writer->writeData(&uuid, nullptr, pfKindUuid);
    writer->startSubPacket();
    const uint32_t count = static_cast<uint32_t>(document->getReferencedDocs().size());
    writer->writeData(&count, nullptr, pfKindUInt);
    for (DocumentKey* key : document->getReferencedDocs()) {
        const krOS::Uuid target = key->getId().getUuid();
        writer->writeData(&target, nullptr, pfKindUuid);
    }
    writer->endSubPacket();
}

void DocumentType::readData(IPFReadInterface* reader, Entity* entity) const
{
    GroupType::readData(reader, entity);
    IPFReaderContext* context = reader ? reader->getReaderContext() : nullptr;
    if (!reader || !entity || !entity->isDocument() || !entity->getType().isA(*this))
        return;
    Document* document = static_cast<Document*>(entity);
    DocumentRevision* read = context ? context->getFileRevision() : nullptr;
    DocumentRevision* current = document->getCurrentRevision(false);
    if (read && (!current || *current != *read))
        document->setCurrentRevision(read);
    krOS::Uuid uuid;
    reader->readData(&uuid, nullptr, pfKindUuid);
    if (uuid.valid())
        document->setDocumentId(DocumentId(uuid, document->getFilename()));
    if (!reader->openSubPacket())
        return;
    uint32_t count = 0;
    reader->readData(&count, nullptr, pfKindUInt);
    PFBinReadInterface* binary = dynamic_cast<PFBinReadInterface*>(reader);
    // A count from a damaged file ends with the packet's data.
    for (uint32_t i = 0; i < count && reader->good(); ++i) {
        krOS::Uuid target;
        reader->readData(&target, nullptr, pfKindUuid);
        if (!reader->good())
            break;
        // The document itself is named through its own key; another one
        // lives in a file of its own: its key binds by UUID, never by this
        // document's file name.
        kr::Reference<DocumentKey> key =
            target == document->getDocumentId().getUuid() && document->getSelfKey()
                ? kr::Reference<DocumentKey>(document->getSelfKey())
                : document->getDocumentKey(DocumentId(target, krString::IString()));
        if (binary)
            binary->pushDocumentKey(key.get());
    }
    reader->closeSubPacket();
}

bool DocumentType::writeGroupsAndInstances(IPFWriteInterface* writer, Document* document)
{
    if (!writer || !document)
        return false;
    kr::vector<Group*> groups;
    getGroupsToWrite(document, groups);
    for (Group* g : groups) {
        g->write(writer, true);
        if (!writeInstances(writer, g))
            return false;
    }
    return true;
}

bool DocumentType::writeInstances(IPFWriteInterface* writer, Group* group)
{
    kr::vector<Instance*> instances;
    group->getAllInstances(instances);
    for (Instance* i : instances)
        if (i && !i->isTransient())
            i->write(writer, true);
    return true;
}

// ---- revisions -----------------------------------------------------------------------

DocumentRevision::DocumentRevision(const krString::IString& appName, const krString::IString& buildId,
                                   uint64_t hiObjectId, int32_t softwareRev, int32_t fileSchemaRev,
                                   int32_t productionInfo)
    : m_appName(appName), m_buildId(buildId), m_hiObjectId(hiObjectId), m_softwareRev(softwareRev),
      m_fileSchemaRev(fileSchemaRev), m_productionInfo(productionInfo)
{
}

DocumentRevision::~DocumentRevision() = default;

int DocumentRevision::compareWithApp(int& result) const
{
    const int32_t s = Application::getSoftwareRev();
    const int32_t f = Application::getFileSchemaRev();
    if (s == m_softwareRev && f == m_fileSchemaRev)
        result = 0;
    else if (s < m_softwareRev || f < m_fileSchemaRev)
        result = 1;
    else
        result = -1;
    return result;
}

bool DocumentRevision::isSameWithoutHiObjectId(const DocumentRevision& other) const
{
    return m_productionInfo == other.m_productionInfo && m_softwareRev == other.m_softwareRev &&
           m_fileSchemaRev == other.m_fileSchemaRev && m_appName == other.m_appName && m_buildId == other.m_buildId;
}

bool DocumentRevision::operator==(const DocumentRevision& other) const
{
    return m_hiObjectId == other.m_hiObjectId && isSameWithoutHiObjectId(other);
}

// ---- the revision's value type ----------------------------------------------------------

namespace {
DocumentRevisionType* g_documentRevisionType = nullptr;

}  // namespace

DocumentRevisionType::DocumentRevisionType(AddIn* addIn) : ValueType(krString::intern("DocumentRevision"), addIn) {}

DocumentRevisionType::~DocumentRevisionType()
{
    if (g_documentRevisionType == this)
        g_documentRevisionType = nullptr;
}

bool DocumentRevisionType::registerType(AddIn* addIn)
{
    TypeRegistry* registry = TypeRegistry::get();
    if (!registry)
        return false;
    if (Type* known = registry->getType("DocumentRevision")) {
        g_documentRevisionType = dynamic_cast<DocumentRevisionType*>(known);
        return g_documentRevisionType != nullptr;
    }
    DocumentRevisionType* t = new DocumentRevisionType(addIn);
    if (!registry->registerType(kr::Reference<Type>(t)))
        return false;
    g_documentRevisionType = t;
    return true;
}

DocumentRevisionType* DocumentRevisionType::type() { return g_documentRevisionType; }

void DocumentRevisionType::writeData(IPFWriteInterface* writer, const void* value) const
{
    PFBinWriteInterface* w = dynamic_cast<PFBinWriteInterface*>(writer);
    const DocumentRevision* revision = static_cast<const DocumentRevision*>(value);
    if (!w || !revision)
        return;
    w->startPacket(value, *this);
    w->writeIString(revision->getAppName());
    w->writeIString(revision->getBuildId());
    const uint64_t hi = revision->getHiObjectId();
    w->writeData(&hi, nullptr, pfKindUInt64);
    w->writeInt(revision->getSoftwareRev());
    w->writeInt(revision->getFileSchemaRev());
    w->writeInt(revision->getProductionInfo());
    w->endPacket();
}

void DocumentRevisionType::readData(IPFReadInterface* reader, void* valueOut) const
{
    if (!reader)
        return;
    krString::IString app, build;
    uint64_t hi = 0;
    int32_t software = 0, schema = 0, production = 0;
    reader->readData(&app, nullptr, pfKindString);
    reader->readData(&build, nullptr, pfKindString);
    reader->readData(&hi, nullptr, pfKindUInt64);
    reader->readData(&software, nullptr, pfKindInt);
    reader->readData(&schema, nullptr, pfKindInt);
    reader->readData(&production, nullptr, pfKindInt);
    kr::Reference<DocumentRevision> revision(new DocumentRevision(app, build, hi, software, schema, production));
    PFBinReadInterface* binary = dynamic_cast<PFBinReadInterface*>(reader);
    if (binary && binary->getPacketContext())
        binary->getPacketContext()->definePacketReference(revision.get());
    void** slot = static_cast<void**>(valueOut);
    if (slot && !*slot)
        *slot = revision.get();
    IPFReaderContext* context = reader->getReaderContext();
    if (!context)
        return;
    context->setFileRevision(revision.get());
    int result = 0;
    // Newer software's data cannot be read without losing what it added.
    if (revision->compareWithApp(result) == 1) {
        context->setStatus(ePFNewerSoftware);
        context->pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(ePFNewerSoftware, IPFErr::eStopped).get()));
        if (binary && binary->getPacketContext())
            binary->getPacketContext()->halt();
    }
}

bool DocumentRevisionType::isCompatibleVersion(IPFReadInterface* reader, bool check)
{
    IPFReaderContext* context = reader ? reader->getReaderContext() : nullptr;
    DocumentRevision* revision = context ? context->getFileRevision() : nullptr;
    if (!revision)
        return true;
    int result = 0;
    revision->compareWithApp(result);
    return check ? result != 1 : result != -1;
}

}  // namespace epKernel
