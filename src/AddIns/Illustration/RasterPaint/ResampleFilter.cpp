#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "RasterEngine/PagedImages/TiledImage.h"

namespace epIllustration {

namespace {

uint8_t clampByte(double v)
{
    const int i = static_cast<int>(v);
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

int floorInt(double v) { return static_cast<int>(std::floor(v)); }

}  // namespace

double cubicKernel(double t)
{
    if (t <= 1)
        return 1.25 * t * t * t - 2.25 * t * t + 1;
    if (t < 2)
        return -0.75 * (t * t * t - 5 * t * t + 8 * t - 4);
    return 0;
}

ResampleFilter::ResampleFilter(EWrapMode wrap) { setWrapMode(wrap); }

ResampleFilter::~ResampleFilter() = default;

bool ResampleFilter::setFilterSize(int width, int height)
{
    m_width = width;
    m_height = height;
    return true;
}

bool ResampleFilter::start(krTiledImage::PixelReader* reader, int firstColumn, int firstRow, int endColumn,
                           int endRow)
{
    if (m_started)
        return false;
    m_reader = reader;
    m_x0 = firstColumn;
    m_y0 = firstRow;
    m_x1 = endColumn;
    m_y1 = endRow;
    m_w = endColumn - firstColumn;
    m_h = endRow - firstRow;
    m_started = true;
    return true;
}

bool ResampleFilter::stop()
{
    if (!m_started)
        return false;
    m_started = false;
    return true;
}

void ResampleFilter::setWrapMode(EWrapMode mode)
{
    m_wrap = mode;
    switch (mode) {
    case eClampToEdge:
        m_check = &ResampleFilter::checkTexelXYClampToEdge;
        break;
    case eRepeatEdge:
        m_check = &ResampleFilter::checkTexelXYRepeatEdge;
        break;
    case eRepeatPattern:
        m_check = &ResampleFilter::checkTexelXYRepeatPattern;
        break;
    default:
        break;
    }
}

bool ResampleFilter::checkTexelXYClampToEdge(int& i, int& j) const
{
    return i >= m_x0 && i < m_x1 && j >= m_y0 && j < m_y1;
}

bool ResampleFilter::checkTexelXYRepeatEdge(int& i, int& j) const
{
    if (m_w <= 0 || m_h <= 0)
        return false;
    i = i < m_x0 ? m_x0 : (i >= m_x1 ? m_x1 - 1 : i);
    j = j < m_y0 ? m_y0 : (j >= m_y1 ? m_y1 - 1 : j);
    return true;
}

bool ResampleFilter::checkTexelXYRepeatPattern(int& i, int& j) const
{
    if (m_w <= 0 || m_h <= 0)
        return false;
    i = m_x0 + (m_w + (i - m_x0) % m_w) % m_w;
    j = m_y0 + (m_h + (j - m_y0) % m_h) % m_h;
    return true;
}

bool ResampleFilter::checkTexel(int& i, int& j) const { return (this->*m_check)(i, j); }

uint32_t ResampleFilter::texel4(int i, int j) const
{
    if (!m_reader || !checkTexel(i, j))
        return 0;
    const void* p = m_reader->pixel(i, j);
    uint32_t v = 0;
    if (p)
        std::memcpy(&v, p, sizeof(v));
    return v;
}

uint8_t ResampleFilter::texel1(int i, int j) const
{
    if (!m_reader || !checkTexel(i, j))
        return 0;
    const void* p = m_reader->pixel(i, j);
    return p ? *static_cast<const uint8_t*>(p) : uint8_t(0);
}

// ---- nearest ----------------------------------------------------------------------------

NearestFilter::NearestFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eNearestFilter;
    m_width = m_height = 1;
}

void NearestFilter::resample1(unsigned char* out, double x, double y) const
{
    *out = texel1(floorInt(x), floorInt(y));
}

void NearestFilter::resample4(unsigned int* out, double x, double y) const
{
    *out = texel4(floorInt(x), floorInt(y));
}

// ---- bilinear ---------------------------------------------------------------------------

BilinearFilter::BilinearFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eBilinearFilter;
    m_width = m_height = 2;
}

