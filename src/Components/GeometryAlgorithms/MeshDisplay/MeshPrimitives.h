// Simple shapes built into compact meshes (the handles, grips and overlays
// drawn on the canvas), a geodesic sphere in half-edge form, and two
// queries on closed meshes: the inside test and the ray pick.
//
// Vertex data is single precision. Functions that fill a mesh resize and
// overwrite the arrays they build; other per-vertex channels follow the new
// vertex count, and index arrays they do not build stay unless one of their
// indices would no longer name a vertex (then that array is dropped). They
// send no change notice: they make shapes, they do not edit one.
//
// An axis (0 x, 1 y, 2 z) is the direction of a flat shape's normal; its
// in-plane coordinates are a = (axis + 1) mod 3 and b = (axis + 2) mod 3.
// An axis outside 0 to 2 leaves the mesh as it was.
#pragma once

#include <cstdint>

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

class Frustum;
class MeshAdjTris;
class Octree;
class OctreeTris;
class Polyline2d;
class TopoMesh;
class TopoMeshEdge;

// Flat quadrilaterals: vertex k at (uRange[k & 1], vRange[k >> 1]) in the
// plane coordinate axis = position, normals along the axis, triangles
// (0, 1, 2) and (3, 2, 1); with withUVs vertex k gets (uvU[k & 1],
// uvV[k >> 1]), (0, 1) for both when not given.
MESHSMITH_API void constructRectangle(const float uRange[2], const float vRange[2], float position, int axis,
                                      CompactMesh& mesh, bool withUVs, const float uvU[2], const float uvV[2]);
MESHSMITH_API void constructRectangle(const float uRange[2], const float vRange[2], float position, int axis,
                                      CompactMesh& mesh, bool withUVs);
MESHSMITH_API void constructSquare(const float range[2], float position, int axis, CompactMesh& mesh, bool withUVs);
// The plane's points at parameters (0, 0), (1, 0), (1, 1), (0, 1), UVs equal
// to those parameters, the plane's normal; triangles (0, 1, 2), (2, 3, 0).
MESHSMITH_API void constructRectangle(const krLinear::ParamPlane& plane, CompactMesh& mesh);
// The rectangle xRange x yRange in z = 0 without the part below and left of
// corner: six vertices fanned around the inner corner (vertex 5).
MESHSMITH_API void constructRectangularCorner(const float xRange[2], const float yRange[2], const float corner[2],
                                              CompactMesh& mesh, bool withUVs, const float uvU[2],
                                              const float uvV[2]);
MESHSMITH_API void constructRectangularCorner(const float xRange[2], const float yRange[2], const float corner[2],
                                              CompactMesh& mesh, bool withUVs);

// Round shapes; angles in radians. n < 1 leaves an empty mesh.
// A closed line strip of n + 1 vertices (the last repeats the first) with
// UVs and no normals.
MESHSMITH_API void constructCircle(const krLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh);
// The centre (vertex 0) and n rim vertices; triangles (0, i, i + 1), the
// last one (0, n, 1); normals along the axis and UVs.
MESHSMITH_API void constructDisk(const krLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh);
// s = (endAngle - startAngle) / pi * segmentsPerPi segments (truncated), the
// last vertex exactly at endAngle; fewer than one segment gives that vertex
// alone. An end angle below the start runs the arc backwards. No UVs or
// normals.
MESHSMITH_API void constructArc(const krLinear::Point& centre, float radius, float startAngle, float endAngle,
                                int axis, int segmentsPerPi, CompactMesh& mesh);
// pairs inner/outer vertex pairs in z = 0 (vertex 2k at radius0, 2k + 1 at
// radius1) over the sweep from the x axis, with UVs and normals; nothing
// when pairs < 1. Two pairs at least make a visible arc.
MESHSMITH_API void constructAnnularArc(float radius0, float radius1, double sweep, int pairs, CompactMesh& mesh);
// Reshapes an annular arc in place and announces the move; a mesh whose
// vertex count is odd or not its triangle count + 2 stays as it was.
MESHSMITH_API void updateAnnularArc(float radius0, float radius1, double sweep, CompactMesh& mesh);
// A latitude-longitude sphere of 4n points on each of 2n - 1 rings plus the
// poles (vertex 0 north, 1 south, on the z axis), normals, no UVs,
// triangles wound outward. n < 1 leaves an empty mesh.
MESHSMITH_API void constructSphere(const krLinear::Point& centre, float radius, int n, CompactMesh& mesh);

// Boxes. ranges[axis] = (min, max). 24 vertices (four a face, each face its
// own normals), 12 triangles wound outward, no UVs.
MESHSMITH_API void constructCuboid(const float ranges[3][2], CompactMesh& mesh);
MESHSMITH_API void constructCube(const float range[2], CompactMesh& mesh);
// The 12 edges of the box as four line strips of four points over its eight
// corners (bit 0 max x, bit 1 max y, bit 2 max z).
MESHSMITH_API void constructBoxEdgeLineStrips(const BoundingBox& box, CompactMesh& mesh);

