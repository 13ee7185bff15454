// Area-averaging reduction of one page table into another.
#include <cmath>
#include <cstdint>

#include "Base/Linear/Point.h"
#include "RasterEngine/PagedImages/ImageScaling.h"
#include "RasterEngine/PagedImages/SmartImage.h"

namespace {

// The integer tile that holds a square footprint.
ilTile minifyFootprint(double x, double y, double side)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const double n = std::ceil(side);
    return ilTile(int(fx), int(fy), 0, int(n), int(n), 1);
}

// Bounds a source coordinate before it is floored to int, since converting an out-of-range double
// is undefined. A tiny factor makes d, and with it d · px, enormous.
inline double minifyClampCoord(double v)
{
    const double lim = double(SmartImage::kRange) + 256.0;
    return v < -lim ? -lim : (v > lim ? lim : v);
}

// Weights of one axis of a footprint [f, f + d): the first and last source
// cells are covered in part, those between whole.
struct MinifyAxis {
    // The weights add up to d: f = 2.5 and d = 2 give first 2 and last 4, with weights 0.5, 1 and
    // 0.5. When f + d is whole, last is one cell past the footprint and has weight 0.
    int first, last;
    double wFirst, wLast;
    MinifyAxis(double f, double d)
    {
        first = int(std::floor(f));
        last = int(std::floor(f + d));
        wFirst = 1.0 - (f - first);
        wLast = f + d - last;
        if (last == first) {
            // The whole footprint lies within one cell.
            wFirst = d;
            wLast = 0;
        }
    }
    double weight(int i) const { return i == first ? wFirst : (i == last ? wLast : 1.0); }
};

inline uint32_t minifyRound(double v)
{
    const double r = std::floor(v + 0.5);  // halves away from zero: v is never negative
    return r <= 0 ? 0u : (r >= 255 ? 255u : uint32_t(r));
}

}  // namespace

void minifySmartImage(SmartImage& src, double factor, SmartImage& dst, const krLinear::Point2& origin,
                      const ilTile* srcTile, const ilTile* dstTile)
{
    // Written as a negation so that NaN is rejected along with zero and negative factors, before
    // the division below.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    const double d = 1.0 / factor;
    ilTile rect;
    // int() cuts toward zero, so at factor 0.25 a source x of 10 with nx 100 becomes 2 with 25.
    if (srcTile) {
        rect = ilTile(int(srcTile->x * factor), int(srcTile->y * factor), 0, int(srcTile->nx * factor),
                      int(srcTile->ny * factor), 1);
    } else if (dstTile) {
        rect = *dstTile;
    } else {
        int x, y, w, h;
        src.GetBounds(x, y, w, h);
        rect = ilTile(int(x * factor), int(y * factor), 0, int(w * factor), int(h * factor), 1);
    }
    if (rect.nx <= 0 || rect.ny <= 0)
        return;
    SmartImage::RangeClip(rect.x, rect.y, rect.nx, rect.ny);
    // What is written becomes part of the destination.
    dst.ExpandBounds(rect.x, rect.y, rect.nx, rect.ny);
    dst.AddToBounds_(rect);

    const int srcSize = src.GetPixelSize();
    const int dstSize = dst.GetPixelSize();
    const double ox = origin[0], oy = origin[1];
    int x0, y0;
    SmartImgPage::FindOrigin(rect.x, rect.y, x0, y0);
    // Pages are computed whole, so destination pixels outside rect that share a touched page are
    // overwritten as well. The 64-bit counters can step past the last page without overflow.
    for (int64_t py = y0; py < int64_t(rect.y) + rect.ny; py += 128) {
        for (int64_t px = x0; px < int64_t(rect.x) + rect.nx; px += 128) {
            // Where no page other than the default one comes back, that part of dst is left as it
            // is.
            SmartImgPage* page = dst.FindPageFromOrigin(int(px), int(py), 1);
            if (!page || page == dst.GetDefaultPage())
                continue;
            unsigned value = 0;
            const double sx = minifyClampCoord(ox + d * double(px)), sy = minifyClampCoord(oy + d * double(py));
            // At factor 0.25 this tests a square of 512 source pixels a side, and one hit settles
            // all 16384 destination pixels.
            if (src.IsFilled(minifyFootprint(sx, sy, 128 * d), value)) {
                page->MakeFilled(value, dstSize);
                continue;
            }
            // Only the averaging needs one-byte or four-byte source pixels; solid footprints were
            // handled above for any size.
            if (srcSize != 1 && srcSize != 4)
                continue;
            page->Realize(RealizeWrite);
            // Raw stores need the data in memory and a one-byte or four-byte pixel; otherwise each
            // pixel goes through SlowSetPixel_.
            const bool direct = page->IsInMemory() && page->GetDataPtr() && (dstSize == 1 || dstSize == 4);
            for (int i = 0; i < 128; ++i) {
                const double fy = minifyClampCoord(oy + d * double(py + i));
                const MinifyAxis ay(fy, d);
                for (int j = 0; j < 128; ++j) {
                    const double fx = minifyClampCoord(ox + d * double(px + j));
                    unsigned v = 0;
                    if (!src.IsFilled(minifyFootprint(fx, fy, d), v)) {
                        const MinifyAxis ax(fx, d);
                        double sum[4] = {0, 0, 0, 0};
                        for (int r = ay.first; r <= ay.last; ++r) {
                            const double wy = ay.weight(r);
                            // Skipping zero weights avoids reading a cell that the footprint only
                            // touches at its edge.
                            if (wy == 0)
                                continue;
                            for (int c = ax.first; c <= ax.last; ++c) {
                                const double w = wy * ax.weight(c);
                                if (w == 0)
                                    continue;
                                const unsigned s = src.GetPixel(c, r);
                                sum[0] += w * double(s & 0xff);
                                if (srcSize == 4) {
                                    sum[1] += w * double((s >> 8) & 0xff);
                                    sum[2] += w * double((s >> 16) & 0xff);
                                    sum[3] += w * double(s >> 24);
                                }
                            }
                        }
                        // The weights of both axes multiply to a total of d · d, so dividing gives
                        // each channel's mean: with d = 2, four whole cells of 10, 20, 30 and 40
                        // sum to 100 and give 25.
                        const double area = d * d;
                        v = minifyRound(sum[0] / area);
                        if (srcSize == 4)
                            v |= minifyRound(sum[1] / area) << 8 | minifyRound(sum[2] / area) << 16 |
                                 minifyRound(sum[3] / area) << 24;
                    }
                    if (direct) {
                        if (dstSize == 1)
                            static_cast<uint8_t*>(page->GetDataPtr())[j + 128 * i] = uint8_t(v);
                        else
                            static_cast<uint32_t*>(page->GetDataPtr())[j + 128 * i] = v;
                    } else {
                        page->SlowSetPixel_(v, j, i);
                    }
                }
            }
            // Raw stores bypass SlowSetPixel_, so the page is marked here once, after its last
            // pixel.
            if (direct)
                page->MarkForScan();
        }
    }
}
