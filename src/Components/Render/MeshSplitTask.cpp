/*
 * Splits a mesh in small steps, with a state number choosing the work of each run. State 0 builds
 * the adjacency, 1 collects subsets, 2 extracts a sub-mesh for each subset, 3 strips them, 4
 * renumbers them and 5 signals the end. After state 2 the subset and sub-mesh vectors match index
 * by index, and m_current walks them in states 3 and 4. A sub-mesh that renumbering takes past
 * 65535 vertices is replaced in place by smaller pieces that are already prepared.
 */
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

// Asking for sequential indices without remapping has no effect: m_sequential then stays false.
MeshSplitTask::MeshSplitTask(const krGeom::CompactMesh& mesh, bool computeStrips, bool remapStripsAndFans,
                             bool sequentialIndices)
    : m_mesh(&mesh), m_strips(computeStrips), m_remap(remapStripsAndFans),
      m_sequential(remapStripsAndFans && sequentialIndices), m_partition(nullptr), m_state(0), m_current(0)
{
    debugChannelVBO().print("VBO: initializing idle task for mesh 0x%p\n", static_cast<const void*>(m_mesh));
}

MeshSplitTask::~MeshSplitTask()
{
    // Still null if the task never reached state 1, which delete accepts. The partition was built
    // from m_adjacency and goes before it, since members are destroyed after this body.
    delete m_partition;
    debugChannelVBO().print("VBO: destroying idle task for mesh 0x%p\n", static_cast<const void*>(m_mesh));
}

void MeshSplitTask::run()
{
    krOS::StopWatch watch;
    watch.start();
    // Saved because step may change m_state, and the message names the state that did the work.
    const int32_t state = m_state;
    step();
    const double seconds = watch.stop();
    debugChannelVBO().print("VBO: split task mesh(0x%p) state(%d): %f s\n", static_cast<const void*>(m_mesh), state,
                            seconds);
}

void MeshSplitTask::nextSubMesh(int32_t count)
{
    // Past the last sub-mesh the index returns to 0 for the next state. A resplit passes its
    // number of pieces so that they aren't prepared twice: three pieces at index 2 move the work
    // on to index 5.
    m_current += count;
    if (m_current >= m_subMeshes.size()) {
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
            // Calling step again signals the end within this same run.
            m_state = 5;
            step();
            break;
        }
        krGeom::meshAdjTris(*m_mesh, m_adjacency);
        m_state = 1;
        break;
    case 1: {
        // Created on the first visit and kept, because later runs ask the same partition for its
        // next subset.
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
        // The sub-mesh was appended just above, so size - 1 is its own index and picks the
        // matching subset.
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
            // Strips in the order the remap's vertex cache favours.
            stripper.computeStrips(128, m_remap && !m_sequential ? 24 : 0);
        }
        nextSubMesh();
        break;
    case 4:
        if (!m_remap) {
            m_state = 5;
            break;
        }
        krGeom::meshRemapStripsAndFans(*m_subMeshes[m_current], m_sequential ? 0 : 24);
        // Renumbering can give a vertex to every strip point, past what
        // 16-bit indices reach: such a sub-mesh is split again.
        nextSubMesh(m_subMeshes[m_current]->getNumVertices() > 65535 ? resplit(m_current) : 1);
        break;
    case 5:
        splitFinished();
        setFinished();
        break;
    default:
        break;
    }
}

// Does for a piece what states 3 and 4 do for a regular sub-mesh. Keep the arguments equal in both
// places, or resplit pieces would be stripped and numbered differently from the rest.
void MeshSplitTask::prepareSubMesh(krGeom::CompactMesh& sub) const
{
    if (m_strips) {
        krGeom::MeshAdjTris adjacency;
        krGeom::meshAdjTris(sub, adjacency);
        krGeom::MeshTriStrip stripper(sub, adjacency);
        stripper.computeStrips(128, m_remap && !m_sequential ? 24 : 0);
    }
    if (m_remap)
        krGeom::meshRemapStripsAndFans(sub, m_sequential ? 0 : 24);
}

void MeshSplitTask::splitHalves(const krGeom::MeshSubset& whole, kr::vector<kr::Reference<krGeom::MeshSubset>>& subsets,
                                kr::vector<kr::Reference<krGeom::CompactMesh>>& meshes, kr::vector<uint8_t>& used) const
{
    const int32_t* corners = m_mesh->getTrianglesRaw();
    const int32_t numTriangles = whole.getNumTriangles();
    // An odd count puts the extra triangle in the second half: 5 become 2 and 3. A single triangle
    // gives an empty first half, which the loop skips.
    const int32_t half = numTriangles / 2;
    for (int k = 0; k < 2; ++k) {
        const int32_t first = k == 0 ? 0 : half;
        const int32_t count = k == 0 ? half : numTriangles - half;
        if (count == 0)
            continue;
        // The half's triangles in the subset's order, with the vertices they
        // use in the subset's vertex order.
        const int32_t* triangles = whole.getTriangleRefs() + first;
        for (int32_t t = 0; t < count; ++t)
            for (int c = 0; c < 3; ++c)
                used[corners[3 * triangles[t] + c]] = 1;
        kr::vector<int32_t> vertices;
        // The marks are indexed by source vertex and must all be zero on entry. Clearing each one
        // as it is collected restores that for the other half and for the recursion, without
        // refilling the array. It relies on the subset listing every vertex that its triangles
        // use.
        for (int32_t v = 0; v < whole.getNumVertices(); ++v) {
            const int32_t ref = whole.getVertexRefs()[v];
            if (used[ref]) {
                vertices.push_back(ref);
                used[ref] = 0;
            }
        }
        kr::Reference<krGeom::MeshSubset> part(new krGeom::MeshSubset(vertices.size(), vertices.data(), count, triangles));
        kr::Reference<krGeom::CompactMesh> sub(new krGeom::CompactMesh);
        krGeom::meshExtract(*sub, *m_mesh, *part);
        prepareSubMesh(*sub);
        // A single triangle can't be halved, so the count test ends the recursion.
        if (sub->getNumVertices() > 65535 && count > 1) {
            splitHalves(*part, subsets, meshes, used);
        } else {
            subsets.push_back(part);
            meshes.push_back(sub);
        }
    }
}

int32_t MeshSplitTask::resplit(int32_t index)
{
    kr::vector<kr::Reference<krGeom::MeshSubset>> subsets;
    kr::vector<kr::Reference<krGeom::CompactMesh>> meshes;
    kr::vector<uint8_t> used;
    used.resize(m_mesh->getNumVertices(), 0);
    // This extra reference keeps the subset alive when its entry is erased below.
    kr::Reference<krGeom::MeshSubset> whole = m_subsets[index];
    splitHalves(*whole, subsets, meshes, used);
    const int32_t pieces = subsets.size();
    // All pieces are finished by now, so both vectors change together and stay matched. Inserting
    // at index + i keeps the pieces in order and moves later entries back.
    m_subsets.erase(m_subsets.begin() + index);
    m_subMeshes.erase(m_subMeshes.begin() + index);
    for (int32_t i = 0; i < pieces; ++i) {
        m_subsets.insert(m_subsets.begin() + index + i, subsets[i]);
        m_subMeshes.insert(m_subMeshes.begin() + index + i, meshes[i]);
    }
    return pieces;
}

}  // namespace krRen
