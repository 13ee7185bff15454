/*
 * Keeps points and vectors as separate types so that overloads choose the right arithmetic: two
 * points subtract to a vector, a point moves by a vector, and a matrix translates points but not
 * vectors. The operations return new values and leave their operands alone. A matrix is indexed
 * entry[row][column], with its translation in the last column. The default tolerance is the one
 * piece of shared state that can be changed.
 */
#pragma once
// Geometry values of the CAD host: points, vectors and 4x4 matrices acting on
// column vectors (p' = M * p).
#include "ktdb_export.h"

struct KTDB_API KtGeTol {
    double equalPoint = 1e-10;
    double equalVector = 1e-12;
};

struct KTDB_API KtGeContext {
    // Read afresh at each call of normal() that passes no tolerance, the one inside
    // KtGeMatrix3d::rotation included, so changing it affects those calls across the program.
    static KtGeTol gTol;
};

struct KTDB_API KtGeVector3d {
    double x = 0, y = 0, z = 0;
    KtGeVector3d() = default;
    KtGeVector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const KtGeVector3d kXAxis, kYAxis, kZAxis;
    double length() const;
    // The unit vector; the zero vector when shorter than the tolerance.
    KtGeVector3d normal(const KtGeTol& tol = KtGeContext::gTol) const;
    double dotProduct(const KtGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    // Unsigned angle in radians, from 0 to pi; 0 when either vector has zero length.
    double angleTo(const KtGeVector3d& v) const;
    KtGeVector3d operator+(const KtGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KtGeVector3d operator-(const KtGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    KtGeVector3d operator-() const { return {-x, -y, -z}; }
    KtGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    KtGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    // Exact comparison with no tolerance: values that went through different arithmetic may differ
    // in the last bit and compare unequal.
    bool operator==(const KtGeVector3d& v) const { return x == v.x && y == v.y && z == v.z; }
};

struct KTDB_API KtGePoint3d {
    double x = 0, y = 0, z = 0;
    KtGePoint3d() = default;
    KtGePoint3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const KtGePoint3d kOrigin;
    KtGePoint3d operator+(const KtGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KtGePoint3d operator-(const KtGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    KtGeVector3d operator-(const KtGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    bool operator==(const KtGePoint3d& p) const { return x == p.x && y == p.y && z == p.z; }
};

struct KTDB_API KtGePoint2d {
    double x = 0, y = 0;
};

class KTDB_API KtGeMatrix3d {
public:
    double entry[4][4];
    KtGeMatrix3d();  // identity
    static KtGeMatrix3d translation(const KtGeVector3d& v);
    static KtGeMatrix3d scaling(double s, const KtGePoint3d& center = KtGePoint3d::kOrigin);
    // The angle is in radians, counterclockwise when looking from the tip of the axis back towards
    // the centre. The axis may have any length above the default vector tolerance, since it is
    // normalised first.
    static KtGeMatrix3d rotation(double angle, const KtGeVector3d& axis,
                                 const KtGePoint3d& center = KtGePoint3d::kOrigin);
    KtGeMatrix3d operator*(const KtGeMatrix3d& m) const;
    // The inverse of an affine matrix; the identity when it is singular.
    KtGeMatrix3d inverse() const;
    KtGePoint3d apply(const KtGePoint3d& p) const;
    KtGeVector3d apply(const KtGeVector3d& v) const;
    bool isEqualTo(const KtGeMatrix3d& m, double tol = 1e-12) const;
};

// A plane through a point with a normal.
struct KTDB_API KtGePlane {
    KtGePoint3d origin;
    // Kept as given and not normalised, so a plane built from a longer vector holds that longer
    // vector.
    KtGeVector3d normal{0, 0, 1};
    KtGePlane() = default;
    KtGePlane(const KtGePoint3d& p, const KtGeVector3d& n) : origin(p), normal(n) {}
};
