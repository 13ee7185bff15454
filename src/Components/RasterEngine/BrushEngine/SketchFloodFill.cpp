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
      sourceAt_(src, CachedSmartImage::kRead), limitAt_(limit, CachedSmartImage::kRead)
{
    floodLeft = floodTile.x;
    floodTop = floodTile.y;
    floodRight = floodTile.x + floodTile.nx;
    floodBottom = floodTile.y + floodTile.ny;
    outerLeft = outerTile.x;
    outerTop = outerTile.y;
    outerRight = outerTile.x + outerTile.nx;
    outerBottom = outerTile.y + outerTile.ny;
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
    tile = ilTile(minX, minY, 0, maxX - minX + 1, maxY - minY + 1, 1);
}

void SketchFloodFillOperation::DropFillMask()
{
    delete fillMask;
    fillMask = nullptr;
    maskAt_ = CachedPixelCursor();
    fillMaskImage.release();
}

KR_SKETCH_INLINE unsigned char SketchFloodFillOperation::MaskValue(int x, int y)
{
    const unsigned char* p = maskAt_.at(x, y);
    return p ? *p : 255;  // no page: nothing to fill there
}

bool SketchFloodFillOperation::IsInMask(int x, int y)
{
    if (!limitMask)
        return true;
    const unsigned char* p = limitAt_.at(x, y);
    return p && *p != 0;
}

KR_SKETCH_INLINE int SketchFloodFillOperation::ColorDistanceToSeed(const unsigned char* p) const
{
    const int s = seedAlpha * (std::abs(seedRed - p[0]) + std::abs(seedGreen - p[1]) + std::abs(seedBlue - p[2]));
    if (s > 65025)
        return 255;
    return std::max(s >> 8, std::abs(seedAlpha - p[3]));
}

KR_SKETCH_INLINE int SketchFloodFillOperation::ColorDistanceToSeed(unsigned char v) const
{
    return std::abs(seedValue - v);
}

KR_SKETCH_INLINE int SketchFloodFillOperation::GetDist(int x, int y)
{
    const unsigned char* p = sourceAt_.at(x, y);
    if (!p)
        return 255;
    const int d = oneChannel ? ColorDistanceToSeed(*p) : ColorDistanceToSeed(p);
    return d > tolerance ? d : 0;
}

void SketchFloodFillOperation::SetPoint(int x, int y)
{
    if (maskAt_.at(x, y))
        SetPointAtDist(x, y, GetDist(x, y));
}

void SketchFloodFillOperation::SetPointAtDist(int x, int y, int d)
{
    unsigned char* m = maskAt_.at(x, y);
    if (!m)
        return;
    if (d == 0) {
        *m = 255;
    } else if (softEdges) {
        int v = int(float(1.0f - float(d) * kSketchInv255) * 255.0f);
        *m = static_cast<unsigned char>(v == 0 ? 1 : v);
    } else {
        *m = 1;
    }
}

void SketchFloodFillOperation::SetPoint(int xFrom, int xTo, int y, unsigned char value)
{
    if (!softEdges && GetDist(xFrom, y) != 0)
        return;
    for (int x = xFrom; x <= xTo; ++x)
        if (unsigned char* m = maskAt_.at(x, y))
            *m = value;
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
        seedRed = int(seed & 0xff);
        seedGreen = int((seed >> 8) & 0xff);
        seedBlue = int((seed >> 16) & 0xff);
        seedAlpha = int(seed >> 24);
    }
    tolerance = int(std::lround(tol * 255.0f));
    const unsigned char zero = 0;
    fillMaskImage = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    fillMask = new CachedSmartImage(fillMaskImage, 0, 0);
    maskAt_ = CachedPixelCursor(fillMask, CachedSmartImage::kWrite);
    kr::Reference<PaintOps> painter = new PaintOps(kr::TempReference<ilImage>(fillMaskImage.get()), 1);
    painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    unsigned char value = 0;
    painter->rect_fill(left, top, right - left, bottom - top, &value, nullptr);
}

int SketchFloodFillOperation::FillToRightMemPage(int a, int b, int y)
{
    const int limit = std::min(b, right);
    int prev = GetDist(a - 1, y), cur = GetDist(a, y);
    while (a <= limit && MaskValue(a, y) == 0 && IsDistIn(cur, prev)) {
        SetPointAtDist(a, y, cur);
        ++a;
        prev = cur;
        cur = GetDist(a, y);
    }
    return a - 1;
}

int SketchFloodFillOperation::FillToRightSolidPage(int a, int b, int y)
{
    const int limit = std::min(b, right);
    if (a <= limit && MaskValue(a, y) == 0 && IsDistIn(GetDist(a, y), GetDist(a - 1, y))) {
        SetPoint(a, y);
        SetPoint(a + 1, limit, y, MaskValue(a, y));
    }
    return limit;
}

