// Graphviz descriptions of design-capture groups: the visitor's clusters,
// boxes and role edges, and the neighbourhood writer. Every description
// must be accepted by Graphviz itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCGraphDot.h"
#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

namespace {

// Runs small design-capture groups through the Graphviz visitor, or entity lists through writeDot,
// and checks the text that lands in a temporary file. A GraphDotFile owns that file for one test;
// graphDotWalk writes it through a FILE and reads it back by path, while writeDot gets the path
// itself. The checks are for exact fragments and counts, so spacing, attribute order and node
// names are all fixed here. Apart from the repeat-visit test, the tests end by running the dot
// program, which must therefore be installed.
struct GraphDotFile {
    std::string path;
    GraphDotFile()
    {
        // mkstemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/dcdotXXXXXX";
        const int fd = ::mkstemp(name);
        // Only the name is wanted. The empty file stays behind and keeps the name taken until a
        // writer reopens it by path.
        if (fd >= 0)
            ::close(fd);
        path = name;
    }
    // A copy of this object would delete the same file when it dies, so helpers take it by
    // reference.
    ~GraphDotFile() { std::remove(path.c_str()); }
    std::string text() const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Graphviz reads the description without complaint.
    bool parses() const
    {
        // The canon format has dot parse the text and print it back, so a syntax error shows in
        // the exit status. A missing dot program also gives a non-zero status and looks like a
        // rejected description.
        const std::string cmd = "dot -Tcanon '" + path + "' -o /dev/null 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }
};

// Gives back an empty string when the file can't be opened, so the caller's text checks fail
// instead of the walk crashing.
std::string graphDotWalk(epKernel::Entity& e, const GraphDotFile& f)
{
    FILE* out = std::fopen(f.path.c_str(), "w");
    if (!out)
        return std::string();
    // The visitor outlives both the fclose and the reading below, so the closing line has to be
    // written by the time accept returns, not when the visitor is destroyed.
    kr::Reference<GraphDotVisitor> v = GraphDotVisitor::create(out);
    e.accept(*v, nullptr);
    // Closing flushes the buffered output; text() opens the path separately and could otherwise
    // read a cut-off description.
    std::fclose(out);
    return f.text();
}

// Goes on one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int graphDotCount(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(DCGraphDot, AWalkOverALoneOperatorWritesItsBoxBetweenHeaderAndEnd)
{
    DCDoc d;
    kr::Reference<DCSequentialOperator> op = DCSequentialOperator::create(d.group.get(), 0);
    GraphDotFile f;
    // The walk starts at the operator and not at its group, hence no cluster lines: the header,
    // one box and the end make three.
    const std::string text = graphDotWalk(*op, f);
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 3u) << text;
    EXPECT_EQ(got[0], "Digraph DesignCapture {");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // Node names are "d1e" followed by the entity id.
    EXPECT_EQ(got[1].rfind("\td1e" + std::to_string(op->getId()) + " [label=<", 0), 0u) << got[1];
    EXPECT_NE(got[1].find("Entity ID=" + std::to_string(op->getId())), std::string::npos);
    EXPECT_NE(got[1].find("shape=box, style=rounded];"), std::string::npos);
    EXPECT_EQ(got[2], "} // DesignCapture end");
    EXPECT_TRUE(f.parses()) << text;
}

TEST(DCGraphDot, AGroupIsAClusterWithRoleEdgesIsolatedMembersAndFrames)
{
    DCDoc d;
    TestData* a = d.data();
    TestOp* op = d.op();
    TestData* b = d.data();
    TestData* c = d.data();
    TestData* alone = d.data();
    op->pushBackInput(dcName("Single"), a);
    op->pushBackOutput(dcName("Out"), b);
    op->pushBackOutput(dcName("Out"), c);
    // Members made after this call land in the new frame, which the dotted edge from step to
    // inStep depends on.
    kr::Reference<DCFrame> step = d.group->newFrame();
    TestData* inStep = d.data();
    kr::Reference<DCXGroupHolder> holder = DCXGroupHolder::create(d.group.get(), 0);
    // The third argument is the target that the dashed edge is expected to reach.
    holder->set(nullptr, nullptr, a);
    GraphDotFile f;
    const std::string text = graphDotWalk(*d.group, f);
    const std::string g = std::to_string(d.group->getId());
    EXPECT_EQ(text.rfind("Digraph DesignCapture {\nsubgraph cluster" + g + " { label=<DCGroup>; \n", 0), 0u) << text;
    EXPECT_NE(text.find("} //end cluster" + g + "\n} // DesignCapture end\n"), std::string::npos) << text;
    // Index 0 used once: the plain name; two uses of a name: with indices.
    EXPECT_NE(text.find("[label=<Single>, shape=plaintext"), std::string::npos);
    EXPECT_NE(text.find("[label=<Out[0]>, shape=plaintext"), std::string::npos);
    EXPECT_NE(text.find("[label=<Out[1]>, shape=plaintext"), std::string::npos);
    // A role label is a plaintext node of its own, named by joining both end names: data 5 read by
    // operator 6 gives "d1e5d1e6". The edge is thus drawn as two pieces, data to label and label
    // to operator.
    const std::string labelNode = "d1e" + std::to_string(a->getId()) + "d1e" + std::to_string(op->getId());
    EXPECT_NE(text.find(" d1e" + std::to_string(a->getId()) + " -> " + labelNode + " [arrowhead = none] ;\n"),
              std::string::npos);
    EXPECT_NE(text.find(" " + labelNode + " -> d1e" + std::to_string(op->getId()) + " [arrowhead = odot] ;\n"),
              std::string::npos);
    // The isolated member joins the invisible chain.
    EXPECT_NE(text.find(" -> d1e" + std::to_string(alone->getId())), std::string::npos);
    // All other members have an edge of their own, so a second invisible link would mean that a
    // connected member was taken for an isolated one.
    EXPECT_EQ(graphDotCount(text, "[style=\"invis\"] ;"), 1);
    // A non-default frame points at what it holds; the holder at its target.
    EXPECT_NE(text.find("\td1e" + std::to_string(step->getId()) + " -> d1e" + std::to_string(inStep->getId()) +
                        " [style=dotted, color=blue];"),
              std::string::npos);
    EXPECT_NE(text.find("\td1e" + std::to_string(holder->getId()) + " -> d1e" + std::to_string(a->getId()) +
                        " [style=dashed, color=forestgreen];"),
              std::string::npos);
    EXPECT_NE(text.find("shape=house"), std::string::npos);
    EXPECT_TRUE(f.parses()) << text;
}

TEST(DCGraphDot, AnInstanceOperatorPointsAtItsInstance)
{
    DCDoc d;
    kr::Reference<DCGroup> shownGroup = DCGroup::create(d.doc.get(), false, 0);
    kr::Reference<epKernel::Instance> shown = epKernel::Instance::create(d.group.get(), 0);
    ASSERT_TRUE(shown->setGroup(shownGroup.get()));
    // The operator is made from the instance alone, yet the walk over d.group must reach it.
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown.get(), 0);
    op->pushBackInput(dcName("In"), d.data());
    // A control with the same kind of input; it shows that the dashed edge comes from the
    // operator's type and not from having an input.
    TestOp* plain = d.op();
    plain->pushBackInput(dcName("In"), d.data());
    GraphDotFile f;
    const std::string text = graphDotWalk(*d.group, f);
    // The edge ends at the instance's id, not at the id of the group which the instance shows.
    const std::string edge = "\td1e" + std::to_string(op->getId()) + " -> d1e" + std::to_string(shown->getId()) +
                             " [style=dashed, color=forestgreen];\n";
    EXPECT_NE(text.find(edge), std::string::npos) << text;
    // Only the instance operator draws one.
    EXPECT_EQ(graphDotCount(text, "style=dashed"), 1) << text;
    EXPECT_TRUE(f.parses()) << text;
}

