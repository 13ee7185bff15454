// The small linear transform (scale, rotation, shear) kept with every stamp.
#pragma once

#include "pixelforge_export.h"

// Holds four floats row by row and edits them in place. preMultiply and postMultiply go through
// product, which builds its result in a separate matrix, so this object can be an operand and the
// destination at once.
struct PIXELFORGE_API Matrix2D {
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;

    void setIdentity()
    {
        m00 = m11 = 1;
        m01 = m10 = 0;
    }
    void setScale(float a, float b)
    {
        m00 = a;
        m11 = b;
        m01 = m10 = 0;
    }
    // Row i: two consecutive floats.
    float* operator[](int i) { return i == 0 ? &m00 : &m10; }
    // Any index other than 0 gives the second row.
    const float* operator[](int i) const { return i == 0 ? &m00 : &m10; }
    bool isIdentity() const { return m00 == 1 && m11 == 1 && m01 == 0 && m10 == 0; }
    // A zero determinant returns false and leaves the matrix as it was. A scale of 2 and 4 has
    // determinant 8 and becomes 0.5 and 0.25.
    bool invert()
    {
        const float d = m00 * m11 - m10 * m01;
        if (d == 0)
            return false;
        const float r = 1.0f / d;
        const float a = m00, b = m01, c = m10, e = m11;
        m00 = e * r;
        m11 = a * r;
        m01 = b * -r;
        m10 = c * -r;
        return true;
    }
    // this = o x this
    void preMultiply(const Matrix2D& o) { *this = product(o, *this); }
    // this = this x o
    void postMultiply(const Matrix2D& o) { *this = product(*this, o); }
    // Gives the same result as preMultiply with the diagonal matrix of a and b.
    void scaleRows(float a, float b)
    {
        m00 *= a;
        m01 *= a;
        m10 *= b;
        m11 *= b;
    }

    static Matrix2D product(const Matrix2D& l, const Matrix2D& r)
    {
        Matrix2D p;
        p.m00 = l.m00 * r.m00 + l.m01 * r.m10;
        p.m01 = l.m00 * r.m01 + l.m01 * r.m11;
        p.m10 = l.m10 * r.m00 + l.m11 * r.m10;
        p.m11 = l.m10 * r.m01 + l.m11 * r.m11;
        return p;
    }
};
