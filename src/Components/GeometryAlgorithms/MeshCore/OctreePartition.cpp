/*
 * Finds, for each leaf of an octree, the triangles or line segments that meet the leaf's box. A
 * threaded job splits the primitives into index ranges, and each thread collects (leaf, primitive)
 * pairs in a list of its own, so the inner loop needs no locks. Once the pool is done, the lists
 * are joined in thread order and grouped into one set per leaf. Both public functions run this job
 * with their own corner count and index array, swap the finished table into result and then print
 * timing figures to the debug channel.
 */
#include "GeometryAlgorithms/MeshCore/OctreePartition.h"

#include <chrono>
#include <memory>
#include <vector>

#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/Spatial/BoxTests.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// Places N primitives of `Corners` vertices each into the leaves they meet.
// Each thread keeps the leaf it met last: a primitive whose box lies
// strictly inside it can reach no other leaf, so the walk is skipped.
template <int Corners>
class LeafPartitionAlg : public krUtil::ThreadedAlg {
public:
    LeafPartitionAlg(const Octree& octree, const float* vertices, const int32_t* indices, int32_t count)
        : m_octree(octree), m_vertices(vertices), m_indices(indices), m_count(count)
    {
    }

    // One slot for each thread; it must exist before execute runs, which indexes the array by
    // thread number without a check.
    void initialize(int numThreads) override { m_results.reset(new ThreadResult[size_t(numThreads)]); m_numThreads = numThreads; }

    void execute(int index, int threads) override
    {
        ThreadResult& out = m_results[index];
        // A guess of two leaves a primitive: 1,000,000 triangles on 8 threads reserve 250,000
        // pairs each. A longer list simply grows.
        out.pairs.reserve(2 * size_t(m_count) / size_t(threads));
        OctreeIterator last;
        OctreeBBoxIntersectIt walk(m_octree);
        const int end = getEndIndex(index, threads, m_count);
        for (int i = getBeginIndex(index, threads, m_count); i < end; ++i) {
            const float* p[Corners];
            float lo[3], hi[3];
            for (int c = 0; c < Corners; ++c) {
                p[c] = m_vertices + 3 * size_t(m_indices[Corners * size_t(i) + c]);
                for (int a = 0; a < 3; ++a) {
                    // The first corner is taken unconditionally, so lo and hi need no starting
                    // value.
                    lo[a] = c == 0 || p[c][a] < lo[a] ? p[c][a] : lo[a];
                    hi[a] = c == 0 || p[c][a] > hi[a] ? p[c][a] : hi[a];
                }
            }
            const BoundingBox box(lo, hi);
            // The test is made afresh for each primitive, so it does not matter that last may hold
            // a leaf whose exact test failed in the walk below.
            if (last.valid() && last.getBox().contains(box)) {
                out.pairs.push_back({last.getLeafNum(), i});
                ++out.coherent;
                continue;
            }
            for (walk.reset(box); walk.valid(); walk.next()) {
                last = walk.get();
                // The walk goes by the primitive's box alone. The box of a slanted triangle also
                // overlaps leaves that the triangle itself misses; this exact test drops them.
                if (meets(last.getBox(), p))
                    out.pairs.push_back({last.getLeafNum(), i});
            }
        }
    }

    // Every thread's pairs in thread order, which keeps them ascending by
    // primitive.
    void gather(std::vector<int32_t>& pairs, int64_t& coherent) const
    {
        // The count starts over here, but pairs is only appended to, so the caller hands in an
        // empty vector.
        coherent = 0;
        size_t total = 0;
        for (int t = 0; t < m_numThreads; ++t)
            total += m_results[t].pairs.size();
        pairs.reserve(2 * total);
        for (int t = 0; t < m_numThreads; ++t) {
            for (const auto& pr : m_results[t].pairs) {
                pairs.push_back(pr.leaf);
                pairs.push_back(pr.item);
            }
            coherent += m_results[t].coherent;
        }
    }

private:
    struct LeafPair {
        int32_t leaf, item;
    };
    // A cache line each: threads append to their own lists all the time.
    struct alignas(64) ThreadResult {
        std::vector<LeafPair> pairs;
        int64_t coherent = 0;
    };

