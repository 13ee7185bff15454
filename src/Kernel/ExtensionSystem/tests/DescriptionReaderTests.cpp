// Add-in description files: points with schemas, extensions with items
// and presets, the order of the sections, and the errors of bad files.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/DescriptionReaders.h"
#include "Kernel/ExtensionSystem/ExtensionTree.h"
#include "Kernel/ExtensionSystem/Reader.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

using namespace epKernel;
using exttest::wide;

namespace desctest {

// Feeds small add-in description texts through the real parsing entry points and checks the tree,
// schemas and printed errors that result. Most texts are written to a temporary file, parsed on
// behalf of one shared add-in, and then judged by looking the points up in the application's
// registry. Registry and reader are singletons, so what one test registers or pushes is still
// there for the next. For that reason the tests that inspect a point each declare their own name
// under /Desc, and a few read a second text on top of a point made earlier.
Name dn(const char* text)
{
    return krString::intern(text);
}

AddIn& addIn()
{
    // Created once and never deleted, so a point that names this add-in as its owner can be asked
    // for it at any time in the run. The first test compares this very address with getAddIn().
    static AddIn* a = new AddIn("QuendrixQXD:Describer", nullptr, nullptr);
    return *a;
}

// Reads the text as a file through the reading entry point; the printed
// output is kept for inspection.
bool read(const std::string& body, std::string* printed = nullptr)
{
    exttest::TempDir dir;
    const std::string path = dir.file("test.addin");
    exttest::writeFile(path, body);
    // The capture starts after the file is written and ends right after the parse, so it holds
    // only what the reader printed. gtest allows one stdout capture at a time, so a caller must
    // not be capturing already when it calls read.
    testing::internal::CaptureStdout();
    bool ok = ReaderUtility::instance().parse(&addIn(), wide(path));
    // Fetched even when the caller passes no string, because this call is also what ends the
    // capture. Without it the next CaptureStdout would abort the run.
    std::string out = testing::internal::GetCapturedStdout();
    // The string is overwritten, not appended to, so one variable can serve several reads and
    // shows the last one only.
    if (printed)
        *printed = out;
    return ok;
}

AddInRegistry& registry()
{
    return Application::instance().getAddInRegistry();
}

// A point "/Desc/<name>" whose schema allows Brush (name, size, color
// with a default, optional note) and a nested Folder of Leaf items.
std::string pointDeclaration(const std::string& name)
{
    // The name goes into the XML unescaped, so it must not contain quotes or markup characters.
    // Attributes with neither a default nor optional="true" are the required ones, here size of
    // Brush and of Leaf. The Schema nested in Folder is what lets a Folder item hold items of its
    // own.
    return "<ExtensionPoint path=\"/Desc\" name=\"" + name +
           "\">"
           "<Schema name=\"S\">"
           "<ExtensionType name=\"Brush\"><Attribute name=\"name\"/><Attribute name=\"size\"/>"
           "<Attribute name=\"color\" default=\"red\"/><Attribute name=\"note\" optional=\"true\"/>"
           "<Attribute name=\"kind\" optional=\"TRUE\" default=\"\"/></ExtensionType>"
           "<ExtensionType name=\"Folder\"><Attribute name=\"label\" optional=\"true\"/>"
           "<Schema><ExtensionType name=\"Leaf\"><Attribute name=\"size\"/></ExtensionType></Schema></ExtensionType>"
           "</Schema></ExtensionPoint>";
}

}  // namespace desctest

using desctest::dn;

