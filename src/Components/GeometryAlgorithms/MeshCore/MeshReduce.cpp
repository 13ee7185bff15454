/*
 * Thins a triangle mesh by removing vertices in passes, the flattest first, until a subclass says
 * enough or a pass achieves too little. Each pass picks vertices no two of which are neighbours,
 * and handles them in batches on an extracted topological copy that is merged back into the mesh.
 * A removal flips edges until the vertex has three, deletes it, improves the new triangles and
 * asks the subclass to accept them, or else undoes it all. One subclass aims at a vertex count;
 * the other keeps removed positions within a tolerance and follows them from merge to merge. Since
 * a merge renumbers the mesh, numbers held across it must go through its vertex map.
 */
#include "GeometryAlgorithms/MeshCore/MeshReduce.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "Base/Utility/ParallelSort.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshEdgeSwap.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/Planar/PlaneFit.h"
#include "GeometryDefinitions/Array.h"
#include "GeometryDefinitions/ArrayOfSets.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/TopoMesh.h"

namespace krGeom {

namespace {

double reduceSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

krLinear::Point reduceVertexPoint(const CompactMesh& mesh, int32_t v)
{
    const float* p = mesh.getVerticesRaw() + 3 * size_t(v);
    return krLinear::Point(p[0], p[1], p[2]);
}

// The three corners of a triangular face.
void reduceFaceCorners(TopoMeshFace f, krLinear::Point* out)
{
    TopoMeshEdge e = f.firstEdge();
    for (int k = 0; k < 3; ++k, e = e.next())
        out[k] = e.firstVertex().point();
}

// True when p lies within tolerance of its projection on one of the triangles, given as three
// points each. A triangle that p cannot be projected on is skipped, and an empty list gives false.
bool reduceWithin(const krLinear::Point& p, const std::vector<krLinear::Point>& triangles, double tolerance)
{
    const double limit = tolerance * tolerance;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        MeshCoordBase c;
        if (!c.projectBase(triangles[t], triangles[t + 1], triangles[t + 2], p))
            continue;
        if ((c.evaluateBase(&triangles[t]) - p).length2() <= limit)
            return true;
    }
    return false;
}

}  // namespace

// The reduction itself, with hooks for the goal, the acceptance test and progress. Vertex numbers
// passed to the hooks refer to m_mesh, which stays as it was until the merge.
class MeshReduceBase {
public:
    explicit MeshReduceBase(CompactMesh& mesh)
        : m_mesh(mesh), m_initialCount(mesh.getNumVertices()), m_passCount(0), m_modify(nullptr)
    {
        // Sized once for the starting mesh; later passes have fewer vertices and use the front
        // part.
        m_flatness.resize(m_initialCount);
    }
    MeshReduceBase(const MeshReduceBase&) = delete;
    MeshReduceBase& operator=(const MeshReduceBase&) = delete;
    // Outside removeBatch the pointer is null; this covers a batch left early by an exception.
    virtual ~MeshReduceBase() { delete m_modify; }

    void reduce(krUtil::Progress& progress);
    void appendRemoved(kr::vector<krLinear::Point>& out) const
    {
        out.reserve(out.size() + int(m_removed.size()));
        for (const krLinear::Point& p : m_removed)
            out.push_back(p);
    }
    int32_t passCount() const { return m_passCount; }

protected:
    // Returning false ends the batch at once, and the removals made so far are still merged.
    virtual bool onVertexRemoved() { return true; }
    virtual void beginPass(int32_t pass, int32_t candidates, krUtil::Progress& progress) {}
    virtual void endPass() {}
    virtual void beginBatch(int32_t size, int32_t candidates) {}
    virtual void endBatch() {}
    // Asked with the current count before a pass, and with the expected count while candidates are
    // being picked.
    virtual bool needsReduction(int32_t count) = 0;
    // Receives the triangles that would replace the fan of v, as three points each. Returning
    // false undoes the removal.
    virtual bool acceptRemoval(int32_t v, const std::vector<krLinear::Point>& triangles) { return true; }
    virtual bool isCandidate(int32_t v) { return true; }
    virtual void beforeMerge() {}
    virtual void afterMerge(const Array<int32_t>& map) {}

