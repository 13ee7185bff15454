/*
 * Builds square convolution kernels and applies them to 8-bit images in memory. A kernel holds
 * float weights plus, where they fit, a 16-bit fixed-point copy rebuilt after each change of the
 * weights. Convolve sends sharpness -1 to the fast blur and filters with other kernels row by row
 * into a second buffer, which then replaces the pixels. Within a row the vector forms run first,
 * widest leading, and each returns the element index where it stopped; the scalar loop finishes
 * from there. One output row can therefore mix several forms, so they must agree byte for byte.
 */
#include "RasterEngine/ImageGraph/Convolution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "RasterEngine/ImageGraph/FastBlur.h"

// constinit makes the build fail unless this object is initialised at compile time, so it is ready
// before the constructors of other static objects run.
constinit const ilClassList ilConvolutionImg::classList("ilConvolutionImg", &ilZTMemoryImg::classList);

namespace {
// Lower limit for sigma, so that sigma cannot make the divisor in Generate zero. With radius 1 it
// gives s * s of about 1e-10, which a float still holds easily.
constexpr float kMinSigma = 9.9999997e-06f;
}

// ---------------------------------------------------------------- kernel

ConvolutionKernel::ConvolutionKernel(float sharpness, float radius, float sigma)
    : m_sharpness(sharpness), m_radius(radius < 0 ? 0 : radius), m_sigma(sigma < kMinSigma ? kMinSigma : sigma)
{
    // Runs after the initialiser list because it reads the three members in their clamped form. A
    // negative radius has become 0 by now and yields a 1x1 kernel that changes nothing.
    Generate();
}

ConvolutionKernel::ConvolutionKernel(const float* weights, int n) { setKernel(weights, n); }

// The member initialisers have already set both array pointers to null, so the assignment can
// release them without harm. The base is default-constructed, not copied from the other kernel.
ConvolutionKernel::ConvolutionKernel(const ConvolutionKernel& o) : kr::TempReferenceCount() { *this = o; }

ConvolutionKernel& ConvolutionKernel::operator=(const ConvolutionKernel& o)
{
    // Without this test, assigning a kernel to itself would free the very weights that are about
    // to be copied.
    if (this == &o)
        return *this;
    release();
    m_size = o.m_size;
    m_generated = o.m_generated;
    m_sharpness = o.m_sharpness;
    m_radius = o.m_radius;
    m_sigma = o.m_sigma;
    if (o.m_kernel && m_size > 0) {
        m_kernel = new float[size_t(m_size) * size_t(m_size)];
        std::memcpy(m_kernel, o.m_kernel, sizeof(float) * size_t(m_size) * size_t(m_size));
    }
    // The fixed-point copy is derived again from the copied weights. If the source had no weights,
    // this leaves m_fixed null as well.
    makeFixed();
    return *this;
}

ConvolutionKernel::~ConvolutionKernel()
{
    release();
    m_size = 0;
}

// Nulls both pointers after freeing them, because makeFixed and Generate delete or test them again
// later.
void ConvolutionKernel::release()
{
    delete[] m_kernel;
    m_kernel = nullptr;
    delete[] m_fixed;
    m_fixed = nullptr;
}

void ConvolutionKernel::setSharpness(float v)
{
    // Any of the three setters regenerates the whole kernel, so weights given earlier through
    // setKernel are replaced, and the size again follows the radius.
    m_sharpness = v;
    Generate();
}

void ConvolutionKernel::setRadius(float v)
{
    m_radius = v < 0 ? 0 : v;
    Generate();
}

void ConvolutionKernel::setSigma(float v)
{
    m_sigma = v < kMinSigma ? kMinSigma : v;
    Generate();
}

// Takes n * n weights in row order. A null pointer or an n below 1 gives an identity kernel
// instead, in the second case of size 1x1, so the object always ends up with usable weights.
void ConvolutionKernel::setKernel(const float* weights, int n)
{
    release();
    m_size = n < 1 ? 1 : n;
    m_kernel = new float[size_t(m_size) * size_t(m_size)];
    // For an odd size the index m_size * m_size / 2 is the centre: size 3 has 9 weights and 9 / 2
    // = 4, the middle of the middle row.
    for (int i = 0; i < m_size * m_size; ++i)
        m_kernel[i] = (weights && n >= 1) ? weights[i] : (i == m_size * m_size / 2 ? 1.f : 0.f);
    // Given weights have no parameters of their own, so the defaults are stored. This also matters
    // to Convolve: a sharpness left at -1 by an earlier kernel would send the image to the fast
    // blur and ignore these weights.
    m_sharpness = 0.5f;
    m_radius = 1.5f;
    m_sigma = 0.33333334f;
    m_generated = false;
    makeFixed();
}

