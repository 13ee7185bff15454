/*
 * Holds the pixel work that effect filters share: it turns damage into separate work tiles, reads
 * and blurs a tile, writes results back and paints shadows. A filter's pass goes from workTiles to
 * Extended::read or readAlpha, then through its own shading to writeBack, while paintShadow runs
 * the whole path itself. Blurring takes one of two routes: kernels that boxBlurred accepts go
 * through blurAlpha, which handles alpha alone, and the others through Convolve on all four
 * channels. Both routes must leave callers with the same kind of result.
 */
#include "AddIns/Illustration/EffectFilters/FilterBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {
namespace filterblur {

kr::vector<ilTile> workTiles(const ilTileManager& damage, int reachX, int reachY)
{
    // Tiles that overlap, or come within the reach of each other, work as
    // one: their bounding tile, until no two work tiles meet. Apart, each
    // works alone, so that damage far apart (a dab and its mirror) is not
    // worked as the page between them.
    std::vector<ilTile> boxes;
    // Empty tiles are dropped here, so they can neither merge with others nor stretch a bounding
    // tile.
    for (const ilTile& t : damage.getTiles())
        if (t.nx > 0 && t.ny > 0)
            boxes.push_back(t);
    bool merged = true;
    // The search starts over after each merge, because the larger box may now meet one that was
    // already passed. Each merge removes a box, so the loop ends.
    while (merged) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                ilTile common;
                // Growing one box of the pair is enough to measure the gap. With reachX = 3, boxes
                // spanning 0 to 10 and 12 to 20 on the same rows merge into 0 to 20; with reach 0
                // they stay apart. An empty common part does not count as meeting.
                if (!grown(boxes[i], reachX, reachY).intersects(boxes[j], &common) || common.nx <= 0 ||
                    common.ny <= 0)
                    continue;
                const ilTile& u = boxes[i];
                const ilTile& v = boxes[j];
                // The corners are worked out before boxes[i] is overwritten, since u refers to
                // that element.
                const int x0 = std::min(u.x, v.x), y0 = std::min(u.y, v.y);
                const int x1 = std::max(u.x + u.nx, v.x + v.nx), y1 = std::max(u.y + u.ny, v.y + v.ny);
                boxes[i] = ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
                boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                merged = true;
            }
    }
    kr::vector<ilTile> out;
    for (const ilTile& t : boxes)
        out.push_back(t);
    return out;
}

void widen(ilTileManager& v, ilTileManager& x, int gvx, int gvy, int gxx, int gxy)
{
    // The tiles are copied first because the loop appends to v. Both margins are thus measured
    // from the tiles as handed in, not from ones already widened.
    const kr::vector<ilTile> handed = v.getTiles();
    for (const ilTile& t : handed) {
        v.appendTile(grown(t, gvx, gvy));
        x.appendTile(grown(t, gxx, gxy));
    }
}

ilTileManager around(const ilTileManager& need, int gx, int gy)
{
    // The needed tiles stay in the result beside their grown copies, and the caller's need is not
    // changed.
    ilTileManager out = need;
    for (const ilTile& t : need.getTiles())
        out.appendTile(grown(t, gx, gy));
    return out;
}

ilTileManager shadowWorkRegion(EffectFilter& f, const ilTileManager& need)
{
    // A pixel takes the shadow of the blurred alpha an offset behind it,
    // which reads the kernel's reach around that.
    const ConvolutionKernel& kernel = *f.getKernel();
    // The larger of the two reaches is taken, so that the region covers the blur by either
    // measure. The filter must have a kernel by now, as it is dereferenced without a check.
    const int k = std::max(f.sizeAtLevel(), static_cast<int>(kernel.GetSize() / 2));
    const int dx = shadowOffsetX(f), dy = shadowOffsetY(f);
    ilTileManager out = need;
    for (const ilTile& t : need.getTiles())
        out.appendTile(grown(ilTile(t.x - dx, t.y - dy, 0, t.nx, t.ny, 1), k, k));
    return out;
}

