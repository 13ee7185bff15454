/*
 * Checks the resource tree and its .res loader, mostly through the single ResourceManager
 * instance. Nodes stay in that manager from one test to the next, so each test that uses it builds
 * under its own top-level name: tree, paths, ui or pics. The early tests create nodes and
 * resources in code and look them up again by node or by path. The last two write small folders to
 * disk, load them under a prefix, then compare the resulting nodes with the text reported on the
 * application output. That output is also shared by the process, so an ErrorCapture has to exist
 * before loadResources is called.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Base/OS/AppOutput.h"
#include "Kernel/Support/Resources.h"
#include "SupportTestUtil.h"

using namespace epSupport;
using krString::CString;
using krString::IString;

namespace {

// Goes through c_str(), so text behind an embedded NUL would be lost; the paths and messages used
// here contain none.
IString u8(const std::string& s)
{
    return IString(s.c_str(), krString::UTF8Encoding);
}

// Collects what the library reports on the application output.
class ErrorCapture {
public:
    ErrorCapture() : m_path(m_dir.file("out.txt"))
    {
        krOS::AppOutput::getInstance().out.open(u8(m_path), false);
    }
    ~ErrorCapture() { krOS::AppOutput::getInstance().out.close(); }
    std::string text()
    {
        // Closing first lets output that is still buffered reach the file before it is read.
        krOS::AppOutput::getInstance().out.close();
        const std::string t = supporttest::readFile(m_path);
        // Opened with true so that earlier reports stay in the file: the picture test calls text()
        // repeatedly and expects exactly the same text after loads that report nothing.
        krOS::AppOutput::getInstance().out.open(u8(m_path), true);
        return t;
    }

private:
    // Must stay declared before m_path. Members are built in declaration order, and the
    // constructor calls m_dir.file() to set m_path. The folder is removed only after the
    // destructor body has closed the output file inside it.
    supporttest::TempDir m_dir;
    std::string m_path;
};

// First line of a report about a .res file. The checks join it to the [Reason] and [File] lines,
// so a change in wording, spacing or line breaks fails them.
const char* kHead = "Error : During parsing Resource file.\n";

}  // namespace

// A lookup starts at the node itself and climbs towards the root until some resource has the name;
// only then does its kind matter. One name, fill, is placed at two heights of a three-node chain
// to show this.
TEST(ResourceTree, LookupsClimbAndKindsHide)
{
    ResourceManager& m = ResourceManager::getInstance();
    ResourceNode* ill = m.createNode("tree|epIllustration");
    ResourceNode* manip = m.createNode("tree|epIllustration|RulerManip");
    ResourceNode* deep = m.createNode("tree|epIllustration|RulerManip|deeper");
    ASSERT_NE(ill, nullptr);
    // The full path starts with a bar although the node was created without one. The root
    // contributes no text, so its own path is empty.
    EXPECT_STREQ(manip->getPathName().asChar(), "|tree|epIllustration|RulerManip");
    EXPECT_STREQ(m.getRoot()->getPathName().asChar(), "");

    ill->addType("fill", new ResourceColor(1.0f, 0.5f, 0.0f, 1.0f));
    ASSERT_NE(manip->findColor("fill"), nullptr);
    ASSERT_NE(deep->findColor("fill"), nullptr);
    const krUtil::Color8 c = deep->findColor("fill")->getRGBA();
    EXPECT_EQ(c[0], 255);
    // Channels are cut down to bytes, not rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(c[1], 127);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[3], 255);

    manip->addType("fill", new ResourceValue(3.0));
    EXPECT_EQ(manip->findColor("fill"), nullptr);  // the value hides the colour
    // The climb from deep stops at the value on manip. It does not go on to the colour that ill
    // still holds, so a resource of another kind gives null.
    EXPECT_EQ(deep->findColor("fill"), nullptr);
    ASSERT_NE(deep->findValue("fill"), nullptr);
    EXPECT_EQ(deep->findValue("fill")->getValue(), 3.0);
    EXPECT_EQ(ill->findValue("absent"), nullptr);

    // A second resource of one name replaces the first and releases it.
    kr::Reference<ResourceType> first(new ResourceValue2(1.0, 2.0));
    ill->addType("pair", first.get());
    // One reference is held by the variable first and one by the node.
    EXPECT_EQ(first->refs(), 2);
    ill->addType("pair", new ResourceValue2(krLinear::Tuple2(3.0, 4.0)));
    EXPECT_EQ(first->refs(), 1);
    EXPECT_EQ(ill->findValue2("pair")->getValue()[1], 4.0);
    // Adding the resource also tells it its node and its name; the constructor was given neither.
    EXPECT_EQ(ill->findValue2("pair")->getOwner(), ill);
    EXPECT_STREQ(ill->findValue2("pair")->getName().asChar(), "pair");
}

TEST(ResourceTree, LineStylesAndCursors)
{
    // A factor of 0 makes the line solid, and the pattern passed with it is dropped: 0x00FF reads
    // back as 0. With factor 2 below, the same pattern is kept.
    kr::Reference<ResourceLineStyle> solid(new ResourceLineStyle(2.0f, 0, 0x00FF));
    const krRen::LineStyle s = solid->getStyle();
    EXPECT_FALSE(s.isStippled());
    EXPECT_EQ(s.getWidth(), 2.0f);
    EXPECT_EQ(s.getStipplePattern(), 0);
    kr::Reference<ResourceLineStyle> dashed(new ResourceLineStyle(1.5f, 2, 0x00FF));
    const krRen::LineStyle d = dashed->getStyle();
    EXPECT_TRUE(d.isStippled());
    EXPECT_EQ(d.getStippleFactor(), 2);
    EXPECT_EQ(d.getStipplePattern(), 0x00FF);

    // A cursor built from a name alone has its origin at 0,0 and no file.
    kr::Reference<ResourceCursor> cur(new ResourceCursor("arrow"));
    EXPECT_EQ(cur->getOrigin(), krLinear::Point2(0.0, 0.0));
    EXPECT_TRUE(cur->getFilename().isEmpty());
}

TEST(ResourceManager, PathsAndClosestNodes)
{
    ResourceManager& m = ResourceManager::getInstance();
    m.createNode("paths|a|b");
    // Empty segments are skipped, so doubled, leading and trailing bars do not matter: both texts
    // reduce to paths, then a.
    EXPECT_EQ(m.findNode("||paths||a|"), m.findNode("paths|a"));
    // A path without any segment names no node. It does not stand for the root, and createNode
    // refuses it in the same way.
    EXPECT_EQ(m.findNode(""), nullptr);
    EXPECT_EQ(m.createNode("|||"), nullptr);
    // The unmatched tail is dropped until an existing node is left. If even the first segment is
    // unknown the result is null, not the root.
    EXPECT_EQ(m.findClosestNode("paths|a|missing"), m.findNode("paths|a"));
    EXPECT_EQ(m.findClosestNode("nothing|a"), nullptr);
    m.findNode("paths")->addType("c", new ResourceColor(0.0f, 1.0f, 0.0f, 0.5f));
    // Two fallbacks work together: zz does not exist, so the search starts at paths|a|b, and from
    // there it climbs to the colour on paths. Alpha 0.5 becomes 127.
    const krUtil::Color8 c = m.findColor("paths|a|b|zz", "c");
    EXPECT_EQ(c[1], 255);
    EXPECT_EQ(c[3], 127);
    // Without a node to start from the answer is opaque black, so callers get a usable colour and
    // no error. The float overload below gives the same default for an unknown name on an existing
    // node.
    const krUtil::Color8 black = m.findColor("nothing|a", "c");
    EXPECT_EQ(black[0], 0);
    EXPECT_EQ(black[3], 255);
    float r, g, b, a;
    m.findColor("paths|a", "unknown", r, g, b, a);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(g, 0.0f);
    m.findColor("paths|a", "c", r, g, b, a);
    // The float overload hands back the stored number, without the detour through bytes that turns
    // 0.5 into 127.
    EXPECT_EQ(a, 0.5f);

    // Later definitions are seen by the same lookup again.
    m.findNode("paths|a|b")->addType("c", new ResourceColor(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m.findColor("paths|a|b|zz", "c")[0], 255);
    // Now zz exists and holds a value called c, which hides the red one level up. The result is
    // the default black: alpha is 255 for red as well, so the first channel is what tells them
    // apart.
    m.createNode("paths|a|b|zz")->addType("c", new ResourceValue(1.0));
    EXPECT_EQ(m.findColor("paths|a|b|zz", "c")[3], 255);
    EXPECT_EQ(m.findColor("paths|a|b|zz", "c")[0], 0);
}

TEST(ResourceFiles, ReportsAndEntries)
{
    supporttest::TempDir dir;
    mkdir(dir.file("ui").c_str(), 0700);
    // Each entry is one case. A bad entry is reported and left out while the rest of the file
    // still loads, which is why good and bad ones are mixed here.
    supporttest::writeFile(dir.file("ui/a.res"),
                           "<uiresources>\n"
                           "  <color name=\"ok\" rgba=\"1 0.5 0 1\"/>\n"
                           "  <colour name=\"three\" rgba=\"1 0.5 0\"/>\n"
                           "  <value name=\"v\" value=\"2\" extra=\"x\"/>\n"
                           "  <image/>\n"
                           "  <image name=\"pic\"/>\n"
                           "  <linestyle name=\"short\" width=\"2\" pattern=\"0xF\"/>\n"
                           "  <linestyle name=\"nohex\" width=\"2\" pattern=\"00FF\"/>\n"
                           "  <linestyle name=\"dash\" width=\"-1\" factor=\"2\" pattern=\"0x00FF\"/>\n"
                           "  <cursor name=\"cur\" file=\"arrow.png\" origin=\"3 4\"/>\n"
                           "  <cursor name=\"badcur\" file=\"arrow\" origin=\"3\"/>\n"
                           "  <value2 name=\"p\" value=\"1 2 trailing\"/>\n"
                           "  <value2 name=\"q\" value=\"1\"/>\n"
                           "  <value name=\"nan\" value=\"abc\"/>\n"
                           "  <widget name=\"w\"/>\n"
                           "  <group name=\"g|h\"><value name=\"gv\" value=\"5\"/></group>\n"
                           "</uiresources>\n");
    // Well-formed XML with the wrong root element, as opposed to broken.res, which does not parse;
    // the two get different reasons.
    supporttest::writeFile(dir.file("ui/wrong.res"), "<resources/>");
    supporttest::writeFile(dir.file("ui/broken.res"), "<uiresources>");
    // Has to exist before the load, because the cursor's file name is resolved to a picture found
    // in the folder.
    supporttest::writeFile(dir.file("ui/arrow.png"), "png");

    ErrorCapture errors;
    ResourceManager& m = ResourceManager::getInstance();
    m.loadResources(u8(dir.file("ui")), "ui");
    const std::string out = errors.text();
    const std::string file = dir.file("ui/a.res");
    // Searches for a substring, so the checks do not depend on the order in which files and
    // entries are handled.
    const auto has = [&out](const std::string& s) { return out.find(s) != std::string::npos; };
    // The faulty entry is spelled colour, yet the report says color: both spellings are handled as
    // the same kind.
    EXPECT_TRUE(has(std::string(kHead) + "  [Reason] : color does not have 4 values: '1 0.5 0'\n    [File] : " + file +
                    "\n"));
    EXPECT_TRUE(has(std::string(kHead) + "  [Reason] : value field has unknown property 'extra'.\n    [File] : " +
                    file + "\n"));
    EXPECT_TRUE(has("  [Reason] : image field requires missing property 'name'.\n"));
    EXPECT_TRUE(has("  [Reason] : image field requires missing property 'file'.\n    [File] : " + file + "\n"));
    EXPECT_TRUE(has("  [Reason] : line style is incorrect: 'nohex'\n"));
    EXPECT_TRUE(has("  [Reason] : cursor is incorrect: 'badcur'\n"));
    EXPECT_TRUE(has("  [Reason] : value2 does not have 2 numbers: '1'\n"));
    EXPECT_TRUE(has("  [Reason] : value does not have a number: 'abc'\n"));
    EXPECT_TRUE(has("  [Reason] : unknown attribute: widget: '" + file + "'\n    [File] : " + file + "\n"));
    // Reports about a whole file end the path with a full stop; those about a single entry do not.
    EXPECT_TRUE(has(std::string(kHead) + "  [Reason] : Failed to access the root node.\n    [File] : " +
                    dir.file("ui/wrong.res") + ".\n"));
    EXPECT_TRUE(has(std::string(kHead) + "  [Reason] : Failed to open.\n    [File] : " + dir.file("ui/broken.res") +
                    ".\n"));
    // Two reports for the image without both attributes, one for the other.
    size_t missing = 0;
    for (size_t p = out.find("requires missing property"); p != std::string::npos;
         p = out.find("requires missing property", p + 1))
        ++missing;
    EXPECT_EQ(missing, 3u);

    ResourceNode* ui = m.findNode("ui");
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(ui->findColor("ok"), nullptr);
    EXPECT_EQ(ui->findColor("three"), nullptr);
    // One unknown property rejects the entire entry, even though its name and number are good.
    EXPECT_EQ(ui->findValue("v"), nullptr);
    ASSERT_NE(ui->findLineStyle("short"), nullptr);
    EXPECT_FALSE(ui->findLineStyle("short")->getStyle().isStippled());
    EXPECT_EQ(ui->findLineStyle("nohex"), nullptr);
    ASSERT_NE(ui->findLineStyle("dash"), nullptr);
    // A negative width is raised to 0: -1 in the file reads back as 0.
    EXPECT_EQ(ui->findLineStyle("dash")->getStyle().getWidth(), 0.0f);
    EXPECT_EQ(ui->findLineStyle("dash")->getStyle().getStipplePattern(), 0x00FF);
    ASSERT_NE(ui->findCursor("cur"), nullptr);
    EXPECT_EQ(ui->findCursor("cur")->getOrigin(), krLinear::Point2(3.0, 4.0));
    // The entry says arrow.png, but the cursor carries the full path of the file found in the
    // folder.
    EXPECT_EQ(u8(dir.file("ui/arrow.png")).asUTF8(), std::string(ui->findCursor("cur")->getFilename().asUTF8()));
    ASSERT_NE(ui->findValue2("p"), nullptr);
    // Two numbers are enough and the text behind them is ignored; a single number, as in q, is
    // rejected.
    EXPECT_EQ(ui->findValue2("p")->getValue()[1], 2.0);
    // "g|h" lands two levels below "ui".
    ASSERT_NE(m.findNode("ui|g|h"), nullptr);
    EXPECT_EQ(m.findNode("ui|g|h")->findValue("gv")->getValue(), 5.0);
}

// Pictures are indexed by base name across the whole loaded tree, not per folder, so the first
// pic.png wins wherever it is asked for.
TEST(ResourceFiles, PictureFilesBindToTheFirstOfABaseName)
{
    supporttest::TempDir dir;
    mkdir(dir.file("ui").c_str(), 0700);
    mkdir(dir.file("ui/a").c_str(), 0700);
    mkdir(dir.file("ui/b").c_str(), 0700);
    supporttest::writeFile(dir.file("ui/a/pic.png"), "1");
    supporttest::writeFile(dir.file("ui/b/pic.png"), "2");
    supporttest::writeFile(dir.file("ui/b/r.res"),
                           "<uiresources><image name=\"img\" file=\"pic.png\"/>"
                           "<image name=\"lost\" file=\"none.png\"/></uiresources>");
    // A link back up the tree must not make the walk endless.
    ASSERT_EQ(symlink(dir.file("ui").c_str(), dir.file("ui/b/loop").c_str()), 0);

    ErrorCapture errors;
    ResourceManager& m = ResourceManager::getInstance();
    m.loadResources(u8(dir.file("ui")), "pics");
    const std::string out = errors.text();
    EXPECT_NE(out.find("Error: Attempt to define the same file twice: pic.png\n"), std::string::npos) << out;
    // Subfolders become nodes below the prefix: r.res lies in ui/b, and its entries land in
    // pics|b.
    EXPECT_NE(out.find("Error: UIResource error - named image file does not exist.\n    [File] : none.png\n"
                       "    [Path] : |pics|b\n"),
              std::string::npos)
        << out;
    ResourceNode* b = m.findNode("pics|b");
    ASSERT_NE(b, nullptr);
    // The entry sits next to b/pic.png but gets the one from a, since that was registered first
    // and the second was reported and skipped.
    EXPECT_EQ(std::string(b->findImage("img")->getFilename().asUTF8()), dir.file("ui/a/pic.png"));
    // A missing file does not remove the image: the resource exists, only with an empty file name.
    EXPECT_TRUE(b->findImage("lost")->getFilename().isEmpty());

    // The same folder again handles nothing and binds nothing.
    m.loadResources(u8(dir.file("ui")), "pics");
    EXPECT_EQ(errors.text(), out);

    // No prefix, nothing loaded.
    supporttest::TempDir other;
    supporttest::writeFile(other.file("x.res"), "<uiresources><value name=\"v\" value=\"1\"/></uiresources>");
    // An empty prefix names no node, so the load ends without a report and without putting
    // anything on the root.
    m.loadResources(u8(other.path()), "");
    EXPECT_EQ(m.getRoot()->findValue("v"), nullptr);
    EXPECT_EQ(errors.text(), out);
}