// The buffer must hold GetSize() squared floats; the caller gets no count back. With a null buffer
// or no weights nothing is written.
void ConvolutionKernel::getKernel(float* out) const
{
    if (!out || !m_kernel)
        return;
    std::memcpy(out, m_kernel, sizeof(float) * size_t(m_size) * size_t(m_size));
}

// Computes the weights from sharpness, radius and sigma: a Gaussian scaled to sum to -sharpness,
// with 1 + sharpness added at the centre. The total is therefore 1 up to rounding, so flat areas
// keep their brightness. Positive sharpness subtracts the blurred surroundings; -1 cancels the
// centre term and leaves a plain Gaussian blur.
void ConvolutionKernel::Generate()
{
    // The size is odd by construction, which gives the window a true centre. Radius 1.5 truncates
    // to 1 and gives 3; radius 0.9 gives 1.
    const int n = 2 * static_cast<int>(m_radius) + 1;
    // The array is reused while the size stays the same. m_fixed is left alone here because
    // makeFixed replaces it below in either case.
    if (n != m_size || !m_kernel) {
        delete[] m_kernel;
        m_size = n;
        m_kernel = new float[size_t(n) * size_t(n)];
    }
    const int nn = n * n;
    // Either zero means no change to the image. Radius 0 must also stay out of the branch below,
    // where it would make s zero and c a division by zero.
    if (m_sharpness == 0 || m_radius == 0) {
        for (int i = 0; i < nn; ++i)
            m_kernel[i] = 0;
        m_kernel[nn / 2] = 1.0f;
    } else {
        // With the defaults s = 1.5 / 3 = 0.5 and c = -2, so the raw weights are 1 at the centre,
        // exp(-2) = 0.135 at the sides and exp(-4) = 0.018 in the corners, adding up to about
        // 1.61.
        const float s = m_radius * m_sigma;
        const float c = -0.5f / (s * s);
        const int h = n / 2;
        float sum = 0;
        int idx = 0;
        for (int j = -h; j <= h; ++j)
            for (int k = -h; k <= h; ++k) {
                const float arg = c * float(j * j + k * k);
                const float w = static_cast<float>(std::exp(double(arg)));
                m_kernel[idx++] = w;
                sum = sum + w;
            }
        // Continuing the default case, f = -0.5 / 1.61 = -0.31: sides become about -0.042, corners
        // -0.006, and the centre -0.31 + 1.5 = 1.19.
        const float f = -m_sharpness / sum;
        for (int i = 0; i < nn; ++i)
            m_kernel[i] = m_kernel[i] * f;
        // The three terms are added in long double and rounded to float once. Adding them in float
        // could change the last bit of the centre weight.
        m_kernel[nn / 2] = static_cast<float>(static_cast<long double>(m_sharpness) + 1.0L +
                                              static_cast<long double>(m_kernel[nn / 2]));
    }
    makeFixed();
    m_generated = true;
}

// Rebuilds the 16-bit weights with 11 fractional bits, so 1.0 becomes 2048. Has to run after every
// change to m_kernel or m_size. When it returns early m_fixed stays null, and Convolve then falls
// back to the float weights.
void ConvolutionKernel::makeFixed()
{
    delete[] m_fixed;
    m_fixed = nullptr;
    if (!m_kernel || m_size <= 0)
        return;
    const int nn = m_size * m_size;
    // About 15.9998, the largest magnitude that still fits: times 2048 it is just under 32767.5,
    // which truncates to 32767.
    const double bound = 16776703.0 / 1048576.0;
    // Written as a negated range test so that a NaN weight fails it too. One unfit weight rules
    // out the fixed form for the whole kernel.
    for (int i = 0; i < nn; ++i)
        if (!(m_kernel[i] > -bound && m_kernel[i] < bound))
            return;
    m_fixed = new int16_t[size_t(nn)];
    // The cast truncates toward zero: 0.1 * 2048 = 204.8 is stored as 204, so fixed and float
    // results can differ slightly.
    for (int i = 0; i < nn; ++i)
        m_fixed[i] = static_cast<int16_t>(m_kernel[i] * 2048.0f);
}

