/*
 * Renumbers strip and fan points in place while recording in one source map which old vertex each
 * new vertex copies. The strip pass runs first and the fan pass goes on with the same cache, write
 * position and map, so a fan can reuse vertices the strips left cached. The triangle list is then
 * rebuilt from the renumbered points, and each attribute array is gathered through the map before
 * the vertex array changes size.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshRemap.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Base/OS/StopWatch.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshElements.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// Replaces every point of the run by its new vertex, growing the source map.
void remapCachePoints(int32_t* points, int32_t count, std::vector<int32_t>& cache, size_t& writePos,
                      std::vector<int32_t>& source)
{
    // With a cache of 2, points 5 6 7 5 become 0 1 2 3 and source becomes 5 6 7 5: vertex 7
    // overwrote 5 in the cache, so the last 5 needs a copy.
    for (int32_t p = 0; p < count; ++p) {
        const int32_t a = points[p];
        // Only slots written so far count: an empty slot names no vertex.
        const size_t filled = std::min(source.size(), cache.size());
        if (std::find(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(filled), a) !=
            cache.begin() + static_cast<std::ptrdiff_t>(filled)) {
            // The newest copy of a: the cache holds only vertices emitted
            // since, so this is the one still cached.
            int32_t i = static_cast<int32_t>(source.size()) - 1;
            // Needs no lower bound: a cached vertex was pushed to source in the same step, so the
            // search meets it before i drops below 0.
            while (source[static_cast<size_t>(i)] != a)
                --i;
            points[p] = i;
            continue;
        }
        points[p] = static_cast<int32_t>(source.size());
        source.push_back(a);
        if (!cache.empty()) {
            // Only a miss writes here; a hit does not renew a vertex, which keeps the order first
            // in, first out.
            cache[writePos] = a;
            writePos = (writePos + 1) % cache.size();
        }
    }
}

void remapAppendTriangles(const MeshSequence& seq, bool fan, std::vector<int32_t>& tris)
{
    const int32_t* q = seq.getPoints().get();
    for (int32_t s = 0; s < seq.getLengths().size(); ++s) {
        const int32_t n = seq.getLengths()[s];
        for (int32_t j = 2; j < n; ++j) {
            // Odd strip triangles swap their first two points to keep the winding: points 0 1 2 3
            // give 0 1 2 and 2 1 3.
            if (fan)
                tris.insert(tris.end(), {q[0], q[j - 1], q[j]});
            else if (j % 2 == 0)
                tris.insert(tris.end(), {q[j - 2], q[j - 1], q[j]});
            else
                tris.insert(tris.end(), {q[j - 1], q[j - 2], q[j]});
        }
        // Runs shorter than three points give no triangle but still have to be stepped over.
        q += std::max<int32_t>(n, 0);
    }
}

}  // namespace

void meshRemapStripsAndFans(CompactMesh& mesh, int32_t cacheSize)
{
    krOS::StopWatch watch;
    watch.start();
    const int32_t oldCount = mesh.getNumVertices();

    std::vector<int32_t> source;
    // An upper bound, as each point adds at most one vertex.
    source.reserve(static_cast<size_t>(mesh.getNumTriStripPoints()) + static_cast<size_t>(mesh.getNumTriFanPoints()));
    std::vector<int32_t> cache(static_cast<size_t>(std::max<int32_t>(cacheSize, 0)), -1);
    size_t writePos = 0;
    remapCachePoints(mesh.getTriStripPoints(), mesh.getNumTriStripPoints(), cache, writePos, source);
    remapCachePoints(mesh.getTriFanPoints(), mesh.getNumTriFanPoints(), cache, writePos, source);
    const int32_t newCount = static_cast<int32_t>(source.size());

    // Has to follow the remapping, so that the triangles take the new vertex numbers.
    std::vector<int32_t> tris;
    remapAppendTriangles(mesh.getTriStrips(), false, tris);
    remapAppendTriangles(mesh.getTriFans(), true, tris);
    mesh.copyTriangles(static_cast<int32_t>(tris.size() / 3), tris.data());
    mesh.deleteLines();
    mesh.deletePolys();

    // Every channel moves through the one source map.
    MeshModification notice(&mesh, MeshModification::eTopologyModified);
    // Gathered before the resize, because an old index in source can lie at or beyond newCount.
    std::vector<std::vector<float>> moved;
    for (int32_t a = 0; mesh.getAttributes(a); ++a) {
        const MeshAttributes* attr = mesh.getAttributes(a);
        const size_t width = static_cast<size_t>(attr->getDimension());
        const float* from = attr->asFloat();
        std::vector<float> to(width * source.size());
        for (size_t i = 0; i < source.size(); ++i)
            std::copy_n(from + width * static_cast<size_t>(source[i]), width, to.begin() + width * i);
        moved.push_back(std::move(to));
        notice.vertexAttribsModified(attr->getName());
    }
    mesh.resizeVertexArray(newCount);
    // The buffers are matched by attribute index, so this loop must visit the attributes in the
    // same order as the gathering loop.
    for (int32_t a = 0; newCount > 0 && mesh.getAttributes(a); ++a)
        mesh.getAttributes(a)->copyArray(moved[static_cast<size_t>(a)].data());
    mesh.getTriStrips().clearStartsAndOffsets();
    mesh.getTriFans().clearStartsAndOffsets();

    notice.stripsAndFansModified();
    mesh.modified(notice);

    // A mesh without vertices had nothing to grow.
    const double ratio = oldCount > 0 ? static_cast<double>(newCount) / static_cast<double>(oldCount) : 1.0;
    debugChannel().print("meshRemapStripsAndFans: vertex increased %f, %f s\n", ratio, watch.stop());
}

}  // namespace krGeom
