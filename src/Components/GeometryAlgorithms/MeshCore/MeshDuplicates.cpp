/*
 * Finds triangles that repeat another's three vertices or have coinciding corners, and deletes
 * them through the mesh selection. Detection sorts each triangle's indices, then sorts the
 * triangles by those triples so that duplicates end up side by side. Removal selects the listed
 * triangles and their corners and leaves the rest to MeshDeleteSelected. The lists hold triangle
 * numbers, so the mesh must not change between the two steps.
 */
#include "GeometryAlgorithms/MeshCore/MeshDuplicates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "Base/Utility/ParallelSort.h"
#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

double duplicatesSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Compares exactly, without a tolerance: 0 and -0 count as equal, while a NaN coordinate matches
// nothing, not even itself.
bool samePosition(const float* v, int32_t a, int32_t b)
{
    const float* p = v + 3 * size_t(a);
    const float* q = v + 3 * size_t(b);
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}

using SortedTriple = std::array<int32_t, 3>;

// Ties break by triangle number, so the lowest of a group is the one kept
// whatever the number of threads.
struct TripleLess {
    const SortedTriple* triples;
    bool operator()(int i, int j) const { return triples[i] != triples[j] ? triples[i] < triples[j] : i < j; }
};

}  // namespace

MeshDuplicateTrisResult::MeshDuplicateTrisResult() = default;
MeshDuplicateTrisResult::~MeshDuplicateTrisResult() = default;

void MeshDuplicateTrisResult::getBadTriangles(const CompactMesh&, kr::vector<int32_t>& out) const
{
    out.clear();
    // A triangle can be in two lists, such as the second of two triangles (4,4,5), which is both a
    // duplicate and degenerate by index; sort and unique merge such entries.
    std::vector<int32_t> all;
    for (const kr::vector<int32_t>* list : {&duplicates, &degenerateByIndex, &degenerateByPosition})
        for (int i = 0; i < list->size(); ++i)
            all.push_back((*list)[i]);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (int32_t t : all)
        out.push_back(t);
}

bool meshDuplicateTris(const CompactMesh& mesh, MeshDuplicateTrisResult& result)
{
    const auto started = std::chrono::steady_clock::now();
    result.duplicates.clear();
    result.degenerateByIndex.clear();
    result.degenerateByPosition.clear();
    const int32_t numTris = mesh.getNumTriangles();
    const int32_t* tris = mesh.getTrianglesRaw();
    const float* v = mesh.getVerticesRaw();
    std::vector<SortedTriple> sorted(static_cast<size_t>(numTris));
    for (int32_t t = 0; t < numTris; ++t) {
        const int32_t a = tris[3 * size_t(t)], b = tris[3 * size_t(t) + 1], c = tris[3 * size_t(t) + 2];
        // The index test comes first because a repeated index would also match itself in the
        // position test.
        if (a == b || a == c || b == c)
            result.degenerateByIndex.push_back(t);
        else if (samePosition(v, a, b) || samePosition(v, a, c) || samePosition(v, b, c))
            result.degenerateByPosition.push_back(t);
        // Sorting removes order and winding: (2,0,1) and (1,0,2) both become (0,1,2). Degenerate
        // triangles take part as well.
        sorted[size_t(t)] = {a, b, c};
        std::sort(sorted[size_t(t)].begin(), sorted[size_t(t)].end());
    }
    std::vector<int> order(static_cast<size_t>(numTris));
    for (int32_t t = 0; t < numTris; ++t)
        order[size_t(t)] = t;
    krUtil::parallelSort(order.data(), order.data() + numTris, TripleLess{sorted.data()});
    // Equal triples are now neighbours, and each one after the first of its group is listed. For
    // (4,5,6), (6,5,4), (0,1,2), (2,1,0) the order is 2, 3, 0, 1 and the list becomes 3, 1, so it
    // need not ascend.
    for (int32_t k = 1; k < numTris; ++k)
        if (sorted[size_t(order[size_t(k)])] == sorted[size_t(order[size_t(k) - 1])])
            result.duplicates.push_back(order[size_t(k)]);
    debugChannel().print("meshDuplicateTris:  verts(%d) tris(%d) dup(%d) degenerate(%d) %f s\n",
                         mesh.getNumVertices(), numTris, result.duplicates.size(),
                         result.degenerateByIndex.size() + result.degenerateByPosition.size(),
                         duplicatesSince(started));
    return result.duplicates.size() > 0 || result.degenerateByIndex.size() > 0 ||
           result.degenerateByPosition.size() > 0;
}

void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjacency, const MeshDuplicateTrisResult& result)
{
    if (result.duplicates.size() == 0 && result.degenerateByIndex.size() == 0 &&
        result.degenerateByPosition.size() == 0)
        return;
    debugChannel().print("krGeom::meshRemoveDuplicateTris\n");
    debugChannel().print("           vertices(%d) triangles(%d)\n", mesh.getNumVertices(), mesh.getNumTriangles());
    const auto started = std::chrono::steady_clock::now();
    MeshSelect select(mesh, adjacency);
    BitVector& selected = select.getSelectedTriangles();
    select.getSelectedVertices();
    // Setting a bit twice changes nothing, so triangles in more than one list need no merging
    // here. Numbers outside the selection are skipped.
    for (const kr::vector<int32_t>* list : {&result.duplicates, &result.degenerateByIndex, &result.degenerateByPosition})
        for (int i = 0; i < list->size(); ++i)
            if ((*list)[i] >= 0 && (*list)[i] < selected.size())
                selected.setBit((*list)[i]);
    // Only selected vertices can be deleted, so without this step the corners of the removed
    // triangles would stay behind unused.
    select.selectVerticesFromTriangles();
    debugChannel().print("  selected %d duplicate/degenerate tris: %f s\n", selected.numSet(),
                         duplicatesSince(started));
    // The deletion renumbers what is left, so adjacency and result no longer describe the mesh
    // afterwards.
    MeshDeleteSelected del(mesh);
    del();
}

void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjacency)
{
    MeshDuplicateTrisResult result;
    if (meshDuplicateTris(mesh, result))
        meshRemoveDuplicateTris(mesh, adjacency, result);
}

}  // namespace krGeom