void ConvolutionKernel::Print() const
{
    std::printf("Sharpness = %f, radius = %f, sigma = %f, Size = %dx%d\n", double(m_sharpness), double(m_radius),
                double(m_sigma), m_size, m_size);
    for (int i = 0; i < m_size && m_kernel; ++i) {
        for (int j = 0; j < m_size; ++j) {
            const float w = m_kernel[i * m_size + j];
            std::printf(w < 0.5f ? " %f" : "  %f", double(w));
        }
        std::printf("\n");
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- image

ilConvolutionImg::ilConvolutionImg(const ilSize& size, ilType type, ilOrder order) : ilZTMemoryImg(size, type, order, true)
{
}

ilConvolutionImg::~ilConvolutionImg() = default;

namespace {

inline int clampConvByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }


// One output row from element k0 on: every channel of every interior pixel
// accumulates its window in window order (rows outer, columns inner), the
// pixels of the row side by side so that the loops run over contiguous
// bytes.
template <int C>
void convolveRow(const uint8_t* src, uint8_t* dst, int width, int y, int n, const float* w, const int16_t* wf,
                 int32_t* iacc, float* facc, int k0)
{
    const int h = n / 2;
    // Number of interior bytes in the row. For width 10, n = 3 and one channel it is 8, and output
    // element k lands in column k + 1.
    const int count = (width - 2 * h) * C;
    if (k0 >= count)
        return;
    if (wf) {
        for (int k = k0; k < count; ++k)
            iacc[k] = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Points at the window position (i, j) of the first interior pixel, so s[k] is
                // that same position for element k. The last element reads column width - 1 at
                // most, hence no bounds test inside the loop.
                const uint8_t* __restrict s = src + (size_t(y - h + i) * size_t(width) + size_t(j)) * C;
                int32_t* __restrict a = iacc;
                const int32_t weight = wf[i * n + j];
                for (int k = k0; k < count; ++k) {
                    // The product has 18 fractional bits (7 from the 128, 11 from the weight) and
                    // the shift leaves 2. Pixel 200 with weight 1.0 gives 200 * 128 * 2048 >> 16 =
                    // 800. The largest product, 255 * 128 * 32767, still fits in 32 bits. Because
                    // four-channel sums saturate at each add, the window order is part of the
                    // result.
                    const int32_t v = a[k] + ((int32_t(s[k]) * 128 * weight) >> 16);
                    // Four channels add in saturating 16-bit lanes.
                    a[k] = C == 4 ? (v < -32768 ? -32768 : (v > 32767 ? 32767 : v)) : v;
                }
            }
        uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * C;
        // Drops the two remaining fractional bits, turning 800 back into 200. The clamp follows
        // the shift, so negative sums become 0.
        for (int k = k0; k < count; ++k)
            d[k] = static_cast<uint8_t>(clampConvByte(iacc[k] >> 2));
        return;
    }
    for (int k = k0; k < count; ++k)
        facc[k] = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const uint8_t* __restrict s = src + (size_t(y - h + i) * size_t(width) + size_t(j)) * C;
            float* __restrict a = facc;
            const float weight = w[i * n + j];
            for (int k = k0; k < count; ++k)
                a[k] = a[k] + weight * float(s[k]);
        }
    uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * C;
    for (int k = k0; k < count; ++k) {
        const float v = facc[k];
        // The limits are tested before the cast, since converting a float outside the int range is
        // undefined. The fraction is cut off, not rounded: 254.9 gives 254.
        const int t = v >= 256 ? 255 : (v <= -1 ? 0 : static_cast<int>(v));
        d[k] = static_cast<uint8_t>(clampConvByte(t));
    }
}

