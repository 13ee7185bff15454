/*
 * Decides whether an axis-aligned box overlaps a frustum, sphere, triangle or segment, on which
 * side of a plane it lies, and whether a point is inside a box or frustum. The triangle and
 * segment tests look for a separating axis: they move the shape to the box centre, so that the box
 * projects to [-r, r], and give up at the first axis that parts the two. Touching counts as
 * overlap throughout, because rejections use strict comparisons. The functions share no state, and
 * the frustum tests rely on plane normals that point outwards.
 */
#include "GeometryAlgorithms/Spatial/BoxTests.h"

#include <algorithm>
#include <cmath>

using krLinear::Point;
using krLinear::PointFlt;
using krLinear::VectorFlt;

namespace krGeom {

// Adds up one interval per axis; a negative component swaps its ends, as with the range [1, 3] and
// -2, which give [-6, -2]. The direction need not be unit length, but the result scales with it.
void project(const BoundingBox& box, const VectorFlt& dir, float& min, float& max)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float a = box.min()[axis] * dir[axis], b = box.max()[axis] * dir[axis];
        const float lo = a < b ? a : b, hi = a < b ? b : a;
        // The first axis assigns, so the values passed in for min and max do not matter.
        if (axis == 0) {
            min = lo;
            max = hi;
        } else {
            min += lo;
            max += hi;
        }
    }
}

bool intersects(const BoundingBox& box, const Frustum& frustum)
{
    const double* pts = frustum.getPoints();
    const float* lo = box.min();
    const float* hi = box.max();
    // Counts the frustum corners beyond each box face. The search stops at the first corner inside
    // the box, so the counts are complete only if none was found.
    int below[3] = {0, 0, 0}, above[3] = {0, 0, 0};
    bool cornerInside = false;
    for (int c = 0; c < 8 && !cornerInside; ++c) {
        bool inAll = true;
        for (int axis = 0; axis < 3; ++axis) {
            const double v = pts[3 * c + axis];
            if (v < lo[axis]) {
                ++below[axis];
                inAll = false;
            } else if (v > hi[axis]) {
                ++above[axis];
                inAll = false;
            }
        }
        cornerInside = inAll;
    }
    if (!cornerInside)
        for (int axis = 0; axis < 3; ++axis)
            if (below[axis] == 8 || above[axis] == 8)
                return false;
    const krLinear::Plane* planes = frustum.getPlanes();
    for (int p = 0; p < 6; ++p) {
        bool someInside = false;
        for (int c = 0; c < 8 && !someInside; ++c) {
            // The three bits of c pick the high or low side per axis: c = 5 is high x, low y, high
            // z.
            const Point corner((c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]);
            someInside = krLinear::dot(planes[p].normal, corner - planes[p].point) <= 0.0;
        }
        if (!someInside)
            return false;
    }
    // True means that no face plane of either shape separates the two; cross products of their
    // edges are not tried.
    return true;
}

bool intersects(const BoundingBox& box, const Sphere& sphere)
{
    const Point& c = sphere.getPoint();
    // The centre is narrowed to float for the distance, while the sphere keeps its own
    // coordinates.
    return box.distance(PointFlt(float(c[0]), float(c[1]), float(c[2]))) <= sphere.getRadius();
}

namespace {

// Whether the interval [min(p), max(p)] of three values misses [-r, r].
bool separated(float p0, float p1, float p2, float r)
{
    const float lo = std::min(p0, std::min(p1, p2)), hi = std::max(p0, std::max(p1, p2));
    return lo > r || hi < -r;
}

}  // namespace

