// Until the parts they belong to live in this library, these calls find
// nothing to do: a canvas has no page root to move and no document to
// tell, image files are neither read nor written, an image finds no
// illustration canvas to damage (unless a resolver is installed), unbuilt
// classes register nothing, no presets or brushes exist, no outline is
// turned into mask pixels and no selection is feathered, grown, shrunk or
// smoothed.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

bool pageRootTransform(Canvas&, const krLinear::AffineMatrix2&) { return false; }

bool illustrationSizeChanged(Canvas&, int, int) { return false; }

ilWQMImage* imageIORead(const krString::IString&) { return nullptr; }

bool imageIOWrite(const krString::IString&, ilWQMImage*) { return false; }

namespace {
CanvasSizeResolver& canvasSizeResolver()
{
    static CanvasSizeResolver r = nullptr;
    return r;
}
}  // namespace

bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY)
{
    const CanvasSizeResolver r = canvasSizeResolver();
    return r && r(member, sizeX, sizeY);
}

CanvasSizeResolver setCanvasSizeResolver(CanvasSizeResolver resolver)
{
    const CanvasSizeResolver old = canvasSizeResolver();
    canvasSizeResolver() = resolver;
    return old;
}

bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage>, const kr::vector<kr::vector<LineSeg>>&)
{
    return false;
}

bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage>, const kr::vector<SequencePoint>&) { return false; }

bool featherSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool expandSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool contractSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool soomthSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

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
bool layerGroupItemDamageEntireTile(epKernel::Group*) { return false; }
bool layerGroupItemDamageCurrentTile(epKernel::Group*, bool) { return false; }

}  // namespace epIllustration
