#include "AddIns/Illustration/EffectFilters/FilterBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
    for (const ilTile& t : damage.getTiles())
        if (t.nx > 0 && t.ny > 0)
            boxes.push_back(t);
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                ilTile common;
                if (!grown(boxes[i], reachX, reachY).intersects(boxes[j], &common) || common.nx <= 0 ||
                    common.ny <= 0)
                    continue;
                const ilTile& u = boxes[i];
                const ilTile& v = boxes[j];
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
    const kr::vector<ilTile> handed = v.getTiles();
    for (const ilTile& t : handed) {
        v.appendTile(grown(t, gvx, gvy));
        x.appendTile(grown(t, gxx, gxy));
    }
}

bool Extended::read(ilWQMImage* pixels, const ilTile& t, const ConvolutionKernel& kernel)
{
    tile = t;
    if (t.nx <= 0 || t.ny <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny) * 4;
    plain.assign(bytes, 0);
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

void writeBack(ilWQMImage* pixels, const ilTile& p, const std::vector<uint8_t>& buffer, const ilTile& ext)
{
    kr::TempReference<ilZTMemoryImg> from(new ilZTMemoryImg(const_cast<uint8_t*>(buffer.data()),
                                                            ilSize(ext.nx, ext.ny, 1, 4), ilTypeUChar,
                                                            ilOrderInterleaved, false));
    pixels->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, from.get(), p.x - ext.x, p.y - ext.y, 0, nullptr, 1);
}

int shadowOffsetX(const EffectFilter& f)
{
    return static_cast<int>(double(f.getOffsetDistance()) *
                            std::sin(double(f.getLightDirection()) * 3.14159265358979323846 / 180.0));
}

int shadowOffsetY(const EffectFilter& f)
{
    return static_cast<int>(double(f.getOffsetDistance()) *
                            std::cos(double(f.getLightDirection()) * 3.14159265358979323846 / 180.0));
}

void paintShadow(EffectFilter& f, Image* image, bool insideShape, int sourceFactor, int targetFactor)
{
    kr::TempReference<ilWQMImage> pixels =
        image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    const int k = std::clamp(f.getOffsetSize(), 0, effectlimits::kMaxSize);
    const int dx = shadowOffsetX(f), dy = shadowOffsetY(f);
    // A shadow reaches its offset and its blur away.
    for (const ilTile& u :
         workTiles(image->getExpandedDamageTile(), std::abs(dx) + 2 * k, std::abs(dy) + 2 * k))
        paintShadowTile(f, pixels.get(), u, insideShape, sourceFactor, targetFactor);
}

void paintShadowTile(EffectFilter& f, ilWQMImage* pixels, const ilTile& u, bool insideShape, int sourceFactor,
                     int targetFactor)
{
    const int a = std::clamp(static_cast<int>(static_cast<float>(f.getOpacity()) / 100.0f * 256.0f), 0, 256);
    const PaintColor color = f.getColor();
    const int r = std::clamp(static_cast<int>(color.r * 255.0f), 0, 255);
    const int g = std::clamp(static_cast<int>(color.g * 255.0f), 0, 255);
    const int b = std::clamp(static_cast<int>(color.b * 255.0f), 0, 255);
    kr::TempReference<ilSmartImage> shadow(new ilSmartImage(NullPixel));
    kr::TempReference<ilConvolutionImg> conv(
        new ilConvolutionImg(ilSize(u.nx, u.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    conv->copyTile3D(0, 0, 0, u.nx, u.ny, 1, pixels, u.x, u.y, 0);
    const size_t count = static_cast<size_t>(u.nx) * static_cast<size_t>(u.ny);
    std::vector<uint8_t> px(count * 4);
    if (insideShape) {
        conv->getTile(0, 0, u.nx, u.ny, px.data());
        for (size_t i = 0; i < count; ++i)
            px[i * 4 + 3] = static_cast<uint8_t>(255 - px[i * 4 + 3]);
        conv->setTile(0, 0, u.nx, u.ny, px.data());
    }
    conv->Convolve(*f.getKernel(), true);
    conv->getTile(0, 0, u.nx, u.ny, px.data());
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
