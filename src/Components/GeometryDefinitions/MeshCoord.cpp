#include "GeometryDefinitions/MeshCoord.h"

#include <cmath>

#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Polyline.h"

namespace krGeom {

namespace {

double segmentDistance2(const krLinear::Point& q, const krLinear::Point& a, const krLinear::Point& b)
{
    const krLinear::Point f = krLinear::ParamLine(a, b).projectBounded(q, 0.0, 1.0);
    return (q - f).length2();
}

// The lowest index i with d[i] < t and d[i] no larger than the others.
bool nearestWithin(const double d[3], double t, int* index)
{
    for (int i = 0; i < 3; ++i) {
        if (d[i] < t && d[i] <= d[(i + 1) % 3] && d[i] <= d[(i + 2) % 3]) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

} // namespace

bool MeshCoordBase::weightsOf(const krLinear::Point& p0, const krLinear::Point& p1, const krLinear::Point& p2,
                              const krLinear::Point& q)
{
    const krLinear::Vector n = krLinear::cross(p2 - p1, p0 - p1);
    const double n2 = n.length2();
    if (n2 < krLinear::epsilon2Tol)
        return setInvalid();
    if (krLinear::equivalent(q, p0, krLinear::epsilonTol)) {
        w0 = 1.0, w1 = 0.0, w2 = 0.0;
        return true;
    }
    if (krLinear::equivalent(q, p1, krLinear::epsilonTol)) {
        w0 = 0.0, w1 = 1.0, w2 = 0.0;
        return true;
    }
    if (krLinear::equivalent(q, p2, krLinear::epsilonTol)) {
        w0 = 0.0, w1 = 0.0, w2 = 1.0;
        return true;
    }
    const double inv = 1.0 / std::sqrt(n2);
    const krLinear::Vector a = krLinear::cross(p1 - q, p2 - q);
    const krLinear::Vector b = krLinear::cross(p2 - q, p0 - q);
    w0 = a.length() * inv;
    if (krLinear::dot(a, n) < 0.0)
        w0 = -w0;
    w1 = b.length() * inv;
    if (krLinear::dot(b, n) < 0.0)
        w1 = -w1;
    w2 = 1.0 - w0 - w1;
    return true;
}

bool MeshCoordBase::setFromPointBase(const krLinear::Point& p0, const krLinear::Point& p1,
                                     const krLinear::Point& p2, const krLinear::Point& p)
{
    return weightsOf(p0, p1, p2, p);
}

bool MeshCoordBase::projectBase(const krLinear::Point& p0, const krLinear::Point& p1,
                                const krLinear::Point& p2, const krLinear::Point& p)
{
    krLinear::Vector n = krLinear::cross(p2 - p1, p0 - p1);
    const double n2 = n.length2();
    if (n2 < krLinear::epsilon2Tol)
        return setInvalid();
    n = (1.0 / std::sqrt(n2)) * n;
    const krLinear::Point q = p - krLinear::dot(p - p0, n) * n;
    weightsOf(p0, p1, p2, q);
    if (w0 > 0.0 && w1 > 0.0 && w2 > 0.0)
        return true;
    // Outside: the nearest place lies on the boundary. Snapping by the signs
    // of the weights alone picks a corner where, beside an obtuse corner, an
    // edge is nearer; so the nearest of the three edges is taken.
    const krLinear::Point* ends[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p2, &p0}};
    krLinear::Point nearest;
    double best = -1.0;
    for (const auto& e : ends) {
        const krLinear::Point f = krLinear::ParamLine(*e[0], *e[1]).projectBounded(q, 0.0, 1.0);
        const double d = (q - f).length2();
        if (best < 0.0 || d < best) {
            best = d;
            nearest = f;
        }
    }
    weightsOf(p0, p1, p2, nearest);
    return true;
}

krLinear::Point MeshCoordBase::evaluateBase(const krLinear::Point* c) const
{
    return krLinear::Point(w0 * c[0][0] + w1 * c[1][0] + w2 * c[2][0],
                           w0 * c[0][1] + w1 * c[1][1] + w2 * c[2][1],
                           w0 * c[0][2] + w1 * c[1][2] + w2 * c[2][2]);
}

bool MeshCoordBase::onVertexBase(const krLinear::Point* c, double tolerance, int* index) const
{
    const krLinear::Point q = evaluateBase(c);
    const double d[3] = {(q - c[0]).length2(), (q - c[1]).length2(), (q - c[2]).length2()};
    return nearestWithin(d, tolerance * tolerance, index);
}

bool MeshCoordBase::onEdgeBase(const krLinear::Point* c, double tolerance, int* index) const
{
    const krLinear::Point q = evaluateBase(c);
    const double d[3] = {segmentDistance2(q, c[0], c[1]), segmentDistance2(q, c[1], c[2]),
                         segmentDistance2(q, c[2], c[0])};
    return nearestWithin(d, tolerance * tolerance, index);
}

// ---- MeshCoord ----

void MeshCoord::corners(const float* vertices, const int32_t* triangles, krLinear::Point* c) const
{
    for (int k = 0; k < 3; ++k) {
        const float* v = vertices + 3 * static_cast<size_t>(triangles[3 * static_cast<size_t>(triangle) + k]);
        c[k] = krLinear::Point(double(v[0]), double(v[1]), double(v[2]));
    }
}

namespace {
const float* flat(const MeshVertex* v)
{
    return reinterpret_cast<const float*>(v);
}
const int32_t* flat(const MeshTriangle* t)
{
    return reinterpret_cast<const int32_t*>(t);
}
} // namespace

bool MeshCoord::setFromPoint(int32_t t, const float* vertices, const int32_t* triangles,
                             const krLinear::Point& p)
{
    triangle = t;
    krLinear::Point c[3];
    corners(vertices, triangles, c);
    return setFromPointBase(c[0], c[1], c[2], p);
}
bool MeshCoord::setFromPoint(int32_t t, const MeshVertex* vertices, const MeshTriangle* triangles,
                             const krLinear::Point& p)
{
    return setFromPoint(t, flat(vertices), flat(triangles), p);
}

bool MeshCoord::project(int32_t t, const float* vertices, const int32_t* triangles, const krLinear::Point& p)
{
    triangle = t;
    krLinear::Point c[3];
    corners(vertices, triangles, c);
    return projectBase(c[0], c[1], c[2], p);
}
bool MeshCoord::project(int32_t t, const MeshVertex* vertices, const MeshTriangle* triangles,
                        const krLinear::Point& p)
{
    return project(t, flat(vertices), flat(triangles), p);
}

krLinear::Point MeshCoord::evaluate(const float* vertices, const int32_t* triangles) const
{
    krLinear::Point c[3];
    corners(vertices, triangles, c);
    return evaluateBase(c);
}
krLinear::Point MeshCoord::evaluate(const MeshVertex* vertices, const MeshTriangle* triangles) const
{
    return evaluate(flat(vertices), flat(triangles));
}

bool MeshCoord::onVertex(const float* vertices, const int32_t* triangles, double tolerance, int* corner) const
{
    krLinear::Point c[3];
    corners(vertices, triangles, c);
    return onVertexBase(c, tolerance, corner);
}
bool MeshCoord::onVertex(const MeshVertex* vertices, const MeshTriangle* triangles, double tolerance,
                         int* corner) const
{
    return onVertex(flat(vertices), flat(triangles), tolerance, corner);
}

bool MeshCoord::onEdge(const float* vertices, const int32_t* triangles, double tolerance, int* edge) const
{
    krLinear::Point c[3];
    corners(vertices, triangles, c);
    return onEdgeBase(c, tolerance, edge);
}
bool MeshCoord::onEdge(const MeshVertex* vertices, const MeshTriangle* triangles, double tolerance,
                       int* edge) const
{
    return onEdge(flat(vertices), flat(triangles), tolerance, edge);
}

bool MeshCoord::isInterior(const float* vertices, const int32_t* triangles, double tolerance) const
{
    if (onEdge(vertices, triangles, tolerance, nullptr))
        return false;
    return !(w0 < 0.0 || w1 < 0.0 || w2 < 0.0);
}
bool MeshCoord::isInterior(const MeshVertex* vertices, const MeshTriangle* triangles, double tolerance) const
{
    return isInterior(flat(vertices), flat(triangles), tolerance);
}

bool MeshCoord::isExterior(const float* vertices, const int32_t* triangles, double tolerance) const
{
    if (onEdge(vertices, triangles, tolerance, nullptr))
        return false;
    return w0 < 0.0 || w1 < 0.0 || w2 < 0.0;
}
bool MeshCoord::isExterior(const MeshVertex* vertices, const MeshTriangle* triangles, double tolerance) const
{
    return isExterior(flat(vertices), flat(triangles), tolerance);
}

// ---- MeshCurve ----

MeshCurve::MeshCurve(const std::deque<MeshCoord>& coords, bool closed) : m_coords(coords), m_closed(closed) {}
MeshCurve::MeshCurve(const MeshCurve& other)
    : kr::ReferenceCount(other), m_coords(other.m_coords), m_closed(other.m_closed)
{
}
MeshCurve& MeshCurve::operator=(const MeshCurve& other)
{
    m_coords = other.m_coords;
    m_closed = other.m_closed;
    return *this;
}
MeshCurve::~MeshCurve() = default;

kr::Reference<Polyline> MeshCurve::asPolyline(const CompactMesh& mesh) const
{
    const int count = static_cast<int>(m_coords.size());
    if (count < 2)
        return kr::Reference<Polyline>();
    const int n = count + (m_closed ? 1 : 0);
    kr::vector<krLinear::Point> points(n);
    for (int i = 0; i < count; ++i)
        points[i] = m_coords[static_cast<size_t>(i)].evaluate(mesh.getVerticesRaw(), mesh.getTrianglesRaw());
    if (m_closed)
        points[n - 1] = points[0];
    kr::Reference<Polyline> line(new Polyline);
    line->initializeUniform(n, points.data());
    return line;
}

} // namespace krGeom
