/*
 * Computes a spherical-harmonics reflection map (SHRM) from a reflectance function and light
 * coefficients, and evaluates it for a view. computeSHRM runs the chain: computeReflectanceCoeffs
 * samples the function and projects it, computeOrder logs how many orders matter, and
 * computeReflectionCoeffs multiplies by the light and lets CreateSHRM fill the rows on the thread
 * pool. computeSpecularMap later turns the result into colours for one view direction. The steps
 * share the rotation matrices behind g_reflRotation, so initializeReflectance must succeed first
 * and finalizeReflectance must wait until no computation is running.
 */
#include "RasterImage/Reflectance.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Base/Utility/Progress.h"
#include "Base/Utility/ThreadPool.h"

namespace krImage {

namespace {

// Order 20 means 441 light coefficients, order 10 means 121 view coefficients per SHRM pixel.
constexpr int kReflLightOrder = 20;
constexpr int kReflViewOrder = 10;
constexpr int kReflShrmWidth = 200;
constexpr int kReflShrmHeight = 100;
// R(l, a, b, k): l 0..20, a and b -20..20, k 0..99.
constexpr size_t kReflRotL = 168100, kReflRotA = 4100, kReflRotB = 100;
// 21 * 41 * 41 * 100 = 3530100 doubles, about 28 MB.
constexpr size_t kReflRotSize = 21 * kReflRotL;

// The process-wide rotation matrices; null when not loaded.
double* g_reflRotation = nullptr;

// Adding 20 moves a and b from -20..20 to 0..40: (1, -1, 0, 5) reads 168100 + 19 * 4100 + 20 * 100
// + 5 = 248005. Nothing is range-checked here; reflectanceRotation does that for outside callers.
inline double reflRot(const double* R, int l, int a, int b, int k)
{
    return R[size_t(l) * kReflRotL + size_t(a + 20) * kReflRotA + size_t(b + 20) * kReflRotB + size_t(k)];
}

void reflProgress(krUtil::Progress* progress, double v)
{
    if (progress)
        progress->set(v);
}

// T[l][m + 20][p][q + 20], three channels.
class ReflConvolved {
public:
    ReflConvolved() : m_data(size_t(21) * 41 * 21 * 41, Double3(0.0)) {}
    Double3& at(int l, int m, int p, int q) { return m_data[index(l, m, p, q)]; }
    const Double3& at(int l, int m, int p, int q) const { return m_data[index(l, m, p, q)]; }

private:
    // q varies fastest and l slowest, so (0, 0, 0, 0) is entry (20 * 21 + 0) * 41 + 20 = 17240. m
    // and q must stay within -20..20, or the index falls on another entry.
    static size_t index(int l, int m, int p, int q)
    {
        return ((size_t(l) * 41 + size_t(m + 20)) * 21 + size_t(p)) * 41 + size_t(q + 20);
    }
    std::vector<Double3> m_data;
};

// Builds SHRM rows in frequency space: per (p, q) the sums over the light
// order are formed once, then the columns follow from a short Fourier series.
class CreateSHRM : public krUtil::ThreadedAlg {
public:
    // Keeps references and a bare pointer, so T, the SHRM and the matrices must outlive the run.
    CreateSHRM(const ReflConvolved& T, Shrm& shrm, int lightOrder, const double* rotation)
        : m_T(T), m_shrm(shrm), m_lightOrder(lightOrder), m_rotation(rotation)
    {
    }
    // Each thread writes just the rows of its own range, which is why no lock is taken. Results
    // are added to the pixels, so the SHRM must be zeroed beforehand.
    void execute(int threadIndex, int numThreads) override
    {
        const int rows = m_shrm.ySize(), width = m_shrm.xSize();
        const int begin = getBeginIndex(threadIndex, numThreads, rows);
        const int end = getEndIndex(threadIndex, numThreads, rows);
        // One step is pi / 100, so a width of 200 covers exactly one turn; the wrap-around further
        // down relies on that.
        std::vector<double> cosA(static_cast<size_t>(width)), sinA(static_cast<size_t>(width));
        for (int a = 0; a < width; ++a) {
            cosA[size_t(a)] = std::cos(a * M_PI / 100.0);
            sinA[size_t(a)] = std::sin(a * M_PI / 100.0);
        }
        for (int e = begin; e < end; ++e) {
            // The tables hold 100 polar samples; rows beyond read nothing.
            const int k = e < kReflShrmHeight ? e : kReflShrmHeight - 1;
            for (int p = 0; p <= kReflViewOrder; ++p)
                for (int q = -p; q <= p; ++q) {
                    // Cosine and sine sums of the Fourier series in the column angle, indexed by
                    // |mp|. They do not depend on the column, so each column then costs only one
                    // term per light order.
                    Double3 Kc[21], Ks[21];
                    for (int i = 0; i <= kReflLightOrder; ++i)
                        Kc[i] = Ks[i] = Double3(0.0);
                    const int aq = q < 0 ? -q : q;
                    // Order l has no rotation entry for a column beyond l, so lower orders cannot
                    // contribute to q.
                    for (int l = aq; l <= m_lightOrder; ++l)
                        for (int mp = -l; mp <= l; ++mp) {
                            const Double3& t = m_T.at(l, mp, p, q);
                            const int am = mp < 0 ? -mp : mp;
                            const double rc = reflRot(m_rotation, l, mp, q, k);
                            // Turning about the z axis mixes orders mp and -mp, so the sine part
                            // takes the matrix row of opposite sign. For mp = 0 the value has no
                            // effect, because it is later multiplied by sin 0.
                            const double rs = reflRot(m_rotation, l, -mp, q, k) * (mp >= 0 ? -1.0 : 1.0);
                            Kc[am] = Double3(Kc[am].r + t.r * rc, Kc[am].g + t.g * rc, Kc[am].b + t.b * rc);
                            Ks[am] = Double3(Ks[am].r + t.r * rs, Ks[am].g + t.g * rs, Ks[am].b + t.b * rs);
                        }
                    const int c = p * (p + 1) + q;
                    for (int j = 0; j < width; ++j) {
                        double r = 0, g = 0, b = 0;
                        size_t a = 0;
                        for (int m = 0; m <= m_lightOrder; ++m) {
                            // a = (m j) mod width
                            const double sa = sinA[a], ca = cosA[a];
                            r += Ks[m].r * sa + Kc[m].r * ca;
                            g += Ks[m].g * sa + Kc[m].g * ca;
                            b += Ks[m].b * sa + Kc[m].b * ca;
                            // Stepping by j avoids a sine and cosine call per term. As j is less
                            // than width, one subtraction is enough: j = 150 gives 0, 150, 100,
                            // 50, 0.
                            a += size_t(j);
                            if (a >= size_t(width))
                                a -= size_t(width);
                        }
                        Double3& out = m_shrm.at(j, e).coeffs[c];
                        out = Double3(out.r + r, out.g + g, out.b + b);
                    }
                }
        }
    }

private:
    const ReflConvolved& m_T;
    Shrm& m_shrm;
    int m_lightOrder;
    const double* m_rotation;
};

}  // namespace

ReflectanceFunction::~ReflectanceFunction() = default;

// Negative sizes count as 0, which keeps the product from becoming huge. The size of m_data is
// taken from m_dims, so m_dims must be declared before it in the class.
BrdfArray::BrdfArray(int n0, int n1, int n2)
    : m_dims{n0 < 0 ? 0 : n0, n1 < 0 ? 0 : n1, n2 < 0 ? 0 : n2},
      m_data(size_t(m_dims[0]) * size_t(m_dims[1]) * size_t(m_dims[2]), Double3(0.0))
{
}

// Does nothing, so the labels and nulls passed to it have no effect.
void checkpoint(const char*) {}

// Once matrices are loaded, further calls return true and ignore path; loading another file needs
// finalizeReflectance first. The pointer is tested and set without a lock, so initialise from one
// thread.
bool initializeReflectance(const char* path, krUtil::Progress* progress)
{
    if (g_reflRotation)
        return true;
    initSphericalHarmonicTables();
    // Zero-filled, since the file gives only entries with |a| and |b| up to l. The table stays
    // local until complete, so a failed load leaves the global null and can be retried.
    std::unique_ptr<double[]> R(new double[kReflRotSize]());
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        std::printf("Failed to load spherical harmonic matrix file %s.\n", path ? path : "");
        return false;
    }
    bool complete = true;
    for (int l = 0; l <= kReflLightOrder && complete; ++l) {
        if (l % 2 == 0)
            reflProgress(progress, l / 20.0);
        for (int k = 0; k < 100 && complete; ++k) {
            int ignored0 = 0, ignored1 = 0;
            // Each block opens with two integers that are read past and not checked; (2l + 1)
            // squared values follow, 1681 of them for l = 20.
            if (std::fscanf(f, "%d %d", &ignored0, &ignored1) != 2) {
                complete = false;
                break;
            }
            for (int a = -l; a <= l && complete; ++a)
                for (int b = -l; b <= l; ++b) {
                    double v = 0;
                    if (std::fscanf(f, "%lf", &v) != 1) {
                        complete = false;
                        // Leaves only the b loop; the cleared flag ends the three outer ones.
                        break;
                    }
                    R[size_t(l) * kReflRotL + size_t(a + 20) * kReflRotA + size_t(b + 20) * kReflRotB + size_t(k)] = v;
                }
        }
    }
    std::fclose(f);
    // A file cut short would leave rotations of zero that look like data.
    if (!complete) {
        std::printf("Spherical harmonic matrix file %s ends early.\n", path);
        return false;
    }
    reflProgress(progress, 1.0);
    // Ownership passes to the global pointer; finalizeReflectance frees it.
    g_reflRotation = R.release();
    checkpoint("spherical harmonics setup");
    return true;
}

