/*
 * Intersects triangles with rays, points, spheres, planes and other triangles. The ray tests share
 * one determinant-based kernel and differ in how they treat back faces and the ray parameter; a
 * process-wide cull distance, held in an atomic, is their one piece of shared state. The sphere
 * test reduces to a nearest-point search, and the triangle pair test to comparing two intervals on
 * the line where the planes meet. Outputs are in general meaningful when a function reports a hit,
 * and several stay unwritten otherwise.
 */
#include "GeometryAlgorithms/Spatial/TriangleTests.h"

#include <atomic>
#include <cmath>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Range.h"

using krLinear::Normal;
using krLinear::Point;
using krLinear::Point2Flt;
using krLinear::Vector;

namespace krGeom {

namespace {

// Ray parameter below which back-face hits are dropped. Relaxed atomic access makes each read and
// write whole but orders no other memory.
std::atomic<double> g_cullDistance{1e-6};

// The determinant grows with the direction's length and the triangle's area and shrinks as the ray
// turns edge-on, so this bound depends on scale as well as angle.
constexpr double kDetLimit = 1e-6;

struct Vec3 {
    double x, y, z;
};
// The first operand is widened before subtracting, so the difference is taken in double rather
// than float.
inline Vec3 sub(const float* a, const float* b) { return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]}; }
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Moller-Trumbore without normalising the direction. Returns the
// determinant's side: 1 front, -1 back, 0 miss.
int rayTriangle(const double dir[3], const float origin[3], const float c0[3], const float c1[3], const float c2[3],
                bool backFaces, double& t, double& u, double& v)
{
    const Vec3 d{dir[0], dir[1], dir[2]};
    // For corners (0,0,0), (1,0,0), (0,1,0), origin (0.25, 0.25, 1) and direction (0, 0, -1), det
    // is 1, u and v are 0.25 and t is 1. The determinant is positive when the direction opposes e1
    // x e2.
    const Vec3 e1 = sub(c1, c0), e2 = sub(c2, c0);
    const Vec3 p = cross(d, e2);
    const double det = dot(e1, p);
    const Vec3 tv = sub(origin, c0);
    const Vec3 q = cross(tv, e1);
    const double uu = dot(tv, p), vv = dot(d, q);
    int side;
    if (det > kDetLimit) {
        // The bounds are compared while still scaled by det, which saves a division on a miss.
        // Hits on edges and corners count.
        if (uu < 0.0 || uu > det || vv < 0.0 || uu + vv > det)
            return 0;
        side = 1;
    } else if (backFaces && det < -kDetLimit) {
        // With a negative determinant the scaled values change sign, so the comparisons are
        // mirrored.
        if (uu > 0.0 || uu < det || vv > 0.0 || uu + vv < det)
            return 0;
        side = -1;
    } else {
        return 0;
    }
    // t counts in lengths of the unnormalised direction and may be negative, for a triangle behind
    // the origin. u weighs c1, v weighs c2, and c0 gets the rest.
    t = dot(e2, q) / det;
    u = uu / det;
    v = vv / det;
    return side;
}

}  // namespace

void setBackfaceCullDistance(double distance) { g_cullDistance.store(distance, std::memory_order_relaxed); }

double getBackfaceCullDistance() { return g_cullDistance.load(std::memory_order_relaxed); }

bool intersectRayTriangle(const double dir[3], const float origin[3], const float c0[3], const float c1[3],
                          const float c2[3], double& t, double& u, double& v)
{
    double tt, uu, vv;
    const int side = rayTriangle(dir, origin, c0, c1, c2, true, tt, uu, vv);
    // The distance applies to back faces alone. Front hits are accepted at any t, even behind the
    // origin, so the caller must check t. Locals keep the caller's values unchanged on a miss.
    if (side == 0 || (side < 0 && tt < getBackfaceCullDistance()))
        return false;
    t = tt;
    u = uu;
    v = vv;
    return true;
}

