// Value types of the view navigation: vectors, quaternions, boxes, planes and
// the small maths they need. Every real is a double; floats appear only in the
// array conversions that feed a renderer.
#pragma once

#include "orbwellnav_export.h"

#include <cmath>

namespace Orbwell {

class ORBWELLNAV_API Math {
public:
    static constexpr double PI = 3.141592653589793;
    static constexpr double DEG_TO_RAD = 0.017453292519943295;
    static constexpr double RAD_TO_DEG = 57.29577951308232;
    // The single-precision machine epsilon: the library's one tolerance.
    static constexpr double EPSILON_VALUE = 1.1920928955078125e-07;
    static constexpr double MAX_VALUE = 1.7976931348623157e+308;

    Math& operator=(const Math&) { return *this; }

    static double GaussianSample(double x, double mean, double sigma);
    static double GaussianSampleUnit(double x, double mean, double sigma);
    static double Clamp(double v, double lo, double hi);
    static double LinearClamp(double v, double lo, double hi);
    static double EaseClamp(double v, double lo, double hi);
    static double LinearInterp(double t, double a, double b);
    static double Min(double a, double b) { return a < b ? a : b; }
    static double Max(double a, double b) { return a > b ? a : b; }
};

class ORBWELLNAV_API Vector2 {
public:
    double x = 0.0, y = 0.0;

    Vector2() = default;
    explicit Vector2(double s) : x(s), y(s) {}
    Vector2(double x_, double y_) : x(x_), y(y_) {}
    explicit Vector2(const double* a) : x(a[0]), y(a[1]) {}

    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator*(double s) const { return Vector2(x * s, y * s); }
    Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
    Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
    Vector2& operator*=(double s) { x *= s; y *= s; return *this; }
    double& operator[](int i) { return i == 0 ? x : y; }
    double operator[](int i) const { return i == 0 ? x : y; }
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }

    void ToArray(double* out) const { out[0] = x; out[1] = y; }
    void ToArray(float* out) const { out[0] = float(x); out[1] = float(y); }
    double Length() const { return std::sqrt(x * x + y * y); }
    double Magnitude() const { return Length(); }
    Vector2& Normalize();
};

class ORBWELLNAV_API Vector3 {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    static const Vector3 Zero;

    Vector3() = default;
    explicit Vector3(double s) : x(s), y(s), z(s) {}
    Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3(const double* a) : x(a[0]), y(a[1]), z(a[2]) {}
    explicit Vector3(const float* a) : x(a[0]), y(a[1]), z(a[2]) {}

    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator*(double s) const { return Vector3(x * s, y * s, z * s); }
    Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    void ToArray(double* out) const { out[0] = x; out[1] = y; out[2] = z; }
    void ToArray(float* out) const { out[0] = float(x); out[1] = float(y); out[2] = float(z); }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    double LengthSquared() const { return x * x + y * y + z * z; }
    double Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    Vector3 Cross(const Vector3& v) const
    {
        return Vector3(y * v.z - v.y * z, z * v.x - x * v.z, v.y * x - y * v.x);
    }
    Vector3& Normalize();
    Vector3& preventCollapse();
    // Signed angle (radians) from this vector to `other` about `reference`;
    // normalises this vector in place.
    double FindAngleWith(Vector3 other, Vector3 reference);
};

// A rotation (w, x, y, z), w the scalar part. Rotate multiplies by the
// transpose of ToMatrix: a quaternion built from (axis, a) turns a vector by
// -a about the axis.
class ORBWELLNAV_API Quaternion {
public:
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

    Quaternion() = default;
    Quaternion(double w_, double x_, double y_, double z_) : w(w_), x(x_), y(y_), z(z_) {}
    Quaternion(const Vector3& axis, double angle)
    {
        const double s = std::sin(angle * 0.5);
        w = std::cos(angle * 0.5);
        x = axis.x * s;
        y = axis.y * s;
        z = axis.z * s;
    }

    // Row by row.
    void ToMatrix(double m[9]) const;
    Vector3 Rotate(const Vector3& v) const
    {
        // The transpose of ToMatrix times v, written as v - w*t + q x t with
        // t = 2 (q x v): the same polynomial in fewer products.
        double tx = y * v.z - z * v.y;
        double ty = z * v.x - x * v.z;
        double tz = x * v.y - y * v.x;
        tx += tx;
        ty += ty;
        tz += tz;
        return Vector3(v.x - w * tx + (y * tz - z * ty), v.y - w * ty + (z * tx - x * tz),
                       v.z - w * tz + (x * ty - y * tx));
    }

