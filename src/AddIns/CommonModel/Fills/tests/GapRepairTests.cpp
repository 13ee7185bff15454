// Closing broken fill boundaries over the segments of the arrangement.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/GapRepair.h"

#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

class OpenRepair : public VectorFillRegionMDF {
public:
    using VectorFillRegionMDF::buildContour;
    using VectorFillRegionMDF::createInitialRepair;
    using VectorFillRegionMDF::numCollectedEdges;
    using VectorFillRegionMDF::VectorFillRegionMDF;
};

// The square 0..10, its strokes one unit past each corner, and a diagonal
// through two corners that splits it into two faces.
struct SegmentSquare {
    Layer l;
    CurveOcc bottom, right, top, left, diagonal;
    explicit SegmentSquare(bool withDiagonal = true, double dx = 0)
    {
        bottom = l.line(dx - 1, 0, dx + 11, 0);
        right = l.line(dx + 10, -1, dx + 10, 11);
        top = l.line(dx - 1, 10, dx + 11, 10);
        left = l.line(dx, -1, dx, 11);
        if (withDiagonal)
            diagonal = l.line(dx - 1, -1, dx + 11, 11);
    }
    void settle()
    {
        l.enable();
        l.settle();
    }
    // The side between the two corners, walked counter-clockwise.
    DirectedSegment side(const CurveOcc& c, bool forward)
    {
        CurveSegments* s = l.manager.getSegments(c);
        return DirectedSegment(s->getUseUseSegments()[1].get(), forward);
    }
    std::vector<DirectedSegment> loop()
    {
        return {side(bottom, true), side(right, true), side(top, false), side(left, false)};
    }
};

bool sameSegments(const kr::vector<DirectedSegment>& got, const std::vector<DirectedSegment>& want)
{
    if (size_t(got.size()) != want.size())
        return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return false;
    return true;
}

kr::vector<DirectedSegment> listOf(const std::vector<DirectedSegment>& v)
{
    kr::vector<DirectedSegment> out;
    for (const DirectedSegment& s : v)
        out.push_back(s);
    return out;
}

}  // namespace

TEST(GapRepair, AClosedContourComesBackWithoutCollectingAnything)
{
    SegmentSquare s;
    s.settle();
    ASSERT_EQ(s.l.spans(s.bottom).size(), 3u);
    OpenRepair repair(listOf(s.loop()), s.l.manager);
    kr::vector<DirectedSegment> out;
    ASSERT_TRUE(repair.findRepairedContour(out));
    EXPECT_TRUE(sameSegments(out, s.loop()));
    EXPECT_EQ(repair.numCollectedEdges(), 0);
}

TEST(GapRepair, AGapIsBridgedOverTheArrangement)
{
    SegmentSquare s;
    s.settle();
    const std::vector<DirectedSegment> full = s.loop();
    // Without the top: a gap from the right side's end to the left's start.
    OpenRepair repair(listOf({full[0], full[1], full[3]}), s.l.manager);
    kr::vector<DirectedSegment> out;
    ASSERT_TRUE(repair.findRepairedContour(out));
    EXPECT_GT(repair.numCollectedEdges(), 0);
    EXPECT_TRUE(sameSegments(out, full));
}

TEST(GapRepair, AGapReachableAlongTheContourIsSkipped)
{
    SegmentSquare s;
    s.settle();
    const std::vector<DirectedSegment> full = s.loop();
    // The right side again after the left: both gaps are reachable over
    // the contour's own segments.
    OpenRepair repair(listOf({full[0], full[1], full[2], full[3], full[1]}), s.l.manager);
    kr::vector<DirectedSegment> out;
    ASSERT_TRUE(repair.findRepairedContour(out));
    EXPECT_TRUE(sameSegments(out, full));
}

TEST(GapRepair, AGapNothingBridgesFailsTheRepair)
{
    // Two squares far apart: a contour of one side of each.
    SegmentSquare a(true, 0), b(true, 100);
    (void)b;
    Layer& l = a.l;
    CurveOcc farBottom = l.line(99, 0, 111, 0), farRight = l.line(110, -1, 110, 11), farTop = l.line(99, 10, 111, 10),
             farLeft = l.line(100, -1, 100, 11);
    (void)farRight;
    (void)farTop;
    (void)farLeft;
    a.settle();
    DirectedSegment far(l.manager.getSegments(farBottom)->getUseUseSegments()[1].get(), true);
    OpenRepair repair(listOf({a.side(a.bottom, true), far}), l.manager);
    kr::vector<DirectedSegment> out;
    EXPECT_FALSE(repair.findRepairedContour(out));
    EXPECT_TRUE(out.empty());
}