TEST(DescriptionFiles, ExtensionsAreReadAfterThePointsWhereverTheyStand)
{
    std::string printed;
    // The extensions stand before the point they extend. A single pass in document order would
    // look for /Desc/Order before it exists and fail, so a successful read shows that the points
    // are handled first. The unknown Ignored element among the points does not fail the read
    // either.
    ASSERT_TRUE(desctest::read("<AddIn>"
                               "<Extensions><Extension path=\"/Desc/Order\">"
                               "<Brush name=\"b1\" size=\"3\" tagToDupLabel=\"t\"/></Extension></Extensions>"
                               "<ExtensionPoints>" +
                                   desctest::pointDeclaration("Order") +
                                   "<Ignored/></ExtensionPoints>"
                                   "<ExtensionPoints><ExtensionPoint path=\"/Desc\" name=\"Second\"/></ExtensionPoints>"
                                   "</AddIn>",
                               &printed))
        << printed;
    // The look-up path is the declared path and name joined by a slash: "/Desc" and "Order" give
    // "/Desc/Order".
    ExtensionPoint* point = desctest::registry().getExtensionPoint("/Desc/Order");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getAddIn(), &desctest::addIn());
    EXPECT_EQ(desctest::registry().getExtensionPoint("/Desc/Second"), nullptr);  // second section ignored
    Extension* b1 = point->getExtension(dn("b1"));
    ASSERT_NE(b1, nullptr);
    EXPECT_TRUE(b1->isGeneric());
    krString::ConstantIString value;
    // Each case has a different source. size is written on the item, color is missing there and
    // comes from the schema default, and kind comes from its empty default. tag holds the value
    // that the item gives as tagToDupLabel.
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {{"size", "3"}, {"color", "red"}, {"tag", "t"}, {"kind", ""}};
    for (const Case& c : cases) {
        // The return value tells presence and the out-parameter holds the text. An attribute with
        // an empty value, such as kind, is therefore still found, while an absent one is not.
        EXPECT_TRUE(b1->getAttribute(dn(c.name), value)) << c.name;
        EXPECT_EQ(exttest::utf8(value.str()), c.value) << c.name;
    }
    // The value is kept under tag alone, not also under the name written in the file. note is
    // optional without a default, so leaving it out makes it absent, not empty.
    EXPECT_FALSE(b1->getAttribute(dn("tagToDupLabel"), value));
    EXPECT_FALSE(b1->getAttribute(dn("note"), value));
    // "optional" is exactly "true": "TRUE" with a default is a default.
    const AttributeTable* attrs = point->getSchema()->getAttributesFor(dn("Brush"));
    // The table is dereferenced below, so a missing type has to stop the test here.
    ASSERT_NE(attrs, nullptr);
    EXPECT_TRUE(attrs->at(dn("note"))->isOptional());
    EXPECT_FALSE(attrs->at(dn("kind"))->isOptional());
    EXPECT_TRUE(attrs->at(dn("kind"))->isDefault());
}

TEST(DescriptionFiles, NestedItemsSubPointsAndPresets)
{
    // One text covers several shapes: a Folder holding a Leaf and a Presets block, and a Brush
    // written inside another Brush. The Presets block has an attribute the schema does not know,
    // size2, and an element other than Preset, and neither fails the read.
    ASSERT_TRUE(desctest::read("<AddIn><ExtensionPoints>" + desctest::pointDeclaration("Nest") +
                               "</ExtensionPoints><Extensions><Extension path=\"/Desc/Nest\">"
                               "<Folder name=\"f\"><Leaf name=\"l1\" size=\"1\"/>"
                               "<Presets><Preset name=\"big\" size=\"9\" size2=\"8\"/><Other/></Presets></Folder>"
                               "<Brush name=\"b\" size=\"2\"><Brush name=\"beside\" size=\"4\"/></Brush>"
                               "</Extension></Extensions></AddIn>"));
    ExtensionPoint* point = desctest::registry().getExtensionPoint("/Desc/Nest");
    ASSERT_NE(point, nullptr);
    Extension* folder = point->getExtension(dn("f"));
    ASSERT_NE(folder, nullptr);
    // One tree node plays both parts: it carries the extension f of /Desc/Nest and is itself a
    // point for the items inside f. That is why the registry finds it by the path /Desc/Nest/f,
    // and why l1 is looked up there and not in Nest.
    ASSERT_NE(folder->getPathNode()->getAsExtensionPoint(), nullptr);
    EXPECT_NE(desctest::registry().getExtensionPoint("/Desc/Nest/f"), nullptr);
    EXPECT_NE(folder->getPathNode()->getAsExtensionPoint()->getExtension(dn("l1")), nullptr);
    // Children of a type that is not extendable stand beside it.
    EXPECT_NE(point->getExtension(dn("beside")), nullptr);
    // Leaf is accepted at the owning point too, through the nested schema.
    EXPECT_TRUE(point->isValidExtensionType(dn("Leaf")));
}