bool Extended::read(ilWQMImage* pixels, const ilTile& t, const ConvolutionKernel& kernel)
{
    tile = t;
    if (t.nx <= 0 || t.ny <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny) * 4;
    plain.assign(bytes, 0);
    // The image is laid over plain's own memory, so copying into it fills plain. The blur below
    // works on a second copy, which keeps plain unblurred for the caller.
    kr::TempReference<ilZTMemoryImg> copy(
        new ilZTMemoryImg(plain.data(), ilSize(t.nx, t.ny, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
    copy->copyTile3D(0, 0, 0, t.nx, t.ny, 1, pixels, t.x, t.y, 0);
    kr::TempReference<ilConvolutionImg> blur(
        new ilConvolutionImg(ilSize(t.nx, t.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    blur->copyTile3D(0, 0, 0, t.nx, t.ny, 1, copy.get(), 0, 0, 0);
    blur->Convolve(kernel, true);
    blurred.assign(bytes, 0);
    blur->getTile(0, 0, t.nx, t.ny, blurred.data());
    return true;
}

namespace {

// The half widths of the four box windows the fast blur of this radius
// sums, widest last.
void filterBlurHalfWidths(float radius, int w[4])
{
    // For a radius of 10, r is 5 and the half widths are 1, 2, 3 and 5: windows of 3, 5, 7 and 11
    // samples, 26 in all. Near samples lie in more windows and so weigh more. The widest is cut to
    // a whole number, the others are rounded in 1/256 steps.
    const double r = radius * 0.5f;
    w[3] = static_cast<int>(r);
    w[2] = static_cast<int>(r * 176 + 128) >> 8;
    w[1] = static_cast<int>(r * 122 + 128) >> 8;
    w[0] = static_cast<int>(r * 65 + 128) >> 8;
}

// The scale of each output of a pass along n samples: the count of the
// samples its four windows sum, cut at the ends; a count below 2 keeps
// the sum as it is (raw).
void filterBlurScales(int n, const int hw[4], std::vector<uint32_t>& k, std::vector<uint8_t>& raw)
{
    k.resize(size_t(n));
    raw.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        int count = 0;
        // With half widths 1, 2, 3 and 5, a sample far from the ends counts 26, but the first one
        // only 2 + 3 + 4 + 6 = 15. Dividing by the real count keeps the ends from fading.
        for (int q = 0; q < 4; ++q)
            count += std::max(0, std::min(c + hw[q] + 1, n) - std::max(c - hw[q], 0));
        raw[size_t(c)] = count < 2;
        // The scale is 65536 / count, rounded down: 2520 for a count of 26. A flat run of 255 then
        // gives 6630 * 2520 >> 16 = 254 after one pass.
        k[size_t(c)] = count >= 2 ? static_cast<uint32_t>(static_cast<uint64_t>(65536.0 / double(count))) : 0;
    }
}

// A sum of at most 255 times the count, times the count's scale, stays
// below 255 * 65536: 32 bits hold it.
inline uint8_t filterBlurAverage(uint32_t sum, uint32_t k, bool raw)
{
    return static_cast<uint8_t>((raw ? sum : (sum * k) >> 16) & 0xffu);
}

}  // namespace

void blurAlpha(const uint8_t* rgba, int w, int h, const ConvolutionKernel& kernel, bool invert,
               std::vector<uint8_t>& out)
{
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The alpha is put into out before the radius is tested, so the early return below already
    // leaves a complete result, inverted if asked.
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = invert ? static_cast<uint8_t>(255 - rgba[i * 4 + 3]) : rgba[i * 4 + 3];
    // Below a radius of 2 the fast blur leaves the pixels as they are.
    const float radius = 2 * kernel.getRadius();
    if (radius < 2 || w <= 0 || h <= 0)
        return;
    int hw[4];
    filterBlurHalfWidths(radius, hw);
    const int wmax = std::max(std::max(hw[0], hw[1]), std::max(hw[2], hw[3]));
    std::vector<uint32_t> k;
    std::vector<uint8_t> raw;
    // Along the rows: prefix sums of each row, each output the difference
    // of two per window.
    std::vector<uint8_t> rows(count);
    // The extra leading zero lets a window start at sample 0 like any other. For samples 10, 20,
    // 30 the sums are 0, 10, 30, 60: a half width of 1 gives 60 - 0 at the middle sample, and 30 -
    // 0 at the first, where the window is cut.
    std::vector<uint32_t> prefix(size_t(w) + 1);
    filterBlurScales(w, hw, k, raw);
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = out.data() + size_t(y) * size_t(w);
        prefix[0] = 0;
        for (int x = 0; x < w; ++x)
            prefix[size_t(x) + 1] = prefix[size_t(x)] + a[x];
        uint8_t* o = rows.data() + size_t(y) * size_t(w);
        auto cut = [&](int c) {
            uint32_t sum = 0;
            for (int q = 0; q < 4; ++q)
                sum += prefix[size_t(std::min(c + hw[q] + 1, w))] - prefix[size_t(std::max(c - hw[q], 0))];
            o[c] = filterBlurAverage(sum, k[size_t(c)], raw[size_t(c)] != 0);
        };
        // Where every window lies inside the row no end is cut.
        const int from = std::min(wmax, w), to = std::max(from, w - wmax - 1);
        for (int c = 0; c < from; ++c)
            cut(c);
        // With w = 100 and wmax = 5, samples 5 to 93 take this faster loop and the rest go through
        // cut. In a row too narrow for the windows, to equals from and cut does them all.
        if (to > from) {
            const uint32_t* P = prefix.data();
            // One scale serves the whole stretch, because uncut windows always sum the same count.
            const uint32_t kf = k[size_t(from)];
            for (int c = from; c < to; ++c) {
                const uint32_t sum = (P[c + hw[0] + 1] - P[c - hw[0]]) + (P[c + hw[1] + 1] - P[c - hw[1]]) +
                                     (P[c + hw[2] + 1] - P[c - hw[2]]) + (P[c + hw[3] + 1] - P[c - hw[3]]);
                o[c] = static_cast<uint8_t>(((sum * kf) >> 16) & 0xffu);
            }
        }
        for (int c = to; c < w; ++c)
            cut(c);
    }
    // Down the columns: prefix sums of whole rows, so that each output row
    // is the differences of eight prefix rows, worked along the row.
    std::vector<uint32_t> down((size_t(h) + 1) * size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        const uint32_t* above = down.data() + size_t(y) * size_t(w);
        uint32_t* next = down.data() + size_t(y + 1) * size_t(w);
        const uint8_t* r = rows.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            next[x] = above[x] + r[x];
    }
    // The scales are refilled for the height: from here on k and raw are indexed by row.
    filterBlurScales(h, hw, k, raw);
    for (int c = 0; c < h; ++c) {
        const uint32_t* hi[4];
        const uint32_t* lo[4];
        for (int q = 0; q < 4; ++q) {
            // down has h + 1 rows, so index h, the sum of the full column, is valid for windows
            // cut at the bottom.
            hi[q] = down.data() + size_t(std::min(c + hw[q] + 1, h)) * size_t(w);
            lo[q] = down.data() + size_t(std::max(c - hw[q], 0)) * size_t(w);
        }
        const uint32_t kc = k[size_t(c)];
        const bool rc = raw[size_t(c)] != 0;
        // out can be overwritten now, as its alpha has already passed through rows into down, the
        // only pixels this loop reads.
        uint8_t* o = out.data() + size_t(c) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t sum =
                (hi[0][x] - lo[0][x]) + (hi[1][x] - lo[1][x]) + (hi[2][x] - lo[2][x]) + (hi[3][x] - lo[3][x]);
            o[x] = filterBlurAverage(sum, kc, rc);
        }
    }
}

bool Extended::readAlpha(ilWQMImage* pixels, const ilTile& t, const ConvolutionKernel& kernel)
{
    // After either route plain and alpha are filled, but blurred is set only by the Convolve
    // route, so code that calls readAlpha must not rely on it.
    if (!boxBlurred(kernel)) {
        if (!read(pixels, t, kernel))
            return false;
        alpha.resize(blurred.size() / 4);
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = blurred[i * 4 + 3];
        return true;
    }
    tile = t;
    if (t.nx <= 0 || t.ny <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny) * 4;
    plain.assign(bytes, 0);
    kr::TempReference<ilZTMemoryImg> copy(
        new ilZTMemoryImg(plain.data(), ilSize(t.nx, t.ny, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
    copy->copyTile3D(0, 0, 0, t.nx, t.ny, 1, pixels, t.x, t.y, 0);
    blurAlpha(plain.data(), t.nx, t.ny, kernel, false, alpha);
    return true;
}

void writeBack(ilWQMImage* pixels, const ilTile& p, const std::vector<uint8_t>& buffer, const ilTile& ext)
{
    kr::TempReference<ilZTMemoryImg> from(new ilZTMemoryImg(const_cast<uint8_t*>(buffer.data()),
                                                            ilSize(ext.nx, ext.ny, 1, 4), ilTypeUChar,
                                                            ilOrderInterleaved, false));
    // p must lie inside ext, the tile that buffer covers. With p.x = 100 and ext.x = 90, copying
    // starts at column 10 of the buffer.
    pixels->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, from.get(), p.x - ext.x, p.y - ext.y, 0, nullptr, 1);
}

int shadowOffsetX(const EffectFilter& f)
{
    // Sine drives x and cosine y, so direction 0 shifts along y alone. The offset is cut to whole
    // pixels before atLevel sees it: distance 10 at 45 degrees gives 7 on both axes.
    return f.atLevel(static_cast<int>(double(f.getOffsetDistance()) *
                                      std::sin(double(f.getLightDirection()) * 3.14159265358979323846 / 180.0)));
}

int shadowOffsetY(const EffectFilter& f)
{
    return f.atLevel(static_cast<int>(double(f.getOffsetDistance()) *
                                      std::cos(double(f.getLightDirection()) * 3.14159265358979323846 / 180.0)));
}

void paintShadow(EffectFilter& f, Image* image, bool insideShape, int sourceFactor, int targetFactor)
{
    kr::TempReference<ilWQMImage> pixels =
        image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    // paintShadowTile takes alpha only from inside its own tile. Tiles within the shadow's reach
    // therefore have to be merged, or the shadow of one would be missing from the other.
    const int k = f.sizeAtLevel();
    const int dx = shadowOffsetX(f), dy = shadowOffsetY(f);
    // A shadow reaches its offset and its blur away.
    for (const ilTile& u :
         workTiles(image->getExpandedDamageTile(), std::abs(dx) + 2 * k, std::abs(dy) + 2 * k))
        paintShadowTile(f, pixels.get(), u, insideShape, sourceFactor, targetFactor);
}

void paintShadowTile(EffectFilter& f, ilWQMImage* pixels, const ilTile& u, bool insideShape, int sourceFactor,
                     int targetFactor)
{
    // Opacity in percent becomes a factor out of 256, so that a shift by 8 can divide: 50 gives
    // 128, and 100 gives 256, which leaves alpha unchanged.
    const int a = std::clamp(static_cast<int>(static_cast<float>(f.getOpacity()) / 100.0f * 256.0f), 0, 256);
    const PaintColor color = f.getColor();
    const int r = std::clamp(static_cast<int>(color.r * 255.0f), 0, 255);
    const int g = std::clamp(static_cast<int>(color.g * 255.0f), 0, 255);
    const int b = std::clamp(static_cast<int>(color.b * 255.0f), 0, 255);
    kr::TempReference<ilSmartImage> shadow(new ilSmartImage(NullPixel));
    const size_t count = static_cast<size_t>(u.nx) * static_cast<size_t>(u.ny);
    std::vector<uint8_t> px(count * 4);
    const ConvolutionKernel& kernel = *f.getKernel();
    if (boxBlurred(kernel)) {
        // Only the blurred alpha shades: it is blurred alone.
        kr::TempReference<ilZTMemoryImg> copy(
            new ilZTMemoryImg(px.data(), ilSize(u.nx, u.ny, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
        copy->copyTile3D(0, 0, 0, u.nx, u.ny, 1, pixels, u.x, u.y, 0);
        std::vector<uint8_t> alpha;
        // The alpha has to be taken out before the loop below reuses px for the shadow's pixels.
        blurAlpha(px.data(), u.nx, u.ny, kernel, insideShape, alpha);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = &px[i * 4];
            const int scaled = (alpha[i] * a) >> 8;
            // The added 1 lets full alpha keep the colour exact: 256 * 200 >> 8 = 200. Colours
            // come out premultiplied and never above their alpha; at alpha 0 they are 0, since 255
            // >> 8 is 0.
            const int o = scaled + 1;
            p[0] = static_cast<uint8_t>((o * r) >> 8);
            p[1] = static_cast<uint8_t>((o * g) >> 8);
            p[2] = static_cast<uint8_t>((o * b) >> 8);
            p[3] = static_cast<uint8_t>(scaled);
        }
        // copy still lies over px, so it now carries the coloured shadow. The offset is applied
        // here, which lets rect_copy use the same u for source and target.
        shadow->copyTile3D(u.x + shadowOffsetX(f), u.y + shadowOffsetY(f), 0, u.nx, u.ny, 1, copy.get(), 0, 0, 0);
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels), 1));
        painter->blend_func(BlendFactor(sourceFactor), BlendFactor(targetFactor));
        painter->rect_copy(u.x, u.y, u.nx, u.ny, kr::TempReference<ilImage>(shadow.get()), u.x, u.y, nullptr,
                           1.0f, 1.0f);
        return;
    }
    kr::TempReference<ilConvolutionImg> conv(
        new ilConvolutionImg(ilSize(u.nx, u.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    conv->copyTile3D(0, 0, 0, u.nx, u.ny, 1, pixels, u.x, u.y, 0);
    if (insideShape) {
        conv->getTile(0, 0, u.nx, u.ny, px.data());
        // Inverted alpha makes the surroundings of the shape cast the shadow into it, as blurAlpha
        // does on the other route when invert is set.
        for (size_t i = 0; i < count; ++i)
            px[i * 4 + 3] = static_cast<uint8_t>(255 - px[i * 4 + 3]);
        conv->setTile(0, 0, u.nx, u.ny, px.data());
    }
    conv->Convolve(kernel, true);
    conv->getTile(0, 0, u.nx, u.ny, px.data());
    // The convolved colours are discarded; only the blurred alpha counts. The arithmetic matches
    // the box route above, and the two should change together.
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &px[i * 4];
        const int scaled = (p[3] * a) >> 8;
        const int o = scaled + 1;
        p[0] = static_cast<uint8_t>((o * r) >> 8);
        p[1] = static_cast<uint8_t>((o * g) >> 8);
        p[2] = static_cast<uint8_t>((o * b) >> 8);
        p[3] = static_cast<uint8_t>(scaled);
    }
    conv->setTile(0, 0, u.nx, u.ny, px.data());
    shadow->copyTile3D(u.x + shadowOffsetX(f), u.y + shadowOffsetY(f), 0, u.nx, u.ny, 1, conv.get(), 0, 0, 0);
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(pixels), 1));
    painter->blend_func(BlendFactor(sourceFactor), BlendFactor(targetFactor));
    painter->rect_copy(u.x, u.y, u.nx, u.ny, kr::TempReference<ilImage>(shadow.get()), u.x, u.y, nullptr,
                       1.0f, 1.0f);
}

} // namespace filterblur
} // namespace epIllustration
