/*
 * Finds the stretches where the line strips of a mesh run close to each other and turns them into
 * a graph of paired edges that meet in shared vertices, with a flag per strip telling whether to
 * reverse it. TopologyImpl::compute does the work in a fixed order: regions of nearness, pairing,
 * selection by quality, chaining along each strip, edges and vertices, placement of their points,
 * orientation. The steps work on the same lists of ProximityRegion, linked by raw pointers to
 * twin, next and previous. Edge, TopologyAlg and EdgeIterator only read those lists, so compute
 * has to run first.
 */
#include "GeometryAlgorithms/MeshSeam/MeshLineTopology.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshLineProximity.h"

namespace krGeom {
namespace MeshLineTopology {

using krUtil::CircularRange;

void ProximityRegion::print() const
{
    std::printf("ProximityRegion:\n");
    std::printf("    bnd1(%d) bnd2(%d) domain(%d,%d) ranges(%d)\n", bnd1, bnd2, domain.first(), domain.last(),
                ranges.size());
    for (const CircularRange& r : ranges)
        std::printf("  range: (%d,%d)\n", r.first(), r.last());
}

// Keeps a running mean without storing the points: the values 0, 3 and 6 give 0, then 1.5, then
// 2/3 of 1.5 plus 1/3 of 6, which is 3.
void Vertex::addVertexPoint(const krLinear::Point& p)
{
    const int n = m_pointCount++;
    if (n == 0) {
        m_position = p;
        return;
    }
    const double w = 1.0 / (n + 1);
    m_position = krLinear::Point((1 - w) * m_position[0] + w * p[0], (1 - w) * m_position[1] + w * p[1],
                                 (1 - w) * m_position[2] + w * p[2]);
}

void Vertex::addEdgePoint(const krLinear::Point& p)
{
    ++m_endCount;
    addVertexPoint(p);
}

kr::Reference<Edge> Vertex::getFirstEdge() const { return m_region ? m_region->edge : kr::Reference<Edge>(); }

// These getters read through the region, which lives in the lists of TopologyImpl, so an Edge must
// not be asked once that object is gone.
int Edge::getBoundary() const { return m_region->bnd1; }
bool Edge::isCircular() const { return m_region->circular; }
bool Edge::isTwinReversed() const { return m_region->twinReversed; }
kr::Reference<Vertex> Edge::getFirstVertex() const { return m_region->firstVertex; }
kr::Reference<Vertex> Edge::getSecondVertex() const { return m_region->secondVertex; }
kr::Reference<Edge> Edge::getTwin() const { return m_region->twin ? m_region->twin->edge : kr::Reference<Edge>(); }

// Follows the ring of regions to the next one that has an edge. The edge is tested before the
// check for having come full circle, so the only edge of a strip returns itself; EdgeIterator
// relies on this to notice the end of a strip.
kr::Reference<Edge> Edge::getNextOnBoundary() const
{
    for (ProximityRegion* r = m_region->next; r; r = r->next) {
        if (r->edge)
            return r->edge;
        if (r == m_region)
            break;
    }
    return kr::Reference<Edge>();
}

kr::Reference<Edge> Edge::getPrevOnBoundary() const
{
    for (ProximityRegion* r = m_region->previous; r; r = r->previous) {
        if (r->edge)
            return r->edge;
        if (r == m_region)
            break;
    }
    return kr::Reference<Edge>();
}

class TopologyImpl : public kr::ImplBase {
public:
    // Builds the reverse lookup from a mesh vertex to its strip and its position there. A vertex
    // used more than once keeps its last place, and one on no strip stays at -1.
    explicit TopologyImpl(const CompactMesh& m) : mesh(m)
    {
        const int n = m.getNumLineStrips();
        const int32_t* lengths = m.getLineStripLengths();
        const int32_t* points = m.getLineStripPoints();
        // Sized by the vertex count: strips need not use every vertex once.
        mapBoundary.assign(size_t(std::max(0, m.getNumVertices())), -1);
        mapPosition.assign(mapBoundary.size(), -1);
        // Strips lie one after another in the point array, so lengths 4 and 3 give the starts 0
        // and 4.
        int offset = 0;
        for (int s = 0; s < n; ++s) {
            starts.push_back(offset);
            lens.push_back(lengths[s]);
            for (int i = 0; i < lengths[s]; ++i) {
                const int v = points[offset + i];
                if (v >= 0 && v < int(mapBoundary.size())) {
                    mapBoundary[size_t(v)] = s;
                    mapPosition[size_t(v)] = i;
                }
            }
            offset += lengths[s];
        }
        lists.reserve(size_t(n));
    }

