#include "AddIns/Illustration/EffectFilters/FilterBlur.h"

#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace epIllustration {
namespace filterblur {

kr::vector<ilTile> workTiles(const ilTileManager& damage)
{
    kr::vector<ilTile> out;
    const kr::vector<ilTile>& tiles = damage.getTiles();
    bool overlap = false;
    const int n = static_cast<int>(tiles.size());
    for (int i = 0; i < n && !overlap; ++i)
        for (int j = i + 1; j < n && !overlap; ++j) {
            ilTile common;
            overlap = tiles[i].intersects(tiles[j], &common) && common.nx > 0 && common.ny > 0;
        }
    if (overlap) {
        out.push_back(damage.getUnionTile());
        return out;
    }
    for (const ilTile& t : tiles)
        if (t.nx > 0 && t.ny > 0)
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
    kr::TempReference<ilConvolutionImg> blur(new ilConvolutionImg(ilSize(t.nx, t.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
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

}  // namespace filterblur
}  // namespace epIllustration
