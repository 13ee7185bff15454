#include "Render/MeshSplitTask.h"

#include "Base/OS/DebugChannel.h"
#include "Base/OS/StopWatch.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshExtract.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPartition.h"
#include "GeometryAlgorithms/MeshDisplay/MeshRemap.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Remap.h"
#include "Render/RenderState.h"

namespace krRen {

MeshSplitTask::MeshSplitTask(const krGeom::CompactMesh& mesh, bool computeStrips, bool remapStripsAndFans,
                             bool sequentialIndices)
    : m_mesh(&mesh), m_strips(computeStrips), m_remap(remapStripsAndFans),
      m_sequential(remapStripsAndFans && sequentialIndices), m_partition(nullptr), m_state(0), m_current(0)
{
    debugChannelVBO().print("VBO: initializing idle task for mesh 0x%p\n", static_cast<const void*>(m_mesh));
}

MeshSplitTask::~MeshSplitTask()
{
    delete m_partition;
    debugChannelVBO().print("VBO: destroying idle task for mesh 0x%p\n", static_cast<const void*>(m_mesh));
}

void MeshSplitTask::run()
{
    krOS::StopWatch watch;
    watch.start();
    const int32_t state = m_state;
    step();
    const double seconds = watch.stop();
    debugChannelVBO().print("VBO: split task mesh(0x%p) state(%d): %f s\n", static_cast<const void*>(m_mesh), state,
                            seconds);
}

void MeshSplitTask::nextSubMesh()
{
    if (++m_current >= m_subMeshes.size()) {
        m_current = 0;
        ++m_state;
    }
}

void MeshSplitTask::step()
{
    switch (m_state) {
    case 0:
        // An empty mesh has nothing to split: the task ends at once.
        if (m_mesh->getNumTriangles() == 0 || m_mesh->getNumVertices() == 0) {
            m_state = 5;
            step();
            break;
        }
        krGeom::meshAdjTris(*m_mesh, m_adjacency);
        m_state = 1;
        break;
    case 1: {
        if (!m_partition)
            m_partition = new krGeom::MeshPartition(*m_mesh, m_adjacency, partitionSize());
        kr::Reference<krGeom::MeshSubset> subset = m_partition->nextSubMesh();
        if (subset)
            m_subsets.push_back(subset);
        else
            // Without any subset there is nothing to extract, strip or renumber.
            m_state = m_subsets.empty() ? 5 : 2;
        break;
    }
    case 2: {
        kr::Reference<krGeom::CompactMesh> sub(new krGeom::CompactMesh);
        m_subMeshes.push_back(sub);
        krGeom::meshExtract(*sub, *m_mesh, *m_subsets[m_subMeshes.size() - 1]);
        if (m_subMeshes.size() >= m_subsets.size())
            m_state = 3;
        break;
    }
    case 3:
        if (!m_strips) {
            m_state = 4;
            break;
        }
        {
            krGeom::CompactMesh& sub = *m_subMeshes[m_current];
            krGeom::MeshAdjTris adjacency;
            krGeom::meshAdjTris(sub, adjacency);
            krGeom::MeshTriStrip stripper(sub, adjacency);
            stripper.computeStrips(128);
        }
        nextSubMesh();
        break;
    case 4:
        if (!m_remap) {
            m_state = 5;
            break;
        }
        krGeom::meshRemapStripsAndFans(*m_subMeshes[m_current], m_sequential ? 0 : 24);
        nextSubMesh();
        break;
    case 5:
        splitFinished();
        setFinished();
        break;
    default:
        break;
    }
}

}  // namespace krRen
