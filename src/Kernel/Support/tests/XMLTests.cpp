/*
 * Checks the XML wrapper over libxml2: loading from file and memory, reading and building nodes,
 * saving, and routing parser errors. Text goes in and comes out as UTF-8 while the library holds
 * it as IString, so u8 and text convert at the borders. Documents are held by reference, and an
 * XMLNode is a light handle on a node of the libxml2 tree. The error handler is shared and works
 * only while somebody holds a reference to it, so tests that expect errors keep one in a local
 * variable.
 */
#include <gtest/gtest.h>

#include <string>

#include <libxml/entities.h>
#include <libxml/tree.h>

#include "Kernel/Support/XML.h"
#include "SupportTestUtil.h"

using epSupport::XMLDocument;
using epSupport::XMLErrHandlerObject;
using epSupport::XMLNode;
using epSupport::XMLUtility;
using krString::IString;

namespace {

IString u8(const char* s)
{
    return IString(s, krString::UTF8Encoding);
}

std::string text(const IString& s)
{
    return s.asUTF8();
}

}  // namespace

TEST(XMLRead, MissingOrMalformedFilesGiveNull)
{
    supporttest::TempDir dir;
    // Has to be a named variable: the handler goes away with its last reference, and a discarded
    // result would be gone before the first load.
    auto quiet = XMLErrHandlerObject::create(nullptr, [](void*, int32_t, const char*, const char*, int32_t) {
        return true;
    });
    EXPECT_TRUE(XMLDocument::load(u8(dir.file("missing.xml").c_str())).isNull());
    supporttest::writeFile(dir.file("bad.xml"), "<a><b></a>");
    EXPECT_TRUE(XMLDocument::load(u8(dir.file("bad.xml").c_str())).isNull());
    EXPECT_TRUE(XMLDocument::loadXMLData(u8("<unclosed")).isNull());
}

