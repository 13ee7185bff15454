#include "ScaledPage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include <QImage>
#include <QRectF>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

namespace krHost {

namespace {

// The page's column (or row) a pane column's centre falls in; -1 off the page.
int scaledPageIndex(int at, double scale, double origin, int count)
{
    const double i = std::ceil((at + 0.5 - origin) / scale) - 1.0;
    return i >= 0.0 && i < count ? static_cast<int>(i) : -1;
}

// A pane column's (or row's) pixels of the picture it is drawn from and
// what part of the pane pixel's reach each covers, in parts of kScaledOne
// that sum to it exactly; none off the picture.
constexpr uint32_t kScaledOne = 4096;

struct ScaledTaps {
    std::vector<int> first, count, start;
    std::vector<uint32_t> weights;

    void clear()
    {
        first.clear();
        count.clear();
        start.clear();
        weights.clear();
    }
    void none()
    {
        first.push_back(0);
        count.push_back(0);
        start.push_back(static_cast<int>(weights.size()));
    }
    // The pane pixel [at, at + 1) seen at the zoom from the origin, over
    // the page's pixels lo to hi (the part the picture reaches), taken from
    // a picture of `size` pixels each `step` page pixels wide, its first
    // at page pixel `from`.
    void add(int at, double scale, double origin, int lo, int hi, int from, int step, int size)
    {
        const double a = std::max((at - origin) / scale, double(lo));
        const double b = std::min((at + 1 - origin) / scale, double(hi));
        const double u0 = std::max((a - from) / step, 0.0), u1 = std::min((b - from) / step, double(size));
        start.push_back(static_cast<int>(weights.size()));
        int i0 = static_cast<int>(std::floor(u0));
        const int i1 = std::min(size, static_cast<int>(std::ceil(u1)));
        if (!(u1 > u0) || i0 >= i1) {
            // A sliver: the picture's pixel under its middle.
            i0 = std::clamp(static_cast<int>(std::floor(0.5 * (u0 + u1))), 0, std::max(0, size - 1));
            first.push_back(i0);
            count.push_back(size > 0 ? 1 : 0);
            if (size > 0)
                weights.push_back(kScaledOne);
            return;
        }
        first.push_back(i0);
        count.push_back(i1 - i0);
        // Rounded by the running sum: the parts add up to the whole.
        const double whole = u1 - u0;
        uint32_t before = 0;
        for (int i = i0; i < i1; ++i) {
            const double upTo = std::min(u1, double(i + 1)) - u0;
            const uint32_t now = i + 1 >= i1 ? kScaledOne
                                             : static_cast<uint32_t>(std::lround(upTo / whole * kScaledOne));
            weights.push_back(now - before);
            before = now;
        }
    }
};

// The most picture pixels a pane pixel spans each way where the view's
// zoom is within a halving of its level's (the levels the canvas holds)
// is three: such columns are summed over a fixed run of four, short ones
// padded with nothing, which gives the same sums without a loop of their
// own, two pixels at a time.
constexpr int kScaledFixed = 4;

// The column parts laid out kScaledFixed to a column, each column's run
// starting where it reads only the picture's own pixels; false where a
// column spans more than three or the picture is narrower than the run.
// Each pair of parts in one word, the first in its low half.
bool scaledFixedColumns(const ScaledTaps& columns, int size, std::vector<int>& first, std::vector<uint32_t>& pairs)
{
    if (size < kScaledFixed)
        return false;
    const size_t n = columns.first.size();
    first.assign(n, 0);
    pairs.assign(n * 2, 0u);
    uint32_t parts[kScaledFixed];
    for (size_t x = 0; x < n; ++x) {
        const int count = columns.count[x];
        if (count > kScaledFixed - 1)
            return false;
        if (count == 0)
            continue;
        const int at = std::min(columns.first[x], size - kScaledFixed);
        first[x] = at;
        std::fill(parts, parts + kScaledFixed, 0u);
        const int skip = columns.first[x] - at;
        for (int i = 0; i < count; ++i)
            parts[skip + i] = columns.weights[static_cast<size_t>(columns.start[x] + i)];
        pairs[2 * x] = parts[0] | parts[1] << 16;
        pairs[2 * x + 1] = parts[2] | parts[3] << 16;
    }
    return true;
}

// The sums of the fixed runs of one picture row into sums, four channels
// a column: each part at most kScaledOne, so that a part times a channel
// fits 16 bits by 16 into 32.
void scaledFixedRow(const uint32_t* in, const std::vector<int>& first, const std::vector<uint32_t>& pairs,
                    uint32_t* sums)
{
    const size_t n = first.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (size_t x = 0; x < n; ++x) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + first[x]));
        const __m128i p01 = _mm_unpacklo_epi8(four, zero), p23 = _mm_unpackhi_epi8(four, zero);
        // Each channel of the two pixels side by side, times their parts.
        const __m128i c01 = _mm_unpacklo_epi16(p01, _mm_srli_si128(p01, 8));
        const __m128i c23 = _mm_unpacklo_epi16(p23, _mm_srli_si128(p23, 8));
        const __m128i w01 = _mm_set1_epi32(static_cast<int>(pairs[2 * x]));
        const __m128i w23 = _mm_set1_epi32(static_cast<int>(pairs[2 * x + 1]));
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(c01, w01), _mm_madd_epi16(c23, w23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x * 4), sum);
    }