#if defined(__SSE2__)
// Vector form of the same sums from element k0 on, sixteen bytes of the row
// at a time with the whole window accumulated in registers; answers where
// the scalar rows take over. The fixed-point terms are exactly signed 16-bit high products
// (a byte times 128 fits in 16 bits) and the four-channel sums are
// saturating 16-bit adds; the float terms are single-precision products
// added in window order, as in the scalar rows.
int convolveRowSse2(const uint8_t* src, uint8_t* dst, int width, int chans, int y, int n, const __m128i* wfv,
                    const __m128* wv, int k0)
{
    const int h = n / 2;
    const int count = (width - 2 * h) * chans;
    const size_t stride = size_t(width) * size_t(chans);
    const uint8_t* top = src + size_t(y - h) * stride;
    uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * chans;
    const __m128i zero = _mm_setzero_si128();
    int k = k0;
    // Only four channels have a fixed-point vector form, since these lanes saturate at 16 bits as
    // the four-channel scalar sums do.
    if (wfv && chans == 4) {
        for (; k + 16 <= count; k += 16) {
            __m128i a0 = zero, a1 = zero;
            const __m128i* wt = wfv;
            for (int i = 0; i < n; ++i) {
                const uint8_t* r = top + size_t(i) * stride + k;
                for (int j = 0; j < n; ++j, ++wt) {
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j * 4));
                    const __m128i lo = _mm_slli_epi16(_mm_unpacklo_epi8(x, zero), 7);
                    const __m128i hi = _mm_slli_epi16(_mm_unpackhi_epi8(x, zero), 7);
                    // mulhi keeps the upper 16 bits of the signed product, which is the same value
                    // as the scalar shift by 16.
                    a0 = _mm_adds_epi16(a0, _mm_mulhi_epi16(lo, *wt));
                    a1 = _mm_adds_epi16(a1, _mm_mulhi_epi16(hi, *wt));
                }
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                             _mm_packus_epi16(_mm_srai_epi16(a0, 2), _mm_srai_epi16(a1, 2)));
        }
        return k;
    }
    // One-channel sums are kept in plain 32-bit integers, which the saturating lanes would not
    // reproduce. Returning k0 unchanged hands the row to the scalar loop.
    if (wfv)
        return k0;
    const __m128 fzero = _mm_setzero_ps(), f255 = _mm_set1_ps(255.0f);
    for (; k + 16 <= count; k += 16) {
        __m128 f0 = fzero, f1 = fzero, f2 = fzero, f3 = fzero;
        const __m128* wt = wv;
        for (int i = 0; i < n; ++i) {
            const uint8_t* r = top + size_t(i) * stride + k;
            for (int j = 0; j < n; ++j, ++wt) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j * chans));
                const __m128i lo = _mm_unpacklo_epi8(x, zero), hi = _mm_unpackhi_epi8(x, zero);
                f0 = _mm_add_ps(f0, _mm_mul_ps(*wt, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero))));
                f1 = _mm_add_ps(f1, _mm_mul_ps(*wt, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero))));
                f2 = _mm_add_ps(f2, _mm_mul_ps(*wt, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero))));
                f3 = _mm_add_ps(f3, _mm_mul_ps(*wt, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))));
            }
        }
        // At or above 255 gives 255, below 0 (and NaN) gives 0, the rest
        // truncates, as the scalar conversion does.
        const __m128i i0 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f0, fzero), f255));
        // The operand order matters: this maximum returns its second operand when the first is
        // NaN, so zero has to stand second.
        const __m128i i1 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f1, fzero), f255));
        const __m128i i2 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f2, fzero), f255));
        const __m128i i3 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f3, fzero), f255));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                         _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3)));
    }
    return k;
}

