#include "RasterEngine/PagedImages/ScanLineFill.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr float kScanMinSpan = 0.003921568859368563f;

// Crossings grow with the outline instead of stopping at a fixed count.
// Segments are indexed by the unit cells of the scan axis they span, so that
// a scan line tests only the segments that can reach it.
struct ScanScratch {
    std::vector<float> crossings;
    std::vector<uint8_t> cover;
    std::vector<uint16_t> sums;
    std::vector<uint8_t> column;
    std::vector<int32_t> cellStart;
    std::vector<int32_t> cellItems;
    int64_t cellBase = 0;
    bool indexed = false;
    bool Init(int n)
    {
        try {
            crossings.reserve(64);
            cover.assign(size_t(n), 0);
            sums.assign(size_t(n), 0);
            column.assign(size_t(n), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Positions lo - 1 to lo + cells + 1 get cells of their own; without
    // memory for the index every line tests every segment.
    void Index(const LineSeg* segs, int count, bool rows, float lo, int cells)
    {
        indexed = false;
        if (!segs || count <= 0)
            return;
        cellBase = int64_t(std::floor(lo)) - 1;
        const int64_t n = int64_t(cells) + 3;
        auto span = [&](const LineSeg& g, int64_t& c0, int64_t& c1) {
            const float a = rows ? g.y0 : g.x0;
            const float b = a + (rows ? g.dy : g.dx);
            const float mn = a < b ? a : b, mx = a < b ? b : a;
            if (!(mn <= mx) || !std::isfinite(mn) || !std::isfinite(mx))
                return false;
            if (double(mx) < double(cellBase) || double(mn) >= double(cellBase + n))
                return false;
            c0 = std::max<int64_t>(0, int64_t(std::floor(double(mn))) - cellBase);
            c1 = std::min<int64_t>(n - 1, int64_t(std::floor(double(mx))) - cellBase);
            return c0 <= c1;
        };
        try {
            cellStart.assign(size_t(n) + 1, 0);
            int64_t total = 0;
            for (int i = 0; i < count; ++i) {
                int64_t c0, c1;
                if (!span(segs[i], c0, c1))
                    continue;
                for (int64_t c = c0; c <= c1; ++c)
                    ++cellStart[size_t(c) + 1];
                total += c1 - c0 + 1;
                if (total > (int64_t(1) << 26))
                    return;
            }
            for (int64_t c = 0; c < n; ++c)
                cellStart[size_t(c) + 1] += cellStart[size_t(c)];
            cellItems.resize(size_t(total));
            std::vector<int32_t> fill(cellStart.begin(), cellStart.end() - 1);
            for (int i = 0; i < count; ++i) {
                int64_t c0, c1;
                if (!span(segs[i], c0, c1))
                    continue;
                for (int64_t c = c0; c <= c1; ++c)
                    cellItems[size_t(fill[size_t(c)]++)] = i;
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        indexed = true;
    }
    // The segments that may cross the line at pos, or false for all.
    bool Candidates(float pos, const int32_t*& list, int& n) const
    {
        if (!indexed)
            return false;
        const int64_t c = int64_t(std::floor(double(pos))) - cellBase;
        if (c < 0 || c + 1 >= int64_t(cellStart.size()))
            return false;
        list = cellItems.data() + cellStart[size_t(c)];
        n = cellStart[size_t(c) + 1] - cellStart[size_t(c)];
        return true;
    }
};

// The crossings of the line from (x1, y1) to (x2, y2): horizontal when the
// two ends share y, else vertical; relative to the line's start, clamped.
// With a candidate list only those segments are tested.
bool scanCrossings(const LineSeg* segs, const InvDelta* inv, int count, const int32_t* list, int listCount, float x1,
                   float y1, float x2, float y2, float lo, float hi, std::vector<float>& out)
{
    (void)x2;
    (void)y2;
    out.clear();
    if (!segs || !inv)
        return true;
    const bool horizontal = y1 == y2;
    auto clampPush = [&](float v) {
        v = v < lo ? lo : (v > hi ? hi : v);
        out.push_back(v);
    };
    const int n = list ? listCount : count;
    try {
        for (int j = 0; j < n; ++j) {
            const int i = list ? list[j] : j;
            const LineSeg& s = segs[i];
            if (horizontal) {
                const float y = y1;
                if (s.y0 == y && s.dy == 0) {
                    clampPush(s.x0 - x1);
                    clampPush(s.x0 + s.dx - x1);
                } else if ((y >= s.y0 && y <= s.y0 + s.dy) || (y <= s.y0 && y >= s.y0 + s.dy)) {
                    clampPush(s.x0 + s.dx * (inv[i].idy * (y - s.y0)) - x1);
                }
            } else {
                const float x = x1;
                if (s.x0 == x && s.dx == 0) {
                    clampPush(s.y0 - y1);
                    clampPush(s.y0 + s.dy - y1);
                } else if ((x >= s.x0 && x <= s.x0 + s.dx) || (x <= s.x0 && x >= s.x0 + s.dx)) {
                    clampPush(s.y0 + s.dy * (inv[i].idx * (x - s.x0)) - y1);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// Scans one line, moving it slightly while its crossing count is odd; adds
// the inside spans' coverage. False only when memory ran out.
bool scanLine(const LineSeg* segs, const InvDelta* inv, int count, bool rows, float pos, float from, float to,
              float hi, ScanScratch& s)
{
    std::memset(s.cover.data(), 0, s.cover.size());
    auto run = [&](float at) {
        const int32_t* list = nullptr;
        int n = 0;
        if (!s.Candidates(at, list, n))
            list = nullptr;
        return rows ? scanCrossings(segs, inv, count, list, n, from, at, to, at, 0, hi, s.crossings)
                    : scanCrossings(segs, inv, count, list, n, at, from, at, to, 0, hi, s.crossings);
    };
    if (!run(pos))
        return false;
    float delta = -0.01f;
    for (int k = 0; k < 19 && (s.crossings.size() & 1); ++k) {
        if (!run(pos + delta))
            return false;
        delta += 0.001f;
    }
    if (s.crossings.size() & 1)
        return true;
    uint8_t* __restrict cover = s.cover.data();
    uint16_t* __restrict sums = s.sums.data();
    for (size_t i = 0; i + 1 < s.crossings.size(); i += 2) {
        const float a = s.crossings[i], b = s.crossings[i + 1];
        if (b - a < kScanMinSpan)
            continue;
        const int p = int(a), e = int(b);
        auto give = [&](int at, int v) {
            cover[at] = uint8_t(v);
            sums[at] = uint16_t(sums[at] + v);
        };
        if (p != e) {
            give(p, int((1.0f - (a - float(p))) * 255.0f));
            give(e, int((b - float(e)) * 255.0f));
            if (e > p + 1) {
                std::memset(cover + p + 1, 255, size_t(e - p - 1));
                for (int k = p + 1; k < e; ++k)
                    sums[k] = uint16_t(sums[k] + 255);
            }
        } else {
            give(p, int((b - a) * 255.0f));
        }
    }
    return true;
}

inline bool scanIsPair(int a, int b) { return (a == 0 && b == 255) || (a == 255 && b == 0); }

inline uint64_t scanLoad8(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether all eight bytes are 0 or 255: each byte's bits all equal.
inline bool scanWordAllSolid(const uint8_t* p)
{
    const uint64_t w = scanLoad8(p);
    return ((w ^ (w << 1)) & 0xFEFEFEFEFEFEFEFEull) == 0;
}

// Whether all eight bytes lie in 0..2 or 253..255: each byte plus 3
// (modulo 256, no carry between bytes) is below 6.
inline bool scanWordAllNearEnds(const uint8_t* p)
{
    const uint64_t w = scanLoad8(p);
    const uint64_t t = ((w & 0x7F7F7F7F7F7F7F7Full) + 0x0303030303030303ull) ^ (w & 0x8080808080808080ull);
    return ((t | ((t & 0x7F7F7F7F7F7F7F7Full) + 0x7A7A7A7A7A7A7A7Aull)) & 0x8080808080808080ull) == 0;
}

}  // namespace

void ComputeInvDeltas(const LineSeg* segs, InvDelta* inv, int count)
{
    for (int i = 0; i < count; ++i) {
        inv[i].idx = 1.0f / segs[i].dx;
        inv[i].idy = 1.0f / segs[i].dy;
    }
}

bool HorizontalScan(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile, uint8_t* mask)
{
    const int w = tile.nx, h = tile.ny;
    if (w <= 0 || h <= 0 || !mask)
        return true;
    ScanScratch s;
    if (!s.Init(w))
        return false;
    s.Index(segs, count, true, float(tile.y), h);
    int counter = 0;
    const float from = float(tile.x), to = float(tile.x + w - 1);
    for (float pos = float(tile.y); float(tile.y + h) > pos; pos += 0.25f) {
        if (!scanLine(segs, inv, count, true, pos, from, to, float(w - 1), s))
            return false;
        if (++counter == 5) {
            const int r = int(pos - float(tile.y)) - 1;
            uint8_t* row = mask + int64_t(r) * w;
            for (int i = 0; i < w; ++i) {
                row[i] = uint8_t((uint32_t(s.sums[size_t(i)]) * 13108u) >> 16);
                s.sums[size_t(i)] = s.cover[size_t(i)];
            }
            std::memset(s.cover.data(), 0, s.cover.size());
            counter = 1;
        }
    }
    return true;
}

bool VerticalScan(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile, uint8_t* mask)
{
    const int w = tile.nx, h = tile.ny;
    if (w <= 0 || h <= 0 || !mask)
        return true;
    ScanScratch s;
    if (!s.Init(h))
        return false;
    s.Index(segs, count, false, float(tile.x), w);
    int counter = 0;
    const float from = float(tile.y), to = float(tile.y + h - 1);
    for (float pos = float(tile.x); float(tile.x + w) > pos; pos += 0.25f) {
        if (!scanLine(segs, inv, count, false, pos, from, to, float(h - 1), s))
            return false;
        if (++counter == 5) {
            const int c = int(pos - float(tile.x)) - 1;
            // The column's values first, in a loop the compiler vectorises;
            // only the few partly covered ones meet their neighbours.
            uint8_t* __restrict col = s.column.data();
            uint16_t* __restrict sums = s.sums.data();
            const uint8_t* __restrict cover = s.cover.data();
            for (int k = 0; k < h; ++k) {
                // Spans meeting in one pixel can push a value past 255;
                // such a value is skipped as 255 is.
                const uint32_t v = (uint32_t(sums[k]) * 13108u) >> 16;
                col[k] = uint8_t(v > 255u ? 255u : v);
                sums[k] = cover[k];
            }
            for (int k = 1; k < h - 1; ++k) {
                if (k + 8 <= h - 1 && scanWordAllNearEnds(col + k)) {
                    k += 7;
                    continue;
                }
                const int v = col[k];
                if (v < 3 || v > 252 || (k == 1 && c == 0))
                    continue;
                // Neighbours in row-major order, as the mask is laid out.
                const int64_t at = int64_t(k) * w + c;
                const int left = mask[at - 1], right = mask[at + 1];
                const int above = mask[at - w], below = mask[at + w];
                int cls = (scanIsPair(left, right) ? 1 : 0) + (scanIsPair(above, below) ? 2 : 0);
                if (cls == 0 && (scanIsPair(mask[at - w - 1], mask[at + w - 1]) ||
                                 scanIsPair(mask[at - w + 1], mask[at + w + 1])))
                    cls = 2;
                if (cls == 2)
                    mask[at] = uint8_t(v);
                else if (cls == 3)
                    mask[at] = uint8_t((mask[at] + v) >> 1);
            }
            std::memset(s.cover.data(), 0, s.cover.size());
            counter = 1;
        }
    }
    for (int k = 0; k < h; ++k) {
        uint8_t* row = mask + int64_t(k) * w;
        for (int c = 2; c <= w - 3; ++c) {
            // Runs of pixels wholly in or out are left as they are.
            if (c + 8 <= w - 2 && scanWordAllSolid(row + c)) {
                c += 7;
                continue;
            }
            const int e = row[c];
            if (e == 0 || e == 255)
                continue;
            const int f = row[c - 1], g = row[c + 1], ll = row[c - 2], rr = row[c + 2];
            if (f == 0 && g > 0 && g < e && rr >= g)
                row[c] = uint8_t(g);
            else if (g == 0 && f > 0 && f < e && ll >= f)
                row[c] = uint8_t(f);
            else if (f == 255 && g > e && g < 255 && rr <= g)
                row[c] = uint8_t(g);
            else if (g == 255 && f > e && f < 255 && ll <= f)
                row[c] = uint8_t(f);
        }
    }
    return true;
}

kr::TempReference<ilSmartImage> ScanLineFilling(const LineSeg* segs, int count, const ilTile& tile)
{
    if (count < 0)
        count = 0;
    const int64_t bytes = int64_t(tile.nx > 0 ? tile.nx : 0) * int64_t(tile.ny > 0 ? tile.ny : 0);
    if (bytes > kScanMaskMaxBytes || int64_t(size_t(bytes)) != bytes)
        return nullptr;
    std::unique_ptr<InvDelta[]> inv(new (std::nothrow) InvDelta[size_t(count) + 1]);
    if (!inv)
        return nullptr;
    if (segs)
        ComputeInvDeltas(segs, inv.get(), count);
    std::unique_ptr<uint8_t, decltype(&std::free)> mask(static_cast<uint8_t*>(std::calloc(size_t(bytes) + 1, 1)),
                                                        &std::free);
    if (!mask)
        return nullptr;
    const uint8_t zero = 0;
    kr::TempReference<ilSmartImage> image = new (std::nothrow) ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    if (!image)
        return nullptr;
    if (bytes == 0)
        return image;
    if (!HorizontalScan(segs, inv.get(), count, tile, mask.get()) ||
        !VerticalScan(segs, inv.get(), count, tile, mask.get()))
        return nullptr;
    if (image->setSubTile3D(tile.x, tile.y, 0, tile.nx, tile.ny, 1, mask.get(), tile.x, tile.y, 0, tile.nx, tile.ny,
                            1, nullptr) != ilStatusOk)
        return nullptr;
    return image;
}
