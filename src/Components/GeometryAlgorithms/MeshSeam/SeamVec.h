// Small double-precision vector helpers shared by the mesh boundary
// operations (collar frames, hole fill, stitching, flattening).
#pragma once

#include <cmath>

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/TopoMesh.h"

namespace krGeom {
namespace seamvec {

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double a, double b, double c) : x(a), y(b), z(c) {}
    explicit V3(const krLinear::Point& p) : x(p[0]), y(p[1]), z(p[2]) {}
    explicit V3(const double* p) : x(p[0]), y(p[1]), z(p[2]) {}
    krLinear::Point point() const { return krLinear::Point(x, y, z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline V3 operator+(const V3& a, const V3& b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline V3 operator-(const V3& a, const V3& b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline V3 operator-(const V3& a) { return V3(-a.x, -a.y, -a.z); }
inline V3 operator*(double s, const V3& a) { return V3(s * a.x, s * a.y, s * a.z); }
inline V3& operator+=(V3& a, const V3& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}
inline double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(const V3& a, const V3& b)
{
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double length2(const V3& a) { return dot(a, a); }

// Zero test for the conjugate-gradient pivots (rho, p.Ap) of a system whose
// right-hand side has squared norm bb: an absolute eps would stop a small
// model's system at once and a large one's never; scaled it fires only at
// rounding level.
inline double scaledPivotTolerance(double bb, double eps) { return eps * eps * (bb > eps ? bb : eps); }
inline double length(const V3& a) { return std::sqrt(dot(a, a)); }
inline double distance(const V3& a, const V3& b) { return length(a - b); }
// The zero vector stays zero.
inline V3 unit(const V3& a)
{
    const double l = length(a);
    return l > 0 ? (1.0 / l) * a : a;
}

inline V3 pos(TopoMeshVertex v) { return V3(v.data()->point); }

// Unscaled normal of a face from the origins of its first three half-edges.
inline V3 faceNormalRaw(TopoMeshFace f)
{
    TopoMeshEdge e = f.firstEdge();
    const V3 c0 = pos(e.firstVertex()), c1 = pos(e.next().firstVertex()), c2 = pos(e.next().next().firstVertex());
    return cross(c1 - c0, c2 - c0);
}

// Splits e at p and joins the new vertex to the far corner of e's face, so
// faces stay triangles.
inline TopoMeshVertex insertOnEdge(TopoMesh& mesh, TopoMeshEdge e, const V3& p)
{
    TopoMeshFace f = e.face();
    TopoMeshVertex v = mesh.subdivideEdge(e, p.point());
    TopoMeshEdge out = e.next();  // v -> the edge's old end
    if (f.numVertices() > 3)
        mesh.subdivideFace(f, v, out.next().secondVertex());
    return v;
}

}  // namespace seamvec
}  // namespace krGeom
