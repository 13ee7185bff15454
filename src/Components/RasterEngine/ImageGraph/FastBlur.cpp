/*
 * Blurs one-byte and four-byte images with two passes of running sums, so the cost per pixel does
 * not grow with the radius. Each output is the mean of four nested windows around the sample,
 * which approximates a bell curve in steps. The one-byte blur runs rows and then columns through
 * scan on the calling thread. The four-byte blur runs the same kind of pass twice on the thread
 * pool; each pass writes its result transposed, so the second, called with width and height
 * swapped, restores the orientation. The first pass must be complete before the second reads its
 * buffer.
 */
#include "RasterEngine/ImageGraph/FastBlur.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/OS/SysInfo.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageOps.h"

namespace {

// Half widths of the four windows, t being the widest. A half width w covers the 2 * w + 1 samples
// from centre - w to centre + w.
struct HalfWidths {
    int t, e, g, f;
};

// The narrower widths are fractions of R in 1/256 steps, rounded to nearest by the 128, while t
// truncates. R = 10 gives t = 10, e = 1888 >> 8 = 7, g = 1348 >> 8 = 5 and f = 778 >> 8 = 3. A
// sample within 3 of the centre then counts four times, one at distance 9 once.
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
    // Sums and count include a sample once for each window that holds it. For the widths 10, 7, 5
    // and 3 the full count is 21 + 15 + 11 + 7 = 54.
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
            // Reciprocal in 16.16 fixed point, truncated and recomputed only when the count
            // changes, which happens near the ends. Count 54 gives 1213. Below 2 no reciprocal is
            // used and the sum itself is stored, which also avoids dividing by zero.
            k = count >= 2 ? static_cast<uint64_t>(65536.0 / double(count)) : 0;
        }
        out(c, sums, count < 2, k);
        // Right ends enter before the output and left ends leave after it. With w = 3 and c = 0
        // the sums hold -3 to 3 at the output and -2 to 3 when the next centre starts.
        for (int w : widths)
            sub(c - w);
    }
}

// Reads samples step bytes apart, so the same scan serves rows with step 1 and columns with step
// width.
struct Row1 {
    const unsigned char* p;
    int64_t step;
    void add(int i, uint64_t* s) const { s[0] += p[i * step]; }
    void sub(int i, uint64_t* s) const { s[0] -= p[i * step]; }
};

// The truncated reciprocal never makes the mean too large, so it stays within a byte, but it can
// fall one short: 54 samples of 255 sum to 13770, and 13770 * 1213 >> 16 is 254.
inline uint32_t average(uint64_t sum, bool raw, uint64_t k)
{
    return static_cast<uint32_t>(raw ? sum : (sum * k) >> 16) & 0xffu;
}

inline uint32_t average4(const uint64_t* s, bool raw, uint64_t k)
{
    return average(s[0], raw, k) | (average(s[1], raw, k) << 8) | (average(s[2], raw, k) << 16) |
           (average(s[3], raw, k) << 24);
}

#if defined(__SSE2__)
// The four channels of four pixels summed: their 16-bit sums cannot carry
// (4 * 255), then widened to 32-bit lanes.
inline __m128i blurSum4(const uint32_t* p, int a, int b, int c, int d)
{
    const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p[a])), _mm_cvtsi32_si128(int(p[b])));
    const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p[c])), _mm_cvtsi32_si128(int(p[d])));
    const __m128i all = _mm_unpacklo_epi64(ab, cd);
    const __m128i zero = _mm_setzero_si128();
    // Adds pixels a and c in the low half and b and d in the high half; the next step folds the
    // two halves together.
    __m128i s16 = _mm_add_epi16(_mm_unpacklo_epi8(all, zero), _mm_unpackhi_epi8(all, zero));
    s16 = _mm_add_epi16(s16, _mm_srli_si128(s16, 8));
    return _mm_unpacklo_epi16(s16, zero);
}
#endif

// The scan (see scan) of up to kBlurGroup rows of four-byte pixels side by
// side, writing row r's output for centre c at out[c * step + r]: rows
// next to each other are written next to each other, which the transposed
// output of a pass needs. Where all four windows lie inside [lo, hi) the
// sample count is the full one and no sample needs a range test: there the
// sums run in 32-bit vector lanes (at most 4 * (hi - lo) * 255 each). The
// count depends on the position only, so all rows share it.
constexpr int kBlurGroup = 8;

struct BlurRow4 {
    const uint32_t* p;
    uint64_t sums[4];
    void add(int i)
    {
        const uint32_t v = p[i];
        sums[0] += v & 0xff;
        sums[1] += (v >> 8) & 0xff;
        sums[2] += (v >> 16) & 0xff;
        sums[3] += v >> 24;
    }
    void sub(int i)
    {
        const uint32_t v = p[i];
        sums[0] -= v & 0xff;
        sums[1] -= (v >> 8) & 0xff;
        sums[2] -= (v >> 16) & 0xff;
        sums[3] -= v >> 24;
    }
};

