/*
 * Lays out several images in one atlas and computes where each one ended up. imagePack first sizes
 * the padded tiles, then lets the packer place them, and only then can it size the atlas, derive
 * the transforms and copy pixels. Borders are filled last, from interiors already in the atlas.
 * Packing carries the tiles, transforms and atlas between these steps and on to the caller.
 */
#include "RasterImage/ImagePacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Linear/Tolerance.h"
#include "Base/Utility/RectPacking.h"
#include "RasterImage/ImageOps.h"

namespace krImage {

// The border is half the filter width without its centre: size 5 gives 2, size 4 gives 1, size 1
// gives 0. Negative results are raised to 0.
Packing::Packing(int numTiles, int filterSize)
    : numTiles_(numTiles < 0 ? 0 : numTiles), filterSize_(filterSize), border_((filterSize - 1) / 2)
{
    if (border_ < 0)
        border_ = 0;
    padded_.resize(numTiles_);
    transforms_.resize(numTiles_);
}

Packing::Packing(const Packing& o)
    : atlas_(o.atlas_), padded_(o.padded_), transforms_(o.transforms_), numTiles_(o.numTiles_),
      filterSize_(o.filterSize_), border_(o.border_)
{
}

Packing::~Packing() { atlas_.release(); }

void Packing::getTileInterior(int i, krUtil::IntRange2d& r) const
{
    const krUtil::IntRange2d& p = padded_[i];
    // With a border of 2, a padded tile of 36 x 20 at (10, 20) has an interior of 32 x 16 at (12,
    // 22).
    r.set(p.min(0) + border_, p.min(1) + border_, p.width() - 2 * border_, p.height() - 2 * border_);
}

void Packing::setTileInterior(int i, const krUtil::IntRange2d& r)
{
    krUtil::IntRange2d& p = padded_[i];
    // Keeps the current corner and changes only the size.
    p.set(p.min(0), p.min(1), r.width() + 2 * border_, r.height() + 2 * border_);
}

void imagePack(Packing& packing, kr::vector<Image*> images, float inset, bool powerOfTwo)
{
    if (images.size() == 0 || images.size() != packing.numTiles_)
        return;
    // Must come before images[0] is used.
    for (int i = 0; i < images.size(); ++i)
        if (!images[i])
            return;
    packing.atlas_ = images[0]->newEmpty();
    for (int i = 1; i < images.size(); ++i)
        if (images[i]->pixelTypeId() != images[0]->pixelTypeId())
            return;
    for (int i = 0; i < images.size(); ++i) {
        krUtil::IntRange2d r;
        images[i]->range(r);
        packing.setTileInterior(i, r);
    }
    // The tile corners mean something only from here on, so everything that uses positions follows
    // this call.
    const krUtil::IntRange2d used = krUtil::pack(packing.padded_, powerOfTwo);
    Image& atlas = *packing.atlas_;
    atlas.resize(std::max(64, used.width()), std::max(64, used.height()));
    fillWhite(atlas);
    const int A = atlas.xSize(), B = atlas.ySize();
    const float invA = 1.0f / float(A), invB = 1.0f / float(B);
    // An inset of 0.5 maps to the full tile; an inset of 0 maps to the centres of its edge pixels.
    const float d = 0.5f - inset;
    for (int i = 0; i < images.size(); ++i) {
        krUtil::IntRange2d in;
        packing.getTileInterior(i, in);
        const int w = in.width(), h = in.height();
        krUtil::Transform2d t;
        t.scaleX = float(w) * invA;
        t.scaleY = float(h) * invB;
        t.offsetX = float(in.min(0)) * invA;
        t.offsetY = float(in.min(1)) * invB;
        // Shrinks the mapped rectangle by d pixels on every side.
        if (std::fabs(d) >= krLinear::epsilonTolFlt && w > 0 && h > 0) {
            const float iw = 1.0f / float(w), ih = 1.0f / float(h);
            // The offset needs the unshrunk scale, so it is updated first. For w = 32 at x = 2 in
            // an atlas 64 wide with d = 0.5, the offset becomes 2.5 / 64 and the scale 31 / 64, so
            // 0 and 1 land on the centres of pixels 2 and 33.
            t.offsetX = iw * d * t.scaleX + t.offsetX;
            t.scaleX = (float(w) - 2 * d) * iw * t.scaleX;
            t.offsetY = ih * d * t.scaleY + t.offsetY;
            t.scaleY = (float(h) - 2 * d) * ih * t.scaleY;
        }
        t.orderFlag = 0;
        packing.transforms_[i] = t;
    }
    const int bpp = atlas.bytesPerPixel();
    unsigned char* px = static_cast<unsigned char*>(atlas.data());
    if (!px)
        return;
    for (int i = 0; i < images.size(); ++i) {
        krUtil::IntRange2d in, pad;
        packing.getTileInterior(i, in);
        packing.getPaddedTile(i, pad);
        imageCopyIn(*images[i], atlas, in.min(0), in.min(1));
        // An empty interior has no pixel to repeat into the border.
        if (in.width() <= 0 || in.height() <= 0)
            continue;
        for (int y = pad.min(1); y <= pad.max(1); ++y)
            for (int x = pad.min(0); x <= pad.max(0); ++x) {
                if (in.contains(0, x) && in.contains(1, y))
                    continue;
                if (x < 0 || y < 0 || x >= A || y >= B)
                    continue;
                // With an interior of columns 2 to 33, border column 1 takes column 33 when
                // wrapping and column 2 when clamping. The source always lies in the interior, so
                // the order in which border pixels are filled does not matter.
                const int sx = images[i]->wrapX() ? in.wrap(0, x) : in.clamp(0, x);
                const int sy = images[i]->wrapY() ? in.wrap(1, y) : in.clamp(1, y);
                std::memcpy(px + (size_t(y) * size_t(A) + size_t(x)) * size_t(bpp),
                            px + (size_t(sy) * size_t(A) + size_t(sx)) * size_t(bpp), size_t(bpp));
            }
    }
}

}  // namespace krImage
