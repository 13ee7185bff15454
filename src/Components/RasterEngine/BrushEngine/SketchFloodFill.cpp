/*
 * Floods a region of the source image from a seed pixel, builds a coverage mask for it and copies
 * that mask into the target, from which BlendSolidColor can then colour an image. DoFlood drives
 * the work: it takes seeds from a stack, fills a horizontal run for each and has the neighbouring
 * rows checked for new seeds, then extends, smooths and writes the mask. Distances and coverage
 * are held in rows made on first use and indexed from rowsX0_ and rowsY0_, so InitFlood must run
 * before they are touched. The bounds minX to maxY are inclusive and, with the seed colour,
 * outlive the flood for BlendSolidColor.
 */
#include "RasterEngine/BrushEngine/SketchFloodFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/Convolution.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {
const float kSketchInv255 = 0.003921568859368563f;
}

// The per-pixel reads sit in every walk of the fill: compiled into the
// walks, not called.
#if defined(__GNUC__) || defined(__clang__)
#define KR_SKETCH_INLINE inline __attribute__((always_inline))
#else
#define KR_SKETCH_INLINE inline
#endif

SketchFloodFillOperation::SketchFloodFillOperation(CachedSmartImage* src, ilTile floodTile, ilTile outerTile,
                                                   bool oneCh, ilSmartImage* dst, CachedSmartImage* limit,
                                                   bool smoothAlways, bool soft)
    : source(src), limitMask(limit), target(dst), oneChannel(oneCh), alwaysSmooth(smoothAlways), softEdges(soft),
      limitAt_(limit, CachedSmartImage::kRead)
{
    floodLeft = floodTile.x;
    floodTop = floodTile.y;
    // The right and bottom limits are corner plus size, and the walks compare against them with
    // <=: a tile at 0 with width 100 lets column 100 be reached. The row buffers are sized for
    // that.
    floodRight = floodTile.x + floodTile.nx;
    floodBottom = floodTile.y + floodTile.ny;
    outerLeft = outerTile.x;
    outerTop = outerTile.y;
    outerRight = outerTile.x + outerTile.nx;
    outerBottom = outerTile.y + outerTile.ny;
    // The flood itself stays inside the overlap of both tiles; the outer tile's remainder is
    // reached only through HandleOverflow.
    left = std::max(floodLeft, outerLeft);
    top = std::max(floodTop, outerTop);
    right = std::min(floodRight, outerRight);
    bottom = std::min(floodBottom, outerBottom);
}

SketchFloodFillOperation::~SketchFloodFillOperation()
{
    DropFillMask();
    target.release();
}

void SketchFloodFillOperation::GetFillBoundingRegion(ilTile& tile) const
{
    // The bounds are inclusive, hence the added 1: a fill of a single pixel has width and height
    // 1.
    tile = ilTile(minX, minY, 0, maxX - minX + 1, maxY - minY + 1, 1);
}

void SketchFloodFillOperation::DropFillMask()
{
    fillMaskImage.release();
    distRows_.clear();
    maskRows_.clear();
}

bool SketchFloodFillOperation::IsInMask(int x, int y)
{
    if (!limitMask)
        return true;
    // A pixel the limit image has no memory for counts as outside.
    const unsigned char* p = limitAt_.at(x, y);
    return p && *p != 0;
}

KR_SKETCH_INLINE int SketchFloodFillOperation::ColorDistanceToSeed(const unsigned char* p) const
{
    // The colour difference is weighted by the seed's alpha. An opaque seed differing by 10 in
    // each of three channels gives 255 * 30 = 7650, and 7650 >> 8 = 29. With a fully transparent
    // seed the colour drops out and alpha alone decides.
    const int s = seedAlpha * (std::abs(seedRed - p[0]) + std::abs(seedGreen - p[1]) + std::abs(seedBlue - p[2]));
    // 65025 is 255 * 255; at or below it the shift gives at most 254, so the result fits the byte
    // that DistRow stores.
    if (s > 65025)
        return 255;
    return std::max(s >> 8, std::abs(seedAlpha - p[3]));
}

KR_SKETCH_INLINE int SketchFloodFillOperation::ColorDistanceToSeed(unsigned char v) const
{
    return std::abs(seedValue - v);
}

