/*
 * Finds the segments along which triangles cross, within one mesh or between a mesh and a second
 * one placed by a transform. Octree leaves supply the candidate triangles, bounding boxes discard
 * most of the work, and an exact triangle test yields the two end points. The searches run as
 * chunks over the triangles of the first mesh, each thread writing only to its own state. After
 * the pool returns, the calling thread joins the per-thread lists into the result. The table of
 * leaves per triangle has to exist before the chunks start, because they read it without a lock.
 */
#include "GeometryAlgorithms/MeshCore/MeshIntersect.h"

#include <chrono>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/ArrayOfSets.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

// What both searches need about the first mesh. The boxes are computed at construction and the
// leaf table at the first search, then both are reused, which is why the mesh and octree may not
// change in between.
class MeshIntersectImpl : public kr::ImplBase {
public:
    MeshIntersectImpl(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris)
        : mesh(mesh), octree(octree), tris(tris), boxes(size_t(mesh.getNumTriangles()))
    {
        if (!boxes.empty())
            meshTriBoundingBoxes(mesh.getVertices(), mesh.getTriangles(), mesh.getNumTriangles(), boxes.data());
    }

    // Turns the octree's list of triangles per leaf into a list of leaves per triangle. A table
    // without sets counts as not yet built, so later searches skip the work.
    void ensureLeavesOfTriangles()
    {
        if (leavesOfTri.getNumSets() == 0 && mesh.getNumTriangles() > 0)
            leavesOfTri.assignInverse(mesh.getNumTriangles(), tris.getData());
    }

    const CompactMesh& mesh;
    const Octree& octree;
    const OctreeTris& tris;
    // Indexed by triangle number, in the mesh's own space.
    std::vector<BoundingBox> boxes;
    ArrayOfSets leavesOfTri;
};

namespace {

// The chunk count does not depend on the number of threads. It also sets how finely cancellation
// is noticed and progress is reported, since both happen once a chunk.
const int kIntersectChunks = 100;

krLinear::Point intersectCorner(const float* positions, int32_t v)
{
    const float* p = positions + 3 * size_t(v);
    return krLinear::Point(double(p[0]), double(p[1]), double(p[2]));
}

// Per-thread marks of the triangles already paired with the current one.
struct IntersectThreadState {
    // Entry h equal to stamp means that candidate h was already met for the current triangle. A
    // triangle can lie in several leaves, so without these marks one crossing could be reported
    // more than once.
    std::vector<uint32_t> stamps;
    uint32_t stamp = 1;
    std::deque<MeshIntersectPair> first;
    std::deque<MeshIntersectPair> second;

    // Forgets all marks by changing the number they are compared with, instead of clearing the
    // array for each triangle. Just before the counter would run out, the array is zeroed and
    // counting restarts at 1, so an old mark cannot match a new stamp. Zero is never a current
    // stamp, which lets freshly assigned entries count as unmarked.
    void advance()
    {
        if (++stamp == 0xffffffffu) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            stamp = 1;
        }
    }
};

// Expresses both end points relative to triangle t. The points must be in the same space as the
// positions passed in.
MeshIntersectPair intersectPairOn(int32_t t, const float* positions, const int32_t* tris, const krLinear::Point& a,
                                  const krLinear::Point& b)
{
    MeshIntersectPair pair;
    pair.start.setFromPoint(t, positions, tris, a);
    pair.end.setFromPoint(t, positions, tris, b);
    return pair;
}

// The chunk loop both searches share: per-thread stamps over the candidate
// triangles, cancellation and progress; searchRange does one chunk.
class IntersectChunkAlg : public krUtil::ThreadedChunkAlg {
public:
    IntersectChunkAlg(int32_t numTris, int32_t numCandidates) : m_numTris(numTris), m_numCandidates(numCandidates)
    {
        setNumChunks(kIntersectChunks);
    }

    void initialize(int numThreads) override
    {
        // The marks are indexed by candidate triangle, so their size follows the mesh being
        // searched against, which for two meshes is the other one and not the one split into
        // chunks.
        m_threads.assign(size_t(numThreads), {});
        for (IntersectThreadState& s : m_threads)
            s.stamps.assign(size_t(m_numCandidates), 0u);
    }

