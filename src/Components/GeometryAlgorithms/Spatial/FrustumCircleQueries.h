// Single questions about frusta, circles, picking rays over meshes and index
// remaps.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "GeometryDefinitions/ArrayOfSets.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Frustum.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/Octree.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krGeom {

// Whether the segment meets the frustum. An end inside (above no plane)
// answers at once with that end as the hit; otherwise the segment is cast
// against the twelve face triangles and the first one hit in table order
// gives the hit, which need not be the nearer crossing.
MESHSMITH_API bool lineFrustumIntersect(const krLinear::PointFlt& p0, const krLinear::PointFlt& p1, const Frustum& f,
                                        krLinear::PointFlt& hit);
MESHSMITH_API bool lineFrustumIntersect(const krLinear::PointFlt& p0, const krLinear::PointFlt& p1, const Frustum& f);
// Above none of the six planes, within the linear tolerance.
MESHSMITH_API bool pointFrustumIntersect(const krLinear::Point& p, const Frustum& f);
// Where the circle (in the plane `circle`, centred on its point) meets the
// plane: 0 (parallel planes or a miss), 1 (a tangent; both points set to
// it) or 2.
MESHSMITH_API int circlePlaneIntersect(const krLinear::Plane& circle, double radius, const krLinear::Plane& plane,
                                       krLinear::Point points[2]);
// The mesh place nearest to where the ray passes `near` (the ray cut with
// the plane through `near` across it); triangle -1 when there is none.
// The search reaches at least tol, and never less than the mesh's longest
// edge, around the best place found.
MESHSMITH_API MeshCoord meshRayClosestPt(const CompactMesh& mesh, double tol, const Octree& octree,
                                         const MeshAdjTris& adjacency, const krLinear::Line& ray,
                                         const krLinear::Point& near);
// Set k lists the old indices that map to new index k. False, with inverse
// unchanged, when the remap drops every index; an empty remap gives an
// empty set array.
MESHSMITH_API bool invertRemap(const Remap& remap, ArrayOfSets& inverse);

}  // namespace krGeom
