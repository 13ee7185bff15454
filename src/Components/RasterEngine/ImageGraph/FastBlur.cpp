#include "RasterEngine/ImageGraph/FastBlur.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Base/OS/SysInfo.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageOps.h"

namespace {

struct HalfWidths {
    int t, e, g, f;
};

HalfWidths halfWidths(float R)
{
    const double r = R;
    HalfWidths h;
    h.t = static_cast<int>(r);
    h.e = static_cast<int>(r * 176 + 128) >> 8;
    h.g = static_cast<int>(r * 122 + 128) >> 8;
    h.f = static_cast<int>(r * 65 + 128) >> 8;
    return h;
}

// One scan of a row of N samples: outputs for centres x0 .. x0 + n - 1,
// samples outside [lo, hi) missing. read(i, sums) adds sample i, unread
// removes it, write(c, sums, k, count) stores the output.
template <int C, class Row, class Out>
void scan(const Row& row, Out out, int N, int x0, int n, int lo, int hi, const HalfWidths& hw)
{
    if (lo < 0)
        lo = 0;
    if (hi > N)
        hi = N;
    uint64_t sums[C] = {};
    int count = 0;
    const int widths[4] = {hw.f, hw.g, hw.e, hw.t};
    auto add = [&](int i) {
        if (i >= lo && i < hi) {
            row.add(i, sums);
            ++count;
        }
    };
    auto sub = [&](int i) {
        if (i >= lo && i < hi) {
            row.sub(i, sums);
            --count;
        }
    };
    // The windows of the first centre, but for their right ends, which the
    // loop adds.
    for (int w : widths)
        for (int i = x0 - w; i < x0 + w; ++i)
            add(i);
    int kCount = -1;
    uint64_t k = 0;
    for (int c = x0; c < x0 + n; ++c) {
        for (int w : widths)
            add(c + w);
        if (count != kCount) {
            kCount = count;
            k = count >= 2 ? static_cast<uint64_t>(65536.0 / double(count)) : 0;
        }
        out(c, sums, count < 2, k);
        for (int w : widths)
            sub(c - w);
    }
}

struct Row1 {
    const unsigned char* p;
    int64_t step;
    void add(int i, uint64_t* s) const { s[0] += p[i * step]; }
    void sub(int i, uint64_t* s) const { s[0] -= p[i * step]; }
};

struct Row4 {
    const unsigned int* p;
    void add(int i, uint64_t* s) const
    {
        const uint32_t v = p[i];
        s[0] += v & 0xff;
        s[1] += (v >> 8) & 0xff;
        s[2] += (v >> 16) & 0xff;
        s[3] += v >> 24;
    }
    void sub(int i, uint64_t* s) const
    {
        const uint32_t v = p[i];
        s[0] -= v & 0xff;
        s[1] -= (v >> 8) & 0xff;
        s[2] -= (v >> 16) & 0xff;
        s[3] -= v >> 24;
    }
};

inline uint32_t average(uint64_t sum, bool raw, uint64_t k)
{
    return static_cast<uint32_t>(raw ? sum : (sum * k) >> 16) & 0xffu;
}

}  // namespace

void FastBlurImage1(unsigned char* dst, const unsigned char* src, float radius, int width, int height)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return;
    const HalfWidths hw = halfWidths(radius * 0.5f + 0.5f);
    std::unique_ptr<unsigned char[]> tmp(new unsigned char[size_t(width) * size_t(height)]);
    for (int y = 0; y < height; ++y) {
        unsigned char* o = tmp.get() + size_t(y) * size_t(width);
        scan<1>(Row1{src + size_t(y) * size_t(width), 1},
                [o](int c, const uint64_t* s, bool raw, uint64_t k) { o[c] = static_cast<unsigned char>(average(s[0], raw, k)); },
                width, 0, width, 0, width, hw);
    }
    for (int x = 0; x < width; ++x) {
        scan<1>(Row1{tmp.get() + x, width},
                [dst, x, width](int c, const uint64_t* s, bool raw, uint64_t k) {
                    dst[size_t(c) * size_t(width) + size_t(x)] = static_cast<unsigned char>(average(s[0], raw, k));
                },
                height, 0, height, 0, height, hw);
    }
}

// ---------------------------------------------------------------- four bytes

int FastBlurImage4Alg::sharesFor(int processors)
{
    if (processors > 7)
        return 7;
    if (processors > 3)
        return 3;
    return processors < 1 ? 1 : processors;
}

FastBlurImage4Alg::FastBlurImage4Alg(unsigned int* dst, const unsigned int* src, float radius, int width, int height)
    : m_dst(dst), m_src(src), m_radius(radius), m_width(width), m_height(height), m_x(0), m_y(0), m_w(width),
      m_h(height), m_shares(sharesFor(krOS::sysInfo().numCPUs())), m_lo(0), m_hi(width)
{
}

void FastBlurImage4Alg::setRegion(const ilTile& r)
{
    const ilTile clipped(ilTile(r.x, r.y, 0, r.nx, r.ny, 1), ilTile(0, 0, 0, m_width, m_height, 1));
    m_x = clipped.x;
    m_y = clipped.y;
    m_w = clipped.nx;
    m_h = clipped.ny;
}