    int numBoundaries() const { return int(lens.size()); }
    int strip(int b, int p) const { return mesh.getLineStripPoints()[starts[size_t(b)] + p]; }
    krLinear::Point at(int v) const
    {
        const float* p = mesh.getVerticesRaw() + 3 * size_t(v);
        return krLinear::Point(p[0], p[1], p[2]);
    }
    static double dist2(const krLinear::Point& a, const krLinear::Point& b)
    {
        const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
        return x * x + y * y + z * z;
    }

    // Returns the vertex of strip `boundary` closest to v, or -1. Only the ends of lines that the
    // proximity search listed for v are candidates, so the answer is a strip vertex and not a
    // point within a line. The first of equally near ends wins.
    int nearest(int v, int boundary) const
    {
        if (!proximity || v < 0 || v >= mesh.getNumVertices())
            return -1;
        const MeshLine* lines = mesh.getLines();
        const krLinear::Point pv = at(v);
        double best = 1.7976931348623157e308;
        int found = -1;
        const int count = proximity->numLines(v);
        const int* list = proximity->lineIndices(v);
        for (int k = 0; k < count; ++k) {
            const MeshLine& l = lines[list[k]];
            if (l[0] < 0 || l[0] >= int(mapBoundary.size()) || mapBoundary[size_t(l[0])] != boundary)
                continue;
            for (int e = 0; e < 2; ++e) {
                const double d = dist2(pv, at(l[e]));
                if (d < best) {
                    best = d;
                    found = l[e];
                }
            }
        }
        return found;
    }

    // Reads the length off the running sums in cums, which compute must have filled: with sums 0,
    // 1, 3 and 6 the range 1 to 3 measures 6 - 1 = 5. An invalid range or empty strip measures 0.
    double rangeLength(int b, const CircularRange& r) const
    {
        const std::vector<double>& cum = cums[size_t(b)];
        if (!r.valid() || cum.empty())
            return 0.0;
        const double total = cum.back();
        if (r.full())
            return total;
        if (r.first() <= r.last())
            return cum[size_t(r.last())] - cum[size_t(r.first())];
        return total - cum[size_t(r.first())] + cum[size_t(r.last())];
    }

    bool compute(double tolerance);

