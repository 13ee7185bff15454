// Resized copies of images as paint memory images: point sampling, bilinear
// steps with given factors, and repeated halving for strong reductions.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "pixelforge_export.h"

class ilImage;
class SmartImage;
namespace krLinear {
class Point2;
}

// Scale modes of the paint memory image: 1 bilinear, 2 bicubic, other values
// point sampling.
enum FilterMethod : unsigned { FilterPoint = 0, FilterBilinear = 1, FilterBicubic = 2 };

PIXELFORGE_API kr::Reference<ilZTMemoryImg> ScaleImage_PointSampling(kr::Reference<ilImage> source, int xOffset,
                                                                     int yOffset, int width, int height);
PIXELFORGE_API kr::Reference<ilZTMemoryImg> ScaleImage(kr::Reference<ilImage> source, float factor);
PIXELFORGE_API kr::Reference<ilZTMemoryImg> ScaleImage(kr::Reference<ilImage> source, float xFactor, float yFactor,
                                                       unsigned minifyMode, unsigned magnifyMode);
PIXELFORGE_API kr::Reference<ilZTMemoryImg> ScaleImageBilinear(kr::Reference<ilImage> source, float xFactor,
                                                               float yFactor);
PIXELFORGE_API kr::Reference<ilZTMemoryImg> ScaleImageBilinear(kr::Reference<ilImage> source, float xFactor,
                                                               float yFactor, int x, int y, int width, int height,
                                                               FilterMethod minify, FilterMethod magnify);

// Reduces src by factor (normally below 1) into dst by exact area
// averaging, page by page: source square (origin + d·p) of side d = 1 /
// factor for destination pixel p. The destination rectangle is srcTile
// scaled, else dstTile, else src's bounds scaled. Pages whose footprint the
// source holds as one value become solid without reading pixels.
PIXELFORGE_API void minifySmartImage(SmartImage& src, double factor, SmartImage& dst, const krLinear::Point2& origin,
                                     const ilTile* srcTile, const ilTile* dstTile);