bool intersectRayTriangleCull(const double dir[3], const float origin[3], const float c0[3], const float c1[3],
                              const float c2[3], double& t, double& u, double& v)
{
    double tt, uu, vv;
    // Back faces are refused inside the kernel, so the cull distance plays no part here.
    if (rayTriangle(dir, origin, c0, c1, c2, false, tt, uu, vv) == 0)
        return false;
    t = tt;
    u = uu;
    v = vv;
    return true;
}

bool intersectRayTriangle(const Vector& dir, const krLinear::PointFlt& origin, const krLinear::PointFlt& c0,
                          const krLinear::PointFlt& c1, const krLinear::PointFlt& c2)
{
    const double d[3] = {dir[0], dir[1], dir[2]};
    double t, u, v;
    // Demanding t above the tolerance excludes hits behind the origin and at it, such as the
    // surface the ray starts from.
    return intersectRayTriangle(d, origin, c0, c1, c2, t, u, v) && t > krLinear::epsilonTol;
}

Normal triNormal(const Point& a, const Point& b, const Point& c)
{
    // Points the same way as (b - a) x (c - a). A triangle without area has no direction, so +z
    // stands in and callers still get a usable normal.
    const Normal n(krLinear::cross(c - b, a - b));
    return n.isValid() ? n : Normal(krLinear::Promise(), 0.0, 0.0, 1.0);
}

bool isPointInTriangleInclusive(const Point2Flt& p, const Point2Flt& a, const Point2Flt& b, const Point2Flt& c,
                                float& s, float& t)
{
    // Solves p = a + t * (b - a) + s * (c - a), so s weighs c and t weighs b. For a (0,0), b
    // (2,0), c (0,2) and p (0.5,0.5), d is 4 and both come out as 0.25.
    const float wx = p[0] - a[0], wy = p[1] - a[1];
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float fx = c[0] - a[0], fy = c[1] - a[1];
    // The general branch divides by ex. With ex zero, the x equation holds s alone and the y
    // equation then gives t.
    if (ex == 0.0f) {
        if (fx == 0.0f)
            return false;
        s = wx / fx;
        if (!(s >= 0.0f && s <= 1.0f) || ey == 0.0f)
            return false;
        t = (wy - s * fy) / ey;
    } else {
        const float d = ex * fy - ey * fx;
        if (d == 0.0f)
            return false;
        s = (ex * wy - ey * wx) / d;
        if (!(s >= 0.0f && s <= 1.0f))
            return false;
        t = (wx - fx * s) / ex;
    }
    return t >= 0.0f && s + t <= 1.0f;
}

bool isPointInTriangleDefinitive(const Point2Flt& p, const Point2Flt& a, const Point2Flt& b, const Point2Flt& c,
                                 float& s, float& t)
{
    const float eps = krLinear::epsilonTolFlt;
    const float wx = p[0] - a[0], wy = p[1] - a[1];
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float fx = c[0] - a[0], fy = c[1] - a[1];
    // Unlike the inclusive test, degeneracy is judged with a tolerance and reported with the
    // centroid's weights, though still as false. On an ordinary miss t may be left unwritten.
    auto degenerate = [&] {
        s = t = 1.0f / 3.0f;
        return false;
    };
    if (std::fabs(ex) < eps) {
        if (std::fabs(fx) < eps)
            return degenerate();
        s = wx / fx;
        if (!(s >= 0.0f && s <= 1.0f))
            return false;
        if (std::fabs(ey) < eps)
            return degenerate();
        t = (wy - s * fy) / ey;
    } else {
        const float d = ex * fy - ey * fx;
        // d is twice the signed area, so very small triangles are treated as degenerate too.
        if (std::fabs(d) < eps)
            return degenerate();
        s = (ex * wy - ey * wx) / d;
        if (!(s >= 0.0f && s <= 1.0f))
            return false;
        t = (wx - fx * s) / ex;
    }
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && s + t <= 1.0f;
}