    const CompactMesh& mesh;
    SimpleMeshCache cache;
    kr::Reference<Octree> octree;
    kr::Reference<OctreeLines> octreeLines;
    // Null until compute runs, and nearest then returns -1. It is built on the two octrees above
    // and, being declared after them, is destroyed before them.
    std::unique_ptr<MeshLineProximity> proximity;
    std::vector<int> mapBoundary, mapPosition;
    std::vector<int> starts, lens;
    // One list per strip. Regions point at each other, and std::list keeps their addresses through
    // sorting, splicing and the removal of others; a vector would not.
    std::vector<std::list<ProximityRegion>> lists;
    std::vector<std::vector<double>> cums;
    int numEdges = -1, numVertices = -1;
    // Bit b is set when strip b should be reversed.
    BitVector orientation;

private:
    void buildRegions(double tolerance);
    void pairRegions();
    void dropRemoved();
};

namespace {

// Tries to extend region a by b. Both must join the same two strips and their domains must merge;
// only then are b's ranges added, so a refused merge leaves a's ranges alone.
bool topoAbsorbs(ProximityRegion& a, const ProximityRegion& b)
{
    if (a.bnd1 != b.bnd1 || a.bnd2 != b.bnd2)
        return false;
    if (!a.domain.merge(b.domain))
        return false;
    for (const CircularRange& r : b.ranges)
        krUtil::merge(a.ranges, r);
    return true;
}

// Union of slots holding references: every slot of a group ends holding
// what the group's first slot held.
template <class T>
class TopoSlots {
public:
    int add(kr::Reference<T>* slot)
    {
        slots.push_back(slot);
        parent.push_back(int(parent.size()));
        return int(parent.size()) - 1;
    }
    int root(int i)
    {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    }
    // The root of a stays the root, so after resolve the joined slots hold what that root's slot
    // held.
    void join(int a, int b)
    {
        const int ra = root(a), rb = root(b);
        if (ra != rb)
            parent[size_t(rb)] = ra;
    }
    void resolve()
    {
        // Copies are taken first, so an object stays alive until the slots that need it have been
        // rewritten.
        std::vector<kr::Reference<T>> held;
        for (kr::Reference<T>* s : slots)
            held.push_back(*s);
        for (size_t i = 0; i < slots.size(); ++i)
            *slots[i] = held[size_t(root(int(i)))];
    }
    std::vector<kr::Reference<T>*> slots;
    std::vector<int> parent;
};

}  // namespace

// Code that rejects a paired region flags its twin as well, so whole pairs vanish here and no twin
// pointer is left dangling.
void TopologyImpl::dropRemoved()
{
    for (auto& l : lists)
        l.remove_if([](const ProximityRegion& r) { return r.removed; });
}

// Walks the points of each strip and records, for each other strip near a point, a region one
// point long. Neighbouring points grow the same region, so it ends with a domain on this strip and
// the matching ranges on the other.
void TopologyImpl::buildRegions(double tolerance)
{
    const int n = numBoundaries();
    const MeshLine* lines = mesh.getLines();
    std::vector<int> seen(size_t(n), 0);
    int stamp = 0;
    for (int b = 0; b < n; ++b) {
        std::vector<std::list<ProximityRegion>> temp(static_cast<size_t>(n));
        for (int i = 0; i < lens[size_t(b)]; ++i) {
            const int v = strip(b, i);
            // A new stamp per point marks strips as seen without clearing the array; stamping
            // strip b itself keeps a strip from being matched with itself.
            ++stamp;
            seen[size_t(b)] = stamp;
            if (v < 0 || v >= mesh.getNumVertices())
                continue;
            const int count = proximity->numLines(v);
            const int* list = proximity->lineIndices(v);
            for (int k = 0; k < count; ++k) {
                const int first = lines[list[k]][0];
                if (first < 0 || first >= int(mapBoundary.size()))
                    continue;
                const int o = mapBoundary[size_t(first)];
                if (o < 0 || seen[size_t(o)] == stamp)
                    continue;
                seen[size_t(o)] = stamp;
                const int e = nearest(v, o);
                if (e < 0)
                    continue;
                ProximityRegion r;
                r.bnd1 = b;
                r.bnd2 = o;
                r.domain = CircularRange(i, lens[size_t(b)]);
                r.ranges.push_back(CircularRange(mapPosition[size_t(e)], lens[size_t(o)]));
                std::list<ProximityRegion>& t = temp[size_t(o)];
                // Points come in strip order, so only the latest region can grow. Near the end of
                // the strip it may reach round to the first one, and the two then become one.
                if (!t.empty() && topoAbsorbs(t.back(), r)) {
                    if (t.size() > 1 && topoAbsorbs(t.back(), t.front()))
                        t.pop_front();
                } else {
                    t.push_back(r);
                }
            }
        }
        lists.emplace_back();
        for (auto& t : temp)
            lists.back().splice(lists.back().end(), t);
        // Ranges of one region: sorted, merged, and gaps closed where every
        // point of the gap still lies near the region's domain.
        for (ProximityRegion& r : lists.back()) {
            if (r.ranges.size() < 2)
                continue;
            std::vector<CircularRange> sorted(r.ranges.begin(), r.ranges.end());
            std::stable_sort(sorted.begin(), sorted.end(), [](const CircularRange& x, const CircularRange& y) {
                return x.first() != y.first() ? x.first() < y.first() : x.size() < y.size();
            });
            kr::vector<CircularRange> fresh;
            const int ring = lens[size_t(r.bnd2)];
            for (size_t k = 0; k < sorted.size(); ++k) {
                krUtil::merge(fresh, sorted[k]);
                // The last range is followed by the first, so the gap across the ring's start is
                // looked at too. With a ring of 10, a range ending at 8 and the next starting at
                // 2, gapFirst is 9 and gapSize is 3: positions 9, 0 and 1.
                const CircularRange& nextRange = sorted[(k + 1) % sorted.size()];
                const int gapFirst = (sorted[k].last() + 1) % ring;
                const int gapSize = ((nextRange.first() - 1 - sorted[k].last()) % ring + ring) % ring;
                if (gapSize <= 0 || gapSize >= ring)
                    continue;
                bool whole = true;
                // One gap point without a near vertex, or with one outside the domain, is enough
                // to leave the gap open.
                for (int g = 0; g < gapSize && whole; ++g) {
                    const int h = nearest(strip(r.bnd2, (gapFirst + g) % ring), r.bnd1);
                    whole = h >= 0 && r.domain.contains(mapPosition[size_t(h)]);
                }
                if (whole)
                    krUtil::merge(fresh, CircularRange(gapFirst, (gapFirst + gapSize - 1) % ring, ring));
            }
            r.ranges = fresh;
        }
    }
    (void)tolerance;
}

// Links each region to the region that describes the same nearness seen from the other strip, and
// drops those without a partner. Later steps use r.twin and ranges[0] without asking, which holds
// because only paired regions with one range survive this.
void TopologyImpl::pairRegions()
{
    const int n = numBoundaries();
    for (int b = 0; b < n; ++b) {
        for (ProximityRegion& r : lists[size_t(b)]) {
            if (r.paired || r.bnd2 < 0 || r.bnd2 >= n)
                continue;
            for (ProximityRegion& s : lists[size_t(r.bnd2)]) {
                if (s.paired || s.bnd2 != r.bnd1 || &s == &r)
                    continue;
                if (r.ranges.size() != 1 || s.ranges.size() != 1)
                    continue;
                // Each domain must contain the other's range. A domain 10 to 20 with range 3 to 12
                // pairs with a domain 3 to 13 with range 11 to 20.
                if (!r.domain.contains(s.ranges[0]) || !s.domain.contains(r.ranges[0]))
                    continue;
                if (r.domain.full() != s.domain.full())
                    continue;
                r.twin = &s;
                s.twin = &r;
                r.paired = s.paired = true;
                // Compares the direction of each step along the matched range with the step at the
                // nearest point of the other strip. A positive total means that the strips run the
                // same way, and that is what sets twinReversed; a tie leaves it false.
                int votes = 0;
                const int ring2 = lens[size_t(r.bnd2)], ring1 = lens[size_t(r.bnd1)];
                for (const CircularRange& range : r.ranges)
                    for (int k = 0; k + 1 < range.size(); ++k) {
                        const int c = (range.first() + k) % ring2;
                        const int a = strip(r.bnd2, c), a1 = strip(r.bnd2, (c + 1) % ring2);
                        const int h = nearest(a, r.bnd1);
                        if (h < 0)
                            continue;
                        const int q = mapPosition[size_t(h)];
                        // From the last point of the domain the next step would leave the region,
                        // so it has no vote.
                        if (!r.domain.contains(q) || q == r.domain.last())
                            continue;
                        const int h1 = strip(r.bnd1, (q + 1) % ring1);
                        const krLinear::Point pa = at(a), pa1 = at(a1), ph = at(h), ph1 = at(h1);
                        const double d = (pa1[0] - pa[0]) * (ph1[0] - ph[0]) + (pa1[1] - pa[1]) * (ph1[1] - ph[1]) +
                                         (pa1[2] - pa[2]) * (ph1[2] - ph[2]);
                        votes += d < 0 ? -1 : 1;
                    }
                r.twinReversed = s.twinReversed = votes > 0;
                break;
            }
        }
        // The pairing tests are symmetric and `paired` is never taken back, so a region still
        // single here could not be matched from a later strip either.
        for (ProximityRegion& r : lists[size_t(b)])
            if (!r.paired)
                r.removed = true;
        lists[size_t(b)].remove_if([](const ProximityRegion& r) { return r.removed; });
    }
}

// Runs the whole analysis; distances are in mesh units. False comes only from the orientation
// step, when no choice of reversals fits the pairs, and by then the edges and vertices have been
// built.
bool TopologyImpl::compute(double tolerance)
{
    const int n = numBoundaries();
    octree = cache.getOctree(mesh, 32);
    octreeLines = cache.getOctreeLines(mesh);
    proximity = std::make_unique<MeshLineProximity>(mesh, *octree, *octreeLines);
    proximity->compute(tolerance);
    const size_t before = lists.size();
    (void)before;
    buildRegions(tolerance);
    pairRegions();

    // Lengths.
    cums.assign(size_t(n), std::vector<double>());
    // cum[k] is the length from the strip's first point to point k, so steps of 2 and 3 give 0, 2
    // and 5.
    for (int b = 0; b < n; ++b) {
        std::vector<double>& cum = cums[size_t(b)];
        for (int k = 0; k < lens[size_t(b)]; ++k)
            cum.push_back(k == 0 ? 0.0 : cum.back() + std::sqrt(dist2(at(strip(b, k - 1)), at(strip(b, k)))));
    }

    // Quality: the worst squared gap over the matched range, per length.
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            if (r.qualityKnown || r.ranges.empty())
                continue;
            const CircularRange& range = r.ranges[0];
            double q = 1.7976931348623157e308;
            if (range.size() > 1) {
                // Lower is better: a worst gap of 0.1 over a length of 2 gives 0.01 / 2 = 0.005. A
                // range of one point or of no length keeps the largest double and is considered
                // last.
                double worst = 0;
                for (int k = 0; k < range.size(); ++k) {
                    const int a = strip(r.bnd2, (range.first() + k) % lens[size_t(r.bnd2)]);
                    const int h = nearest(a, r.bnd1);
                    if (h >= 0)
                        worst = std::max(worst, dist2(at(a), at(h)));
                }
                const double len = rangeLength(r.bnd2, range);
                if (len > 0)
                    q = worst / len;
            }
            r.quality = q;
            r.qualityKnown = true;
            if (r.twin) {
                r.twin->quality = q;
                r.twin->qualityKnown = true;
            }
        }

