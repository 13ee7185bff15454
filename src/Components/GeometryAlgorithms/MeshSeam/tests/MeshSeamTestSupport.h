// Meshes with their tables for the mesh boundary tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshCoord.h"

namespace krSeamTest {

// Snapshot of a mesh's adjacency and boundary tables. It does not follow later edits to the mesh;
// call refresh() after changing it.
struct Tables {
    explicit Tables(const krGeom::CompactMesh& mesh) { refresh(mesh); }
    void refresh(const krGeom::CompactMesh& mesh)
    {
        // Built in dependency order: the vertex table reads t, the boundaries read both. Swapping
        // at the end drops the old contents with the locals.
        krGeom::MeshAdjTris t;
        krGeom::MeshAdjVertices v;
        krGeom::MeshBoundaries b;
        krGeom::meshAdjTris(mesh, t);
        krGeom::meshAdjVertices(mesh, t, v);
        krGeom::meshComputeBoundary(mesh, t, v, b);
        tris.swap(t);
        verts.swap(v);
        boundaries.swap(b);
    }
    krGeom::MeshAdjTris tris;
    krGeom::MeshAdjVertices verts;
    krGeom::MeshBoundaries boundaries;
};

// A place on vertex v, or on the edge a -> b with weight wa at a.
inline krGeom::MeshCoord coordAt(const krGeom::CompactMesh& mesh, int a, int b = -1, double wa = 1.0)
{
    const int32_t* t = mesh.getTrianglesRaw();
    // The lowest-numbered triangle holding a, and b if given, wins, so an edge shared by two
    // triangles gets its place in the first.
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i) {
        int ka = -1, kb = -1;
        for (int k = 0; k < 3; ++k) {
            if (t[3 * i + k] == a)
                ka = k;
            if (t[3 * i + k] == b)
                kb = k;
        }
        if (ka < 0 || (b >= 0 && kb < 0))
            continue;
        // Weights go to corner slots, not to a and b in order: triangle (7, 4, 9) with a = 9, b =
        // 7, wa = 0.25 gives (0.75, 0, 0.25).
        double w[3] = {0, 0, 0};
        w[ka] = b >= 0 ? wa : 1.0;
        if (b >= 0)
            w[kb] = 1.0 - wa;
        krGeom::MeshCoord c;
        c.triangle = i;
        c.w0 = w[0];
        c.w1 = w[1];
        c.w2 = w[2];
        return c;
    }
    // No triangle holds the vertex or edge: the result is a default coordinate.
    return krGeom::MeshCoord();
}

// A closed torus of nu x nv quads, two triangles each, outward facing.
inline std::unique_ptr<krGeom::CompactMesh> makeTorus(int nu, int nv, double big = 3.0, double small = 1.0)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double u = 2 * pi * i / nu, v = 2 * pi * j / nv;
            const double r = big + small * std::cos(v);
            pos.insert(pos.end(), {float(r * std::cos(u)), float(r * std::sin(u)), float(small * std::sin(v))});
        }
    // Indices wrap both ways, so the last row and column reuse the first's vertices and no border
    // remains: with 12 x 8, at(12, 7) is 84 and at(12, 8) is 0.
    auto at = [&](int i, int j) { return int32_t(((j + nv) % nv) * nu + (i + nu) % nu); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return krGeomTest::makeMesh(pos, tris);
}

// Euler characteristic V - E + F over the vertices that triangles use.
inline int eulerCharacteristic(const krGeom::CompactMesh& m)
{
    std::set<std::pair<int, int>> edges;
    std::set<int> used;
    const int32_t* t = m.getTrianglesRaw();
    for (int i = 0; i < m.getNumTriangles(); ++i)
        for (int k = 0; k < 3; ++k) {
            const int a = t[3 * i + k], b = t[3 * i + (k + 1) % 3];
            // Smaller index first, so neighbours running an edge in opposite directions count it
            // once.
            edges.insert({std::min(a, b), std::max(a, b)});
            used.insert(a);
        }
    // A 12 x 8 torus gives 96 - 288 + 192 = 0; a disk gives 1.
    return int(used.size()) - int(edges.size()) + m.getNumTriangles();
}

}  // namespace krSeamTest
