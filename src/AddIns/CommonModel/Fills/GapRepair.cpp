/*
 * Closes a contour of directed segments whose neighbours do not all join, bridging each open gap
 * with the shortest chain of nearby segments. Two directed graphs share one form: the repair graph
 * starts as the contour and receives the bridges, while the collected graph holds off-contour
 * segments weighted by arc length. Data flows from the contour to the repair graph, then through
 * the segment manager's left and right loops into the collected graph, and back as shortest paths.
 * The finished contour is read off the repair graph only if exactly one cycle is found from its
 * start. The steps build on one another and must run in the order findRepairedContour gives them.
 */
#include "AddIns/CommonModel/Fills/GapRepair.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/graph_utility.hpp>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

// The disk is null for a free curve end, which then has its identity only in the vertex key.
struct VertexProp {
    CurveIntersection* disk = nullptr;
};

// The weight is zero throughout the repair graph, which is only asked what reaches what, and the
// arc length in the collected graph, where shortest paths are sought.
struct EdgeProp {
    DirectedSegment segment;
    double weight = 0.0;
};

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS, VertexProp, EdgeProp,
                                    boost::no_property, boost::listS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
using Edge = boost::graph_traits<Graph>::edge_descriptor;

// A disk is one vertex; a free curve end is a vertex of its own, keyed by
// its segment and which end of it, so that unrelated free ends never meet.
using VertexKey = std::tuple<CurveIntersection*, const UseUseCurveSegmentData*, int>;
// Parallel segments between one pair of vertices keep edges of their own.
using EdgeKey = std::tuple<int, int, const UseUseCurveSegmentData*>;

VertexKey keyOf(const DirectedSegment& s, bool atStart)
{
    CurveIntersection* disk = atStart ? s.getStartIntersection() : s.getEndIntersection();
    if (disk)
        return VertexKey(disk, nullptr, 0);
    // Which end of the undirected segment this is.
    const int end = (atStart == s.isForward()) ? 0 : 1;
    // The end is numbered on the undirected segment, so both walking directions share a vertex:
    // the start of a backward segment is end 1, the same key as the end of the forward one.
    return VertexKey(nullptr, s.getUseUseCurveSegmentData(), end);
}

// A graph with look-ups by key, so that adding a vertex or edge twice is harmless. Vertices are
// stored in a vector and none is ever removed, so a vertex number stays good for the life of the
// graph.
struct KeyedGraph {
    Graph g;
    std::map<VertexKey, int> vertices;
    std::map<EdgeKey, Edge> edges;

    int vertex(const VertexKey& key)
    {
        auto found = vertices.find(key);
        if (found != vertices.end())
            return found->second;
        VertexProp p;
        p.disk = std::get<0>(key);
        const int v = int(boost::add_vertex(p, g));
        vertices[key] = v;
        return v;
    }
    // -1 for an end that is no vertex.
    int find(const VertexKey& key) const
    {
        auto found = vertices.find(key);
        return found == vertices.end() ? -1 : found->second;
    }
    // Adds the edge unless its key was ever added; a known key keeps its first segment and weight.
    // The key is directed, so one segment walked both ways between two vertices gives two edges.
    // After cleanUpRepair the returned descriptor may belong to a removed edge, so use it only
    // where no edge has been cut.
    Edge edge(int from, int to, const DirectedSegment& s, double weight)
    {
        const EdgeKey key(from, to, s.getUseUseCurveSegmentData());
        auto found = edges.find(key);
        if (found != edges.end())
            return found->second;
        EdgeProp p;
        p.segment = s;
        p.weight = weight;
        const Edge e = boost::add_edge(Vertex(from), Vertex(to), p, g).first;
        edges[key] = e;
        return e;
    }
    bool hasEdge(int from, int to, const DirectedSegment& s) const
    {
        return edges.count(EdgeKey(from, to, s.getUseUseCurveSegmentData())) != 0;
    }
};

// The vertices reachable from v over out-edges, v included.
std::vector<bool> reachableFrom(const Graph& g, int v)
{
    std::vector<bool> seen(boost::num_vertices(g), false);
    std::vector<int> stack = {v};
    seen[v] = true;
    while (!stack.empty()) {
        const int u = stack.back();
        stack.pop_back();
        for (auto [e, end] = boost::out_edges(Vertex(u), g); e != end; ++e) {
            const int w = int(boost::target(*e, g));
            if (!seen[w]) {
                // Marked when pushed, not when popped, so a vertex with several incoming edges
                // goes on the stack once.
                seen[w] = true;
                stack.push_back(w);
            }
        }
    }
    return seen;
}