    // Pairs too short on either side.
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            if (r.removed || !r.twin)
                continue;
            // The twin's range lies on this region's own strip, so l1 and l2 measure the match on
            // both sides. With a tolerance of 0.5 each must be at least 1.0.
            const double l1 = rangeLength(r.bnd1, r.twin->ranges[0]);
            const double l2 = rangeLength(r.bnd2, r.ranges[0]);
            if (2 * tolerance > l1 || 2 * tolerance > l2)
                r.removed = r.twin->removed = true;
        }
    dropRemoved();

    // Greedy choice by quality over the free parts of each strip.
    std::vector<ProximityRegion*> order;
    for (auto& l : lists)
        for (ProximityRegion& r : l)
            order.push_back(&r);
    std::stable_sort(order.begin(), order.end(),
                     [](const ProximityRegion* a, const ProximityRegion* b) { return a->quality < b->quality; });
    std::vector<kr::vector<CircularRange>> freeRanges(static_cast<size_t>(n));
    for (int b = 0; b < n; ++b)
        if (lens[size_t(b)] > 0)
            freeRanges[size_t(b)].push_back(CircularRange(0, lens[size_t(b)] - 1, lens[size_t(b)]));
    std::set<ProximityRegion*> gone;
    for (ProximityRegion* r : order) {
        if (gone.count(r))
            continue;
        const CircularRange s = r->twin->ranges[0];
        int k = 0;
        for (const CircularRange& f : freeRanges[size_t(r->bnd1)]) {
            CircularRange x = s;
            if (x.intersect(f))
                k += x.size();
        }
        if (k > 0 && rangeLength(r->bnd1, CircularRange(0, k - 1, lens[size_t(r->bnd1)])) > 2 * tolerance) {
            // An accepted match uses up its part of the strip, and regions of poorer quality
            // compete for what is left.
            krUtil::subtract(freeRanges[size_t(r->bnd1)], s);
        } else {
            // r has already been visited, so only its twin has to be marked for skipping. Nothing
            // is erased inside the loop, because order still points at the regions.
            r->removed = r->twin->removed = true;
            gone.insert(r->twin);
        }
    }
    dropRemoved();