    double Length() const { return std::sqrt(w * w + x * x + y * y + z * z); }
    // Unit length when longer than 1e-05, else all zero; answers the old length.
    double Normalize();
    double Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    Quaternion operator+(const Quaternion& q) const { return Quaternion(w + q.w, x + q.x, y + q.y, z + q.z); }
    Quaternion operator*(double s) const { return Quaternion(w * s, x * s, y * s, z * s); }
    Quaternion operator-() const { return Quaternion(-w, -x, -y, -z); }
    // Hamilton product this (x) q.
    Quaternion Multiply(const Quaternion& q) const
    {
        return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z,
                          w * q.x + x * q.w + y * q.z - z * q.y,
                          w * q.y - x * q.z + y * q.w + z * q.x,
                          w * q.z + x * q.y - y * q.x + z * q.w);
    }
    Quaternion Inverse() const;

    // From a rotation matrix given row by row.
    static Quaternion FromMatrix(const double m[9])
    {
        const double t = m[0] + m[4] + m[8];
        if (t > 0.0) {
            const double s = std::sqrt(t + 1.0);
            const double inv = 0.5 / s;
            return Quaternion(s * 0.5, (m[7] - m[5]) * inv, (m[2] - m[6]) * inv, (m[3] - m[1]) * inv);
        }
        // The largest diagonal element leads; the others follow in the
        // order x, y, z, x.
        if (m[0] < m[4] ? m[8] > m[4] : m[8] > m[0]) {
            const double s = std::sqrt(m[8] - m[0] - m[4] + 1.0);
            const double inv = 0.5 / s;
            return Quaternion((m[3] - m[1]) * inv, (m[6] + m[2]) * inv, (m[7] + m[5]) * inv, s * 0.5);
        }
        if (m[0] < m[4]) {
            const double s = std::sqrt(m[4] - m[8] - m[0] + 1.0);
            const double inv = 0.5 / s;
            return Quaternion((m[2] - m[6]) * inv, (m[1] + m[3]) * inv, s * 0.5, (m[5] + m[7]) * inv);
        }
        const double s = std::sqrt(m[0] - m[4] - m[8] + 1.0);
        const double inv = 0.5 / s;
        return Quaternion((m[7] - m[5]) * inv, s * 0.5, (m[3] + m[1]) * inv, (m[6] + m[2]) * inv);
    }
    static Quaternion Slerp(double t, const Quaternion& q0, const Quaternion& q1)
    {
        double c = q0.Dot(q1);
        c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
        // The shorter way round: q1 and the cosine change sign together.
        const double sign = c < 0.0 ? -1.0 : 1.0;
        c *= sign;
        const double theta = std::acos(c);
        double a, b;
        if (theta < 1e-05) {
            a = 1.0 - t;
            b = t;
        } else {
            // sin((1-t)θ) = sin θ cos tθ - cos θ sin tθ, with cos θ = c and
            // sin θ from (1-c)(1+c), which loses nothing near c = 1: one
            // sine-cosine pair instead of three sines.
            const double sinTheta = std::sqrt((1.0 - c) * (1.0 + c));
            const double st = std::sin(t * theta), ct = std::cos(t * theta);
            b = st / sinTheta;
            a = ct - c * b;
        }
        b *= sign;
        return Quaternion(a * q0.w + b * q1.w, a * q0.x + b * q1.x, a * q0.y + b * q1.y, a * q0.z + b * q1.z);
    }
    // Carries a onto the direction of c (through Rotate).
    static Quaternion FromTwoVectors(const Vector3& a, const Vector3& c);
};

class ORBWELLNAV_API Box2 {
public:
    Vector2 center;
    Vector2 halfSize;

    Box2() = default;
    Box2(const Vector2& c, const Vector2& h) : center(c), halfSize(h) {}

    Vector2 Min() const { return center - halfSize; }
    Vector2 Max() const { return center + halfSize; }
    // Closed at the minimum, open at the maximum.
    bool IsPointInside(const Vector2& p) const;
    bool GetLocalCoords(const Vector2& p, Vector2& out) const;
    void ToArray(float* out) const;
    void ToArray(float* out, float depth) const;
};

// An oriented box: centre, half lengths along three unit axes and the eight
// corners derived from them (corner i: +axisX when bit 2 is set, +axisY for
// bit 1, +axisZ for bit 0).
class ORBWELLNAV_API Box3 {
public:
    Vector3 center;
    Vector3 extent;
    Vector3 axisX, axisY, axisZ;
    Vector3 corners[8];

    Box3();
    Box3(const Vector3& c, const Vector3& e);
    Box3(const Vector3& c, const Vector3& e, const Vector3& ax, const Vector3& ay, const Vector3& az);

    const Vector3& GetCenter() const { return center; }
    const Vector3& GetExtent() const { return extent; }
    void SetCenter(const Vector3& c);
    void SetExtent(const Vector3& e);
    const Vector3& GetCorner(int i) const { return corners[i]; }
    void SetCorner(int i, const Vector3& v) { corners[i] = v; }
    const Vector3& GetCornerByFaceID(int face, int i) const { return corners[facesLookUp[face][i]]; }
    bool IsPointInside(const Vector3& p) const;
    bool IsEmpty() const;
private:
    void SetCorners();
    static const int facesLookUp[6][4];
};

class ORBWELLNAV_API Plane3D {
public:
    Vector3 normal;
    Vector3 point;
    double normalLength = 0.0;

    Plane3D() = default;
    Plane3D(const Vector3& a, const Vector3& b, const Vector3& c) { Set3Points(a, b, c); }

    void Set3Points(const Vector3& a, const Vector3& b, const Vector3& c);
    void SetNormalAndPoint(const Vector3& n, const Vector3& p);
    double Distance(const Vector3& q) const { return (q - point).Dot(normal); }
};

} // namespace Orbwell