    void execute(int chunk, int thread, int) override
    {
        // A cancelled run skips its remaining chunks, but segments already found stay in the
        // thread states and still reach the caller.
        if (cancelled(thread))
            return;
        searchRange(getBeginIndex(chunk, numChunks, m_numTris), getEndIndex(chunk, numChunks, m_numTris),
                    m_threads[size_t(thread)]);
        updateProgress(thread, double(chunk) / double(numChunks));
    }

    void finalize() override
    {
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // segment lists stay, as they are read after the run.
        for (IntersectThreadState& s : m_threads)
            std::vector<uint32_t>().swap(s.stamps);
    }

    // Public because the caller collects the segments from here once the pool has finished.
    std::vector<IntersectThreadState> m_threads;

protected:
    virtual void searchRange(int32_t begin, int32_t end, IntersectThreadState& s) = 0;

    int32_t m_numTris;
    int32_t m_numCandidates;
};

// Searches a mesh against itself, with the same triangles in both roles. Only the list named first
// is used, and it takes both halves of a crossing.
class SelfIntersectAlg : public IntersectChunkAlg {
public:
    explicit SelfIntersectAlg(const MeshIntersectImpl& impl)
        : IntersectChunkAlg(impl.mesh.getNumTriangles(), impl.mesh.getNumTriangles()), m_impl(impl),
          m_tris(impl.mesh.getTrianglesRaw()), m_positions(impl.mesh.getVerticesRaw())
    {
    }

private:
    void searchRange(int32_t begin, int32_t end, IntersectThreadState& s) override
    {
        const ArrayOfSets& leaves = m_impl.leavesOfTri;
        for (int32_t e = begin; e < end; ++e) {
            const int32_t* ce = m_tris + 3 * size_t(e);
            const int32_t nLeaves = leaves.getSetSize(e);
            const int32_t* leafList = leaves.getSet(e);
            for (int32_t l = 0; l < nLeaves; ++l) {
                const int32_t leaf = leafList[l];
                const int32_t n = m_impl.tris.numTris(leaf);
                const int32_t* list = m_impl.tris.firstTri(leaf);
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t h = list[k];
                    // Taking only lower-numbered candidates tests each pair from one side and
                    // never a triangle against itself. If triangles 7 and 3 share two leaves, the
                    // pair is skipped while e is 3, tested in the first shared leaf while e is 7,
                    // and stopped by the stamp in the second.
                    if (h >= e || s.stamps[size_t(h)] == s.stamp)
                        continue;
                    // Marked before the tests, so a candidate they reject is not tried again from
                    // another leaf.
                    s.stamps[size_t(h)] = s.stamp;
                    if (!m_impl.boxes[size_t(e)].intersects(m_impl.boxes[size_t(h)]))
                        continue;
                    const int32_t* ch = m_tris + 3 * size_t(h);
                    // Neighbours meet at their common corner or edge and would otherwise be
                    // reported as crossing. The comparison is by vertex index, so triangles that
                    // merely touch at equal positions under different indices are still tested.
                    bool sharesVertex = false;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            sharesVertex = sharesVertex || ce[i] == ch[j];
                    if (sharesVertex)
                        continue;
                    krLinear::Point from, to;
                    if (!krGeom::intersect(intersectCorner(m_positions, ce[0]), intersectCorner(m_positions, ce[1]),
                                           intersectCorner(m_positions, ce[2]), intersectCorner(m_positions, ch[0]),
                                           intersectCorner(m_positions, ch[1]), intersectCorner(m_positions, ch[2]),
                                           from, to))
                        continue;
                    // The two entries of a crossing are pushed together into one thread's list,
                    // and lists are later appended whole, so entries 2k and 2k+1 of the result
                    // belong together.
                    s.first.push_back(intersectPairOn(e, m_positions, m_tris, from, to));
                    s.first.push_back(intersectPairOn(h, m_positions, m_tris, from, to));
                }
            }
            s.advance();
        }
    }

    const MeshIntersectImpl& m_impl;
    const int32_t* m_tris;
    const float* m_positions;
};