    // Circular pairs.
    for (auto& l : lists) {
        ProximityRegion* c = nullptr;
        for (ProximityRegion& r : l)
            if (!c && r.domain.full() && r.twin && r.twin->domain.full())
                c = &r;
        if (!c)
            continue;
        // A circular pair covers both strips completely, which leaves no room for another region
        // on this one.
        c->circular = c->twin->circular = true;
        for (ProximityRegion& r : l)
            if (&r != c) {
                r.removed = true;
                if (r.twin)
                    r.twin->removed = true;
            }
    }
    dropRemoved();

    // Order and chains.
    for (auto& l : lists) {
        // Sorting a list relinks its nodes without moving them, so the twin pointers stay valid.
        // The chain below needs the regions in strip order.
        l.sort([](const ProximityRegion& a, const ProximityRegion& b) {
            return a.domain.first() != b.domain.first() ? a.domain.first() < b.domain.first()
                                                        : a.domain.size() < b.domain.size();
        });
        ProximityRegion* prev = nullptr;
        for (ProximityRegion& r : l) {
            if (prev) {
                prev->next = &r;
                r.previous = prev;
            }
            prev = &r;
        }
        if (prev) {
            // Closes the chain into a ring. A single region becomes its own neighbour, which is
            // why later loops test for q == &r.
            prev->next = &l.front();
            l.front().previous = prev;
        }
    }