TEST(DescriptionFiles, SecondItemOfANameFillsTheFirst)
{
    // Both items are called b. The first gives size 1 and leaves color to its default, the second
    // gives size 2 and color blue, and the one extension ends with 2 and blue. A repeated name in
    // a file is thus no error, whereas addExtension on a point returns null for a name already
    // taken.
    ASSERT_TRUE(desctest::read("<AddIn><ExtensionPoints>" + desctest::pointDeclaration("Twice") +
                               "</ExtensionPoints><Extensions><Extension path=\"/Desc/Twice\">"
                               "<Brush name=\"b\" size=\"1\"/><Brush name=\"b\" size=\"2\" color=\"blue\"/>"
                               "</Extension></Extensions></AddIn>"));
    Extension* b = desctest::registry().getExtensionPoint("/Desc/Twice")->getExtension(dn("b"));
    krString::ConstantIString value;
    // Asserted, because value is shared by both look-ups and would be meaningless after a failed
    // one.
    ASSERT_TRUE(b->getAttribute(dn("size"), value));
    EXPECT_EQ(value.str(), wide("2"));
    ASSERT_TRUE(b->getAttribute(dn("color"), value));
    EXPECT_EQ(value.str(), wide("blue"));
}

TEST(DescriptionFiles, FaultsEndTheReadWithTheirError)
{
    // This read must succeed first. Without the point, the cases that extend /Desc/Faults would
    // stop at the unknown point and never reach the error they are about.
    ASSERT_TRUE(desctest::read("<AddIn><ExtensionPoints>" + desctest::pointDeclaration("Faults") +
                               "</ExtensionPoints></AddIn>"));
    // printedPart is searched for as a substring of the output. An empty one matches any output,
    // so that case checks only that the read fails.
    struct Case {
        const char* name;
        std::string body;
        const char* printedPart;
    } cases[] = {
        {"missing required attribute",
         "<Extensions><Extension path=\"/Desc/Faults\"><Brush name=\"Brush\"/></Extension></Extensions>",
         " register failed: 'Brush'"},
        {"type not in the schema",
         "<Extensions><Extension path=\"/Desc/Faults\"><Pen name=\"p\"/></Extension></Extensions>",
         "[ Extension Type ]\t\n Invalid: 'Pen'"},
        {"item without a name",
         "<Extensions><Extension path=\"/Desc/Faults\"><Brush size=\"1\"/></Extension></Extensions>",
         " Can not find the keyword(s): 'name'"},
        {"unknown point", "<Extensions><Extension path=\"/Desc/None\"/></Extensions>",
         " register failed: '/Desc/None'\t\n[ ExtensionPoint Object ]"},
        {"other element in Extensions", "<Extensions><Thing/></Extensions>",
         "Unknown keyword: 'Thing'\t\nHere is keyword(s) we expected: 'Extension' ."},
        {"point without a name", "<ExtensionPoints><ExtensionPoint path=\"/Desc\"/></ExtensionPoints>",
         "[ AddIn File : ExtensionPoint ] Can not find the keyword(s): 'name'"},
        {"type without attributes",
         "<ExtensionPoints><ExtensionPoint path=\"/Desc\" name=\"Empty\"><Schema><ExtensionType name=\"T\"/></Schema>"
         "</ExtensionPoint></ExtensionPoints>",
         ""},
        {"type without a name",
         "<ExtensionPoints><ExtensionPoint path=\"/Desc\" name=\"NoType\"><Schema><ExtensionType/></Schema>"
         "</ExtensionPoint></ExtensionPoints>",
         "[ AddIn File : ExtensionPoint : Schema : ExtensionType ] Can not find the keyword(s): 'name'"},
    };
    // The cases share one registry and run in order, each as a file of its own, so whatever a
    // failed read leaves behind is present for the cases after it.
    for (const Case& c : cases) {
        std::string printed;
        EXPECT_FALSE(desctest::read("<AddIn>" + c.body + "</AddIn>", &printed)) << c.name;
        EXPECT_NE(printed.find(c.printedPart), std::string::npos) << c.name << "\n" << printed;
        // A failed read has to leave the shared error stack empty, or its error would still be
        // there when the next file is read.
        EXPECT_TRUE(ReaderUtility::instance().getErrStack().empty());
    }
    // The extension registered before its attributes failed stays.
    EXPECT_NE(desctest::registry().getExtensionPoint("/Desc/Faults")->getExtension(dn("Brush")), nullptr);
}