    CompactMesh& m_mesh;
    SimpleMeshCache m_cache;
    int32_t m_initialCount;
    Array<double> m_flatness;
    // Positions in order of removal. An index into this list stays valid after the merge of its
    // batch, because a retry cuts the list back only to where the running batch began.
    std::deque<krLinear::Point> m_removed;
    int32_t m_passCount;
    MeshModifyRep* m_modify;
    // The last merge's vertex map.
    Array<int32_t> m_lastMap;

private:
    void computeFlatness();
    int32_t removeBatch(BitVector& candidates);
    bool removeVertex(int32_t index, TopoMesh& topo);
    bool checkRemoval(int32_t index, TopoMeshFace face, const std::vector<TopoMeshEdge>& swaps);
};

// The flatness of a vertex is the largest distance of the vertex and its neighbours from the plane
// fitted through them, so 0 means an exactly flat surrounding.
void MeshReduceBase::computeFlatness()
{
    const auto started = std::chrono::steady_clock::now();
    kr::Reference<MeshAdjVertices> adj = m_cache.getAdjVertices(m_mesh);
    const int32_t n = m_mesh.getNumVertices();
    std::vector<krLinear::Point> pts;
    for (int32_t v = 0; v < n; ++v) {
        const int32_t count = adj->numVertices(v);
        if (count <= 2) {
            // Too few neighbours to judge: the huge value puts the vertex at the end of the order.
            m_flatness[v] = 1.7976931348623157e308;
            continue;
        }
        const int32_t* ring = adj->vertexIndices(v);
        pts.clear();
        for (int32_t k = 0; k < count; ++k)
            pts.push_back(reduceVertexPoint(m_mesh, ring[k]));
        pts.push_back(reduceVertexPoint(m_mesh, v));
        krLinear::Plane plane;
        fit(int(pts.size()), pts.data(), plane);
        double worst = 0.0;
        for (const krLinear::Point& p : pts)
            worst = std::max(worst, std::fabs(krLinear::dot(p - plane.point, plane.normal)));
        m_flatness[v] = worst;
    }
    debugChannel().print("MeshReduce: flatness computed in %f s\n", reduceSecondsSince(started));
}

// Runs passes until the goal is met, no candidate is left, the user cancels or a pass removes too
// little. Flatness and adjacency are taken anew in each pass, as the merges have changed the mesh.
void MeshReduceBase::reduce(krUtil::Progress& progress)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<int32_t> order;
    std::deque<int32_t> queue;
    while (needsReduction(m_mesh.getNumVertices())) {
        const int32_t count = m_mesh.getNumVertices();
        computeFlatness();
        order.resize(size_t(count));
        for (int32_t v = 0; v < count; ++v)
            order[size_t(v)] = v;
        // Ties go by vertex number, so the choice never depends on how the
        // sort was split among threads.
        const double* flat = m_flatness.get();
        krUtil::parallelSort(order.data(), order.data() + order.size(), [flat](int32_t a, int32_t b) {
            return flat[a] < flat[b] || (flat[a] == flat[b] && a < b);
        });

        kr::Reference<MeshAdjVertices> adjVerts = m_cache.getAdjVertices(m_mesh);
        kr::Reference<MeshAdjTris> adjTris = m_cache.getAdjTris(m_mesh);
        BitVector blocked(count);
        // The count that would be left if every candidate went. With 1000 vertices and a goal of
        // 900, picking stops after 100 candidates.
        int32_t remaining = count;
        queue.clear();
        for (int32_t v : order) {
            if (blocked.isBitSet(v))
                continue;
            const int32_t neighbours = adjVerts->numVertices(v);
            // An inner vertex has as many neighbours as triangles. At a border the numbers differ,
            // for instance five neighbours and four triangles, and such a vertex is kept.
            if (neighbours <= 2 || neighbours != adjTris->numTris(v) || !isCandidate(v))
                continue;
            queue.push_back(v);
            --remaining;
            const int32_t* ring = adjVerts->vertexIndices(v);
            // Neighbours of a candidate are barred from this pass, so no two candidates share an
            // edge or a triangle and each fan can be changed by itself.
            for (int32_t k = 0; k < neighbours; ++k)
                blocked.setBit(ring[k]);
            if (!needsReduction(remaining))
                break;
        }
        // These tables describe the mesh before the batches and are let go before it changes.
        adjVerts = nullptr;
        adjTris = nullptr;
        if (queue.empty())
            break;

        const int32_t candidates = int32_t(queue.size());
        beginPass(m_passCount, candidates, progress);
        ++m_passCount;
        int32_t passTotal = 0;
        bool cancelled = false;
        while (!queue.empty()) {
            // A queue just over one batch is not split into a large and a tiny part: 98304
            // candidates go in one batch, 98305 as 65536 and 32769.
            const size_t batchSize = queue.size() > 98304 ? 65536 : queue.size();
            BitVector batch(m_mesh.getNumVertices());
            for (size_t k = 0; k < batchSize; ++k)
                batch.setBit(queue[k]);
            queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(batchSize));
            beginBatch(int32_t(batchSize), candidates);
            const int32_t removedNow = removeBatch(batch);
            endBatch();
            if (progress.cancelled()) {
                cancelled = true;
                break;
            }
            passTotal += removedNow;
            // The waiting candidates still carry the numbers from before the merge. They are
            // translated, and those without a place in the new mesh are dropped. When nothing was
            // removed there was no merge, the map is from an earlier one, and applying it would
            // spoil the numbers.
            if (removedNow > 0) {
                for (int32_t& v : queue)
                    v = v >= 0 && v < m_lastMap.size() ? m_lastMap[v] : -1;
                queue.erase(std::remove(queue.begin(), queue.end(), -1), queue.end());
            }
        }
        endPass();
        // Another pass costs a full sort and extraction. With 10000 vertices left, a pass that
        // removed 99 is the last and one that removed 100 is not.
        if (cancelled || double(passTotal) / double(m_mesh.getNumVertices()) < 0.01)
            break;
    }
    debugChannel().print("MeshReduce: reduced from %d vertices to %d vertices: %f s\n", m_initialCount,
                         m_mesh.getNumVertices(), reduceSecondsSince(started));
}