bool isPointInTriangleInclusive(const Point& p, const Point& a, const Point& b, const Point& c,
                                const Vector& areaNormal)
{
    // The length of areaNormal is the triangle's area, the measure for the three sub-areas below,
    // so it must not be passed normalised.
    const double nLength = areaNormal.length();
    const Normal n(areaNormal);
    const Vector sub[3] = {0.5 * krLinear::cross(b - p, c - p), 0.5 * krLinear::cross(c - p, a - p),
                           0.5 * krLinear::cross(a - p, b - p)};
    for (const Vector& area : sub) {
        const Normal unit(area);
        const int sign = krLinear::dot(unit, n) > 0.0 ? 1 : -1;
        // A sub-triangle facing the other way means p is beyond that edge. It is forgiven below
        // 1e-5 of the whole area, so points on or barely past an edge pass. Height above the plane
        // is not tested: a point straight above the inside passes as well.
        if (sign < 0 && area.length() / nLength >= 1e-5)
            return false;
    }
    return true;
}

bool isPointInTriangleInclusive(const Point& p, const Point& a, const Point& b, const Point& c)
{
    return isPointInTriangleInclusive(p, a, b, c, 0.5 * krLinear::cross(b - a, c - a));
}

namespace {

// The point of segment a..b nearest to p.
Point closestOnSegment(const Point& p, const Point& a, const Point& b)
{
    const Vector ab = b - a;
    const double l2 = ab.length2();
    // Coinciding ends would divide by zero below.
    if (l2 == 0.0)
        return a;
    const double t = krLinear::clamp(krLinear::dot(p - a, ab) / l2, 0.0, 1.0);
    return a + t * ab;
}

// The point of the triangle nearest to p, by the Voronoi regions of its
// corners, edges and face.
Point closestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const Vector ab = b - a, ac = c - a, ap = p - a;
    // The face formulas divide by quantities that vanish with the area, so slivers and collapsed
    // triangles go to the edges instead. The added 1 keeps the threshold from vanishing for tiny
    // edges.
    if (krLinear::cross(ab, ac).length2() <= krLinear::epsilon2Tol * (ab.length2() + ac.length2() + 1.0)) {
        // No face: the nearest of the three edges.
        const Point e[3] = {closestOnSegment(p, a, b), closestOnSegment(p, b, c), closestOnSegment(p, c, a)};
        int best = 0;
        for (int k = 1; k < 3; ++k)
            if (krLinear::distance2(p, e[k]) < krLinear::distance2(p, e[best]))
                best = k;
        return e[best];
    }
    // Corner regions are tested before the edges that meet there, and the later formulas rely on
    // the earlier regions having been ruled out.
    const double d1 = krLinear::dot(ab, ap), d2 = krLinear::dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    const Vector bp = p - b;
    const double d3 = krLinear::dot(ab, bp), d4 = krLinear::dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    // vc is proportional to c's barycentric weight; not positive means p projects onto or past
    // edge ab. For a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,3), d1 is 4, d3 is -12 and vc is
    // -128, giving a + 4/16 * ab = (1,0,0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return a + (d1 / (d1 - d3)) * ab;
    const Vector cp = p - c;
    const double d5 = krLinear::dot(ab, cp), d6 = krLinear::dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return a + (d2 / (d2 - d6)) * ac;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    // The face region remains; the three values sum to the squared length of ab x ac, which the
    // first test kept from being zero.
    const double denom = 1.0 / (va + vb + vc);
    return a + (vb * denom) * ab + (vc * denom) * ac;
}

}  // namespace

bool sphereTriIntersect(const Sphere& sphere, const Point& p0, const Point& p1, const Point& p2)
{
    // Decided by the exact nearest point: a sphere can hold the middle of a
    // triangle whose corners and edges all reach far beyond it.
    const Point& c = sphere.getPoint();
    const double r = sphere.getRadius();
    // The comparison is strict, so a sphere that just touches the triangle does not intersect it.
    return krLinear::distance2(c, closestOnTriangle(c, p0, p1, p2)) < r * r;
}

// ---------------------------------------------------------------------------
// Triangle against triangle

