#include "Kernel/DataModel/DocumentIdentity.h"

#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epKernel {

namespace {

const krwchar kIdSeparator = u'|';

krString::IString uuidText(const krOS::Uuid& uuid)
{
    return krString::IString(uuid.asString(), krString::UTF8Encoding);
}

}  // namespace

// ---- identifier ------------------------------------------------------------------

DocumentId::DocumentId() : DocumentId(krOS::Uuid(), krString::IString()) {}

DocumentId::DocumentId(const krOS::Uuid& uuid, const krString::IString& filePart) : m_text(uuidText(uuid))
{
    m_text.append(kIdSeparator);
    m_text.append(filePart);
}

krOS::Uuid DocumentId::getUuid() const
{
    const unsigned bar = m_text.find(kIdSeparator);
    if (bar == krString::IString::npos)
        return krOS::Uuid();
    return krOS::Uuid(krString::CString(m_text.substr(0, bar).asMultibyte()));
}

krString::IString DocumentId::getUuidAsString() const
{
    const unsigned bar = m_text.find(kIdSeparator);
    return bar == krString::IString::npos ? krString::IString() : m_text.substr(0, bar);
}

krString::IString DocumentId::getFilename() const
{
    const unsigned bar = m_text.find(kIdSeparator);
    if (bar == krString::IString::npos || bar + 1 >= m_text.length())
        return krString::IString();
    return m_text.substr(bar + 1);
}

// ---- key -----------------------------------------------------------------------------

DocumentKey::DocumentKey(const DocumentId& id, Document* owner) : m_owner(owner), m_id(id), m_bindCount(0) {}

DocumentKey::DocumentKey(Document* target, Document* owner) : m_owner(owner), m_bindCount(0)
{
    if (target) {
        m_id = target->getDocumentId();
        if (target != owner)
            m_bound = kr::Reference<Document>(target);
    }
}

DocumentKey::DocumentKey(const DocumentKey& other)
    : epSupport::ReferenceCount(other), m_owner(other.m_owner), m_id(other.m_id), m_bound(other.m_bound),
      m_bindCount(other.m_bindCount)
{
}

DocumentKey::~DocumentKey()
{
    if (m_owner)
        m_owner->releaseDocumentKey(this);
    m_bound = kr::Reference<Document>();
}

Document* DocumentKey::isBound() const
{
    if (m_owner && m_owner->getSelfKey() == this)
        return m_owner;
    return m_bound.get();
}

Document* DocumentKey::bindDocument(Instance*)
{
    if (m_owner && m_owner->getSelfKey() == this)
        return m_owner;
    if (m_bound.isNull())
        if (Application* app = Application::getApp())
            m_bound = kr::Reference<Document>(app->getDocument(m_id));
    if (!m_bound.isNull()) {
        ++m_bindCount;
        m_bound->addReferenceFrom(m_owner);
    }
    return m_bound.get();
}

void DocumentKey::unbindDocument(Instance*)
{
    if (m_bound.isNull())
        return;
    if (m_bindCount > 0 && --m_bindCount == 0) {
        m_bound->removeReferenceFrom(m_owner);
        m_bound = kr::Reference<Document>();
    }
}

void DocumentKey::modifyByDocument(Document* document)
{
    if (document && document == m_bound.get() && document->getDocumentId().valid())
        m_id = document->getDocumentId();
}

// ---- the document's side ---------------------------------------------------------------

kr::Reference<DocumentKey> Document::makeSelfKey(const DocumentId& id)
{
    kr::Reference<DocumentKey> key(new DocumentKey(id, this));
    m_referenced.insert(key.get());
    return key;
}

const DocumentId& Document::getDocumentId() const
{
    if (m_selfKey.isNull())
        m_selfKey = const_cast<Document*>(this)->makeSelfKey(DocumentId());
    return m_selfKey->getId();
}

bool Document::setDocumentId(const DocumentId& id)
{
    if (!m_selfKey.isNull() && m_selfKey->getId().valid())
        return false;
    transact(1);
    if (!m_selfKey.isNull())
        m_selfKey->m_id = id;
    else
        m_selfKey = makeSelfKey(id);
    return id.valid();
}

DocumentKey* Document::hasReferenceTo(const DocumentId& id) const
{
    for (DocumentKey* key : m_referenced)
        if (key->getId() == id)
            return key;
    return nullptr;
}

kr::Reference<DocumentKey> Document::getDocumentKey(Document* target)
{
    if (!target)
        return kr::Reference<DocumentKey>();
    if (DocumentKey* key = hasReferenceTo(target->getDocumentId()))
        return kr::Reference<DocumentKey>(key);
    kr::Reference<DocumentKey> key(new DocumentKey(target, this));
    m_referenced.insert(key.get());
    return key;
}

kr::Reference<DocumentKey> Document::getDocumentKey(const DocumentId& id)
{
    if (DocumentKey* key = hasReferenceTo(id))
        return kr::Reference<DocumentKey>(key);
    kr::Reference<DocumentKey> key(new DocumentKey(id, this));
    m_referenced.insert(key.get());
    return key;
}

void Document::releaseDocumentKey(DocumentKey* key)
{
    m_referenced.erase(key);
}

int Document::getReferenced(std::unordered_set<Document*>& out) const
{
    getDocumentId();
    out.clear();
    for (DocumentKey* key : m_referenced)
        if (Document* d = key->isBound())
            out.insert(d);
    return static_cast<int>(out.size());
}

int Document::getReferencedBy(std::unordered_set<Document*>& out) const
{
    out = m_referencing;
    return static_cast<int>(out.size());
}

void Document::addReferenceFrom(Document* document)
{
    if (document)
        m_referencing.insert(document);
}

void Document::removeReferenceFrom(Document* document)
{
    if (document)
        m_referencing.erase(document);
}

void Document::onFilenameChanged()
{
    if (m_selfKey.isNull())
        return;
    const krString::IString name = getFilename();
    const DocumentId old = m_selfKey->getId();
    if (old.getFilename() == name || !old.valid())
        return;
    DocumentId renamed(old.getUuid(), name);
    // Two documents made from one file (copies of a default document, both
    // untitled) would otherwise share an identity, and every key naming
    // one would bind the other.
    Application* app = Application::getApp();
    Document* holder = app ? app->getDocument(renamed) : nullptr;
    if (holder && holder != this) {
        krOS::Uuid fresh;
        if (fresh.generate())
            renamed = DocumentId(fresh, name);
    }
    for (Document* d : m_referencing)
        if (DocumentKey* key = d->hasReferenceTo(old))
            key->m_id = renamed;
    m_selfKey->m_id = renamed;
}

}  // namespace epKernel