// One cycle per back edge of a depth-first visit from v: the vertices on
// some path from the back edge's target round to its source.
std::vector<std::vector<int>> cyclesFrom(const Graph& g, int v)
{
    const int n = int(boost::num_vertices(g));
    std::vector<std::vector<int>> cycles;
    // An unknown vertex, passed as -1 from a failed look-up, simply has no cycles.
    if (v < 0 || v >= n)
        return cycles;
    std::vector<int> state(n, 0);  // 0 new, 1 on the path, 2 done
    struct Frame {
        int u;
        boost::graph_traits<Graph>::out_edge_iterator at, end;
    };
    std::vector<Frame> path;
    auto enter = [&](int u) {
        state[u] = 1;
        auto range = boost::out_edges(Vertex(u), g);
        path.push_back({u, range.first, range.second});
    };
    enter(v);
    // Reachability is worked out once per vertex and kept; an empty entry means not yet asked,
    // since a computed one has an element for each vertex.
    std::vector<std::vector<bool>> reach(n);
    auto reachOf = [&](int x) -> const std::vector<bool>& {
        if (reach[x].empty())
            reach[x] = reachableFrom(g, x);
        return reach[x];
    };
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.at == f.end) {
            state[f.u] = 2;
            path.pop_back();
            continue;
        }
        // Both ends are copied and the iterator advanced before enter is called, because its
        // push_back may move the frames and leave f dangling.
        const int u = f.u, w = int(boost::target(*f.at, g));
        ++f.at;
        // A target still on the current path makes this a back edge. A finished target closes no
        // cycle and is passed over.
        if (state[w] == 1) {
            std::vector<int> cycle;
            for (int x = 0; x < n; ++x)
                if (reachOf(w)[x] && reachOf(x)[u])
                    cycle.push_back(x);
            cycles.push_back(cycle);
        } else if (state[w] == 0) {
            enter(w);
        }
    }
    return cycles;
}

// Length used as the search weight. A missing segment, an empty spline or a failed conversion
// counts as 0, so such an edge costs the path nothing.
double arcLength(const DirectedSegment& s)
{
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    if (!data)
        return 0.0;
    const krNUX::nuxCompactSpline spline = data->getSpline();
    if (spline.getNumCVs() <= 0)
        return 0.0;
    nux_spline* kernel = spline.toNUX();
    if (!kernel)
        return 0.0;
    const double length = nux_len_bs(kernel, 0.1, nullptr);
    // The kernel spline made by toNUX belongs to this function and is released here.
    nux_delete(&kernel);
    return double(float(length));
}

// Shortest paths from `from`: each vertex's predecessor.
std::vector<Vertex> predecessorsFrom(const Graph& g, int from)
{
    // Dijkstra first makes every vertex its own predecessor, so after the search pred[x] == x
    // marks a vertex that was not reached, or the source itself. Callers test for exactly this.
    std::vector<Vertex> pred(boost::num_vertices(g));
    std::vector<double> dist(boost::num_vertices(g));
    boost::dijkstra_shortest_paths(g, Vertex(from),
                                   boost::predecessor_map(boost::make_iterator_property_map(
                                                              pred.begin(), boost::get(boost::vertex_index, g)))
                                       .distance_map(boost::make_iterator_property_map(
                                           dist.begin(), boost::get(boost::vertex_index, g)))
                                       .weight_map(boost::get(&EdgeProp::weight, g)));
    return pred;
}

void printAdjacency(const Graph& g)
{
    boost::print_graph(g, boost::get(boost::vertex_index, g));
}

}  // namespace

struct VectorFillRegionMDF::Impl {
    KeyedGraph repair, collected;
};

// The manager is kept by address and the graphs hold plain pointers to segments and disks, none of
// them counted. The object must therefore not be used once the manager is gone or its segments
// have been rebuilt.
VectorFillRegionMDF::VectorFillRegionMDF(const kr::vector<DirectedSegment>& contour, CurveSegmentManager& manager)
    : m_contour(contour), m_manager(&manager), m_impl(std::make_unique<Impl>())
{
}