// Searches the first mesh against a second one. Boxes of single triangles are compared in the
// first mesh's space, the exact test runs in the second's, and each segment is stored in the space
// of the mesh it lies on.
class IntersectAlg : public IntersectChunkAlg {
public:
    IntersectAlg(const MeshIntersectImpl& impl, const CompactMesh& other, const Octree& otherOctree,
                 const OctreeTris& otherTris, const krLinear::AffineMatrix& transform)
        : IntersectChunkAlg(impl.mesh.getNumTriangles(), other.getNumTriangles()), m_impl(impl),
          m_otherTris(otherTris), m_transform(transform), m_inverse(transform.inverse()),
          m_numOther(other.getNumTriangles()), m_tris(impl.mesh.getTrianglesRaw()),
          m_positions(impl.mesh.getVerticesRaw()), m_trisOther(other.getTrianglesRaw()),
          m_positionsOther(other.getVerticesRaw())
    {
        // Finds which leaves of the two octrees can meet, by moving the box of each leaf of this
        // mesh into the other's space. The numbers are stored flat, own leaf then other leaf: leaf
        // 2 meeting leaves 5 and 6 gives 2, 5, 2, 6, which is two pairs, hence the division by two
        // below.
        std::vector<int32_t> pairs;
        for (OctreeLeafIterator it(impl.octree); it.valid(); it.next()) {
            BoundingBox box = it.get().getBox();
            box.transform(m_transform);
            for (OctreeBBoxIntersectIt hit(otherOctree, box); hit.valid(); hit.next()) {
                pairs.push_back(it.get().getLeafNum());
                pairs.push_back(hit.get().getLeafNum());
            }
        }
        m_leafToLeaves.assignFromPairs(impl.octree.numLeafNodes(), int32_t(pairs.size() / 2), pairs.data());
        m_otherBoxes.resize(size_t(m_numOther));
        if (m_numOther > 0)
            meshTriBoundingBoxes(other.getVertices(), other.getTriangles(), m_numOther, m_otherBoxes.data());
        // Moving the other mesh's boxes once into this mesh's space lets them be compared directly
        // with the boxes kept in the shared object, which stay untransformed for later calls with
        // a different transform.
        for (BoundingBox& b : m_otherBoxes)
            b.transform(m_inverse);
    }

private:
    void searchRange(int32_t begin, int32_t end, IntersectThreadState& s) override
    {
        const ArrayOfSets& leaves = m_impl.leavesOfTri;
        for (int32_t d = begin; d < end; ++d) {
            const int32_t* cd = m_tris + 3 * size_t(d);
            krLinear::Point mapped[3];
            bool mappedReady = false;
            const int32_t nLeaves = leaves.getSetSize(d);
            const int32_t* leafList = leaves.getSet(d);
            for (int32_t l = 0; l < nLeaves; ++l) {
                const int32_t leaf = leafList[l];
                // A leaf beyond the table has no row to read and so no partners.
                if (leaf >= m_leafToLeaves.getNumSets())
                    continue;
                const int32_t nOther = m_leafToLeaves.getSetSize(leaf);
                const int32_t* otherLeaves = m_leafToLeaves.getSet(leaf);
                for (int32_t ol = 0; ol < nOther; ++ol) {
                    const int32_t n = m_otherTris.numTris(otherLeaves[ol]);
                    const int32_t* list = m_otherTris.firstTri(otherLeaves[ol]);
                    for (int32_t k = 0; k < n; ++k) {
                        const int32_t t = list[k];
                        if (s.stamps[size_t(t)] == s.stamp)
                            continue;
                        s.stamps[size_t(t)] = s.stamp;
                        if (!m_impl.boxes[size_t(d)].intersects(m_otherBoxes[size_t(t)]))
                            continue;
                        // The corners are mapped at most once per triangle, and only when a
                        // candidate passes the box test, so triangles far from the other mesh cost
                        // no transform.
                        if (!mappedReady) {
                            for (int i = 0; i < 3; ++i)
                                mapped[i] = intersectCorner(m_positions, cd[i]) * m_transform;
                            mappedReady = true;
                        }
                        const int32_t* ct = m_trisOther + 3 * size_t(t);
                        krLinear::Point from, to;
                        if (!krGeom::intersect(mapped[0], mapped[1], mapped[2],
                                               intersectCorner(m_positionsOther, ct[0]),
                                               intersectCorner(m_positionsOther, ct[1]),
                                               intersectCorner(m_positionsOther, ct[2]), from, to))
                            continue;
                        // The end points come out in the other mesh's space, so they are used as
                        // they are for t and go through the inverse for d. Both lists grow by one
                        // entry for each crossing, which keeps their indices in step.
                        s.second.push_back(intersectPairOn(t, m_positionsOther, m_trisOther, from, to));
                        s.first.push_back(
                            intersectPairOn(d, m_positions, m_tris, from * m_inverse, to * m_inverse));
                    }
                }
            }
            s.advance();
        }
    }