#else
    for (size_t x = 0; x < n; ++x) {
        const uint32_t* p = in + first[x];
        uint32_t a[4] = {0, 0, 0, 0};
        for (int i = 0; i < kScaledFixed; ++i) {
            const uint32_t v = p[i], wx = (pairs[2 * x + size_t(i / 2)] >> (16 * (i % 2))) & 0xffffu;
            for (int c = 0; c < 4; ++c)
                a[c] += wx * ((v >> (8 * c)) & 0xffu);
        }
        for (int c = 0; c < 4; ++c)
            sums[x * 4 + size_t(c)] = a[c];
    }
#endif
}

// The row passes apart, their rows and counts their own, so that each
// loop is widened (the build lets any store reach any word).
void scaledRowTimes(uint32_t* __restrict s, const uint32_t* __restrict a, uint32_t wy, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        s[i] = wy * a[i];
}

void scaledRowPlusTimes(uint32_t* __restrict s, const uint32_t* __restrict a, uint32_t wy, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        s[i] += wy * a[i];
}

// The pane row's pixels from its sums, four a pixel, each over 2^24
// rounded to nearest; the columns that do not show the picture `around`,
// or as they are without it.
void scaledRowMeans(uint32_t* __restrict out, const uint32_t* __restrict s, const char* __restrict shows, int w,
                    const QRgb* around)
{
    constexpr uint32_t half = 1u << 23;
    for (int x = 0; x < w; ++x) {
        const uint32_t* p = s + static_cast<size_t>(x) * 4;
        const uint32_t v = (p[0] + half) >> 24 | ((p[1] + half) >> 24) << 8 | ((p[2] + half) >> 24) << 16 |
                           ((p[3] + half) >> 24) << 24;
        if (shows[x])
            out[x] = v;
        else if (around)
            out[x] = *around;
    }
}

// What one band of pane rows keeps while it is drawn: each picture row's
// sums across the columns, shared by the pane rows over it, in a ring as
// deep as a pane row's rows; the rows of the pane row now and its sums.
struct ScaledBand {
    std::vector<uint32_t> ring;
    std::vector<int> ringRow;
    std::vector<const uint32_t*> lines;
    std::vector<uint32_t> sums;
};