VectorFillRegionMDF::VectorFillRegionMDF(const VectorFillRegionMDF& other)
    : m_contour(other.m_contour), m_manager(other.m_manager), m_impl(std::make_unique<Impl>())
{
    // Edge descriptors point into their own graph: the maps are rebuilt on
    // the copies.
    auto copy = [](const KeyedGraph& from, KeyedGraph& to) {
        // Copying the graph keeps the vertex numbers, so the vertex map can be taken over as it
        // is; only the edge descriptors have to be looked up anew.
        to.g = from.g;
        to.vertices = from.vertices;
        for (auto [e, end] = boost::edges(to.g); e != end; ++e) {
            const int s = int(boost::source(*e, to.g)), t = int(boost::target(*e, to.g));
            to.edges[EdgeKey(s, t, to.g[*e].segment.getUseUseCurveSegmentData())] = *e;
        }
        // Pairs the clean-up removed stay known.
        for (const auto& entry : from.edges)
            if (!to.edges.count(entry.first))
                to.edges.emplace(entry.first, Edge());
    };
    copy(other.m_impl->repair, m_impl->repair);
    copy(other.m_impl->collected, m_impl->collected);
}

// Defaulted here, where Impl is a complete type, as deleting it through a std::unique_ptr
// requires.
VectorFillRegionMDF::~VectorFillRegionMDF() = default;

int VectorFillRegionMDF::numRepairEdges() const
{
    return int(boost::num_edges(m_impl->repair.g));
}

int VectorFillRegionMDF::numCollectedEdges() const
{
    return int(boost::num_edges(m_impl->collected.g));
}

// The end points are the vertex numbers that collectedVertexOf returns, so the two can be matched
// up.
kr::vector<VectorFillRegionMDF::WeightedEdge> VectorFillRegionMDF::collectedEdges() const
{
    kr::vector<WeightedEdge> out;
    const Graph& g = m_impl->collected.g;
    for (auto [e, end] = boost::edges(g); e != end; ++e)
        out.push_back({int(boost::source(*e, g)), int(boost::target(*e, g)), g[*e].weight});
    return out;
}

int VectorFillRegionMDF::collectedVertexOf(const DirectedSegment& s, bool atStart) const
{
    return m_impl->collected.find(keyOf(s, atStart));
}

// On success the contour is appended to out, which is not cleared first; on failure out is left
// untouched. The graphs are not reset between calls, but a second call adds no duplicates because
// known edge keys are skipped.
bool VectorFillRegionMDF::findRepairedContour(kr::vector<DirectedSegment>& out)
{
    if (m_contour.empty())
        return false;
    createInitialRepair();
    cleanUpRepair();
    const kr::vector<Gap> gaps = findGaps();
    if (gaps.empty())
        return buildContour(out);
    collectWallSegments();
    // With no segment beside the contour there is nothing to build a bridge from.
    if (numCollectedEdges() == 0)
        return false;
    collectInnerSegments();
    if (numRepairEdges() == 0)
        return false;
    return repairGaps(gaps, out);
}

void VectorFillRegionMDF::createInitialRepair()
{
    KeyedGraph& r = m_impl->repair;
    for (const DirectedSegment& s : m_contour)
        r.edge(r.vertex(keyOf(s, true)), r.vertex(keyOf(s, false)), s, 0.0);
}

void VectorFillRegionMDF::cleanUpRepair()
{
    KeyedGraph& r = m_impl->repair;
    if (boost::num_edges(r.g) == 0)
        return;
    const Edge first = *boost::edges(r.g).first;
    const std::vector<std::vector<int>> cycles = cyclesFrom(r.g, int(boost::source(first, r.g)));
    // Nothing is cut without a cycle of at least two vertices. An open chain 0-1-2 has no back
    // edge and keeps all its edges, and so does a lone segment that starts and ends at one disk.
    if (cycles.empty() || cycles[0].size() < 2)
        return;
    const int w0 = cycles[0][0], w1 = cycles[0][1];
    const DirectedSegment* prev = nullptr;
    for (auto [e, end] = boost::out_edges(Vertex(w0), r.g); e != end && !prev; ++e)
        if (int(boost::target(*e, r.g)) == w1)
            prev = &r.g[*e].segment;
    if (!prev)
        return;
    DirectedSegment previous = *prev;
    // Segments are noted first and their edges removed afterwards, since removing an edge would
    // invalidate the iterators of the loops below. A segment noted twice does no harm: the second
    // removal matches nothing.
    std::vector<DirectedSegment> removals;
    for (auto [e, end] = boost::edges(r.g); e != end; ++e) {
        const DirectedSegment& s = r.g[*e].segment;
        const int a = r.find(keyOf(s, true));
        if (a >= 0 && boost::out_degree(Vertex(a), r.g) > 1)
            for (auto [o, oend] = boost::out_edges(Vertex(a), r.g); o != oend; ++o)
                if (r.g[*o].segment != previous)
                    removals.push_back(r.g[*o].segment);
        previous = s;
    }
    for (const DirectedSegment& s : removals) {
        const int from = r.find(keyOf(s, true)), to = r.find(keyOf(s, false));
        if (from < 0 || to < 0)
            continue;
        // The edge map keeps the pair: a repair along it adds nothing back.
        boost::remove_out_edge_if(
            Vertex(from),
            [&](const Edge& e) {
                return int(boost::target(e, r.g)) == to &&
                       r.g[e].segment.getUseUseCurveSegmentData() == s.getUseUseCurveSegmentData();
            },
            r.g);
    }
}