void finalizeReflectance()
{
    delete[] g_reflRotation;
    // Null marks the matrices as unloaded, which the other functions test, and makes a second call
    // harmless.
    g_reflRotation = nullptr;
}

// Returns 0 for indices outside the order's own range as well as before loading, so a 0 alone does
// not tell the two apart.
double reflectanceRotation(int l, int a, int b, int k)
{
    if (!g_reflRotation || l < 0 || l > kReflLightOrder || a < -l || a > l || b < -l || b > l || k < 0 || k >= 100)
        return 0.0;
    return reflRot(g_reflRotation, l, a, b, k);
}

// Projects the samples one angle at a time: azimuth into A, the second polar angle into B, then
// the first into coeffs. A is reused for all p and B for all l, which avoids a full triple sum per
// coefficient. Samples that are too small or a negative order leave coeffs untouched.
void computeBrdfCoeffs(const BrdfArray& samples, BrdfArray& coeffs, int order)
{
    initSphericalHarmonicTables();
    const int n = kBrdfPolarSamples, nk = kBrdfAzimuthSamples;
    if (samples.dim(0) < n || samples.dim(1) < n || samples.dim(2) < nk || order < 0)
        return;
    // The order is cut to what coeffs and the tables can hold, so the writes below stay in range.
    if (order > coeffs.dim(1) - 1)
        order = coeffs.dim(1) - 1;
    const int maxL = coeffs.dim(0) - 1 < kReflLightOrder ? coeffs.dim(0) - 1 : kReflLightOrder;
    if (order > kReflViewOrder)
        order = kReflViewOrder;
    if (coeffs.dim(2) <= order)
        return;
    const double dTheta = M_PI / 100.0;
    std::vector<double> sinTheta(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        sinTheta[size_t(k)] = std::sin(k * dTheta);
    std::vector<Double3> A(size_t(n) * size_t(n)), B(static_cast<size_t>(n));
    for (int q = 0; q <= order; ++q) {
        std::vector<double> cosQ(static_cast<size_t>(nk));
        for (int k = 0; k < nk; ++k)
            cosQ[size_t(k)] = std::cos(double((q * k) % 200) * dTheta);
        // q * k is reduced by whole turns of 200 steps first, keeping the angle under 2 pi: q = 7,
        // k = 150 gives 1050, then 50, a quarter turn.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Double3* row = &samples(i, j, 0);
                double r = 0, g = 0, b = 0;
                for (int k = 0; k < nk; ++k) {
                    const double c = cosQ[size_t(k)];
                    r += row[k].r * c;
                    g += row[k].g * c;
                    b += row[k].b * c;
                }
                A[size_t(i) * size_t(n) + size_t(j)] = Double3(r, g, b) * (std::sqrt(M_PI) * (2 * M_PI / 200.0));
            }
        // The q = 0 term carries an extra root of 2; computeReflectionCoeffs applies the same
        // factor when it forms T, so change both together.
        const double c = q == 0 ? std::sqrt(2.0) : 1.0;
        // Harmonics exist only for q up to their order, so p and l start at q. Entries below that
        // are not written and keep their old value, zero in a new array.
        for (int p = q; p <= order; ++p) {
            for (int i = 0; i < n; ++i) {
                Double3 s(0.0);
                // The sine and dTheta are the area weight of a polar ring on the sphere.
                for (int j = 0; j < n; ++j)
                    s += A[size_t(i) * size_t(n) + size_t(j)] * (sphericalHarmonicPolar(p, q, j) * sinTheta[size_t(j)]);
                B[size_t(i)] = s * dTheta;
            }
            for (int l = q; l <= maxL; ++l) {
                Double3 s(0.0);
                for (int i = 0; i < n; ++i)
                    s += B[size_t(i)] * (sphericalHarmonicPolar(l, q, i) * sinTheta[size_t(i)]);
                coeffs(l, p, q) = s * (c * dTheta);
            }
        }
    }
}