TEST(DescriptionFiles, FilteredPathsAreSkippedOrRefused)
{
    // Nothing here takes the filter away again, so /Desc/Blocked stays blocked for later tests and
    // should not be reused. The point is never declared, yet the first read succeeds, while an
    // extension of the undeclared /Desc/None is an error in the test above. The filter therefore
    // decides before a missing point can count as a fault.
    addExtensionPathFilter("/Desc/Blocked");
    std::string printed;
    // An extension of a filtered point is skipped, and the read goes on.
    EXPECT_TRUE(desctest::read("<AddIn><Extensions><Extension path=\"/Desc/Blocked\"><X name=\"x\"/></Extension>"
                               "</Extensions></AddIn>",
                               &printed));
    // A filtered point ends the file without an error.
    EXPECT_FALSE(desctest::read("<AddIn><ExtensionPoints><ExtensionPoint path=\"/Desc\" name=\"Blocked\"/>"
                                "</ExtensionPoints></AddIn>",
                                &printed));
    // Since each read overwrites the string, this line was printed by the second read, the one
    // that declares the point.
    EXPECT_NE(printed.find("ExtensionPath '/Desc/Blocked' is filtered\n"), std::string::npos) << printed;
}

TEST(DescriptionFiles, SchemaSetsSharedTypesAndExistingPoints)
{
    // UsesSet refers to the set common before DeclaresSet declares it, DeclaresSet names width
    // both directly and in the set, and Shared has a schema attribute besides an attribute of its
    // own.
    ASSERT_TRUE(desctest::read(
        "<AddIn><ExtensionPoints><ExtensionPoint path=\"/Desc\" name=\"Sets\"><Schema>"
        "<ExtensionType name=\"UsesSet\"><AttributeSetRef name=\"common\"/><Attribute name=\"own\" optional=\"true\"/></ExtensionType>"
        "<ExtensionType name=\"DeclaresSet\"><Attribute name=\"width\" default=\"1\"/>"
        "<AttributeSet name=\"common\"><Attribute name=\"width\"/><Attribute name=\"height\"/></AttributeSet></ExtensionType>"
        "<ExtensionType name=\"Shared\" schema=\"\"><Attribute name=\"unread\"/></ExtensionType>"
        "<Attribute name=\"shared\"/>"
        "</Schema></ExtensionPoint></ExtensionPoints></AddIn>"));
    // Kept across the second read below, so that comparing the pointers shows whether the schema
    // object was extended in place or replaced.
    Schema* schema = desctest::registry().getExtensionPoint("/Desc/Sets")->getSchema();
    ASSERT_NE(schema, nullptr);
    // A set declared in a later type reaches the earlier reference.
    const AttributeTable* uses = schema->getAttributesFor(dn("UsesSet"));
    ASSERT_NE(uses, nullptr);
    EXPECT_EQ(uses->count(dn("width")), 1u);
    EXPECT_EQ(uses->count(dn("height")), 1u);
    // Declared directly first: the default stays.
    EXPECT_TRUE(schema->getAttributesFor(dn("DeclaresSet"))->at(dn("width"))->isDefault());
    // The shared type takes the schema-level attributes.
    const AttributeTable* shared = schema->getAttributesFor(dn("Shared"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->count(dn("shared")), 1u);
    EXPECT_EQ(shared->count(dn("unread")), 0u);
    // Shared reports the enclosing schema itself as the one for its children, so a Shared item can
    // hold the same types that are allowed beside it.
    Schema* extendable = nullptr;
    EXPECT_TRUE(schema->getExtendableInfo(dn("Shared"), extendable));
    EXPECT_EQ(extendable, schema);

    // A second file's schema adds to the existing point's schema.
    ASSERT_TRUE(desctest::read("<AddIn><ExtensionPoints><ExtensionPoint path=\"/Desc\" name=\"Sets\">"
                               "<Schema name=\"ignored\"><ExtensionType name=\"More\"><Attribute name=\"a\"/>"
                               "</ExtensionType></Schema></ExtensionPoint></ExtensionPoints></AddIn>"));
    EXPECT_EQ(desctest::registry().getExtensionPoint("/Desc/Sets")->getSchema(), schema);
    EXPECT_TRUE(schema->isValidExtensionType(dn("More")));
}

TEST(ReaderUtility, FilesAndTextsWithoutAReader)
{
    std::string printed;
    // An empty file has no root element and is reported as a bad file. The next text is
    // well-formed, but its root has no reader, and it fails as well.
    EXPECT_FALSE(desctest::read("", &printed));
    EXPECT_NE(printed.find("[ File ]"), std::string::npos) << printed;
    EXPECT_FALSE(desctest::read("<Unknown/>", &printed));
    // parseXMLData takes the text itself and not a path, so the read helper does not fit and the
    // capture is done by hand. The message quotes the text where a file error would have a file to
    // name.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReaderUtility::instance().parseXMLData(wide("<Nope/>")));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[ XML Memory Data ]\t\n Invalid: '<Nope/>'"), std::string::npos) << printed;
    EXPECT_TRUE(ReaderRegistryUtility::reportException());  // stacks cleared
}

TEST(ReaderErrors, InformationBuiltOnce)
{
    // pushErr returns the error and also leaves it on the shared reader's stack, which is why the
    // test clears that stack at its end.
    kr::Reference<IReaderErr> e = ReaderKeywordErr::pushErr(3, wide("k"), epSupport::XMLNode());
    const krString::IString& first = e->getErrInfo();
    // The same address from a second call shows that the text is stored in the error and not
    // composed anew each time.
    EXPECT_EQ(&first, &e->getErrInfo());
    // The empty XMLNode gives no element path, so nothing stands between the colon and the
    // bracket.
    EXPECT_EQ(exttest::utf8(first), "Error: [ AddIn File :  ] Can not find the keyword(s): 'k'");
    kr::Reference<ReaderException> inner(new ReaderException(e.get(), nullptr, nullptr));
    // The outer exception has no error of its own and wraps the inner one, so getErr has to go
    // down the chain to find e.
    kr::Reference<ReaderException> outer(new AddInReaderException(nullptr, nullptr, inner.get()));
    EXPECT_EQ(outer->getErr(), e.get());
    // With neither an error nor an inner exception, the information falls back to a fixed text.
    kr::Reference<ReaderException> none(new ReaderException(nullptr, nullptr, nullptr));
    EXPECT_EQ(exttest::utf8(none->getErrInfo()), "Unknow error!");
    ReaderUtility::instance().getErrStack().clear();
}
