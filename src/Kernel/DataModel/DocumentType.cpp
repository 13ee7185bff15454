#include "Kernel/DataModel/DocumentType.h"

#include <algorithm>

#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

DocumentType::DocumentType(const krString::ConstantCString& typeName, AddIn* addIn,
                           const krString::ConstantCString& baseTypeName, ICreator* creator)
    : EntityType(typeName, addIn, baseTypeName, creator)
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

}  // namespace epKernel