// The pane's part below one pixel a pixel: each pane pixel whose centre
// falls on the page within `reach` (page pixels) the mean of the picture
// `from` under its square, each of its pixels by the part covered; the
// picture is the page reduced 2^level times, its first pixel at page
// pixel `at`. The others `around`, or as they are without it. A large
// part is drawn in bands of rows on the helper threads at once: each
// pixel is worked out from its own place alone, so the bands give the
// pixels one drawing gives.
void scaledPageMeans(QImage& pane, const QRect& area, const QImage& from, int level, QPoint at, const QRect& reach,
                     QSize page, double scale, double ox, double oy, const QRgb* around)
{
    const int step = 1 << level;
    const int w = area.width(), h = area.height();
    ScaledTaps columns, rows;
    std::vector<char> inColumn(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const int c = scaledPageIndex(area.x() + x, scale, ox, page.width());
        inColumn[static_cast<size_t>(x)] = c >= reach.left() && c <= reach.right();
        if (inColumn[static_cast<size_t>(x)])
            columns.add(area.x() + x, scale, ox, reach.left(), reach.right() + 1, at.x(), step, from.width());
        else
            columns.none();
    }
    // The columns that show the picture.
    std::vector<char> shows(static_cast<size_t>(w));
    for (size_t x = 0; x < shows.size(); ++x)
        shows[x] = inColumn[x] && columns.count[x] > 0;
    std::vector<int> fixedFirst;
    std::vector<uint32_t> fixedPairs;
    const bool fixed = scaledFixedColumns(columns, from.width(), fixedFirst, fixedPairs);
    // Each pane row's picture rows and parts, off the reach none.
    int deepest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int r = scaledPageIndex(y, scale, oy, page.height());
        if (r < reach.top() || r > reach.bottom()) {
            rows.none();
            continue;
        }
        rows.add(y, scale, oy, reach.top(), reach.bottom() + 1, at.y(), step, from.height());
        deepest = std::max(deepest, rows.count.back());
    }
    const size_t across = static_cast<size_t>(w) * 4;
    // Taken once here: scanLine would detach a shared pane on each thread.
    uchar* const paneBits = pane.bits();
    const qsizetype paneLine = pane.bytesPerLine();
    // A row's sums across the columns into sums.
    const auto sumRow = [&](int row, uint32_t* sums) {
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(row));
        if (fixed) {
            scaledFixedRow(in, fixedFirst, fixedPairs, sums);
            return;
        }
        for (int x = 0; x < w; ++x) {
            const size_t xs = static_cast<size_t>(x);
            if (!inColumn[xs] || columns.count[xs] == 0)
                continue;
            const uint32_t* cw = columns.weights.data() + columns.start[xs];
            const uint32_t* p = in + columns.first[xs];
            uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            for (int i = 0, cn = columns.count[xs]; i < cn; ++i) {
                const uint32_t v = p[i], wx = cw[i];
                a0 += wx * (v & 0xffu);
                a1 += wx * ((v >> 8) & 0xffu);
                a2 += wx * ((v >> 16) & 0xffu);
                a3 += wx * (v >> 24);
            }
            uint32_t* to = sums + xs * 4;
            to[0] = a0;
            to[1] = a1;
            to[2] = a2;
            to[3] = a3;
        }
    };
    // The pane rows y0 .. y1 - 1 of the area (counted from its top).
    const auto drawBand = [&](ScaledBand& band, int y0, int y1) {
        const auto summed = [&](int row) -> const uint32_t* {
            const size_t slot = static_cast<size_t>(row % deepest);
            uint32_t* sums = band.ring.data() + slot * across;
            if (band.ringRow[slot] != row) {
                band.ringRow[slot] = row;
                sumRow(row, sums);
            }
            return sums;
        };
        for (int j = y0; j < y1; ++j) {
            const size_t js = static_cast<size_t>(j);
            auto* out = reinterpret_cast<uint32_t*>(paneBits + static_cast<qsizetype>(area.top() + j) * paneLine) +
                        area.x();
            const int r0 = rows.first[js], rn = rows.count[js];
            if (rn == 0) {
                if (around)
                    std::fill(out, out + w, *around);
                continue;
            }
            band.lines.resize(static_cast<size_t>(rn));
            for (int i = 0; i < rn; ++i)
                band.lines[static_cast<size_t>(i)] = summed(r0 + i);
            const uint32_t* rw = rows.weights.data() + rows.start[js];
            // Row by row over the whole width, channels side by side: a
            // loop the compiler widens. Both axes' parts sum to
            // kScaledOne: the whole is 2^24, and 255 of it fits 32 bits.
            uint32_t* s = band.sums.data();
            scaledRowTimes(s, band.lines[0], rw[0], across);
            for (int k = 1; k < rn; ++k)
                scaledRowPlusTimes(s, band.lines[static_cast<size_t>(k)], rw[k], across);
            scaledRowMeans(out, s, shows.data(), w, around);
        }
    };
    // Bands of at least 64 K pane pixels, as many as the helper threads.
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t threads = static_cast<size_t>(std::max(1, SmartImgPage::ExpansionThreads()));
    const size_t parts = std::clamp<size_t>(pixels >> 16, 1, std::min(threads, static_cast<size_t>(h)));
    // Every band's store made here: the helpers' jobs must not throw.
    std::vector<ScaledBand> bands(parts);
    for (ScaledBand& band : bands) {
        band.ring.assign(static_cast<size_t>(deepest) * across, 0u);
        band.ringRow.assign(static_cast<size_t>(deepest), -1);
        band.lines.reserve(static_cast<size_t>(deepest));
        band.sums.assign(across, 0u);
    }
    const int per = static_cast<int>((static_cast<size_t>(h) + parts - 1) / parts);
    const auto job = [&](size_t k) {
        const int y0 = static_cast<int>(k) * per;
        drawBand(bands[k], y0, std::min(h, y0 + per));
    };
    if (parts == 1)
        job(0);
    else
        SmartImgPage::RunOnHelpers(parts, static_cast<int>(parts), job);
}

} // namespace

