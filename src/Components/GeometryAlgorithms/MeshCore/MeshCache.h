// The derived tables of a mesh (adjacency, octree, triangles and lines per
// leaf, boundary loops), built on first request and kept by a store.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

// Each getter returns the stored table or builds, stores and returns it;
// never null. Prerequisites come through the getters, so they are stored
// too.
class MESHSMITH_API MeshCache {
public:
    virtual ~MeshCache();

    kr::Reference<MeshAdjTris> getAdjTris(const CompactMesh& mesh);
    kr::Reference<MeshAdjVertices> getAdjVertices(const CompactMesh& mesh);
    // leafSize vertices a leaf at most, 16 when not positive; a stored octree
    // is returned whatever its leaf size.
    kr::Reference<Octree> getOctree(const CompactMesh& mesh, int leafSize);
    kr::Reference<OctreeTris> getOctreeTris(const CompactMesh& mesh);
    kr::Reference<OctreeLines> getOctreeLines(const CompactMesh& mesh);
    kr::Reference<MeshBoundaries> getBoundaries(const CompactMesh& mesh);

protected:
    virtual kr::Reference<MeshAdjTris> getAdjTrisImpl(const CompactMesh& mesh) = 0;
    virtual kr::Reference<MeshAdjVertices> getAdjVerticesImpl(const CompactMesh& mesh) = 0;
    virtual kr::Reference<Octree> getOctreeImpl(const CompactMesh& mesh) = 0;
    virtual kr::Reference<OctreeTris> getOctreeTrisImpl(const CompactMesh& mesh) = 0;
    virtual kr::Reference<OctreeLines> getOctreeLinesImpl(const CompactMesh& mesh) = 0;
    virtual kr::Reference<MeshBoundaries> getBoundariesImpl(const CompactMesh& mesh) = 0;
    virtual void setAdjTrisImpl(const CompactMesh& mesh, kr::Reference<MeshAdjTris> table) = 0;
    virtual void setAdjVerticesImpl(const CompactMesh& mesh, kr::Reference<MeshAdjVertices> table) = 0;
    virtual void setOctreeImpl(const CompactMesh& mesh, kr::Reference<Octree> table) = 0;
    virtual void setOctreeTrisImpl(const CompactMesh& mesh, kr::Reference<OctreeTris> table) = 0;
    virtual void setOctreeLinesImpl(const CompactMesh& mesh, kr::Reference<OctreeLines> table) = 0;
    virtual void setBoundariesImpl(const CompactMesh& mesh, kr::Reference<MeshBoundaries> table) = 0;
};

class SimpleMeshCacheImpl;

// Keeps one record of tables per mesh and drops it when its mesh announces
// any change or dies. Listens to each mesh once, however often its record
// is rebuilt.
class MESHSMITH_API SimpleMeshCache : public MeshCache {
public:
    SimpleMeshCache();
    ~SimpleMeshCache() override;
    SimpleMeshCache(const SimpleMeshCache&) = delete;
    SimpleMeshCache& operator=(const SimpleMeshCache&) = delete;

    void clear();

protected:
    kr::Reference<MeshAdjTris> getAdjTrisImpl(const CompactMesh& mesh) override;
    kr::Reference<MeshAdjVertices> getAdjVerticesImpl(const CompactMesh& mesh) override;
    kr::Reference<Octree> getOctreeImpl(const CompactMesh& mesh) override;
    kr::Reference<OctreeTris> getOctreeTrisImpl(const CompactMesh& mesh) override;
    kr::Reference<OctreeLines> getOctreeLinesImpl(const CompactMesh& mesh) override;
    kr::Reference<MeshBoundaries> getBoundariesImpl(const CompactMesh& mesh) override;
    void setAdjTrisImpl(const CompactMesh& mesh, kr::Reference<MeshAdjTris> table) override;
    void setAdjVerticesImpl(const CompactMesh& mesh, kr::Reference<MeshAdjVertices> table) override;
    void setOctreeImpl(const CompactMesh& mesh, kr::Reference<Octree> table) override;
    void setOctreeTrisImpl(const CompactMesh& mesh, kr::Reference<OctreeTris> table) override;
    void setOctreeLinesImpl(const CompactMesh& mesh, kr::Reference<OctreeLines> table) override;
    void setBoundariesImpl(const CompactMesh& mesh, kr::Reference<MeshBoundaries> table) override;

private:
    SimpleMeshCacheImpl* m_impl;
};

}  // namespace krGeom
