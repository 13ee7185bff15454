// How documents name each other: an identifier made of a UUID's text and
// the document's file name, and counted keys that bind to the open target.
#pragma once

#include "Base/OS/SysInfo.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class Instance;

class DOCFRAME_API DocumentId {
public:
    // The nil UUID with an empty file part: not valid.
    DocumentId();
    DocumentId(const krOS::Uuid& uuid, const krString::IString& filePart);
    // From a stored text; one not of the form "uuid|file" has a nil UUID.
    explicit DocumentId(const krString::IString& text) : m_text(text) {}

    krOS::Uuid getUuid() const;
    krString::IString getUuidAsString() const;
    krString::IString getFilename() const;
    const krString::IString& asString() const { return m_text; }
    bool valid() const { return getUuid().valid(); }
    // The whole texts: one UUID with two file parts makes two identifiers.
    bool operator==(const DocumentId& other) const { return m_text == other.m_text; }
    bool operator!=(const DocumentId& other) const { return !(*this == other); }
    operator krString::IString() const { return m_text; }

private:
    krString::IString m_text;
};

class DOCFRAME_API DocumentKey : public epSupport::ReferenceCount {
public:
    DocumentKey(const DocumentKey& other);
    bool isUnused() const { return m_bindCount == 0; }
    const DocumentId& getId() const { return m_id; }
    // The owner for its self key, otherwise the bound document or null.
    Document* isBound() const;
    Document* getOwner() const { return m_owner; }
    int getBindCount() const { return m_bindCount; }

    Document* bindDocument(Instance* instance);
    void unbindDocument(Instance* instance);
    void modifyByDocument(Document* document);

private:
    friend class Document;
    DocumentKey(const DocumentId& id, Document* owner);
    DocumentKey(Document* target, Document* owner);
    ~DocumentKey() override;

    Document* m_owner;
    DocumentId m_id;
    kr::Reference<Document> m_bound;
    int m_bindCount;
};

}  // namespace epKernel
