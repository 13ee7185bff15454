/*
 * Works out lengths, angles and 4x4 transforms in double arithmetic. The matrix builders start
 * from the identity and fill in the entries they need, rotation is then composed from translation
 * and the product, and apply turns a matrix into new coordinates. Nothing here reports an error:
 * degenerate input gets a fixed answer, such as a zero vector, a zero angle or the identity, so a
 * caller that must tell the cases apart has to test its input first.
 */
#include "KtGe.h"

#include <cmath>

KtGeTol KtGeContext::gTol;
const KtGeVector3d KtGeVector3d::kXAxis(1, 0, 0);
const KtGeVector3d KtGeVector3d::kYAxis(0, 1, 0);
const KtGeVector3d KtGeVector3d::kZAxis(0, 0, 1);
const KtGePoint3d KtGePoint3d::kOrigin(0, 0, 0);

double KtGeVector3d::length() const { return std::sqrt(x * x + y * y + z * z); }

KtGeVector3d KtGeVector3d::normal(const KtGeTol& tol) const
{
    double len = length();
    // Written as a negated greater-than so that a NaN length also takes this branch; a plain
    // less-or-equal test would let it through to the division.
    if (!(len > tol.equalVector))
        return {};
    return {x / len, y / len, z / len};
}

double KtGeVector3d::angleTo(const KtGeVector3d& v) const
{
    double a = length(), b = v.length();
    if (a == 0 || b == 0)
        return 0;
    double c = dotProduct(v) / (a * b);
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN. The
    // result is in radians from 0 to pi and carries no sign, so it does not tell which way v is
    // turned.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return std::acos(c);
}

KtGeMatrix3d::KtGeMatrix3d()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            entry[r][c] = r == c ? 1.0 : 0.0;
}

KtGeMatrix3d KtGeMatrix3d::translation(const KtGeVector3d& v)
{
    KtGeMatrix3d m;
    m.entry[0][3] = v.x;
    m.entry[1][3] = v.y;
    m.entry[2][3] = v.z;
    return m;
}

KtGeMatrix3d KtGeMatrix3d::scaling(double s, const KtGePoint3d& c)
{
    KtGeMatrix3d m;
    for (int i = 0; i < 3; ++i)
        m.entry[i][i] = s;
    // This offset keeps c fixed: with s = 2 and c.x = 3 it is 3 - 6 = -3, so x = 3 maps to 2 * 3 -
    // 3 = 3.
    m.entry[0][3] = c.x - s * c.x;
    m.entry[1][3] = c.y - s * c.y;
    m.entry[2][3] = c.z - s * c.z;
    return m;
}

KtGeMatrix3d KtGeMatrix3d::rotation(double angle, const KtGeVector3d& axis, const KtGePoint3d& c)
{
    KtGeVector3d n = axis.normal();
    double co = std::cos(angle), si = std::sin(angle), t = 1 - co;
    KtGeMatrix3d r;
    r.entry[0][0] = t * n.x * n.x + co;
    r.entry[0][1] = t * n.x * n.y - si * n.z;
    r.entry[0][2] = t * n.x * n.z + si * n.y;
    r.entry[1][0] = t * n.x * n.y + si * n.z;
    r.entry[1][1] = t * n.y * n.y + co;
    r.entry[1][2] = t * n.y * n.z - si * n.x;
    r.entry[2][0] = t * n.x * n.z - si * n.y;
    r.entry[2][1] = t * n.y * n.z + si * n.x;
    r.entry[2][2] = t * n.z * n.z + co;
    // The rightmost factor acts first: the centre is moved to the origin, the turn is made there,
    // and the centre is moved back.
    return translation(c - KtGePoint3d::kOrigin) * r * translation(KtGePoint3d::kOrigin - c);
}

KtGeMatrix3d KtGeMatrix3d::operator*(const KtGeMatrix3d& m) const
{
    // Collected in a separate matrix because both operands are still being read. With column
    // vectors, a * b applies b first and then a.
    KtGeMatrix3d out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += entry[r][k] * m.entry[k][c];
            out.entry[r][c] = s;
        }
    return out;
}

KtGeMatrix3d KtGeMatrix3d::inverse() const
{
    const double(*a)[4] = entry;
    // Only the upper 3x3 block enters the determinant; the bottom row is never read and is taken
    // to be 0 0 0 1. The zero test below is exact, so a nearly singular matrix is still inverted,
    // with large entries.
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                 a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    KtGeMatrix3d inv;
    if (det == 0 || !std::isfinite(det))
        return inv;
    double l[3][3];
    l[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    l[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    l[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    l[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    l[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    l[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    l[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    l[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    l[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inv.entry[r][c] = l[r][c];
        // The inverse offset is the old one run through the inverted block and negated. For x' =
        // 2x - 3 the block gives 0.5 and the offset -(0.5 * -3) = 1.5, so x = 0.5x' + 1.5.
        inv.entry[r][3] = -(l[r][0] * a[0][3] + l[r][1] * a[1][3] + l[r][2] * a[2][3]);
    }
    return inv;
}

KtGePoint3d KtGeMatrix3d::apply(const KtGePoint3d& p) const
{
    return {entry[0][0] * p.x + entry[0][1] * p.y + entry[0][2] * p.z + entry[0][3],
            entry[1][0] * p.x + entry[1][1] * p.y + entry[1][2] * p.z + entry[1][3],
            entry[2][0] * p.x + entry[2][1] * p.y + entry[2][2] * p.z + entry[2][3]};
}

KtGeVector3d KtGeMatrix3d::apply(const KtGeVector3d& v) const
{
    // The last column is left out, so directions and differences turn and scale but do not shift.
    return {entry[0][0] * v.x + entry[0][1] * v.y + entry[0][2] * v.z,
            entry[1][0] * v.x + entry[1][1] * v.y + entry[1][2] * v.z,
            entry[2][0] * v.x + entry[2][1] * v.y + entry[2][2] * v.z};
}

bool KtGeMatrix3d::isEqualTo(const KtGeMatrix3d& m, double tol) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(entry[r][c] - m.entry[r][c]) > tol)
                return false;
    return true;
}
