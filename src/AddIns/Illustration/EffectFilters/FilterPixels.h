// Reads each tile of an image's expanded damage into four-byte premultiplied
// pixels, lets the filter change them and writes them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace epIllustration {
namespace filterpixels {

// fn(pixels, count) gets the tile's pixels, row after row, red first.
template <class Fn>
void forEachDamageTile(Image* image, Fn&& fn)
{
    if (!image)
        return;
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    if (pixels.isNull() || pixels->getNumChans() != 4)
        return;
    std::vector<uint8_t> buffer;
    for (const ilTile& t : image->getExpandedDamageTile().getTiles()) {
        if (t.nx <= 0 || t.ny <= 0)
            continue;
        const size_t count = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny);
        buffer.assign(count * 4, 0);
        kr::TempReference<ilZTMemoryImg> scratch(
            new ilZTMemoryImg(buffer.data(), ilSize(t.nx, t.ny, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
        scratch->copyTile3D(0, 0, 0, t.nx, t.ny, 1, pixels.get(), t.x, t.y, 0);
        fn(buffer.data(), count);
        pixels->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, scratch.get(), 0, 0, 0, nullptr, 1);
    }
}

}  // namespace filterpixels
}  // namespace epIllustration
