// Moving meshes in place: 3D positions and normals by a single-precision
// affine matrix, 2D attributes (UVs, STs) by a per-axis scale and offset,
// normalisation of vector arrays, and the box of the triangles around each
// vertex. Large arrays (10000 items and more) are
// spread over the installed thread pool.
#pragma once

#include "Base/Linear/LinearFwd.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Transform2d.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/PointMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// count three-float vectors made unit length; a vector too short for that
// becomes (0, 0, 1).
MESHSMITH_API void meshNormalize(float* vectors, int count);
// The vertex normals, announced as an attribute change; a mesh without
// normals is left alone.
MESHSMITH_API void meshNormalize(PointMesh& mesh);

// boxes[i] bounds the triangles around vertex i; a vertex without triangles
// keeps an inverted box that holds no point.
MESHSMITH_API void meshComputeNeighbourBBoxes(const CompactMesh& mesh, const MeshAdjTris& adjacency,
                                              BoundingBox* boxes);

// p' = p m. Nothing happens for a matrix within epsilonTolFlt of the identity.
MESHSMITH_API void meshTransform(float* points, int count, const krLinear::AffineMatrixFlt& m);
// By the inverse transpose of m's 3x3 part (negated for a mirroring m; the
// 3x3 part itself when it cannot be inverted), then made unit length.
MESHSMITH_API void meshTransformNormals(float* normals, int count, const krLinear::AffineMatrixFlt& m);
// Positions and vertex normals, one change notice.
MESHSMITH_API void meshTransform(PointMesh& mesh, const krLinear::AffineMatrixFlt& m);
// Also the triangle normals.
MESHSMITH_API void meshTransform(CompactMesh& mesh, const krLinear::AffineMatrixFlt& m);

// count (u, v) pairs by t. Nothing happens for the default transform (same
// flag, values within epsilonTolFlt of it).
MESHSMITH_API void meshTransform2d(float* points, int count, const krUtil::Transform2d& t);
// The named vertex attribute, when it has two components a vertex. Only
// "uvs" and "sts" are announced.
MESHSMITH_API void meshTransform2d(PointMesh& mesh, const krString::CString& name, const krUtil::Transform2d& t);
// Per axis: scale = extent of to / extent of from, offset = min of to -
// scale * min of from, order flag 1 (offset first). With the flag set to 0
// the result carries from onto to.
MESHSMITH_API krUtil::Transform2d changeOfBasis2d(const krLinear::Range2d& from, const krLinear::Range2d& to);

}  // namespace krGeom