// Lists the breaks in contour order, the one between the last segment and the first coming last.
// The contour must not be empty; findRepairedContour checks that beforehand. A single segment is
// compared with itself, so it counts as a gap unless it closes.
kr::vector<VectorFillRegionMDF::Gap> VectorFillRegionMDF::findGaps() const
{
    kr::vector<Gap> gaps;
    for (int i = 1; i < m_contour.size(); ++i)
        if (!m_manager->isConnectedEndToStart(m_contour[i - 1], m_contour[i]))
            gaps.push_back({m_contour[i - 1], m_contour[i]});
    if (!m_manager->isConnectedEndToStart(m_contour.back(), m_contour.front()))
        gaps.push_back({m_contour.back(), m_contour.front()});
    return gaps;
}

// Compares the segment only, not its direction, so a contour segment walked the other way is found
// too. A miss returns the end of the list passed in and must be compared with that same list's
// end.
const DirectedSegment* VectorFillRegionMDF::findSegment(const kr::vector<DirectedSegment>& list,
                                                        const DirectedSegment& s)
{
    for (const DirectedSegment& x : list)
        if (x.getUseUseCurveSegmentData() == s.getUseUseCurveSegmentData())
            return &x;
    return list.end();
}

void VectorFillRegionMDF::collectWallSegments()
{
    KeyedGraph& c = m_impl->collected;
    for (const DirectedSegment& s : m_contour) {
        // The look-up takes its segment by non-const reference, so it is given a copy and the
        // contour stays as it was.
        DirectedSegment seg = s;
        DirSegVec loop;
        m_manager->findLoopOnLeftOfDirSeg(seg, loop);
        for (const DirectedSegment& t : loop)
            if (findSegment(m_contour, t) == m_contour.end())
                c.edge(c.vertex(keyOf(t, true)), c.vertex(keyOf(t, false)), t, arcLength(t));
    }
}

// Spreads outward from the wall segments: the loops to the right of each round's segments supply
// the next round. Contour segments are never taken in, so a bridge cannot run back along the
// contour.
void VectorFillRegionMDF::collectInnerSegments()
{
    KeyedGraph& c = m_impl->collected;
    std::vector<DirectedSegment> frontier;
    // The starting segments are copied out because the graph grows while they are worked through.
    for (auto [e, end] = boost::edges(c.g); e != end; ++e)
        frontier.push_back(c.g[*e].segment);
    while (!frontier.empty()) {
        std::vector<DirectedSegment> next;
        for (const DirectedSegment& f : frontier) {
            DirectedSegment seg = f;
            DirSegVec loop;
            m_manager->findLoopOnRightOfDirSeg(seg, loop);
            for (const DirectedSegment& t : loop) {
                if (findSegment(m_contour, t) != m_contour.end())
                    continue;
                const int u = c.vertex(keyOf(t, true)), v = c.vertex(keyOf(t, false));
                // Only edges not yet known enter the next round. This is what ends the outer loop,
                // as neighbouring loops keep leading back to each other.
                if (c.hasEdge(u, v, t))
                    continue;
                c.edge(u, v, t, arcLength(t));
                next.push_back(t);
            }
        }
        frontier = next;
    }
}

// Tells whether the gap is still open, that is, whether the repair graph has no path yet from its
// near end to its far end. A bridge laid for an earlier gap may already have closed it.
bool VectorFillRegionMDF::validGap(const Gap& gap) const
{
    const KeyedGraph& r = m_impl->repair;
    const int a = r.find(keyOf(gap.before, false)), b = r.find(keyOf(gap.after, true));
    if (a < 0 || b < 0)
        return false;
    const std::vector<Vertex> pred = predecessorsFrom(r.g, a);
    return int(pred[b]) == b;
}

