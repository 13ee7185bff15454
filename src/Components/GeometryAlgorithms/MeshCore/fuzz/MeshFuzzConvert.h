// The mesh file fuzz programs also turn what a reader built into half-edge
// form and back, and repair it, so that a mesh the readers let through
// (triangles naming a corner twice, edges of three and more triangles)
// cannot send the conversion or the repair into an endless loop or out of
// range.
#pragma once

#include <cstdlib>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshManifold.h"
#include "GeometryAlgorithms/MeshCore/fuzz/MeshFuzzFile.h"

namespace meshFuzz {

inline void meshFuzzConvertAndRepair(krGeom::CompactMesh& mesh)
{
    {
        krGeom::MeshAdjTris adjacency;
        krGeom::meshAdjTris(mesh, adjacency);
        krGeom::BitVector tris(mesh.getNumTriangles()), verts(mesh.getNumVertices());
        tris.setAllBits();
        verts.setAllBits();
        krGeom::MeshModifyRep rep(mesh, tris, verts, adjacency);
        if (rep.extract().validate())
            std::abort();
        rep.merge();
    }
    meshFuzzWalkTriangles(mesh);
    krGeom::meshMakeManifold(mesh);
    meshFuzzWalkTriangles(mesh);
}

}  // namespace meshFuzz
