#include "kzr/KzrMath.h"

#include <algorithm>
#include <cmath>

const KZRMVector3d KZRMVector3d::kXAxis(1.0, 0.0, 0.0);
const KZRMVector3d KZRMVector3d::kYAxis(0.0, 1.0, 0.0);
const KZRMVector3d KZRMVector3d::kZAxis(0.0, 0.0, 1.0);
const KZRMPoint3d KZRMPoint3d::kOrigin(0.0, 0.0, 0.0);
const KZRMMatrix3d KZRMMatrix3d::kIdentity;

KZRMVector3d KZRMVector3d::crossProduct(const KZRMVector3d& o) const
{
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
}

double KZRMVector3d::length() const
{
    return std::sqrt(lengthSqrd());
}

KZRMVector3d& KZRMVector3d::normalize()
{
    const double l = length();
    if (l > 0.0) {
        x /= l;
        y /= l;
        z /= l;
    }
    return *this;
}

KZRMVector3d& KZRMVector3d::transformBy(const KZRMMatrix3d& m)
{
    const KZRMVector3d v = *this;
    for (int j = 0; j < 3; ++j)
        (*this)[j] = v.x * m(0, j) + v.y * m(1, j) + v.z * m(2, j);
    return *this;
}

KZRMPoint3d& KZRMPoint3d::transformBy(const KZRMMatrix3d& m)
{
    const KZRMPoint3d p = *this;
    for (int j = 0; j < 3; ++j)
        (*this)[j] = p.x * m(0, j) + p.y * m(1, j) + p.z * m(2, j) + m(3, j);
    return *this;
}

KZRMMatrix3d::KZRMMatrix3d()
{
    setToIdentity();
}

KZRMMatrix3d& KZRMMatrix3d::setToIdentity()
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
    return *this;
}

KZRMMatrix3d& KZRMMatrix3d::setToTranslation(const KZRMVector3d& t)
{
    setToIdentity();
    return setTranslation(t);
}

KZRMMatrix3d& KZRMMatrix3d::setTranslation(const KZRMVector3d& t)
{
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
    return *this;
}

KZRMMatrix3d& KZRMMatrix3d::setCoordSystem(const KZRMPoint3d& origin, const KZRMVector3d& xAxis,
                                           const KZRMVector3d& yAxis, const KZRMVector3d& zAxis)
{
    const KZRMVector3d rows[3] = {xAxis, yAxis, zAxis};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = rows[i][j];
    for (int j = 0; j < 3; ++j)
        m[3][j] = origin[j];
    return *this;
}

double KZRMMatrix3d::det() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

KZRMMatrix3d KZRMMatrix3d::inverse(bool* ok) const
{
    const double d = det();
    // Relative to the size of the entries, so that scaled frames invert.
    double scale = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            scale = std::max(scale, std::fabs(m[i][j]));
    if (!(std::fabs(d) > 1e-14 * scale * scale * scale)) {
        if (ok)
            *ok = false;
        return *this;
    }
    KZRMMatrix3d r;
    // Adjugate over the determinant: the inverse of the linear part.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, e = (i + 2) % 3;
            r.m[i][j] = (m[a][c] * m[b][e] - m[a][e] * m[b][c]) / d;
        }
    // The translation maps back to the origin: -t * L^-1.
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(m[3][0] * r.m[0][j] + m[3][1] * r.m[1][j] + m[3][2] * r.m[2][j]);
    if (ok)
        *ok = true;
    return r;
}

double KZRMMatrix3d::maxDifference(const KZRMMatrix3d& o) const
{
    double d = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            d = std::max(d, std::fabs(m[i][j] - o.m[i][j]));
    return d;
}

KZRMMatrix3d KZRMMatrix3d::operator*(const KZRMMatrix3d& o) const
{
    KZRMMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = i == 3 ? o.m[3][j] : 0.0;
            for (int k = 0; k < 3; ++k)
                s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}