QRegion scaledPageCovered(const QRegion& part, double scale, double ox, double oy)
{
    QRegion out;
    for (const QRect& a : part) {
        const QRectF on(ox + a.x() * scale, oy + a.y() * scale, a.width() * scale, a.height() * scale);
        const QRect inside(QPoint(int(std::ceil(on.left())), int(std::ceil(on.top()))),
                           QPoint(int(std::floor(on.right())) - 1, int(std::floor(on.bottom())) - 1));
        if (!inside.isEmpty())
            out += inside;
    }
    return out;
}

void ScaledPageLevels::reset()
{
    m_whole = true;
    m_damage = QRegion();
}

void ScaledPageLevels::damage(const QRect& area)
{
    if (m_whole || area.isEmpty())
        return;
    m_damage += area;
    // Many small boxes cost more to walk than their bound to remake.
    if (m_damage.rectCount() > 64)
        m_damage = QRegion(m_damage.boundingRect());
}

const QImage* ScaledPageLevels::level(int k) const
{
    return k >= 1 && k <= static_cast<int>(m_levels.size()) ? &m_levels[static_cast<size_t>(k - 1)] : nullptr;
}

void ScaledPageLevels::update(const QImage& page)
{
    if (page.isNull()) {
        drop();
        return;
    }
    // Memory may run short for the levels or their sums (a large page
    // under a limit on the address space): then there are none, the page
    // is drawn from its own pixels, and the next update tries again.
    try {
        if (m_whole || page.size() != m_size) {
            makeLevels(page);
            return;
        }
        remakeDamage(page);
    } catch (const std::bad_alloc&) {
        drop();
    }
}

void ScaledPageLevels::drop()
{
    m_levels.clear();
    m_store.reset();
    m_size = QSize();
    m_sums = std::vector<uint32_t>();
    m_next = std::vector<uint32_t>();
    reset();
}