    // Edges, points and vertices.
    TopoSlots<Vertex> vslots;
    TopoSlots<Point> pslots;
    std::map<const kr::Reference<Vertex>*, int> vslot;
    std::map<const kr::Reference<Point>*, int> pslot;
    auto vs = [&](kr::Reference<Vertex>* s) {
        auto it = vslot.find(s);
        return it != vslot.end() ? it->second : (vslot[s] = vslots.add(s));
    };
    auto ps = [&](kr::Reference<Point>* s) {
        auto it = pslot.find(s);
        return it != pslot.end() ? it->second : (pslot[s] = pslots.add(s));
    };
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            if (r.edge)
                continue;
            ProximityRegion& t = *r.twin;
            for (ProximityRegion* x : {&r, &t}) {
                // Each twin has its own Edge with its own end points, since the two lie on
                // different strips. A circular edge has one point for both ends and no vertices.
                x->edge = kr::Reference<Edge>(new Edge(x));
                *x->edge->getFirstPointPtr() = kr::Reference<Point>(new Point());
                *x->edge->getSecondPointPtr() = kr::Reference<Point>(new Point());
                if (r.circular)
                    *x->edge->getFirstPointPtr() = x->edge->getSecondPoint();
                ps(x->edge->getFirstPointPtr());
                ps(x->edge->getSecondPointPtr());
            }
            if (r.circular)
                continue;
            for (ProximityRegion* x : {&r, &t}) {
                x->firstVertex = kr::Reference<Vertex>(new Vertex(x));
                x->secondVertex = kr::Reference<Vertex>(new Vertex(x));
            }
            // Strips running the same way start together, so first meets first; otherwise the
            // start of one lies at the end of the other.
            if (r.twinReversed) {
                vslots.join(vs(&r.firstVertex), vs(&t.firstVertex));
                vslots.join(vs(&r.secondVertex), vs(&t.secondVertex));
            } else {
                vslots.join(vs(&r.firstVertex), vs(&t.secondVertex));
                vslots.join(vs(&r.secondVertex), vs(&t.firstVertex));
            }
        }
    // Junctions along a strip.
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            ProximityRegion* q = r.next;
            if (r.circular || !q || q == &r)
                continue;
            // Two neighbours on a strip share a vertex if the end of one match overlaps the start
            // of the next, or if the gap between them is shorter than the tolerance. The test runs
            // on a copy because intersect changes its object.
            const CircularRange a = r.twin->ranges[0].secondHalf();
            const CircularRange b = q->twin->ranges[0].firstHalf();
            CircularRange x = a;
            const bool meet = x.intersect(b) ||
                              rangeLength(r.bnd1, CircularRange(a.last(), b.first(), lens[size_t(r.bnd1)])) < tolerance;
            if (meet)
                vslots.join(vs(&r.secondVertex), vs(&q->firstVertex));
        }
    // The vertex groups have to be settled before the next loop, which compares the vertices by
    // address.
    vslots.resolve();
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            ProximityRegion* q = r.next;
            if (r.circular || !q || q == &r)
                continue;
            // Points are merged only along one strip, so a junction has one Vertex in common but
            // separate points on the strips that meet there.
            if (r.secondVertex.get() == q->firstVertex.get())
                pslots.join(ps(r.edge->getSecondPointPtr()), ps(q->edge->getFirstPointPtr()));
        }
    pslots.resolve();

    // Vertex ranges: per vertex and strip, the part of the domains near it.
    std::map<Vertex*, std::vector<std::pair<ProximityRegion*, bool>>> holders;
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            if (r.circular)
                continue;
            holders[r.firstVertex.get()].push_back({&r, true});
            holders[r.secondVertex.get()].push_back({&r, false});
        }
    std::map<std::pair<Vertex*, int>, CircularRange> vranges;
    for (auto& h : holders)
        for (auto& entry : h.second) {
            ProximityRegion* r = entry.first;
            const CircularRange part = entry.second ? r->domain.firstHalf() : r->domain.secondHalf();
            auto key = std::make_pair(h.first, r->bnd1);
            auto it = vranges.find(key);
            if (it == vranges.end()) {
                vranges[key] = part;
                continue;
            }
            CircularRange kept = it->second, x = kept;
            // Overlapping parts narrow to their overlap; otherwise the shorter gap between them is
            // taken. On a ring of 100, parts 10 to 20 and 25 to 30 give 20 to 25, 6 points, rather
            // than 30 to 10, 81 points.
            if (x.intersect(part)) {
                it->second = x;
            } else {
                const int ring = lens[size_t(r->bnd1)];
                const CircularRange one(kept.last(), part.first(), ring), two(part.last(), kept.first(), ring);
                it->second = one.size() < two.size() ? one : two;
            }
        }

    // Point placement.
    std::set<Point*> placed;
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            if (r.circular) {
                kr::Reference<Point> p = r.edge->getFirstPoint();
                p->boundary = r.bnd1;
                p->index = 0;
                continue;
            }
            for (bool firstEnd : {true, false}) {
                kr::Reference<Point> p = firstEnd ? r.edge->getFirstPoint() : r.edge->getSecondPoint();
                if (!placed.insert(p.get()).second)
                    continue;
                Vertex* v = (firstEnd ? r.firstVertex : r.secondVertex).get();
                const auto& held = holders[v];
                p->boundary = r.bnd1;
                // A plain end is held by just a region and its twin; more holders mean a junction
                // of several edges, whose point is searched for instead.
                if (held.size() / 2 == 1) {
                    // Follow the twin's matched range to its end.
                    const bool atFirst = firstEnd == r.twinReversed;
                    // With a matched range 3 to 12, the first end takes position 3 if the strips
                    // run the same way and 12 if they run in opposite directions; nearest then
                    // leads back to this strip.
                    const int on2 = atFirst ? r.ranges[0].first() : r.ranges.back().last();
                    const int h = nearest(strip(r.bnd2, on2), r.bnd1);
                    if (h >= 0)
                        p->index = mapPosition[size_t(h)];
                } else {
                    std::set<int> others;
                    for (auto& e : held)
                        if (e.first->bnd1 != r.bnd1)
                            others.insert(e.first->bnd1);
                    auto it = vranges.find(std::make_pair(v, r.bnd1));
                    p->index = -1;
                    if (it == vranges.end() || !it->second.valid())
                        continue;
                    double best = 1.7976931348623157e308;
                    const int ring = lens[size_t(r.bnd1)];
                    // Tries each position of the vertex range and keeps the one with the smallest
                    // sum of squared distances to the other strips meeting here. A strip with
                    // nothing near adds a fixed cost instead of ruling the position out, and the
                    // earliest position wins a tie.
                    for (int k = 0; k < it->second.size(); ++k) {
                        const int pos = (it->second.first() + k) % ring;
                        const int sv = strip(r.bnd1, pos);
                        double cost = 0;
                        for (int o : others) {
                            const int h = nearest(sv, o);
                            cost += h >= 0 ? dist2(at(sv), at(h)) : 2 * tolerance;
                        }
                        if (cost < best) {
                            best = cost;
                            p->index = pos;
                        }
                    }
                }
            }
        }

    // Vertex positions: the mean of the edge ends meeting there.
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            if (r.circular)
                continue;
            const int i1 = r.edge->getFirstPoint()->index, i2 = r.edge->getSecondPoint()->index;
            // A point that could not be placed has index -1 and is left out of the mean. Twins add
            // their ends from their own strips, so the vertex lands between them.
            if (i1 >= 0 && i1 < lens[size_t(r.bnd1)])
                r.firstVertex->addEdgePoint(at(strip(r.bnd1, i1)));
            if (i2 >= 0 && i2 < lens[size_t(r.bnd1)])
                r.secondVertex->addEdgePoint(at(strip(r.bnd1, i2)));
        }

    // Orientation: which strips to reverse.
    orientation.resize(n);
    if (n == 1)
        return true;
    std::map<std::pair<int, int>, bool> groups;
    for (auto& l : lists)
        for (ProximityRegion& r : l) {
            auto key = std::make_pair(r.bnd1, r.bnd2);
            auto it = groups.find(key);
            if (it == groups.end())
                groups[key] = r.twinReversed;
            else if (it->second != r.twinReversed)
                return false;
        }
    std::vector<bool> visited(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        if (visited[size_t(i)])
            continue;
        visited[size_t(i)] = true;
        std::deque<int> queue{i};
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop_front();
            // Strip numbers start at 0, so the key with -1 finds the first group of u.
            for (auto it = groups.lower_bound({u, -1}); it != groups.end() && it->first.first == u; ++it) {
                const int w = it->first.second;
                const bool t = it->second;
                const bool ru = orientation.isBitSet(u) != 0, rw = orientation.isBitSet(w) != 0;
                // Strips that run the same way need different flags, and strips that run in
                // opposite directions need equal ones, so that after the reversals neighbours run
                // in opposite directions.
                if ((ru == rw) == !t) {
                    if (!visited[size_t(w)]) {
                        visited[size_t(w)] = true;
                        queue.push_back(w);
                    }
                } else if (visited[size_t(w)]) {
                    // A strip reached earlier cannot be flipped again. Three strips that all run
                    // the same way fail here: strip 0 sets the flags of 1 and 2, which then agree
                    // although they must differ.
                    return false;
                } else {
                    if (rw)
                        orientation.clearBit(w);
                    else
                        orientation.setBit(w);
                    visited[size_t(w)] = true;
                    queue.push_back(w);
                }
            }
        }
    }
    // Only equality between flags matters, so inverting them all is equally valid and reverses
    // fewer strips: with 3 of 5 set, 2 remain.
    if (orientation.numSet() > n / 2)
        for (int b = 0; b < n; ++b) {
            if (orientation.isBitSet(b))
                orientation.clearBit(b);
            else
                orientation.setBit(b);
        }
    return true;
}

