// Reflectance functions and specular maps: a client's BRDF and the order-20
// light coefficients become a spherical-harmonic reflection map (SHRM, 200 x
// 100 pixels of order-10 coefficients over the viewing direction), which is
// evaluated for one viewing direction into a specular map. The rotation of
// the harmonics comes from a text file of precomputed rotation matrices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RasterImage/Image.h"
#include "RasterImage/SphericalHarmonics.h"

namespace krUtil {
class Progress;
}

namespace krImage {

// A dense three-dimensional array of three-channel doubles, zero-filled.
class PIXELIO_API BrdfArray {
public:
    BrdfArray(int n0, int n1, int n2);
    int dim(int i) const { return m_dims[i]; }
    Double3& operator()(int i, int j, int k) { return m_data[index(i, j, k)]; }
    const Double3& operator()(int i, int j, int k) const { return m_data[index(i, j, k)]; }

private:
    size_t index(int i, int j, int k) const
    {
        return (size_t(i) * size_t(m_dims[1]) + size_t(j)) * size_t(m_dims[2]) + size_t(k);
    }
    int32_t m_dims[3];
    std::vector<Double3> m_data;
};

// Sample grid of a reflectance function: incoming polar, outgoing polar,
// azimuth difference (100 x 100 x 200); coefficient arrays are 21 x 21 x 21.
constexpr int kBrdfPolarSamples = 100;
constexpr int kBrdfAzimuthSamples = 200;
constexpr int kBrdfCoeffDim = 21;

class PIXELIO_API ReflectanceFunction {
public:
    ReflectanceFunction() = default;
    ReflectanceFunction(const ReflectanceFunction&) = default;
    ReflectanceFunction& operator=(const ReflectanceFunction&) = default;
    virtual ~ReflectanceFunction();

    // Fills samples (100 x 100 x 200: element [i][j][k] for incoming polar
    // angle i pi/100, outgoing j pi/100, azimuth difference k pi/100) and the
    // per-channel energy the squared coefficients are measured against.
    virtual void sampleBrdf(BrdfArray& samples, Double3& energy) const = 0;

    void setKey(int key) { m_key = key; }
    int getKey() const { return m_key; }
    bool operator<(const ReflectanceFunction& o) const { return m_key < o.m_key; }
    bool operator==(const ReflectanceFunction& o) const { return m_key == o.m_key; }

private:
    int32_t m_key = 0;
    // Carried along by copies; the library gives it no meaning.
    [[maybe_unused]] uint8_t m_flag = 0;
};

// Loads the rotation matrices unless they are loaded. A file that cannot be
// opened, or ends before all 2100 blocks are read, loads nothing (false).
PIXELIO_API bool initializeReflectance(const char* path, krUtil::Progress* progress);
PIXELIO_API void finalizeReflectance();
// R(l, a, b, k) of the loaded matrices; 0 when none are loaded or outside
// them.
PIXELIO_API double reflectanceRotation(int l, int a, int b, int k);

// The BRDF's coefficients up to viewing order `order` (at most 10), all
// lighting orders 0..20. coeffs is 21 x 21 x 21.
PIXELIO_API void computeBrdfCoeffs(const BrdfArray& samples, BrdfArray& coeffs, int order);
// The orders the coefficients need; prints its analysis. lightOrder is
// always 20.
PIXELIO_API void computeOrder(const SphericalHarmonics<Double3>& light, const BrdfArray& brdf, Double3 energy,
                              int& lightOrder, int& brdfOrder);
// Fills the SHRM (resized to 200 x 100) from the light and the BRDF
// coefficients on the thread pool; leaves it untouched when no rotation
// matrices are loaded.
PIXELIO_API void computeReflectionCoeffs(const SphericalHarmonics<Double3>* light, const BrdfArray& brdf,
                                         int lightOrder, int brdfOrder, Shrm& shrm, krUtil::Progress* progress);
// Evaluates the SHRM up to `order` for the viewing direction (a unit
// vector): out is resized to the SHRM's size, negative light is 0. An SHRM
// of another size than 200 x 100 gives an empty map.
PIXELIO_API void computeSpecularMap(const Shrm& shrm, const double view[3], int order, double scale,
                                    TypedImage<Float3>& out);

// New coefficients (the caller deletes them), or null when a channel of the
// function's energy is 0.
PIXELIO_API BrdfArray* computeReflectanceCoeffs(const ReflectanceFunction& function, Double3& energy);
// A new SHRM (the caller deletes it), or null when the function has no
// coefficients.
PIXELIO_API Shrm* computeSHRM(const ReflectanceFunction& function, const SphericalHarmonics<Double3>* light,
                              krUtil::Progress* progress);

// Called at the stages of the construction; does nothing.
PIXELIO_API void checkpoint(const char* label);

}  // namespace krImage
