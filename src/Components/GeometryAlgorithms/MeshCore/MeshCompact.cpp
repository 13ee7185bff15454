#include "GeometryAlgorithms/MeshCore/MeshCompact.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/Utility/ParallelSort.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// A total order on floats: -0 equals +0, NaN after every number and equal
// to every NaN, so that the sort is well defined whatever the data.
int compareComponent(float a, float b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    const bool na = std::isnan(a), nb = std::isnan(b);
    return na == nb ? 0 : na ? 1 : -1;
}

// The merge key of a vertex: position, then own normals, then UVs.
struct CompactKey {
    const float* positions;
    const float* normals;  // null when they take no part
    const float* uvs;      // likewise

    int compare(int32_t i, int32_t j) const
    {
        for (int a = 0; a < 3; ++a)
            if (const int c = compareComponent(positions[3 * size_t(i) + a], positions[3 * size_t(j) + a]))
                return c;
        if (normals)
            for (int a = 0; a < 3; ++a)
                if (const int c = compareComponent(normals[3 * size_t(i) + a], normals[3 * size_t(j) + a]))
                    return c;
        if (uvs)
            for (int a = 0; a < 2; ++a)
                if (const int c = compareComponent(uvs[2 * size_t(i) + a], uvs[2 * size_t(j) + a]))
                    return c;
        return 0;
    }

    // Exact equality: a NaN component never equals anything.
    bool same(int32_t i, int32_t j) const
    {
        for (int a = 0; a < 3; ++a)
            if (!(positions[3 * size_t(i) + a] == positions[3 * size_t(j) + a]))
                return false;
        if (normals)
            for (int a = 0; a < 3; ++a)
                if (!(normals[3 * size_t(i) + a] == normals[3 * size_t(j) + a]))
                    return false;
        if (uvs)
            for (int a = 0; a < 2; ++a)
                if (!(uvs[2 * size_t(i) + a] == uvs[2 * size_t(j) + a]))
                    return false;
        return true;
    }
};

// Ties break by index, so the result never depends on the thread count.
struct CompactLess {
    const CompactKey* key;
    bool operator()(int i, int j) const
    {
        const int c = key->compare(i, j);
        return c != 0 ? c < 0 : i < j;
    }
};

double compactLap(std::chrono::steady_clock::time_point& watch)
{
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - watch).count();
    watch = now;
    return s;
}

// Moves width floats a vertex to their new places through one scratch copy;
// of several old vertices sharing a place the highest index is written last.
void moveByRemap(float* data, int width, int32_t count, const Remap& remap)
{
    std::vector<float> scratch(size_t(remap.getRangeSize()) * width);
    for (int32_t i = 0; i < count; ++i)
        for (int a = 0; a < width; ++a)
            scratch[size_t(remap(i)) * width + a] = data[size_t(i) * width + a];
    std::copy(scratch.begin(), scratch.end(), data);
}

void mapIndices(int32_t* indices, int32_t count, const Remap& remap)
{
    for (int32_t k = 0; k < count; ++k)
        if (indices[k] >= 0)
            indices[k] = remap(indices[k]);
}

}  // namespace

void meshCompact(CompactMesh& mesh, krUtil::Progress& progress, Remap& remap)
{
    const int32_t numVerts = mesh.getNumVertices();
    debugChannel().print("meshCompact: %d vertices, %d triangles\n", numVerts, mesh.getNumTriangles());
    auto watch = std::chrono::steady_clock::now();
    remap.resize(numVerts, numVerts);
    if (numVerts == 0)
        return;

    float* ownNormals = mesh.getNormalsRaw() && !mesh.getNormalsComputed() ? mesh.getNormalsRaw() : nullptr;
    // UVs always take part: merging vertices of one position but different
    // UVs would tear the texture at its seams.
    float* uvs = mesh.getUVsRaw();
    const CompactKey key{mesh.getVerticesRaw(), ownNormals, uvs};

    std::unique_ptr<int[]> order(new int[size_t(numVerts)]);
    for (int32_t i = 0; i < numVerts; ++i)
        order[i] = i;
    krUtil::Progress phase;
    progress.subPhase(0.8, phase);
    krUtil::parallelSort(order.get(), order.get() + numVerts, CompactLess{&key});
    debugChannel().print("  sorted vertices: %f s\n", compactLap(watch));

    progress.subPhase(0.2, phase);
    int32_t* map = remap.get();
    int32_t count = 1;
    int32_t representative = order[0];
    map[representative] = 0;
    for (int32_t k = 1; k < numVerts; ++k) {
        const int32_t v = order[k];
        if (!key.same(representative, v)) {
            representative = v;
            ++count;
        }
        map[v] = count - 1;
    }
    order.reset();
    debugChannel().print("  initialized remap: %f s\n", compactLap(watch));

    if (count == numVerts) {
        remap.setSequential();
        return;
    }
    remap.setRangeSize(count);
    MeshRemap meshRemap(&remap, nullptr);
    MeshModification notice(&mesh, MeshModification::eTopologyModified, &meshRemap);

    moveByRemap(mesh.getVerticesRaw(), 3, numVerts, remap);
    debugChannel().print("  remapped vertices: %f s\n", compactLap(watch));
    if (ownNormals) {
        moveByRemap(ownNormals, 3, numVerts, remap);
        notice.normalsModified();
        debugChannel().print("  remapped normals: %f s\n", compactLap(watch));
    }
    if (uvs) {
        moveByRemap(uvs, 2, numVerts, remap);
        notice.uvsModified();
    }
    if (mesh.getNumTriStrips() > 0) {
        mapIndices(mesh.getTriStripPoints(), mesh.getNumTriStripPoints(), remap);
        notice.stripsAndFansModified();
    }
    if (mesh.getNumTriFans() > 0) {
        mapIndices(mesh.getTriFanPoints(), mesh.getNumTriFanPoints(), remap);
        notice.stripsAndFansModified();
    }
    // Segments and polygons stay with the mesh through the notice: their
    // indices must follow too, or they would point past the vertices.
    mapIndices(reinterpret_cast<int32_t*>(mesh.getLines()), 2 * mesh.getNumLines(), remap);
    if (mesh.getNumPolys() > 0) {
        mapIndices(mesh.getPolyPoints(), mesh.getNumPolyPoints(), remap);
        notice.polysModified();
    }
    mesh.resizeVertexArray(count);
    mapIndices(mesh.getTrianglesRaw(), 3 * mesh.getNumTriangles(), remap);
    notice.triangleNormalsValid();
    mesh.modified(notice);
    debugChannel().print("  remapped triangles: %f s\n", compactLap(watch));
}

void meshCompact(CompactMesh& mesh, krUtil::Progress& progress)
{
    Remap remap;
    meshCompact(mesh, progress, remap);
}

}  // namespace krGeom