const uint8_t* SketchFloodFillOperation::DistRow(int y)
{
    std::vector<uint8_t>& row = distRows_[size_t(y - rowsY0_)];
    // An empty vector means the row has not been computed yet. A made row is never empty, because
    // rowsW_ counts at least the seed column and one on each side.
    if (!row.empty())
        return row.data();
    row.resize(size_t(rowsW_));
    // Whole page spans at a time: a pixel walk would look its page up at
    // every pixel.
    const int x1 = rowsX0_ + rowsW_ - 1;
    uint8_t* out = row.data();
    for (int x = rowsX0_; x <= x1;) {
        int start = 0, end = 0;
        source->PageColumns(x, y, start, end);
        const CachedSmartImage::PageView v = source->GetPageView(x, y, CachedSmartImage::kRead);
        int last = std::min(end - 1, x1);
        // No page here: the span gets the greatest distance, whatever the tolerance, so it never
        // counts as matching the seed.
        if (!v.base) {
            std::memset(out + (x - rowsX0_), 255, size_t(last - x + 1));
            x = last + 1;
            continue;
        }
        // The view may end before the page does; the outer loop then asks again from the next
        // column.
        last = std::min(last, v.x1 - 1);
        const unsigned char* p = v.at(x, y);
        const int tol = tolerance;
        if (oneChannel) {
            for (; x <= last; ++x, p += v.step) {
                const int d = ColorDistanceToSeed(*p);
                // Everything within the tolerance is stored as 0, so later code tests for 0
                // instead of comparing with the tolerance. With tolerance 26, distance 26 becomes
                // 0 and 27 stays 27.
                out[x - rowsX0_] = uint8_t(d > tol ? d : 0);
            }
        } else {
            for (; x <= last; ++x, p += v.step) {
                const int d = ColorDistanceToSeed(p);
                out[x - rowsX0_] = uint8_t(d > tol ? d : 0);
            }
        }
    }
    return row.data();
}

uint8_t* SketchFloodFillOperation::MaskRow(int y)
{
    std::vector<uint8_t>& row = maskRows_[size_t(y - rowsY0_)];
    if (row.empty())
        row.assign(size_t(rowsW_), 0);
    return row.data();
}

uint8_t* SketchFloodFillOperation::MadeMaskRow(int y)
{
    std::vector<uint8_t>& row = maskRows_[size_t(y - rowsY0_)];
    // Unlike MaskRow this does not create the row; null stands for a row of zeros, so scans over
    // the bounds cost no memory for untouched rows.
    return row.empty() ? nullptr : row.data();
}

KR_SKETCH_INLINE uint8_t SketchFloodFillOperation::Cover(int d) const
{
    if (d == 0)
        return 255;
    if (!softEdges)
        return 1;
    // Coverage falls as distance grows: 51 gives about 204. It never returns 0, because a nonzero
    // mask value is also what marks a pixel as visited during the flood.
    const int v = int(float(1.0f - float(d) * kSketchInv255) * 255.0f);
    return static_cast<unsigned char>(v == 0 ? 1 : v);
}

void SketchFloodFillOperation::InitFlood(int x, int y, float tol)
{
    minX = maxX = x;
    minY = maxY = y;
    const unsigned char* p = source->GetPixel(x, y, CachedSmartImage::kWrite);
    if (oneChannel) {
        seedValue = p ? *p : 0;
    } else {
        if (p)
            std::memcpy(&seed, p, 4);
        // Reading the four bytes as one integer and taking red from the low byte relies on a
        // little-endian machine.
        seedRed = int(seed & 0xff);
        seedGreen = int((seed >> 8) & 0xff);
        seedBlue = int((seed >> 16) & 0xff);
        seedAlpha = int(seed >> 24);
    }
    // The tolerance arrives as a fraction of full scale: 0.2 becomes 51 on the 0 to 255 scale of
    // the distances.
    tolerance = int(std::lround(tol * 255.0f));
    const unsigned char zero = 0;
    fillMaskImage = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    // The rows cover the limits, the band an overflow may fill, and a
    // pixel beyond on every side for the walks and the smoothness test.
    const int x0 = std::min({left, outerLeft, x}) - 1, x1 = std::max({right, outerRight, x}) + 1;
    const int y0 = std::min({top, outerTop, y}), y1 = std::max({bottom, outerBottom, y}) + 1;
    rowsX0_ = x0;
    rowsY0_ = y0;
    rowsW_ = x1 - x0 + 1;
    // Both tables get their full number of rows here and are not resized while flooding. DoFlood
    // and PushLineSeeds rely on this when they hold pointers into one row while another is being
    // made.
    distRows_.assign(size_t(y1 - y0 + 1), {});
    maskRows_.assign(size_t(y1 - y0 + 1), {});
}