// The same sums 32 bytes at a time where the processor has AVX2; every
// step works within 128-bit halves or converts whole elements, so each
// byte gets the terms of the SSE2 form.
__attribute__((target("avx2"))) int convolveRowAvx2(const uint8_t* src, uint8_t* dst, int width, int chans, int y,
                                                    int n, const int16_t* wf, const float* w)
{
    const int h = n / 2;
    const int count = (width - 2 * h) * chans;
    const size_t stride = size_t(width) * size_t(chans);
    const uint8_t* top = src + size_t(y - h) * stride;
    uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * chans;
    int k = 0;
    if (wf && chans == 4) {
        const __m256i zero = _mm256_setzero_si256();
        for (; k + 32 <= count; k += 32) {
            __m256i a0 = zero, a1 = zero;
            const int16_t* wt = wf;
            for (int i = 0; i < n; ++i) {
                const uint8_t* r = top + size_t(i) * stride + k;
                for (int j = 0; j < n; ++j, ++wt) {
                    const __m256i wv = _mm256_set1_epi16(*wt);
                    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + j * 4));
                    // The unpack works inside each 128-bit half, so lo holds bytes 0-7 and 16-23
                    // and hi holds 8-15 and 24-31. The pack at the end interleaves the same way
                    // and restores the order.
                    const __m256i lo = _mm256_slli_epi16(_mm256_unpacklo_epi8(x, zero), 7);
                    const __m256i hi = _mm256_slli_epi16(_mm256_unpackhi_epi8(x, zero), 7);
                    a0 = _mm256_adds_epi16(a0, _mm256_mulhi_epi16(lo, wv));
                    a1 = _mm256_adds_epi16(a1, _mm256_mulhi_epi16(hi, wv));
                }
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k),
                                _mm256_packus_epi16(_mm256_srai_epi16(a0, 2), _mm256_srai_epi16(a1, 2)));
        }
        return k;
    }
    // Same refusal as in the SSE2 form: a result of 0 means no element has been written yet.
    if (wf)
        return 0;
    const __m256 fzero = _mm256_setzero_ps(), f255 = _mm256_set1_ps(255.0f);
    for (; k + 32 <= count; k += 32) {
        __m256 f[4] = {fzero, fzero, fzero, fzero};
        const float* wt = w;
        for (int i = 0; i < n; ++i) {
            const uint8_t* r = top + size_t(i) * stride + k;
            for (int j = 0; j < n; ++j, ++wt) {
                const __m256 wv = _mm256_set1_ps(*wt);
                const uint8_t* p = r + j * chans;
                for (int q = 0; q < 4; ++q) {
                    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * q));
                    f[q] = _mm256_add_ps(f[q], _mm256_mul_ps(wv, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b))));
                }
            }
        }
        __m128i packed[2];
        for (int q = 0; q < 4; q += 2) {
            const __m256i i0 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(f[q], fzero), f255));
            const __m256i i1 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(f[q + 1], fzero), f255));
            // The 256-bit packs would mix up the halves of results that are in plain order here.
            // Splitting each vector and packing its halves with 128-bit instructions keeps the
            // bytes in sequence.
            packed[q / 2] = _mm_packus_epi16(
                _mm_packs_epi32(_mm256_castsi256_si128(i0), _mm256_extracti128_si256(i0, 1)),
                _mm_packs_epi32(_mm256_castsi256_si128(i1), _mm256_extracti128_si256(i1, 1)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), packed[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 16), packed[1]);
    }
    return k;
}

// The float sums from rows already converted to float: each byte is
// converted once instead of once per window position it falls in. Eight
// sums run side by side so that the adds of a window overlap; each is still
// added term by term in window order, so every byte is what the SSE2 and
// scalar rows give.
__attribute__((target("avx2"))) void convolveToFloatAvx2(const uint8_t* s, float* d, size_t count)
{
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
        _mm256_storeu_ps(d + k, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k)))));
    for (; k < count; ++k)
        d[k] = float(s[k]);
}

// Clamps, truncates and packs sixteen sums into sixteen bytes in order, a first and b second.
__attribute__((target("avx2"))) inline __m128i convolvePackAvx2(__m256 a, __m256 b)
{
    const __m256 fzero = _mm256_setzero_ps(), f255 = _mm256_set1_ps(255.0f);
    const __m256i i0 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(a, fzero), f255));
    const __m256i i1 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(b, fzero), f255));
    return _mm_packus_epi16(_mm_packs_epi32(_mm256_castsi256_si128(i0), _mm256_extracti128_si256(i0, 1)),
                            _mm_packs_epi32(_mm256_castsi256_si128(i1), _mm256_extracti128_si256(i1, 1)));
}

