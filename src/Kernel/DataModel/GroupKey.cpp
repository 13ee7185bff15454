/*
 * Turns a stored reference into a live group in two steps: the document key yields a document, and
 * findIn picks the group inside it. The lookup that only asks and the one that binds share findIn,
 * so both read a key in the same way. Without a document key, or without a document behind it, the
 * result is null. The override type at the end keeps a counted reference to its target group,
 * while its two map pointers are plain copies it does not own.
 */
#include "Kernel/DataModel/GroupKey.h"

#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"

namespace epKernel {

void GroupKey::cache(const GroupKey& other)
{
    // Copied field by field because this class's assignment operator changes nothing: writing
    // *this = other here would leave the copy empty.
    m_documentKey = other.m_documentKey;
    m_groupId = other.m_groupId;
    m_name = other.m_name;
}

void GroupKey::setKey(kr::Reference<DocumentKey> key, uint64_t groupId)
{
    m_documentKey = key;
    m_groupId = groupId;
}

void GroupKey::setKey(kr::Reference<DocumentKey> key, const krString::DynamicIString& name)
{
    m_documentKey = key;
    m_name = name;
}

DocumentId GroupKey::getDocumentId() const
{
    return m_documentKey ? m_documentKey->getId() : DocumentId();
}

Document* GroupKey::isDocumentBound() const
{
    return m_documentKey ? m_documentKey->isBound() : nullptr;
}

Group* GroupKey::findIn(Document* document) const
{
    if (!document)
        return nullptr;
    // A name wins over an identifier; neither names the default group.
    if (!m_name.isNull() && !m_name.str().isEmpty())
        return document->getGroup(EntityKey(m_name));
    if (m_groupId != 0)
        return document->getGroup(EntityKey(m_groupId));
    return document->getDefaultGroup();
}

Group* GroupKey::getGroupIfBound() const
{
    // Despite its name, isDocumentBound returns the document itself or null, and findIn turns that
    // null into no group.
    return findIn(isDocumentBound());
}

Group* GroupKey::bindInstance(Instance* instance)
{
    if (!m_documentKey)
        return nullptr;
    return findIn(m_documentKey->bindDocument(instance));
}

void GroupKey::unbindInstance(Instance* instance)
{
    if (m_documentKey)
        m_documentKey->unbindDocument(instance);
}

void GroupKey::txnBindInstance(Instance* instance)
{
    if (m_documentKey)
        m_documentKey->bindDocument(instance);
}

void GroupKey::modifyDocumentKey(Document* document)
{
    // A document other than the one this key is bound to leaves the key untouched.
    if (m_documentKey && document && document == m_documentKey->isBound())
        m_documentKey->modifyByDocument(document);
}

void GroupKey::handleEntityId(TransactedObjectVisitor& visitor)
{
    // Identifier 0 stands for the default group and not for a numbered one, so the visitor is not
    // offered it.
    if (m_groupId != 0)
        visitor.apply(static_cast<const void*>(&m_groupId));
}

bool GroupKey::operator==(const GroupKey& other) const
{
    return getDocumentId().asString() == other.getDocumentId().asString() && m_groupId == other.m_groupId;
}

// ---- overrides -----------------------------------------------------------------------------

GroupOverride::GroupOverride(Group* target, EntityOverrides* entities, InstanceOverrides* instances)
    : m_target(target), m_instanceOverrides(instances), m_entityOverrides(entities)
{
    if (m_target)
        m_target->ref();
}

GroupOverride::GroupOverride(const GroupOverride& other)
    : epSupport::ReferenceCount(other), m_target(other.m_target), m_instanceOverrides(other.m_instanceOverrides),
      m_entityOverrides(other.m_entityOverrides)
{
    if (m_target)
        m_target->ref();
}

GroupOverride& GroupOverride::operator=(const GroupOverride& other)
{
    // The new target is referenced before the old one is released. On self-assignment both are the
    // same group, and releasing first could destroy it when this override holds the last
    // reference.
    if (other.m_target)
        other.m_target->ref();
    if (m_target)
        m_target->unref();
    m_target = other.m_target;
    m_instanceOverrides = other.m_instanceOverrides;
    m_entityOverrides = other.m_entityOverrides;
    return *this;
}

GroupOverride::~GroupOverride()
{
    if (m_target)
        m_target->unref();
}

kr::Reference<GroupOverride> GroupOverride::create(Group* target)
{
    return kr::Reference<GroupOverride>(new GroupOverride(target, nullptr, nullptr));
}

}  // namespace epKernel
