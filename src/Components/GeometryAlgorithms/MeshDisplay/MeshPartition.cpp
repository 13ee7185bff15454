/*
 * Cuts a mesh into vertex-limited triangle subsets by growing patches across shared vertices.
 * nextSubMesh repeatedly asks nextTriangle for a free triangle, marks it and queues its new
 * vertices, whose neighbours are then tried in turn. Which triangles are taken persists between
 * calls, while the vertex marks and the queue are reset after each subset.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshPartition.h"

#include <vector>

#include "Base/OS/StopWatch.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshAdjacency.h"

namespace krGeom {

class MeshPartitionImpl : public kr::ImplBase {
public:
    // A triangle can bring three new vertices, so growth stops at size - 3. With size 10 the limit
    // is 7: at 6 vertices one more triangle is accepted, giving at most 9.
    MeshPartitionImpl(const CompactMesh& mesh, const MeshAdjTris& adjacency, int32_t size)
        : m_adjacency(adjacency),
          m_vertexLimit(size - 3),
          m_numTris(mesh.getNumTriangles()),
          m_triangles(mesh.getTrianglesRaw()),
          m_subsetVertices(static_cast<size_t>(mesh.getNumVertices())),
          m_subsetTris(static_cast<size_t>(mesh.getNumTriangles())),
          m_queue(static_cast<size_t>(mesh.getNumVertices())),
          m_assigned(mesh.getNumTriangles()),
          m_inSubset(mesh.getNumVertices()),
          m_remaining(mesh.getNumTriangles())
    {
    }
    ~MeshPartitionImpl() override = default;

    kr::Reference<MeshSubset> nextSubMesh();
    int32_t size() const { return m_vertexLimit + 3; }

private:
    int32_t nextTriangle();
    void addVertex(int32_t v);

    const MeshAdjTris& m_adjacency;
    int32_t m_vertexLimit;
    int32_t m_numTris;
    const int32_t* m_triangles;
    // Moves only forward, since an assigned triangle never becomes free again. All the searches
    // for a new start together scan the triangles once.
    int32_t m_seed = 0;
    int32_t m_numSubsetVertices = 0;
    int32_t m_numSubsetTris = 0;
    std::vector<int32_t> m_subsetVertices;
    std::vector<int32_t> m_subsetTris;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    // One slot per mesh vertex is enough, because m_inSubset lets a vertex in only once per
    // subset.
    std::vector<int32_t> m_queue;
    BitVector m_assigned;
    BitVector m_inSubset;
    int32_t m_remaining;
};

// Returns a free triangle without marking it. The caller must set its bit, or the next call
// returns the same one.
int32_t MeshPartitionImpl::nextTriangle()
{
    while (m_head < m_tail) {
        const int32_t v = m_queue[static_cast<size_t>(m_head)];
        const int32_t* tris = m_adjacency.triIndices(v);
        for (int32_t i = 0; i < m_adjacency.numTris(v); ++i)
            if (!m_assigned.isBitSet(tris[i]))
                return tris[i];
        // The head moves on only when all triangles around v are taken, so a vertex is revisited
        // until it is used up.
        ++m_head;
    }
    // The patch has no free neighbour left, so growth restarts at the lowest free triangle, or
    // ends with -1.
    while (m_seed < m_numTris && m_assigned.isBitSet(m_seed))
        ++m_seed;
    return m_seed < m_numTris ? m_seed : -1;
}

void MeshPartitionImpl::addVertex(int32_t v)
{
    if (m_inSubset.isBitSet(v))
        return;
    m_inSubset.setBit(v);
    m_subsetVertices[static_cast<size_t>(m_numSubsetVertices++)] = v;
    m_queue[static_cast<size_t>(m_tail++)] = v;
}

kr::Reference<MeshSubset> MeshPartitionImpl::nextSubMesh()
{
    if (m_remaining == 0)
        return nullptr;
    while (m_numSubsetVertices < m_vertexLimit) {
        const int32_t t = nextTriangle();
        if (t < 0)
            break;
        m_assigned.setBit(t);
        m_subsetTris[static_cast<size_t>(m_numSubsetTris++)] = t;
        for (int32_t c = 0; c < 3; ++c)
            addVertex(m_triangles[3 * static_cast<size_t>(t) + static_cast<size_t>(c)]);
        --m_remaining;
    }
    // Reached with triangles remaining when the limit is zero or less, because the loop above
    // never ran.
    if (m_numSubsetVertices == 0)
        return nullptr;
    kr::Reference<MeshSubset> subset(
        new MeshSubset(m_numSubsetVertices, m_subsetVertices.data(), m_numSubsetTris, m_subsetTris.data()));
    // Clears just the bits that were set, which costs the size of the subset and not of the mesh.
    // m_assigned must stay as it is.
    for (int32_t i = 0; i < m_numSubsetVertices; ++i)
        m_inSubset.clearBit(m_subsetVertices[static_cast<size_t>(i)]);
    m_numSubsetVertices = 0;
    m_numSubsetTris = 0;
    m_head = 0;
    m_tail = 0;
    return subset;
}

MeshPartition::MeshPartition(const CompactMesh& mesh, const MeshAdjTris& adjacency, int32_t size)
    : m_impl(new MeshPartitionImpl(mesh, adjacency, size)), m_owned(true)
{
}

// Both objects advance the same state, so a subset drawn through the copy is no longer available
// from the original.
MeshPartition::MeshPartition(const MeshPartition& other) : m_impl(other.m_impl), m_owned(false)
{
}

MeshPartition::~MeshPartition()
{
    if (m_owned)
        delete m_impl;
}

kr::Reference<MeshSubset> MeshPartition::nextSubMesh()
{
    return m_impl->nextSubMesh();
}

kr::list<kr::Reference<MeshSubset>> MeshPartition::partition()
{
    krOS::StopWatch watch;
    watch.start();
    kr::list<kr::Reference<MeshSubset>> subsets;
    // Starts from the current state, so a second call finds nothing and returns an empty list.
    for (kr::Reference<MeshSubset> s = nextSubMesh(); s; s = nextSubMesh())
        subsets.push_back(s);
    debugChannel().print("MeshPartition: computed %d subsets of size %d in %f s\n", subsets.size(), m_impl->size(),
                         watch.stop());
    return subsets;
}

}  // namespace krGeom