// Lines.
MESHSMITH_API void constructLineSegment(const krLinear::Point& p, const krLinear::Point& q, CompactMesh& mesh);
// From the line's origin to origin + direction, with a one-float vertex
// attribute "T" holding tStart and tEnd.
MESHSMITH_API void constructLineSegment(const krLinear::ParamLine& line, CompactMesh& mesh, float tStart,
                                        float tEnd);
// A new mesh with one line strip through the points (2D points at z = 0);
// closed adds a copy of the first point as the last vertex, and the strip
// returns to vertex 0. Null for fewer than two points.
MESHSMITH_API kr::Reference<CompactMesh> constructLineStrip(const kr::vector<krLinear::Point>& points, bool closed);
MESHSMITH_API kr::Reference<CompactMesh> constructLineStrip(const kr::vector<krLinear::Point2>& points, bool closed);
MESHSMITH_API kr::Reference<CompactMesh> constructLineStrip(const kr::vector<krLinear::Point2Flt>& points,
                                                            bool closed);
// Three homogeneous vertices -direction, point, direction with a one-float
// attribute "W" of 0, 1, 0 (the outer two lie at infinity), lines (0, 1)
// and (1, 2).
MESHSMITH_API kr::Reference<CompactMesh> constructInfiniteLine(const krLinear::Line& line);

// Other shapes.
// One vertex (x, y, 0) per boundary vertex, fanned from vertex 0. A closed
// boundary's repeated last vertex is left out, so that no triangle
// collapses onto the first vertex.
MESHSMITH_API kr::Reference<CompactMesh> constructPolygonFromConvexBoundary(const Polyline2d& boundary);
// Every vertex normal becomes the normalised direction ((0, 0, 0) for a
// zero direction).
MESHSMITH_API void addUniformNormals(CompactMesh& mesh, const krLinear::Vector& direction);
// A sphere of quadrilaterals around the plane's origin: the octahedron,
// refined levels times (corner, edge point, face point, edge point per face
// corner) with every new vertex pushed out to the radius. The caller owns
// the mesh (delete).
MESHSMITH_API TopoMesh* constructSubdividedOctahedron(const krLinear::ParamPlane& plane, int levels, double radius);
// Six vertices at radius from the plane's origin along +-normal and +-the
// two unit in-plane axes; eight triangles wound outward. The caller owns it.
MESHSMITH_API TopoMesh* constructOctahedron(double radius, const krLinear::ParamPlane& plane);
MESHSMITH_API krLinear::Point edgeMidpoint(const TopoMeshEdge& edge);
// Triangles (apex, apex + 1 + i, apex + 2 + i), indices modulo the vertex
// count V, for i = 0 .. V - 3; nothing with fewer than three vertices.
MESHSMITH_API void fanTriangulateConvex(CompactMesh& mesh, int apex);

// Inside test against a closed mesh whose normals point outward. The mesh,
// octree and leaf triangles are borrowed and must stay unchanged while the
// object lives; one thread at a time. A mesh without vertex normals is
// judged by its triangles' own normals.
class MESHSMITH_API MeshPtInside {
public:
    enum Result : int32_t { inside = 0, outside = 1, onSurface = 2 };

    MeshPtInside(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris, double tolerance);
    // An independent searcher over the same mesh.
    MeshPtInside(const MeshPtInside& other);
    MeshPtInside& operator=(const MeshPtInside&) = delete;
    ~MeshPtInside();

    // Outside at once beyond the mesh's box; onSurface within the tolerance
    // of the mesh.
    Result evaluate(const krLinear::Point& p);

private:
    const CompactMesh& m_mesh;
    const Octree& m_octree;
    const OctreeTris& m_tris;
    MeshClosestPoint m_closest;
    BoundingBox m_box;
    double m_tolerance;
};

// The first triangle in octree order (not the nearest) that the pick
// frustum's ray meets in front of its origin, among the triangles around
// the vertices of the leaves meeting the frustum; false when none does.
MESHSMITH_API bool meshRayIntersect(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjacency,
                                    const Frustum& pickFrustum, krLinear::PointFlt& hit, int* triangle);
// The ray (a half-line from its origin) against one triangle; hit is the
// ray's point there.
MESHSMITH_API bool meshRayTriIntersect(const CompactMesh& mesh, int triangle, const krLinear::Line& ray,
                                       krLinear::PointFlt& hit);
MESHSMITH_API bool meshRayTriIntersect(const CompactMesh& mesh, int triangle, const krLinear::Line& ray,
                                       krLinear::Point& hit);

}  // namespace krGeom
