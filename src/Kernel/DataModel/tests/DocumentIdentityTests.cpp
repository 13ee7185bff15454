// Document identifiers, self keys, keys to other documents and binding.
#include <gtest/gtest.h>

#include <unordered_set>

#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"

using namespace epKernel;

namespace {

// Opens the identifier setter to the tests. The constructors give two starting states: the default
// one makes a document with a valid identity, the one taking an IPFContext a document that has
// none yet.
class IdentityDocument : public Document {
public:
    IdentityDocument() = default;
    explicit IdentityDocument(IPFContext& c) : Document(c) {}
    using Document::setDocumentId;
};

krOS::Uuid freshUuid()
{
    krOS::Uuid u;
    u.generate();
    return u;
}

krString::IString wide(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

}  // namespace

TEST(DocumentIdentity, IdentifierTextsAndParts)
{
    const DocumentId nil;
    // The text is four groups of eight digits joined by three dashes, 35 characters, then a bar
    // and the filename, which is empty here.
    EXPECT_EQ(std::string(nil.asString().asUTF8()), "00000000-00000000-00000000-00000000|");
    EXPECT_FALSE(nil.valid());
    EXPECT_EQ(nil.getFilename().length(), 0u);

    // Text of another form is accepted and yields an invalid uuid and empty parts.
    const DocumentId odd(wide("abc"));
    EXPECT_FALSE(odd.getUuid().valid());
    EXPECT_EQ(odd.getUuidAsString().length(), 0u);
    EXPECT_EQ(odd.getFilename().length(), 0u);

    const krOS::Uuid u = freshUuid();
    const DocumentId named(u, wide("/docs/a.ils"));
    EXPECT_TRUE(named.valid());
    EXPECT_EQ(named.getUuid(), u);
    EXPECT_EQ(named.getUuidAsString().length(), 35u);
    EXPECT_EQ(std::string(named.getFilename().asUTF8()), "/docs/a.ils");
    const DocumentId unnamed(u, krString::IString());
    EXPECT_EQ(unnamed.getFilename().length(), 0u);
    EXPECT_NE(named, unnamed);
    EXPECT_EQ(DocumentId(named.asString()), named);
}

TEST(DocumentIdentity, ANewDocumentKeepsItsIdentityAReadOneTakesItOnce)
{
    kerneltest::kernelAddIn();
    kr::Reference<IdentityDocument> fresh(new IdentityDocument());
    const DocumentId original = fresh->getDocumentId();
    EXPECT_TRUE(original.valid());
    EXPECT_FALSE(fresh->setDocumentId(DocumentId(freshUuid(), krString::IString())));
    EXPECT_EQ(fresh->getDocumentId(), original);

    IPFContext context;
    kr::Reference<IdentityDocument> read(new IdentityDocument(context));
    // Asking for the identity before it is set must not use up the single assignment: the first
    // setDocumentId below succeeds, and the second is refused and changes nothing.
    EXPECT_FALSE(read->getDocumentId().valid());  // made on first use, invalid
    const DocumentId stored(freshUuid(), wide("b.ils"));
    EXPECT_TRUE(read->setDocumentId(stored));
    EXPECT_EQ(read->getDocumentId(), stored);
    EXPECT_FALSE(read->setDocumentId(DocumentId(freshUuid(), wide("c.ils"))));
    EXPECT_EQ(read->getDocumentId(), stored);
}

TEST(DocumentIdentity, KeysAreMadeOnceAndFoundByWholeIdentifier)
{
    kerneltest::kernelAddIn();
    kr::Reference<IdentityDocument> doc(new IdentityDocument());
    std::unordered_set<Document*> referenced;
    EXPECT_EQ(doc->getReferenced(referenced), 1);  // itself, through its self key
    EXPECT_EQ(doc->getSelfKey()->isBound(), doc.get());

    const krOS::Uuid u = freshUuid();
    const DocumentId a(u, wide("a.ils"));
    kr::Reference<DocumentKey> k1 = doc->getDocumentKey(a);
    kr::Reference<DocumentKey> k2 = doc->getDocumentKey(a);
    EXPECT_EQ(k1.get(), k2.get());
    // The two calls above added one key between them; the other entry is the document's self key.
    EXPECT_EQ(doc->getReferencedDocs().size(), 2u);
    // The uuid matches a key in the set but the filename differs, and that is enough for no match.
    EXPECT_EQ(doc->hasReferenceTo(DocumentId(u, wide("other.ils"))), nullptr);
    EXPECT_EQ(doc->hasReferenceTo(a), k1.get());
    // A released key leaves the set.
    k1 = kr::Reference<DocumentKey>();
    // k1 and k2 hold the same key, so it goes when the second reference does, leaving the self
    // key.
    k2 = kr::Reference<DocumentKey>();
    EXPECT_EQ(doc->getReferencedDocs().size(), 1u);
}

TEST(DocumentIdentity, BindingCountsAndReleasesTheTarget)
{
    kerneltest::kernelAddIn();
    kr::Reference<IdentityDocument> owner(new IdentityDocument());
    kr::Reference<IdentityDocument> target(new IdentityDocument());

    // A target that is not open binds to nothing.
    kr::Reference<DocumentKey> closed = owner->getDocumentKey(DocumentId(freshUuid(), wide("gone.ils")));
    EXPECT_EQ(closed->bindDocument(nullptr), nullptr);
    EXPECT_TRUE(closed->isUnused());

    kr::Reference<DocumentKey> key = owner->getDocumentKey(target.get());
    EXPECT_EQ(owner->getDocumentKey(target.get()).get(), key.get());
    // The key answers its target before bindDocument has been called on it. After that, binds are
    // counted: two binds and one unbind leave 1 and the target stays, and the second unbind lets
    // it go.
    EXPECT_EQ(key->isBound(), target.get());
    EXPECT_EQ(key->bindDocument(nullptr), target.get());
    EXPECT_EQ(key->bindDocument(nullptr), target.get());
    key->unbindDocument(nullptr);
    EXPECT_EQ(key->getBindCount(), 1);
    EXPECT_EQ(key->isBound(), target.get());
    std::unordered_set<Document*> by;
    EXPECT_EQ(target->getReferencedBy(by), 1);
    key->unbindDocument(nullptr);
    EXPECT_EQ(key->isBound(), nullptr);
    // The set is passed again without being cleared, and the answer is still 0, not a leftover 1.
    EXPECT_EQ(target->getReferencedBy(by), 0);

    // A key outlives its owner and no longer counts as a self key.
    kr::Reference<DocumentKey> self(owner->getSelfKey());
    owner = kr::Reference<IdentityDocument>();
    EXPECT_EQ(self->getOwner(), nullptr);
    EXPECT_EQ(self->isBound(), nullptr);
    EXPECT_EQ(key->getOwner(), nullptr);
}