void BilinearFilter::resample1(unsigned char* out, double x, double y) const
{
    const int e = floorInt(x + 0.5), f = floorInt(y + 0.5);
    const uint32_t fx = static_cast<uint32_t>((x + 0.5 - e) * 255), fy = static_cast<uint32_t>((y + 0.5 - f) * 255);
    const uint32_t a = texel1(e - 1, f - 1), b = texel1(e, f - 1), c = texel1(e - 1, f), d = texel1(e, f);
    *out = static_cast<unsigned char>(((b * fx + a * (256 - fx)) * (256 - fy) + fy * (d * fx + c * (256 - fx))) >> 16);
}

void BilinearFilter::resample4(unsigned int* out, double x, double y) const
{
    const int e = floorInt(x + 0.5), f = floorInt(y + 0.5);
    const uint32_t fx = static_cast<uint32_t>((x + 0.5 - e) * 255), fy = static_cast<uint32_t>((y + 0.5 - f) * 255);
    const uint32_t a = texel4(e - 1, f - 1), b = texel4(e, f - 1), c = texel4(e - 1, f), d = texel4(e, f);
    uint32_t result = 0;
    for (int k = 0; k < 32; k += 8) {
        const uint32_t ca = (a >> k) & 0xFF, cb = (b >> k) & 0xFF, cc = (c >> k) & 0xFF, cd = (d >> k) & 0xFF;
        const uint32_t top = (cb * fx + ca * (256 - fx)) >> 8, bottom = (cd * fx + cc * (256 - fx)) >> 8;
        uint32_t v = (top * (256 - fy) + bottom * fy) >> 8;
        v = v > 255 ? 255 : v;
        result |= v << k;
    }
    *out = result;
}

// ---- bicubic ----------------------------------------------------------------------------

BicubicFilter::BicubicFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eBicubicFilter;
    m_width = m_height = 4;
}

namespace {

void bicubicWeights(double x, double y, int& x0, int& y0, double wx[4], double wy[4])
{
    x0 = floorInt(x - 0.5);
    y0 = floorInt(y - 0.5);
    const double u = x - x0 - 0.5 + 1, v = y - y0 - 0.5 + 1;
    for (int k = 0; k < 4; ++k) {
        wx[k] = cubicKernel(std::fabs(k - u));
        wy[k] = cubicKernel(std::fabs(k - v));
    }
}

}  // namespace

void BicubicFilter::resample1(unsigned char* out, double x, double y) const
{
    int x0 = 0, y0 = 0;
    double wx[4], wy[4];
    bicubicWeights(x, y, x0, y0, wx, wy);
    double sum = 0;
    for (int r = 0; r < 4; ++r) {
        double row = 0;
        for (int c = 0; c < 4; ++c)
            row += wx[c] * texel1(x0 - 1 + c, y0 - 1 + r);
        sum += wy[r] * row;
    }
    *out = clampByte(sum);
}

void BicubicFilter::resample4(unsigned int* out, double x, double y) const
{
    int x0 = 0, y0 = 0;
    double wx[4], wy[4];
    bicubicWeights(x, y, x0, y0, wx, wy);
    double sum[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r) {
        double row[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) {
            const uint32_t t = texel4(x0 - 1 + c, y0 - 1 + r);
            for (int k = 0; k < 4; ++k)
                row[k] += wx[c] * double((t >> (8 * k)) & 0xFF);
        }
        for (int k = 0; k < 4; ++k)
            sum[k] += wy[r] * row[k];
    }
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k)
        result |= uint32_t(clampByte(sum[k] + 1e-8)) << (8 * k);
    *out = result;
}

// ---- Lanczos ----------------------------------------------------------------------------

LanczosFilter::LanczosFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eLanczosFilter;
    LanczosFilter::setFilterSize(4, 4);
}

bool LanczosFilter::setFilterSize(int width, int height)
{
    width = width < 4 ? 4 : width;
    height = height < 4 ? 4 : height;
    m_width = width;
    m_height = height;
    m_col0 = 1 - ((width + 1) >> 1);
    m_row0 = 1 - ((height + 1) >> 1);
    m_colEnd = width + m_col0;
    m_rowEnd = height + m_row0;
    m_oddWidth = width | 1;
    m_oddHeight = height | 1;
    m_colScale = 5.0 / m_oddWidth;
    m_rowScale = 5.0 / m_oddHeight;
    m_norm = m_colScale * m_rowScale;
    return true;
}