TEST(XMLRead, ElementsAttributesAndChildren)
{
    supporttest::TempDir dir;
    supporttest::writeFile(dir.file("c.xml"),
                           "<?xml version=\"1.0\"?>\n"
                           "<config name=\"main\" size=\"3\">text<item id=\"1\"/><!-- c -->more"
                           "<other/><item id=\"2\" v=\"a&amp;b\"/></config>");
    kr::Reference<XMLDocument> doc = XMLDocument::load(u8(dir.file("c.xml").c_str()));
    ASSERT_FALSE(doc.isNull());
    XMLNode root = doc->getRootNode();
    EXPECT_EQ(text(root.getName()), "config");
    EXPECT_EQ(text(root.getProperty(u8("name"))), "main");
    EXPECT_EQ(text(root.getProperty(u8("absent"))), "");

    kr::vector<XMLNode> children = root.getChildren();
    // Only elements are listed; the two pieces of text and the comment between them are passed
    // over.
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(text(children[0].getName()), "item");
    EXPECT_EQ(text(children[1].getName()), "other");
    // With several children of one name the first in document order is returned.
    EXPECT_EQ(text(root.getChild(u8("item")).getProperty(u8("id"))), "1");
    EXPECT_TRUE(root.getChild(u8("none")).isNull());
    kr::vector<XMLNode> items = root.findChildren(u8("item"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(text(items[1].getProperty(u8("v"))), "a&b");

    kr::vector<IString> names, values;
    names.append(u8("x"));
    names.append(u8("y"));
    values.append(u8("1"));
    values.append(u8("2"));
    EXPECT_EQ(root.getProperties(names, values), 4);  // the total, not the count added
    // The lists are added to, not replaced: x and y keep places 0 and 1, and the attributes name
    // and size follow at 2 and 3.
    EXPECT_EQ(text(names[3]), "size");
    EXPECT_EQ(text(values[3]), "3");
    kr::vector<IString> only;
    EXPECT_EQ(items[1].getPropertyNames(only), 2);
    EXPECT_EQ(text(only[1]), "v");

    // A default node wraps nothing. Reading it gives empty results rather than a crash, and
    // getProperties returns 0 even though the lists already hold four entries.
    XMLNode null;
    EXPECT_EQ(null.getChildren().size(), 0);
    EXPECT_EQ(null.getProperties(names, values), 0);
    EXPECT_EQ(text(null.getProperty(u8("x"))), "");
}

TEST(XMLRead, NonAsciiRoundTripsAsUtf8)
{
    const char* src = "<r n\xc3\xa4me=\"gr\xc3\xbc\xc3\x9f\" k=\"\xe2\x82\xac\xf0\x9f\x98\x80\">\xc3\xa9t\xc3\xa9</r>";
    kr::Reference<XMLDocument> doc = XMLDocument::loadXMLData(u8(src));
    ASSERT_FALSE(doc.isNull());
    XMLNode root = doc->getRootNode();
    kr::vector<IString> names;
    root.getPropertyNames(names);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(text(names[0]), "n\xc3\xa4me");
    // The name read back finds the attribute.
    EXPECT_EQ(text(root.getProperty(names[0])), "gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(text(root.getProperty(u8("k"))), "\xe2\x82\xac\xf0\x9f\x98\x80");
    IString dumped;
    EXPECT_GT(root.dump(dumped), 0);
    // The dump has the same bytes as the source, so the characters are written as UTF-8 and not as
    // numeric references.
    EXPECT_EQ(text(dumped), src);
}

// Short ASCII text is widened directly and everything else decoded: names
// and values on either side of that split, and at its length limit, read
// back whole, with their length in UTF-16 units.
TEST(XMLRead, NamesAndValuesOfEveryLengthAndScript)
{
    struct Case {
        std::string text;
        unsigned units;
    };
    const std::string e = "\xc3\xa9", smile = "\xf0\x9f\x98\x80";
    // Lengths count UTF-16 units, not bytes: the two-byte e is 1 unit and the four-byte smile is a
    // pair, so h plus smile gives 3.
    const Case cases[] = {
        {"a", 1},
        {std::string(127, 'a'), 127},
        {std::string(128, 'b'), 128},
        {std::string(129, 'c'), 129},
        {std::string(300, 'd'), 300},
        {e, 1},
        {std::string(127, 'f') + e, 128},
        {std::string(128, 'g') + e, 129},
        {"h" + smile, 3},
        {e + std::string(200, 'i'), 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text serves as element name, attribute name and value, so one document covers
        // all three; z adds the value of length zero.
        const std::string doc = "<" + c.text + " " + c.text + "=\"" + c.text + "\" z=\"\"/>";
        kr::Reference<XMLDocument> d = XMLDocument::loadXMLData(u8(doc.c_str()));
        ASSERT_FALSE(d.isNull());
        XMLNode root = d->getRootNode();
        EXPECT_EQ(text(root.getName()), c.text);
        EXPECT_EQ(root.getName().length(), c.units);
        EXPECT_EQ(text(root.getProperty(u8(c.text.c_str()))), c.text);

        kr::vector<IString> names, values;
        ASSERT_EQ(root.getProperties(names, values), 2);
        EXPECT_EQ(text(names[0]), c.text);
        EXPECT_EQ(values[0].length(), c.units);
        EXPECT_EQ(text(values[0]), c.text);
        EXPECT_EQ(text(names[1]), "z");
        EXPECT_TRUE(values[1].isEmpty());
        kr::vector<IString> only;
        ASSERT_EQ(root.getPropertyNames(only), 2);
        EXPECT_EQ(only[0].length(), c.units);
        EXPECT_EQ(text(only[0]), c.text);
    }
}

TEST(XMLRead, ExternalEntitiesAreNeverLoaded)
{
    supporttest::TempDir dir;
    supporttest::writeFile(dir.file("secret.txt"), "SECRET");
    // Two external entities, one a local file and one a network address, stand beside an internal
    // one that must go on working.
    const std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n"
                            "<!ENTITY file SYSTEM \"file://" + dir.file("secret.txt") + "\">\n"
                            "<!ENTITY net SYSTEM \"http://127.0.0.1:9/x\">\n"
                            "<!ENTITY in \"inner\">\n"
                            "]>\n<r a=\"&in;!\">&file;&net;&in;</r>";
    supporttest::writeFile(dir.file("x.xml"), doc);
    auto quiet = XMLErrHandlerObject::create(nullptr, [](void*, int32_t, const char*, const char*, int32_t) {
        return true;
    });
    // Runs once from memory and once from the file, since each route must refuse external
    // entities.
    for (int viaFile = 0; viaFile < 2; ++viaFile) {
        kr::Reference<XMLDocument> d = viaFile ? XMLDocument::load(u8(dir.file("x.xml").c_str()))
                                               : XMLDocument::loadXMLData(u8(doc.c_str()));
        // References to unread entities do not make the document fail; it loads without their
        // text.
        ASSERT_FALSE(d.isNull());
        IString dumped;
        d->getRootNode().dump(dumped);
        EXPECT_EQ(text(dumped).find("SECRET"), std::string::npos) << text(dumped);
        // The external entities stay unread: no content, no children.
        xmlDoc* raw = d->getRootNode().getNode()->doc;
        // The declarations are still known to the document, so finding the entity and seeing it
        // empty shows it was declared but never fetched.
        for (const char* name : {"file", "net"}) {
            xmlEntity* ent = xmlGetDocEntity(raw, reinterpret_cast<const xmlChar*>(name));
            ASSERT_NE(ent, nullptr);
            EXPECT_EQ(ent->children, nullptr) << name;
            EXPECT_EQ(ent->content, nullptr) << name;
        }
        EXPECT_EQ(text(d->getRootNode().getProperty(u8("a"))), "inner!");
        // Listing the attributes expands them the same way.
        kr::vector<IString> names, values;
        ASSERT_EQ(d->getRootNode().getProperties(names, values), 1);
        EXPECT_EQ(text(names[0]), "a");
        EXPECT_EQ(text(values[0]), "inner!");
    }
}

TEST(XMLRead, EntityExpansionStaysBounded)
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"ha\">\n";
    // Each entity names the one before it four times, so the text grows fourfold per level: e1 is
    // 8 bytes, e2 is 32, and e12 is 2 * 4^12 = 33,554,432.
    for (int i = 1; i <= 12; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) +
               ";&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";\">\n";
    doc += "]>\n<r a=\"&e12;\">&e12;</r>";
    auto quiet = XMLErrHandlerObject::create(nullptr, [](void*, int32_t, const char*, const char*, int32_t) {
        return true;
    });
    // 4^12 * 2 bytes would be 33 MB of text; either the parser refuses it or
    // the attribute reads back cut short.
    kr::Reference<XMLDocument> d = XMLDocument::loadXMLData(u8(doc.c_str()));
    // A null document means the parser itself refused the text, which is accepted as well.
    if (!d.isNull()) {
        EXPECT_LE(d->getRootNode().getProperty(u8("a")).length(), 8u * 1024 * 1024 + 2);
    }
}

TEST(XMLRead, BuildDumpAndSave)
{
    supporttest::TempDir dir;
    kr::Reference<XMLDocument> doc = XMLDocument::loadXMLData(u8("<root/>"));
    ASSERT_FALSE(doc.isNull());
    XMLNode root = doc->getRootNode();
    // The flag picks the kind of node: false makes an element with this name, true makes a text
    // node with this content.
    XMLNode child(u8("child"), false);
    child.addAttribute(u8("k\xc3\xa9y"), u8("v\xc3\xa4l"));
    XMLNode words(u8("a < b"), true);
    child.appendChild(&words);
    root.appendChild(&child);
    EXPECT_TRUE(words.isBlank() == false);
    IString out;
    EXPECT_GT(XMLUtility::dumpNode(root.getNode(), out), 0);
    // The less-than sign in the text node is escaped on output. Nested elements are indented by
    // two spaces, but an element that holds text stays on one line, because added blanks would
    // become part of its content.
    EXPECT_EQ(text(out), "<root>\n  <child k\xc3\xa9y=\"v\xc3\xa4l\">a &lt; b</child>\n</root>");

    const std::string path = dir.file("saved.xml");
    EXPECT_TRUE(doc->save(u8(path.c_str())));
    kr::Reference<XMLDocument> back = XMLDocument::load(u8(path.c_str()));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(text(back->getRootNode().getChild(u8("child")).getProperty(u8("k\xc3\xa9y"))), "v\xc3\xa4l");
    // Missing folders are not created; save returns false.
    EXPECT_FALSE(doc->save(u8((dir.file("no/such/folder.xml")).c_str())));

    kr::Reference<XMLDocument> blanks = XMLDocument::loadXMLData(u8("<r>  <a/></r>"));
    // Blank text between tags is kept in the tree, so the first raw child of r is the two spaces
    // and not the element a. getChildren would skip it.
    XMLNode first(blanks->getRootNode().getNode()->children);
    EXPECT_TRUE(first.isBlank());
}

namespace {

// Filled in by recordA through the context pointer, so it has to outlive the handler it was given
// to.
struct Reports {
    int count = 0;
    int lastLine = 0;
    std::string lastMessage;
};

bool recordA(void* ctx, int32_t, const char* message, const char*, int32_t line)
{
    Reports* r = static_cast<Reports*>(ctx);
    ++r->count;
    r->lastLine = line;
    // A null message is stored as empty text, as a std::string can't be assigned from null.
    r->lastMessage = message ? message : "";
    return true;
}

// Fails the test when called, which shows that a second create() does not replace the callback.
bool recordB(void*, int32_t, const char*, const char*, int32_t)
{
    ADD_FAILURE() << "the second callback must not be installed";
    return true;
}

}  // namespace

TEST(XMLErrors, OneHandlerRoutesReportsWhileItLives)
{
    Reports reports;
    {
        kr::Reference<XMLErrHandlerObject> h = XMLErrHandlerObject::create(&reports, recordA);
        // While a handler lives, create() returns that same object and ignores the new context and
        // callback.
        kr::Reference<XMLErrHandlerObject> again = XMLErrHandlerObject::create(nullptr, recordB);
        EXPECT_EQ(h.get(), again.get());
        EXPECT_EQ(h->getCallBackFunc(), &recordA);
        EXPECT_EQ(XMLErrHandlerObject::get().get(), h.get());
        EXPECT_TRUE(XMLDocument::loadXMLData(u8("<a>\n<b></a>")).isNull());
        EXPECT_GE(reports.count, 1);
        // The second line holds the closing tag that does not match, so the line number is passed
        // on from the parser.
        EXPECT_EQ(reports.lastLine, 2);
    }
    // Leaving the block released both references, h and again; with the last one the handler
    // ended, and the count below must not move any more.
    EXPECT_TRUE(XMLErrHandlerObject::get().isNull());
    const int before = reports.count;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(XMLDocument::loadXMLData(u8("<a><b></a>")).isNull());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports.count, before);
    EXPECT_FALSE(err.empty());  // libxml2 reports on its own again
}
