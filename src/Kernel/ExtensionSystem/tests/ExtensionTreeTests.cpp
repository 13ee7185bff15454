// The extension tree: children by name, extensions only under points,
// path look-ups and construction, filtered paths, schemas and the dump.
#include <gtest/gtest.h>

#include "Base/OS/AppOutput.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/ExtensionTree.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

using namespace epKernel;

namespace treetest {

// Builds small extension trees by hand, without description files, and checks the rules for
// adding, finding and removing nodes, for schemas and for the dump. A path node gives a place in
// the tree, and a point or an extension is attached to a node by passing that node to its
// constructor. A point's schema decides which extension types it takes. Most tests start from an
// unnamed root of their own, so the trees do not affect one another, though path filters are
// shared by all of them.
Name treeName(const char* text)
{
    return krString::intern(text);
}

kr::Reference<ExtensionPathNode> node(const char* name, AddIn* addIn = nullptr)
{
    return kr::Reference<ExtensionPathNode>(new ExtensionPathNode(treeName(name), addIn, nullptr));
}

// A point node with a schema accepting "Brush" with a required "size", a
// defaulted "color" and an optional "note".
kr::Reference<ExtensionPathNode> pointNode(const char* name)
{
    kr::Reference<ExtensionPathNode> p = node(name);
    kr::Reference<Schema> schema(new Schema(treeName("Brushes")));
    AttributeTable attrs;
    krString::IString red(u"red");
    // The first argument says optional and the second points to the default. No default and not
    // optional means required, as for size; a default makes the attribute always available, as for
    // color; note may simply be missing.
    attrs[treeName("name")] = Attribute::createInstance(false, nullptr);
    attrs[treeName("size")] = Attribute::createInstance(false, nullptr);
    attrs[treeName("color")] = Attribute::createInstance(false, &red);
    attrs[treeName("note")] = Attribute::createInstance(true, nullptr);
    schema->setAllowedExtensionType(treeName("Brush"), attrs, false);
    // The result is not stored, because the constructor attaches the point to the node. Callers
    // reach it through getAsExtensionPoint() on the returned node.
    new ExtensionPoint(schema.get(), p.get());
    return p;
}

}  // namespace treetest

using treetest::treeName;

TEST(ExtensionTree, ChildrenByNameAndExtensionsOnlyUnderPoints)
{
    // The root has an empty name, so the path of its child a is "/a".
    auto root = treetest::node("");
    auto a = treetest::node("a");
    EXPECT_TRUE(root->addChild(a.get()));
    // Refused because of the name alone, although it is a different node object; the look-up below
    // still finds the first one.
    EXPECT_FALSE(root->addChild(treetest::node("a").get()));
    EXPECT_EQ(root->getChild(treeName("a")).get(), a.get());
    EXPECT_EQ(a->getParent(), root.get());
    EXPECT_STREQ(a->getExtensionPath().asChar(), "/a");

    // An extension under a plain node is refused; under a point it is
    // registered until removed.
    auto extNode = treetest::node("e");
    // Creating the extension on the node does not register it. Registration happens only when the
    // node is added below a point.
    kr::Reference<Extension> ext(new GenericExtension(treeName("Brush"), extNode.get()));
    EXPECT_FALSE(a->addChild(extNode.get()));
    auto point = treetest::pointNode("brushes");
    ASSERT_TRUE(root->addChild(point.get()));
    ASSERT_TRUE(point->addChild(extNode.get()));
    EXPECT_TRUE(ext->isRegistered());
    EXPECT_EQ(ext->getExtensionPoint(), point->getAsExtensionPoint());
    // The references held by the test keep node and extension alive after the removal, so both can
    // be checked for links back to the point and the parent.
    point->removeChild(extNode.get());
    EXPECT_FALSE(ext->isRegistered());
    EXPECT_EQ(ext->getExtensionPoint(), nullptr);
    EXPECT_EQ(extNode->getParent(), nullptr);
}

