// Meshes with their tables for the mesh boundary tests.
#pragma once

#include <memory>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshCoord.h"

namespace krSeamTest {

struct Tables {
    explicit Tables(const krGeom::CompactMesh& mesh) { refresh(mesh); }
    void refresh(const krGeom::CompactMesh& mesh)
    {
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
    return krGeom::MeshCoord();
}

}  // namespace krSeamTest
