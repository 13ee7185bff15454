// Cuts a mesh into sub-meshes small enough for 16-bit indices, and
// optionally strips and renumbers them, one step per idle-time run.
#pragma once

#include <cstdint>

#include "Base/Utility/IdleTask.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "drawplane_export.h"

namespace krGeom {
class CompactMesh;
class MeshPartition;
class MeshSubset;
}  // namespace krGeom

namespace krRen {

class DRAWPLANE_API MeshSplitTask : public krUtil::IdleTask {
public:
    krRTB::SignalVoid splitFinished;

    // The mesh must outlive the task and stay unchanged while it lives.
    MeshSplitTask(const krGeom::CompactMesh& mesh, bool computeStrips, bool remapStripsAndFans,
                  bool sequentialIndices);
    MeshSplitTask(const MeshSplitTask&) = delete;
    MeshSplitTask& operator=(const MeshSplitTask&) = delete;

    void run() override;

    const kr::vector<kr::Reference<krGeom::CompactMesh>>& getSubMeshes() const { return m_subMeshes; }
    // The partition's subsets of the source mesh, one per sub-mesh.
    const kr::vector<kr::Reference<krGeom::MeshSubset>>& getSubsets() const { return m_subsets; }
    bool useSequentialIndices() const { return m_sequential; }
    int32_t getState() const { return m_state; }
    // The most vertices one sub-mesh may have.
    int32_t partitionSize() const { return m_strips && m_remap ? 21845 : 65535; }

protected:
    ~MeshSplitTask() override;

private:
    void step();
    void nextSubMesh(int32_t count = 1);
    // Strips and renumbers one sub-mesh as the flags say.
    void prepareSubMesh(krGeom::CompactMesh& sub) const;
    // Replaces the sub-mesh at index, renumbered past 16-bit indices, by
    // pieces of its subset's halves that fit; returns how many there are.
    int32_t resplit(int32_t index);
    void splitHalves(const krGeom::MeshSubset& whole, kr::vector<kr::Reference<krGeom::MeshSubset>>& subsets,
                     kr::vector<kr::Reference<krGeom::CompactMesh>>& meshes, kr::vector<uint8_t>& used) const;

    const krGeom::CompactMesh* m_mesh;
    bool m_strips;
    bool m_remap;
    bool m_sequential;
    krGeom::MeshPartition* m_partition;
    int32_t m_state;
    krGeom::MeshAdjTris m_adjacency;
    kr::vector<kr::Reference<krGeom::MeshSubset>> m_subsets;
    kr::vector<kr::Reference<krGeom::CompactMesh>> m_subMeshes;
    int32_t m_current;
};

}  // namespace krRen