bool SketchFloodFillOperation::PushSeed(int x, int y)
{
    // A full stack is reported as failure, which CheckLine passes up so that DoFlood abandons the
    // whole fill.
    if (seeds.size() >= seedLimit_)
        return false;
    seeds.push_back(Point{x, y});
    return true;
}

// A stretch of row y under a run of row yFrom gets a seed where the rim
// climbs from it; runs of rising distance share one.
int SketchFloodFillOperation::PushLineSeeds(int x, int end, int y, int yFrom, bool& ok)
{
    const int o = rowsX0_;
    const uint8_t* m = MaskRow(y);
    const uint8_t* d = DistRow(y);
    const uint8_t* from = DistRow(yFrom);
    // Skips pixels that cannot be entered from the run in yFrom. Meeting a filled pixel or the end
    // returns without a seed.
    for (;;) {
        if (x > end || m[x - o] != 0)
            return x;
        if (IsDistIn(d[x - o], from[x - o]))
            break;
        ++x;
    }
    int seedX = x;
    bool pending = true;
    int cur = d[x - o];
    ++x;
    while (x <= end && m[x - o] == 0 && IsInMask(x, y)) {
        const int prevD = cur;
        cur = d[x - o];
        const bool v = IsDistIn(cur, from[x - o]);
        // True when the previous pixel can be reached from this one, so a seed placed here would
        // run back over it. For distances 40, 30, 20, all enterable from yFrom, the seed moves
        // along to the 20, whose run then climbs left over the 30 and the 40.
        if (IsDistIn(prevD, cur)) {
            if (v) {
                seedX = x;
                pending = true;
            }
        } else {
            // The chain is broken: the waiting seed is pushed now, and this pixel starts a new one
            // if it can be entered from yFrom.
            if (pending && !PushSeed(seedX, y)) {
                ok = false;
                return x;
            }
            if (v)
                seedX = x;
            pending = v;
        }
        ++x;
    }
    // The last candidate is still waiting when the stretch ends and would be lost without this.
    if (pending && !PushSeed(seedX, y))
        ok = false;
    return x;
}

bool SketchFloodFillOperation::CheckLine(int x0, int x1, int y, int yFrom)
{
    bool ok = true;
    const uint8_t* m = MaskRow(y);
    for (int x = x0; x <= x1 && ok; ++x)
        if (m[x - rowsX0_] == 0)
            x = PushLineSeeds(x, x1, y, yFrom, ok);
    return ok;
}

void SketchFloodFillOperation::HandleOverflow()
{
    // The comparisons include the limit itself, so a fill that just touches a side counts as
    // spilling over it.
    const bool l = minX <= floodLeft, t = minY <= floodTop, r = maxX >= floodRight, b = maxY >= floodBottom;
    if (!(l || t || r || b))
        return;
    // The fill rectangle is inclusive; the region itself stays as flooded.
    const int kx0 = minX, ky0 = minY, kx1 = maxX, ky1 = maxY;
    if (l)
        minX = outerLeft;
    if (t)
        minY = outerTop;
    if (r)
        maxX = outerRight;
    if (b)
        maxY = outerBottom;
    for (int y = minY; y <= maxY; ++y) {
        uint8_t* m = MaskRow(y);
        // Rows above or below the flooded bounds are filled across the full new width, which
        // includes the corners.
        if (y < ky0 || y > ky1) {
            std::memset(m + (minX - rowsX0_), 255, size_t(maxX - minX + 1));
            continue;
        }
        if (minX < kx0)
            std::memset(m + (minX - rowsX0_), 255, size_t(kx0 - minX));
        if (maxX > kx1)
            std::memset(m + (kx1 + 1 - rowsX0_), 255, size_t(maxX - kx1));
    }
}

