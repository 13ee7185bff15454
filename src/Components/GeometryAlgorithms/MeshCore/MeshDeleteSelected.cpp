/*
 * Removes the selected triangles from a mesh in place, along with selected vertices that no
 * surviving triangle uses. The selection bits become delete maps from old to new indices; vertices
 * are packed first, triangles next, and the surviving corners are then renumbered through the
 * vertex map. The mesh is notified last, once its arrays agree again. The overload taking a
 * triangle list only prepares the selection and then runs the same deletion.
 */
#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"

#include <chrono>

#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

double deleteLap(std::chrono::steady_clock::time_point& watch)
{
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - watch).count();
    watch = now;
    return s;
}

// Bits beyond a selection that is shorter than its array read as clear.
bool selectedBit(const BitVector& set, int32_t i) { return i < set.size() && set.isBitSet(i); }

}  // namespace

void MeshDeleteSelected::operator()()
{
    BitVector& selVerts = m_mesh.getSelectedVertices();
    BitVector& selTris = m_mesh.getSelectedTriangles();
    const int32_t numTris = m_mesh.getNumTriangles();
    const int32_t numVerts = m_mesh.getNumVertices();
    int32_t numSelTris = 0;
    for (int32_t t = 0; t < numTris; ++t)
        if (selectedBit(selTris, t))
            ++numSelTris;
    if (numSelTris == 0)
        return;

    if (numSelTris == numTris) {
        debugChannel().print("meshDeleteSelected:  deleting all vertices(%d) and triangles(%d)\n", numVerts, numTris);
        // Every vertex goes: the map says so rather than repeating the last
        // deletion's.
        kr::Reference<Remap> map(new Remap(numVerts, 0));
        map->set(-1);
        m_vertexMap = map;
        m_mesh.resizeTriangleArray(0);
        m_mesh.resizeVertexArray(0);
        selVerts.resize(0);
        selTris.resize(0);
        MeshModification notice(&m_mesh, MeshModification::eTopologyModified);
        m_mesh.modified(notice);
        return;
    }

    auto watch = std::chrono::steady_clock::now();
    // The bits start as the vertex selection, and each corner of a kept triangle then clears its
    // own. With triangles (0,1,2) and (1,2,3), the first one selected along with vertices 0, 1 and
    // 2, only bit 0 stays set. An unselected vertex stays even if it loses its last triangle.
    BitVector deleted(numVerts);
    int32_t numSelVerts = 0;
    for (int32_t v = 0; v < numVerts; ++v) {
        if (selectedBit(selVerts, v)) {
            deleted.setBit(v);
            ++numSelVerts;
        }
    }
    const int32_t* tris = m_mesh.getTrianglesRaw();
    for (int32_t t = 0; t < numTris; ++t)
        if (!selectedBit(selTris, t))
            for (int c = 0; c < 3; ++c)
                deleted.clearBit(tris[3 * size_t(t) + c]);
    debugChannel().print("meshDeleteSelected:  vertices %d(%d)  triangles %d(%d)\n", numSelVerts, numVerts,
                         numSelTris, numTris);

    kr::Reference<Remap> vertexMap(new Remap);
    vertexMap->setDeleteMap(deleted);
    m_vertexMap = vertexMap;
    const int32_t* vmap = vertexMap->get();
    const int32_t kept = vertexMap->getRangeSize();
    float* positions = m_mesh.getVerticesRaw();
    float* uvs = m_mesh.getUVsRaw();
    // Packing in place works in ascending order because survivors keep their order: a target never
    // lies above its source, so no unread vertex is overwritten. In the example the map is -1, 0,
    // 1, 2 and vertex 1 moves to slot 0.
    for (int32_t v = 0; v < numVerts; ++v) {
        const int32_t to = vmap[v];
        if (to < 0 || to == v)
            continue;
        for (int a = 0; a < 3; ++a)
            positions[3 * size_t(to) + a] = positions[3 * size_t(v) + a];
        if (uvs)
            for (int a = 0; a < 2; ++a)
                uvs[2 * size_t(to) + a] = uvs[2 * size_t(v) + a];
    }
    m_mesh.resizeVertexArray(kept);
    debugChannel().print("  delete vertices: %f s\n", deleteLap(watch));

    BitVector triDeleted(numTris);
    for (int32_t t = 0; t < numTris; ++t)
        if (selectedBit(selTris, t))
            triDeleted.setBit(t);
    Remap triangleMap;
    triangleMap.setDeleteMap(triDeleted);
    MeshTriangle* triangles = m_mesh.getTriangles();
    const int32_t* tmap = triangleMap.get();
    for (int32_t t = 0; t < numTris; ++t)
        if (tmap[t] >= 0 && tmap[t] != t)
            triangles[tmap[t]] = triangles[t];
    // The corners still hold old vertex indices here. The next call renumbers the kept triangles
    // only, turning (1,2,3) into (0,1,2); they use no deleted vertex, so no -1 gets into the
    // array.
    m_mesh.resizeTriangleArray(triangleMap.getRangeSize());
    (*vertexMap)(m_mesh.getTrianglesRaw(), 3 * m_mesh.getNumTriangles());
    debugChannel().print("  delete triangles: %f s\n", deleteLap(watch));

    selVerts.resize(0);
    selTris.resize(0);
    // Points at the local triangleMap, so the remap must not be used after this function returns.
    MeshRemap remap(vertexMap.get(), &triangleMap);
    MeshModification notice(&m_mesh, MeshModification::eTopologyModified, &remap);
    if (m_mesh.getUVsRaw())
        notice.uvsValid();
    m_mesh.modified(notice);
}

void MeshDeleteSelected::operator()(const MeshAdjTris& adjacency, const kr::vector<int>& triangles)
{
    m_mesh.getSelectedVertices().resize(m_mesh.getNumVertices());
    m_mesh.getSelectedTriangles().resize(m_mesh.getNumTriangles());
    // Indices outside the triangle array are ignored.
    for (int i = 0; i < triangles.size(); ++i)
        if (triangles[i] >= 0 && triangles[i] < m_mesh.getNumTriangles())
            m_mesh.getSelectedTriangles().setBit(triangles[i]);
    // Makes the corners of the listed triangles candidates for deletion; those shared with a kept
    // triangle are spared later.
    MeshSelect select(m_mesh, adjacency);
    select.selectVerticesFromTriangles();
    (*this)();
}

}  // namespace krGeom