// Finds the orders at which the squared coefficients reach 97 % of the energy, per channel, and
// prints them. Energy must be non-zero in all channels because it is the divisor;
// computeReflectanceCoeffs returns null otherwise. The light coefficients are not looked at.
void computeOrder(const SphericalHarmonics<Double3>&, const BrdfArray& brdf, Double3 energy, int& lightOrder,
                  int& brdfOrder)
{
    checkpoint(nullptr);
    lightOrder = brdfOrder = 0;
    const int dl = brdf.dim(0) - 1 < kReflLightOrder ? brdf.dim(0) - 1 : kReflLightOrder;
    const int dp = brdf.dim(1) - 1 < kReflViewOrder ? brdf.dim(1) - 1 : kReflViewOrder;
    const int dq = brdf.dim(2) - 1 < kReflViewOrder ? brdf.dim(2) - 1 : kReflViewOrder;
    const double E[3] = {energy.r, energy.g, energy.b};
    double N[3] = {0, 0, 0};
    int P[3] = {0, 0, 0};
    for (int p = 0; p <= dp; ++p)
        for (int q = 0; q <= dq; ++q)
            for (int l = 0; l <= dl; ++l) {
                if (q > p || q > l)
                    continue;
                const Double3& v = brdf(l, p, q);
                const double add[3] = {v.r * v.r, v.g * v.g, v.b * v.b};
                for (int ch = 0; ch < 3; ++ch) {
                    N[ch] += add[ch];
                    if (P[ch] == 0 && N[ch] / E[ch] > 0.97)
                        P[ch] = p;
                }
            }
    std::printf("BRDF coefficient norm is %lf %lf %lf\n", N[0], N[1], N[2]);
    std::printf("Percentage accuracy is %lf %lf %lf\n", N[0] * 100 / E[0], N[1] * 100 / E[1], N[2] * 100 / E[2]);
    std::printf("brdfOrder is %d %d %d\n", P[0], P[1], P[2]);
    int maxP = P[0] > P[1] ? P[0] : P[1];
    maxP = maxP > P[2] ? maxP : P[2];
    // If no channel got past the threshold, the full view order is used.
    brdfOrder = maxP == 0 ? 10 : maxP;
    double M[3] = {0, 0, 0};
    int L[3] = {0, 0, 0};
    // The light order is now the outer loop, so the running sum shows how far j must go when view
    // orders stop at P.
    for (int ch = 0; ch < 3; ++ch)
        for (int j = 0; j <= dl; ++j)
            for (int k = 0; k <= P[ch] && k <= dp; ++k)
                for (int m = 0; m <= P[ch] && m <= dq; ++m) {
                    if (m > k || m > j)
                        continue;
                    const Double3& v = brdf(j, k, m);
                    const double c = ch == 0 ? v.r : ch == 1 ? v.g : v.b;
                    M[ch] += c * c;
                    if (L[ch] == 0 && M[ch] / E[ch] > 0.97)
                        L[ch] = j;
                }
    std::printf("Light coefficient norm is %lf %lf %lf\n", M[0], M[1], M[2]);
    std::printf("lightOrder is %d %d %d\n", L[0], L[1], L[2]);
    // The measured L goes only to the log; the caller gets 20, which computeReflectionCoeffs then
    // cuts to the available coefficients.
    lightOrder = kReflLightOrder;
    checkpoint("order analysis");
}