int SketchFloodFillOperation::FillToLeftMemPage(int a, int b, int y)
{
    const int limit = std::max(a, left);
    int prev = GetDist(b + 1, y), cur = GetDist(b, y);
    while (b >= limit && MaskValue(b, y) == 0 && IsDistIn(cur, prev)) {
        SetPointAtDist(b, y, cur);
        --b;
        prev = cur;
        cur = GetDist(b, y);
    }
    return b + 1;
}

int SketchFloodFillOperation::FillToLeftSolidPage(int a, int b, int y)
{
    const int limit = std::max(a, left);
    if (b >= limit && MaskValue(b, y) == 0 && IsDistIn(GetDist(b, y), GetDist(b + 1, y))) {
        SetPoint(b, y);
        SetPoint(limit, b - 1, y, MaskValue(b, y));
    }
    return limit;
}

int SketchFloodFillOperation::FillToRight(int x, int y)
{
    for (;;) {
        // Only the page's edge is needed: reaching into the next page would
        // lock it for every run.
        int start = 0, end = 0;
        source->PageColumns(x, y, start, end);
        // Past the limit nothing more is filled; the run reached the column
        // before it. Reporting less would drop an edge column the run marked
        // from the rectangle copied into the target.
        if (x > right)
            return x - 1;
        const int r = source->IsInSolidPage(x, y) ? FillToRightSolidPage(x, end - 1, y)
                                                  : FillToRightMemPage(x, end - 1, y);
        if (r < end - 1)
            return r;
        x = end;
    }
}

int SketchFloodFillOperation::FillToLeft(int x, int y)
{
    for (;;) {
        int start = 0, end = 0;
        source->PageColumns(x, y, start, end);
        if (x < left)
            return x + 1;
        const int r = source->IsInSolidPage(x, y) ? FillToLeftSolidPage(start, x, y) : FillToLeftMemPage(start, x, y);
        if (r > start)
            return r;
        x = start - 1;
    }
}

bool SketchFloodFillOperation::PushSeed(int x, int y)
{
    if (seeds.size() >= seedLimit_)
        return false;
    seeds.push_back(Point{x, y});
    return true;
}