TEST(DCGraphDot, WhatWasVisitedOnceIsNotWrittenAgain)
{
    DCDoc d;
    TestOp* op = d.op();
    GraphDotFile f;
    // graphDotWalk makes a new visitor for each call, so the file is handled by hand here to let
    // one visitor, with its record of what was visited, see the operator twice.
    FILE* out = std::fopen(f.path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    kr::Reference<GraphDotVisitor> v = GraphDotVisitor::create(out);
    op->accept(*v, nullptr);
    op->accept(*v, nullptr);
    std::fclose(out);
    EXPECT_EQ(graphDotCount(f.text(), "shape=box"), 1);
}

TEST(DCGraphDot, NodeNamesCarryTheWholeIdentifier)
{
    DCDoc d;
    kr::Reference<TestData> big(new TestData());
    // 2^33 + 3 is 8589934595. Cut to 32 bits it would be 3 and the node would be called d1e3, so
    // the long name below proves that no digits were lost.
    const uint64_t id = (uint64_t(1) << 33) + 3;
    big->setId(id);
    d.add(big);
    // The id is set before the entity joins the group; the test means nothing if joining replaced
    // it.
    ASSERT_EQ(big->getId(), id);
    TestOp* op = d.op();
    op->pushBackInput(dcName("In"), big.get());
    GraphDotFile f;
    const std::string text = graphDotWalk(*d.group, f);
    EXPECT_NE(text.find(" d1e8589934595 -> "), std::string::npos) << text;
    EXPECT_TRUE(f.parses()) << text;
}

TEST(DCWriteDot, WithoutLayersOnlyTheGivenEntitiesAreWrittenRedWithTheirEdges)
{
    DCDoc d;
    TestData* a = d.data();
    TestOp* op = d.op();
    TestData* b = d.data();
    TestData* outside = d.data();
    op->pushBackInput(dcName("In"), a);
    op->pushBackOutput(dcName("Out"), b);
    TestOp* reader = d.op();
    reader->pushBackInput(dcName("In"), b);
    reader->pushBackOutput(dcName("Out"), outside);
    GraphDotFile f;
    kr::vector<epKernel::Entity*> given({a, op, a, b});
    // With zero layers, reader and outside stay out although b leads to them: three boxes, and two
    // edges instead of four.
    ASSERT_TRUE(writeDot(krString::CString(f.path.c_str()), d.group.get(), given, {}, 0, false));
    const std::string text = f.text();
    EXPECT_EQ(text.rfind("digraph\n{\n\tgraph[overlap=prism, ranksep=\"2.0\"];\n", 0), 0u);
    // The repeated entity keeps node0; the counter skipped node2.
    EXPECT_NE(text.find("\tnode0[shape=record, style=filled, fillcolor=red, label=\""), std::string::npos) << text;
    EXPECT_NE(text.find("\tnode1[shape=record, style=filled, fillcolor=red, "), std::string::npos);
    EXPECT_NE(text.find("\tnode3[shape=record, style=filled, fillcolor=red, "), std::string::npos);
    EXPECT_EQ(text.find("node2"), std::string::npos);
    EXPECT_EQ(graphDotCount(text, "shape=record"), 3);
    // Edges run with the data, into the operator for an input and out of it for an output. The
    // index is written even for a name used once, unlike in the visitor's labels.
    EXPECT_NE(text.find("\tnode0->node1[label=\"In[0]\"];\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tnode1->node3[label=\"Out[0]\"];\n"), std::string::npos);
    EXPECT_EQ(graphDotCount(text, "->"), 2);
    EXPECT_TRUE(f.parses()) << text;

    // One layer brings the reader in, an operator in cyan.
    ASSERT_TRUE(writeDot(krString::CString(f.path.c_str()), d.group.get(), kr::vector<epKernel::Entity*>({b}), {}, 1,
                         false));
    const std::string ring = f.text();
    EXPECT_EQ(graphDotCount(ring, "fillcolor=cyan"), 2) << ring;
    EXPECT_EQ(graphDotCount(ring, "shape=record"), 3);
    EXPECT_TRUE(f.parses()) << ring;

    // The directory does not exist, so the file can't be opened and the failure must come back as
    // false.
    EXPECT_FALSE(writeDot(krString::CString("/nonexistent-dir/x.dot"), d.group.get(), given, {}, 0, false));
}
