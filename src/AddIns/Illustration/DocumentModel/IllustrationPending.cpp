// Until the parts they belong to live in this library, these calls find
// nothing to do: a canvas has no page root to move and no document to
// tell, image files are neither read nor written, unbuilt
// classes register nothing, no presets or brushes exist, no outline is
// turned into mask pixels and no selection is feathered, grown, shrunk or
// smoothed.
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

bool pageRootTransform(Canvas&, const krLinear::AffineMatrix2&) { return false; }

bool illustrationSizeChanged(Canvas&, int, int) { return false; }

ilWQMImage* imageIORead(const krString::IString&) { return nullptr; }

bool imageIOWrite(const krString::IString&, ilWQMImage*) { return false; }

bool imageIOWriteImage(const krString::IString&, ilImage*) { return false; }

kr::TempReference<ilWQMImage> imageIOReadImage2(const krString::IString&, int, int)
{
    return kr::TempReference<ilWQMImage>();
}

BrushDefinitionManager* vectorLayerBrushDefinitionManager(epKernel::Group*) { return nullptr; }

kr::TempReference<ilWQMImage> brushPreviewRender(const BrushParams&, const PaintColor&)
{
    return kr::TempReference<ilWQMImage>();
}

kr::TempReference<ilWQMImage> imageIOReadRepeated(const krString::IString&, int, int)
{
    return kr::TempReference<ilWQMImage>();
}

namespace {
CanvasSizeResolver& canvasSizeResolver()
{
    static CanvasSizeResolver r = &illustrationCanvasSizeOfMember;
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

bool featherSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool expandSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool contractSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool soomthSelection(uint8_t*, const uint8_t*, int, int, int) { return false; }

bool registerPending(epKernel::AddIn*) { return false; }

bool cleanUpPresetManager() { return false; }

bool drawStrokeDraw(ilSmartImage*, const BrushParams&, const PaintColor&, const SamplePoint*, int, ilTileManager&)
{
    return false;
}

bool layerGroupCopyInstanceOpAndProxyImage(epKernel::Group*, epKernel::Instance*, epKernel::Instance*) { return false; }

kr::Reference<LayerGroupItem> vectorLayerCreate(epKernel::Document*, int32_t, int)
{
    return kr::Reference<LayerGroupItem>();
}

bool kcurveCreateBoundaryGuideCurves(LayerGroupItem*, int, int) { return false; }

Viewport* viewportOf(const ObjectLayer*) { return nullptr; }

bool imageUtilityImageTransform(kr::TempReference<ilWQMImage>, const krLinear::AffineMatrix2&, ilTileManager&)
{
    return false;
}

bool imageUtilityImageTranslate(kr::TempReference<ilWQMImage>, int, int, ilTileManager&) { return false; }

bool illustrationUpdateGuideCurves(epKernel::Document*, LayerGroupItem*) { return false; }

TransformWarpOperator* transformWarpOperatorOf(LayerGroupItem*) { return nullptr; }

kr::TempReference<ilWQMImage> maskBuilderGetMask(RootLayerGroup*, EMaskMode, const krString::IString&)
{
    return kr::TempReference<ilWQMImage>();
}

bool illustrationSetThumbnail(epKernel::Group*, kr::TempReference<ilImage>) { return false; }

kr::TempReference<ilImage> imageUtilityCreateThumbnail(kr::TempReference<ilWQMImage>, int, int, int)
{
    return kr::TempReference<ilImage>();
}

bool vectorLayerAddPencilStroke(epKernel::Instance*, const kr::vector<krLinear::Point2>&, const kr::vector<float>&,
                                const kr::vector<float>&)
{
    return false;
}


bool importVandrelOperation(epKernel::OccurrenceRoot*, const krString::IString&) { return false; }

}  // namespace epIllustration
