/*
 * Supplies the out-of-line arithmetic of the vector, quaternion, box and plane types. A length too
 * small to divide by counts as having no direction: the Normalize methods turn such a value into
 * zeros, and FindAngleWith tests for that zero. Box3 treats its eight corners as derived data, so
 * its constructors, SetCenter and SetExtent all finish in SetCorners.
 */
#include "ViewNavigation/ValueTypes.h"

#include <algorithm>

namespace Orbwell {

const Vector3 Vector3::Zero(0.0, 0.0, 0.0);

double Math::GaussianSample(double x, double mean, double sigma)
{
    static const double sqrtTwoPi = std::sqrt(2.0 * PI);
    const double d = x - mean;
    return std::exp(-(d * d) / (2.0 * sigma * sigma)) / (sigma * sqrtTwoPi);
}

double Math::GaussianSampleUnit(double x, double mean, double sigma)
{
    const double d = x - mean;
    // Without the area factor the peak at the mean is 1, and one sigma away gives exp(-0.5), about
    // 0.607.
    return std::exp(-(d * d) / (2.0 * sigma * sigma));
}

double Math::Clamp(double v, double lo, double hi)
{
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return v;
}

double Math::LinearClamp(double v, double lo, double hi)
{
    // The two tests also cover lo == hi: every number returns from one of them, so the division
    // never sees a zero range.
    if (v <= lo)
        return 0.0;
    if (v >= hi)
        return 1.0;
    return (v - lo) / (hi - lo);
}

double Math::EaseClamp(double v, double lo, double hi)
{
    if (v <= lo)
        return 0.0;
    if (v >= hi)
        return 1.0;
    // A sine from -90 to 90 degrees, rescaled to 0..1, is flat at both ends: a quarter of the way
    // gives about 0.146, halfway gives 0.5.
    return (std::sin(((v - lo) / (hi - lo) - 0.5) * PI) + 1.0) * 0.5;
}

double Math::LinearInterp(double t, double a, double b)
{
    return (1.0 - t) * a + t * b;
}

Vector2& Vector2::Normalize()
{
    const double len = Length();
    if (len > Math::EPSILON_VALUE) {
        x /= len;
        y /= len;
    } else {
        x = y = 0.0;
    }
    return *this;
}

Vector3& Vector3::Normalize()
{
    const double len = Length();
    if (len > Math::EPSILON_VALUE) {
        x /= len;
        y /= len;
        z /= len;
    } else {
        x = y = z = 0.0;
    }
    return *this;
}

Vector3& Vector3::preventCollapse()
{
    if (Length() < std::sqrt(Math::EPSILON_VALUE))
        Normalize();
    return *this;
}

double Vector3::FindAngleWith(Vector3 other, Vector3 reference)
{
    other.Normalize();
    Normalize();
    const double c = other.Dot(*this);
    Vector3 axis = Cross(other);
    // A vanishing cross product means there is no axis to turn about, so the sign of the cosine
    // chooses between 0 and PI.
    if (axis.Normalize().Length() < Math::EPSILON_VALUE)
        return c > 0.0 ? 0.0 : Math::PI;
    reference.Normalize();
    // Turning the axis to the reference's side fixes the sign of the result: X to Y gives -PI/2
    // with reference Z and +PI/2 with reference -Z.
    if (!(reference.Dot(axis) > 0.0))
        axis = -axis;
    const Quaternion q(axis, Math::PI / 2.0);
    Vector3 l = q.Rotate(other);
    l.Normalize();
    const double s = l.Dot(*this);
    // Rounding can carry the cosine of unit vectors past 1.
    const double m = std::acos(std::clamp(c, -1.0, 1.0)) * Math::RAD_TO_DEG;
    // Near 90 degrees the cosine is almost zero and its sign is rounding noise, so s alone
    // decides.
    if (std::fabs(m - 90.0) < Math::EPSILON_VALUE)
        return s > 0.0 ? -Math::PI / 2.0 : Math::PI / 2.0;
    if ((m < 90.0 && s * c > 0.0) || (m > 90.0 && s * c < 0.0))
        return -m * Math::DEG_TO_RAD;
    return m * Math::DEG_TO_RAD;
}

void Quaternion::ToMatrix(double m[9]) const
{
    m[0] = 1.0 - 2.0 * y * y - 2.0 * z * z;
    m[1] = 2.0 * x * y - 2.0 * z * w;
    m[2] = 2.0 * x * z + 2.0 * y * w;
    m[3] = 2.0 * x * y + 2.0 * z * w;
    m[4] = 1.0 - 2.0 * x * x - 2.0 * z * z;
    m[5] = 2.0 * y * z - 2.0 * x * w;
    m[6] = 2.0 * x * z - 2.0 * y * w;
    m[7] = 2.0 * y * z + 2.0 * x * w;
    m[8] = 1.0 - 2.0 * x * x - 2.0 * y * y;
}

double Quaternion::Normalize()
{
    const double len = Length();
    if (len > 1e-05) {
        w /= len;
        x /= len;
        y /= len;
        z /= len;
        return len;
    }
    w = x = y = z = 0.0;
    return 0.0;
}

Quaternion Quaternion::Inverse() const
{
    const double n = w * w + x * x + y * y + z * z;
    if (!(n > 0.0))
        return Quaternion(0.0, 0.0, 0.0, 0.0);
    // Dividing by the squared length inverts non-unit quaternions too: (2, 0, 0, 0) gives (0.5, 0,
    // 0, 0).
    return Quaternion(w / n, -x / n, -y / n, -z / n);
}

Quaternion Quaternion::FromTwoVectors(const Vector3& a, const Vector3& c)
{
    Vector3 h = a + c;
    h.Normalize();
    // For unit inputs this is the cosine of half the angle, and h x a is the axis times its sine,
    // ordered to suit the reversed sense of Rotate.
    const double w = a.Dot(h);
    if (w != 0.0) {
        const Vector3 v = h.Cross(a);
        return Quaternion(w, v.x, v.y, v.z);
    }
    // Opposite vectors have no halfway direction, so an axis perpendicular to a gives the half
    // turn. Branching on the larger of |a.x| and |a.y| keeps n away from zero.
    if (std::fabs(a.y) <= std::fabs(a.x)) {
        const double n = std::sqrt(a.x * a.x + a.z * a.z);
        return Quaternion(0.0, -a.z / n, 0.0, a.x / n);
    }
    const double n = std::sqrt(a.y * a.y + a.z * a.z);
    return Quaternion(0.0, 0.0, a.z / n, -a.y / n);
}

bool Box2::IsPointInside(const Vector2& p) const
{
    const Vector2 lo = Min(), hi = Max();
    return lo.x <= p.x && p.x < hi.x && lo.y <= p.y && p.y < hi.y;
}

bool Box2::GetLocalCoords(const Vector2& p, Vector2& out) const
{
    // Written even when the point lies outside; a point on the maximum edge gives 1 but answers
    // false.
    out = Vector2((p.x - center.x) / halfSize.x, (p.y - center.y) / halfSize.y);
    return IsPointInside(p);
}

void Box2::ToArray(float* out) const
{
    const Vector2 lo = Min(), hi = Max();
    const double xy[8] = {lo.x, lo.y, lo.x, hi.y, hi.x, hi.y, hi.x, lo.y};
    for (int i = 0; i < 8; ++i)
        out[i] = float(xy[i]);
}

void Box2::ToArray(float* out, float depth) const
{
    float xy[8];
    ToArray(xy);
    for (int i = 0; i < 4; ++i) {
        out[3 * i] = xy[2 * i];
        out[3 * i + 1] = xy[2 * i + 1];
        out[3 * i + 2] = depth;
    }
}

// Each row walks round one face, counter-clockwise seen from outside. Row 0 holds corners 1, 5, 7,
// 3, all with bit 0 set, so it is the +axisZ face.
const int Box3::facesLookUp[6][4] = {
    {1, 5, 7, 3}, {5, 4, 6, 7}, {4, 0, 2, 6}, {0, 1, 3, 2}, {3, 7, 6, 2}, {0, 4, 5, 1}};

Box3::Box3()
    : extent(1.0, 1.0, 1.0), axisX(1.0, 0.0, 0.0), axisY(0.0, 1.0, 0.0), axisZ(0.0, 0.0, 1.0)
{
    SetCorners();
}

Box3::Box3(const Vector3& c, const Vector3& e)
    : center(c), extent(e), axisX(1.0, 0.0, 0.0), axisY(0.0, 1.0, 0.0), axisZ(0.0, 0.0, 1.0)
{
    SetCorners();
}

Box3::Box3(const Vector3& c, const Vector3& e, const Vector3& ax, const Vector3& ay, const Vector3&)
    : center(c), extent(e), axisX(ax), axisY(ay)
{
    // The third axis is rebuilt so that the frame is orthonormal with the
    // given first axis.
    axisZ = axisX.Cross(axisY);
    // Drops the part of the second axis that lies along the first: (1,0,0) with (1,1,0) leaves
    // (0,1,0).
    axisY = axisZ.Cross(axisX);
    SetCorners();
}

void Box3::SetCenter(const Vector3& c)
{
    center = c;
    SetCorners();
}

void Box3::SetExtent(const Vector3& e)
{
    extent = e;
    SetCorners();
}

bool Box3::IsPointInside(const Vector3& p) const
{
    const Vector3 d = p - center;
    return std::fabs(d.Dot(axisX)) < extent.x && std::fabs(d.Dot(axisY)) < extent.y &&
           std::fabs(d.Dot(axisZ)) < extent.z;
}

bool Box3::IsEmpty() const
{
    return extent.Length() < Math::EPSILON_VALUE;
}

void Box3::SetCorners()
{
    // The corners scale the axes by the extent, so the axes must be unit length first. Corners set
    // through SetCorner are overwritten here.
    axisX.Normalize();
    axisY.Normalize();
    axisZ.Normalize();
    for (int i = 0; i < 8; ++i) {
        const double sx = (i & 4) ? 1.0 : -1.0;
        const double sy = (i & 2) ? 1.0 : -1.0;
        const double sz = (i & 1) ? 1.0 : -1.0;
        corners[i] = center + axisX * (sx * extent.x) + axisY * (sy * extent.y) + axisZ * (sz * extent.z);
    }
}

void Plane3D::Set3Points(const Vector3& a, const Vector3& b, const Vector3& c)
{
    normal = (a - b).Cross(c - b);
    normal.Normalize();
    point = b;
    normalLength = 1.0;
}

void Plane3D::SetNormalAndPoint(const Vector3& n, const Vector3& p)
{
    normal = n;
    normal.Normalize();
    normalLength = normal.Length();
    point = p;
}

} // namespace Orbwell
