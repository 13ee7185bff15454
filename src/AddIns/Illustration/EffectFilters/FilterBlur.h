// The helpers of the filters that shade by the blurred alpha: the work
// tiles of a damage list, a tile grown on every side, and an extended tile
// read as it is and blurred.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "RasterEngine/ImageGraph/Convolution.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "drawdeck_export.h"

namespace epIllustration {
namespace filterblur {

// Radii and strengths as a document may hold them, bounded (NaN is 0).
inline float boundedRadiusF(float radius)
{
    if (!(radius > 0))
        return 0.0f;
    return radius > float(effectlimits::kMaxSize) ? float(effectlimits::kMaxSize) : radius;
}
inline int boundedRadius(float radius)
{
    return static_cast<int>(boundedRadiusF(radius));
}
inline float boundedIntensity(float v)
{
    if (!(v == v))
        return 0.0f;
    return v > -8.0f ? (v < 8.0f ? v : 8.0f) : -8.0f;
}

// The tiles to work the damage in: the bounding tile of each group of
// tiles that overlap or come within the reach of each other.
kr::vector<ilTile> workTiles(const ilTileManager& damage, int reachX = 0, int reachY = 0);

inline ilTile grown(const ilTile& t, int dx, int dy)
{
    return ilTile(t.x - dx, t.y - dy, 0, t.nx + 2 * dx, t.ny + 2 * dy, 1);
}

// Adds every tile of v, as handed in, grown by (gvx, gvy) on each side to
// v and by (gxx, gxy) to x.
void widen(ilTileManager& v, ilTileManager& x, int gvx, int gvy, int gxx, int gxy);

// The tiles of need with each grown by (gx, gy) added.
ilTileManager around(const ilTileManager& need, int gx, int gy);

// Where a shadow of the filter's offset and kernel must be worked so that
// it is right over need: need and, grown by the kernel's reach, the tiles
// its shadow there falls from.
ilTileManager shadowWorkRegion(EffectFilter& f, const ilTileManager& need);

// The pixels of the tile, four bytes each, and the same pixels blurred
// with the kernel.
struct Extended {
    ilTile tile;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> blurred;
    // The blurred alpha alone, one byte a pixel (readAlpha).
    std::vector<uint8_t> alpha;
    bool read(ilWQMImage* pixels, const ilTile& t, const ConvolutionKernel& kernel);
    // The pixels and their alpha blurred, as read would give its alpha.
    bool readAlpha(ilWQMImage* pixels, const ilTile& t, const ConvolutionKernel& kernel);
    size_t at(int j, int i) const
    {
        return (static_cast<size_t>(i) * static_cast<size_t>(tile.nx) + static_cast<size_t>(j)) * 4;
    }
};

// Whether the kernel blurs by the fast box passes, whose alpha blurAlpha
// gives alone.
inline bool boxBlurred(const ConvolutionKernel& kernel)
{
    return kernel.getSharpness() == -1;
}

// The alpha of the w x h four-byte pixels (inverted where asked) blurred
// as the fast box passes of the kernel blur the fourth channel of all
// four: the same bytes at a quarter of the sums.
DRAWDECK_API void blurAlpha(const uint8_t* rgba, int w, int h, const ConvolutionKernel& kernel, bool invert,
                            std::vector<uint8_t>& out);

// The shadow offset of the filter's light: its distance along the light
// direction, x by the sine and y by the cosine, truncated.
int shadowOffsetX(const EffectFilter& f);
int shadowOffsetY(const EffectFilter& f);

// Paints the filter's shadow into the image over its expanded damage: the
// alpha (inverted for a shadow inside the shape) blurred by the filter's
// kernel, faded by its opacity, tinted by its colour, moved by its offset
// and blended with the factors given.
void paintShadow(EffectFilter& f, Image* image, bool insideShape, int sourceFactor, int targetFactor);
// The same over one work tile of the image's pixels.
void paintShadowTile(EffectFilter& f, ilWQMImage* pixels, const ilTile& u, bool insideShape, int sourceFactor,
                     int targetFactor);

// Writes the tile p of the image from the buffer of the extended tile ext.
void writeBack(ilWQMImage* pixels, const ilTile& p, const std::vector<uint8_t>& buffer, const ilTile& ext);

} // namespace filterblur
} // namespace epIllustration
