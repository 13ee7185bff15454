#include "GeometryAlgorithms/MeshCore/MeshCompact.h"

#include <chrono>
#include <cmath>
#include <cstring>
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

    // Equal vertices hash alike: -0 is hashed as +0.
    size_t hash(int32_t i) const
    {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        auto mix = [&h](float f) {
            uint32_t bits;
            f = f == 0.0f ? 0.0f : f;
            std::memcpy(&bits, &f, sizeof bits);
            h = (h ^ bits) * 0x100000001b3ull;
            h ^= h >> 29;
        };
        for (int a = 0; a < 3; ++a)
            mix(positions[3 * size_t(i) + a]);
        if (normals)
            for (int a = 0; a < 3; ++a)
                mix(normals[3 * size_t(i) + a]);
        if (uvs)
            for (int a = 0; a < 2; ++a)
                mix(uvs[2 * size_t(i) + a]);
        return size_t(h ^ (h >> 32));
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

    // Equal vertices are grouped through a hash table; only one vertex of
    // each group takes part in the sort, which fixes the new numbering.
    krUtil::Progress phase;
    progress.subPhase(0.8, phase);
    std::unique_ptr<int32_t[]> groupOf(new int32_t[size_t(numVerts)]);
    std::vector<int> leaders;
    {
        size_t slots = 16;
        while (slots < size_t(numVerts) + size_t(numVerts) / 4)
            slots *= 2;
        std::vector<int32_t> table(slots, -1);
        for (int32_t v = 0; v < numVerts; ++v) {
            size_t at = key.hash(v) & (slots - 1);
            for (;; at = (at + 1) & (slots - 1)) {
                const int32_t rep = table[at];
                if (rep < 0) {
                    table[at] = v;
                    groupOf[size_t(v)] = int32_t(leaders.size());
                    leaders.push_back(v);
                    break;
                }
                if (key.same(rep, v)) {
                    groupOf[size_t(v)] = groupOf[size_t(rep)];
                    break;
                }
            }
        }
    }
    krUtil::parallelSort(leaders.data(), leaders.data() + leaders.size(), CompactLess{&key});
    debugChannel().print("  sorted vertices: %f s\n", compactLap(watch));

    progress.subPhase(0.2, phase);
    const int32_t count = int32_t(leaders.size());
    std::unique_ptr<int32_t[]> rank(new int32_t[leaders.size() + 1]);
    for (int32_t k = 0; k < count; ++k)
        rank[size_t(groupOf[size_t(leaders[size_t(k)])])] = k;
    int32_t* map = remap.get();
    for (int32_t v = 0; v < numVerts; ++v)
        map[v] = rank[size_t(groupOf[size_t(v)])];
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
