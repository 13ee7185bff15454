/*
 * Splits a mesh by partitioning it over its triangle adjacency and extracting each subset into a
 * new mesh, and smooths selected vertices by two different rules. Both rules are callbacks run by
 * one driver, which handles selection, progress and cancellation and collects the new positions.
 * Because the driver writes to the mesh only after the last callback, the rules can read old
 * positions straight from the vertex array.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshSplitSmooth.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Progress.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshExtract.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPartition.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

struct SmoothMove {
    int32_t vertex;
    float x, y, z;
};

// Walks the selected vertices in index order, polling cancellation every
// 1000 of them; newPosition(v, out) answers false to keep v in place.
// Positions are written only after all are computed.
template <typename NewPosition>
void smoothSelected(CompactMesh& mesh, krUtil::Progress& progress, NewPosition newPosition)
{
    const BitVector& selected = mesh.getSelectedVertices();
    const int32_t numSelected = selected.numSet();
    // The selection's size can differ from the vertex count; the smaller one keeps both lookups in
    // range.
    const int32_t numVerts = std::min(mesh.getNumVertices(), selected.size());
    if (numSelected == 0)
        return;
    std::vector<SmoothMove> moves;
    moves.reserve(static_cast<size_t>(numSelected));
    int32_t done = 0;
    for (int32_t v = 0; v < numVerts; ++v) {
        if (!selected.isBitSet(v))
            continue;
        // Counts selected vertices, including those the callback keeps in place: with 2500
        // selected, cancellation is polled at 0, 1000 and 2000.
        if (done % 1000 == 0) {
            if (progress.cancelled())
                return;
            progress.set(static_cast<double>(done + 1) / static_cast<double>(numSelected));
        }
        float p[3];
        if (newPosition(v, p))
            moves.push_back({v, p[0], p[1], p[2]});
        ++done;
    }
    // Nothing moved, nothing to announce (a transformed notice would also
    // drop the normals).
    if (moves.empty())
        return;
    float* pos = mesh.getVerticesRaw();
    for (const SmoothMove& m : moves) {
        float* q = pos + 3 * static_cast<size_t>(m.vertex);
        q[0] = m.x;
        q[1] = m.y;
        q[2] = m.z;
    }
    MeshModification notice(&mesh, MeshModification::eTransformed);
    mesh.modified(notice);
}

}  // namespace

void meshSplit(const CompactMesh& mesh, int maxVertices, kr::vector<CompactMesh*>& pieces)
{
    pieces.clear();
    MeshAdjTris adj;
    meshAdjTris(mesh, adj);
    MeshPartition partition(mesh, adj, maxVertices);
    const kr::list<kr::Reference<MeshSubset>> subsets = partition.partition();
    if (subsets.size() <= 1)
        return;
    for (const kr::Reference<MeshSubset>& subset : subsets) {
        CompactMesh* piece = new CompactMesh();
        meshExtract(*piece, mesh, *subset);
        pieces.push_back(piece);
    }
}

void meshSmoothLaplacian(CompactMesh& mesh, const MeshAdjVertices& adjacency, krUtil::Progress& progress)
{
    // One pointer serves all callbacks, since the driver does not touch the array until they are
    // done.
    const float* pos = mesh.getVerticesRaw();
    smoothSelected(mesh, progress, [&](int32_t v, float* out) {
        const int32_t count = adjacency.numVertices(v);
        // Also keeps the division by count below from dividing by zero.
        if (count == 0)
            return false;
        const int32_t* nbrs = adjacency.vertexIndices(v);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 3; ++k)
                sum[k] += pos[3 * static_cast<size_t>(nbrs[i]) + k];
        // All neighbours weigh the same and the vertex itself is left out: neighbours at x = 0, 2
        // and 7 put it at x = 3.
        for (size_t k = 0; k < 3; ++k)
            out[k] = sum[k] / static_cast<float>(count);
        return true;
    });
}

void meshSmoothBilateral(CompactMesh& mesh, const MeshAdjVertices& adjacency, double sigma, krUtil::Progress& progress)
{
    const float* pos = mesh.getVerticesRaw();
    const float* normals = mesh.getNormalsRaw();
    if (!normals)
        return;
    // sigma is both the cut-off radius and the width of the distance weight, so a vertex right at
    // the radius still weighs exp(-0.5), about 0.61.
    const double radius2 = sigma * sigma;
    const double inv2Sigma2 = 1.0 / (2.0 * sigma * sigma);

    struct Entry {
        int32_t vertex;
        double d2;
    };
    std::vector<Entry> stack;
    stack.reserve(1000);
    // A vertex is visited when its stamp equals the current generation, which saves clearing the
    // array for each smoothed vertex. Generation is never 0, so a cleared stamp matches nothing.
    std::vector<uint32_t> stamps(static_cast<size_t>(mesh.getNumVertices()), 0u);
    uint32_t generation = 1;
    std::vector<double> dists;
    std::vector<double> heights;
    dists.reserve(1000);
    heights.reserve(1000);
    auto point = [&](int32_t v) {
        const float* p = pos + 3 * static_cast<size_t>(v);
        return krLinear::Point(p[0], p[1], p[2]);
    };

    smoothSelected(mesh, progress, [&](int32_t v, float* out) {
        const krLinear::Point p = point(v);
        const float* nf = normals + 3 * static_cast<size_t>(v);
        const krLinear::Vector n(nf[0], nf[1], nf[2]);
        const krLinear::Plane plane(p, krLinear::Normal(n));

        if (++generation == UINT32_MAX) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            generation = 1;
        }
        // Stamps v itself, so that it does not enter its own mean when a neighbour leads back to
        // it.
        stamps[static_cast<size_t>(v)] = generation;
        stack.clear();
        dists.clear();
        heights.clear();
        auto expand = [&](int32_t u) {
            const int32_t* nbrs = adjacency.vertexIndices(u);
            for (int32_t i = 0; i < adjacency.numVertices(u); ++i) {
                const int32_t w = nbrs[i];
                if (stamps[static_cast<size_t>(w)] == generation)
                    continue;
                // Stamped even when too far away: the distance is taken from p, not from u, so
                // reaching w by another path would give the same answer.
                stamps[static_cast<size_t>(w)] = generation;
                const double d2 = (point(w) - p).length2();
                if (d2 <= radius2)
                    stack.push_back({w, d2});
            }
        };
        expand(v);
        // Each accepted vertex is expanded in turn, so the walk spreads over connected vertices
        // and does not pass through one outside the radius.
        while (!stack.empty()) {
            const Entry e = stack.back();
            stack.pop_back();
            dists.push_back(e.d2);
            heights.push_back(plane.eval(point(e.vertex)));
            expand(e.vertex);
        }
        const size_t k = heights.size();
        if (k == 0)
            return false;
        double mean = 0.0;
        for (double h : heights)
            mean += h;
        mean /= static_cast<double>(k);
        double var = 0.0;
        for (double h : heights)
            var += (h - mean) * (h - mean);
        var /= static_cast<double>(k);
        // Nearly equal heights leave v where it is, even if they are not zero; a single neighbour
        // has this effect too. The test also guards the division by var below.
        if (std::fabs(var) < krLinear::epsilonTol)
            return false;
        double sumG = 0.0;
        double sumGH = 0.0;
        for (size_t i = 0; i < k; ++i) {
            // Weighs nearness and small height together, so vertices across a sharp step pull
            // little: with var = 0.01, a height of 0.1 has the factor exp(-0.5), about 0.61, and
            // 0.3 has exp(-4.5), about 0.01.
            const double g = std::exp(-dists[i] * inv2Sigma2) * std::exp(-heights[i] * heights[i] / (2.0 * var));
            sumG += g;
            sumGH += g * heights[i];
        }
        if (std::fabs(sumG) < krLinear::epsilonTol)
            return false;
        const double shift = sumGH / sumG;
        // The shift is multiplied by the stored normal as it is, so the normal's length scales the
        // move.
        for (size_t c = 0; c < 3; ++c)
            out[c] = static_cast<float>(p[static_cast<int>(c)] + static_cast<double>(nf[c]) * shift);
        return true;
    });
}

}  // namespace krGeom
