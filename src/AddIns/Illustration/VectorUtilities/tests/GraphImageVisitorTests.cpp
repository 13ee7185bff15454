// The image graph dump of a real document, parsed back by Graphviz.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/GraphImageVisitor.h"
#include "Kernel/DataModel/Group.h"

using epIllustration::GraphImageVisitor;

namespace graphimagetest {

// Entities are walked by a GraphImageVisitor that writes a Graphviz graph to a file in the test's
// temporary directory, and the text is read back for checking. Each test builds a Doc, dumps
// either the whole document or one image, and compares where known fragments stand in the text.
// Where dot is installed it must also accept the file. The visitor's totals outlive a single dump,
// so they are compared as a difference.
std::string dumped(epKernel::Entity& root, const std::string& path)
{
    kr::Reference<GraphImageVisitor> v = GraphImageVisitor::create(nullptr);
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    v->setFile(f);
    root.accept(*v, nullptr);
    // Closing flushes the buffered text to disk; the stream below would otherwise miss its tail.
    std::fclose(f);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool parses(const std::string& path)
{
    // Without dot this step passes, and the text checks carry the test alone.
    if (std::system("command -v dot >/dev/null 2>&1") != 0)
        return true;
    return std::system(("dot -Tcanon '" + path + "' > /dev/null 2>&1").c_str()) == 0;
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character on, so overlapping matches count too: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string node(const epKernel::Entity& e)
{
    // Ending in " [label=" ties the match to the node's own line: edges naming the same id don't
    // match, and id 12 isn't found inside 123.
    return "d1e" + std::to_string(uint32_t(e.getId())) + " [label=";
}

// One image sits directly in the group, the other in a shared group that two instances refer to,
// so a walk can reach the second one twice.
struct Doc : dmtest::UndoDoc {
    kr::Reference<epKernel::Group> shared;
    kr::Reference<epIllustration::Image> image, named;
    Doc()
    {
        shared = epKernel::Group::create(doc.get(), 2);
        image = epIllustration::Image::create(group.get(), 2);
        named = epIllustration::Image::create(shared.get(), 2);
        named->setName(krString::intern_dynamic(krString::IString("pic<1>", krString::UTF8Encoding)), -1);
        for (int i = 0; i < 2; ++i)
            epKernel::Instance::create(group.get(), 2)->setGroup(shared.get());
    }
};

TEST(GraphImageDump, DocumentGroupsAndImagesInOrder)
{
    Doc d;
    const GraphImageVisitor::Totals before = GraphImageVisitor::totals();
    const std::string path = ::testing::TempDir() + "graphimage_doc.dot";
    const std::string text = dumped(*d.doc, path);
    EXPECT_TRUE(parses(path)) << text;
    // A fragment that isn't found gives npos, the largest size_t, and so breaks the chain of order
    // checks below.
    const size_t open = text.find("Digraph DataModel {\n"), docNode = text.find("\tD1 [label="),
                 docEdge = text.find("\tD1 -> d1e" + std::to_string(uint32_t(d.group->getId())) + ";"),
                 img = text.find(node(*d.image)), summary = text.find("\tsummary [label=<Total: "),
                 close = text.rfind("}\n");
    ASSERT_NE(open, std::string::npos) << text;
    ASSERT_NE(img, std::string::npos) << text;
    EXPECT_LT(open, docNode);
    EXPECT_LT(docNode, docEdge);
    EXPECT_LT(docEdge, img);
    EXPECT_LT(img, summary);
    EXPECT_LT(summary, close);
    EXPECT_EQ(close + 2, text.size());
    // Reached through two instances, written once; its name leads its label.
    EXPECT_EQ(count(text, node(*d.named)), 1) << text;
    EXPECT_NE(text.find(node(*d.named) + "<pic&lt;1&gt;<br/><font point-size=\"10\">"), std::string::npos) << text;
    EXPECT_NE(text.find("(0/0) pages"), std::string::npos);
    EXPECT_EQ(GraphImageVisitor::totals().images, before.images + 2);
}

TEST(GraphImageDump, ALeafImageAloneMakesAWholeGraph)
{
    Doc d;
    const std::string path = ::testing::TempDir() + "graphimage_leaf.dot";
    const std::string text = dumped(*d.image, path);
    EXPECT_TRUE(parses(path)) << text;
    const size_t img = text.find(node(*d.image));
    ASSERT_NE(img, std::string::npos) << text;
    EXPECT_EQ(text.find("Digraph DataModel {\n"), 0u);
    const size_t summary = text.find("\tsummary");
    ASSERT_NE(summary, std::string::npos);
    // The newline ending the image's line is followed directly by the summary, so a leaf writes no
    // edge between them.
    EXPECT_EQ(text.find('\n', img) + 1, summary) << "the summary follows at once";
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

}  // namespace graphimagetest