void ScaledPageLevels::makeLevels(const QImage& page)
{
    drop();
    // The levels' pixels in one block of our own: a failure is known here,
    // where an image that finds no memory would come out null and be
    // written through.
    const QSize size = page.size();
    size_t words = 0;
    for (int k = 1; k <= kMost; ++k) {
        const int step = 1 << k;
        words += size_t((size.width() + step - 1) / step) * size_t((size.height() + step - 1) / step);
    }
    m_store.reset(new (std::nothrow) uint32_t[words]);
    if (!m_store)
        return;
    uint32_t* at = m_store.get();
    for (int k = 1; k <= kMost; ++k) {
        const int step = 1 << k;
        const int w = (size.width() + step - 1) / step, h = (size.height() + step - 1) / step;
        m_levels.emplace_back(reinterpret_cast<uchar*>(at), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
        if (m_levels.back().isNull()) {
            drop();
            return;
        }
        at += size_t(w) * size_t(h);
    }
    remake(page, page.rect());
    m_size = size;
    m_whole = false;
    m_damage = QRegion();
}

void ScaledPageLevels::remakeDamage(const QImage& page)
{
    if (m_damage.isEmpty())
        return;
    // Remade in whole squares of the most reduced level, each once.
    const int block = 1 << kMost;
    QRegion squares;
    for (const QRect& r : m_damage) {
        const QRect on = r & page.rect();
        if (on.isEmpty())
            continue;
        const int x0 = on.left() / block * block, y0 = on.top() / block * block;
        const int x1 = (on.right() / block + 1) * block, y1 = (on.bottom() / block + 1) * block;
        squares += QRect(x0, y0, x1 - x0, y1 - y0) & page.rect();
    }
    m_damage = QRegion();
    for (const QRect& r : squares)
        remake(page, r);
}

void ScaledPageLevels::remake(const QImage& page, const QRect& area)
{
    // `area` starts on a square of the most reduced level and ends on one
    // or at the page's edge. A band of squares at a time: the sums of each
    // level are those of the one before, exact to the last level.
    const int block = 1 << kMost;
    const int pw = page.width(), ph = page.height();
    const int x0 = area.left(), x1 = area.right() + 1;
    for (int y0 = area.top(); y0 <= area.bottom(); y0 += block) {
        const int bandRows = std::min(block, area.bottom() + 1 - y0);
        int w = x1 - x0, h = bandRows;
        for (int k = 1; k <= kMost; ++k) {
            const int nw = (w + 1) / 2, nh = (h + 1) / 2;
            m_next.assign(static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4, 0u);
            if (k == 1) {
                // Two channels at a time, in the halves of a word: four
                // pixels' sums fit them.
                constexpr uint32_t twin = 0x00ff00ffu;
                for (int j = 0; j < nh; ++j) {
                    const auto* top = reinterpret_cast<const uint32_t*>(page.constScanLine(y0 + 2 * j)) + x0;
                    const uint32_t* under =
                        2 * j + 1 < h ? reinterpret_cast<const uint32_t*>(page.constScanLine(y0 + 2 * j + 1)) + x0
                                      : nullptr;
                    uint32_t* to = m_next.data() + static_cast<size_t>(j) * static_cast<size_t>(nw) * 4;
                    for (int i = 0; i < nw; ++i, to += 4) {
                        const int x = 2 * i;
                        const bool pair = x + 1 < w;
                        uint32_t even = top[x] & twin, odd = (top[x] >> 8) & twin;
                        if (pair) {
                            even += top[x + 1] & twin;
                            odd += (top[x + 1] >> 8) & twin;
                        }
                        if (under) {
                            even += under[x] & twin;
                            odd += (under[x] >> 8) & twin;
                            if (pair) {
                                even += under[x + 1] & twin;
                                odd += (under[x + 1] >> 8) & twin;
                            }
                        }
                        to[0] = even & 0xffffu;
                        to[1] = odd & 0xffffu;
                        to[2] = even >> 16;
                        to[3] = odd >> 16;
                    }
                }
            } else {
                for (int j = 0; j < h; ++j) {
                    uint32_t* to = m_next.data() + static_cast<size_t>(j / 2) * static_cast<size_t>(nw) * 4;
                    const uint32_t* in = m_sums.data() + static_cast<size_t>(j) * static_cast<size_t>(w) * 4;
                    for (int i = 0; i < w; ++i, in += 4) {
                        uint32_t* t = to + static_cast<size_t>(i / 2) * 4;
                        t[0] += in[0];
                        t[1] += in[1];
                        t[2] += in[2];
                        t[3] += in[3];
                    }
                }
            }
            // The level's pixels: each square's sum over the page pixels in it.
            QImage& out = m_levels[static_cast<size_t>(k - 1)];
            const int gx0 = x0 >> k, gy0 = y0 >> k;
            // A square the page covers whole: a shift for the mean.
            const uint32_t full = 1u << (2 * k);
            for (int j = 0; j < nh; ++j) {
                const int gy = gy0 + j;
                const int rows = std::min(ph, (gy + 1) << k) - (gy << k);
                auto* line = reinterpret_cast<uint32_t*>(out.scanLine(gy)) + gx0;
                const uint32_t* s = m_next.data() + static_cast<size_t>(j) * static_cast<size_t>(nw) * 4;
                for (int i = 0; i < nw; ++i, s += 4) {
                    const int gx = gx0 + i;
                    const uint32_t n = static_cast<uint32_t>(rows * (std::min(pw, (gx + 1) << k) - (gx << k)));
                    if (n == full) {
                        const uint32_t half = n / 2;
                        line[i] = (s[0] + half) >> (2 * k) | ((s[1] + half) >> (2 * k)) << 8 |
                                  ((s[2] + half) >> (2 * k)) << 16 | ((s[3] + half) >> (2 * k)) << 24;
                    } else {
                        line[i] = (s[0] + n / 2) / n | ((s[1] + n / 2) / n) << 8 | ((s[2] + n / 2) / n) << 16 |
                                  ((s[3] + n / 2) / n) << 24;
                    }
                }
            }
            m_sums.swap(m_next);
            w = nw;
            h = nh;
        }
    }
}

void drawScaledPage(QImage& pane, const QImage& page, double scale, double ox, double oy, const QRect& part,
                    QRgb around, ScaledPageLevels* levels)
{
    const QRect area = part & pane.rect();
    if (area.isEmpty() || !(scale > 0.0))
        return;
    if (!page.isNull() && scale < 1.0) {
        const int k = levels ? ReducedLevels::heldLevelFor(scale, 0, ScaledPageLevels::kMost) : 0;
        if (k > 0)
            levels->update(page);
        const QImage* from = k > 0 ? levels->level(k) : &page;
        scaledPageMeans(pane, area, from ? *from : page, from ? k : 0, QPoint(0, 0), page.rect(), page.size(), scale,
                        ox, oy, &around);
        return;
    }
    std::vector<int> columns(static_cast<size_t>(area.width()));
    for (int x = 0; x < area.width(); ++x)
        columns[static_cast<size_t>(x)] =
            page.isNull() ? -1 : scaledPageIndex(area.x() + x, scale, ox, page.width());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* out = reinterpret_cast<uint32_t*>(pane.scanLine(y)) + area.x();
        const int row = page.isNull() ? -1 : scaledPageIndex(y, scale, oy, page.height());
        if (row < 0) {
            std::fill(out, out + area.width(), around);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(page.constScanLine(row));
        for (int x = 0; x < area.width(); ++x) {
            const int c = columns[static_cast<size_t>(x)];
            out[x] = c < 0 ? around : in[c];
        }
    }
}

void drawScaledLevel(QImage& pane, const QImage& small, int level, QPoint at, QSize page, double scale, double ox,
                     double oy, const QRect& part)
{
    const QRect area = part & pane.rect();
    if (area.isEmpty() || small.isNull() || level < 0 || level > 30 || !(scale > 0.0))
        return;
    const int step = 1 << level;
    const QRect reach =
        QRect(at, QSize(small.width() * step, small.height() * step)) & QRect(QPoint(0, 0), page);
    if (reach.isEmpty())
        return;
    if (scale < 1.0) {
        scaledPageMeans(pane, area, small, level, at, reach, page, scale, ox, oy, nullptr);
        return;
    }
    // Closer than the page's pixels: the small picture's pixel under the centre.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int r = scaledPageIndex(y, scale, oy, page.height());
        if (r < reach.top() || r > reach.bottom())
            continue;
        auto* out = reinterpret_cast<uint32_t*>(pane.scanLine(y));
        const auto* in = reinterpret_cast<const uint32_t*>(small.constScanLine((r - at.y()) / step));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int c = scaledPageIndex(x, scale, ox, page.width());
            if (c >= reach.left() && c <= reach.right())
                out[x] = in[(c - at.x()) / step];
        }
    }
}

} // namespace krHost
