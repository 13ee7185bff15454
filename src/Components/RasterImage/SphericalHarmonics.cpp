/*
 * Tabulates one real spherical-harmonic basis up to order 20, interpolates it, and projects light
 * images onto it; a separate part gathers nine-coefficient irradiance. Polar and azimuth factors
 * are stored apart, at steps of pi / 100, and a basis value is their product. They are read
 * through one shared pointer that is null until the tables are built, so the public functions that
 * use it build them first. The projection takes a Fourier sum along each image row, then a
 * weighted sum over the rows. The irradiance part needs no tables: it sums weighted pixels and
 * forms matrices on request.
 */
#include "RasterImage/SphericalHarmonics.h"

#include <cmath>
#include <complex>
#include <vector>

#include "RasterImage/EnvironmentMap.h"

namespace krImage {

namespace {

constexpr int kShOrder = 20;
constexpr int kShPolar = 100;
constexpr int kShAzimuth = 200;

struct ShTables {
    double sinTheta[kShPolar], cosTheta[kShPolar];
    // cos(j phi_i) and sin(j phi_i) for j = -20..20.
    double cosM[kShAzimuth][2 * kShOrder + 1], sinM[kShAzimuth][2 * kShOrder + 1];
    // Indexed [l][m][k] for m >= 0, and 0 where m > l. The normalisation and the sign (-1)^m are
    // included; the sqrt(2) of the real basis is not, because the complex projection in
    // computeLightCoeffs reads these values directly.
    double legendre[kShOrder + 1][kShOrder + 1][kShPolar];
};

ShTables* g_shTables = nullptr;

void shBuild(ShTables& t)
{
    const double pi = M_PI;
    for (int k = 0; k < kShPolar; ++k) {
        t.sinTheta[k] = std::sin(k * pi / 100.0);
        t.cosTheta[k] = std::cos(k * pi / 100.0);
    }
    for (int i = 0; i < kShAzimuth; ++i)
        for (int j = -kShOrder; j <= kShOrder; ++j) {
            t.cosM[i][j + kShOrder] = std::cos(j * (i * pi / 100.0));
            t.sinM[i][j + kShOrder] = std::sin(j * (i * pi / 100.0));
        }
    for (int l = 0; l <= kShOrder; ++l)
        for (int m = 0; m <= kShOrder; ++m)
            for (int k = 0; k < kShPolar; ++k)
                t.legendre[l][m][k] = 0;
    for (int k = 0; k < kShPolar; ++k) {
        const double c = t.cosTheta[k], s = t.sinTheta[k];
        for (int m = 0; m <= kShOrder; ++m) {
            double prod = 1;
            for (int i = 1; i <= m; ++i)
                prod *= (2.0 * i - 1) / (2.0 * i);
            // The diagonal term l = m. The product of (2i - 1) / (2i) stands in for a ratio of
            // factorials, which keeps the numbers small. For m = 1 it is 1/2, giving -sqrt(3 / (8
            // pi)) sin(theta).
            const double pmm = ((m & 1) ? -1.0 : 1.0) * std::sqrt((2.0 * m + 1) / (4 * pi) * prod) * std::pow(s, m);
            t.legendre[m][m][k] = pmm;
            if (m + 1 <= kShOrder)
                t.legendre[m + 1][m][k] = std::sqrt(2.0 * m + 3) * c * pmm;
            // Each order is built from the two below it, so l must rise. For l = 2, m = 0 at theta
            // = 0: a = 1.9365, b = 0.57735, and a (0.488603 - b 0.282095) = 0.63078.
            for (int l = m + 2; l <= kShOrder; ++l) {
                const double a = std::sqrt((4.0 * l * l - 1) / (double(l) * l - double(m) * m));
                const double b = std::sqrt((double(l - 1) * (l - 1) - double(m) * m) / (4.0 * (l - 1) * (l - 1) - 1));
                t.legendre[l][m][k] = a * (c * t.legendre[l - 1][m][k] - b * t.legendre[l - 2][m][k]);
            }
        }
    }
}

double shS(int l, int am, int k)
{
    const double p = g_shTables->legendre[l][am][k];
    // The real basis folds +m and -m together, so orders other than 0 carry sqrt(2) to keep unit
    // norm.
    return am == 0 ? p : 1.4142136 * p;
}

double shA(int m, int i)
{
    // Negative m selects the sine of |m| phi, so its column is -m + 20, not m + 20.
    return m >= 0 ? g_shTables->cosM[i][m + kShOrder] : g_shTables->sinM[i][-m + kShOrder];
}

}  // namespace

void initSphericalHarmonicTables()
{
    static bool built = false;
    if (built)
        return;
    built = true;
    static ShTables tables;
    shBuild(tables);
    // Published only once the tables are filled; shS and shA dereference this pointer without a
    // check.
    g_shTables = &tables;
}

double evalSphericalHarmonic(int l, int m, double thetaPos, double phiPos)
{
    initSphericalHarmonicTables();
    if (l < 0 || l > kShOrder || m < -l || m > l)
        return 0.0;
    // Positions outside the tables are brought to their last interval.
    thetaPos = std::fmin(std::fmax(thetaPos, 0.0), 98.9999);
    // The upper limits keep k + 1 and i + 1 inside the tables, at most 99 and 199. A NaN position
    // becomes 0, since fmax returns its other argument.
    phiPos = std::fmin(std::fmax(phiPos, 0.0), 198.9999);
    const int am = m < 0 ? -m : m;
    const int k = int(thetaPos);
    const double s = thetaPos - k;
    // Linear between neighbouring samples: thetaPos 12.25 gives 0.75 S(12) + 0.25 S(13). Within
    // 0.0001 above a sample, that sample is taken alone.
    const double S = std::fabs(s) < 0.0001 ? shS(l, am, k) : (1 - s) * shS(l, am, k) + s * shS(l, am, k + 1);
    const int i = int(phiPos);
    const double t = phiPos - i;
    const double A = std::fabs(t) < 0.0001 ? shA(m, i) : (1 - t) * shA(m, i) + t * shA(m, i + 1);
    return S * A;
}

double sphericalHarmonicPolar(int l, int am, int k)
{
    initSphericalHarmonicTables();
    if (l < 0 || l > kShOrder || am < 0 || am > l || k < 0 || k >= kShPolar)
        return 0.0;
    return shS(l, am, k);
}

bool computeLightCoeffs(const TypedImage<Float3>& image, SphericalHarmonics<Double3>& sh)
{
    initSphericalHarmonicTables();
    const int w = image.xSize(), h = image.ySize();
    const int N = sh.order();
    // Rows stand for the polar samples: the tables have 100 of them.
    if (h > kShPolar || N > kShOrder || !image.pixels() || w <= 0 || h <= 0)
        return false;
    using C = std::complex<double>;
    const double pi = M_PI;
    // F(m, r) per channel.
    std::vector<C> F(size_t(2 * kShOrder + 1) * size_t(h) * 3);
    // Orders run from -20 to 20, hence the shift by kShOrder; the three channels of one (m, r) lie
    // side by side.
    auto f = [&](int m, int r, int ch) -> C& { return F[(size_t(m + kShOrder) * size_t(h) + size_t(r)) * 3 + size_t(ch)]; };
    for (int r = 0; r < h; ++r)
        for (int m = -kShOrder; m <= kShOrder; ++m) {
            // Multiplying by a fixed step turns the phase through exp(-i m 2 pi k / w) without a
            // sine and cosine per pixel.
            const C step = std::polar(1.0, -m * 2 * pi / w);
            C phase(1.0, 0.0), sum[3];
            for (int k = 0; k < w; ++k) {
                const Float3& p = image.at(k, r);
                sum[0] += double(p.r) * phase;
                sum[1] += double(p.g) * phase;
                sum[2] += double(p.b) * phase;
                phase *= step;
            }
            for (int ch = 0; ch < 3; ++ch)
                f(m, r, ch) = (2 * pi / w) * sum[ch];
        }
    auto coeff = [&](int l, int m, int ch) {
        C c(0, 0);
        const int am = m < 0 ? -m : m;
        for (int r = 0; r < h; ++r) {
            double q = g_shTables->legendre[l][am][r];
            // The table holds only m >= 0; Y(l, -m) is (-1)^m times the conjugate of Y(l, m), and
            // the conjugation is already in f.
            if (m < 0 && (am & 1))
                q = -q;
            // The sine is the area factor of the sphere: rows near the poles cover less of it.
            c += q * g_shTables->sinTheta[r] * f(m, r, ch);
        }
        return (pi / h) * c;
    };
    const double r2 = std::sqrt(2.0);
    for (int l = 0; l <= N; ++l) {
        Double3 v0;
        // Channels are indexed from r, which relies on r, g and b being adjacent doubles.
        double* c0 = &v0.r;
        for (int ch = 0; ch < 3; ++ch)
            c0[ch] = coeff(l, 0, ch).real();
        sh.at(l, 0) = v0;
        for (int j = 1; j <= l; ++j) {
            Double3 plus, minus;
            double* cp = &plus.r;
            double* cm = &minus.r;
            const double sgn = (j & 1) ? -1.0 : 1.0;
            for (int ch = 0; ch < 3; ++ch) {
                const C a = coeff(l, j, ch), b = coeff(l, -j, ch);
                // Combines the complex pair into the cosine (+j) and sine (-j) coefficients of the
                // basis shS and shA describe. For a real image b = sgn conj(a), so the results are
                // sqrt(2) Re a and -sqrt(2) Im a: with j = 1 and a = 1 - 2i, b is -1 - 2i, plus is
                // sqrt(2) and minus is 2 sqrt(2).
                cp[ch] = (a.real() + sgn * b.real()) / r2;
                cm[ch] = (sgn * b.imag() - a.imag()) / r2;
            }
            sh.at(l, j) = plus;
            sh.at(l, -j) = minus;
        }
    }
    return true;
}

// ---------------------------------------------------------------- irradiance

IrradianceAlg::IrradianceAlg()
{
    for (Float3& c : coeffs_)
        c = Float3(0.0f);
}

void IrradianceAlg::add(const Float3& c, float dx, float dy, float dz)
{
    // The basis is read in the frame (-dx, -dy, dz) of the map's directions.
    const float x = -dx, y = -dy, z = dz;
    // In the order L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22. Direction (0, 0, 1) touches
    // only elements 0, 2 and 6, with 0.282095, 0.488603 and 0.630784.
    const float k[9] = {0.282095f,
                        0.488603f * y,
                        0.488603f * z,
                        0.488603f * x,
                        1.092548f * x * y,
                        1.092548f * y * z,
                        0.315392f * (3 * z * z - 1),
                        1.092548f * x * z,
                        0.546274f * (x * x - y * y)};
    for (int i = 0; i < 9; ++i)
        coeffs_[i] += c * k[i];
}

// Adds to the sums already held, so a second map accumulates on top of the first.
void IrradianceAlg::accumulate(const EnvironmentMap& map)
{
    const Image* image = map.image();
    if (!image || !image->data())
        return;
    const int type = image->pixelTypeId();
    // The casts below depend on this check: past it, a pixel is either Float3 or Half4.
    if (type != PixelHalf4 && type != PixelFloat3)
        return;
    const float invPi = 0.31830987f;
    for (int y = 0; y < image->ySize(); ++y)
        for (int x = 0; x < image->xSize(); ++x) {
            const float u = (float(x) + 0.5f) * image->xSizeInv(), v = (float(y) + 0.5f) * image->ySizeInv();
            krLinear::VectorFlt d;
            float w = 0;
            // Pixels for which the map yields no direction are skipped; for the others w is the
            // weight of their light.
            if (!map.coordToDir(u, v, d, w, true))
                continue;
            Float3 c;
            if (type == PixelFloat3) {
                const Float3& p = static_cast<const TypedImage<Float3>*>(image)->at(x, y);
                c = Float3(p.r * w * invPi, p.g * w * invPi, p.b * w * invPi);
            } else {
                const Half4& p = static_cast<const TypedImage<Half4>*>(image)->at(x, y);
                // Rounded to half after each product.
                auto ch = [&](half h) { return float(half(float(half(float(h) * w)) * invPi)); };
                c = Float3(ch(p.r), ch(p.g), ch(p.b));
            }
            add(c, d[0], d[1], d[2]);
        }
}

void IrradianceAlg::getCoefficients(Float3* out) const
{
    for (int i = 0; i < 9; ++i)
        out[i] = coeffs_[i];
}

void IrradianceAlg::getMatrices(krLinear::ProjMatrix& r, krLinear::ProjMatrix& g, krLinear::ProjMatrix& b) const
{
    const float c1 = 0.429043f, c2 = 0.511664f, c3 = 0.743125f, c4 = 0.886227f, c5 = 0.247708f;
    krLinear::ProjMatrix* out[3] = {&r, &g, &b};
    for (int ch = 0; ch < 3; ++ch) {
        float L[9];
        for (int i = 0; i < 9; ++i)
            L[i] = (&coeffs_[i].r)[ch];
        // Symmetric, so n^T M n counts each off-diagonal term twice. With only L00 = 1 the last
        // element alone is set, and the irradiance is 0.886227 for every normal.
        const double m[16] = {c1 * L[8], c1 * L[4], c1 * L[7], c2 * L[3],  //
                              c1 * L[4], -c1 * L[8], c1 * L[5], c2 * L[1], //
                              c1 * L[7], c1 * L[5], c3 * L[6], c2 * L[2],  //
                              c2 * L[3], c2 * L[1], c2 * L[2], c4 * L[0] - c5 * L[6]};
        out[ch]->set(m);
    }
}

void IrradianceAlg::getIrradiance(Irradiance& out) const { getMatrices(out.red, out.green, out.blue); }

}  // namespace krImage