int SketchFloodFillOperation::PushLineSeeds(int x, int end, int y, int yFrom, bool& ok)
{
    for (;;) {
        if (x > end || MaskValue(x, y) != 0)
            return x;
        if (IsDistIn(GetDist(x, y), GetDist(x, yFrom)))
            break;
        ++x;
    }
    int seedX = x;
    bool pending = true;
    int d = GetDist(x, y);
    ++x;
    while (x <= end && MaskValue(x, y) == 0 && IsInMask(x, y)) {
        const int prevD = d;
        d = GetDist(x, y);
        const bool v = IsDistIn(d, GetDist(x, yFrom));
        if (IsDistIn(prevD, d)) {
            if (v) {
                seedX = x;
                pending = true;
            }
        } else {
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
    if (pending && !PushSeed(seedX, y))
        ok = false;
    return x;
}

bool SketchFloodFillOperation::CheckLine(int x0, int x1, int y, int yFrom)
{
    bool ok = true;
    for (int x = x0; x <= x1 && ok; ++x)
        if (MaskValue(x, y) == 0)
            x = PushLineSeeds(x, x1, y, yFrom, ok);
    return ok;
}

void SketchFloodFillOperation::HandleOverflow()
{
    const bool l = minX <= floodLeft, t = minY <= floodTop, r = maxX >= floodRight, b = maxY >= floodBottom;
    if (!(l || t || r || b))
        return;
    // The fill rectangle is inclusive; the region itself stays as flooded.
    const ilTile keep(minX, minY, 0, maxX - minX + 1, maxY - minY + 1, 1);
    const int x1 = (r ? outerRight : maxX) + 1;
    const int y1 = (b ? outerBottom : maxY) + 1;
    if (l)
        minX = outerLeft;
    if (t)
        minY = outerTop;
    if (r)
        maxX = outerRight;
    if (b)
        maxY = outerBottom;
    // The mask's cached pages go before the fill may replace them.
    delete fillMask;
    const unsigned char full = 255;
    fillMaskImage->fillTile3D(minX, minY, 0, x1 - minX, y1 - minY, 1, &full, nullptr, &keep);
    fillMask = new CachedSmartImage(fillMaskImage, 0, 0);
    maskAt_ = CachedPixelCursor(fillMask, CachedSmartImage::kWrite);
}

bool SketchFloodFillOperation::IsFillSmooth()
{
    if (alwaysSmooth)
        return false;
    int spikes = 0;
    auto spike = [](int p, int c, int n) { return std::abs(c - n) > 128 && std::abs(c - p) > 128; };
    for (int y = minY; y <= maxY - 1; ++y) {
        int p = 0;
        int c = MaskValue(minX, y);
        for (int x = minX; x <= maxX; ++x) {
            const int n = MaskValue(x + 1, y);
            if (spike(p, c, n) && ++spikes > 40)
                return false;
            p = c;
            c = n;
        }
    }
    for (int x = minX; x <= maxX - 1; ++x) {
        int p = 0;
        int c = MaskValue(x, minY);
        for (int y = minY; y <= maxY; ++y) {
            const int n = MaskValue(x, y + 1);
            if (spike(p, c, n) && ++spikes > 40)
                return false;
            p = c;
            c = n;
        }
    }
    return true;
}

void SketchFloodFillOperation::RevertToBasicFill()
{
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            unsigned char* m = maskAt_.at(x, y);
            if (m && *m != 0 && GetDist(x, y) != 0)
                *m = 0;
        }
}

void SketchFloodFillOperation::SmoothFillMask(bool blur)
{
    const int w = maxX - minX, h = maxY - minY;
    if (IsFillSmooth())
        return;
    RevertToBasicFill();
    fillMask->AntiAliasEdges(1, ilTile(minX, minY, 0, w, h, 1));
    if (!blur || w <= 0 || h <= 0)
        return;
    delete fillMask;
    fillMask = nullptr;
    maskAt_ = CachedPixelCursor();
    kr::TempReference<ilConvolutionImg> conv = new ilConvolutionImg(ilSize(w, h, 1), ilTypeUChar, ilOrderInterleaved);
    conv->copyTile3D(0, 0, 0, w, h, 1, fillMaskImage.get(), minX, minY, 0, nullptr, 1);
    conv->Convolve(ConvolutionKernel(-1.0f, 1.5f, 0.33333334f), true);
    fillMaskImage->copyTileCfg(minX, minY, 0, w, h, 1, conv.get(), 0, 0, 0, nullptr, 1);
    fillMask = new CachedSmartImage(fillMaskImage, 0, 0);
    maskAt_ = CachedPixelCursor(fillMask, CachedSmartImage::kWrite);
}

void SketchFloodFillOperation::ApplyFillMaskToTarget()
{
    delete fillMask;
    fillMask = nullptr;
    maskAt_ = CachedPixelCursor();
    if (!target.isNull()) {
        kr::Reference<PaintOps> painter = new PaintOps(kr::TempReference<ilImage>(target.get()), 1);
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        painter->rect_copy(minX, minY, maxX - minX + 1, maxY - minY + 1,
                           kr::TempReference<ilImage>(fillMaskImage.get()), minX, minY, nullptr, 1.0f, 1.0f);
    }
    DropFillMask();
}

bool SketchFloodFillOperation::DoFlood(int x, int y, float tol, bool smooth, bool blur)
{
    if (x < outerLeft || x > outerRight || y < outerTop || y > outerBottom || !source)
        return true;
    x = std::clamp(x, floodLeft, floodRight);
    y = std::clamp(y, floodTop, floodBottom);
    InitFlood(x, y, tol);
    // More pending seeds than twice the pixels under the limits cannot be
    // a region; it ends the flood instead of exhausting memory.
    const uint64_t area = uint64_t(int64_t(right) - left + 2) * uint64_t(int64_t(bottom) - top + 2);
    const uint64_t cap = uint64_t(1) << 26;
    seedLimit_ = size_t(std::min<uint64_t>(area * 2 + 16, cap));
    bool ok = true;
    try {
        seeds.push_back(Point{x, y});
        while (ok && !seeds.empty()) {
            const Point p = seeds.back();
            seeds.pop_back();
            SetPoint(p.x, p.y);
            const int r = FillToRight(p.x + 1, p.y);
            const int l = FillToLeft(p.x - 1, p.y);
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
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    seeds.clear();
    if (!ok) {
        DropFillMask();
        return false;
    }
    HandleOverflow();
    if (softEdges) {
        for (int yy = minY; yy <= maxY; ++yy)
            for (int xx = minX; xx <= maxX; ++xx) {
                unsigned char* m = maskAt_.at(xx, yy);
                if (m && *m < 2)
                    *m = 0;
            }
    }
    if (smooth)
        SmoothFillMask(blur);
    ApplyFillMaskToTarget();
    return true;
}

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
            if (m == 255) {
                std::memcpy(p, c, 4);
                continue;
            }
            const float f = float(m) * kSketchInv255;
            for (int i = 0; i < 4; ++i) {
                const float t = std::max(0.0f, float(p[i]) - float(s[i]) * f);
                p[i] = static_cast<unsigned char>(int(std::min(255.0f, t + float(c[i]) * f)));
            }
        }
}