void FastBlurImage4Alg::execute(int threadIndex, int numThreads)
{
    const int m = m_shares < numThreads ? m_shares : numThreads;
    if (threadIndex >= m || m_w <= 0 || m_h <= 0)
        return;
    const int base = m_h / m, extra = m_h % m;
    const int first = m_y + threadIndex * base + (threadIndex < extra ? threadIndex : extra);
    const int rows = base + (threadIndex < extra ? 1 : 0);
    const HalfWidths hw = halfWidths(m_radius * 0.5f);
    unsigned int* dst = m_dst;
    const int H = m_height;
    for (int v = first; v < first + rows; ++v) {
        scan<4>(Row4{m_src + size_t(v) * size_t(m_width)},
                [dst, v, H](int c, const uint64_t* s, bool raw, uint64_t k) {
                    dst[size_t(v) + size_t(c) * size_t(H)] = average(s[0], raw, k) | (average(s[1], raw, k) << 8) |
                                                             (average(s[2], raw, k) << 16) |
                                                             (average(s[3], raw, k) << 24);
                },
                m_width, m_x, m_w, m_lo, m_hi, hw);
    }
}

bool FastBlurImage4(unsigned int* dst, const unsigned int* src, unsigned int* temp, float radius, int width, int height)
{
    if (radius < 2)
        return false;
    if (!dst || !src || !temp || width <= 0 || height <= 0)
        return false;
    {
        FastBlurImage4Alg pass1(temp, src, radius, width, height);
        krUtil::ThreadPool::get().execute(pass1);
    }
    FastBlurImage4Alg pass2(dst, temp, radius, height, width);
    krUtil::ThreadPool::get().execute(pass2);
    return true;
}

bool FastBlurImage4(unsigned int* dst, const unsigned int* src, float radius, int width, int height)
{
    if (radius < 2)
        return false;
    const int64_t n = int64_t(width) * height;
    if (n >= (int64_t(1) << 30))
        throw std::bad_alloc();
    if (n <= 0)
        return false;
    std::unique_ptr<unsigned int[]> temp(new unsigned int[static_cast<size_t>(n)]);
    return FastBlurImage4(dst, src, temp.get(), radius, width, height);
}

bool FastBlurImage4(unsigned int* dst, const unsigned int* src, unsigned int* temp, float radius, int width, int height,
                    int x, int y, int w, int h)
{
    if (x == 0 && y == 0 && w == width && h == height)
        return FastBlurImage4(dst, src, temp, radius, width, height);
    if (radius < 2)
        return false;
    if (!dst || !src || !temp || width <= 0 || height <= 0)
        return false;
    const int g = static_cast<int>(radius * 0.5f);
    {
        FastBlurImage4Alg pass1(temp, src, radius, width, height);
        pass1.setRegion(ilTile(x - g, y - g, w + 2 * g, h + 2 * g));
        krUtil::ThreadPool::get().execute(pass1);
    }
    FastBlurImage4Alg pass2(dst, temp, radius, height, width);
    pass2.setRegion(ilTile(y, x, h, w));
    // Only the grown rectangle's rows of the first pass were computed.
    pass2.setValidRange(y - g, y + h + g);
    krUtil::ThreadPool::get().execute(pass2);
    return true;
}

bool FastBlurImage4(unsigned int* dst, const unsigned int* src, float radius, int width, int height, int x, int y,
                    int w, int h, bool regionOnly)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return false;
    const ilTile clipped(ilTile(x, y, 0, w, h, 1), ilTile(0, 0, 0, width, height, 1));
    const ilTile c = clipped.empty() ? ilTile(0, 0, 0, 0, 0, 1) : clipped;
    if (c.x == 0 && c.y == 0 && c.nx == width && c.ny == height)
        return FastBlurImage4(dst, src, radius, width, height);
    if (c.empty())
        return false;
    const int l = static_cast<int>(radius * 0.5f);
    const ilTile grown(ilTile(c.x - l, c.y - l, 0, c.nx + 2 * l, c.ny + 2 * l, 1), ilTile(0, 0, 0, width, height, 1));
    const int ox = c.x - grown.x, oy = c.y - grown.y;

    krImage::TypedImage<uint32_t> whole;
    whole.setData(const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(src)), width, height, false);
    krImage::TypedImage<uint32_t> cut;
    cut.resize(grown.nx, grown.ny);
    krImage::imageCopyOut(whole, cut, grown.x, grown.y);
    const bool result = FastBlurImage4(cut.pixels(), cut.pixels(), radius, grown.nx, grown.ny);

    krImage::TypedImage<uint32_t> block;
    block.resize(c.nx, c.ny);
    krImage::imageCopyOut(cut, block, ox, oy);
    if (regionOnly) {
        // dst is the w x h buffer of the asked rectangle; the part that lies
        // in the image goes to its place there.
        const int dx = c.x - x, dy = c.y - y;
        for (int r = 0; r < c.ny; ++r)
            std::memcpy(dst + size_t(dy + r) * size_t(w) + size_t(dx), block.pixels() + size_t(r) * size_t(c.nx),
                        size_t(c.nx) * sizeof(uint32_t));
    } else {
        krImage::TypedImage<uint32_t> image;
        image.setData(reinterpret_cast<uint32_t*>(dst), width, height, false);
        krImage::imageCopyIn(block, image, c.x, c.y);
    }
    return result;
}
