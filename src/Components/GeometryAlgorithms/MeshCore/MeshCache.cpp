/*
 * Builds the derived tables of a mesh on demand and keeps them until the mesh changes. Each public
 * getter asks the store through a virtual hook, and on a null answer builds the table, hands it to
 * the store and returns it. Tables that depend on others fetch them through the same getters, so
 * one request can fill several fields of a record. The simple store maps mesh addresses to records
 * and relies on the signals of the mesh to discard them.
 */
#include "GeometryAlgorithms/MeshCore/MeshCache.h"

#include <map>
#include <set>

#include "Base/Utility/Signal.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/OctreePartition.h"

namespace krGeom {

MeshCache::~MeshCache() = default;

kr::Reference<MeshAdjTris> MeshCache::getAdjTris(const CompactMesh& mesh)
{
    kr::Reference<MeshAdjTris> table = getAdjTrisImpl(mesh);
    if (!table) {
        table = new MeshAdjTris;
        meshAdjTris(mesh, *table);
        setAdjTrisImpl(mesh, table);
    }
    return table;
}

kr::Reference<MeshAdjVertices> MeshCache::getAdjVertices(const CompactMesh& mesh)
{
    kr::Reference<MeshAdjVertices> table = getAdjVerticesImpl(mesh);
    if (!table) {
        table = new MeshAdjVertices;
        // The local reference keeps the triangle table alive during the build, whatever the store
        // does with its own.
        const kr::Reference<MeshAdjTris> tris = getAdjTris(mesh);
        meshAdjVertices(mesh, *tris, *table);
        setAdjVerticesImpl(mesh, table);
    }
    return table;
}

kr::Reference<Octree> MeshCache::getOctree(const CompactMesh& mesh, int leafSize)
{
    kr::Reference<Octree> table = getOctreeImpl(mesh);
    if (!table) {
        BoundingBox box;
        box.zero();
        // Only a missing octree costs this pass over the mesh; the box becomes the extent the
        // octree divides.
        meshBoundingBox(mesh, box);
        table = new Octree(mesh.getNumVertices(), mesh.getVerticesRaw(), box, true, leafSize > 0 ? leafSize : 16);
        setOctreeImpl(mesh, table);
    }
    return table;
}

kr::Reference<OctreeTris> MeshCache::getOctreeTris(const CompactMesh& mesh)
{
    kr::Reference<OctreeTris> table = getOctreeTrisImpl(mesh);
    if (!table) {
        table = new OctreeTris;
        // With -1 a new octree gets 16 vertices a leaf, but one stored earlier with another size
        // is used as it is. The leaf numbers of this table therefore belong to the stored octree,
        // and the two must be used together.
        const kr::Reference<Octree> octree = getOctree(mesh, -1);
        computeOctreeTris(mesh, *octree, *table);
        setOctreeTrisImpl(mesh, table);
    }
    return table;
}

kr::Reference<OctreeLines> MeshCache::getOctreeLines(const CompactMesh& mesh)
{
    kr::Reference<OctreeLines> table = getOctreeLinesImpl(mesh);
    if (!table) {
        table = new OctreeLines;
        const kr::Reference<Octree> octree = getOctree(mesh, -1);
        meshOctreeLines(mesh, *octree, *table);
        setOctreeLinesImpl(mesh, table);
    }
    return table;
}

kr::Reference<MeshBoundaries> MeshCache::getBoundaries(const CompactMesh& mesh)
{
    kr::Reference<MeshBoundaries> table = getBoundariesImpl(mesh);
    if (!table) {
        table = new MeshBoundaries;
        // Both adjacency tables are needed, and fetching the second finds the first already
        // stored.
        const kr::Reference<MeshAdjTris> tris = getAdjTris(mesh);
        const kr::Reference<MeshAdjVertices> verts = getAdjVertices(mesh);
        meshComputeBoundary(mesh, *tris, *verts, *table);
        setBoundariesImpl(mesh, table);
    }
    return table;
}

// Connections end with the client base, after the records are gone.
class SimpleMeshCacheImpl : public krRTB::SignalClient {
public:
    // A null field means that this table has not been built since the record was created.
    struct MeshTables {
        kr::Reference<MeshAdjTris> adjTris;
        kr::Reference<MeshAdjVertices> adjVertices;
        kr::Reference<Octree> octree;
        kr::Reference<OctreeTris> octreeTris;
        kr::Reference<OctreeLines> octreeLines;
        kr::Reference<MeshBoundaries> boundaries;
    };

    // Finds the record of a mesh or creates an empty one, connecting to the mesh's signals on
    // first sight. Map nodes do not move, so the returned reference stays valid until the record
    // itself is erased.
    MeshTables& entryFor(const CompactMesh& mesh)
    {
        // The key is the Entity base address because the signal handlers receive the mesh in that
        // form.
        const Entity* key = &mesh;
        auto it = records.find(key);
        if (it != records.end())
            return it->second;
        // insert reports true only for a new key, so a mesh whose record was dropped by a change
        // is not connected a second time.
        if (listened.insert(key).second) {
            Entity& entity = const_cast<CompactMesh&>(mesh);
            entity.destroyedSignal.connect(this, &SimpleMeshCacheImpl::onMeshDestroyed);
            entity.messageSignal.connect(this, &SimpleMeshCacheImpl::onMeshModified);
        }
        return records[key];
    }

    void onMeshDestroyed(Entity* entity)
    {
        records.erase(entity);
        // Its signals are gone; a new mesh at this address needs new ones.
        listened.erase(entity);
    }
    // The mesh lives on and its connections stand, so it remains in listened; only the tables are
    // dropped.
    void onMeshModified(EntityModification& m) { records.erase(m.getEntity()); }

    std::map<const Entity*, MeshTables> records;
    // Holds every mesh that has a record, and also those whose record was dropped while they live.
    std::set<const Entity*> listened;
};

SimpleMeshCache::SimpleMeshCache() : m_impl(new SimpleMeshCacheImpl) {}

SimpleMeshCache::~SimpleMeshCache() { delete m_impl; }

// Leaves listened alone since the connections persist. Tables already handed out survive through
// their callers' references.
void SimpleMeshCache::clear() { m_impl->records.clear(); }

// Defines the get and set hook of one table. Even a get creates the record, with null fields, and
// that null is what tells the public getter to build.
#define KR_MESH_CACHE_HOOKS(Name, Type, field)                                                     \
    kr::Reference<Type> SimpleMeshCache::get##Name##Impl(const CompactMesh& mesh)                  \
    {                                                                                             \
        return m_impl->entryFor(mesh).field;                                                      \
    }                                                                                             \
    void SimpleMeshCache::set##Name##Impl(const CompactMesh& mesh, kr::Reference<Type> table)     \
    {                                                                                             \
        m_impl->entryFor(mesh).field = table;                                                     \
    }

KR_MESH_CACHE_HOOKS(AdjTris, MeshAdjTris, adjTris)
KR_MESH_CACHE_HOOKS(AdjVertices, MeshAdjVertices, adjVertices)
KR_MESH_CACHE_HOOKS(Octree, Octree, octree)
KR_MESH_CACHE_HOOKS(OctreeTris, OctreeTris, octreeTris)
KR_MESH_CACHE_HOOKS(OctreeLines, OctreeLines, octreeLines)
KR_MESH_CACHE_HOOKS(Boundaries, MeshBoundaries, boundaries)

#undef KR_MESH_CACHE_HOOKS

}  // namespace krGeom
