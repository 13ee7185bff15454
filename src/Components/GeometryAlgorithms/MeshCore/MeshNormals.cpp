/*
 * Computes unit normals per vertex or per triangle and stores them in the mesh's own arrays. Both
 * functions take each triangle's normal from the same helper; the vertex version adds it to the
 * three corners and normalises the sums at the end, the triangle version stores it directly. Each
 * sends its change notice last, when the values are final.
 */
#include "GeometryAlgorithms/MeshCore/MeshNormals.h"

#include <chrono>

#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// The order of the corners decides which way the normal points, and the corner numbers are used as
// indices without a check.
krLinear::Normal normalOfTriangle(const float* vertices, const int32_t* corners)
{
    krLinear::Point p[3];
    for (int c = 0; c < 3; ++c) {
        const float* v = vertices + 3 * size_t(corners[c]);
        p[c] = krLinear::Point(v[0], v[1], v[2]);
    }
    return triNormal(p[0], p[1], p[2]);
}

}  // namespace

void meshComputeNormals(CompactMesh& mesh)
{
    const int32_t numVerts = mesh.getNumVertices();
    // An empty mesh is left as it is: no array is allocated and no notice is sent.
    if (numVerts <= 0)
        return;
    const int32_t numTris = mesh.getNumTriangles();
    debugChannel().print("meshComputeNormals:  vertices %d  triangles %d\n", numVerts, numTris);
    mesh.allocNormalArray();
    float* normals = mesh.getNormalsRaw();
    // The loop below only adds, so the array has to start from zero, also when normals were there
    // before.
    for (int32_t i = 0; i < 3 * numVerts; ++i)
        normals[i] = 0.0f;
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* tris = mesh.getTrianglesRaw();
    for (int32_t t = 0; t < numTris; ++t) {
        const int32_t* c = tris + 3 * size_t(t);
        const krLinear::Normal n = normalOfTriangle(vertices, c);
        const float f[3] = {float(n[0]), float(n[1]), float(n[2])};
        // A vertex shared by triangles facing +x and +y collects (1, 1, 0), which becomes about
        // (0.707, 0.707, 0) when normalised.
        for (int k = 0; k < 3; ++k) {
            float* out = normals + 3 * size_t(c[k]);
            out[0] += f[0];
            out[1] += f[1];
            out[2] += f[2];
        }
    }
    // Only after all triangles have been added; normalising earlier would give later triangles
    // more weight.
    meshNormalize(normals, numVerts);
    mesh.setNormalsComputed(true);
    MeshModification notice(&mesh, MeshModification::eAttributesModified);
    notice.normalsModified();
    mesh.modified(notice);
}

void meshComputeTriangleNormals(CompactMesh& mesh)
{
    const int32_t numTris = mesh.getNumTriangles();
    if (numTris <= 0)
        return;
    debugChannel().print("meshComputeTriangleNormals:  vertices %d  triangles %d\n", mesh.getNumVertices(), numTris);
    const auto started = std::chrono::steady_clock::now();
    mesh.allocTriangleNormalArray();
    float* normals = mesh.getTriangleNormalsRaw();
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* tris = mesh.getTrianglesRaw();
    for (int32_t t = 0; t < numTris; ++t) {
        const krLinear::Normal n = normalOfTriangle(vertices, tris + 3 * size_t(t));
        // Indexed by triangle, not by vertex, so nothing is shared and no sum is needed.
        float* out = normals + 3 * size_t(t);
        out[0] = float(n[0]);
        out[1] = float(n[1]);
        out[2] = float(n[2]);
    }
    debugChannel().print("  normalized: %f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    MeshModification notice(&mesh, MeshModification::eAttributesModified);
    notice.triangleNormalsModified();
    mesh.modified(notice);
}

}  // namespace krGeom