    static bool meets(const BoundingBox& box, const float* const* p)
    {
        // The choice is made at compile time: with two corners there is no p[2], and that branch
        // is not even instantiated.
        if constexpr (Corners == 3)
            return intersects(box, p[0], p[1], p[2]);
        else
            return intersects(box, p[0], p[1]);
    }

    // The tree and the arrays are borrowed and must outlive the job.
    const Octree& m_octree;
    const float* m_vertices;
    const int32_t* m_indices;
    int32_t m_count;
    int m_numThreads = 0;
    std::unique_ptr<ThreadResult[]> m_results;
};

// Runs the job and builds one set per leaf; false when the tree has no
// leaves.
template <int Corners>
bool partitionIntoLeaves(const Octree& octree, const float* vertices, const int32_t* indices, int32_t count,
                         ArrayOfSets& sets, int64_t& numPairs, int64_t& coherent)
{
    const int leaves = octree.numLeafNodes();
    if (leaves < 1)
        return false;
    LeafPartitionAlg<Corners> alg(octree, vertices, indices, count);
    // gather reads the threads' lists right after this call, so every thread must have finished
    // when it returns.
    krUtil::ThreadPool::get().execute(alg);
    std::vector<int32_t> pairs;
    alg.gather(pairs, coherent);
    numPairs = int64_t(pairs.size() / 2);
    sets.assignFromPairs(leaves, int32_t(numPairs), pairs.data());
    return true;
}

// The steady clock never runs backwards, so a change of the system time cannot spoil the figure.
double partitionSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void computeOctreeTris(const CompactMesh& mesh, const Octree& octree, OctreeTris& result)
{
    const auto started = std::chrono::steady_clock::now();
    const int32_t n = mesh.getNumTriangles();
    ArrayOfSets sets;
    int64_t numPairs = 0, coherent = 0;
    if (!partitionIntoLeaves<3>(octree, mesh.getVerticesRaw(), mesh.getTrianglesRaw(), n, sets, numPairs, coherent))
        return;
    OctreeTris table(sets);
    result.swap(table);
    const double seconds = partitionSeconds(started);
    // Makes the ratios below floating point: 250 pairs for 100 triangles print as 2.50, not 2.
    const float fn = float(n);
    debugChannel().print("OctreeTris:  Partitioned %d triangles into %d voxels in %.3f seconds.\n"
                         "             (%.2f coherence, %.2f voxels/tri, %.0f tri/sec)\n",
                         n, octree.numLeafNodes(), seconds, double(coherent / fn), double(numPairs / fn),
                         double(fn / seconds));
}

void meshOctreeLines(const CompactMesh& mesh, const Octree& octree, OctreeLines& result)
{
    const auto started = std::chrono::steady_clock::now();
    const int32_t n = mesh.getNumLines();
    ArrayOfSets sets;
    int64_t numPairs = 0, coherent = 0;
    // The line records are read as a flat index array, two per segment, so a record must be
    // exactly two 32-bit indices without padding.
    if (!partitionIntoLeaves<2>(octree, mesh.getVerticesRaw(), reinterpret_cast<const int32_t*>(mesh.getLines()), n,
                                sets, numPairs, coherent))
        return;
    OctreeLines table(sets);
    result.swap(table);
    const double seconds = partitionSeconds(started);
    const float fn = float(n);
    debugChannel().print("OctreeLines:  Partitioned %d lines into %d voxels in %.3f seconds.\n"
                         "             (%.2f coherence, %.2f duplication, %.0f tri/sec)\n",
                         n, octree.numLeafNodes(), seconds, double(coherent / fn), double(numPairs / fn),
                         double(fn / seconds));
}

}  // namespace krGeom
