// Revisions of the writing software against the application's, and what a
// kind of document shows of itself.
#include <gtest/gtest.h>

#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epKernel;

namespace {

// Builds a revision whose software and schema numbers vary and whose other values are fixed, so
// two results differ just in what the caller passes. hi is the part of the identity that equality
// looks at and isSameWithoutHiObjectId ignores.
kr::Reference<DocumentRevision> revision(int32_t software, int32_t schema, uint64_t hi = 0)
{
    return kr::Reference<DocumentRevision>(new DocumentRevision(krString::IString(u"app"), krString::IString(u"b"), hi,
                                                                software, schema, 0x22000001));
}

}  // namespace

TEST(DocumentRevision, ComparedWithTheApplication)
{
    const struct {
        int32_t software, schema;
        // The schema is compared first and the software number breaks a tie. The application
        // stands at 8/7 here, so 7/8 is newer (1) in spite of its lower software number, and 8/6
        // is older (-1).
        int expected;
    } cases[] = {{8, 7, 0}, {9, 7, 1}, {8, 6, -1}, {8, 8, 1}, {7, 8, 1}, {7, 7, -1}};
    for (const auto& c : cases) {
        // 5 is no possible outcome, so the check below fails if compareWithApp returns its value
        // without also writing the parameter.
        int result = 5;
        EXPECT_EQ(revision(c.software, c.schema)->compareWithApp(result), c.expected) << c.software << "/" << c.schema;
        EXPECT_EQ(result, c.expected);
    }
}

TEST(DocumentRevision, ProductionInfoAndEquality)
{
    kr::Reference<DocumentRevision> a = revision(8, 7, 10);
    // 0x22000001 is split by bits: the top hex digit gives 2, the next one 2 and the low end 1.
    EXPECT_EQ(a->getBuildCat(), 2);
    EXPECT_EQ(a->getCatQualifier(), 2);
    EXPECT_EQ(a->getBuildSequence(), 1);
    EXPECT_EQ(Application::getCategory_Qualifier_Sequence(), 0x22000001);
    kr::Reference<DocumentRevision> b = revision(8, 7, 11);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(a->isSameWithoutHiObjectId(*b));
    b->setHiObjectId(10);
    EXPECT_EQ(*a, *b);
    // The top digit F is read as a signed four-bit number, which makes it -1 and not 15.
    kr::Reference<DocumentRevision> negative(new DocumentRevision(krString::IString(), krString::IString(), 0, 0, 0,
                                                                  static_cast<int32_t>(0xF0000000u)));
    EXPECT_EQ(negative->getBuildCat(), -1);
}

TEST(DocumentType, AttributesByName)
{
    kr::Reference<DocumentType> t = DocumentType::create(krString::intern("test.RevisionDoc"), nullptr);
    AttributeMap attributes;
    attributes[krString::intern("guid")] = krString::intern(krString::IString(u"{1234}"));
    attributes[krString::intern("extension")] = krString::intern(krString::IString(u".tdoc"));
    attributes[krString::intern("version")] = krString::intern(krString::IString(u"9"));
    t->setAttributes(attributes);
    EXPECT_STREQ(t->getGUID().asChar(), "{1234}");
    krString::ConstantIString value;
    ASSERT_TRUE(t->getAttribute(krString::intern("guid"), value));
    EXPECT_STREQ(value.str().asUTF8(), "{1234}");
    // setAttributes accepts a map with this name in it, but the type does not give it back as an
    // attribute.
    EXPECT_FALSE(t->getAttribute(krString::intern("version"), value));
    kr::Reference<DocumentType> copy = DocumentType::create(krString::intern("test.RevisionDoc2"), nullptr);
    copy->copyFrom(*t);
    EXPECT_STREQ(copy->getDocumentExtension().asUTF8(), ".tdoc");
    EXPECT_STREQ(t->getTypeName(), "DocumentType");
}