// Without matrices or light it returns before touching shrm. The unnamed BRDF order is not used:
// view orders 0 to 10 are built in each case, so the BRDF needs at least 11 entries in its last
// two dimensions.
void computeReflectionCoeffs(const SphericalHarmonics<Double3>* light, const BrdfArray& brdf, int lightOrder,
                             int, Shrm& shrm, krUtil::Progress* progress)
{
    if (!g_reflRotation || !light)
        return;
    // Never read past the light's or the BRDF's coefficients.
    if (lightOrder > light->order())
        lightOrder = light->order();
    if (lightOrder > brdf.dim(0) - 1)
        lightOrder = brdf.dim(0) - 1;
    if (lightOrder > kReflLightOrder)
        lightOrder = kReflLightOrder;
    if (brdf.dim(1) <= kReflViewOrder || brdf.dim(2) <= kReflViewOrder)
        return;
    std::unique_ptr<ReflConvolved> T(new ReflConvolved);
    checkpoint(nullptr);
    const double sqrtPi = std::sqrt(M_PI);
    for (int l = 0; l <= lightOrder; ++l)
        for (int p = 0; p <= kReflViewOrder; ++p)
            for (int q = 0; q <= kReflViewOrder; ++q) {
                if (q > l || q > p)
                    continue;
                const double f = q == 0 ? sqrtPi * std::sqrt(2.0) : sqrtPi;
                for (int m = -l; m <= l; ++m) {
                    const Double3 v = (light->at(l, m) * brdf(l, p, q)) * f;
                    T->at(l, m, p, q) = v;
                    // The BRDF coefficients exist for q >= 0 only, and the same value serves -q.
                    // At q = 0 both lines write one entry.
                    T->at(l, m, p, -q) = v;
                }
            }
    checkpoint("convolution");
    reflProgress(progress, 0.5);
    shrm.resize(kReflShrmWidth, kReflShrmHeight);
    // CreateSHRM adds to the pixels, so they are cleared after resizing.
    for (int i = 0; i < shrm.area(); ++i)
        shrm.pixels()[i] = ShrmPixel();
    if (lightOrder >= 0) {
        // alg and T are locals, so the pool has to finish all rows before execute returns.
        CreateSHRM alg(*T, shrm, lightOrder, g_reflRotation);
        krUtil::ThreadPool::get().execute(alg);
    }
    reflProgress(progress, 0.75);
    checkpoint("create shrm");
    reflProgress(progress, 0.9);
    checkpoint("warped shrm");
}