namespace {

// Sign classes: "differ" when one is negative and the other not, or one is
// not positive and the other is.
bool differ(double a, double b) { return (a < 0.0) != (b < 0.0) || (a <= 0.0) != (b <= 0.0); }

// The interval on the line that the triangle (corners P, distances d to the
// other plane, parameters s along the line) covers.
bool interval(const double d[3], const double s[3], krLinear::Range1d& out)
{
    // Looks for the corner whose sign class differs from both others. Corners off the plane are
    // preferred: for distances 0, 1, -1 the second is chosen, and its edges end at the first
    // corner and halfway to the third.
    int lonely = -1;
    for (int k = 0; k < 3 && lonely < 0; ++k)
        if (d[k] != 0.0 && differ(d[k], d[(k + 1) % 3]) && differ(d[k], d[(k + 2) % 3]))
            lonely = k;
    // Now a corner on the plane may be chosen, with the other two on one side. Both ends then fall
    // on it and the interval is a single point.
    for (int k = 0; k < 3 && lonely < 0; ++k)
        if (differ(d[k], d[(k + 1) % 3]) && differ(d[k], d[(k + 2) % 3]))
            lonely = k;
    if (lonely < 0)
        return false;
    double ends[2];
    for (int e = 0; e < 2; ++e) {
        const int m = (lonely + 1 + e) % 3;
        const double den = d[lonely] - d[m];
        // The fraction of the edge at which the distance reaches zero: 2 against -2 gives 0.5.
        const double f = den != 0.0 ? d[lonely] / den : 0.0;
        ends[e] = s[lonely] + (s[m] - s[lonely]) * f;
    }
    out.set(std::fmin(ends[0], ends[1]), std::fmax(ends[0], ends[1]));
    return true;
}

}  // namespace

bool intersect(const Point& p0, const Point& p1, const Point& p2, const Point& q0, const Point& q1, const Point& q2,
               Point& from, Point& to)
{
    const Normal n1 = triNormal(p0, p1, p2), n2 = triNormal(q0, q1, q2);
    // Triangles with matching normals are reported as not meeting, even when they overlap in one
    // plane. Opposed normals go on to the plane intersection and its ok flag.
    if (krLinear::equivalent(n1, n2, krLinear::epsilonTol))
        return false;
    const krLinear::Plane plane1(p0, n1), plane2(q0, n2);
    const Point* P[3] = {&p0, &p1, &p2};
    const Point* Q[3] = {&q0, &q1, &q2};
    double dp[3], dq[3];
    for (int k = 0; k < 3; ++k) {
        // Crosswise: the corners of one triangle are measured against the plane of the other.
        dp[k] = plane2.eval(*P[k]);
        dq[k] = plane1.eval(*Q[k]);
    }
    auto oneSide = [](const double* d) {
        // Strict signs, so a triangle with a corner on the other plane is not dismissed here.
        return (d[0] > 0.0 && d[1] > 0.0 && d[2] > 0.0) || (d[0] < 0.0 && d[1] < 0.0 && d[2] < 0.0);
    };
    if (oneSide(dp) || oneSide(dq))
        return false;
    bool ok = false;
    const krLinear::Line line = krLinear::intersect(plane1, plane2, ok);
    if (!ok)
        return false;
    double sp[3], sq[3];
    for (int k = 0; k < 3; ++k) {
        // Both triangles are measured along the same line from the same origin, which makes their
        // intervals comparable.
        sp[k] = krLinear::dot(line.direction, *P[k] - line.origin);
        sq[k] = krLinear::dot(line.direction, *Q[k] - line.origin);
    }
    krLinear::Range1d a, b;
    if (!interval(dp, sp, a) || !interval(dq, sq, b))
        return false;
    const krLinear::Range1d common = krLinear::intersect(a, b, krLinear::epsilonTol);
    // A shared stretch of zero length, such as two triangles touching at a point, is no
    // intersection; from and to stay unwritten.
    if (common.isUnbounded() || common.size() == 0.0)
        return false;
    from = line.eval(common.min());
    to = line.eval(common.max());
    return true;
}

// ---------------------------------------------------------------------------
// Plane against triangle