bool SketchFloodFillOperation::IsFillSmooth()
{
    // Reporting the fill as not smooth makes SmoothFillMask carry on with its softening.
    if (alwaysSmooth)
        return false;
    // Only whether more than 40 spikes lie along the rows and the columns
    // counts, so the columns are walked a row at a time.
    const int o = rowsX0_;
    int spikes = 0;
    // A spike differs by more than 128 from both neighbours on its line: 0, 255, 0 is one; 0, 255,
    // 255 is not.
    auto spike = [](int p, int c, int n) { return std::abs(c - n) > 128 && std::abs(c - p) > 128; };
    for (int y = minY; y <= maxY - 1; ++y) {
        const uint8_t* row = MadeMaskRow(y);
        if (!row)
            continue;  // all 0: no spike
        int p = 0;
        int c = row[minX - o];
        for (int x = minX; x <= maxX; ++x) {
            const int n = row[x + 1 - o];
            if (spike(p, c, n) && ++spikes > 40)
                return false;
            p = c;
            c = n;
        }
    }
    const int n = maxX - minX;
    if (n <= 0)
        return true;
    std::vector<uint8_t> prev(size_t(n), 0), cur(size_t(n), 0);
    if (const uint8_t* first = MadeMaskRow(minY))
        std::memcpy(cur.data(), first + (minX - o), size_t(n));
    for (int y = minY; y <= maxY; ++y) {
        // At y == maxY this reads the spare row below the bounds, which is null or zeros, so the
        // last row is compared with an empty one.
        const uint8_t* next = MadeMaskRow(y + 1);
        for (int i = 0; i < n; ++i) {
            const int nv = next ? next[minX + i - o] : 0;
            if (spike(prev[size_t(i)], cur[size_t(i)], nv))
                ++spikes;
            prev[size_t(i)] = cur[size_t(i)];
            cur[size_t(i)] = uint8_t(nv);
        }
        if (spikes > 40)
            return false;
    }
    return true;
}

void SketchFloodFillOperation::RevertToBasicFill()
{
    for (int y = minY; y <= maxY; ++y) {
        uint8_t* m = MadeMaskRow(y);
        if (!m)
            continue;
        // Keeps just the pixels whose distance is 0, taking away the partial coverage of the rim
        // so that SoftenEdges starts from a hard edge. The rows of distances must therefore still
        // exist here.
        const uint8_t* d = DistRow(y);
        for (int i = minX - rowsX0_; i <= maxX - rowsX0_; ++i)
            if (m[i] != 0 && d[i] != 0)
                m[i] = 0;
    }
}

// Rows (of the working rows' columns) into an image over columns x0..x1
// and rows y0..y1, a band of rows at a time; rows never made are the
// image's own 0.
void SketchFloodFillOperation::WriteRows(const std::vector<std::vector<uint8_t>>& rows, ilSmartImage& image, int x0,
                                         int x1, int y0, int y1) const
{
    const int w = x1 - x0 + 1;
    constexpr int kBand = 64;
    std::vector<uint8_t> band;
    for (int b0 = y0; b0 <= y1; b0 += kBand) {
        const int n = std::min(kBand, y1 - b0 + 1);
        bool any = false;
        for (int y = b0; y < b0 + n && !any; ++y)
            any = !rows[size_t(y - rowsY0_)].empty();
        if (!any)
            continue;
        // Clears what the previous band left, so that rows never made within this band are written
        // as 0.
        band.assign(size_t(w) * size_t(n), 0);
        for (int y = b0; y < b0 + n; ++y)
            if (const std::vector<uint8_t>& row = rows[size_t(y - rowsY0_)]; !row.empty())
                std::memcpy(band.data() + size_t(y - b0) * size_t(w), row.data() + (x0 - rowsX0_), size_t(w));
        image.setSubTile3D(x0, b0, 0, w, n, 1, band.data(), x0, b0, 0, w, n, 1);
    }
}

void SketchFloodFillOperation::WriteRowsToMask()
{
    WriteRows(maskRows_, *fillMaskImage, minX, maxX, minY, maxY);
    // Once the rows are gone the row accessors have nothing to index, so this must be the last
    // step that uses them.
    distRows_.clear();
    maskRows_.clear();
}

