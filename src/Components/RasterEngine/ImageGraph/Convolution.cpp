#include "RasterEngine/ImageGraph/Convolution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "RasterEngine/ImageGraph/FastBlur.h"

constinit const ilClassList ilConvolutionImg::classList("ilConvolutionImg", &ilZTMemoryImg::classList);

namespace {
constexpr float kMinSigma = 9.9999997e-06f;
}

// ---------------------------------------------------------------- kernel

ConvolutionKernel::ConvolutionKernel(float sharpness, float radius, float sigma)
    : m_sharpness(sharpness), m_radius(radius < 0 ? 0 : radius), m_sigma(sigma < kMinSigma ? kMinSigma : sigma)
{
    Generate();
}

ConvolutionKernel::ConvolutionKernel(const float* weights, int n) { setKernel(weights, n); }

ConvolutionKernel::ConvolutionKernel(const ConvolutionKernel& o) : kr::TempReferenceCount() { *this = o; }

ConvolutionKernel& ConvolutionKernel::operator=(const ConvolutionKernel& o)
{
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
    makeFixed();
    return *this;
}

ConvolutionKernel::~ConvolutionKernel()
{
    release();
    m_size = 0;
}

void ConvolutionKernel::release()
{
    delete[] m_kernel;
    m_kernel = nullptr;
    delete[] m_fixed;
    m_fixed = nullptr;
}

void ConvolutionKernel::setSharpness(float v)
{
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

void ConvolutionKernel::setKernel(const float* weights, int n)
{
    release();
    m_size = n < 1 ? 1 : n;
    m_kernel = new float[size_t(m_size) * size_t(m_size)];
    for (int i = 0; i < m_size * m_size; ++i)
        m_kernel[i] = (weights && n >= 1) ? weights[i] : (i == m_size * m_size / 2 ? 1.f : 0.f);
    m_sharpness = 0.5f;
    m_radius = 1.5f;
    m_sigma = 0.33333334f;
    m_generated = false;
    makeFixed();
}

void ConvolutionKernel::getKernel(float* out) const
{
    if (!out || !m_kernel)
        return;
    std::memcpy(out, m_kernel, sizeof(float) * size_t(m_size) * size_t(m_size));
}

void ConvolutionKernel::Generate()
{
    const int n = 2 * static_cast<int>(m_radius) + 1;
    if (n != m_size || !m_kernel) {
        delete[] m_kernel;
        m_size = n;
        m_kernel = new float[size_t(n) * size_t(n)];
    }
    const int nn = n * n;
    if (m_sharpness == 0 || m_radius == 0) {
        for (int i = 0; i < nn; ++i)
            m_kernel[i] = 0;
        m_kernel[nn / 2] = 1.0f;
    } else {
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
        const float f = -m_sharpness / sum;
        for (int i = 0; i < nn; ++i)
            m_kernel[i] = m_kernel[i] * f;
        m_kernel[nn / 2] = static_cast<float>(static_cast<long double>(m_sharpness) + 1.0L +
                                              static_cast<long double>(m_kernel[nn / 2]));
    }
    makeFixed();
    m_generated = true;
}

void ConvolutionKernel::makeFixed()
{
    delete[] m_fixed;
    m_fixed = nullptr;
    if (!m_kernel || m_size <= 0)
        return;
    const int nn = m_size * m_size;
    const double bound = 16776703.0 / 1048576.0;
    for (int i = 0; i < nn; ++i)
        if (!(m_kernel[i] > -bound && m_kernel[i] < bound))
            return;
    m_fixed = new int16_t[size_t(nn)];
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


// One output row: every channel of every interior pixel accumulates its
// window in window order (rows outer, columns inner), the pixels of the row
// side by side so that the loops run over contiguous bytes.
template <int C>
void convolveRow(const uint8_t* src, uint8_t* dst, int width, int y, int n, const float* w, const int16_t* wf,
                 int32_t* iacc, float* facc)
{
    const int h = n / 2;
    const int count = (width - 2 * h) * C;
    if (wf) {
        for (int k = 0; k < count; ++k)
            iacc[k] = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const uint8_t* __restrict s = src + (size_t(y - h + i) * size_t(width) + size_t(j)) * C;
                int32_t* __restrict a = iacc;
                const int32_t weight = wf[i * n + j];
                for (int k = 0; k < count; ++k) {
                    const int32_t v = a[k] + ((int32_t(s[k]) * 128 * weight) >> 16);
                    // Four channels add in saturating 16-bit lanes.
                    a[k] = C == 4 ? (v < -32768 ? -32768 : (v > 32767 ? 32767 : v)) : v;
                }
            }
        uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * C;
        for (int k = 0; k < count; ++k)
            d[k] = static_cast<uint8_t>(clampConvByte(iacc[k] >> 2));
        return;
    }
    for (int k = 0; k < count; ++k)
        facc[k] = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const uint8_t* __restrict s = src + (size_t(y - h + i) * size_t(width) + size_t(j)) * C;
            float* __restrict a = facc;
            const float weight = w[i * n + j];
            for (int k = 0; k < count; ++k)
                a[k] = a[k] + weight * float(s[k]);
        }
    uint8_t* d = dst + (size_t(y) * size_t(width) + size_t(h)) * C;
    for (int k = 0; k < count; ++k) {
        const float v = facc[k];
        const int t = v >= 256 ? 255 : (v <= -1 ? 0 : static_cast<int>(v));
        d[k] = static_cast<uint8_t>(clampConvByte(t));
    }
}

}  // namespace