int intersect(const double plane[4], const Point& p0, const Point& p1, const Point& p2, double tol, Point& a,
              double& ta, int (&ea)[2], Point& b, double& tb, int (&eb)[2])
{
    const Point* P[3] = {&p0, &p1, &p2};
    double f[3];
    int s[3];
    for (int k = 0; k < 3; ++k) {
        // f is a distance if the plane's normal has unit length, and tol is in the same units.
        // Snapping near values to zero makes the case selection below depend on signs alone.
        f[k] = plane[0] * (*P[k])[0] + plane[1] * (*P[k])[1] + plane[2] * (*P[k])[2] + plane[3];
        if (std::fabs(f[k]) < tol)
            f[k] = 0.0;
        s[k] = f[k] > 0.0 ? 1 : (f[k] < 0.0 ? -1 : 0);
    }
    // A corner is described as an edge from k to itself with full weight.
    auto corner = [&](int k, Point& x, double& t, int (&e)[2]) {
        x = *P[k];
        t = 1.0;
        e[0] = e[1] = k;
    };
    auto crossing = [&](int i, int j, Point& x, double& t, int (&e)[2]) {
        // t is the weight of corner i: f[i] = 1 and f[j] = -3 give 0.75, nearer to i. The callers
        // pass corners of opposite sign, so the denominator is not zero.
        t = f[j] / (f[j] - f[i]);
        x = krLinear::combine(t, *P[i], 1.0 - t, *P[j]);
        e[0] = i;
        e[1] = j;
    };
    const int sum = s[0] + s[1] + s[2];
    // Returns 0 for no contact, 1 for one touching corner in a, 2 for a segment from a to b, and 3
    // for a triangle lying in the plane, where no point is written.
    if (sum == 3 || sum == -3)
        return 0;
    // Two corners on one side and the third on the plane: the triangle touches at that corner.
    if (sum == 2 || sum == -2) {
        for (int k = 0; k < 3; ++k)
            if (s[k] == 0) {
                corner(k, a, ta, ea);
                return 1;
            }
    }
    const int nonZero = (s[0] != 0) + (s[1] != 0) + (s[2] != 0);
    if (nonZero == 0)
        return 3;
    // Two corners on the plane make their whole edge the result, in index order.
    if (nonZero == 1) {
        bool first = true;
        for (int k = 0; k < 3; ++k)
            if (s[k] == 0) {
                if (first)
                    corner(k, a, ta, ea);
                else
                    corner(k, b, tb, eb);
                first = false;
            }
        return 2;
    }
    // The pairs of the edge opposite each corner, and of the two edges at
    // each lonely corner.
    static const int opposite[3][2] = {{2, 1}, {0, 2}, {1, 0}};
    // Equal signs were settled by the sum above, so the two remaining corners lie on opposite
    // sides and the plane cuts the edge between them.
    if (nonZero == 2) {
        for (int k = 0; k < 3; ++k)
            if (s[k] == 0) {
                corner(k, a, ta, ea);
                crossing(opposite[k][0], opposite[k][1], b, tb, eb);
            }
        return 2;
    }
    // No corner is on the plane and the signs are mixed, so exactly one corner stands alone and
    // both its edges are cut.
    int lonely = 0;
    for (int k = 0; k < 3; ++k)
        if (s[k] != s[(k + 1) % 3] && s[k] != s[(k + 2) % 3])
            lonely = k;
    // An edge keeps one corner order throughout these tables: (0,2), (1,0) or (2,1). With corner 0
    // alone, a lies on edge 0-2 and b on edge 1-0.
    static const int firstEdge[3][2] = {{0, 2}, {1, 0}, {2, 1}};
    static const int secondEdge[3][2] = {{1, 0}, {2, 1}, {0, 2}};
    crossing(firstEdge[lonely][0], firstEdge[lonely][1], a, ta, ea);
    crossing(secondEdge[lonely][0], secondEdge[lonely][1], b, tb, eb);
    return 2;
}

int intersect(const double plane[4], const Point& p0, const Point& p1, const Point& p2, double tol, Point& a, Point& b)
{
    double ta, tb;
    int ea[2], eb[2];
    // Drops weights and edges; the return codes keep their meaning, so b is set for 2 alone.
    return intersect(plane, p0, p1, p2, tol, a, ta, ea, b, tb, eb);
}

}  // namespace krGeom