namespace {

// The walk along two neighbouring lines A and B (rows or columns) a pixel
// at a time, as the page cache's softening walks them: where one line is
// inside (at least the threshold) over a stretch that the other is not,
// a ramp goes onto the other across it.
struct SketchEdgeWalk {
    enum { none, both, onlyA, onlyB };
    int prev = none, prevA = 0, prevB = 0, start = 0, prior = none, from = 0;

    template <class Ramp>
    void step(int p, int a, int b, int threshold, Ramp&& ramp)
    {
        const bool ia = a >= threshold, ib = b >= threshold;
        const int cls = ia && ib ? both : ia ? onlyA : ib ? onlyB : none;
        // A stretch opens here. It remembers where it began, the other line's value just before it
        // and what kind of pixel preceded it; the last decides whether a ramp is drawn if the
        // stretch ends in nothing.
        if (cls == onlyA && prev != onlyA) {
            start = p;
            prior = prev;
            from = prevB;
        } else if (cls == onlyB && prev != onlyB) {
            start = p;
            prior = prev;
            from = prevA;
        } else if (cls == both) {
            if (prev == onlyA)
                ramp(true, start, p, from, b);
            else if (prev == onlyB)
                ramp(false, start, p, from, a);
        } else if (cls == none) {
            // A stretch that also began in nothing gets no ramp; one that began beside an inside
            // pixel of the other line fades from that value to 0.
            if (prev == onlyA && (prior == onlyB || prior == both))
                ramp(true, start, p, from, 0);
            else if (prev == onlyB && (prior == onlyA || prior == both))
                ramp(false, start, p, from, 0);
        }
        prev = cls;
        prevA = a;
        prevB = b;
    }
};

}  // namespace

// The mask's edges softened over the tile as the page cache softens a
// mask (CachedSmartImage::AntiAliasEdges), walked on the rows: ramps along
// the rows and the columns into a scratch, never lowering it, the columns
// all walked a row at a time; then the scratch laid over the mask by the
// same painter.
void SketchFloodFillOperation::SoftenEdges(int threshold, const ilTile& t)
{
    // The hard mask goes into the image first, because the ramps are painted over it at the end.
    WriteRows(maskRows_, *fillMaskImage, minX, maxX, minY, maxY);
    if (t.nx <= 0 || t.ny <= 0)
        return;
    // Same indexing as the mask rows, so WriteRows can write it as well. The ramps go here so that
    // the walks keep reading the unsoftened mask.
    std::vector<std::vector<uint8_t>> scratch(maskRows_.size());
    auto at = [&](int x, int y) -> uint8_t& {
        std::vector<uint8_t>& row = scratch[size_t(y - rowsY0_)];
        if (row.empty())
            row.assign(size_t(rowsW_), 0);
        return row[size_t(x - rowsX0_)];
    };
    auto ramp = [&](bool alongRow, int line, int s, int e, int a, int b) {
        const int n = e - s + 1;
        for (int q = s; q < e; ++q) {
            // From 0 to 255 with s 10 and e 14, n is 5 and columns 10 to 13 get 51, 102, 153 and
            // 204. Column e is left alone, as it already has the end value.
            const float w = float(q - s + 1) / float(n);
            const int v = int((1.0f - w) * float(a) + w * float(b));
            uint8_t& p = alongRow ? at(q, line) : at(line, q);
            if (v > p)
                p = static_cast<uint8_t>(v);
        }
    };
    auto value = [&](const uint8_t* row, int x) { return row ? int(row[x - rowsX0_]) : 0; };
    // Each step handles rows r and r + 1, so the last r is one short of the tile's last row.
    for (int r = t.y; r <= t.y + t.ny - 2; ++r) {
        const uint8_t* a = MadeMaskRow(r);
        const uint8_t* b = MadeMaskRow(r + 1);
        if (!a && !b)
            continue;  // nothing inside: no ramp
        SketchEdgeWalk walk;
        for (int p = t.x; p < t.x + t.nx; ++p)
            walk.step(p, value(a, p), value(b, p), threshold, [&](bool onB, int s, int e, int from, int to) {
                ramp(true, onB ? r + 1 : r, s, e, from, to);
            });
    }
    const int c0 = t.x + 1, c1 = t.x + t.nx - 2;
    if (c1 >= c0) {
        // One walk for each pair of neighbouring columns, all advanced together row by row, which
        // avoids going down the separately stored rows once per column.
        std::vector<SketchEdgeWalk> walks(size_t(c1 - c0 + 1));
        for (int p = t.y; p < t.y + t.ny; ++p) {
            const uint8_t* row = MadeMaskRow(p);
            // Unmade rows are stepped through as zeros instead of being skipped, since a zero row
            // may be what ends an open stretch.
            for (int c = c0; c <= c1; ++c)
                walks[size_t(c - c0)].step(p, value(row, c), value(row, c + 1), threshold,
                                           [&](bool onB, int s, int e, int from, int to) {
                                               ramp(false, onB ? c + 1 : c, s, e, from, to);
                                           });
        }
    }
    const unsigned char zero = 0;
    kr::TempReference<ilSmartImage> scratchImage = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    WriteRows(scratch, *scratchImage, t.x, t.x + t.nx - 1, t.y, t.y + t.ny - 1);
    kr::Reference<PaintOps> painter = new PaintOps(kr::TempReference<ilImage>(fillMaskImage.get()), 1);
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(scratchImage.get()), t.x, t.y, nullptr, 1.0f,
                       1.0f);
}

