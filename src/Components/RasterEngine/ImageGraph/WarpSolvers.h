// Quadrilaterals and the solvers that map a point of a warped quadrilateral
// back to unit coordinates of the source square; bilinear blending of
// two-by-two neighbourhoods with 8-bit fractions; a polynomial profile.
#pragma once

#include <cstdint>

#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

// Four corners p0..p3; from a rectangle (x, y, w, h): p0 = (x, y),
// p1 = (x, y + h), p2 = (x + w, y + h), p3 = (x + w, y).
struct PIXELFORGE_API Rect8f {
    float p[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    Rect8f() = default;
    explicit Rect8f(const ilTile& t);
    Rect8f(float x, float y, float w, float h);
    bool operator==(const Rect8f& o) const;
    bool operator!=(const Rect8f& o) const { return !(*this == o); }
    float x(int i) const { return p[2 * i]; }
    float y(int i) const { return p[2 * i + 1]; }

    Rect8f GetBounds() const;
    ilTile GetBoundsTile() const;
    void GetCenter(float& cx, float& cy) const;
    void GetSides(float& w, float& h) const;
    // About the origin, not the centre.
    void Rotate(float degrees);
    void Scale(float sx, float sy);
    void Translate(float dx, float dy);
    bool isAffine() const;
    void clear();
};

class PIXELFORGE_API QuadSolver {
public:
    QuadSolver(float uScale, float vScale, double uBias, double vBias, const Rect8f& quad);
    QuadSolver(const QuadSolver&) = default;
    QuadSolver& operator=(const QuadSolver&) = default;
    virtual ~QuadSolver();
    // The point in x, y; on success u in x and v in y, in 0..1 for points
    // inside the quadrilateral.
    virtual bool getUnitUVForXY(float& x, float& y) = 0;
    // As above, then shaped by the bias and scaled to source pixels.
    bool getUVForXY(float& x, float& y);
    void applyBias(float& u, float& v) const;
    static bool equivalent(double a, double b) { return (a - b < 0 ? b - a : a - b) < 0.0001; }

protected:
    float m_uScale, m_vScale;
    Rect8f m_quad;
    double m_uBias, m_vBias;
};

// The bilinear map of the unit square onto the four corners, inverted. The
// root is the one with (u, v) in the unit square when there is one; results
// that are not finite are refused.
class PIXELFORGE_API CornerWarpSolver : public QuadSolver {
public:
    CornerWarpSolver(float uScale, float vScale, double uBias, double vBias, const Rect8f& quad);
    bool getUnitUVForXY(float& x, float& y) override;

private:
    double m_c[8];  // A = p0, B = p3, C = p2, D = p1
};

// The projective map of the unit square onto the four corners, inverted.
class PIXELFORGE_API PerspectiveWarpSolver : public QuadSolver {
public:
    PerspectiveWarpSolver(float uScale, float vScale, double uBias, double vBias, const Rect8f& quad);
    bool getUnitUVForXY(float& x, float& y) override;
    const float* coefficients() const { return m_k; }

private:
    void init();
    float m_k[9];
};

PIXELFORGE_API void BeginInterp();
PIXELFORGE_API void EndInterp();
// fx, fy: the weights of the second column and row in 256ths.
PIXELFORGE_API void BilinearInterp(const unsigned char* row0, const unsigned char* row1, unsigned char fx,
                                   unsigned char fy, unsigned char* out);
PIXELFORGE_API void BilinearInterp(const unsigned int* row0, const unsigned int* row1, unsigned char fx,
                                   unsigned char fy, unsigned int* out);

// c0 + c1 t + ... + c7 t^7.
class PIXELFORGE_API Poly1D : public GenericFunction {
public:
    static GenericFunctionID class_id;

    Poly1D(float c0, float c1, float c2, float c3, float c4, float c5, float c6, float c7);
    explicit Poly1D(const float c[8]);
    void setCoefficients(const float c[8]);
    double operator()(double t) const override { return (*this)(static_cast<float>(t)); }
    float operator()(float t) const override;
    kr::Reference<GenericFunction> copy() const override;
    bool operator==(const GenericFunction& o) const override;
    int degree() const { return m_degree; }
    float coefficient(int i) const { return (i >= 0 && i < 8) ? m_c[i] : 0.f; }

private:
    float m_c[8] = {};
    int32_t m_degree = -1;
};