// Q groups of eight sums from element k on; rows[i] is window row i.
template <int Q>
__attribute__((target("avx2"))) inline void convolveFloatBlockAvx2(const float* const* rows, int k, int n,
                                                                   int chans, const float* w, uint8_t* d)
{
    // Q has to be even, because the sums are packed in pairs at the end. Each group covers eight
    // bytes, so Q = 8 writes 64 bytes and Q = 2 writes 16.
    __m256 f[Q];
    for (auto& v : f)
        v = _mm256_setzero_ps();
    const float* wt = w;
    for (int i = 0; i < n; ++i) {
        const float* r = rows[i] + k;
        for (int j = 0; j < n; ++j, ++wt) {
            const __m256 wv = _mm256_set1_ps(*wt);
            const float* p = r + j * chans;
            // Multiply and add are separate instructions on purpose of equal rounding: a fused
            // form rounds once and could differ from the SSE2 and scalar bytes.
            for (int q = 0; q < Q; ++q)
                f[q] = _mm256_add_ps(f[q], _mm256_mul_ps(wv, _mm256_loadu_ps(p + 8 * q)));
        }
    }
    for (int q = 0; q < Q; q += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + 8 * q), convolvePackAvx2(f[q], f[q + 1]));
}

// rows[i] is window row i of output row y, as floats.
__attribute__((target("avx2"))) int convolveRowFloatAvx2(const float* const* rows, uint8_t* dst, int width,
                                                         int chans, int y, int n, const float* w)
{
    const int h = n / 2;
    const int count = (width - 2 * h) * chans;
    uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * chans;
    int k = 0;
    // Wide blocks first, then narrow ones. With count = 100 the first loop covers 0-63, the second
    // 64-95, and 4 bytes remain for the scalar row.
    for (; k + 64 <= count; k += 64)
        convolveFloatBlockAvx2<8>(rows, k, n, chans, w, d);
    for (; k + 16 <= count; k += 16)
        convolveFloatBlockAvx2<2>(rows, k, n, chans, w, d);
    return k;
}

bool convolveHaveAvx2()
{
    // The static is initialised once, even with several threads calling. The init call must
    // precede the query, because this may run before the compiler's own startup code has filled in
    // the processor data.
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
#endif

// The border band keeps the source pixels: the first and last h rows and
// the h pixels at both ends of the rows between.
void convolveCopyBorder(const uint8_t* src, uint8_t* out, int width, int height, int chans, int h)
{
    const size_t stride = size_t(width) * size_t(chans);
    // No pixel has a full window here, so the whole image is border and is copied as it is. Past
    // this test the top and bottom bands cannot overlap.
    if (width <= 2 * h || height <= 2 * h) {
        std::memcpy(out, src, stride * size_t(height));
        return;
    }
    std::memcpy(out, src, stride * size_t(h));
    const size_t tail = stride * size_t(height - h);
    std::memcpy(out + tail, src + tail, stride * size_t(h));
    const size_t band = size_t(h) * size_t(chans);
    for (int y = h; y < height - h; ++y) {
        const size_t row = stride * size_t(y);
        std::memcpy(out + row, src + row, band);
        std::memcpy(out + row + stride - band, src + row + stride - band, band);
    }
}

}  // namespace