// view is expected at unit length, pointing along the viewing direction of the table. An SHRM of
// another size yields an empty image.
void computeSpecularMap(const Shrm& shrm, const double view[3], int order, double scale, TypedImage<Float3>& out)
{
    const int W = shrm.xSize(), H = shrm.ySize();
    // The sampled tables cover 200 x 100 directions: another size would be
    // evaluated at the wrong angles.
    if (W != kReflShrmWidth || H != kReflShrmHeight || !shrm.pixels()) {
        out.resize(0, 0);
        return;
    }
    out.resize(W, H);
    if (order > kReflViewOrder)
        order = kReflViewOrder;
    const double z = view[2] < -1 ? -1 : view[2] > 1 ? 1 : view[2];
    const double theta = std::acos(z);
    double phi = std::atan2(view[1], view[0]);
    if (phi < 0)
        phi += 2 * M_PI;
    // Positions stop at 98.9999 and 198.9999, just short of the last row and column. View (0, -1,
    // 0) gives 50 and 150. A NaN angle becomes 0, because fmax returns its other argument.
    const double thetaPos = std::fmin(std::fmax(theta / M_PI * H, 0.0), H - 1.0001);
    const double phiPos = std::fmin(std::fmax(phi / (2 * M_PI) * W, 0.0), W - 1.0001);
    // The basis is the same for every pixel.
    double Y[(kReflViewOrder + 1) * (kReflViewOrder + 1)] = {};
    for (int p = 0; p <= order; ++p)
        for (int q = -p; q <= p; ++q)
            Y[p * (p + 1) + q] = evalSphericalHarmonic(p, q, thetaPos, phiPos);
    // A negative order sums nothing and gives a black image.
    const int n = order < 0 ? 0 : (order + 1) * (order + 1);
    for (int i = 0; i < W * H; ++i) {
        const ShrmPixel& px = shrm.pixels()[i];
        Double3 v(0.0);
        for (int c = 0; c < n; ++c)
            v += px.coeffs[c] * Y[c];
        // A series cut at a finite order can dip below zero, so negative light is written as
        // black.
        out.pixels()[i] = Float3(float(v.r > 0 ? v.r * scale : 0.0), float(v.g > 0 ? v.g * scale : 0.0),
                                 float(v.b > 0 ? v.b * scale : 0.0));
    }
}