void SketchFloodFillOperation::SmoothFillMask(bool blur)
{
    // These are differences of inclusive bounds, so the softening and the blur leave out the last
    // row and column; a fill one pixel wide gives w 0 and is not blurred.
    const int w = maxX - minX, h = maxY - minY;
    if (IsFillSmooth()) {
        WriteRowsToMask();
        return;
    }
    RevertToBasicFill();
    // With threshold 1, each nonzero mask value counts as inside.
    SoftenEdges(1, ilTile(minX, minY, 0, w, h, 1));
    distRows_.clear();
    maskRows_.clear();
    if (!blur || w <= 0 || h <= 0)
        return;
    kr::TempReference<ilConvolutionImg> conv = new ilConvolutionImg(ilSize(w, h, 1), ilTypeUChar, ilOrderInterleaved);
    // The convolution image starts at 0, 0, so the mask's region is moved there, convolved and
    // copied back to minX, minY.
    conv->copyTile3D(0, 0, 0, w, h, 1, fillMaskImage.get(), minX, minY, 0, nullptr, 1);
    conv->Convolve(ConvolutionKernel(-1.0f, 1.5f, 0.33333334f), true);
    fillMaskImage->copyTileCfg(minX, minY, 0, w, h, 1, conv.get(), 0, 0, 0, nullptr, 1);
}

void SketchFloodFillOperation::ApplyFillMaskToTarget()
{
    if (!target.isNull()) {
        kr::Reference<PaintOps> painter = new PaintOps(kr::TempReference<ilImage>(target.get()), 1);
        // One and Zero overwrite: zeros inside the bounds also replace what the target held, while
        // pixels outside the rectangle stay.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        painter->rect_copy(minX, minY, maxX - minX + 1, maxY - minY + 1,
                           kr::TempReference<ilImage>(fillMaskImage.get()), minX, minY, nullptr, 1.0f, 1.0f);
    }
    // The mask is released even without a target; the bounds stay valid for GetFillBoundingRegion.
    DropFillMask();
}

