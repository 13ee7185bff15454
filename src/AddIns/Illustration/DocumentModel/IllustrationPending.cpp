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

bool illustrationScreenspaceDimensions(epKernel::Document*, ScreenspaceDimensions&) { return false; }

epKernel::Instance* illustrationActiveLayer(epKernel::Document*) { return nullptr; }

bool rootLayerGroupMaskLineSegments(epKernel::Document*, kr::vector<kr::vector<LineSeg>>&) { return false; }

bool rootLayerGroupLayerItemNowClosed(epKernel::Instance*) { return false; }

bool layerGroupCopyInstanceOpAndProxyImage(epKernel::Group*, epKernel::Instance*, epKernel::Instance*) { return false; }

LayerGroupItem* paintLayerCreate(epKernel::Document*, int32_t, int) { return nullptr; }

LayerGroupItem* vectorLayerCreate(epKernel::Document*, int32_t, int) { return nullptr; }

bool rootLayerGroupSetSelectedLayer(epKernel::Document*, epKernel::Instance*) { return false; }

bool symmetryEffectFilterState(LayerGroupItem*, SymmetryFilterState&) { return false; }

bool symmetryEffectFilterMoveOrigin(LayerGroupItem*, double, double) { return false; }

bool rootLayerGroupSetAddOnMask(epKernel::Document*, kr::TempReference<ilSmartImage>) { return false; }

Image* paintLayerImage(LayerGroupItem*) { return nullptr; }

bool kcurveCreateBoundaryGuideCurves(LayerGroupItem*, int, int) { return false; }

Viewport* viewportOf(const ObjectLayer*) { return nullptr; }

bool imageUtilityImageTransform(kr::TempReference<ilWQMImage>, const krLinear::AffineMatrix2&, ilTileManager&)
{
    return false;
}

bool illustrationUpdateGuideCurves(epKernel::Document*, LayerGroupItem*) { return false; }

bool illustrationSetRenderedAtFullResolution(epKernel::Document*, bool) { return false; }

TransformWarpOperator* transformWarpOperatorOf(LayerGroupItem*) { return nullptr; }

bool illustrationSetThumbnail(epKernel::Group*, kr::TempReference<ilImage>) { return false; }

kr::TempReference<ilImage> imageUtilityCreateThumbnail(kr::TempReference<ilWQMImage>, int, int, int)
{
    return kr::TempReference<ilImage>();
}

}  // namespace epIllustration