TEST(ExtensionTree, PathLookUpAndConstruction)
{
    auto root = treetest::node("");
    // Makes both missing levels, x and then y, and returns the deepest one.
    auto made = root->constructPath("/x/y");
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->getExtensionPath().asChar(), "/x/y");
    ASSERT_TRUE(root->getChild(treeName("x")));
    // From a deep node, an absolute path starts at the root; empty parts
    // are dropped from relative ones.
    EXPECT_EQ(made->extensionPathNodeAt("/x").get(), root->getChild(treeName("x")).get());
    // "x//y" splits into x, an empty part and y, and dropping the empty part gives the same node
    // as /x/y.
    EXPECT_EQ(root->extensionPathNodeAt("x//y").get(), made.get());
    EXPECT_EQ(root->extensionPathNodeAt("").get(), root.get());
    EXPECT_EQ(made->extensionPathNodeAt("/").get(), root.get());
    // A look-up never creates anything: x exists and z does not, so the result is empty.
    EXPECT_FALSE(root->extensionPathNodeAt("/x/z"));

    // A filtered folder is never made, and nothing below it.
    addExtensionPathFilter("/filtered");
    // A new root makes the check on its children meaningful: it is still empty, so not even the
    // first folder was made before the refusal.
    auto other = treetest::node("");
    EXPECT_FALSE(other->constructPath("/filtered/y"));
    EXPECT_TRUE(other->children().empty());
    // The filter works on whole path parts. "/filtered2" begins with the same letters but is a
    // different folder, so it is made.
    EXPECT_TRUE(other->constructPath("/filtered2/y"));
}

TEST(ExtensionTree, UpperPath)
{
    // The cases show that a leading slash is added when missing, so "a/b" gives "/a", and that a
    // path with a single part has no upper path.
    struct Case {
        const char* path;
        bool result;
        const char* out;
    } cases[] = {{"/a/b/c", true, "/a/b"}, {"a/b", true, "/a"}, {"/a", false, ""}, {"", false, "unchanged"}};
    for (const Case& c : cases) {
        // Starting from a known text tells an emptied result from an untouched one. "/a" returns
        // false and empties the output, while an empty path returns false and leaves it alone.
        krString::CString out("unchanged");
        EXPECT_EQ(ExtensionPathNode::upperPath(c.path, out), c.result) << c.path;
        EXPECT_STREQ(out.asChar(), c.out) << c.path;
    }
}

TEST(ExtensionTree, SchemaAttributesAndTypes)
{
    auto p = treetest::pointNode("brushes");
    Schema* schema = p->getAsExtensionPoint()->getSchema();
    AttributeValues given;
    // No values are given yet, so the required size is missing.
    EXPECT_FALSE(schema->isEnoughAttributes(treeName("Brush"), given));
    given[treeName("size")] = krString::intern(krString::IString(u"3"));
    // "name" is the node's own name and is never required.
    EXPECT_TRUE(schema->isEnoughAttributes(treeName("Brush"), given));
    EXPECT_FALSE(schema->isEnoughAttributes(treeName("Pen"), given));
    // Only color has a default, so the count is 1 and color is filled in with red. The optional
    // note has none and adds nothing.
    EXPECT_EQ(schema->getDefaultAttributesFor(treeName("Brush"), given), 1);
    EXPECT_EQ(given[treeName("color")].str(), krString::IString(u"red"));
    // A default already given is kept, yet still counted.
    given[treeName("color")] = krString::intern(krString::IString(u"blue"));
    EXPECT_EQ(schema->getDefaultAttributesFor(treeName("Brush"), given), 1);
    EXPECT_EQ(given[treeName("color")].str(), krString::IString(u"blue"));

    // A second type of a name keeps the first.
    ExtensionType* first = schema->findType(treeName("Brush"));
    // Returns the existing type and ignores the new table and flag. The type was made as not
    // extendable and stays so, although true is passed here.
    EXPECT_EQ(schema->setAllowedExtensionType(treeName("Brush"), AttributeTable(), true), first);
    EXPECT_FALSE(first->isExtendable());

    // A nested type's child schema types become acceptable here too.
    ExtensionType* nested = schema->setAllowedExtensionType(treeName("Folder"), AttributeTable(), true);
    kr::Reference<Schema> child(new Schema(treeName("Inner")));
    child->setAllowedExtensionType(treeName("Leaf"), AttributeTable(), false);
    // The cast relies on the true passed when Folder was made, which yields a nested type. A type
    // made with false, such as Brush, must not be cast like this.
    static_cast<NestedExtensionType*>(nested)->registerSchema(child.get());
    Schema* extendable = nullptr;
    EXPECT_TRUE(schema->getExtendableInfo(treeName("Folder"), extendable));
    EXPECT_EQ(extendable, child.get());
    EXPECT_TRUE(schema->isValidExtensionType(treeName("Leaf")));
}

