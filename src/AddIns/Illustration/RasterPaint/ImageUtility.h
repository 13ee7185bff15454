// Free functions over the illustration's raster images: thumbnails,
// whole-image transforms and moves, splitting an image by a selection, mask
// inversion and product on tiled images, and point-and-box tests. Paint
// words hold red in the low byte and premultiplied colour; masks one byte.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;
class ilSmartImage;
class ilWQMImage;
class ilZTMemoryImg;
namespace krLinear {
class AffineMatrix2;
}
namespace krTiledImage {
class Image;
}
namespace epSupport {
class Thumbnail;
}
namespace epIllustration {
class Image;
}

namespace epImageUtility {

// Opaque white with grey cells (0xFFEEEEEE) where row + column is even,
// starting with the cell at the start of the buffer.
DRAWDECK_API void renderCheckerBoard(ilZTMemoryImg* image, int cellWidth, int cellHeight);
// Nearest samples of the area filling the target; a one-channel source
// shows in the frisket colour.
DRAWDECK_API void pointSample(ilSmartImage* source, const ilTile& area, ilZTMemoryImg* target);
// The image's content fitted and centred on a grey (checkerSize <= 0) or
// checkerboard background of width by height; null for an empty size.
DRAWDECK_API kr::TempReference<ilZTMemoryImg> createThumbnail(kr::TempReference<ilWQMImage> image, int width,
                                                              int height, int checkerSize);
DRAWDECK_API kr::TempReference<ilImage> createThumbnailImage(epIllustration::Image* entity, int width, int height,
                                                             int checkerSize);
DRAWDECK_API kr::Reference<epSupport::Thumbnail> createThumbnail(epIllustration::Image* entity, int width,
                                                                 int height, int checkerSize);

// The area's pixels mapped through the matrix (rotation and shear
// included) and resampled bilinearly; the new area. The identity constant
// itself leaves the image alone.
DRAWDECK_API ilTile imageTransform(kr::TempReference<ilWQMImage> image, const ilTile& area,
                                   const krLinear::AffineMatrix2& matrix);
// The whole image; the damaged area (old and new bounds).
DRAWDECK_API ilTileManager imageTransform(kr::TempReference<ilWQMImage> image, const krLinear::AffineMatrix2& matrix);
// Scaled and rotated (degrees) about the pivot, then moved by the rounded
// translation; quality 0 point, 1 bilinear, 2 bicubic.
DRAWDECK_API ilTile imageTransform(kr::TempReference<ilWQMImage> image, const ilTile& area,
                                   const krLinear::Point2& pivot, const krLinear::Vector2& translation,
                                   const krLinear::Vector2& scale, double rotation, unsigned int, unsigned int quality);
// Moves the content by whole pixels; the damaged area, empty when nothing
// moved.
DRAWDECK_API ilTileManager imageTranslate(kr::TempReference<ilWQMImage> image, int dx, int dy);
DRAWDECK_API ilTileManager imageTranslate(kr::TempReference<ilSmartImage> image, int dx, int dy);

// Per pixel with alpha a and mask m: below a the cutout gets m of it and
// the leftover the rest; otherwise the cutout takes the whole pixel. One
// size for all four memory images; false when they differ.
DRAWDECK_API bool cutImageWithSelection(kr::TempReference<ilZTMemoryImg> source, kr::TempReference<ilZTMemoryImg> mask,
                                        kr::TempReference<ilZTMemoryImg> cutout,
                                        kr::TempReference<ilZTMemoryImg> leftover);
DRAWDECK_API bool getImageCutoutWithSelection(kr::TempReference<ilZTMemoryImg> source,
                                              kr::TempReference<ilZTMemoryImg> mask,
                                              kr::TempReference<ilZTMemoryImg> cutout);
DRAWDECK_API bool getImageLeftoverWithSelection(kr::TempReference<ilZTMemoryImg> source,
                                                kr::TempReference<ilZTMemoryImg> mask,
                                                kr::TempReference<ilZTMemoryImg> leftover);
// Tiled forms: solid tiles stay solid.
DRAWDECK_API void cutImageWithSelection(krTiledImage::Image* source, krTiledImage::Image* mask,
                                        krTiledImage::Image* cutout, krTiledImage::Image* leftover);
DRAWDECK_API void invertMaskImage(krTiledImage::Image* source, krTiledImage::Image* target);
// round(a * b / 255) over the union of both rectangles: two full masks
// stay full.
DRAWDECK_API void multiplyMaskImage(krTiledImage::Image* a, krTiledImage::Image* b, krTiledImage::Image* target);

DRAWDECK_API bool isPointOutsideBound(const krLinear::Point2& p, const ilTile& area);
DRAWDECK_API bool isRayOutsideBound(const krLinear::Point2& p, const krLinear::Vector2& direction, const ilTile& area);
DRAWDECK_API bool isLineOutsideBound(const krLinear::Point2& p, const krLinear::Point2& q, const ilTile& area);

}  // namespace epImageUtility
