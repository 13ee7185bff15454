/*
 * Blends two places by building a small half-edge mesh from only the triangles around their
 * corners, because the test for a common triangle works on half-edge places. The blended point
 * comes from the compact mesh, the patch names the triangle holding both places, and the weights
 * are then solved on the compact mesh again. A patch is filled by addNeighbourhood, linked by
 * build, and only then queried through place and triangleOf.
 */
#include "GeometryAlgorithms/MeshCore/MeshCoordInterpolate.h"

#include <map>

#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "GeometryDefinitions/TopoMeshPoint.h"

namespace krGeom {

namespace {

// The triangles around the corners of a few triangles as a half-edge mesh.
class LocalTopoPatch {
public:
    LocalTopoPatch(const CompactMesh& mesh, const MeshAdjTris& adj) : m_mesh(mesh), m_adj(adj) {}

    // Takes the triangles around all three corners, since a place on a corner or side also belongs
    // to neighbouring triangles. The faces stay null until build; a triangle reached twice keeps
    // one entry.
    void addNeighbourhood(int32_t t)
    {
        const int32_t* c = m_mesh.getTrianglesRaw() + 3 * size_t(t);
        for (int k = 0; k < 3; ++k)
            for (int32_t i = 0; i < m_adj.numTris(c[k]); ++i)
                m_faces[m_adj.triIndices(c[k])[i]] = TopoMeshFace();
    }

    void build()
    {
        const int32_t* tris = m_mesh.getTrianglesRaw();
        for (auto& entry : m_faces) {
            TopoMeshVertex corner[3];
            for (int k = 0; k < 3; ++k) {
                const int32_t v = tris[3 * size_t(entry.first) + size_t(k)];
                auto found = m_vertices.find(v);
                // One half-edge vertex per mesh index, so that neighbouring triangles share their
                // corners and meshTwin can pair their sides.
                if (found == m_vertices.end())
                    found = m_vertices.emplace(v, m_topo.allocVertex(m_mesh.getVertices()[v].asPoint())).first;
                corner[k] = found->second;
            }
            entry.second = m_topo.allocTriangle(corner[0], corner[1], corner[2]);
        }
        meshTwin(m_topo);
    }

    TopoMeshPoint place(const MeshCoord& c, double tolerance) const
    {
        // at() throws for a triangle that was not added, so c must lie in the patch.
        return TopoMeshPoint(TopoMeshCoord(m_faces.at(c.triangle), c.w0, c.w1, c.w2), tolerance);
    }

    int32_t triangleOf(TopoMeshFace f) const
    {
        for (const auto& entry : m_faces)
            if (entry.second.data() == f.data())
                return entry.first;
        return -1;
    }

private:
    const CompactMesh& m_mesh;
    const MeshAdjTris& m_adj;
    TopoMesh m_topo;
    std::map<int32_t, TopoMeshVertex> m_vertices;
    std::map<int32_t, TopoMeshFace> m_faces;
};

}  // namespace

MeshCoord meshCoordInterpolate(const CompactMesh& mesh, const MeshAdjTris& adjTris, double a, const MeshCoord& p,
                               double b, const MeshCoord& q, double tolerance)
{
    const int32_t numTriangles = mesh.getNumTriangles();
    // Checked first, because evaluate and addNeighbourhood index the triangle table with these
    // numbers.
    if (p.triangle < 0 || p.triangle >= numTriangles || q.triangle < 0 || q.triangle >= numTriangles)
        return MeshCoord();
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* tris = mesh.getTrianglesRaw();
    const krLinear::Point r = krLinear::combine(a, p.evaluate(vertices, tris), b, q.evaluate(vertices, tris));
    LocalTopoPatch patch(mesh, adjTris);
    patch.addNeighbourhood(p.triangle);
    patch.addNeighbourhood(q.triangle);
    patch.build();
    const TopoMeshPoint pp = patch.place(p, tolerance);
    const TopoMeshPoint qq = patch.place(q, tolerance);
    const int32_t t = patch.triangleOf(pp.adjacent(qq));
    MeshCoord out;
    if (t < 0 || !out.setFromPoint(t, vertices, tris, r))
        return MeshCoord();
    return out;
}

}  // namespace krGeom