TopologyAlg::TopologyAlg(const CompactMesh& mesh) : m_impl(new TopologyImpl(mesh)), m_owned(true) {}
// Shares the other object's state without owning it, so the original must outlive the copy.
TopologyAlg::TopologyAlg(const TopologyAlg& other) : m_impl(other.m_impl), m_owned(false) {}
TopologyAlg::~TopologyAlg()
{
    if (m_owned)
        delete m_impl;
}

bool TopologyAlg::compute(double tolerance) { return m_impl->compute(tolerance); }
int TopologyAlg::getNumBoundaries() const { return m_impl->numBoundaries(); }
const BitVector& TopologyAlg::getOrientation() const { return m_impl->orientation; }

kr::Reference<Edge> TopologyAlg::getFirstEdgeOnBoundary(int boundary)
{
    if (boundary < 0 || boundary >= int(m_impl->lists.size()))
        return kr::Reference<Edge>();
    for (ProximityRegion& r : m_impl->lists[size_t(boundary)])
        if (r.edge)
            return r.edge;
    return kr::Reference<Edge>();
}

// Counts regions with an edge, so a pair counts as two. The result is cached on the first call,
// which therefore has to come after compute.
int TopologyAlg::getNumEdges()
{
    if (m_impl->numEdges < 0) {
        int n = 0;
        for (auto& l : m_impl->lists)
            for (ProximityRegion& r : l)
                n += bool(r.edge);
        m_impl->numEdges = n;
    }
    return m_impl->numEdges;
}

