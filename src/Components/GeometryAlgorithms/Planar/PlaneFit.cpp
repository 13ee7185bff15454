/*
 * Fits planes to points by looking for the direction in which they do not spread. The fit and
 * recognizePlane overloads wrap arrays, vectors and meshes in a small accessor, so that one
 * elimination routine, fitPoints, serves them all; recognizePlane adds a distance tolerance on
 * top. fitWithEndsOnPlane works differently: it holds the plane to the line through the first and
 * last point and solves for the one angle left.
 */
#include "GeometryAlgorithms/Planar/PlaneFit.h"

#include <cmath>
#include <utility>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Matrix.h"

using krLinear::Normal;
using krLinear::Plane;
using krLinear::Point;
using krLinear::Vector;

namespace krGeom {

namespace {

// Builds the scatter matrix about the centroid and solves for a vector it maps to zero, which is
// the normal. Returns the number of independent directions found: 0 for coincident or no points, 1
// for collinear ones, 2 when the plane is determined.
template <class GetPoint>
int fitPoints(int count, GetPoint get, Plane& plane)
{
    double c[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        const Point p = get(i);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k];
    }
    const double inv = count > 0 ? 1.0 / count : 0.0;
    for (double& v : c)
        v *= inv;
    double s[3][3] = {};
    for (int i = 0; i < count; ++i) {
        const Point p = get(i);
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                s[r][k] += d[r] * d[k];
    }

    // Gauss-Jordan elimination; a column without a usable pivot is free.
    int n = 3;
    bool pivoted[3] = {true, true, true};
    for (int i = 0; i < 3; ++i) {
        if (i == 2 && n == 3) {
            // Three pivots would leave no null direction: z = a x + b y + c.
            n = 2;
            break;
        }
        int best = i;
        // Besides row i, only rows not yet used as a pivot may be swapped in; taking a used one
        // would undo an earlier column.
        const bool candidate[3] = {i != 0 && !pivoted[0], i == 0 || (i == 2 && !pivoted[1]), i < 2};
        for (int r = 0; r < 3; ++r)
            if (candidate[r] && std::fabs(s[r][i]) > std::fabs(s[best][i]))
                best = r;
        if (best != i)
            for (int k = 0; k < 3; ++k)
                std::swap(s[best][k], s[i][k]);
        // The limit is absolute and applies to sums of squared offsets, so a very small cloud can
        // count as having no spread.
        if (std::fabs(s[i][i]) < krLinear::epsilonTol) {
            pivoted[i] = false;
            --n;
            continue;
        }
        const double pivot = s[i][i];
        for (int k = 0; k < 3; ++k)
            s[i][k] /= pivot;
        for (int r = 0; r < 3; ++r) {
            if (r == i)
                continue;
            const double f = s[r][i];
            for (int k = 0; k < 3; ++k)
                s[r][k] -= f * s[i][k];
        }
    }
    const double* r0 = s[0];
    const double* r1 = s[1];
    Vector v(0.0, 0.0, 1.0);
    // Collinear points leave a whole family of normals, and each branch picks one member
    // perpendicular to the line.
    if (n == 1) {
        if (pivoted[0])
            v.set(-r0[1] - r0[2], 1.0, 1.0);
        else if (pivoted[1])
            v.set(1.0, -r1[2], 1.0);
        else
            v.set(1.0, 1.0, 0.0);
    } else if (n == 2) {
        // A free column gets 1 and the pivot rows give the rest. For (0,0,0), (1,0,1), (0,1,0),
        // (1,1,1), row 0 reduces to (1,0,1) and row 1 to (0,1,0), so the normal is (-1,0,1), that
        // of z = x.
        if (!pivoted[0])
            v.set(1.0, 0.0, 0.0);
        else if (pivoted[1])
            v.set(-r0[2], -r1[2], 1.0);
        else if (pivoted[2])
            v.set(-r0[1], 1.0, 0.0);
        else
            v.set(1.0, 0.0, 0.0);
    }
    plane.point.set(c[0], c[1], c[2]);
    if (n <= 0)
        plane.normal = Normal(krLinear::Promise(), 0.0, 0.0, 1.0);
    else
        plane.normal = Normal(v);
    return n < 0 ? 0 : n;
}

template <class GetPoint>
bool recognize(int count, GetPoint get, Plane& plane, double tol)
{
    if (count < 3)
        return false;
    Plane fitted;
    fitPoints(count, get, fitted);
    if (!fitted.isValid())
        return false;
    for (int i = 3; i < count; ++i)
        if (krLinear::distance(get(i), fitted) > tol)
            return false;
    // Assigned after the tests, so the caller's plane survives a false return.
    plane = fitted;
    return true;
}

}  // namespace

int fit(int count, const Point* points, Plane& plane)
{
    return fitPoints(count, [points](int i) { return points[i]; }, plane);
}

int fit(const PointMesh& mesh, Plane& plane)
{
    // A mesh without a vertex array counts as zero points, giving the origin, a +z normal and a
    // result of 0.
    const MeshVertex* v = mesh.getVertices();
    return fitPoints(v ? mesh.getNumVertices() : 0, [v](int i) { return v[i].asPoint(); }, plane);
}

bool recognizePlane(const kr::vector<Point>& points, Plane& plane, double tol)
{
    return recognize(points.size(), [&points](int i) { return points[i]; }, plane, tol);
}

bool recognizePlane(const PointMesh& mesh, Plane& plane, double tol)
{
    const MeshVertex* v = mesh.getVertices();
    return recognize(v ? mesh.getNumVertices() : 0, [v](int i) { return v[i].asPoint(); }, plane, tol);
}

void fitWithEndsOnPlane(int count, const Point* points, Plane& plane)
{
    // Without an inner point, or with both ends in one place, no plane is defined; the invalid
    // normal tells the caller so.
    Vector chord = count > 0 ? points[count - 1] - points[0] : Vector::zero;
    if (count <= 2 || chord.length() == 0.0) {
        plane.point = Point::origin;
        plane.normal.setInvalid();
        return;
    }
    chord.normalize();
    Vector v = chord.orthogonalVector();
    Vector w = krLinear::cross(v, chord);
    v.normalize();
    w.normalize();
    krLinear::AffineMatrix frame;
    frame.setFrame(points[0], v, w, chord);
    krLinear::AffineMatrix toLocal = frame;
    toLocal.invert();
    // The sums are taken about the chord, not about a mean, because the plane has to contain the
    // chord. The local z, which runs along it, has no influence.
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int i = 1; i + 1 < count; ++i) {
        const Point local = points[i] * toLocal;
        sxy += local[0] * local[1];
        sxx += local[0] * local[0];
        syy += local[1] * local[1];
    }
    // The direction across the chord in which the inner points spread least.
    const double theta = (std::atan2(2.0 * sxy, sxx - syy) + M_PI) / 2.0;
    // Half the atan2 angle is the direction of greatest spread, and the added quarter turn gives
    // the least. Points along local x (sxx = 4, the others 0) yield 90 degrees, so the normal is
    // local y. The zero z part keeps the normal perpendicular to the chord, and with it both ends
    // on the plane.
    const Vector localNormal(std::cos(theta), std::sin(theta), 0.0);
    plane.point = points[0];
    plane.normal = Normal(localNormal * frame);
}

}  // namespace krGeom