// Removes what it can of the candidates and returns how many went. The mesh is written only by the
// merge, so an attempt can be dropped by deleting the extracted copy.
int32_t MeshReduceBase::removeBatch(BitVector& candidates)
{
    BitVector working(candidates);
    const size_t removedBefore = m_removed.size();
    for (;;) {
        kr::Reference<MeshAdjTris> adjacency = m_cache.getAdjTris(m_mesh);
        m_mesh.clearSelection();
        m_mesh.getSelectedVertices() = working;
        m_mesh.getSelectedTriangles().resize(m_mesh.getNumTriangles());
        {
            // Two rings of triangles around the candidates, so that every
            // flip and every undo stays inside the copy.
            MeshSelect select(m_mesh, *adjacency);
            for (int ring = 0; ring < 2; ++ring) {
                select.selectAllTrianglesFromVertices();
                select.selectVerticesFromTriangles();
            }
        }
        // Extracts the part just selected, so the selection has to be complete by now.
        m_modify = new MeshModifyRep(m_mesh, *adjacency);
        TopoMesh& topo = m_modify->extract();
        const int32_t tried = working.numSet();
        int32_t count = 0;
        bool stopped = false;
        const int32_t n = working.size();
        for (int32_t v = 0; v < n && !stopped; ++v) {
            if (!working.isBitSet(v))
                continue;
            if (removeVertex(v, topo)) {
                ++count;
                stopped = !onVertexRemoved();
            } else {
                // Dropped from the set, so a retry does not try it again.
                working.clearBit(v);
            }
        }
        // A stop keeps what went: a retry would stop again at once.
        if (stopped || count == 0 || (count * 3) / 2 >= tried) {
            if (count != 0) {
                // The hooks stand on either side of the merge because the old triangle numbers are
                // lost in it.
                beforeMerge();
                m_modify->merge(m_lastMap, nullptr);
                afterMerge(m_lastMap);
            }
            delete m_modify;
            m_modify = nullptr;
            m_mesh.clearSelection();
            return count;
        }
        // Too many undone removals left new vertices behind: start again
        // from the mesh with only the vertices that went. Their positions
        // are taken again by the retry.
        delete m_modify;
        m_modify = nullptr;
        m_mesh.clearSelection();
        m_removed.resize(removedBefore);
    }
}

