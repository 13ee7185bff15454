// Where painting may land: the page's frisket folder, the selection with
// the frisket taken out, mask inversion over the canvas, and the grey
// levels used when a layer changes between colour and mask channels.
// Masks are one-byte paged images, 255 set and 0 clear.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;
class ilWQMImage;
struct PaintColor;
namespace epKernel {
class Instance;
}

namespace epIllustration {
class FrisketLayerGroup;
class Image;
class LayerGroupItem;
class LineSegments;
class MaskImage;
class RootLayerGroup;
}  // namespace epIllustration

namespace epFrisketLayerUtil {

DRAWDECK_API bool isFrisketLayerGroupItem(epIllustration::LayerGroupItem* item);
DRAWDECK_API epKernel::Instance* getRootFrisketLayerGroupInstance(const epIllustration::RootLayerGroup* root);
DRAWDECK_API epIllustration::FrisketLayerGroup* getRootFrisketLayerGroup(const epIllustration::RootLayerGroup* root);
DRAWDECK_API void updateCompositedFrisket(const epIllustration::RootLayerGroup* root);
// The new folder's instance; null for a null root or when the root has
// its folder already.
DRAWDECK_API epKernel::Instance* CreateRootFrisketLayerGroup(epIllustration::RootLayerGroup* root);

}  // namespace epFrisketLayerUtil

namespace epMaskUtil {

DRAWDECK_API epIllustration::Image* GetFrisketMask(epIllustration::RootLayerGroup* root);
// The page keeps no selection outline for callers of this: always null.
DRAWDECK_API epIllustration::LineSegments* GetSelectionBoundary(epIllustration::RootLayerGroup* root);
DRAWDECK_API epIllustration::MaskImage* GetSelectionMask(epIllustration::RootLayerGroup* root);
// Opaque red in the paint word layout.
DRAWDECK_API uint32_t getFrisketMaskColor();

// A copy of the mask (sharing its pages until written) with every pixel v
// inside the tiles turned into 255 - v; an empty tile list gives the copy.
DRAWDECK_API kr::TempReference<ilWQMImage> InvertMaskImage(kr::TempReference<ilWQMImage> mask, ilTileManager tiles);
// The selection with the frisket's protected areas taken out:
// round(S * (255 - F) / 255) over the selection's bounds.
DRAWDECK_API kr::TempReference<ilWQMImage> GetCompositeSelectionAndFrisket(epIllustration::RootLayerGroup* root);
// Writes the frisket folder's one-channel output to a new private file in
// the temporary folder; its path, or empty when nothing was written.
DRAWDECK_API krString::IString writeFrisketsToTempFile(epIllustration::RootLayerGroup* root);

// Byte measures of a packed colour word (alpha in the top byte); 0 where
// the alpha byte is 0.
DRAWDECK_API int colorToInverseLightness(unsigned word);
DRAWDECK_API int colorToMaskAlpha(unsigned word);

// target = round(target * f / 255) over the area, with f the factor image's
// value, or 255 minus it when inverse is set. Both are read as one byte.
DRAWDECK_API void multiplyMasks(ilImage* target, ilImage* factor, const ilTile& area, bool inverse);

}  // namespace epMaskUtil

namespace epIllustration {

// L = (max + min) / 2 of red, green and blue: every channel becomes 1 - L.
DRAWDECK_API void inverseLightnessColor(PaintColor& out, const PaintColor& in);
// Mode 0: every channel the alpha; mode 1: the inverse lightness of the
// straight colour; other modes: the mask alpha. Grey in all four channels.
DRAWDECK_API void colorToGrey(PaintColor& out, const PaintColor& in, int mode);
// A four-channel image whose alpha over the area is the one-channel source.
DRAWDECK_API kr::TempReference<ilWQMImage> alphaToMaskImage(kr::TempReference<ilWQMImage> source, const ilTile& area);
// A one-channel image over the area from four-channel source words: type 0
// the alpha, 1 the inverse lightness, 2 the mask alpha; other types empty.
DRAWDECK_API kr::TempReference<ilWQMImage> convertImageChannels(kr::TempReference<ilWQMImage> source,
                                                                const ilTile& area, int type);
// The mask inverted over the root's canvas; an empty mask (or one outside
// an illustration) comes back as it is.
DRAWDECK_API kr::TempReference<ilWQMImage> invertMaskOverCanvas(RootLayerGroup* root,
                                                                kr::TempReference<ilWQMImage> mask);

}  // namespace epIllustration