// Replaces the image's pixels with their convolution. The fixed weights are a request only: where
// they are missing or the size does not suit, the float weights are used. After beginOperations no
// branch returns early, so endOperations and the time stamp are reached on each normal path.
ilStatus ilConvolutionImg::Convolve(const ConvolutionKernel& kernel, bool useFixed)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    const int chans = m_size.c;
    // Four channels must be interleaved because the loops below step over whole pixels of four
    // adjacent bytes.
    if (m_dataType != ilTypeUChar || (chans != 1 && chans != 4) || (chans == 4 && m_order != ilOrderInterleaved))
        return ilStatusUnsupported;
    const int n = static_cast<int>(kernel.GetSize());
    const int16_t* fixed = (useFixed && n > 2 && (n & 1)) ? kernel.getFixedKernel() : nullptr;
    PixelMemory& mem = pixelMemoryRef();
    mem.beginOperations();
    uint8_t* pixels = static_cast<uint8_t*>(mem.getImageData());
    const int width = m_size.x, height = m_size.y;
    const float blurRadius = 2 * kernel.getRadius();
    // Only an exact -1 qualifies. The blur halves its radius argument again, so the doubled value
    // brings it back to the kernel's own radius. It works in place, and useFixed has no effect on
    // it.
    if (pixels && kernel.getSharpness() == -1) {
        if (chans == 4)
            FastBlurImage4(reinterpret_cast<unsigned*>(pixels), reinterpret_cast<unsigned*>(pixels), blurRadius,
                           width, height);
        else
            FastBlurImage1(pixels, pixels, blurRadius, width, height);
    } else if (pixels && kernel.getKernel() && n > 0) {
        const int64_t bytes = int64_t(width) * height * chans;
        // A separate buffer is needed because the rows below still read source pixels that an
        // in-place write would already have changed.
        uint8_t* out = static_cast<uint8_t*>(mem.allocateMemory(bytes));
        if (out) {
            const int h = n / 2;
            convolveCopyBorder(pixels, out, width, height, chans, h);
            if (width > 2 * h && height > 2 * h) {
                // One accumulator per interior byte, shared by all rows. They start uninitialised;
                // convolveRow clears the part it uses, from k0 on.
                const size_t row = size_t(width - 2 * h) * size_t(chans);
                std::unique_ptr<int32_t[]> iacc(new int32_t[row]);
                std::unique_ptr<float[]> facc(new float[row]);
                const float* weights = kernel.getKernel();
#if defined(__SSE2__)
                const bool avx2 = convolveHaveAvx2();
// The vector types' may_alias falls away as template arguments; the weights are
// only ever read as what they were written as.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
                std::vector<__m128i> wfv(fixed ? size_t(n) * size_t(n) : 0);
                std::vector<__m128> wv(fixed ? 0 : size_t(n) * size_t(n));
#pragma GCC diagnostic pop
                // Spreads each weight over a full register once per image, so that the SSE2 rows
                // need not do it for every block.
                for (int t = 0; t < n * n; ++t) {
                    if (fixed)
                        wfv[size_t(t)] = _mm_set1_epi16(fixed[t]);
                    else
                        wv[size_t(t)] = _mm_set1_ps(weights[t]);
                }
                // Float windows read the rows as floats, n of them kept
                // round a ring; without memory for them the bytes are read.
                const size_t rowElems = size_t(width) * size_t(chans);
                std::unique_ptr<float[]> ring;
                std::vector<const float*> rows;
                if (avx2 && !fixed && n > 1) {
                    ring.reset(new (std::nothrow) float[rowElems * size_t(n)]);
                    rows.resize(size_t(n));
                }
#endif
                for (int y = h; y < height - h; ++y) {
                    int k0 = 0;
#if defined(__SSE2__)
                    if (ring) {
                        const int last = y - h + n - 1;
                        // The first output row fills all n slots; each later one converts only its
                        // newest row. Row r lives in slot r % n, so it overwrites the row that has
                        // just left the window. With n = 3 and y = 2, row 3 goes to slot 0 in
                        // place of row 0.
                        for (int r = y == h ? 0 : last; r <= last; ++r)
                            convolveToFloatAvx2(pixels + size_t(r) * rowElems, ring.get() + size_t(r % n) * rowElems,
                                                rowElems);
                        // Lists the slots from the top window row down, because the weights are
                        // applied in that order. In the example above that is slots 1, 2, 0.
                        for (int i = 0; i < n; ++i)
                            rows[size_t(i)] = ring.get() + size_t((y - h + i) % n) * rowElems;
                        k0 = convolveRowFloatAvx2(rows.data(), out, width, chans, y, n, weights);
                    } else if (avx2)
                        k0 = convolveRowAvx2(pixels, out, width, chans, y, n, fixed, fixed ? nullptr : weights);
                    // Continues at the index where the AVX2 form stopped, or at 0 without AVX2.
                    // Passing k0 through unbroken is what keeps any byte from being skipped.
                    k0 = convolveRowSse2(pixels, out, width, chans, y, n, fixed ? wfv.data() : nullptr,
                                         fixed ? nullptr : wv.data(), k0);
#endif
                    if (chans == 4)
                        convolveRow<4>(pixels, out, width, y, n, weights, fixed, iacc.get(), facc.get(), k0);
                    else
                        convolveRow<1>(pixels, out, width, y, n, weights, fixed, iacc.get(), facc.get(), k0);
                }
            }
            // The new buffer is handed over only after the last row, since pixels is read until
            // then.
            mem.setData(out, bytes, true);
        }
    }
    mem.endOperations();
    setTimeStamp();
    return ilStatusOk;
}
