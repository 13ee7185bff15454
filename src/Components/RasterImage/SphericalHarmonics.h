// Spherical harmonics for lighting: coefficient containers, the one real
// basis every lighting path shares (sampled tables and their interpolation),
// the projection of a latitude-longitude light image onto it up to order
// 20, and the nine-coefficient irradiance matrices.
#pragma once

#include <cstdint>

#include "Base/Linear/ProjMatrix.h"
#include "RasterImage/Image.h"

namespace krImage {

class EnvironmentMap;

// Coefficient (l, m) is element l (l + 1) + m.
template <class T>
class SphericalHarmonics {
public:
    explicit SphericalHarmonics(int order = 20) : order_(order < 0 ? 0 : order), size_((order_ + 1) * (order_ + 1))
    {
        coeffs_ = new T[size_t(size_)]();
    }
    SphericalHarmonics(const SphericalHarmonics& o) : order_(o.order_), size_(o.size_), coeffs_(new T[size_t(o.size_)])
    {
        for (int i = 0; i < size_; ++i)
            coeffs_[i] = o.coeffs_[i];
    }
    SphericalHarmonics& operator=(const SphericalHarmonics&) = delete;
    ~SphericalHarmonics() { delete[] coeffs_; }
    int order() const { return order_; }
    int size() const { return size_; }
    T& operator[](int i) { return coeffs_[i]; }
    const T& operator[](int i) const { return coeffs_[i]; }
    T& at(int l, int m) { return coeffs_[l * (l + 1) + m]; }
    const T& at(int l, int m) const { return coeffs_[l * (l + 1) + m]; }

private:
    int32_t order_;
    int32_t size_;
    T* coeffs_;
};

template <class T, int N>
struct FixedOrderSphericalHarmonics {
    int32_t order = N;
    int32_t size = (N + 1) * (N + 1);
    T coeffs[(N + 1) * (N + 1)];
    FixedOrderSphericalHarmonics()
    {
        for (T& c : coeffs)
            c = T(0);
    }
};

// The pixel of the spherical-harmonics image (type 9): order-10
// coefficients of three channels, zeroed when its buffer is allocated.
using ShrmPixel = FixedOrderSphericalHarmonics<Double3, 10>;
template <>
struct PixelTraits<ShrmPixel> {
    static constexpr PixelTypeId id = PixelSphericalHarmonics;
};
extern template class PIXELIO_API TypedImage<ShrmPixel>;
using Shrm = TypedImage<ShrmPixel>;

// Three 4 x 4 matrices, red, green and blue: n^T M n is the irradiance for
// a unit normal n = (nx, ny, nz, 1).
struct PIXELIO_API Irradiance {
    krLinear::ProjMatrix red{0.0}, green{0.0}, blue{0.0};
    void clear() { red = green = blue = krLinear::ProjMatrix(0.0); }
};

// The nine coefficients of orders 0 to 2 (L00, L1-1, L10, L11, L2-2, L2-1,
// L20, L21, L22).
class PIXELIO_API IrradianceAlg {
public:
    IrradianceAlg();
    // Adds the light of every pixel of the map's image (FloatPixel4<half>
    // or FloatPixel3<float>; other types add nothing).
    void accumulate(const EnvironmentMap& map);
    void getCoefficients(Float3* out) const;
    void getIrradiance(Irradiance& out) const;

private:
    // One light sample: colour (already weighted) from direction d.
    void add(const Float3& colour, float dx, float dy, float dz);
    void getMatrices(krLinear::ProjMatrix& r, krLinear::ProjMatrix& g, krLinear::ProjMatrix& b) const;
    Float3 coeffs_[9];
};

// Builds the sampled tables on the first call.
PIXELIO_API void initSphericalHarmonicTables();
// Y(l, m) at a fractional table position: thetaPos = theta / pi * 100,
// phiPos = phi / (2 pi) * 200, below 99 and 199.
PIXELIO_API double evalSphericalHarmonic(int l, int m, double thetaPos, double phiPos);
// The polar part S(l, |m|) at polar sample k (0..99) as the tables hold it;
// 0 outside them. Builds the tables on the first call.
PIXELIO_API double sphericalHarmonicPolar(int l, int am, int k);
// Projects a latitude-longitude image of at most 100 rows onto the basis
// up to the container's order (at most 20); false (nothing written) for a
// taller image or a larger order.
PIXELIO_API bool computeLightCoeffs(const TypedImage<Float3>& image, SphericalHarmonics<Double3>& sh);

}  // namespace krImage