// Returns true when the vertex is gone and its position is recorded. On false the surface has its
// former shape again, though a vertex put back after deletion is a new one.
bool MeshReduceBase::removeVertex(int32_t index, TopoMesh& topo)
{
    const TopoMeshVertex v = m_modify->getTopoMeshVertex(index);
    if (!v)
        return false;
    int n = v.valence();
    // Where several fans meet (or a triangle repeats the vertex) its walk
    // sees only some of its triangles; the others would keep a vertex that
    // is gone.
    {
        kr::Reference<MeshAdjTris> adjacency = m_cache.getAdjTris(m_mesh);
        // The table belongs to the unmerged mesh, yet the comparison holds: candidates are not
        // neighbours, so earlier removals have not touched this fan.
        if (n != adjacency->numTris(index))
            return false;
    }
    std::vector<TopoMeshEdge> first;
    // Walks round the fan while they make progress: a flip can make a
    // neighbouring pair convex that was not before.
    std::vector<TopoMeshEdge> fan;
    // Starting one above n lets the first walk run; after that, a walk without a flip ends the
    // loop.
    for (int before = n + 1; n > 3 && n < before;) {
        before = n;
        // A flip takes its edge out of v's fan and leaves the others.
        fan.clear();
        for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
            fan.push_back(it.edge());
        for (TopoMeshEdge e : fan) {
            if (n <= 3)
                break;
            bool veto = false;
            // Vetoes a flip that would fold the surface over, as where the two triangles do not
            // form a convex quadrilateral.
            MeshEdgeSwapper::preventFoldover(e, veto);
            if (!veto && topo.swapEdge(e)) {
                first.push_back(e);
                --n;
            }
        }
    }
    // Flips are undone last first, because each one can be reversed only in the surroundings it
    // left behind.
    if (n != 3 || v.onBoundary()) {
        for (auto it = first.rbegin(); it != first.rend(); ++it)
            topo.swapEdge(*it);
        return false;
    }
    // Copied now, since the handle is of no use after the deletion.
    const krLinear::Point position = v.point();
    m_modify->removeVertex(v);
    const TopoMeshFace face = topo.deleteVertex(v);
    // The two ends of one outer edge, in order, are remembered to find the filled triangle again
    // if the removal has to be undone. Face handles may come to mean other triangles through the
    // flips in between.
    const TopoMeshVertex keepA = face.firstEdge().firstVertex();
    const TopoMeshVertex keepB = face.firstEdge().secondVertex();
    std::vector<TopoMeshEdge> second;
    // Improves the angles by flipping the same edges again. One flip changes what is best for its
    // neighbours, hence several rounds, with ten as the bound.
    for (int round = 0; round < 10; ++round)
        for (TopoMeshEdge e : first) {
            if (!e.twin())
                continue;
            bool veto = false;
            MeshEdgeSwapper::minimizeOppositeAngleSum(e, veto);
            if (!veto && topo.swapEdge(e))
                second.push_back(e);
        }
    if (checkRemoval(index, face, first)) {
        m_removed.push_back(position);
        return true;
    }
    // The undo mirrors the way here: first the improving flips backwards, then a vertex at the old
    // position in the single triangle, then the first flips backwards to restore the fan.
    for (auto it = second.rbegin(); it != second.rend(); ++it)
        topo.swapEdge(*it);
    const TopoMeshEdge joined = TopoMesh::findEdge(keepA, keepB);
    topo.subdivideFace(joined.face(), position);
    for (auto it = first.rbegin(); it != first.rend(); ++it)
        topo.swapEdge(*it);
    return false;
}

