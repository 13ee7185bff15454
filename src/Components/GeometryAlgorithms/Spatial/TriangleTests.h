// Exact tests between triangles and other primitives: rays (two-sided with a
// back-face cull distance, and one-sided), points in 2D and 3D triangles,
// triangle normals, spheres, triangle pairs and planes.
#pragma once

#include "Base/Linear/Line.h"
#include "GeometryDefinitions/OrientedBox.h"
#include "meshsmith_export.h"

namespace krGeom {

// Back-facing ray hits count only from this parameter on. One value for the
// whole process, shared with the ray records; set it before parallel use.
MESHSMITH_API void setBackfaceCullDistance(double distance);
MESHSMITH_API double getBackfaceCullDistance();

// Two-sided (back faces from the cull distance on). t may be negative; the
// hit is (1 - u - v) c0 + u c1 + v c2.
MESHSMITH_API bool intersectRayTriangle(const double dir[3], const float origin[3], const float c0[3],
                                        const float c1[3], const float c2[3], double& t, double& u, double& v);
// Front faces only.
MESHSMITH_API bool intersectRayTriangleCull(const double dir[3], const float origin[3], const float c0[3],
                                            const float c1[3], const float c2[3], double& t, double& u, double& v);
// Two-sided, and only in front of the origin.
MESHSMITH_API bool intersectRayTriangle(const krLinear::Vector& dir, const krLinear::PointFlt& origin,
                                        const krLinear::PointFlt& c0, const krLinear::PointFlt& c1,
                                        const krLinear::PointFlt& c2);

// Unit normal of (c - b) x (a - b); (0, 0, 1) when there is none.
MESHSMITH_API krLinear::Normal triNormal(const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c);

// p = a + t (b - a) + s (c - a); s and t are written as they are found.
MESHSMITH_API bool isPointInTriangleInclusive(const krLinear::Point2Flt& p, const krLinear::Point2Flt& a,
                                              const krLinear::Point2Flt& b, const krLinear::Point2Flt& c, float& s,
                                              float& t);
// As above with near-zero denominators treated as degenerate: both weights
// 1/3 and false.
MESHSMITH_API bool isPointInTriangleDefinitive(const krLinear::Point2Flt& p, const krLinear::Point2Flt& a,
                                               const krLinear::Point2Flt& b, const krLinear::Point2Flt& c, float& s,
                                               float& t);
// Inside unless a sub-triangle turns against the area normal by a relative
// area of 1e-5 or more: points on or very near an edge count.
MESHSMITH_API bool isPointInTriangleInclusive(const krLinear::Point& p, const krLinear::Point& a,
                                              const krLinear::Point& b, const krLinear::Point& c,
                                              const krLinear::Vector& areaNormal);
MESHSMITH_API bool isPointInTriangleInclusive(const krLinear::Point& p, const krLinear::Point& a,
                                              const krLinear::Point& b, const krLinear::Point& c);

// Whether some point of the triangle lies strictly inside the sphere.
MESHSMITH_API bool sphereTriIntersect(const Sphere& sphere, const krLinear::Point& p0, const krLinear::Point& p1,
                                      const krLinear::Point& p2);

// Two triangles crossing in a segment (from, to); touching in a point and
// parallel triangles of one orientation do not count.
MESHSMITH_API bool intersect(const krLinear::Point& p0, const krLinear::Point& p1, const krLinear::Point& p2,
                             const krLinear::Point& q0, const krLinear::Point& q1, const krLinear::Point& q2,
                             krLinear::Point& from, krLinear::Point& to);

// Plane a x + b y + c z + d against a triangle: 0 apart, 1 touching in a
// corner (a), 2 crossing in a segment (a, b), 3 lying in the plane. Each end
// is t Pi + (1 - t) Pj for its corner pair (i, j); a corner is (k, k), t = 1.
MESHSMITH_API int intersect(const double plane[4], const krLinear::Point& p0, const krLinear::Point& p1,
                            const krLinear::Point& p2, double tol, krLinear::Point& a, double& ta, int (&ea)[2],
                            krLinear::Point& b, double& tb, int (&eb)[2]);
MESHSMITH_API int intersect(const double plane[4], const krLinear::Point& p0, const krLinear::Point& p1,
                            const krLinear::Point& p2, double tol, krLinear::Point& a, krLinear::Point& b);

}  // namespace krGeom
