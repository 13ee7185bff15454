// Until the parts they belong to live in this library, these calls find
// nothing to do: a canvas has no page root to move and no document to
// tell, image files are neither read nor written, an image finds no
// illustration canvas to damage, unbuilt classes register nothing, no
// presets or brushes exist.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

namespace epIllustration {

bool pageRootTransform(Canvas&, const krLinear::AffineMatrix2&) { return false; }

bool illustrationSizeChanged(Canvas&, int, int) { return false; }

ilWQMImage* imageIORead(const krString::IString&) { return nullptr; }

bool imageIOWrite(const krString::IString&, ilWQMImage*) { return false; }

bool illustrationCanvasSize(epKernel::Entity&, int&, int&) { return false; }

bool registerPending(epKernel::AddIn*) { return false; }

bool loadPresets() { return false; }

bool createBrushes() { return false; }

bool buildBrushCatalogue() { return false; }

bool cleanUpPresetManager() { return false; }

bool illustrationCanvasSizeOf(Illustration*, int&, int&) { return false; }

bool drawStrokeDraw(ilSmartImage*, const BrushParams&, const PaintColor&, const SamplePoint*, int, ilTileManager&)
{
    return false;
}

bool illustrationRefreshSelectedLayer(epKernel::Document*) { return false; }

bool layerGroupItemInvalidate(epKernel::Group*) { return false; }

bool layerGroupItemSetDirtyNode(epKernel::Group*, epDC::DCNodeInfo*) { return false; }

bool layerGroupCompositeItems(epKernel::Group*, kr::vector<CompositeItem*>&) { return false; }

bool illustrationScreenspaceDimensions(epKernel::Document*, ScreenspaceDimensions&) { return false; }

}  // namespace epIllustration