bool intersects(const BoundingBox& box, const float* a, const float* b, const float* c)
{
    // Separating axes relative to the box centre.
    float centre[3], half[3];
    box.center(centre);
    box.halfDiagonal(half);
    float v[3][3];
    for (int k = 0; k < 3; ++k) {
        v[0][k] = a[k] - centre[k];
        v[1][k] = b[k] - centre[k];
        v[2][k] = c[k] - centre[k];
    }
    // The box's own axes come first, being the cheapest: the test needs no projection beyond
    // picking a coordinate.
    for (int axis = 0; axis < 3; ++axis)
        if (separated(v[0][axis], v[1][axis], v[2][axis], half[axis]))
            return false;
    float e[3][3];
    for (int k = 0; k < 3; ++k) {
        e[0][k] = v[1][k] - v[0][k];
        e[1][k] = v[2][k] - v[1][k];
        e[2][k] = v[0][k] - v[2][k];
    }
    // The nine edge-axis cross products.
    for (int i = 0; i < 3; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            // axis x edge, with unit axis vector u: components of u x e.
            float n[3] = {0.0f, 0.0f, 0.0f};
            const int p = (axis + 1) % 3, q = (axis + 2) % 3;
            // The component along the axis itself is zero, so two terms suffice. For axis 0 the
            // product is (0, -e.z, e.y). An edge of zero length gives only zeros and never
            // separates.
            n[p] = -e[i][q];
            n[q] = e[i][p];
            const float r = half[p] * std::fabs(n[p]) + half[q] * std::fabs(n[q]);
            const float d0 = n[p] * v[0][p] + n[q] * v[0][q];
            const float d1 = n[p] * v[1][p] + n[q] * v[1][q];
            const float d2 = n[p] * v[2][p] + n[q] * v[2][q];
            if (separated(d0, d1, d2, r))
                return false;
        }
    }
    // The triangle's plane: does the box's extent along the normal hold 0?
    const float n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                        e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    // The normal is perpendicular to the triangle, so one vertex gives the offset of all three.
    // For a degenerate triangle both d and r are zero, and the earlier axes have decided.
    const float d = n[0] * v[0][0] + n[1] * v[0][1] + n[2] * v[0][2];
    const float r = half[0] * std::fabs(n[0]) + half[1] * std::fabs(n[1]) + half[2] * std::fabs(n[2]);
    return !(d > r || d < -r);
}

bool intersects(const BoundingBox& box, const float* p, const float* q)
{
    const float* lo = box.min();
    const float* hi = box.max();
    // Rejects when both ends lie beyond the same face. For a segment of zero length this is the
    // whole decision, since the later axes then yield 0 against 0.
    for (int axis = 0; axis < 3; ++axis)
        if ((p[axis] < lo[axis] && q[axis] < lo[axis]) || (p[axis] > hi[axis] && q[axis] > hi[axis]))
            return false;
    float centre[3], half[3];
    box.center(centre);
    box.halfDiagonal(half);
    const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const float m[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    for (int axis = 0; axis < 3; ++axis) {
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        // Axis u x d: both ends of the segment project to the same value.
        const float proj = m[a] * d[b] - m[b] * d[a];
        // Half the box's extent along the same axis. The sign of proj is irrelevant, as its
        // magnitude is compared.
        const float r = half[a] * std::fabs(d[b]) + half[b] * std::fabs(d[a]);
        if (std::fabs(proj) > r)
            return false;
    }
    return true;
}

// Returns 1 if the box lies wholly on the side the normal points to, -1 if wholly behind, and 0 if
// it crosses or touches. The normal need not be unit length, since s and r scale alike. With
// normal (0, 0, 1), half height 2 and a centre 5 above the plane, s - r = 3 gives 1.
int intersects(const BoundingBox& box, const krLinear::Plane& plane)
{
    const PointFlt c = box.center();
    const VectorFlt h = box.halfDiagonal();
    const krLinear::Normal& n = plane.normal;
    const double r = std::fabs(n[0]) * h[0] + std::fabs(n[1]) * h[1] + std::fabs(n[2]) * h[2];
    const double s = krLinear::dot(n, Point(c[0], c[1], c[2]) - plane.point);
    if (s - r > 0.0)
        return 1;
    if (s + r < 0.0)
        return -1;
    return 0;
}

bool contains(const Frustum& frustum, const Point& p)
{
    const krLinear::Plane* planes = frustum.getPlanes();
    // One plane with the point strictly on its outer side is enough to reject.
    for (int i = 0; i < 6; ++i)
        if (krLinear::dot(planes[i].normal, p - planes[i].point) > 0.0)
            return false;
    return true;
}

bool contains(const BoundingBox& box, const PointFlt& p)
{
    // Written as a negated inclusion so that a NaN coordinate, which fails both comparisons,
    // counts as outside.
    for (int axis = 0; axis < 3; ++axis)
        if (!(box.min()[axis] <= p[axis] && p[axis] <= box.max()[axis]))
            return false;
    return true;
}

}  // namespace krGeom
