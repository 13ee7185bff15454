#include "ScaledPage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <QImage>
#include <QRectF>

#include "RasterEngine/PagedImages/ReducedLevels.h"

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

// The pane's part below one pixel a pixel: each pane pixel whose centre
// falls on the page within `reach` (page pixels) the mean of the picture
// `from` under its square, each of its pixels by the part covered; the
// picture is the page reduced 2^level times, its first pixel at page
// pixel `at`. The others `around`, or as they are without it.
void scaledPageMeans(QImage& pane, const QRect& area, const QImage& from, int level, QPoint at, const QRect& reach,
                     QSize page, double scale, double ox, double oy, const QRgb* around)
{
    const int step = 1 << level;
    const int w = area.width();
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
    // Each picture row's sums across the columns are shared by the pane
    // rows over it: made once, in a ring as deep as a pane row's rows.
    int deepest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int r = scaledPageIndex(y, scale, oy, page.height());
        if (r < reach.top() || r > reach.bottom())
            continue;
        rows.clear();
        rows.add(y, scale, oy, reach.top(), reach.bottom() + 1, at.y(), step, from.height());
        deepest = std::max(deepest, rows.count[0]);
    }
    const size_t across = static_cast<size_t>(w) * 4;
    std::vector<uint32_t> ring(static_cast<size_t>(deepest) * across);
    std::vector<int> ringRow(static_cast<size_t>(deepest), -1);
    const auto summed = [&](int row) -> const uint32_t* {
        const size_t slot = static_cast<size_t>(row % deepest);
        uint32_t* sums = ring.data() + slot * across;
        if (ringRow[slot] == row)
            return sums;
        ringRow[slot] = row;
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(row));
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
        return sums;
    };
    std::vector<const uint32_t*> lines;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* out = reinterpret_cast<uint32_t*>(pane.scanLine(y)) + area.x();
        const int r = scaledPageIndex(y, scale, oy, page.height());
        if (r < reach.top() || r > reach.bottom()) {
            if (around)
                std::fill(out, out + w, *around);
            continue;
        }
        rows.clear();
        rows.add(y, scale, oy, reach.top(), reach.bottom() + 1, at.y(), step, from.height());
        const int r0 = rows.first[0], rn = rows.count[0];
        lines.resize(static_cast<size_t>(rn));
        for (int j = 0; j < rn; ++j)
            lines[static_cast<size_t>(j)] = summed(r0 + j);
        const uint32_t* rw = rows.weights.data();
        for (int x = 0; x < w; ++x) {
            const size_t xs = static_cast<size_t>(x);
            if (!inColumn[xs] || columns.count[xs] == 0 || rn == 0) {
                if (around)
                    out[x] = *around;
                continue;
            }
            // Both axes' parts sum to kScaledOne: the whole is 2^24, and
            // 255 of it fits 32 bits.
            uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int j = 0; j < rn; ++j) {
                const uint32_t* a = lines[static_cast<size_t>(j)] + xs * 4;
                const uint32_t wy = rw[j];
                s0 += wy * a[0];
                s1 += wy * a[1];
                s2 += wy * a[2];
                s3 += wy * a[3];
            }
            constexpr uint32_t half = 1u << 23;
            out[x] = (s0 + half) >> 24 | ((s1 + half) >> 24) << 8 | ((s2 + half) >> 24) << 16 |
                     ((s3 + half) >> 24) << 24;
        }
    }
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