// Gives up at the first open gap that cannot be bridged; bridges already laid for earlier gaps
// then stay in the repair graph.
bool VectorFillRegionMDF::repairGaps(const kr::vector<Gap>& gaps, kr::vector<DirectedSegment>& out)
{
    KeyedGraph& c = m_impl->collected;
    KeyedGraph& r = m_impl->repair;
    for (const Gap& gap : gaps) {
        if (!validGap(gap))
            continue;
        // Both ends must lie on the collected graph; an unknown end cannot
        // be bridged.
        const int from = c.find(keyOf(gap.before, false)), to = c.find(keyOf(gap.after, true));
        // An open gap at a free curve end fails here: the key of that end names its contour
        // segment, and contour segments are never collected.
        if (from < 0 || to < 0 || from == to)
            return false;
        const std::vector<Vertex> pred = predecessorsFrom(c.g, from);
        if (int(pred[to]) == to)
            return false;
        std::list<DirectedSegment> path;
        // Walks the predecessors back from the far end, putting each edge in front. With from 2,
        // to 7, pred[7] = 4 and pred[4] = 2, edge 4-7 is stored first and 2-4 before it, giving
        // the path 2-4-7.
        for (int x = to; x != from;) {
            const int p = int(pred[x]);
            // Of parallel edges the lightest is the one the search used.
            const DirectedSegment* best = nullptr;
            double weight = 0.0;
            for (auto [e, end] = boost::out_edges(Vertex(p), c.g); e != end; ++e)
                if (int(boost::target(*e, c.g)) == x && (!best || c.g[*e].weight < weight)) {
                    best = &c.g[*e].segment;
                    weight = c.g[*e].weight;
                }
            if (!best)
                return false;
            path.push_front(*best);
            x = p;
        }
        for (const DirectedSegment& s : path)
            r.edge(r.vertex(keyOf(s, true)), r.vertex(keyOf(s, false)), s, 0.0);
    }
    return buildContour(out);
}

// Follows first out-edges from the start of the contour until it returns there. A dead end, or a
// walk longer than the cycle allows, fails.
bool VectorFillRegionMDF::buildContour(kr::vector<DirectedSegment>& out) const
{
    const KeyedGraph& r = m_impl->repair;
    const int a = r.find(keyOf(m_contour.front(), true));
    const std::vector<std::vector<int>> cycles = cyclesFrom(r.g, a);
    // One cycle, and through the start: a cycle elsewhere is no contour of
    // this region.
    if (cycles.size() != 1 || std::find(cycles[0].begin(), cycles[0].end(), a) == cycles[0].end())
        return false;
    // Segments are gathered here and handed over only once the walk has closed, so a failed walk
    // leaves out unchanged.
    kr::vector<DirectedSegment> walked;
    int x = a;
    for (size_t steps = 0; steps <= cycles[0].size(); ++steps) {
        auto range = boost::out_edges(Vertex(x), r.g);
        if (range.first == range.second)
            return false;
        walked.push_back(r.g[*range.first].segment);
        x = int(boost::target(*range.first, r.g));
        if (x == a) {
            for (const DirectedSegment& s : walked)
                out.push_back(s);
            return true;
        }
    }
    return false;
}

void VectorFillRegionMDF::printCollectedSegments() const
{
    printAdjacency(m_impl->collected.g);
}

void VectorFillRegionMDF::printVertexKey() const
{
    auto curveId = [](const DirectedSegment& s) {
        const NurbsCurve* c = s.getUseUseCurveSegmentData() ? s.getUseUseCurveSegmentData()->getBaseCurve() : nullptr;
        return c ? int(c->getId()) : 0;
    };
    // Prints the base curve's id for the first incoming edge with the in-degree in brackets, then
    // the same for outgoing edges, as in "12 [2], 7 [1]". A side without edges stays blank, and id
    // 0 stands for a segment whose curve is gone.
    auto ends = [&](const Graph& g, int i) {
        auto in = boost::in_edges(Vertex(i), g);
        if (in.first != in.second)
            std::printf("%d [%d]", curveId(g[*in.first].segment), int(boost::in_degree(Vertex(i), g)));
        std::printf(", ");
        auto out = boost::out_edges(Vertex(i), g);
        if (out.first != out.second)
            std::printf("%d [%d]", curveId(g[*out.first].segment), int(boost::out_degree(Vertex(i), g)));
    };
    const Graph& r = m_impl->repair.g;
    std::printf("Repair Graph\n");
    std::printf("------------\n");
    for (int i = 0; i < int(boost::num_vertices(r)); ++i) {
        std::printf("%d: \t", i);
        ends(r, i);
        std::printf("\n");
    }
    printAdjacency(r);
    std::printf("\n");
    const Graph& c = m_impl->collected.g;
    std::printf("Collected Graph\n");
    std::printf("---------------\n");
    for (int i = 0; i < int(boost::num_vertices(c)); ++i) {
        std::printf("%d (\t", i);
        ends(c, i);
        std::printf(")\n");
    }
    printAdjacency(c);
}

}  // namespace epCommonModel