// Gathers the triangles that now fill the hole, each once: the face left by the deletion and both
// sides of every flipped edge. A vertex that had six edges needed three flips and leaves four
// triangles. With three edges there were no flips, and the face alone is tested.
bool MeshReduceBase::checkRemoval(int32_t index, TopoMeshFace face, const std::vector<TopoMeshEdge>& swaps)
{
    std::vector<TopoMeshFace> faces{face};
    auto add = [&faces](TopoMeshFace f) {
        if (f && std::find(faces.begin(), faces.end(), f) == faces.end())
            faces.push_back(f);
    };
    for (TopoMeshEdge e : swaps) {
        add(e.face());
        if (e.twin())
            add(e.twin().face());
    }
    std::vector<krLinear::Point> triangles(3 * faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        reduceFaceCorners(faces[f], &triangles[3 * f]);
    return acceptRemoval(index, triangles);
}

// Reduces to a share of the vertices without limiting the error; removals are accepted as long as
// the flips succeed.
class MeshReduceFraction : public MeshReduceBase {
public:
    // The target is rounded down: 1001 vertices and a fraction of 0.5 give 500.
    MeshReduceFraction(CompactMesh& mesh, double fraction)
        : MeshReduceBase(mesh), m_target(int32_t(double(mesh.getNumVertices()) * fraction)), m_progress(nullptr)
    {
    }

protected:
    bool needsReduction(int32_t count) override { return m_target < count; }
    // The pointer is held only for the length of a pass, as the progress object belongs to the
    // caller.
    void beginPass(int32_t pass, int32_t candidates, krUtil::Progress& progress) override { m_progress = &progress; }
    void endPass() override { m_progress = nullptr; }
    bool onVertexRemoved() override
    {
        const size_t k = m_removed.size();
        // Cancelling and progress are looked at on every hundredth removal.
        if (k % 100 != 0 || !m_progress)
            return true;
        if (m_progress->cancelled())
            return false;
        // The divisor is positive here, because a removal happens only when the target is below
        // the starting count.
        const double share = double(k) / double(m_initialCount - m_target);
        if (share <= 1.0)
            m_progress->set(share);
        return true;
    }

private:
    int32_t m_target;
    krUtil::Progress* m_progress;
};

// Places removed positions on their nearest triangles of the reduced mesh.
class TriangleToVertices : public krUtil::ThreadedAlg {
public:
    TriangleToVertices(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris,
                       const std::deque<krLinear::Point>& removed, const std::vector<int32_t>& items,
                       std::vector<int32_t>& pairs)
        : m_query(mesh, octree, tris), m_removed(removed), m_items(items), m_pairs(pairs)
    {
    }

    // One maximum for each thread, combined by result after the run.
    void initialize(int numThreads) override { m_largest.assign(size_t(numThreads), 0.0); }
    void execute(int threadIndex, int numThreads) override
    {
        const int count = int(m_items.size());
        const int begin = getBeginIndex(threadIndex, numThreads, count);
        const int end = getEndIndex(threadIndex, numThreads, count);
        // Every thread searches with its own copy of the query object.
        MeshClosestPoint query(m_query);
        double& largest = m_largest[size_t(threadIndex)];
        for (int i = begin; i < end; ++i) {
            if ((i - begin) % 1000 == 0) {
                // Leaving early keeps the remaining pairs unfilled, so the caller must not use
                // them after a cancel.
                if (cancelled(threadIndex))
                    return;
                updateProgress(threadIndex, double(i - begin) / double(end - begin));
            }
            const int32_t item = m_items[size_t(i)];
            MeshCoord coord;
            const double d = query.compute(m_removed[size_t(item)], &coord);
            // Slots 2i and 2i + 1 take the triangle and the number of the removed position.
            m_pairs[2 * size_t(i)] = coord.triangle;
            m_pairs[2 * size_t(i) + 1] = item;
            largest = std::max(largest, d);
        }
    }
    double result() const
    {
        double r = 0.0;
        for (double d : m_largest)
            r = std::max(r, d);
        return r;
    }

private:
    MeshClosestPoint m_query;
    const std::deque<krLinear::Point>& m_removed;
    const std::vector<int32_t>& m_items;
    std::vector<int32_t>& m_pairs;
    std::vector<double> m_largest;
};

// Removes vertices as long as every position removed so far stays within the tolerance of the
// triangles replacing it. For this it keeps, for each triangle of the current mesh, the removed
// positions that lie on it, and renews these sets after each merge.
class MeshReduceTolerance : public MeshReduceBase {
public:
    MeshReduceTolerance(CompactMesh& mesh, double tolerance)
        : MeshReduceBase(mesh),
          m_tolerance(tolerance),
          m_largestError(0.0),
          m_firstCandidates(0),
          m_estimatedPasses(1),
          m_progressDone(0.0)
    {
    }

    double largestError() const { return m_largestError; }

protected:
    // There is no target count; the passes end when candidates or progress run out.
    bool needsReduction(int32_t) override { return true; }
    // The comparison is strict, so a tolerance of 0 admits no vertex, not even in a flat region.
    bool isCandidate(int32_t v) override { return m_tolerance > m_flatness[v]; }
    bool acceptRemoval(int32_t v, const std::vector<krLinear::Point>& triangles) override;
    void beginPass(int32_t pass, int32_t candidates, krUtil::Progress& progress) override;
    void endPass() override
    {
        m_passProgress.set(1.0);
        char caption[64];
        std::snprintf(caption, sizeof caption, "Reducing (%d verts)", int(m_mesh.getNumVertices()));
        m_passProgress.setCaption(caption);
    }
    void beginBatch(int32_t size, int32_t candidates) override
    {
        m_passProgress.subPhase(double(size) / double(candidates), m_batchProgress);
    }
    void endBatch() override { m_batchProgress.set(1.0); }
    void beforeMerge() override
    {
        // Before the first merge there are no sets, and so nothing to carry over.
        if (m_triangleSets.getNumSets() > 0)
            m_savedTriangles.copyTriangles(m_mesh);
    }
    void afterMerge(const Array<int32_t>& map) override;

private:
    struct SavedTriangles {
        void copyTriangles(const CompactMesh& mesh)
        {
            corners.assign(mesh.getTrianglesRaw(), mesh.getTrianglesRaw() + 3 * size_t(mesh.getNumTriangles()));
        }
        std::vector<int32_t> corners;
    };

    double m_tolerance;
    double m_largestError;
    // For each triangle number of m_mesh, indices into m_removed. It is empty until the first
    // merge.
    ArrayOfSets m_triangleSets;
    SavedTriangles m_savedTriangles;
    int32_t m_firstCandidates;
    int32_t m_estimatedPasses;
    double m_progressDone;
    krUtil::Progress m_passProgress;
    krUtil::Progress m_batchProgress;
};

bool MeshReduceTolerance::acceptRemoval(int32_t v, const std::vector<krLinear::Point>& triangles)
{
    // The mesh has not been merged yet, so it still holds the position of v.
    if (!reduceWithin(reduceVertexPoint(m_mesh, v), triangles, m_tolerance))
        return false;
    if (m_triangleSets.getNumSets() == 0)
        return true;
    // The positions removed earlier that lie on v's triangles must stay
    // close to what replaces them.
    kr::Reference<MeshAdjTris> adjacency = m_cache.getAdjTris(m_mesh);
    const int32_t* tris = adjacency->triIndices(v);
    for (int32_t k = 0; k < adjacency->numTris(v); ++k) {
        const int32_t t = tris[k];
        if (t >= m_triangleSets.getNumSets())
            continue;
        const int32_t* set = m_triangleSets.getSet(t);
        for (int32_t j = 0; j < m_triangleSets.getSetSize(t); ++j)
            if (!reduceWithin(m_removed[size_t(set[j])], triangles, m_tolerance))
                return false;
    }
    return true;
}

// Divides the progress bar over a number of passes that is not known beforehand. The first pass
// gets a tenth, and the second estimates how many will follow.
void MeshReduceTolerance::beginPass(int32_t pass, int32_t candidates, krUtil::Progress& progress)
{
    double share;
    if (pass == 0) {
        share = 0.1;
        m_firstCandidates = candidates;
    } else if (pass == 1) {
        // The candidates shrink about geometrically; a second pass with as
        // many as the first says nothing, so assume ten passes then.
        const double ratio = double(candidates) / double(m_firstCandidates);
        m_estimatedPasses = 10;
        if (ratio > 0.0 && ratio < 1.0)
            m_estimatedPasses = std::max(1, int32_t(std::min(1000.0, std::ceil(std::log(0.01) / std::log(ratio)))));
        share = 0.9 / m_estimatedPasses;
    } else {
        share = pass < m_estimatedPasses ? 0.9 / m_estimatedPasses : 0.5 * m_progressDone;
    }
    progress.subPhase(share, m_passProgress);
    if (pass == 0)
        m_progressDone = 0.1;
    else
        m_progressDone += share;
}

// Carries the sets over to the new triangle numbers. Positions on a triangle that survived stay
// with it; the others, including those just removed, are placed on their nearest triangle. This
// keeps the costly search to the places that changed.
void MeshReduceTolerance::afterMerge(const Array<int32_t>& map)
{
    const int32_t n = int32_t(m_removed.size());
    kr::Reference<MeshAdjTris> adjacency = m_cache.getAdjTris(m_mesh);
    const int32_t* now = m_mesh.getTrianglesRaw();
    std::vector<int32_t> pairs;
    std::vector<uint8_t> kept(size_t(n), 0);
    const int32_t saved = int32_t(m_savedTriangles.corners.size() / 3);
    for (int32_t t = 0; t < saved && t < m_triangleSets.getNumSets(); ++t) {
        const int32_t size = m_triangleSets.getSetSize(t);
        if (size == 0)
            continue;
        int32_t c[3];
        bool alive = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t old = m_savedTriangles.corners[3 * size_t(t) + k];
            // A corner without a new number means that the triangle is gone.
            c[k] = old >= 0 && old < map.size() ? map[old] : -1;
            alive = alive && c[k] >= 0;
        }
        if (!alive)
            continue;
        int32_t same = -1;
        const int32_t* around = adjacency->triIndices(c[0]);
        for (int32_t j = 0; j < adjacency->numTris(c[0]) && same < 0; ++j) {
            const int32_t* q = now + 3 * size_t(around[j]);
            // The merge may have rotated the corners: (4, 7, 9) also matches (7, 9, 4), but not
            // the reverse winding (4, 9, 7).
            for (int r = 0; r < 3; ++r)
                if (q[r] == c[0] && q[(r + 1) % 3] == c[1] && q[(r + 2) % 3] == c[2])
                    same = around[j];
        }
        if (same < 0)
            continue;
        const int32_t* set = m_triangleSets.getSet(t);
        for (int32_t j = 0; j < size; ++j) {
            pairs.push_back(same);
            pairs.push_back(set[j]);
            kept[size_t(set[j])] = 1;
        }
    }
    // Whatever has not been carried over needs a search.
    std::vector<int32_t> items;
    for (int32_t i = 0; i < n; ++i)
        if (!kept[size_t(i)])
            items.push_back(i);
    const size_t keptPairs = pairs.size();
    pairs.resize(keptPairs + 2 * items.size());
    // The job writes to a separate list, which is appended behind the carried pairs when it has
    // run to its end.
    std::vector<int32_t> placed(2 * items.size());
    kr::Reference<Octree> octree = m_cache.getOctree(m_mesh, 64);
    kr::Reference<OctreeTris> leafTris = m_cache.getOctreeTris(m_mesh);
    TriangleToVertices job(m_mesh, *octree, *leafTris, m_removed, items, placed);
    job.setProgress(&m_batchProgress);
    krUtil::ThreadPool::get().execute(job);
    // The distance is measured when a position is placed; one that stays on an unchanged triangle
    // keeps its distance and needs no new measurement.
    m_largestError = std::max(m_largestError, job.result());
    // After a cancel the placed list may be incomplete and is not used.
    if (m_batchProgress.cancelled())
        return;
    std::copy(placed.begin(), placed.end(), pairs.begin() + std::ptrdiff_t(keptPairs));
    // A position whose search found no triangle has no place to keep.
    std::vector<int32_t> valid;
    valid.reserve(pairs.size());
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] >= 0 && pairs[i] < m_mesh.getNumTriangles()) {
            valid.push_back(pairs[i]);
            valid.push_back(pairs[i + 1]);
        }
    m_triangleSets.assignFromPairs(m_mesh.getNumTriangles(), int32_t(valid.size() / 2), valid.data());
    m_savedTriangles.corners.clear();
}

// The removed positions are added to the end of the caller's list, which is not cleared first.
void meshReduceToFraction(CompactMesh& mesh, double fraction, krUtil::Progress& progress,
                          kr::vector<krLinear::Point>& removed)
{
    MeshReduceFraction reducer(mesh, fraction);
    reducer.reduce(progress);
    reducer.appendRemoved(removed);
}

// Returns the largest distance found while placing removed positions, or 0 when nothing was
// removed.
double meshReduceWithTolerance(CompactMesh& mesh, double tolerance, krUtil::Progress& progress,
                               kr::vector<krLinear::Point>& removed)
{
    const auto started = std::chrono::steady_clock::now();
    MeshReduceTolerance reducer(mesh, tolerance);
    reducer.reduce(progress);
    reducer.appendRemoved(removed);
    debugChannel().print("meshReduce: iterations(%d): %f s\n", reducer.passCount(), reduceSecondsSince(started));
    return reducer.largestError();
}

}  // namespace krGeom