// rows must not exceed kBlurGroup, the size of the local arrays. The vector part has three
// stretches: an edge, a middle where all windows are in range, and another edge. Without it, the
// generic loop does the whole scan.
void blurScanRows4(const uint32_t* src, int64_t srcStride, int rows, uint32_t* out, int64_t step, int N, int x0,
                   int n, int lo, int hi, const HalfWidths& hw)
{
    if (lo < 0)
        lo = 0;
    if (hi > N)
        hi = N;
    BlurRow4 row[kBlurGroup];
    for (int r = 0; r < rows; ++r) {
        row[r].p = src + r * srcStride;
        for (uint64_t& v : row[r].sums)
            v = 0;
    }
    int count = 0;
    const int widths[4] = {hw.f, hw.g, hw.e, hw.t};
    int wmax = 0;
    for (int w : widths)
        wmax = w > wmax ? w : wmax;
    auto inRange = [lo, hi](int i) { return i >= lo && i < hi; };
    for (int w : widths)
        for (int i = x0 - w; i < x0 + w; ++i)
            if (inRange(i)) {
                for (int r = 0; r < rows; ++r)
                    row[r].add(i);
                ++count;
            }
    int kCount = -1;
    uint64_t k = 0;
    int c = x0;
    const int end = x0 + n;
    auto generic = [&](int until) {
        for (; c < until; ++c) {
            for (int w : widths)
                if (inRange(c + w)) {
                    for (int r = 0; r < rows; ++r)
                        row[r].add(c + w);
                    ++count;
                }
            if (count != kCount) {
                kCount = count;
                k = count >= 2 ? static_cast<uint64_t>(65536.0 / double(count)) : 0;
            }
            uint32_t* o = out + int64_t(c) * step;
            for (int r = 0; r < rows; ++r)
                o[r] = average4(row[r].sums, count < 2, k);
            for (int w : widths)
                if (inRange(c - w)) {
                    for (int r = 0; r < rows; ++r)
                        row[r].sub(c - w);
                    --count;
                }
        }
    };
#if defined(__SSE2__)
    // From fastFrom to fastTo even the widest window stays inside the range, so the narrower ones
    // do too. For lo = 0, hi = 100 and wmax = 10 these are centres 10 to 89.
    const int fastFrom = x0 > lo + wmax ? x0 : lo + wmax;
    const int fastTo = end < hi - wmax ? end : hi - wmax;
    // The bound allows ranges of up to 4210752 samples, as 4210752 * 1020 is just below 2^32.
    // Longer ones keep their sums in 64 bits.
    if (fastTo > fastFrom && int64_t(hi - lo) * 4 * 255 < (int64_t(1) << 32)) {
        // The sums fit 32-bit lanes throughout; near the ends, where the
        // count moves, each sample is still tested against the range.
        __m128i sv[kBlurGroup];
        for (int r = 0; r < rows; ++r) {
            const uint64_t* q = row[r].sums;
            sv[r] = _mm_set_epi32(int(uint32_t(q[3])), int(uint32_t(q[2])), int(uint32_t(q[1])), int(uint32_t(q[0])));
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
        auto widen = [zero](uint32_t v) {
            return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero);
        };
        // (sum * k) >> 16 per lane; at most 255, so packing keeps it. A
        // count below 2 stores the sum itself, at most 255 too.
        auto put = [low32](__m128i v, __m128i kv, bool raw) {
            __m128i w = v;
            if (!raw) {
                // SSE2 has no 32-bit multiply that keeps the low half in each lane, so the even
                // and odd lanes are multiplied separately into 64 bits and merged again.
                const __m128i even = _mm_srli_epi64(_mm_mul_epu32(v, kv), 16);
                const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), kv), 16);
                w = _mm_or_si128(_mm_and_si128(even, low32), _mm_slli_epi64(odd, 32));
            }
            const __m128i b16 = _mm_packs_epi32(w, w);
            return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(b16, b16)));
        };
        __m128i kg = _mm_set1_epi32(int(k));
        auto edge = [&](int until) {
            for (; c < until; ++c) {
                for (int w : widths)
                    if (inRange(c + w)) {
                        for (int r = 0; r < rows; ++r)
                            sv[r] = _mm_add_epi32(sv[r], widen(row[r].p[c + w]));
                        ++count;
                    }
                if (count != kCount) {
                    kCount = count;
                    k = count >= 2 ? static_cast<uint64_t>(65536.0 / double(count)) : 0;
                    kg = _mm_set1_epi32(int(k));
                }
                uint32_t* o = out + int64_t(c) * step;
                for (int r = 0; r < rows; ++r)
                    o[r] = put(sv[r], kg, count < 2);
                for (int w : widths)
                    if (inRange(c - w)) {
                        for (int r = 0; r < rows; ++r)
                            sv[r] = _mm_sub_epi32(sv[r], widen(row[r].p[c - w]));
                        --count;
                    }
            }
        };
        // Does nothing if the scan already starts inside the middle stretch. Either way the sums
        // now lack only the right ends of the four windows, one sample each.
        edge(fastFrom);
        // Every add and sub of this stretch is in range: the count after
        // the adds is the current one plus four throughout.
        const int full = count + 4;
        const uint64_t kf = full >= 2 ? static_cast<uint64_t>(65536.0 / double(full)) : 0;
        const __m128i kv = _mm_set1_epi32(int(kf));
        const int f = hw.f, g = hw.g, e = hw.e, t = hw.t;
        for (; c < fastTo; ++c) {
            uint32_t* o = out + int64_t(c) * step;
            for (int r = 0; r < rows; ++r) {
                const uint32_t* p = row[r].p;
                const __m128i v = _mm_add_epi32(sv[r], blurSum4(p, c + f, c + g, c + e, c + t));
                o[r] = put(v, kv, false);
                sv[r] = _mm_sub_epi32(v, blurSum4(p, c - f, c - g, c - e, c - t));
            }
        }
        // Hands the middle stretch's count and reciprocal to the edge loop. count itself needs no
        // update, since each centre added four samples and removed four.
        kCount = full;
        k = kf;
        kg = kv;
        edge(end);
        // Brings the lanes back into the 64-bit sums so that both forms share one state. c equals
        // end by now, so the generic loop below has nothing left to do.
        for (int r = 0; r < rows; ++r) {
            alignas(16) uint32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sv[r]);
            for (int i = 0; i < 4; ++i)
                row[r].sums[i] = lanes[i];
        }
    }