int TopologyAlg::getNumVertices()
{
    if (m_impl->numVertices < 0) {
        std::set<Vertex*> seen;
        for (auto& l : m_impl->lists)
            for (ProximityRegion& r : l) {
                if (r.circular)
                    continue;
                if (r.firstVertex)
                    seen.insert(r.firstVertex.get());
                if (r.secondVertex)
                    seen.insert(r.secondVertex.get());
            }
        m_impl->numVertices = int(seen.size());
    }
    return m_impl->numVertices;
}

EdgeIterator::EdgeIterator(TopologyAlg& topology)
    : m_topology(&topology), m_numBoundaries(topology.getNumBoundaries()), m_boundary(0)
{
    findFrom(0);
}

// Stops at the first strip from `boundary` on that has an edge; if there is none, both references
// become null and the walk is over.
void EdgeIterator::findFrom(int boundary)
{
    for (m_boundary = boundary; m_boundary < m_numBoundaries; ++m_boundary) {
        m_first = m_topology->getFirstEdgeOnBoundary(m_boundary);
        if (m_first) {
            m_edge = m_first;
            return;
        }
    }
    m_first = m_edge = kr::Reference<Edge>();
}

void EdgeIterator::next()
{
    if (!valid())
        return;
    m_edge = m_edge->getNextOnBoundary();
    // Being back at the strip's first edge means the ring has been walked once, so the search
    // moves on to the next strip.
    if (!m_edge || m_edge.get() == m_first.get())
        findFrom(m_boundary + 1);
}

}  // namespace MeshLineTopology
}  // namespace krGeom