bool SketchFloodFillOperation::DoFlood(int x, int y, float tol, bool smooth, bool blur)
{
    // A point outside the outer limits, or no source, is nothing to do and not a failure, so the
    // result is true and the bounds are left as they were.
    if (x < outerLeft || x > outerRight || y < outerTop || y > outerBottom || !source)
        return true;
    // A point in the outer band but beyond the flood limits starts from the nearest pixel of those
    // limits.
    x = std::clamp(x, floodLeft, floodRight);
    y = std::clamp(y, floodTop, floodBottom);
    // More pending seeds than twice the pixels under the limits cannot be
    // a region; it ends the flood instead of exhausting memory.
    const uint64_t area = uint64_t(int64_t(right) - left + 2) * uint64_t(int64_t(bottom) - top + 2);
    const uint64_t cap = uint64_t(1) << 26;
    seedLimit_ = size_t(std::min<uint64_t>(area * 2 + 16, cap));
    bool ok = true;
    try {
        InitFlood(x, y, tol);
        seeds.push_back(Point{x, y});
        while (ok && !seeds.empty()) {
            const Point p = seeds.back();
            seeds.pop_back();
            const int o = rowsX0_;
            uint8_t* m = MaskRow(p.y);
            const uint8_t* d = DistRow(p.y);
            // An earlier run may have filled this seed already. Writing it again does no harm,
            // because the coverage depends on the distance alone.
            m[p.x - o] = Cover(d[p.x - o]);
            // Runs climb the rim to its crest: each pixel farther from the
            // seed than the last, or both within the tolerance.
            int a = p.x + 1;
            // The filled test also stops the run at pixels of earlier runs, so a run does not go
            // over them again.
            for (int prev = d[p.x - o]; a <= right && m[a - o] == 0 && IsDistIn(d[a - o], prev); ++a) {
                prev = d[a - o];
                m[a - o] = Cover(prev);
            }
            int b = p.x - 1;
            for (int prev = d[p.x - o]; b >= left && m[b - o] == 0 && IsDistIn(d[b - o], prev); --b) {
                prev = d[b - o];
                m[b - o] = Cover(prev);
            }
            // Both walks stop one pixel too far, so the run is l to r inclusive.
            const int r = a - 1, l = b + 1;
            minX = std::min(minX, l);
            maxX = std::max(maxX, r);
            if (p.y > maxY)
                maxY = p.y;
            else if (p.y < minY)
                minY = p.y;
            if (p.y < bottom)
                ok = CheckLine(l, r, p.y + 1, p.y);
            if (ok && p.y > top)
                ok = CheckLine(l, r, p.y - 1, p.y);
        }
        seeds.clear();
        if (ok) {
            // Comes before smoothing, so that the added band is part of the bounds that are
            // smoothed and written.
            HandleOverflow();
            // The value 1 marked visited pixels with practically no coverage. The flood needed it
            // to avoid coming back to them; now it is cleared so that it does not show in the
            // mask.
            if (softEdges)
                for (int yy = minY; yy <= maxY; ++yy)
                    if (uint8_t* m = MadeMaskRow(yy))
                        for (int xx = minX; xx <= maxX; ++xx)
                            if (m[xx - rowsX0_] < 2)
                                m[xx - rowsX0_] = 0;
            if (smooth)
                SmoothFillMask(blur);
            else
                WriteRowsToMask();
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    seeds.clear();
    // The target has not been touched at this point, so a fill that ran out of seeds or memory
    // leaves it unchanged.
    if (!ok) {
        DropFillMask();
        return false;
    }
    ApplyFillMaskToTarget();
    return true;
}

// Call it after a successful DoFlood: it reads the coverage from the target over the bounds that
// flood left and takes the seed colour out of the rim.
void SketchFloodFillOperation::BlendSolidColor(const PaintColor& color, CachedSmartImage* image)
{
    if (target.isNull() || !image)
        return;
    unsigned packed = 0;
    color.Get(packed);
    const unsigned char c[4] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
    const int s[4] = {seedRed, seedGreen, seedBlue, seedAlpha};
    // The fill rectangle is inclusive: its last row and column are rim too.
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const unsigned m = target->GetPixel(x, y) & 0xffu;
            if (m == 0)
                continue;
            unsigned char* p = image->GetPixel(x, y, CachedSmartImage::kWrite);
            if (!p)
                continue;
            // Full coverage takes the new colour directly, alpha included.
            if (m == 255) {
                std::memcpy(p, c, 4);
                continue;
            }
            const float f = float(m) * kSketchInv255;
            for (int i = 0; i < 4; ++i) {
                // Takes out the seed's share and adds the same share of the new colour. A rim
                // value of 40, with seed 200, new colour 100 and coverage 51, loses 40 and gains
                // 20, so a dark line's edge keeps its shading. The lower clamp covers pixels
                // holding less of the seed than the coverage says.
                const float t = std::max(0.0f, float(p[i]) - float(s[i]) * f);
                p[i] = static_cast<unsigned char>(int(std::min(255.0f, t + float(c[i]) * f)));
            }
        }
}