TEST(GapRepair, TwoCyclesOrACycleMissingTheStartGiveNoContour)
{
    SegmentSquare s;
    s.settle();
    const std::vector<DirectedSegment> loop = s.loop();
    // Round the square, then back down the diagonal: from the first corner
    // the walk meets two cycles.
    CurveSegments* diagonal = s.l.manager.getSegments(s.diagonal);
    ASSERT_EQ(diagonal->getUseUseSegments().size(), 3);
    const DirectedSegment down(diagonal->getUseUseSegments()[1].get(), false);
    OpenRepair two(listOf({loop[0], loop[1], loop[2], loop[3], down}), s.l.manager);
    two.createInitialRepair();
    kr::vector<DirectedSegment> out;
    EXPECT_FALSE(two.buildContour(out));

    // A stray stub before the loop: the one cycle does not pass the start.
    CurveSegments* bottom = s.l.manager.getSegments(s.bottom);
    const DirectedSegment stub(bottom->getUseUseSegments()[0].get(), true);
    OpenRepair tail(listOf({stub, loop[0], loop[1], loop[2], loop[3]}), s.l.manager);
    tail.createInitialRepair();
    kr::vector<DirectedSegment> walked;
    EXPECT_FALSE(tail.buildContour(walked));
    // The loop alone closes.
    OpenRepair alone(listOf(loop), s.l.manager);
    alone.createInitialRepair();
    EXPECT_TRUE(alone.buildContour(walked));
    EXPECT_EQ(walked.size(), 4);
}

namespace {

class GraphRepair : public OpenRepair {
public:
    using OpenRepair::OpenRepair;
    using VectorFillRegionMDF::collectedEdges;
    using VectorFillRegionMDF::collectedVertexOf;
};

// networkx's shortest path length over the printed adjacency with the
// weights beside it, from `from` to `to`; -1 for no path, -2 without it.
double networkxShortest(const std::string& adjacency, const kr::vector<VectorFillRegionMDF::WeightedEdge>& edges,
                        int from, int to)
{
    if (std::system("/usr/bin/python3 -c 'import networkx' >/dev/null 2>&1") != 0)
        return -2;
    char name[] = "/tmp/fillsgraphXXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return -2;
    FILE* f = ::fdopen(fd, "w");
    std::fprintf(f, "%s\n#\n", adjacency.c_str());
    for (const auto& e : edges)
        std::fprintf(f, "%d %d %.17g\n", e.source, e.target, e.weight);
    std::fclose(f);
    const std::string script =
        "import sys, networkx as nx\n"
        "adj, w = open(sys.argv[1]).read().split('#')\n"
        "g = nx.MultiDiGraph()\n"
        "for line in adj.strip().splitlines():\n"
        "    head, _, tail = line.partition('-->')\n"
        "    g.add_node(int(head))\n"
        "    for t in tail.split(): g.add_edge(int(head), int(t))\n"
        "weights = {}\n"
        "for line in w.strip().splitlines():\n"
        "    a, b, x = line.split(); k = (int(a), int(b)); weights[k] = min(weights.get(k, 1e300), float(x))\n"
        "h = nx.DiGraph()\n"
        "for a, b in g.edges(): h.add_edge(a, b, weight=weights[(a, b)])\n"
        "try: print(repr(nx.dijkstra_path_length(h, int(sys.argv[2]), int(sys.argv[3]))))\n"
        "except nx.NetworkXNoPath: print(-1)\n";
    const std::string cmd = "/usr/bin/python3 -c \"" + script + "\" " + name + " " + std::to_string(from) + " " +
                            std::to_string(to) + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        ::pclose(p);
    ::unlink(name);
    try {
        return std::stod(out);
    } catch (...) {
        ADD_FAILURE() << out;
        return -3;
    }
}

}  // namespace

TEST(GapRepair, TheBridgeIsTheShortestPathNetworkxFindsOnTheDumpedGraph)
{
    // A grid of three by three cells; the contour is the lower left cell
    // without its top, so the bridge may run round the cells above.
    Layer l;
    std::vector<CurveOcc> rows, cols;
    for (int i = 0; i <= 3; ++i) {
        rows.push_back(l.line(-1, 10.0 * i, 31, 10.0 * i));
        cols.push_back(l.line(10.0 * i, -1, 10.0 * i, 31));
    }
    l.enable();
    l.settle();
    auto side = [&](const CurveOcc& c, int k, bool forward) {
        return DirectedSegment(l.manager.getSegments(c)->getUseUseSegments()[k].get(), forward);
    };
    const DirectedSegment bottom = side(rows[0], 1, true), right = side(cols[1], 1, true),
                          left = side(cols[0], 1, false);
    ASSERT_TRUE(l.manager.isConnectedEndToStart(bottom, right));
    GraphRepair repair(listOf({bottom, right, left}), l.manager);
    kr::vector<DirectedSegment> out;
    testing::internal::CaptureStdout();
    const bool found = repair.findRepairedContour(out);
    repair.printCollectedSegments();
    const std::string adjacency = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(found);
    const int from = repair.collectedVertexOf(right, false), to = repair.collectedVertexOf(left, true);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    const double shortest = networkxShortest(adjacency, repair.collectedEdges(), from, to);
    if (shortest == -2)
        GTEST_SKIP() << "/usr/bin/python3 with networkx is missing";
    // The bridge is what the repaired contour holds beyond the given three.
    double bridge = 0.0;
    for (const DirectedSegment& s : out)
        if (s != bottom && s != right && s != left)
            for (const auto& e : repair.collectedEdges())
                if (e.source == repair.collectedVertexOf(s, true) && e.target == repair.collectedVertexOf(s, false))
                    bridge += e.weight;
    EXPECT_NEAR(bridge, shortest, 1e-3);
    EXPECT_NEAR(shortest, 10.0, 0.01);
}
