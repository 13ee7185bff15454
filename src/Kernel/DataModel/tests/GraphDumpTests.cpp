// Graphviz descriptions and printed outlines of documents, groups and
// instances.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"

using namespace epKernel;

namespace graphdumptest {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Walks the root with a dot visitor writing to a file; the text written.
std::string dotOf(GraphDotVisitor& visitor, Entity& root, const std::string& path)
{
    // Mode "w" empties an existing file, so a second walk to the same path returns only its own
    // text.
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    visitor.setFile(f);
    root.accept(visitor, nullptr);
    // Closing flushes the buffered output and has to come before the file is read back below.
    std::fclose(f);
    // The visitor outlives this call and may be walked again, so it must not keep a pointer to the
    // closed file.
    visitor.setFile(nullptr);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True only when the Graphviz `dot` program, run through the shell, exits with 0. A machine
// without `dot` on its path therefore gives false, just as a syntax error does.
bool dotParses(const std::string& path)
{
    const std::string command = "dot -Tcanon '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The default group top holds an entity and two instances of `shared`,
// which holds two entities, one of them named with markup characters.
struct Shown {
    Shown()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        top = Group::create(document.get(), 0);
        shared = Group::create(document.get(), 0);
        document->setDefaultGroup(top->getId());
        EXPECT_TRUE(top->addEntity(kr::Reference<Entity>(new kerneltest::TestEntity()), true));
        // Two instances of one group make it reachable by two paths, which lets the tests tell
        // describing a group once from describing it per instance.
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(Instance::create(top.get(), 0)->setGroup(shared.get()));
        kr::Reference<kerneltest::TestEntity> named(new kerneltest::TestEntity());
        EXPECT_TRUE(shared->addEntity(kr::Reference<Entity>(named.get()), true));
        // The key carries all four characters that the dot text must escape: <, >, & and the
        // double quote.
        named->setKey(EntityKey(krString::intern_dynamic(krString::IString("a<b>&\"c\"", krString::UTF8Encoding))));
        EXPECT_TRUE(shared->addEntity(kr::Reference<Entity>(new kerneltest::TestEntity()), true));
    }
    kr::Reference<Document> document;
    kr::Reference<Group> top, shared;
};

// The name keeps the files of different tests apart in the shared temporary directory.
std::string dumpPath(const char* name)
{
    return ::testing::TempDir() + "graphdump_" + name + ".dot";
}

}  // namespace graphdumptest

using namespace graphdumptest;

TEST(GraphDump, ADocumentIsDescribedOnceAndClosedWhenLeft)
{
    Shown s;
    kr::Reference<GraphDotVisitor> dot = GraphDotVisitor::create(nullptr);
    const std::string path = dumpPath("document");
    const std::string text = dotOf(*dot, *s.document, path);
    EXPECT_EQ(countOf(text, "Digraph DataModel {\n"), 1);
    // The last closing brace must begin two characters before the end, so nothing may follow it.
    EXPECT_EQ(text.rfind("}\n"), text.size() - 2);
    EXPECT_EQ(countOf(text, "shape=box3d"), 1);
    EXPECT_EQ(countOf(text, "shape=house"), 2);                  // top and shared, shared shown twice
    EXPECT_EQ(countOf(text, "shape=box, color=\"forestgreen\""), 2);
    // The closing bracket in the pattern keeps out the box3d line and the instance lines, where a
    // comma follows "box". One entity in top and two in shared make 3.
    EXPECT_EQ(countOf(text, "shape=box];"), 3);                  // each entity once
    EXPECT_EQ(countOf(text, "a&lt;b&gt;&amp;&quot;c&quot;"), 1);
    EXPECT_TRUE(dotParses(path)) << text;

    // A second walk starts a new graph and keeps the document numbers.
    const std::string again = dotOf(*dot, *s.document, path);
    // Equality fails if the visitor still treats nodes of the first walk as visited, or if it
    // numbers the document differently.
    EXPECT_EQ(again, text);
}

TEST(GraphDump, AWalkFromAGroupClosesWhenItLeavesTheGroup)
{
    Shown s;
    kr::Reference<GraphDotVisitor> dot = GraphDotVisitor::create(nullptr);
    const std::string path = dumpPath("group");
    const std::string text = dotOf(*dot, *s.shared, path);
    EXPECT_EQ(countOf(text, "Digraph DataModel {\n"), 1);
    EXPECT_EQ(countOf(text, "shape=house"), 1);
    EXPECT_EQ(countOf(text, "shape=box];"), 2);
    EXPECT_EQ(text.rfind("}\n"), text.size() - 2);
    EXPECT_TRUE(dotParses(path)) << text;
    // Asking also records: the first call for a pair answers false and the same call repeated
    // answers true, so the order of these two lines matters.
    EXPECT_FALSE(dot->visited(1, 12345));
    EXPECT_TRUE(dot->visited(1, 12345));
}

TEST(GraphDump, TheOutlineIndentsEachLevelOneStepDeeper)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> document = Document::create(0);
    kr::Reference<Group> group = Group::create(document.get(), 0);
    document->setDefaultGroup(group->getId());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(group->addEntity(kr::Reference<Entity>(new kerneltest::TestEntity()), true));
    kr::Reference<GraphPrintVisitor> print = GraphPrintVisitor::create();
    ::testing::internal::CaptureStdout();
    // The outline goes to standard output, so the capture has to be running before the walk
    // starts.
    document->accept(*print, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();

    std::vector<std::string> lines;
    std::stringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One line each for the document and the group plus two for the entities; the assertion stops
    // the test before a missing line is indexed.
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0], " Document: Id=" + std::to_string(document->getId()));
    EXPECT_EQ(lines[1], " Group: Id=" + std::to_string(group->getId()));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the identifier open.
    EXPECT_EQ(lines[2].rfind("  Entity: Id=", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("  Entity: Id=", 0), 0u) << lines[3];
}