void LanczosFilter::weighted(double x, double y, int channels, double* sums) const
{
    // One buffer per thread, grown to the largest filter it served.
    thread_local std::vector<double> wx, wy;
    wx.resize(size_t(m_width));
    wy.resize(size_t(m_height));
    const int x0 = floorInt(x - 0.5), y0 = floorInt(y - 0.5);
    const double fx = x - x0 - 0.5, fy = y - y0 - 0.5;
    double sx = 0, sy = 0;
    for (int k = 0; k < m_width; ++k) {
        wx[size_t(k)] = cubicKernel(std::fabs((m_col0 - fx + k) * m_colScale));
        sx += wx[size_t(k)];
    }
    for (int l = 0; l < m_height; ++l) {
        wy[size_t(l)] = cubicKernel(std::fabs((m_row0 - fy + l) * m_rowScale));
        sy += wy[size_t(l)];
    }
    for (int k = 0; k < channels; ++k)
        sums[k] = 0;
    for (int l = 0; l < m_height; ++l) {
        double row[4] = {0, 0, 0, 0};
        const int j = y0 + m_row0 + l;
        for (int k = 0; k < m_width; ++k) {
            const int i = x0 + m_col0 + k;
            if (channels == 1) {
                row[0] += wx[size_t(k)] * texel1(i, j);
            } else {
                const uint32_t t = texel4(i, j);
                for (int c = 0; c < 4; ++c)
                    row[c] += wx[size_t(k)] * double((t >> (8 * c)) & 0xFF);
            }
        }
        for (int c = 0; c < channels; ++c)
            sums[c] += wy[size_t(l)] * row[c];
    }
    const double total = sx * sy;
    for (int c = 0; c < channels; ++c)
        sums[c] = total != 0 ? sums[c] / total : 0;
}

void LanczosFilter::resample1(unsigned char* out, double x, double y) const
{
    double sum = 0;
    weighted(x, y, 1, &sum);
    *out = clampByte(sum);
}

void LanczosFilter::resample4(unsigned int* out, double x, double y) const
{
    double sums[4];
    weighted(x, y, 4, sums);
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c)
        result |= uint32_t(clampByte(sums[c] + 1e-8)) << (8 * c);
    *out = result;
}

// ---- solid ------------------------------------------------------------------------------

SolidFilter::SolidFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eSolidFilter;
    m_width = m_height = 1;
}

void SolidFilter::resample1(unsigned char* out, double, double) const
{
    *out = static_cast<unsigned char>(m_colour & 0xFF);
}

void SolidFilter::resample4(unsigned int* out, double, double) const { *out = m_colour; }

// ---- factories --------------------------------------------------------------------------

kr::Reference<ResampleFilter> createResampleFilter(EResampleFilterType type, ResampleFilter::EWrapMode wrap)
{
    switch (type) {
    case eNearestFilter:
        return kr::Reference<ResampleFilter>(new NearestFilter(wrap));
    case eBilinearFilter:
        return kr::Reference<ResampleFilter>(new BilinearFilter(wrap));
    case eBicubicFilter:
        return kr::Reference<ResampleFilter>(new BicubicFilter(wrap));
    case eLanczosFilter:
        return kr::Reference<ResampleFilter>(new LanczosFilter(wrap));
    case eSolidFilter:
        return kr::Reference<ResampleFilter>(new SolidFilter(wrap));
    default:
        return kr::Reference<ResampleFilter>();
    }
}

kr::Reference<ResampleFilter> cloneResampleFilter(const ResampleFilter& filter)
{
    kr::Reference<ResampleFilter> made = createResampleFilter(filter.getFilterType(), filter.getWrapMode());
    if (!made.isNull()) {
        int w = 0, h = 0;
        filter.getFilterSize(w, h);
        made->setFilterSize(w, h);
    }
    return made;
}

}  // namespace epIllustration
