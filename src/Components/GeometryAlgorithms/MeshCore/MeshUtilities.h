// Small services on meshes and single triangles: exchanging meshes, edge
// lists, triangle boxes, closest places and normals, and uniform texture
// coordinates for grids.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/String.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GridMesh.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "meshsmith_export.h"

namespace krGeom {

// Exchanges everything and tells both meshes' listeners.
MESHSMITH_API void meshSwap(CompactMesh& a, CompactMesh& b);
// The distinct edges as (smaller, larger) index pairs, sorted. pairs is a
// new[] array the caller deletes (null without triangles); its first
// 2 * count entries are used.
MESHSMITH_API void meshTrianglesAsLines(const CompactMesh& mesh, int& count, int*& pairs);
MESHSMITH_API void meshTriBoundingBox(const MeshVertex* vertices, const MeshTriangle& triangle, BoundingBox& box);
MESHSMITH_API void meshTriBoundingBoxes(const MeshVertex* vertices, const MeshTriangle* triangles, int count,
                                        BoundingBox* boxes);
// The place on triangle t nearest to p; invalid (zero weights) for a
// degenerate triangle.
MESHSMITH_API MeshCoord meshTriClosestPt(const float* vertices, const int* triangles, int t,
                                         const krLinear::Point& p);
// The weights of the corners a, b, c at the place of the triangle nearest
// to p and that place's squared distance; -1 for a degenerate triangle.
MESHSMITH_API double meshTriClosestWeights(const float* a, const float* b, const float* c, const double p[3],
                                           double weights[3]);
// Unit normal of (p2 - p1) x (p0 - p1); (0, 0, 1) for a degenerate triangle.
MESHSMITH_API krLinear::Normal meshTriNormal(const float* vertices, const int* triangle);
// A two-float attribute spreading the grid's columns and rows evenly over
// the range, inset by margin times the spacing. A single column (row) sits
// in the middle of the range. No notice is sent.
MESHSMITH_API void createUniformParameterization(GridMesh& grid, const krString::CString& attribute,
                                                 const krLinear::Range2d& range, double margin);

}  // namespace krGeom
