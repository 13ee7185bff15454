// A brush stroke painted along a point list, and the preview image of the
// fill a fill-warp tool describes.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "drawdeck_export.h"

class ilImage;
class ilWQMImage;

namespace epIllustration {

class BrushParams;
class FillWarpContext;

class DRAWDECK_API DrawStroke {
public:
    // One stroke of the brush at its full radius and opacity through the
    // points, in the colour unless the brush has a texture; the painted
    // tiles go into touched. Nothing without brush parameters. The raster
    // engine's full-opacity switch is as it was afterwards.
    static void Draw(ilWQMImage* image, kr::Reference<BrushParams> params, PaintColor colour,
                     kr::vector<krLinear::Point2> points, ilTileManager& touched);
    static void draw(ilWQMImage* image, const BrushParams& params, const PaintColor& colour,
                     const kr::vector<krLinear::Point2>& points, ilTileManager& touched);
};

// A width by height preview: solid colour, a gradient across the middle,
// or the texture scaled to the height and centred. Null for an empty size.
DRAWDECK_API kr::TempReference<ilImage> renderFillPreview(FillWarpContext* context, int width, int height);

}  // namespace epIllustration