ilStatus ilConvolutionImg::Convolve(const ConvolutionKernel& kernel, bool useFixed)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    const int chans = m_size.c;
    if (m_dataType != ilTypeUChar || (chans != 1 && chans != 4) || (chans == 4 && m_order != ilOrderInterleaved))
        return ilStatusUnsupported;
    const int n = static_cast<int>(kernel.GetSize());
    const int16_t* fixed = (useFixed && n > 2 && (n & 1)) ? kernel.getFixedKernel() : nullptr;
    PixelMemory& mem = pixelMemoryRef();
    mem.beginOperations();
    uint8_t* pixels = static_cast<uint8_t*>(mem.getImageData());
    const int width = m_size.x, height = m_size.y;
    const float blurRadius = 2 * kernel.getRadius();
    if (pixels && kernel.getSharpness() == -1) {
        if (chans == 4)
            FastBlurImage4(reinterpret_cast<unsigned*>(pixels), reinterpret_cast<unsigned*>(pixels), blurRadius,
                           width, height);
        else
            FastBlurImage1(pixels, pixels, blurRadius, width, height);
    } else if (pixels && kernel.getKernel() && n > 0) {
        const int64_t bytes = int64_t(width) * height * chans;
        uint8_t* out = static_cast<uint8_t*>(mem.allocateMemory(bytes));
        if (out) {
            // The border band keeps the source pixels.
            std::memcpy(out, pixels, size_t(bytes));
            const int h = n / 2;
            if (width > 2 * h && height > 2 * h) {
                const size_t row = size_t(width - 2 * h) * size_t(chans);
                std::unique_ptr<int32_t[]> iacc(new int32_t[row]);
                std::unique_ptr<float[]> facc(new float[row]);
                for (int y = h; y < height - h; ++y) {
                    if (chans == 4)
                        convolveRow<4>(pixels, out, width, y, n, kernel.getKernel(), fixed, iacc.get(), facc.get());
                    else
                        convolveRow<1>(pixels, out, width, y, n, kernel.getKernel(), fixed, iacc.get(), facc.get());
                }
            }
            mem.setData(out, bytes, true);
        }
    }
    mem.endOperations();
    setTimeStamp();
    return ilStatusOk;
}