TEST(ExtensionTree, GenericExtensionsThroughThePoint)
{
    auto root = treetest::node("");
    auto p = treetest::pointNode("brushes");
    root->addChild(p.get());
    ExtensionPoint* point = p->getAsExtensionPoint();
    // Refused because the schema does not know Pen. The second b1 below is refused for another
    // reason, the name being taken.
    EXPECT_EQ(point->addExtension(treeName("b1"), nullptr, treeName("Pen"), nullptr), nullptr);
    // The required size is not demanded at this step, since attributes are set only afterwards. A
    // caller that needs completeness has to ask the schema.
    Extension* e = point->addExtension(treeName("b1"), nullptr, treeName("Brush"), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(point->addExtension(treeName("b1"), nullptr, treeName("Brush"), nullptr), nullptr);
    EXPECT_EQ(point->getExtension(treeName("b1")), e);
    AttributeValues values;
    values[treeName("size")] = krString::intern(krString::IString(u"3"));
    e->setAttributes(values);
    values.clear();
    values[treeName("color")] = krString::intern(krString::IString(u"red"));
    // The second call adds to the stored values and does not replace them: size from the first
    // call is still found next to color.
    e->setAttributes(values);
    krString::ConstantIString v;
    EXPECT_TRUE(e->getAttribute(treeName("size"), v));
    EXPECT_TRUE(e->getAttribute(treeName("color"), v));
    EXPECT_FALSE(e->getAttribute(treeName("note"), v));
    std::vector<kr::Reference<Extension>> all;
    point->getExtensions(all, nullptr);
    ASSERT_EQ(all.size(), 1u);
    // The list still holds a reference to e, which keeps it alive during the removal. The list is
    // emptied only after that, so that the next call shows just what the point still has.
    point->removeExtension(e);
    all.clear();
    point->getExtensions(all, nullptr);
    EXPECT_TRUE(all.empty());
}

TEST(ExtensionTree, DumpLinesIndentedPerLevel)
{
    exttest::TempDir dir;
    auto root = treetest::node("");
    auto p = treetest::pointNode("brushes");
    root->addChild(p.get());
    Extension* e = p->getAsExtensionPoint()->addExtension(treeName("b1"), nullptr, treeName("Brush"), nullptr);
    AttributeValues values;
    values[treeName("size")] = krString::intern(krString::IString(u"3"));
    values[treeName("color")] = krString::intern(krString::IString(u"red"));
    e->setAttributes(values);

    // The output stream belongs to a process-wide object, so it is opened for this test's file and
    // has to be closed again.
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    ASSERT_TRUE(out.open(exttest::wide(dir.file("dump.txt")), false));
    root->dumpTree(out);
    // Closing comes before reading, so that everything written has reached the file.
    out.close();
    // Each level is indented by four spaces, and an extension's details stand one level below its
    // own line. color is printed before size although size was set first, so the dump does not
    // follow the order of setting.
    EXPECT_EQ(exttest::readFile(dir.file("dump.txt")),
              "NODE: \"\"\n"
              "    EP: \"brushes\"\n"
              "        EXT: \"b1\"\n"
              "            generic=True, addin=<none>\n"
              "            2 attributes\n"
              "            attribute:  color=\"red\"\n"
              "            attribute:  size=\"3\"\n");
}