#endif
    generic(end);
}

}  // namespace

// dst may be the same as src, because the row pass has read all of src into tmp before the column
// pass writes. Radius 0 makes every half width 0 and returns each pixel unchanged.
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
    // The number of shares by processor count: 1 to 3 processors give as many shares, 4 to 7 give
    // 3, and 8 or more give 7.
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

// In the coordinates of this pass's source, x and width choose the centres to compute and y and
// height the rows to scan. Samples outside the region are still read; setValidRange is what limits
// those.
void FastBlurImage4Alg::setRegion(const ilTile& r)
{
    const ilTile clipped(ilTile(r.x, r.y, 0, r.nx, r.ny, 1), ilTile(0, 0, 0, m_width, m_height, 1));
    m_x = clipped.x;
    m_y = clipped.y;
    m_w = clipped.nx;
    m_h = clipped.ny;
}

// Each share scans its own source rows and, the output being transposed, writes its own columns of
// dst, so the shares need no locking among themselves. Thread indexes beyond the number of shares
// return at once.
void FastBlurImage4Alg::execute(int threadIndex, int numThreads)
{
    const int m = m_shares < numThreads ? m_shares : numThreads;
    if (threadIndex >= m || m_w <= 0 || m_h <= 0)
        return;
    const int base = m_h / m, extra = m_h % m;
    // The first extra shares take one row more. Ten rows in 3 shares split into rows 0-3, 4-6 and
    // 7-9.
    const int first = m_y + threadIndex * base + (threadIndex < extra ? threadIndex : extra);
    const int rows = base + (threadIndex < extra ? 1 : 0);
    const HalfWidths hw = halfWidths(m_radius * 0.5f);
    unsigned int* dst = m_dst;
    const int H = m_height;
    for (int v = first; v < first + rows; v += kBlurGroup) {
        const int g = first + rows - v < kBlurGroup ? first + rows - v : kBlurGroup;
        blurScanRows4(m_src + size_t(v) * size_t(m_width), m_width, g, dst + v, H, m_width, m_x, m_w, m_lo, m_hi,
                      hw);
    }
}

// temp needs width * height pixels and must be distinct from src and dst, as a pass writes
// transposed while other rows are still being read. dst may equal src, since it is written only in
// the second pass. A radius below 2 returns false and leaves dst untouched.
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
    // 2^30 pixels of four bytes would need a 4 GiB temporary. The product is formed in 64 bits so
    // that it cannot wrap before this test.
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
    // The same truncation that gives the widest half width t, so the margin is exactly as far as a
    // window reaches. With radius 20, y = 50 and h = 30, rows 40 to 89 are needed.
    const int g = static_cast<int>(radius * 0.5f);
    {
        FastBlurImage4Alg pass1(temp, src, radius, width, height);
        pass1.setRegion(ilTile(x - g, y - g, w + 2 * g, h + 2 * g));
        krUtil::ThreadPool::get().execute(pass1);
    }
    FastBlurImage4Alg pass2(dst, temp, radius, height, width);
    // Pass 2 sees the transposed image, so x and y, and w and h, trade places.
    pass2.setRegion(ilTile(y, x, h, w));
    // Only the grown rectangle's rows of the first pass were computed.
    pass2.setValidRange(y - g, y + h + g);
    krUtil::ThreadPool::get().execute(pass2);
    return true;
}

// Blurs a rectangle without a caller's temporary by cutting it out with a margin, blurring the cut
// in place and copying the middle back. The margin gives the wanted pixels the same samples as a
// blur of the whole image would.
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
    // With a radius below 2 this returns false and leaves the cut as copied, so the code below
    // then delivers the source pixels unblurred along with the false result.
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
        // dst is a full image here, and only the clipped rectangle is copied into it.
        krImage::TypedImage<uint32_t> image;
        image.setData(reinterpret_cast<uint32_t*>(dst), width, height, false);
        krImage::imageCopyIn(block, image, c.x, c.y);
    }
    return result;
}