    const MeshIntersectImpl& m_impl;
    const OctreeTris& m_otherTris;
    krLinear::AffineMatrix m_transform;
    krLinear::AffineMatrix m_inverse;
    int32_t m_numOther;
    const int32_t* m_tris;
    const float* m_positions;
    const int32_t* m_trisOther;
    const float* m_positionsOther;
    // For each leaf of this mesh, the leaves of the other octree whose boxes it meets.
    ArrayOfSets m_leafToLeaves;
    std::vector<BoundingBox> m_otherBoxes;
};

double intersectSeconds(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

MeshIntersect::MeshIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris)
    : m_impl(new MeshIntersectImpl(mesh, octree, tris)), m_owned(true)
{
}

MeshIntersect::~MeshIntersect()
{
    if (m_owned)
        delete m_impl;
}

void MeshIntersect::selfIntersect(krUtil::Progress& progress, std::deque<MeshIntersectPair>& result)
{
    const auto started = std::chrono::steady_clock::now();
    m_impl->ensureLeavesOfTriangles();
    result.clear();
    if (m_impl->mesh.getNumTriangles() > 0) {
        SelfIntersectAlg alg(*m_impl);
        alg.setProgress(&progress);
        krUtil::ThreadPool::get().execute(alg);
        // Joined on the calling thread in order of thread number. Which thread ran which chunk can
        // differ between runs, and with it the order of the pairs.
        for (IntersectThreadState& s : alg.m_threads)
            result.insert(result.end(), s.first.begin(), s.first.end());
    }
    debugChannel().print("krGeom::meshSelfIntersect: %d triangles\n    %d tri/tri intersections\n    %f s\n",
                         m_impl->mesh.getNumTriangles(), int(result.size()), intersectSeconds(started));
}

void MeshIntersect::intersect(const CompactMesh& other, const Octree& otherOctree, const OctreeTris& otherTris,
                              const krLinear::AffineMatrix& transform, krUtil::Progress& progress,
                              std::deque<MeshIntersectPair>& mine, std::deque<MeshIntersectPair>& theirs)
{
    // Compares the whole octrees first, in the other mesh's space. The return comes before the
    // lists are cleared, so a caller reusing them still finds the earlier contents.
    BoundingBox root = m_impl->octree.getRoot().getBox();
    root.transform(transform);
    if (!root.intersects(otherOctree.getRoot().getBox())) {
        debugChannel().print("krGeom::meshIntersect: bboxes don't overlap\n");
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    m_impl->ensureLeavesOfTriangles();
    mine.clear();
    theirs.clear();
    if (m_impl->mesh.getNumTriangles() > 0 && other.getNumTriangles() > 0) {
        // The constructor builds the leaf pairs and boxes on the calling thread, so the chunks
        // only read them.
        IntersectAlg alg(*m_impl, other, otherOctree, otherTris, transform);
        alg.setProgress(&progress);
        krUtil::ThreadPool::get().execute(alg);
        // Both lists are appended in the same thread order. Joining them in different orders would
        // break the match between entry k of one and entry k of the other.
        for (IntersectThreadState& s : alg.m_threads) {
            mine.insert(mine.end(), s.first.begin(), s.first.end());
            theirs.insert(theirs.end(), s.second.begin(), s.second.end());
        }
    }
    debugChannel().print("meshIntersect: triangles1(%d) triangles2(%d)\n    %d intersections, %f s\n",
                         m_impl->mesh.getNumTriangles(), other.getNumTriangles(), int(mine.size()),
                         intersectSeconds(started));
}

}  // namespace krGeom
