/*
 * Copies the vertices and triangles that a subset names from one mesh into another. The references
 * are checked first, then the vertex channels are gathered row by row, and last the triangle
 * corners are rewritten through an old-to-new table. The two-argument form turns the source's
 * selection into a subset and hands it to the other form. Nothing in dest changes until the checks
 * have passed.
 */
#include "GeometryAlgorithms/MeshCore/MeshExtract.h"

#include <chrono>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

void meshExtract(CompactMesh& dest, const CompactMesh& source, const MeshSubset& subset)
{
    const int32_t numVerts = subset.getNumVertices();
    const int32_t numTris = subset.getNumTriangles();
    const int32_t* vertexRefs = subset.getVertexRefs();
    const int32_t* triangleRefs = subset.getTriangleRefs();
    debugChannel().print("MeshExtract:  extracting %d(%d) vertices, %d(%d) triangles\n", numVerts,
                         source.getNumVertices(), numTris, source.getNumTriangles());
    const auto started = std::chrono::steady_clock::now();
    // A subset naming what the source lacks would read past its arrays.
    bool inside = &dest != &source;
    for (int32_t i = 0; inside && i < numVerts; ++i)
        inside = vertexRefs[i] >= 0 && vertexRefs[i] < source.getNumVertices();
    for (int32_t i = 0; inside && i < numTris; ++i)
        inside = triangleRefs[i] >= 0 && triangleRefs[i] < source.getNumTriangles();
    if (!inside) {
        debugChannel().print("MeshExtract: subset outside the source, nothing extracted\n");
        return;
    }
    // The notice collects the names of the channels replaced below and goes to dest only at the
    // end, when vertices and triangles agree again.
    MeshModification notice(&dest, MeshModification::eTopologyModified);
    dest.resizeVertexArray(numVerts);

    for (int32_t a = 0;; ++a) {
        const MeshAttributes* from = source.getAttributes(a);
        if (!from)
            break;
        const int32_t width = from->getDimension();
        MeshAttributes* to;
        // Positions already have their rows from resizeVertexArray and are filled in place. Other
        // channels are deleted and allocated anew, so that their width is the source's even if
        // dest held one of the same name.
        if (krString::equal(from->getName(), "vertices")) {
            to = dest.getVerticesAttr();
        } else {
            dest.deleteAttributes(from->getName());
            to = dest.allocAttributes(from->getName(), width);
            notice.vertexAttribsModified(from->getName());
        }
        if (!to || width < 1 || width > 4)
            continue;
        const float* src = from->asFloat();
        float* dst = to->asFloat();
        // With width 3 and vertexRefs[2] = 7, floats 21 to 23 of the source land in floats 6 to 8
        // of dest.
        for (int32_t i = 0; i < numVerts; ++i)
            for (int32_t c = 0; c < width; ++c)
                dst[size_t(i) * width + c] = src[size_t(vertexRefs[i]) * width + c];
    }

    // For vertexRefs {4, 9} the table holds map[4] = 0, map[9] = 1 and -1 elsewhere, so a triangle
    // (9, 4, 5) becomes (1, 0, -1). A vertex listed twice gets two rows, and corners refer to the
    // later one.
    std::vector<int32_t> map(size_t(source.getNumVertices()), -1);
    for (int32_t i = 0; i < numVerts; ++i)
        map[size_t(vertexRefs[i])] = i;
    dest.resizeTriangleArray(numTris);
    const MeshTriangle* srcTris = source.getTriangles();
    MeshTriangle* dstTris = dest.getTriangles();
    for (int32_t i = 0; i < numTris; ++i)
        for (int c = 0; c < 3; ++c)
            dstTris[i][c] = map[size_t(srcTris[triangleRefs[i]][c])];
    dest.modified(notice);
    debugChannel().print("  copied triangles: %f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void meshExtract(CompactMesh& dest, const CompactMesh& source)
{
    const kr::Reference<MeshSubset> subset = selectionSubset(source);
    meshExtract(dest, source, *subset);
}

}  // namespace krGeom
