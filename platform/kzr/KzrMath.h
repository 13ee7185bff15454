// Small 3D value types of the solver library.
//
// Row vectors, as in the base library's affine matrix: a point maps as
// p' = p * M, rows 0..2 of M are the images of the axes and row 3 is the
// translation. A * B applies A first; transformBy post-multiplies.
#pragma once

#include "kzr_export.h"

class KZRMMatrix3d;

class KZR_API KZRMVector3d {
public:
    KZRMVector3d() = default;
    KZRMVector3d(double x, double y, double z) : x(x), y(y), z(z) {}

    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    double dotProduct(const KZRMVector3d& o) const { return x * o.x + y * o.y + z * o.z; }
    KZRMVector3d crossProduct(const KZRMVector3d& o) const;
    double lengthSqrd() const { return dotProduct(*this); }
    double length() const;
    // A zero vector stays zero.
    KZRMVector3d& normalize();
    KZRMVector3d normal() const { return KZRMVector3d(*this).normalize(); }
    // The linear part only: vectors do not translate.
    KZRMVector3d& transformBy(const KZRMMatrix3d& m);

    KZRMVector3d operator+(const KZRMVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    KZRMVector3d operator-(const KZRMVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    KZRMVector3d operator-() const { return {-x, -y, -z}; }
    KZRMVector3d operator*(double s) const { return {x * s, y * s, z * s}; }

    static const KZRMVector3d kXAxis;
    static const KZRMVector3d kYAxis;
    static const KZRMVector3d kZAxis;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class KZR_API KZRMPoint3d {
public:
    KZRMPoint3d() = default;
    KZRMPoint3d(double x, double y, double z) : x(x), y(y), z(z) {}

    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    KZRMPoint3d& transformBy(const KZRMMatrix3d& m);
    double distanceTo(const KZRMPoint3d& o) const { return (*this - o).length(); }
    KZRMVector3d asVector() const { return {x, y, z}; }

    KZRMVector3d operator-(const KZRMPoint3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    KZRMPoint3d operator+(const KZRMVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KZRMPoint3d operator-(const KZRMVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }

    static const KZRMPoint3d kOrigin;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class KZR_API KZRMMatrix3d {
public:
    // The identity.
    KZRMMatrix3d();

    double operator()(int row, int col) const { return m[row][col]; }
    double& operator()(int row, int col) { return m[row][col]; }

    KZRMMatrix3d& setToIdentity();
    // Identity linear part with the given translation.
    KZRMMatrix3d& setToTranslation(const KZRMVector3d& t);
    // The translation that takes the origin to p.
    KZRMMatrix3d& setToTranslation(const KZRMPoint3d& p) { return setToTranslation(p.asVector()); }
    // Replaces the translation, keeps the linear part.
    KZRMMatrix3d& setTranslation(const KZRMVector3d& t);
    KZRMVector3d translation() const { return {m[3][0], m[3][1], m[3][2]}; }
    // Local to world: the axes become rows 0..2, the origin row 3.
    KZRMMatrix3d& setCoordSystem(const KZRMPoint3d& origin, const KZRMVector3d& xAxis,
                                 const KZRMVector3d& yAxis, const KZRMVector3d& zAxis);
    KZRMVector3d row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }

    double det() const;
    // A singular matrix comes back unchanged and ok, when given, is false.
    KZRMMatrix3d inverse(bool* ok = nullptr) const;
    // Largest absolute difference of the twelve entries.
    double maxDifference(const KZRMMatrix3d& o) const;

    // this * o: this matrix's transform first.
    KZRMMatrix3d operator*(const KZRMMatrix3d& o) const;
    KZRMMatrix3d& postMultBy(const KZRMMatrix3d& o) { return *this = *this * o; }

    static const KZRMMatrix3d kIdentity;

private:
    double m[4][3];
};

// A line through a point with a direction (not normalised).
class KZR_API KZRMLine3d {
public:
    KZRMLine3d() : mDir(KZRMVector3d::kZAxis) {}
    KZRMLine3d(const KZRMPoint3d& p, const KZRMVector3d& dir) : mPoint(p), mDir(dir) {}
    KZRMLine3d(const KZRMPoint3d& from, const KZRMPoint3d& to) : mPoint(from), mDir(to - from) {}

    const KZRMPoint3d& pointOnLine() const { return mPoint; }
    const KZRMVector3d& direction() const { return mDir; }

private:
    KZRMPoint3d mPoint;
    KZRMVector3d mDir;
};

// A plane through a point with a unit normal (normalised on construction).
class KZR_API KZRMPlane {
public:
    KZRMPlane() : mNormal(KZRMVector3d::kZAxis) {}
    KZRMPlane(const KZRMPoint3d& p, const KZRMVector3d& normal) : mPoint(p), mNormal(normal.normal()) {}

    const KZRMPoint3d& pointOnPlane() const { return mPoint; }
    const KZRMVector3d& normal() const { return mNormal; }
    // Signed distance along the normal.
    double signedDistanceTo(const KZRMPoint3d& p) const { return (p - mPoint).dotProduct(mNormal); }

private:
    KZRMPoint3d mPoint;
    KZRMVector3d mNormal;
};