// The caller owns the result. energy is an output, filled by sampleBrdf. If it is zero in even one
// channel the result is null, so a reflectance without blue, say, gets no coefficients.
BrdfArray* computeReflectanceCoeffs(const ReflectanceFunction& function, Double3& energy)
{
    std::unique_ptr<BrdfArray> samples(new BrdfArray(kBrdfPolarSamples, kBrdfPolarSamples, kBrdfAzimuthSamples));
    checkpoint(nullptr);
    function.sampleBrdf(*samples, energy);
    checkpoint("brdf sampling");
    if (energy.r == 0 || energy.g == 0 || energy.b == 0)
        return nullptr;
    BrdfArray* coeffs = new BrdfArray(kBrdfCoeffDim, kBrdfCoeffDim, kBrdfCoeffDim);
    computeBrdfCoeffs(*samples, *coeffs, kReflViewOrder);
    checkpoint("brdf coeffs");
    return coeffs;
}

Shrm* computeSHRM(const ReflectanceFunction& function, const SphericalHarmonics<Double3>* light,
                  krUtil::Progress* progress)
{
    reflProgress(progress, 0.1);
    Double3 energy(0.0);
    std::unique_ptr<BrdfArray> coeffs(computeReflectanceCoeffs(function, energy));
    if (!coeffs)
        return nullptr;
    reflProgress(progress, 0.4);
    int lightOrder = 0, brdfOrder = 0;
    if (light)
        computeOrder(*light, *coeffs, energy, lightOrder, brdfOrder);
    else
        lightOrder = kReflLightOrder;
    // The caller owns the SHRM. With a null light, or matrices not loaded, the next call returns
    // at once and the SHRM comes back as constructed, so a non-null result does not prove it was
    // filled.
    Shrm* shrm = new Shrm;
    computeReflectionCoeffs(light, *coeffs, lightOrder, brdfOrder, *shrm, progress);
    checkpoint(nullptr);
    return shrm;
}

}  // namespace krImage
