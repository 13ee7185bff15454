// Pixels of a layer after a few strokes, for the benchmarks: one page of
// 128 x 128 in ten painted with noise, the rest of one colour.
#pragma once

#include <cstdint>

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace benchlayers {

inline void fillLayer(ilSmartImage* image, int side, uint32_t seed)
{
    const unsigned char solid[4] = {250, 240, 230, 255};
    image->fillTile(0, 0, side, side, solid);
    uint32_t v = seed;
    int page = 0;
    for (int y = 0; y < side; y += 128)
        for (int x = 0; x < side; x += 128, ++page) {
            if (page % 10 != 0)
                continue;
            for (int py = 0; py < 128; ++py)
                for (int px = 0; px < 128; ++px) {
                    v ^= v << 13;
                    v ^= v >> 17;
                    v ^= v << 5;
                    image->SetPixelExp(x + px, y + py, v);
                }
        }
}

}  // namespace benchlayers
