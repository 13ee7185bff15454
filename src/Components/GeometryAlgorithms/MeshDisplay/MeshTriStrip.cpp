/*
 * Covers a mesh's triangles with strips greedily: it picks a start triangle, grows a candidate
 * strip across each of its edges, keeps one of the longest, marks its triangles as used and
 * repeats until none is left. With a positive cache size, a simulated vertex cache proposes the
 * start triangles; otherwise, or when it has no proposal, the lowest unused triangle is taken.
 * Each chosen strip must be marked as used and reported to that simulation before the next start
 * is asked for, because the choice relies on both.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstring>
#include <vector>

#include "Base/OS/StopWatch.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

// Holds the addresses of the mesh, the adjacency and the triangle array from construction on, so
// the first two must outlive it and the array must not be reallocated before the strips are
// computed.
class MeshTriStripImpl : public kr::ImplBase {
public:
    MeshTriStripImpl(CompactMesh& mesh, const MeshAdjTris& adjacency)
        : m_mesh(&mesh),
          m_adjacency(&adjacency),
          m_triangles(mesh.getTrianglesRaw()),
          m_used(mesh.getNumTriangles())
    {
    }
    ~MeshTriStripImpl() override = default;

    void computeStrips(int32_t maxLength, int32_t cacheSize);

    CompactMesh* m_mesh;
    const MeshAdjTris* m_adjacency;
    const int32_t* m_triangles;
    // One bit per triangle, set once a chosen strip contains it; growing a candidate only reads
    // it.
    BitVector m_used;
};

namespace {

// Per-triangle marks of the strip being grown; only the generation moves
// between candidates, so the marks are cleared only when it wraps.
struct TriStripStamps {
    explicit TriStripStamps(int32_t numTris) : marks(static_cast<size_t>(numTris), 0u) {}
    void next()
    {
        // Generation stays at 1 or above, so a cleared mark of 0 never looks current.
        if (++generation == UINT32_MAX) {
            std::fill(marks.begin(), marks.end(), 0u);
            generation = 1;
        }
    }
    std::vector<uint32_t> marks;
    uint32_t generation = 1;
};

// The triangle across edge k of t (from t[k] to t[k+1]) that runs the edge
// the other way, found among the triangles around t[k]; j is the edge's
// index in that triangle.
bool triStripNeighbour(const int32_t* triangles, const MeshAdjTris& adj, int32_t t, int32_t k, int32_t& s,
                       int32_t& j)
{
    const int32_t* tri = triangles + 3 * static_cast<size_t>(t);
    const int32_t a = tri[k];
    const int32_t b = tri[(k + 1) % 3];
    const int32_t count = adj.numTris(a);
    const int32_t* list = adj.triIndices(a);
    // The first match wins, so where more than two triangles share an edge, the order of the list
    // around a decides.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* other = triangles + 3 * static_cast<size_t>(list[i]);
        for (int32_t e = 0; e < 3; ++e) {
            // The edge has to run the other way here, so a neighbour wound the opposite way is not
            // found and the strip ends there.
            if (other[e] == b && other[(e + 1) % 3] == a) {
                s = list[i];
                j = e;
                return true;
            }
        }
    }
    return false;
}

// Buffers are sized once for the longest strip and reused for each start, so entries beyond count
// are left over from earlier strips. A strip of n points holds n - 2 triangles, which is why
// maxLength must be at least 3.
struct TriStripCandidate {
    explicit TriStripCandidate(int32_t maxLength)
        : vertices(static_cast<size_t>(maxLength)), tris(static_cast<size_t>(maxLength - 2))
    {
    }

    // Puts the corner opposite the edge first, so that the strip leaves through the edge: triangle
    // 7 8 9 with edge 0 starts 9 7 8. Growth ends at maxLength, at a border, or at a triangle
    // already used or already in this strip, and the result is at least 3.
    int32_t grow(const int32_t* triangles, const MeshAdjTris& adj, const BitVector& used, TriStripStamps& stamps,
                 int32_t start, int32_t edge, int32_t maxLength)
    {
        const int32_t* tri = triangles + 3 * static_cast<size_t>(start);
        vertices[0] = tri[(edge + 2) % 3];
        vertices[1] = tri[edge];
        vertices[2] = tri[(edge + 1) % 3];
        tris[0] = start;
        stamps.marks[static_cast<size_t>(start)] = stamps.generation;
        count = 3;
        int32_t current = start;
        int32_t currentEdge = edge;
        while (count < maxLength) {
            int32_t s = 0;
            int32_t j = 0;
            if (!triStripNeighbour(triangles, adj, current, currentEdge, s, j) || used.isBitSet(s) ||
                stamps.marks[static_cast<size_t>(s)] == stamps.generation)
                break;
            vertices[static_cast<size_t>(count)] = triangles[3 * static_cast<size_t>(s) + (j + 2) % 3];
            tris[static_cast<size_t>(count - 2)] = s;
            stamps.marks[static_cast<size_t>(s)] = stamps.generation;
            ++count;
            // The next exit edge must join the last two points. After the fourth point count is 4,
            // and edge j + 2 runs from that point back to the third; after the fifth, edge j + 1
            // runs from the fourth to the fifth.
            currentEdge = (count & 1) ? (j + 1) % 3 : (j + 2) % 3;
            current = s;
        }
        // Makes this strip's marks stale, so the next candidate may run over the same triangles.
        stamps.next();
        return count;
    }

    std::vector<int32_t> vertices;
    std::vector<int32_t> tris;
    int32_t count = 0;
};

// Chooses the next start triangle so that the strips reuse what a FIFO
// vertex cache of the given size still holds: after a long strip the
// unplaced triangle beside its first triangles (the next strip then runs
// alongside it and meets the shared row before it leaves the cache), after
// short ones the unplaced triangle around the cached vertices with most
// corners still cached, preferring vertices with few triangles left.
class TriStripCacheOrder {
public:
    // cacheSize must be above 0, since placed() divides by it. The initial miss time lies far
    // enough back that an unseen vertex does not count as cached, and halving the minimum keeps
    // the subtraction in inCache() from overflowing.
    TriStripCacheOrder(const int32_t* triangles, const MeshAdjTris& adj, int32_t numVertices, int32_t cacheSize)
        : m_triangles(triangles),
          m_adj(adj),
          m_cacheSize(cacheSize),
          m_live(static_cast<size_t>(numVertices)),
          m_missTime(static_cast<size_t>(numVertices), INT64_MIN / 2),
          m_recent(static_cast<size_t>(cacheSize), -1)
    {
        for (int32_t v = 0; v < numVertices; ++v)
            m_live[static_cast<size_t>(v)] = adj.numTris(v);
        // Gives 0.5 for one remaining triangle, 0.25 for four and 0.125 for sixteen; entry 0 is
        // set apart to avoid dividing by zero.
        for (int32_t k = 1; k < kLiveWeights; ++k)
            m_liveWeight[k] = 0.5 / std::sqrt(double(k));
        m_liveWeight[0] = 0.0;
    }

    // -1 when no placed strip leads anywhere.
    int32_t next(const BitVector& used) const
    {
        // Walks the last strip from its start and takes the first unused neighbour without scoring
        // it. Before the first placed() call all the lists are empty, and the result is -1.
        if (m_lastTris.size() >= kParallelTris) {
            for (int32_t t : m_lastTris) {
                const int32_t s = unusedBeside(t, used);
                if (s >= 0)
                    return s;
            }
        }
        int32_t best = -1;
        double bestScore = -1.0;
        for (int32_t v : m_lastPoints)
            if (inCache(v))
                bestAround(v, used, best, bestScore);
        // A triangle beside the last strip with every corner cached costs no
        // miss; only otherwise is the whole cache searched.
        if (bestScore >= 3.0)
            return best;
        // The best from the first pass carries over, so this search replaces it only with a higher
        // score.
        for (int32_t v : m_recent)
            if (v >= 0)
                bestAround(v, used, best, bestScore);
        return best;
    }

    // The chosen strip's points through the simulated cache, and its
    // triangles out of the live counts.
    void placed(const int32_t* points, int32_t numPoints, const int32_t* tris, int32_t numTris)
    {
        for (int32_t i = 0; i < numPoints; ++i) {
            const int32_t v = points[i];
            // A hit changes nothing, so a vertex ages from when it was loaded and not from its
            // last use.
            if (!inCache(v)) {
                m_missTime[static_cast<size_t>(v)] = m_misses;
                // The miss number picks the slot, so the oldest entry is overwritten: with size 4,
                // miss 5 goes to slot 1, which miss 1 had filled.
                m_recent[static_cast<size_t>(m_misses % m_cacheSize)] = v;
                ++m_misses;
            }
        }
        m_lastTris.assign(tris, tris + numTris);
        m_lastPoints.assign(points, points + numPoints);
        // Keeps m_live equal to the number of unplaced triangles around each vertex, so a triangle
        // may be counted out only once.
        for (int32_t i = 0; i < numTris; ++i)
            for (int32_t k = 0; k < 3; ++k)
                --m_live[static_cast<size_t>(m_triangles[3 * static_cast<size_t>(tris[i]) + k])];
    }

private:
    static const int32_t kLiveWeights = 64;
    static const size_t kParallelTris = 6;

    bool inCache(int32_t v) const { return m_misses - m_missTime[static_cast<size_t>(v)] < m_cacheSize; }

    void bestAround(int32_t v, const BitVector& used, int32_t& best, double& bestScore) const
    {
        // No unplaced triangle is left around v, so its list need not be walked.
        if (m_live[static_cast<size_t>(v)] == 0)
            return;
        const int32_t count = m_adj.numTris(v);
        const int32_t* around = m_adj.triIndices(v);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t t = around[i];
            if (used.isBitSet(t))
                continue;
            const double score = scoreOf(t);
            // The strict comparison keeps the triangle found first when scores tie.
            if (score > bestScore) {
                bestScore = score;
                best = t;
            }
        }
    }

    // Adds 1 for each cached corner and a bonus that grows as a corner runs out of triangles.
    // Three cached corners with 16 triangles left each score 3 + 3 * 0.125 = 3.375, while two
    // cached corners with one triangle left at all three score 2 + 1.5 = 3.5.
    double scoreOf(int32_t t) const
    {
        double score = 0.0;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = m_triangles[3 * static_cast<size_t>(t) + k];
            if (inCache(v))
                score += 1.0;
            const int32_t live = m_live[static_cast<size_t>(v)];
            score += live < kLiveWeights ? m_liveWeight[live] : 0.5 / std::sqrt(double(live));
        }
        return score;
    }

    // An unplaced triangle sharing an edge with t, whatever its winding.
    int32_t unusedBeside(int32_t t, const BitVector& used) const
    {
        // Only a start triangle is wanted here, not a continuation, so the direction of the shared
        // edge does not matter. The triangle t is in these lists too, but it was marked as used
        // when its strip was chosen, so it is passed over.
        const int32_t* tri = m_triangles + 3 * static_cast<size_t>(t);
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t a = tri[k];
            const int32_t b = tri[(k + 1) % 3];
            const int32_t count = m_adj.numTris(a);
            const int32_t* around = m_adj.triIndices(a);
            for (int32_t i = 0; i < count; ++i) {
                const int32_t s = around[i];
                if (used.isBitSet(s))
                    continue;
                const int32_t* o = m_triangles + 3 * static_cast<size_t>(s);
                if (o[0] == b || o[1] == b || o[2] == b)
                    return s;
            }
        }
        return -1;
    }

    const int32_t* m_triangles;
    const MeshAdjTris& m_adj;
    int64_t m_cacheSize;
    int64_t m_misses = 0;
    std::vector<int32_t> m_live;
    // The number of misses counted before the vertex was last loaded.
    std::vector<int64_t> m_missTime;
    // Ring of the vertices loaded last, with -1 in slots not yet filled.
    std::vector<int32_t> m_recent;
    std::vector<int32_t> m_lastTris;
    std::vector<int32_t> m_lastPoints;
    double m_liveWeight[kLiveWeights];
};

}  // namespace

void MeshTriStripImpl::computeStrips(int32_t maxLength, int32_t cacheSize)
{
    krOS::StopWatch watch;
    watch.start();
    // The candidates allocate maxLength - 2 triangles, so anything below 3 has to be raised first.
    maxLength = std::max<int32_t>(maxLength, 3);
    // Limits a strip to the cache size: a maxLength of 100 with a cache of 16 gives 16, and a
    // cache of 2 still gives 3.
    if (cacheSize > 0)
        maxLength = std::min(maxLength, std::max<int32_t>(cacheSize, 3));
    const int32_t n = m_mesh->getNumTriangles();
    std::unique_ptr<TriStripCacheOrder> order;
    if (cacheSize > 0)
        order = std::make_unique<TriStripCacheOrder>(m_triangles, *m_adjacency, m_mesh->getNumVertices(), cacheSize);

    std::vector<int32_t> points;
    std::vector<int32_t> lengths;
    // Covers the worst case of one strip per triangle; k triangles in one strip take k + 2 points,
    // never more than 3k.
    points.reserve(3 * static_cast<size_t>(n));
    lengths.reserve(static_cast<size_t>(n));
    TriStripStamps stamps(n);
    TriStripCandidate candidates[3] = {TriStripCandidate(maxLength), TriStripCandidate(maxLength),
                                       TriStripCandidate(maxLength)};

    int32_t start = 0;
    // Only moves forward, as used bits are not cleared in the loop, so all scans together pass
    // over each triangle once. The loop condition guarantees that an unused triangle exists, which
    // keeps scan below n.
    int32_t scan = 0;
    while (m_used.numSet() < n) {
        start = order ? order->next(m_used) : -1;
        if (start < 0) {
            while (m_used.isBitSet(scan))
                ++scan;
            start = scan;
        }
        // Once a candidate reaches maxLength the remaining edges are not tried, and their lengths
        // stay 0.
        int32_t e[3] = {0, 0, 0};
        e[0] = candidates[0].grow(m_triangles, *m_adjacency, m_used, stamps, start, 0, maxLength);
        if (e[0] < maxLength) {
            e[1] = candidates[1].grow(m_triangles, *m_adjacency, m_used, stamps, start, 1, maxLength);
            if (e[1] < maxLength)
                e[2] = candidates[2].grow(m_triangles, *m_adjacency, m_used, stamps, start, 2, maxLength);
        }
        // A full tie keeps start edge 0, so a lone triangle reads t2 t0 t1.
        int32_t best;
        // Lengths 5 5 5 pick edge 0, 4 6 6 and 6 4 6 pick edge 2, and 6 6 4 picks edge 0.
        if ((e[0] == e[1] && e[1] == e[2]) || (e[0] > e[1] && e[0] > e[2]))
            best = 0;
        else if (e[1] > e[0] && e[1] > e[2])
            best = 1;
        else if (e[2] >= e[0] && e[2] >= e[1])
            best = 2;
        else
            best = 0;  // e0 == e1, both longer than e2
        const TriStripCandidate& chosen = candidates[best];
        points.insert(points.end(), chosen.vertices.begin(), chosen.vertices.begin() + chosen.count);
        lengths.push_back(chosen.count);
        // All candidates started from the same free triangles; only the chosen one claims its own,
        // and the others' stay available.
        for (int32_t i = 0; i < chosen.count - 2; ++i)
            m_used.setBit(chosen.tris[static_cast<size_t>(i)]);
        if (order)
            order->placed(chosen.vertices.data(), chosen.count, chosen.tris.data(), chosen.count - 2);
    }

    // Replaces any fans and strips the mesh had; the triangle list itself is left alone.
    m_mesh->resizeTriFanArrays(0, 0);
    const int32_t numPoints = static_cast<int32_t>(points.size());
    const int32_t numStrips = static_cast<int32_t>(lengths.size());
    m_mesh->resizeTriStripArrays(numPoints, numStrips);
    m_mesh->getTriStrips().clearStartsAndOffsets();
    if (numPoints > 0)
        std::memcpy(m_mesh->getTriStripPoints(), points.data(), sizeof(int32_t) * points.size());
    if (numStrips > 0)
        std::memcpy(m_mesh->getTriStripLengths(), lengths.data(), sizeof(int32_t) * lengths.size());

    MeshModification notice(m_mesh, MeshModification::eAttributesModified);
    notice.stripsAndFansModified();
    m_mesh->modified(notice);

    // Near 1 is good for a closed mesh, which has about two triangles per vertex: 100 vertices and
    // 200 triangles in one strip take 202 points, giving 0.99, while 200 separate strips take 600
    // and give 0.33.
    const double compactness =
        numPoints > 0 ? 2.0 * static_cast<double>(m_mesh->getNumVertices()) / static_cast<double>(numPoints) : 1.0;
    const double seconds = watch.stop();
    debugChannel().print("MeshTriStrip: triangles(%d) compactness(%f): %f s\n", n, compactness, seconds);
}

MeshTriStrip::MeshTriStrip(CompactMesh& mesh, const MeshAdjTris& adjacency)
    : m_impl(new MeshTriStripImpl(mesh, adjacency)), m_owner(true)
{
}

// Shares the implementation, used marks included, without owning it, so the copy must not be used
// after the original is destroyed.
MeshTriStrip::MeshTriStrip(const MeshTriStrip& other) : m_impl(other.m_impl), m_owner(false) {}

MeshTriStrip::~MeshTriStrip()
{
    if (m_owner)
        delete m_impl;
}

void MeshTriStrip::computeStrips(int32_t maxLength)
{
    // A cache size of 0 turns off both the cache-driven choice of start triangles and the extra
    // limit on strip length.
    m_impl->computeStrips(maxLength, 0);
}

void MeshTriStrip::computeStrips(int32_t maxLength, int32_t cacheSize)
{
    m_impl->computeStrips(maxLength, cacheSize);
}

}  // namespace krGeom
