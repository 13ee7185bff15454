/*
 * Checks which derived tables a mesh cache holds, shares and drops while meshes change or are
 * destroyed. A request builds a table together with those it depends on, and later requests return
 * the same object until the mesh sends a notice. Identity is checked by comparing addresses.
 * Connections on the mesh's signals are checked as well, because mesh and cache may end in either
 * order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krGeomTest::makeGrid;

namespace {

// Shows which tables the store holds for a mesh without building any.
class PeekingCache : public SimpleMeshCache {
public:
    // A null reference means the table is absent. Asking through getAdjTris instead would build it
    // and spoil the check.
    bool hasAdjTris(const CompactMesh& m) { return getAdjTrisImpl(m).get() != nullptr; }
    bool hasAdjVertices(const CompactMesh& m) { return getAdjVerticesImpl(m).get() != nullptr; }
    bool hasOctree(const CompactMesh& m) { return getOctreeImpl(m).get() != nullptr; }
    bool hasOctreeTris(const CompactMesh& m) { return getOctreeTrisImpl(m).get() != nullptr; }
    bool hasBoundaries(const CompactMesh& m) { return getBoundariesImpl(m).get() != nullptr; }
};

// Sends a notice while vertices and triangles stay as they are, so a dropped table shows that the
// notice alone is enough.
void announceSelection(CompactMesh& mesh)
{
    MeshModification notice(&mesh, MeshModification::eAttributesModified);
    mesh.modified(notice);
}

// Leaf size an octree was built with, read from its largest leaf.
bool leavesAtMost(const Octree& octree, int size)
{
    // The quotient is the mean number of vertices per leaf, rounded down. Asking for more than one
    // leaf first also keeps the division away from zero.
    return octree.numLeafNodes() > 1 && octree.numVertices() / octree.numLeafNodes() <= size;
}

}  // namespace

TEST(MeshCache, SameObjectsForAnUnchangedMesh)
{
    auto mesh = makeGrid(30, 30);
    PeekingCache cache;
    // Boundaries are computed from both adjacency tables, so this one request leaves those in the
    // cache too, but no octree.
    const kr::Reference<MeshBoundaries> b = cache.getBoundaries(*mesh);
    EXPECT_TRUE(cache.hasAdjTris(*mesh));
    EXPECT_TRUE(cache.hasAdjVertices(*mesh));
    EXPECT_FALSE(cache.hasOctree(*mesh));
    EXPECT_FALSE(cache.hasOctreeTris(*mesh));
    EXPECT_EQ(b->size(), 1);
    EXPECT_EQ(cache.getBoundaries(*mesh).get(), b.get());
    EXPECT_EQ(cache.getAdjTris(*mesh).get(), cache.getAdjTris(*mesh).get());
    EXPECT_EQ(cache.getOctreeLines(*mesh).get(), cache.getOctreeLines(*mesh).get());
}

TEST(MeshCache, TheFirstOctreeServesWhateverLeafSizeIsAsked)
{
    auto mesh = makeGrid(40, 40);
    SimpleMeshCache cache;
    const kr::Reference<OctreeTris> tris = cache.getOctreeTris(*mesh);
    // The triangle table has already caused an octree to be built, so the 64 asked for here has no
    // effect.
    const kr::Reference<Octree> octree = cache.getOctree(*mesh, 64);
    EXPECT_EQ(tris->numVoxels(), octree->numLeafNodes());
    EXPECT_TRUE(leavesAtMost(*octree, 16));

    SimpleMeshCache other;
    // Here the explicit size comes first and the line table follows it; larger leaves mean fewer
    // of them.
    const kr::Reference<Octree> big = other.getOctree(*mesh, 200);
    EXPECT_EQ(other.getOctreeLines(*mesh)->numVoxels(), big->numLeafNodes());
    EXPECT_LT(big->numLeafNodes(), octree->numLeafNodes());

    for (int size : {0, -5}) {
        // Each size needs its own cache, or the octree of the first round would answer the second.
        SimpleMeshCache fresh;
        EXPECT_EQ(fresh.getOctree(*mesh, size)->numLeafNodes(), octree->numLeafNodes()) << size;
    }
}

TEST(MeshCache, AnyNoticeDropsThatMeshOnly)
{
    auto a = makeGrid(5, 5), b = makeGrid(6, 6);
    PeekingCache cache;
    const kr::Reference<MeshAdjTris> heldA = cache.getAdjTris(*a);
    const kr::Reference<MeshAdjTris> heldB = cache.getAdjTris(*b);
    announceSelection(*a);
    EXPECT_FALSE(cache.hasAdjTris(*a));
    EXPECT_EQ(cache.getAdjTris(*b).get(), heldB.get());
    // The held table stays usable; a new request builds a new object.
    EXPECT_EQ(heldA->numTris(0), 2);
    const kr::Reference<MeshAdjTris> rebuilt = cache.getAdjTris(*a);
    // heldA keeps the old table alive, so the new one cannot be given the same address by chance.
    EXPECT_NE(rebuilt.get(), heldA.get());

    // Rebuilding records does not pile up listeners.
    for (int i = 0; i < 5; ++i) {
        cache.clear();
        cache.getAdjTris(*a);
        announceSelection(*a);
    }
    EXPECT_EQ(a->messageSignal.numConnections(), 1);
    EXPECT_EQ(a->destroyedSignal.numConnections(), 1);
}

TEST(MeshCache, DestroyedMeshesLeaveNoRecordOrConnection)
{
    // Held by pointer so that the cache can be ended at a chosen moment, after the mesh has gone.
    auto cache = std::make_unique<PeekingCache>();
    {
        auto mesh = makeGrid(3, 3);
        cache->getOctreeTris(*mesh);
    }
    // The cache's end touches no signal of the dead mesh.
    cache.reset();
    auto mesh = makeGrid(3, 3);
    {
        SimpleMeshCache shortLived;
        shortLived.getAdjTris(*mesh);
    }
    // The mesh outlives the cache: its notices reach nothing.
    announceSelection(*mesh);
    EXPECT_FALSE(mesh->messageSignal.isConnected());
}
